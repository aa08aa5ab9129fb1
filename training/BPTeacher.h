//===- BPTeacher.h - The base of the gradient teachers ----------*- C++ -*-===//
//
// CBPTeacher is the base of every teacher that trains a net with
// back-propagated error terms (back-propagation with and without momentum in
// their full and standard forms, RPROP, Levenberg-Marquardt, cascade
// correlation). It implements once for all of them the supervised pattern
// step (apply the pattern, think one step, compute the output error terms,
// walk the layers backwards), the net check of gradient teachers and the
// application of batch changes in layer order.
//
// The two operations that differ between the algorithms, CalcOutputDeltas and
// BackPropagate, are virtual. What the algorithms share inside them lives
// here as templates over an update rule: the output error term
// (ForEachOutputDelta) and the per-neuron step of the backward walk
// (WalkNeuron). A rule is a small struct with inline members that the
// compiler expands into the loops, so the per-link loop makes no virtual
// call, takes no lock and allocates nothing.
//
// Arithmetic (the exact order of floating-point operations; the build does
// not contract multiply-adds, so a reimplementation that evaluates the same
// expressions in the same order gets the same bits):
//
//   Output error term, for output neuron n(i) with target t (the pattern's
//   output i, 0 when missing), activation a, activation-function derivative
//   f' (ActivationDerivative at the neuron's activation and net input):
//     ignored (ignore switch on and t == ignore value): d = 0, nothing else;
//     normalising with range [min, max] and target low end lo (-1 or 0):
//       c = (1 - lo) / (max - min); when c is not a finite non-zero number
//       (an empty or degenerate range) t = lo; otherwise
//       t = lo + ((t - min) * (1 - lo)) / (max - min);
//     e = t - a;  d = f' * e.
//
//   Hidden error term of neuron n, over its outgoing links L -> T in list
//   order that take part (see WalkNeuron), with w the weight read before any
//   change of this step:
//     sum = 0.0;  for each L: sum = sum + ((w * d(T)) * din);
//     published neuron: sum = sum + received error sum;
//     d(n) = f' * sum.
//
//   Link terms, with x the transported value (NaN counts as 0) and
//   din = the target's input-function derivative for x * w (1 for SUM, MAX
//   and RAND, computed without a call):
//     back-propagation:  g = ((lr * x) * d(T)) * din
//       online plain:     w' = clamp(w + g)
//       online momentum:  ChangeWeight((g + (a1 * last)) + (a2 * prev))
//       batch:            acc = acc + g
//     RPROP:             acc = acc - ((din * x) * d(T))
//   Threshold terms of n with error term d:
//     back-propagation online plain:    th' = clamp(th - (lr * d))
//     back-propagation online momentum: ChangeThreshold(((a1 * last) -
//                                        (lr * d)) + (a2 * prev))
//     back-propagation batch:           acc = acc - (lr * d)
//     RPROP:                            acc = acc - d
//
// Shared weights and the teach neuron pool: two links (or neurons) of one
// layer list that share a weight would be changed by two pool workers at once
// by the online rules, which write the weight itself. While the net has
// shared weights and the rule writes weights directly (online learning), the
// layers are therefore walked in the calling thread; batch rules and RPROP
// write only the element's own accumulator and use the pool as usual.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "training/Teacher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

class CNeuronList;

/// The base of the gradient teachers (see the file comment). It has a
/// run-time class that the teacher file can create, but no teacher type of
/// its own.
class CBPTeacher : public CTeacher {
  KV_DECLARE_SERIAL(CBPTeacher)

public:
  /// A gradient teacher with CTeacher's defaults and the output-delta switch
  /// on.
  CBPTeacher();
  ~CBPTeacher() override;

  /// The teacher record (CTeacher's; nothing added).
  void Serialize(CArchive &ar) override;

  /// ApplyBatchChangesToList on the input layer, the context list, each
  /// hidden layer from the first to the last and the output layer; a layer
  /// whose neurons are all excluded from teaching is skipped. Nothing
  /// without a net or while its structure is not analysed. While the
  /// compiled plan keeps the accumulators of the links it walks, a list it
  /// walks is stepped through ApplyBatchChangesInPlan where the teacher has
  /// it (on the think pool while that runs for the net).
  void ApplyBatchChanges() override;
  /// ApplyBatchChangesToList for \p list, whose links \p plan walks with
  /// \p walk and keeps: the thresholds of its neurons directly
  /// (ApplyBatchThresholdsInPlan), its links through
  /// CFastLayerPlan::StepWalkedLinks with GetWalkedLinkStep's step on
  /// \p threads threads, with the same results. \returns false, doing
  /// nothing, for a teacher that steps only CLinks (the base).
  bool ApplyBatchChangesInPlan(CNeuronList &list, CFastLayerPlan &plan,
                               CFastLayerPlan::SBackward &walk, int threads);
  /// The batch step of a run of walked links that ApplyBatchChangesToList
  /// gives each link, into \p step. \returns false for a teacher that steps
  /// only CLinks (the base).
  virtual bool GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const;
  /// The threshold part of ApplyBatchChangesToList for \p list (its links
  /// stepped in the plan). Base: nothing.
  virtual void ApplyBatchThresholdsInPlan(CNeuronList &list);
  /// ApplyBatchChanges for lesson-parallel teaching, whose walked links are
  /// stepped over the copies' plans (CFastLayerPlan::CommitWalkedShare):
  /// what ApplyBatchChanges does, but of a list the plan walks only the
  /// thresholds; those lists' walks go into \p stepped, in walk order.
  /// \returns false, doing nothing, without a valid net, a plan that keeps
  /// the accumulators or a walked-link step (GetWalkedLinkStep).
  bool ApplyBatchChangesButWalkedLinks(std::vector<CFastLayerPlan::SBackward *> &stepped);
  /// The threads the plan's runs over a pattern block (or a batch step) may
  /// use: every thread of the think pool while it runs for the net (the
  /// plan sizes each run by its work), else 1.
  int BlockPoolThreads() const;

  /// CTeacher's check, then, without stopping at the first finding:
  /// duplicate input names (only with use lesson on), duplicate output
  /// names, missing output neurons (only with use lesson on). Each finding
  /// appends its line to the error text and fails the check.
  bool CheckNet(uint32_t structureFlags) override;

  /// Teaches pattern \p index of the training lesson for the set number of
  /// repetitions: apply (and add relation noise), think, WebLink exchange,
  /// on-the-fly pattern error, output error terms, backward walk. A stop
  /// request ends the repetitions after the current one. With on-the-fly
  /// net error the pattern error of the last repetition goes into the net's
  /// training error sum and its summands into the training summand count.
  /// Sleeps g_teachWaitTime ms afterwards when that is set and all went well.
  /// \returns 0, 5 for an activation function without derivative, 6 when
  /// the pattern does not exist (use lesson on), 11 for a failing pattern
  /// error, or what the teacher's operations return; 7 without a net.
  int TeachPattern(int64_t index) override;

  /// The error terms of the output neurons for the current pattern.
  /// Base: 0 (nothing computed).
  virtual int CalcOutputDeltas();
  /// The backward walk over the layers. Base: 0 (nothing done).
  virtual int BackPropagate();

  /// TeachPattern computes output error terms only while this is set (the
  /// cascade-correlation teachers clear it while they train candidates).
  bool m_calcOutputDeltas = true;

  /// Maps target \p t of output neuron \p n into the neuron's activation
  /// range when the neuron normalises (see the file comment); otherwise
  /// returns \p t. An empty normalisation range gives the range's low end.
  static double MapTarget(const CNeuron &n, double t);

protected:
  /// CopySettings plus the output-delta switch (every Clone uses it).
  void CopyGradientSettings(const CBPTeacher &from);

  /// Whether \p neuron belongs to the net being taught: its home net is the
  /// net, or the net is among the nets that list it.
  bool BelongsToNet(const CNeuron &neuron) const {
    const CNeuronNet *net = m_net;
    if (neuron.m_homeNet == net)
      return true;
    return std::find(neuron.m_memberNets.begin(), neuron.m_memberNets.end(), net) !=
           neuron.m_memberNets.end();
  }

  /// Whether every neuron of the layer with processing index \p layer is
  /// excluded from teaching (a layer without a property record is not).
  bool IsLayerExcluded(LayerIndex layer) const;

  /// The standard backward walk: WalkList of the hidden layers from the last
  /// to the first, the context list and the input layer, each skipped when
  /// all its neurons are excluded. \returns the first nonzero result.
  int WalkStandard(bool writesShared);
  /// The pass-0 walk of one list in WalkStandard. Base: ProcessLayer; the
  /// teachers whose link rules the compiled plan knows walk through it where
  /// they can (WalkListFastOr).
  virtual int WalkList(CNeuronList &list, bool writesShared);
  /// Walks \p list through the net's compiled think plan when the plan can
  /// walk it (CFastLayerPlan::FindBackward): the plan changes the links by
  /// \p linkRule with learning rate \p lr, then each neuron gets its error
  /// term and \p rule's Threshold as in WalkNeuron. The results are those of
  /// WalkNeuron bit for bit. Otherwise (and when a neuron's activation
  /// function has no derivative) ProcessLayer(\p list, false,
  /// \p writesShared). \returns the walk's result.
  template <class Rule>
  int WalkListFastOr(CNeuronList &list, bool writesShared, EBackwardRule linkRule, double lr,
                     const Rule &rule);
  /// WalkList of the back-propagation teachers (BackPropTeacher.cpp): in
  /// batch mode and in plain online mode through the plan where it can; the
  /// online momentum rule (\p momentum) always through ProcessLayer.
  int WalkListBackProp(CNeuronList &list, bool writesShared, bool momentum);
  /// The loop-back pass of the full forms: ProcessLayer with pass 1 over the
  /// net's loop-back sources.
  int WalkLoopBackSources(bool writesShared);
  /// Calls \p selfLoop(link, x(prev), d) for the self-loops of the output
  /// neurons (only the first of each neuron when \p firstOnly), unless the
  /// output layer is empty or all its neurons are excluded.
  template <class SelfLoopFn> void ForEachOutputSelfLoop(SelfLoopFn &&selfLoop, bool firstOnly);

  /// The common output error terms (see the file comment) of the training
  /// lesson's synchronised output neurons, in their order. Sets
  /// m_allOutputsIgnored first and clears it at the first output that takes
  /// part. For each output that takes part it stores d as its error term and
  /// calls \p rule(neuron, d); an ignored output gets the error term 0 and no
  /// call. \returns 0, or TR_ACT_FUNC_NOT_SUPPORTED at once for an output
  /// whose activation function has no derivative (its error term unchanged).
  template <class OutputRule> int ForEachOutputDelta(OutputRule &&rule);

  /// The per-neuron step of the backward walk for neuron \p n (\p pass1:
  /// the loop-back pass). \p Full selects the full form (backward links in
  /// pass 1, self-loops after the error term) over the standard form (no
  /// backward links, no self-loops, the pass not used). \p Rule provides:
  ///   void Link(CLink &link, double x, double dT, double din);
  ///   void Threshold(CNeuron &n, double d);
  ///   void SelfLoop(CLink &link, double xPrev, double d);   (full form)
  /// \returns 0, or TR_ACT_FUNC_NOT_SUPPORTED when n's activation function
  /// has no derivative (n's error term is then not stored).
  template <bool Full, class Rule> int WalkNeuron(CNeuron &n, bool pass1, Rule &rule);

  // The operations of the teachers whose rules depend only on batch
  // learning (\p batch while m_batch is set, \p online otherwise). A rule
  // provides WalkNeuron's members and, for these, also
  //   void Output(CNeuron &n, double d);                    (output terms)
  //   void OutputSelfLoop(CLink &link, double xPrev, double d); (full walk)

  /// ProcessNeuron: WalkNeuron<Full> of \p n with the rule of the mode.
  template <bool Full, class BatchRule, class OnlineRule>
  int ProcessNeuronByMode(CNeuron &n, bool pass, const BatchRule &batch,
                         const OnlineRule &online) {
    return m_batch ? WalkNeuron<Full>(n, pass, batch) : WalkNeuron<Full>(n, pass, online);
  }
  /// CalcOutputDeltas: ForEachOutputDelta calling the Output member of the
  /// rule of the mode.
  template <class BatchRule, class OnlineRule>
  int OutputDeltasByMode(const BatchRule &batch, const OnlineRule &online) {
    return m_batch ? OutputDeltasWith(batch) : OutputDeltasWith(online);
  }
  /// BackPropagate of the full forms with the rule of the mode; an online
  /// rule writes weights directly (see ProcessLayer).
  template <class BatchRule, class OnlineRule>
  int FullBackPropagateByMode(const BatchRule &batch, const OnlineRule &online,
                              bool firstSelfLoopOnly) {
    return m_batch ? FullBackPropagateWith(batch, false, firstSelfLoopOnly)
                   : FullBackPropagateWith(online, true, firstSelfLoopOnly);
  }
  /// ForEachOutputDelta calling \p rule.Output(neuron, d).
  template <class Rule> int OutputDeltasWith(const Rule &rule) {
    return ForEachOutputDelta([&](CNeuron &n, double d) { rule.Output(n, d); });
  }
  /// The full backward walk: WalkStandard and WalkLoopBackSources with
  /// \p writesShared (the first nonzero result ends it), then
  /// rule.OutputSelfLoop on the output self-loops (see
  /// ForEachOutputSelfLoop for \p firstSelfLoopOnly). \returns 0 or that
  /// result.
  template <class Rule>
  int FullBackPropagateWith(const Rule &rule, bool writesShared, bool firstSelfLoopOnly) {
    if (int result = WalkStandard(writesShared))
      return result;
    if (int result = WalkLoopBackSources(writesShared))
      return result;
    ForEachOutputSelfLoop(
        [&](CLink &l, double x, double d) { rule.OutputSelfLoop(l, x, d); }, firstSelfLoopOnly);
    return TR_OK;
  }

  //--- Pattern blocks ---------------------------------------------------------

  /// The compiled plan when the next patterns can be taught as a block: a
  /// batch rule, one repetition per pattern, no winner
  /// renaming, WebLink, relation noise or wait time, a net that thinks in
  /// blocks (CNeuronNet::PrepareBlockPlan), without loop-back sources, whose
  /// every walked list is walked through the plan, whose non-input neurons
  /// have a derivative and were not set from outside, and a lesson whose
  /// output neurons are in the output layer. Else null. Collects the walks.
  CFastLayerPlan *PrepareTeachBlock();
  /// TeachPatternBlock for a batch rule: the block thinks in one run
  /// (CNeuronNet::ThinkInBlocks); after each pattern its error, recorded
  /// outputs and output error terms (CalcOutputDeltas) follow as in
  /// TeachPattern; then every walked list is walked once for the block
  /// (CFastLayerPlan::WalkBackwardBlock with \p linkRule and \p lr), which
  /// also gives its neurons their error terms pattern by pattern and adds
  /// their threshold changes by the batch rule that goes with \p linkRule
  /// (the RPROP accumulation for BR_SUBTRACT_GRADIENT, batch
  /// back-propagation's for BR_ADD_SCALED_GRADIENT). Every accumulator adds
  /// the patterns in pattern order, so the results are bit for bit those of
  /// TeachPattern for each pattern.
  bool TeachBlockWith(const int64_t *indices, size_t count, EBackwardRule linkRule, double lr,
                      int &result);
  /// 1 for a teacher without a block rule (HasBlockRule) or while the net
  /// cannot be taught in blocks (PrepareTeachBlock); else a pattern block,
  /// or on the think pool as many patterns as the plan keeps blocks for one
  /// backward walk (CFastLayerPlan::KeepBlocks): TeachBlockWith then thinks
  /// them side by side and walks the pool's threads through all of them at
  /// once.
  size_t GetPatternBlockSize() override;
  /// Whether TeachPatternBlock teaches blocks with a batch rule (through
  /// TeachBlockWith). Base: false.
  virtual bool HasBlockRule() const;
  /// TeachBlockWith for the batch back-propagation teachers (batch rule);
  /// false while m_batch is off. Defined in BackPropTeacher.cpp.
  bool TeachBatchBlock(const int64_t *indices, size_t count, int &result);

private:
  /// Step 3.5 of the pattern step: WebLink sync requests, flush and the wait
  /// for incoming values.
  void ExchangeWeblinkValues();
  /// Applies the pattern's inputs and, for a noisy relation's sub-net, the
  /// relation's noise.
  void ApplyCurrentPattern();

  /// Scratch of WalkListFastOr: per neuron of the list, the sum of weight x
  /// target error term and the activation derivative.
  std::vector<double> m_fastSums;
  std::vector<double> m_fastDerivatives;
  /// The walked lists of a pattern block, in walk order, and their walks.
  std::vector<std::pair<CNeuronList *, CFastLayerPlan::SBackward *>> m_blockWalks;
  /// The lists that the walk skips (excluded layers).
  std::vector<CNeuronLayer *> m_blockSkipped;
  /// The block's patterns whose outputs were not all ignored.
  std::vector<uint32_t> m_blockPatterns;
};

//===----------------------------------------------------------------------===//
// Template definitions
//===----------------------------------------------------------------------===//

/// How many links ahead WalkNeuron fetches.
inline constexpr size_t kPrefetchDistance = 16;

/// Bytes at the start of a link that hold everything the backward walk reads
/// and writes in the link itself (the base fields, weight, values, neurons,
/// change sum, flags and the pointer to the side part with the last two
/// changes; see the field order of CLink).
inline constexpr size_t kWalkedLinkBytes = sizeof(CLink);

/// Asks the processor to fetch the cache lines of \p link that the backward
/// walk reads and writes (a hint; no effect on results). The link need not
/// start on a line, so the walked bytes may touch three lines.
inline void PrefetchLink(const CLink *link) {
  const char *p = reinterpret_cast<const char *>(link);
  __builtin_prefetch(p, 1);
  __builtin_prefetch(p + 64, 1);
  __builtin_prefetch(p + kWalkedLinkBytes - 1, 1);
}

/// The input-function derivative of \p target for the weighted input \p v,
/// without a call for the functions whose derivative is 1.
inline double InputFunctionDerivativeOf(const CNeuron &target, double v) {
  if (target.m_inputFunc != IF_MUL && target.m_inputFunc != IF_AVG)
    return 1.0;
  return target.GetInputFunctionDerivative(v);
}

template <class OutputRule> int CBPTeacher::ForEachOutputDelta(OutputRule &&rule) {
  m_allOutputsIgnored = true;
  if (!m_lesson || !m_currentPattern)
    return TR_OK;
  std::lock_guard lessonLock(m_lesson->GetLock());
  std::lock_guard patternLock(m_currentPattern->GetLock());
  const std::vector<CNeuron *> &outputs = m_lesson->GetOutputNeurons();
  const size_t targetCount = m_currentPattern->GetOutputCount();
  for (size_t i = 0; i < outputs.size(); ++i) {
    CNeuron &n = *outputs[i];
    double t = i < targetCount ? m_currentPattern->GetOutput(int64_t(i)) : 0.0;
    if (n.m_useActIgnoreVal && t == n.m_actIgnoreVal) {
      n.m_errorSignal = 0.0;
      continue;
    }
    m_allOutputsIgnored = false;
    t = MapTarget(n, t);
    const double e = t - n.m_act;
    bool valid = false;
    const double f = n.GetActivationDerivative(valid);
    if (!valid)
      return TR_ACT_FUNC_NOT_SUPPORTED;
    const double d = f * e;
    n.m_errorSignal = d;
    rule(n, d);
  }
  return TR_OK;
}

template <class Rule>
int CBPTeacher::WalkListFastOr(CNeuronList &list, bool writesShared, EBackwardRule linkRule,
                               double lr, const Rule &rule) {
  CFastLayerPlan *plan = m_net->GetFastPlan();
  CFastLayerPlan::SBackward *walk = plan ? plan->FindBackward(list, *m_net) : nullptr;
  if (!walk)
    return ProcessLayer(list, false, writesShared);
  const std::vector<CNeuron *> &neurons = plan->GetBackwardNeurons(*walk);
  // Only these may take a term (an input layer has none): the others are
  // not read.
  const std::vector<uint32_t> &terms = plan->GetTermNeurons(*walk);
  auto takesTerm = [](const CNeuron &n) {
    return !n.m_teachExcluded && n.m_neuronType != NT_INPUT && n.m_actComputed;
  };
  // Derivatives first: a neuron without one ends the neuron path's walk at
  // that neuron, which only the neuron path reproduces.
  m_fastSums.resize(neurons.size());
  m_fastDerivatives.resize(neurons.size());
  for (uint32_t i : terms) {
    if (!takesTerm(*neurons[i]))
      continue;
    bool valid = false;
    m_fastDerivatives[i] = neurons[i]->GetActivationDerivative(valid);
    if (!valid)
      return ProcessLayer(list, false, writesShared);
  }
  // The rows are shared out on the think pool while it runs for this net.
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const bool poolReady =
      pool.IsRunning() && pool.GetProcessor() == static_cast<IObjectProcessor *>(m_net);
  plan->WalkBackward(*walk, linkRule, lr, m_fastSums.data(),
                     poolReady ? std::max<int>(1, list.GetTeachThreadCount()) : 1);
  for (uint32_t i : terms) {
    CNeuron &n = *neurons[i];
    if (!takesTerm(n))
      continue;
    const double d = m_fastDerivatives[i] * m_fastSums[i];
    n.m_errorSignal = d;
    rule.Threshold(n, d);
  }
  return TR_OK;
}

template <bool Full, class Rule> int CBPTeacher::WalkNeuron(CNeuron &n, bool pass1, Rule &rule) {
  if (n.m_teachExcluded)
    return TR_OK;
  if constexpr (!Full)
    pass1 = false;
  const bool isInput = n.m_neuronType == NT_INPUT;
  const bool previousValues = Full && pass1 && !isInput;
  double sum = 0.0;
  CLink *selfLoop = nullptr;
  CLink *const *links = n.m_outputLinks.data();
  const size_t count = n.m_outputLinks.size();
  for (size_t k = 0; k < count; ++k) {
    // The links of one neuron lie far apart in memory: fetch ahead.
    if (k + kPrefetchDistance < count)
      PrefetchLink(links[k + kPrefetchDistance]);
    CLink *link = links[k];
    CNeuron *target = link->m_targetNeuron;
    if (!target || !BelongsToNet(*target))
      continue;
    if (target == &n) {
      if constexpr (Full)
        selfLoop = link;
      continue;
    }
    if (link->m_inputBlocked)
      continue;
    if constexpr (Full) {
      if (link->m_isBackward != pass1)
        continue;
    } else {
      if (link->m_isBackward)
        continue;
    }
    const double w = link->GetEffectiveWeight();
    double x = previousValues ? link->GetPreviousValue() : link->GetCurrentValue();
    if (std::isnan(x))
      x = 0.0;
    const double dT = target->m_errorSignal;
    const double din = InputFunctionDerivativeOf(*target, x * w);
    rule.Link(*link, x, dT, din);
    // The error reaches the source through the target's input function as
    // well (din is 1 for SUM, MAX and RAND, which leaves w * dT exact).
    if (!isInput)
      sum = sum + w * dT * din;
  }
  if (isInput || !n.m_actComputed || pass1)
    return TR_OK;

  double d = 0.0;
  if (n.m_weblinkMode == 2 && n.m_externalActive) {
    // The sum goes to the publishing instance; no error term, no threshold.
    n.m_heldErrorSum = sum;
  } else {
    if (n.m_weblinkMode == 1)
      sum = sum + n.m_heldErrorSum;
    bool valid = false;
    const double f = n.GetActivationDerivative(valid);
    if (!valid)
      return TR_ACT_FUNC_NOT_SUPPORTED;
    d = f * sum;
    n.m_errorSignal = d;
    rule.Threshold(n, d);
  }
  if constexpr (Full) {
    if (selfLoop) {
      double xPrev = selfLoop->GetPreviousValue();
      rule.SelfLoop(*selfLoop, std::isnan(xPrev) ? 0.0 : xPrev, d);
    }
  }
  return TR_OK;
}

template <class SelfLoopFn>
void CBPTeacher::ForEachOutputSelfLoop(SelfLoopFn &&selfLoop, bool firstOnly) {
  CNeuronLayer &outputs = m_net->GetOutputLayer();
  if (outputs.IsEmpty() || IsLayerExcluded(LI_OUTPUT))
    return;
  for (CObject *element : outputs) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    for (CLink *link : n.m_outputLinks) {
      if (link->m_targetNeuron != &n)
        continue;
      double xPrev = link->GetPreviousValue();
      selfLoop(*link, std::isnan(xPrev) ? 0.0 : xPrev, n.m_errorSignal);
      if (firstOnly)
        break;
    }
  }
}
