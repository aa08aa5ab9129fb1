//===- BackPropTeacher.h - Back-propagation with full loop-back -*- C++ -*-===//
//
// The back-propagation teachers in the full form of CBPTeacher's backward
// walk, which also trains backward (loop-back) links and self-loops:
//
//   CBackPropTeacher          "BP (Full loopback support)", plain error
//                             back-propagation;
//   CBackPropMomentumTeacher  "BP with Momentum (Full loopback support)",
//                             every change also takes in the element's last
//                             and pre-last change (factors a1 and a2).
//
// The update rules (online and batch, plain and momentum) are the rule
// structs below; the standard teachers (StandardBackPropTeacher.h) use the
// same rules with the standard walk. The arithmetic order of every rule is
// the one documented in BPTeacher.h.
//
// Online changes of the plain teacher bypass the change records (the
// elements' last and previous changes stay); batch changes and every change
// of the momentum teacher go through CNeuron::ChangeThreshold and
// CLink::ChangeWeight and are recorded.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BPTeacher.h"

#include <memory>
#include <string>

class CNeuronList;

//===----------------------------------------------------------------------===//
// Update rules
//===----------------------------------------------------------------------===//

namespace kv_bp {

/// Plain back-propagation, online: weights and thresholds are written
/// directly (clamped to the float range), locked elements keep theirs.
struct SPlainOnlineRule {
  double lr;

  void Link(CLink &link, double x, double dT, double din) const {
    if (link.m_locked)
      return;
    const double g = lr * x * dT * din;
    link.CLink::SetValue(link.GetEffectiveWeight() + g);
  }
  void Threshold(CNeuron &n, double d) const { n.SetThreshold(n.GetThreshold() - lr * d); }
  void Output(CNeuron &n, double d) const { Threshold(n, d); }
  void SelfLoop(CLink &link, double xPrev, double d) const {
    if (link.m_locked)
      return;
    const double s = xPrev * lr * d;
    link.CLink::SetValue(link.GetEffectiveWeight() + s);
  }
  void OutputSelfLoop(CLink &link, double xPrev, double d) const { SelfLoop(link, xPrev, d); }
};

/// Back-propagation, batch (plain and momentum alike): the terms are added
/// to the unlocked elements' batch accumulators.
struct SBatchRule {
  double lr;

  void Link(CLink &link, double x, double dT, double din) const {
    if (!link.m_locked)
      link.SetWeightDeltaSum(link.GetWeightDeltaSum() + (lr * x * dT * din));
  }
  void Threshold(CNeuron &n, double d) const {
    if (!n.m_locked)
      n.m_thresDeltaSum -= lr * d;
  }
  void Output(CNeuron &n, double d) const { Threshold(n, d); }
  void SelfLoop(CLink &link, double xPrev, double d) const {
    if (!link.m_locked)
      link.SetWeightDeltaSum(link.GetWeightDeltaSum() + (xPrev * lr * d));
  }
  void OutputSelfLoop(CLink &link, double xPrev, double d) const { SelfLoop(link, xPrev, d); }
};

/// Back-propagation with momentum, online: every change goes through
/// ChangeWeight / ChangeThreshold (which ignore locked elements) with the
/// momentum terms a1 * last + a2 * prev.
struct SMomentumOnlineRule {
  double lr;
  double a1;
  double a2;

  void Link(CLink &link, double x, double dT, double din) const {
    const double g = lr * x * dT * din;
    link.ChangeWeight(g + a1 * link.GetLastWeightDelta() + a2 * link.GetPrevWeightDelta());
  }
  void Threshold(CNeuron &n, double d) const {
    n.ChangeThreshold(a1 * n.m_lastThresDelta - lr * d + a2 * n.m_prevThresDelta);
  }
  void Output(CNeuron &n, double d) const { Threshold(n, d); }
  void SelfLoop(CLink &link, double xPrev, double d) const {
    link.ChangeWeight(a1 * link.GetLastWeightDelta() + xPrev * lr * d +
                      a2 * link.GetPrevWeightDelta());
  }
  void OutputSelfLoop(CLink &link, double xPrev, double d) const {
    link.ChangeWeight(xPrev * lr * d + a1 * link.GetLastWeightDelta() +
                      a2 * link.GetPrevWeightDelta());
  }
};

/// The online momentum rule of \p teacher: its learn rate and its factors
/// m_lastChangeFactor (a1) and m_prevChangeFactor (a2).
template <class Teacher> SMomentumOnlineRule MomentumRuleOf(const Teacher &teacher) {
  return {teacher.m_learnRate, teacher.m_lastChangeFactor, teacher.m_prevChangeFactor};
}

/// Applies the batch accumulators of the neurons of \p list that are not
/// excluded from teaching: unless a neuron is an input neuron,
/// ChangeThreshold(accumulator); then ChangeWeight(accumulator) for each
/// outgoing link (PlainWeightStep); every applied accumulator becomes 0.
void ApplyPlainBatch(CNeuronList &list);
/// The threshold part of ApplyPlainBatch for \p list, whose links the
/// compiled plan keeps (see CBPTeacher::ApplyBatchChangesInPlan).
void ApplyPlainBatchThresholds(CNeuronList &list);
/// The link part of ApplyPlainBatch for a run of walked links the compiled
/// plan keeps (PlainWeightStep of each).
void StepPlainWalkedLinks(const SWalkedLinks &links);
/// The plain batch step of one link: ChangeWeight(accumulator), then the
/// accumulator becomes 0. \p link is a CLink or a walked link the compiled
/// plan keeps (CPlanLink).
template <class Link> void PlainWeightStep(Link &link) {
  link.ChangeWeight(link.GetWeightDeltaSum());
  link.SetWeightDeltaSum(0.0);
}
/// As ApplyPlainBatch with the momentum terms: the change is
/// ((a2 * prev) + (a1 * last)) + accumulator.
void ApplyMomentumBatch(CNeuronList &list, double a1, double a2);

} // namespace kv_bp

//===----------------------------------------------------------------------===//
// The momentum dialog port
//===----------------------------------------------------------------------===//

/// The program's side of the momentum dialog (dialog 154, "Extended Teacher
/// Properties": "Factor for including last weight change:" in 1069 and
/// "Factor for including pre-last weight change:" in 1070, each 0..1000000).
class IMomentumDialogPort {
public:
  virtual ~IMomentumDialogPort() = default;
  /// Shows the dialog with \p lastFactor and \p prevFactor; true when it
  /// ended with OK, the edited values then in the two arguments.
  virtual bool RunMomentumDialog(double &lastFactor, double &prevFactor) = 0;
};

/// The installed momentum dialog port, or null (no window: nothing shown).
IMomentumDialogPort *GetMomentumDialogPort();
/// Installs \p port (not owned; null removes it). Returns the port before.
IMomentumDialogPort *SetMomentumDialogPort(IMomentumDialogPort *port);

//===----------------------------------------------------------------------===//
// The teachers
//===----------------------------------------------------------------------===//

/// Plain back-propagation, full form (teacher type 1).
class CBackPropTeacher : public CBPTeacher {
  KV_DECLARE_SERIAL(CBackPropTeacher)

public:
  /// CTeacher's defaults with the name "BP".
  CBackPropTeacher();
  ~CBackPropTeacher() override;

  /// Applies the batch sums of \p list (kv_bp::ApplyPlainBatch).
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// The plain batch step of runs of walked links
  /// (kv_bp::StepPlainWalkedLinks).
  bool GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const override;
  /// The plain batch threshold steps (kv_bp::ApplyPlainBatchThresholds).
  void ApplyBatchThresholdsInPlan(CNeuronList &list) override;
  /// "BP (Full loopback support)".
  std::string GetTypeName() const override;
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new CBackPropTeacher with the settings and the output-delta switch.
  std::unique_ptr<CTeacher> Clone() const override;
  /// The full-form step of the backward walk with the plain rules.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms with the plain threshold rule.
  int CalcOutputDeltas() override;
  /// Full walk: standard layers, loop-back sources, output self-loops.
  int BackPropagate() override;
  /// Through the compiled plan where it can (WalkListBackProp).
  int WalkList(CNeuronList &list, bool writesShared) override;
  /// Batch: through TeachBlockWith with the batch rule.
  bool TeachPatternBlock(const int64_t *indices, size_t count, int &result) override;
  bool HasBlockRule() const override { return m_batch; }
};

/// Back-propagation with momentum, full form (teacher type 3).
class CBackPropMomentumTeacher : public CBPTeacher {
  KV_DECLARE_SERIAL(CBackPropMomentumTeacher)

public:
  /// Default of a1 ("Factor for including last weight change").
  static constexpr double kDefaultLastFactor = 0.5;
  /// Default of a2 ("Factor for including pre-last weight change").
  static constexpr double kDefaultPrevFactor = 0.3;

  /// CTeacher's defaults with the name "BP with Momentum", a1 0.5, a2 0.3.
  CBackPropMomentumTeacher();
  ~CBackPropMomentumTeacher() override;

  /// CTeacher's record, then a1 and a2 (float64 in schema 8, float32
  /// widened in every other schema). Throws CArchiveException when short.
  void Serialize(CArchive &ar) override;
  /// Applies the batch sums of \p list with the momentum terms.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "BP with Momentum (Full loopback support)".
  std::string GetTypeName() const override;
  bool HasExtendedProperties() const override { return true; }
  /// The momentum dialog on a1 and a2 (taken over on OK only).
  void EditExtendedProperties() override;
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new CBackPropMomentumTeacher with the settings, the output-delta
  /// switch, a1 and a2.
  std::unique_ptr<CTeacher> Clone() const override;
  /// The full-form step of the backward walk with the momentum rules.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms with the momentum threshold rule.
  int CalcOutputDeltas() override;
  /// Full walk: standard layers, loop-back sources, the first self-loop of
  /// each output neuron.
  int BackPropagate() override;
  /// Through the compiled plan where it can (WalkListBackProp).
  int WalkList(CNeuronList &list, bool writesShared) override;
  /// Batch: through TeachBlockWith with the batch rule.
  bool TeachPatternBlock(const int64_t *indices, size_t count, int &result) override;
  bool HasBlockRule() const override { return m_batch; }

  /// a1: factor of the element's last change.
  double m_lastChangeFactor = kDefaultLastFactor;
  /// a2: factor of the element's pre-last change.
  double m_prevChangeFactor = kDefaultPrevFactor;
};

/// Reads or writes the two momentum factors after CTeacher's record (shared
/// by the momentum teachers): float64 when storing and for a record of
/// schema 8, float32 widened for every other schema. Both change only when
/// both were read. Throws CArchiveException when short.
void SerializeMomentumFactors(CArchive &ar, double &lastFactor, double &prevFactor);
/// The momentum dialog on the two factors; they change only on OK.
void EditMomentumFactors(double &lastFactor, double &prevFactor);
