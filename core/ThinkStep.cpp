//===- ThinkStep.cpp - The think step and the WebLink lists ---------------===//
//
// One think step computes the whole net once, layer by layer in processing
// order: every neuron of a layer takes its new activation from its input
// links (pass 1), SOFTMAX neurons are normalised, then every neuron of the
// layer fires into its output links (pass 2). Within a pass the neurons of a
// layer are independent: pass 1 reads only link values written in earlier
// passes and pass 2 writes only the neuron's own output links. That is what
// lets a pass run on the think pool, and why serial and pooled steps compute
// the same values.
//
// This is the hot path of the program. The serial passes call the neurons'
// computations directly (no virtual call, no lock, no allocation per neuron
// or link); the pooled passes go through ProcessObject, one virtual call per
// neuron, and take the net lock only to collect a changed neuron or to
// update the winner.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronNetWeblink.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

namespace {
/// Whether a value changed in a pass; NaN before and after counts as
/// unchanged.
inline bool Changed(double before, double after) {
  return before != after && !(std::isnan(before) && std::isnan(after));
}

inline CNeuron *AsNeuron(CObject *element) { return static_cast<CNeuron *>(element); }
} // namespace

//===----------------------------------------------------------------------===//
// The step
//===----------------------------------------------------------------------===//

bool CNeuronNet::ThinkStep(CGraphObjList *collected, bool flush) {
  if (!m_structureValid)
    return false;

  INetWeblinkService &weblink = GetNetWeblinkService();
  for (CNeuron *neuron : m_publishedList)
    if (neuron->m_neuronType != NT_INPUT)
      weblink.SendPublishedStepSignals(*neuron);
  for (CNeuron *neuron : m_externalList)
    weblink.SendExternalStepSignal(*neuron);

  // A plan not yet primed reads links whose values it cannot know: this
  // step runs the neurons' own path, which brings them in line.
  CFastLayerPlan *plan = PrepareFastPlan();
  if (!plan && m_sharesLinks)
    return false; // its neurons' own path would read another net's links
  const bool priming = plan && !plan->IsPrimed();
  if (priming) {
    plan->Sync();
    plan = nullptr;
  }
  RunLayer(m_inputLayer, collected, false, plan);
  RunLayer(m_contextList, collected, false, plan);
  for (auto &layer : m_hiddenLayers)
    RunLayer(*layer, collected, false, plan);
  RunLayer(m_outputLayer, collected, true, plan);
  RunLayer(m_isolatedList, collected, false, plan);
  if (priming)
    m_fastPlan->SetPrimed();

  if (collected && !m_links.empty() && (m_displayFlags & kShowLinkTransport)) {
    SyncLinkStates();
    for (CLink *link : m_links)
      if (link->GetActivityCountdown() != 0)
        collected->push_back(link);
  }

  m_thinkStepCount.fetch_add(1, std::memory_order_relaxed);

  for (CNeuron *neuron : m_externalList)
    if (neuron->m_neuronType != NT_INPUT)
      weblink.SendRequestedValues(*neuron);
  for (CNeuron *neuron : m_publishedList)
    if (neuron->m_neuronPublisher)
      neuron->m_neuronPublisher->PublishChangedValues();
  if (flush && weblink.HasClientConnections())
    weblink.FlushAllClients();
  return true;
}

CFastLayerPlan *CNeuronNet::PrepareBlockPlan() {
  if (!m_structureValid || !m_publishedList.empty() || !m_externalList.empty())
    return nullptr;
  CFastLayerPlan *plan = PrepareFastPlan();
  return plan && plan->CanRunBlocks() ? plan : nullptr;
}

/// One run of CNeuronNet::ThinkInBlocks over the plan's layers: blocks in
/// order, each shared out layer by layer on the pool, or blocks apart, each
/// run by one thread, side by side (CFastLayerPlan::BeginApart), whose inputs
/// are handed over and whose patterns are handed out in order.
struct SThinkBlockRun final : COrderedPipeline::IJobs {
  using FPatternFn = std::function<void(size_t)>;
  SThinkBlockRun(CNeuronNet &net, CFastLayerPlan &plan, size_t count, const FPatternFn &apply,
                 const FPatternFn &read, const CNeuronNet::FApplyBlock &applyBlock)
      : m_net(net), m_plan(plan), m_count(count), m_apply(apply), m_read(read),
        m_applyBlock(applyBlock) {
    for (CNeuronLayer *list : {&net.m_contextList})
      m_later.emplace_back(list, plan.FindLayer(*list));
    for (auto &layer : net.m_hiddenLayers)
      m_later.emplace_back(layer.get(), plan.FindLayer(*layer));
    m_later.emplace_back(&net.m_outputLayer, plan.FindLayer(net.m_outputLayer));
    m_later.emplace_back(&net.m_isolatedList, plan.FindLayer(net.m_isolatedList));
    m_input = plan.FindLayer(net.m_inputLayer);
    m_output = m_later[m_later.size() - 2].second;
  }

  size_t Patterns(size_t block) const {
    return std::min(m_count - block * CFastLayerPlan::kBlockPatterns,
                    CFastLayerPlan::kBlockPatterns);
  }

  /// How a block's input values reach it.
  enum EInputs : uint8_t {
    BI_APPLY,       ///< pattern by pattern
    BI_HAND_OVER,   ///< handed over at once where the caller can, else BI_APPLY
    BI_HANDED_OVER, ///< handed over to the block's slot already
  };

  /// Runs block \p block in order on \p threads threads, its inputs
  /// reaching it as \p how says (from slot \p slot: BI_HANDED_OVER).
  void RunInOrder(size_t block, int threads, EInputs how, size_t slot = CFastLayerPlan::kNoSlot) {
    const size_t start = block * CFastLayerPlan::kBlockPatterns, patterns = Patterns(block);
    m_plan.BeginBlock(patterns);
    CBlockInputs inputs(m_plan, *m_input);
    bool handed = false;
    if (how == BI_HANDED_OVER)
      handed = m_plan.BeginBlockInputs(*m_input, m_net.m_inputLayer) &&
               m_plan.CopyApartInputs(slot, *m_input);
    else if (how == BI_HAND_OVER)
      handed = m_applyBlock && m_plan.BeginBlockInputs(*m_input, m_net.m_inputLayer) &&
               m_applyBlock(start, patterns, inputs);
    if (handed) {
      m_plan.RunBlockInputs(*m_input, threads);
    } else {
      for (size_t p = 0; p < patterns; ++p) {
        m_apply(start + p);
        m_net.RunLayer(m_net.m_inputLayer, nullptr, false, &m_plan);
        m_plan.StoreBlockPattern(*m_input, p);
      }
    }
    for (auto &[list, layer] : m_later)
      m_plan.RunBlockLayer(*layer, *list, list == &m_net.m_outputLayer, threads);
    m_plan.KeepOwnBlock(block);
  }

  /// Hands out the patterns of block \p block: the winners, and the output
  /// layer to the reader.
  void HandOut(size_t block) {
    const size_t start = block * CFastLayerPlan::kBlockPatterns, patterns = Patterns(block);
    for (size_t p = 0; p < patterns; ++p) {
      if (CNeuron *winner = m_plan.GetBlockWinner(p))
        m_net.m_winner = winner;
      if (!m_read)
        continue;
      m_plan.LoadBlockPattern(*m_output, p);
      m_read(start + p);
    }
    m_net.m_thinkStepCount.fetch_add(patterns, std::memory_order_relaxed);
  }

  // Blocks apart. Where a block's values are not handed over, it applies
  // them pattern by pattern when its turn comes, and so does every block
  // after it: their values are not asked for before it.
  void Begin(size_t block, size_t slot) override {
    m_inputs[slot] = BI_HAND_OVER;
    if (m_inOrder)
      return;
    m_plan.BeginApartBlock(slot, Patterns(block));
    CBlockInputs inputs(m_plan, *m_input, slot);
    if (m_applyBlock(block * CFastLayerPlan::kBlockPatterns, Patterns(block), inputs)) {
      m_inputs[slot] = BI_HANDED_OVER;
    } else {
      m_inputs[slot] = BI_APPLY;
      m_inOrder = true;
    }
  }
  void Work(size_t, size_t slot) noexcept override {
    if (m_inputs[slot] == BI_HANDED_OVER)
      m_plan.RunApart(slot);
  }
  void End(size_t block, size_t slot) override {
    if (m_inputs[slot] == BI_HANDED_OVER && m_plan.IsApartExact(slot)) {
      m_plan.HandOutApart(slot);
    } else {
      // In order after the block before, in this thread: the pool is busy.
      m_plan.SettleApart();
      RunInOrder(block, 1, EInputs(m_inputs[slot]), slot);
    }
    HandOut(block);
  }

  CNeuronNet &m_net;
  CFastLayerPlan &m_plan;
  const size_t m_count;
  const FPatternFn &m_apply;
  const FPatternFn &m_read;
  const CNeuronNet::FApplyBlock &m_applyBlock;
  std::vector<std::pair<CNeuronLayer *, CFastLayerPlan::SLayer *>> m_later;
  CFastLayerPlan::SLayer *m_input = nullptr;
  CFastLayerPlan::SLayer *m_output = nullptr;
  /// Per slot: how the block's input values reach it (EInputs).
  std::vector<uint8_t> m_inputs;
  /// A block's values were not handed over: the blocks after it run in order.
  bool m_inOrder = false;
};

bool CNeuronNet::ThinkInBlocks(size_t count, const std::function<void(size_t)> &apply,
                               const std::function<void(size_t)> &read,
                               const FApplyBlock &applyBlock, CFastLayerPlan *prepared) {
  CFastLayerPlan *plan = prepared ? prepared : PrepareBlockPlan();
  if (!plan)
    return false;
  // A block's layer holds the work of many steps: its runs may use every
  // thread of the pool (the plan sizes them by their work).
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const int threads = pool.IsRunning() && pool.GetProcessor() == this ? pool.GetThreadCount() : 1;
  SThinkBlockRun run(*this, *plan, count, apply, read, applyBlock);

  // Nothing reads the links during the run (a teach run's deferral, which
  // leaves only the links its own walk reads transported, stays); they are
  // transported as the net says again when the run ends, also by an
  // exception from a reader.
  if (m_linkStateDeferral == FD_NONE)
    plan->SetDeferral(FD_ALL);
  struct SRestoreDeferral {
    CFastLayerPlan &plan;
    EFastDeferral deferral;
    int threads;
    // The transports go on the pool, but not while an exception unwinds.
    ~SRestoreDeferral() { plan.SetDeferral(deferral, std::uncaught_exceptions() ? 1 : threads); }
  } restore{*plan, m_linkStateDeferral, threads};
  const size_t blocks = (count + CFastLayerPlan::kBlockPatterns - 1) / CFastLayerPlan::kBlockPatterns;
  // Blocks apart need room for a block to begin while others run: up to two
  // per thread.
  const size_t slots = std::min(blocks + 1, size_t(2 * threads + 1));
  if (threads > 1 && blocks > 1 && applyBlock && plan->BeginApart(*run.m_input, *run.m_output, slots)) {
    run.m_inputs.assign(slots, SThinkBlockRun::BI_APPLY);
    struct SEndApart {
      CNeuronNet &net;
      CFastLayerPlan &plan;
      ~SEndApart() {
        plan.EndApart();
        net.m_poolBusy = false;
      }
    } end{*this, *plan};
    m_poolBusy = true;
    COrderedPipeline::Run(pool, blocks, slots, threads, run);
  } else {
    for (size_t block = 0; block < blocks; ++block) {
      run.RunInOrder(block, threads, SThinkBlockRun::BI_HAND_OVER);
      run.HandOut(block);
    }
  }
  m_maxActivation = kLowestActivation;
  return true;
}

void CNeuronNet::RunLayer(CNeuronLayer &layer, CGraphObjList *collected, bool outputLayer,
                          CFastLayerPlan *plan) {
  m_maxActivation = kLowestActivation;
  if (layer.IsEmpty())
    return;

  CFastLayerPlan::SLayer *fast = plan ? plan->FindLayer(layer) : nullptr;
  // The pool serves a plan like the neurons: only while it runs for this net.
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const bool poolReady = pool.IsRunning() && pool.GetProcessor() == this && !m_poolBusy;
  // An input layer on one thread, nothing to collect: both passes at once.
  if (fast && !collected && !outputLayer && !layer.m_hasSoftmax && !poolReady &&
      plan->RunInputPasses(*fast))
    return;
  if (fast)
    plan->RunActivations(*fast, collected, outputLayer, m_maxActivation, m_winner,
                         poolReady ? layer.GetPass1ThreadCount() : 1);
  else
    RunPass(layer, collected, outputLayer ? TPK_ACTIVATION_WINNER : TPK_ACTIVATION);

  if (layer.m_hasSoftmax) {
    double activationSum = 0.0;
    double softmaxSum = 0.0;
    for (CObject *element : layer) {
      const CNeuron *neuron = AsNeuron(element);
      activationSum += neuron->m_act;
      if (neuron->m_actFunc == AF_SOFTMAX)
        softmaxSum += neuron->m_act;
    }
    layer.m_activationSum = activationSum;
    layer.m_softmaxSum = softmaxSum;
    if (softmaxSum != 0.0)
      for (CObject *element : layer) {
        CNeuron *neuron = AsNeuron(element);
        if (neuron->m_actFunc == AF_SOFTMAX)
          neuron->m_act /= softmaxSum;
      }
  }

  if (fast)
    plan->RunOutputs(*fast, collected, poolReady ? layer.GetPass2ThreadCount() : 1);
  else
    RunPass(layer, collected, TPK_OUTPUT);

  if (outputLayer && collected && m_winner)
    collected->push_back(m_winner);
}

void CNeuronNet::RunPass(CNeuronLayer &layer, CGraphObjList *collected, EThinkPassKind kind) {
  int threads = kind == TPK_OUTPUT ? layer.GetPass2ThreadCount() : layer.GetPass1ThreadCount();
  if (threads > 1) {
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    // Only a pool that runs for this net computes its layers; another net's
    // run would record this net's winner in that net.
    if (pool.IsRunning() && pool.GetProcessor() == this && !m_poolBusy) {
      pool.Process(&layer, collected, kind, threads);
      return;
    }
  }

  // Serial: the calling thread, in list order, without locks.
  const std::vector<CObject *> &neurons = layer.GetElements();
  switch (kind) {
  case TPK_ACTIVATION:
    if (!collected) {
      for (CObject *element : neurons)
        AsNeuron(element)->CalcActivation();
      return;
    }
    for (CObject *element : neurons) {
      CNeuron *neuron = AsNeuron(element);
      double before = neuron->m_act;
      neuron->CalcActivation();
      if (Changed(before, neuron->m_act))
        collected->push_back(neuron);
    }
    return;
  case TPK_ACTIVATION_WINNER:
    for (CObject *element : neurons) {
      CNeuron *neuron = AsNeuron(element);
      double before = neuron->m_act;
      neuron->CalcActivation();
      if (collected && Changed(before, neuron->m_act))
        collected->push_back(neuron);
      if (neuron->m_act > m_maxActivation) {
        m_maxActivation = neuron->m_act;
        m_winner = neuron;
      }
    }
    return;
  case TPK_OUTPUT:
    if (!collected) {
      for (CObject *element : neurons)
        AsNeuron(element)->CalcOutput();
      return;
    }
    for (CObject *element : neurons) {
      CNeuron *neuron = AsNeuron(element);
      double before = neuron->m_output;
      neuron->CalcOutput();
      if (Changed(before, neuron->m_output))
        collected->push_back(neuron);
    }
    return;
  }
}

int64_t CNeuronNet::ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) {
  if (IsFastPassKind(kind)) {
    CFastLayerPlan::ProcessChunk(element, kind);
    return 0;
  }
  CNeuron *neuron = AsNeuron(element);
  if (kind == TPK_OUTPUT) {
    double before = neuron->m_output;
    neuron->CalcOutput();
    if (collected && Changed(before, neuron->m_output)) {
      std::lock_guard guard(m_lock);
      collected->push_back(neuron);
    }
    return 0;
  }

  double before = neuron->m_act;
  neuron->CalcActivation();
  if (collected && Changed(before, neuron->m_act)) {
    std::lock_guard guard(m_lock);
    collected->push_back(neuron);
  }
  if (kind == TPK_ACTIVATION_WINNER) {
    std::lock_guard guard(m_lock);
    if (neuron->m_act > m_maxActivation) {
      m_maxActivation = neuron->m_act;
      m_winner = neuron;
    }
  }
  return 0;
}

void CNeuronNet::ResetActivations() {
  // Every delay line is cleared below: nothing deferred is left to write.
  if (m_fastPlan)
    m_fastPlan->ForgetDeferred();
  for (CNeuron *neuron : m_neurons) {
    neuron->SetActivation(0.0, false);
    // At rest nothing is held from outside: the next step computes every
    // neuron, context neurons too, as in a net that never thought (and as
    // the exported code does from its start).
    neuron->m_externallySet = false;
    neuron->m_output = 0.0;
    neuron->m_recovCountdown = 0;
    neuron->m_netInput = 0.0;
  }
  for (CLink *link : m_links)
    link->ClearDelayLine();
}

//===----------------------------------------------------------------------===//
// Fast think path
//===----------------------------------------------------------------------===//

std::vector<CNeuronLayer *> CNeuronNet::GetPlanLists() {
  std::vector<CNeuronLayer *> lists{&m_inputLayer, &m_contextList};
  for (auto &layer : m_hiddenLayers)
    lists.push_back(layer.get());
  lists.push_back(&m_outputLayer);
  lists.push_back(&m_isolatedList);
  return lists;
}

CFastLayerPlan *CNeuronNet::PrepareFastPlan() {
  if (m_sharesLinks) {
    // The links are another net's: the plan is never compiled from them.
    if (m_fastPlan && m_structureValid && m_fastPlan->Prepare())
      return m_fastPlan.get();
    m_structureValid = false;
    return nullptr;
  }
  if (!m_fastThinkEnabled)
    return nullptr;
  if (m_fastPlan && !m_fastPlan->Prepare())
    DropFastPlan(true);
  if (!m_fastPlan) {
    m_fastPlan = std::make_unique<CFastLayerPlan>(GetPlanLists());
    m_fastPlan->SetDeferral(m_linkStateDeferral);
  }
  return m_fastPlan.get();
}

void CNeuronNet::DropFastPlan(bool sync) {
  if (m_fastPlan && sync)
    m_fastPlan->Sync();
  m_fastPlan.reset();
}

void CNeuronNet::SetFastThinkEnabled(bool enabled) {
  m_fastThinkEnabled = enabled;
  if (!enabled)
    DropFastPlan(true);
}

void CNeuronNet::SetLinkStateDeferral(EFastDeferral deferral) {
  m_linkStateDeferral = deferral;
  if (m_fastPlan)
    m_fastPlan->SetDeferral(deferral);
}

void CNeuronNet::SyncTeachState() {
  if (m_fastPlan)
    m_fastPlan->SyncTeachState();
}

void CNeuronNet::ReleaseTeachState() {
  if (m_fastPlan)
    m_fastPlan->ReleaseTeachState();
}

void CNeuronNet::ResetFastWalks() {
  if (m_fastPlan)
    m_fastPlan->ResetBackward();
}

void CNeuronNet::SyncLinkStates() {
  if (m_fastPlan)
    m_fastPlan->Sync();
}

//===----------------------------------------------------------------------===//
// WebLink
//===----------------------------------------------------------------------===//

void CNeuronNet::BuildWeblinkLists() {
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (weblink.IsStopped())
    return;
  std::lock_guard guard(m_lock);
  m_publishedList.clear();
  m_externalList.clear();
  for (CNeuron *neuron : m_neurons) {
    if (neuron->m_weblinkMode == 1) {
      neuron->SetPublished(true);
      // After the last neuron with a smaller ID, scanning from the tail.
      auto it = m_publishedList.end();
      while (it != m_publishedList.begin() && (*(it - 1))->m_id >= neuron->m_id)
        --it;
      m_publishedList.insert(it, neuron);
    } else if (neuron->m_weblinkMode == 2) {
      neuron->SetExternal(true);
      auto it = m_externalList.end();
      if (!m_externalList.empty() && m_externalList.front()->m_remoteNeuronID >= neuron->m_remoteNeuronID)
        it = m_externalList.begin();
      else
        while (it != m_externalList.begin() &&
               (*(it - 1))->m_remoteNeuronID >= neuron->m_remoteNeuronID)
          --it;
      m_externalList.insert(it, neuron);
    }
  }
  weblink.FlushAllClients();
}

bool CNeuronNet::IsWeblinkIdle() {
  INetWeblinkService &weblink = GetNetWeblinkService();
  std::lock_guard guard(m_lock);
  for (const CNeuron *neuron : m_publishedList)
    if (weblink.IsWaitingForTransfer(*neuron))
      return false;
  for (const CNeuron *neuron : m_externalList)
    if (neuron->m_externalActive && weblink.IsWaitingForTransfer(*neuron))
      return false;
  return true;
}

void CNeuronNet::SignalWeblinkIdle() {
  CEvent *event = m_weblinkIdleEvent.load();
  if (event && IsWeblinkIdle())
    event->Set();
}

void CNeuronNet::ResetExternalNeurons() {
  INetWeblinkService &weblink = GetNetWeblinkService();
  for (CNeuron *neuron : m_externalList) {
    weblink.ResetClientContexts(*neuron);
    neuron->m_errorSignal = 0.0;
    neuron->m_heldErrorSum = 0.0;
  }
  for (CNeuron *neuron : m_publishedList) {
    weblink.ResetClientContexts(*neuron);
    // The error sum it held is the sum of the client values just zeroed: a
    // stale one would enter the first patterns of the next run.
    neuron->m_heldErrorSum = 0.0;
  }
}

void CNeuronNet::SetWinnerName(const std::string &text) {
  CNeuronLayer &outputs = m_outputLayer;
  if (outputs.IsEmpty())
    return;
  for (CObject *element : outputs) {
    CNeuron *neuron = AsNeuron(element);
    if (neuron != m_winner && neuron->m_name == text)
      neuron->m_name.clear();
  }
  if (m_winner)
    m_winner->m_name = text;
}
