//===- BPTeacher.cpp - The base of the gradient teachers ------------------===//

#include "training/BPTeacher.h"

#include "core/MultiThreadedObListProcessor.h"
#include "core/NeuronNetWeblink.h"
#include "core/Relation.h"
#include "training/TeachRunState.h"

#include <chrono>
#include <thread>

// Runs the gradient teaching step shared by backpropagation-style teachers, either one pattern at
// a time or in blocks. TeachPattern applies a pattern, thinks the net forward, exchanges values
// with linked peers, measures the error and then calls CalcOutputDeltas and BackPropagate, both of
// which do nothing here but return TR_OK. TeachBlockWith does the same work for many patterns
// through the net's compiled plan, provided PrepareTeachBlock finds nothing that needs the
// single-pattern path. In batch mode the accumulated changes are applied afterwards by
// ApplyBatchChanges, list by list from input to output, in the plan where possible and otherwise
// on the links themselves.
KV_IMPLEMENT_SERIAL(CBPTeacher, CTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)

CBPTeacher::CBPTeacher() = default;
CBPTeacher::~CBPTeacher() = default;

void CBPTeacher::Serialize(CArchive &ar) { CTeacher::Serialize(ar); }

// The base settings go first through CopySettings; this level adds just the switch that decides
// whether CalcOutputDeltas runs.
void CBPTeacher::CopyGradientSettings(const CBPTeacher &from) {
  CopySettings(from);
  m_calcOutputDeltas = from.m_calcOutputDeltas;
}

//===----------------------------------------------------------------------===//
// Targets, layers and the net check
//===----------------------------------------------------------------------===//

double CBPTeacher::MapTarget(const CNeuron &n, double t) {
  if (!n.m_useNormalization)
    return t;
  const double low = NormalizationTargetLow(n.m_actFunc);
  const double min = n.m_normRangeLow;
  const double max = n.m_normRangeHigh;
  // An empty range (min == max) or one so narrow or wide that the scale is
  // not a finite non-zero number maps every target onto the low end, as the
  // neuron's own normalisation does.
  const double scale = (1.0 - low) / (max - min);
  if (!std::isfinite(scale) || scale == 0.0)
    return low;
  // Linear map of [min, max] onto [low, 1]. With low = -1 and a range of 0 to 10, a target of 5
  // gives -1 + 5 * 2 / 10 = 0. Targets outside the range are not clamped: 20 gives 3.
  return low + (t - min) * (1.0 - low) / (max - min);
}

bool CBPTeacher::IsLayerExcluded(LayerIndex layer) const {
  const std::vector<CLayerProp> &props = m_net->GetLayerProps();
  // Layer indices start below zero while the property table starts at 0, so layer -4 is entry 0.
  // The sum is done in 64 bits and checked at both ends; a layer without an entry counts as not
  // excluded.
  const int64_t index = int64_t(layer) + 4;
  if (index < 0 || uint64_t(index) >= props.size())
    return false;
  return props[size_t(index)].m_allPassive;
}

bool CBPTeacher::CheckNet(uint32_t structureFlags) {
  // The base check runs first and its verdict is kept: the tests below can turn ok to false but
  // not back to true, and each appends its own message, so the user sees all problems at once.
  // Duplicate output names are refused even without a lesson, unlike the other two.
  bool ok = CTeacher::CheckNet(structureFlags);
  if ((structureFlags & NSF_DUPLICATE_INPUT_NAMES) && m_useLesson) {
    m_errorText += "- There are input neurons with duplicate names!\r\n\r\n";
    ok = false;
  }
  if (structureFlags & NSF_DUPLICATE_OUTPUT_NAMES) {
    m_errorText += "- There are output neurons with duplicate names!\r\n\r\n";
    ok = false;
  }
  if ((structureFlags & NSF_NO_OUTPUT_NEURONS) && m_useLesson) {
    m_errorText += "- There are no output neurons in the net!\r\n\r\n";
    ok = false;
  }
  return ok;
}

//===----------------------------------------------------------------------===//
// Batch application and the backward walk
//===----------------------------------------------------------------------===//

void CBPTeacher::ApplyBatchChanges() {
  CNeuronNet *net = m_net;
  if (!net || !net->IsStructureValid())
    return;
  CFastLayerPlan *plan = net->GetFastPlan();
  // A copy that shares another net's links keeps everything in its plan.
  bool inPlan =
      plan && (plan->OwnsAccumulators() || (net->SharesLinks() && plan->TakeTeachState()));
  // When the plan does not hold the whole teaching state, the links must be brought up to date
  // before ApplyBatchChangesToList reads them.
  if (!inPlan)
    net->SyncTeachState(); // what else the compiled plan keeps
  // inPlan is captured by reference, so once one list cannot be stepped in the plan, the lists
  // after it also go straight to their links. A list that merely has no backward walk is stepped
  // on its links without ending plan use for the others.
  auto apply = [&](CNeuronList &list, LayerIndex layer) {
    if (IsLayerExcluded(layer))
      return;
    if (inPlan) {
      if (CFastLayerPlan::SBackward *walk = plan->FindBackward(list, *net)) {
        if (ApplyBatchChangesInPlan(list, *plan, *walk, BlockPoolThreads()))
          return;
        // The teacher steps CLinks only: the links take what the plan keeps.
        inPlan = false;
        // This must come before the fallback below, which would otherwise step from links that
        // lack the plan's accumulated changes.
        net->SyncTeachState();
      }
    }
    ApplyBatchChangesToList(list);
  };
  apply(net->GetInputLayer(), LI_INPUT);
  apply(net->GetContextList(), LI_CONTEXT);
  for (size_t i = 0; i < net->GetHiddenLayerCount(); ++i)
    apply(net->GetHiddenLayer(i), LayerIndex(LI_FIRST_HIDDEN + LayerIndex(i)));
  apply(net->GetOutputLayer(), LI_OUTPUT);
}

int CBPTeacher::BlockPoolThreads() const {
  // The think pool may be stopped or bound to another net; its thread count applies just when it
  // is running for this one. Otherwise the answer is 1.
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  return pool.IsRunning() && pool.GetProcessor() == static_cast<IObjectProcessor *>(m_net)
             ? pool.GetThreadCount()
             : 1;
}

bool CBPTeacher::ApplyBatchChangesInPlan(CNeuronList &list, CFastLayerPlan &plan,
                                         CFastLayerPlan::SBackward &walk, int threads) {
  CFastLayerPlan::FLinkStep step;
  // The step is asked for before the thresholds are touched, so a false return leaves the list
  // unchanged and the caller can still apply all of it through ApplyBatchChangesToList.
  if (!GetWalkedLinkStep(step))
    return false;
  ApplyBatchThresholdsInPlan(list);
  plan.StepWalkedLinks(walk, step, threads);
  return true;
}

// With false, both plan-based batch paths decline before changing anything.
bool CBPTeacher::GetWalkedLinkStep(CFastLayerPlan::FLinkStep &) const { return false; }

void CBPTeacher::ApplyBatchThresholdsInPlan(CNeuronList &) {}

// Applies the batch changes except for the links of lists that have a backward walk. Those walks
// are returned in stepped with their thresholds already applied, and the caller still has to step
// their links. On false nothing was applied and stepped is empty.
bool CBPTeacher::ApplyBatchChangesButWalkedLinks(
    std::vector<CFastLayerPlan::SBackward *> &stepped) {
  stepped.clear();
  CNeuronNet *net = m_net;
  CFastLayerPlan::FLinkStep step;
  if (!net || !net->IsStructureValid() || !GetWalkedLinkStep(step))
    return false;
  CFastLayerPlan *plan = net->GetFastPlan();
  if (!plan || !plan->OwnsAccumulators())
    return false;
  // The lists in ApplyBatchChanges' order.
  auto apply = [&](CNeuronList &list, LayerIndex layer) {
    if (IsLayerExcluded(layer))
      return;
    if (CFastLayerPlan::SBackward *walk = plan->FindBackward(list, *net)) {
      ApplyBatchThresholdsInPlan(list);
      stepped.push_back(walk);
      return;
    }
    ApplyBatchChangesToList(list);
  };
  apply(net->GetInputLayer(), LI_INPUT);
  apply(net->GetContextList(), LI_CONTEXT);
  for (size_t i = 0; i < net->GetHiddenLayerCount(); ++i)
    apply(net->GetHiddenLayer(i), LayerIndex(LI_FIRST_HIDDEN + LayerIndex(i)));
  apply(net->GetOutputLayer(), LI_OUTPUT);
  return true;
}

int CBPTeacher::WalkStandard(bool writesShared) {
  CNeuronNet &net = *m_net;
  // Error terms flow from the output towards the input, so the hidden layers are taken last to
  // first, then the context list, then the input layer. The first nonzero result ends the walk.
  for (size_t i = net.GetHiddenLayerCount(); i-- > 0;) {
    if (IsLayerExcluded(LayerIndex(LI_FIRST_HIDDEN + LayerIndex(i))))
      continue;
    if (int result = WalkList(net.GetHiddenLayer(i), writesShared))
      return result;
  }
  if (!IsLayerExcluded(LI_CONTEXT))
    if (int result = WalkList(net.GetContextList(), writesShared))
      return result;
  if (!IsLayerExcluded(LI_INPUT))
    if (int result = WalkList(net.GetInputLayer(), writesShared))
      return result;
  return TR_OK;
}

int CBPTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return ProcessLayer(list, false, writesShared);
}

int CBPTeacher::WalkLoopBackSources(bool writesShared) {
  return ProcessLayer(m_net->GetLoopBackSources(), true, writesShared);
}

int CBPTeacher::CalcOutputDeltas() { return TR_OK; }

//===----------------------------------------------------------------------===//
// Pattern blocks
//===----------------------------------------------------------------------===//

CFastLayerPlan *CBPTeacher::PrepareTeachBlock() {
  CNeuronNet *net = m_net;
  // A block thinks all its patterns forward before any backward walk, so links may not change
  // between patterns, which requires batch mode. Repeats, winner renaming, weblink exchange and
  // the teaching delay belong to TeachPattern and have no counterpart in a block.
  if (!net || !m_useLesson || !m_lesson || !m_batch || !m_calcOutputDeltas ||
      m_patternReps != 1 || m_renameWinners || IsWeblinkActive() ||
      g_teachWaitTime.load() != 0)
    return nullptr;
  const CRelation *relation = net->GetRelation();
  if (relation &&
      (relation->m_type == REL_NOISY_AUTOENCODER || relation->m_type == REL_NOISY_LESSON_OUTPUTS))
    return nullptr;
  // The block's backward pass covers the standard lists and has no step for loop-back sources.
  if (!net->GetLoopBackSources().IsEmpty())
    return nullptr;
  CFastLayerPlan *plan = net->PrepareBlockPlan();
  if (!plan)
    return nullptr;
  // The lists WalkStandard walks, in its order.
  m_blockWalks.clear();
  m_blockSkipped.clear();
  auto add = [&](CNeuronLayer &list, LayerIndex layer) {
    if (IsLayerExcluded(layer)) {
      // An excluded list gets no walk but is remembered, because TeachBlockWith still stores its
      // error terms for each pattern.
      m_blockSkipped.push_back(&list);
      return true;
    }
    CFastLayerPlan::SBackward *walk = plan->FindBackward(list, *net);
    if (walk)
      m_blockWalks.emplace_back(&list, walk);
    return walk != nullptr;
  };
  for (size_t i = net->GetHiddenLayerCount(); i-- > 0;)
    if (!add(net->GetHiddenLayer(i), LayerIndex(LI_FIRST_HIDDEN + LayerIndex(i))))
      return nullptr;
  if (!add(net->GetContextList(), LI_CONTEXT) || !add(net->GetInputLayer(), LI_INPUT))
    return nullptr;
  // Each neuron's error term comes from its own state of the pattern.
  for (const CNeuron *n : net->GetNeurons()) {
    // Input neurons are exempt; one other neuron without a valid derivative, or with an externally
    // set value, rules out blocks for the whole net.
    if (n->m_neuronType == NT_INPUT)
      continue;
    bool valid = false;
    n->GetActivationDerivative(valid);
    if (!valid || n->m_externallySet)
      return nullptr;
  }
  // The block stores output errors for the output layer alone, so a lesson target on a neuron
  // elsewhere would be lost.
  const std::vector<CObject *> &outputs = net->GetOutputLayer().GetElements();
  for (const CNeuron *n : m_lesson->GetOutputNeurons())
    if (std::find(outputs.begin(), outputs.end(), n) == outputs.end())
      return nullptr;
  return plan;
}

bool CBPTeacher::HasBlockRule() const { return false; }

size_t CBPTeacher::GetPatternBlockSize() {
  if (!HasBlockRule())
    return 1;
  // A plan runs blocks once it is primed (by the pass's first pattern).
  const CFastLayerPlan *plan = PrepareTeachBlock();
  if (!plan)
    return 1;
  const int threads = BlockPoolThreads();
  if (threads <= 1)
    return CFastLayerPlan::kBlockPatterns;
  // With several threads more than one block is kept for a joint backward walk: if the plan keeps
  // 3, the answer is 3 * kBlockPatterns.
  return plan->GetKeptBlockCount(threads) * CFastLayerPlan::kBlockPatterns;
}

// False means the block was not taught. True means it ran, and result then tells whether an error
// or delta calculation failed.
bool CBPTeacher::TeachBlockWith(const int64_t *indices, size_t count, EBackwardRule linkRule,
                                double lr, int &result) {
  CFastLayerPlan *plan = PrepareTeachBlock();
  if (!plan)
    return false;
  // Missing patterns are looked for before the net or the plan is touched.
  for (size_t p = 0; p < count; ++p)
    if (!m_lesson->GetPattern(indices[p]))
      return false;
  CNeuronNet &net = *m_net;
  // Several blocks are kept for one walk through all of them.
  struct SKept {
    CFastLayerPlan *plan;
    // The destructor ends the kept blocks on each way out, including the early return when
    // ThinkInBlocks declines. A count that fits one block leaves plan null, so nothing is kept or
    // ended.
    ~SKept() {
      if (plan)
        plan->EndKeptBlocks();
    }
  } kept{count > CFastLayerPlan::kBlockPatterns ? plan : nullptr};
  if (kept.plan)
    plan->KeepBlocks(count);
  CFastLayerPlan::SLayer &outputs = *plan->FindLayer(net.GetOutputLayer());
  // CalcPatternError and the output deltas work on the current pattern, so it has to be selected
  // again in the second callback, after other patterns may have been applied.
  auto select = [&](size_t p) {
    m_currentPattern = m_lesson->GetPattern(indices[p]);
    m_currentPatternIndex = indices[p];
  };
  // Forward, then each pattern's error and output error terms.
  m_blockPatterns.clear();
  result = TR_OK;
  const bool ran = net.ThinkInBlocks(
      count,
      [&](size_t p) {
        select(p);
        ApplyCurrentPattern();
      },
      [&](size_t p) {
        // After the first failure the remaining patterns are still thought but add no error and
        // are not listed for the backward walk.
        if (result != TR_OK)
          return;
        select(p);
        if (m_onTheFlyNetError) {
          const int32_t summandsBefore = m_summandCount;
          double error = 0.0;
          result = CalcPatternError(m_lesson, m_currentPattern, error);
          if (result == TR_OK) {
            std::lock_guard lock(net.GetLock());
            net.m_trainErrorSum += error;
            net.m_trainErrorCount += m_summandCount - summandsBefore;
          }
          m_lesson->StoreCurrentOutputs(indices[p]);
        }
        m_allOutputsIgnored = false;
        if (result == TR_OK)
          result = CalcOutputDeltas();
        if (result != TR_OK)
          return;
        // A pattern whose outputs were all ignored is left out of the backward walk, as
        // TeachPattern skips BackPropagate for it, though its error terms are still stored.
        if (!m_allOutputsIgnored)
          m_blockPatterns.push_back(uint32_t(p));
        plan->StoreBlockErrors(outputs, p);
      },
      // The lesson hands the block's inputs over at once (what
      // ApplyCurrentPattern does, there being no relation noise here).
      [&](size_t start, size_t n, CBlockInputs &inputs) {
        return m_lesson->ApplyPatternBlock(m_net, indices + start, n, inputs);
      },
      plan);
  if (!ran)
    return false;

  // Backward, list by list, every pattern of the block at once: the walk
  // changes the links' accumulators and gives the list's neurons their
  // error terms and threshold changes (linkRule's, which are rule's).
  for (CNeuronLayer *skipped : m_blockSkipped)
    if (CFastLayerPlan::SLayer *layer = plan->FindLayer(*skipped))
      for (size_t p = 0; p < count; ++p)
        plan->StoreBlockErrors(*layer, p);
  // m_blockWalks runs from the last hidden layer back to the input, so each list finds the error
  // terms of the lists after it ready.
  for (auto &[list, walk] : m_blockWalks)
    plan->WalkBackwardBlock(*walk, linkRule, lr, m_blockPatterns, BlockPoolThreads());
  return true;
}

int CBPTeacher::BackPropagate() { return TR_OK; }

//===----------------------------------------------------------------------===//
// The pattern step
//===----------------------------------------------------------------------===//

void CBPTeacher::ApplyCurrentPattern() {
  m_lesson->ApplyPattern(m_net, m_currentPatternIndex, nullptr);
  CRelation *relation = m_net->GetRelation();
  // Noise goes on top of the values just applied, so it has to follow ApplyPattern.
  if (relation &&
      (relation->m_type == REL_NOISY_AUTOENCODER || relation->m_type == REL_NOISY_LESSON_OUTPUTS))
    relation->AddNoise();
}

void CBPTeacher::ExchangeWeblinkValues() {
  CNeuronNet &net = *m_net;
  // Own values are sent and flushed before waiting, so that peers have them while this net waits
  // for theirs.
  if (!m_stopRequest.load()) {
    for (CNeuron *neuron : net.GetPublishedList())
      neuron->SendWeblinkSync(m_useLesson);
    for (CNeuron *neuron : net.GetExternalList())
      neuron->SendWeblinkSync(m_useLesson);
    GetNetWeblinkService().FlushAllClients();
  }
  if (!m_waitForWeblinkData || m_stopRequest.load() || !IsWeblinkActive() ||
      net.IsWeblinkIdle())
    return;
  CRunStepPause pause; // the peers' data arrive on the GUI thread
  const unsigned roundMs = g_weblinkWaitRoundMs.load();
  // Waiting in rounds lets a stop request or a lost link be noticed within one round. Five rounds
  // of 200 ms would wait at most about a second.
  for (int round = 0; round < kWeblinkWaitRounds; ++round) {
    if (m_dataReceivedEvent.Wait(roundMs))
      return;
    if (m_stopRequest.load() || !IsWeblinkActive())
      return;
  }
  // The peers that did not answer are not waited for again until they do.
  GetWeblinkServerPort().OnWaitRanOut(EWeblinkWait::stepValues);
}

int CBPTeacher::TeachPattern(int64_t index) {
  CNeuronNet *net = m_net;
  if (!net)
    return TR_NOT_COMPATIBLE;
  // Step 1: the current pattern. A pattern that does not exist is a result
  // code, never a null dereference.
  m_currentPattern = (m_lesson && index >= 0) ? m_lesson->GetPattern(index) : nullptr;
  m_currentPatternIndex = index;
  if (m_useLesson && !m_currentPattern)
    return TR_PATTERN_MISSING;

  if (m_useLesson && !m_reapplyPattern)
    ApplyCurrentPattern();

  int result = TR_OK;
  // r advances inside the loop and just on success; a failure leaves through the result test. A
  // stop request ends the repeats without changing result, so TR_OK does not prove that all of
  // them ran.
  for (int32_t r = 0; r < m_patternReps && result == TR_OK && !m_stopRequest.load();) {
    WaitForWeblinkSync();
    ResetTeachSyncAcks();
    // With m_reapplyPattern the inputs are set afresh for each repeat, after the weblink sync;
    // otherwise the single application above serves them all.
    if (m_useLesson && m_reapplyPattern)
      ApplyCurrentPattern();
    net->ThinkStep(nullptr, false);
    // Lesson-parallel teaching is never set up with renaming on.
    if (m_useLesson && m_renameWinners)
      RenameWinnerNeuron(index);
    const bool weblink = IsWeblinkActive();
    if (weblink)
      ExchangeWeblinkValues();

    // The error is taken on the last repeat, so a pattern counts once: with 3 repeats, at r == 2.
    if (r == m_patternReps - 1 && (!m_useLesson || m_onTheFlyNetError)) {
      const int32_t summandsBefore = m_summandCount;
      double error = 0.0;
      result = CalcPatternError(m_lesson, m_currentPattern, error);
      if (result == TR_OK) {
        std::lock_guard lock(net->GetLock());
        net->m_trainErrorSum += error;
        // m_summandCount keeps running across patterns, so the difference is this pattern's share:
        // from 10 to 13 adds 3.
        net->m_trainErrorCount += m_summandCount - summandsBefore;
      }
      if (m_useLesson)
        m_lesson->StoreCurrentOutputs(index);
    }

    // Cleared for each repeat, since the flag decides below whether BackPropagate runs and a value
    // from an earlier pattern would suppress it.
    m_allOutputsIgnored = false;
    if (result == TR_OK && m_useLesson && m_calcOutputDeltas)
      result = CalcOutputDeltas();
    if (result == TR_OK) {
      if (!m_allOutputsIgnored)
        result = BackPropagate();
      ++r;
    }

    // The link may have dropped during the step, so it is tested again before the peers are told
    // that this one is done.
    if (weblink && IsWeblinkActive()) {
      SendTeachSync();
      GetNetWeblinkService().FlushAllClients();
    }
  }

  const uint32_t wait = g_teachWaitTime.load();
  // The delay is given the stop flag and is skipped after a failure, so the error code returns at
  // once.
  if (wait != 0 && result == TR_OK)
    SleepInRunStep(wait, m_stopRequest);
  return result;
}
