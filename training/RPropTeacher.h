//===- RPropTeacher.h - Resilient propagation ---------------------*- C++ -*-===//
//
// CRPropTeacher ("RPROP (Full loopback support)") trains a net by resilient
// propagation with weight backtracking. Every pattern of a lesson pass adds
// its gradient to the elements' batch accumulators (whatever batch learning
// says, and without a learning rate); after the pass every weight and
// threshold moves by its own step size against the sign of its summed
// gradient. The step grows by eta plus (up to the maximum step) while the
// sign stays, and shrinks by eta minus (down to the minimum step) when the
// sign flips, the last move then being taken back.
//
// Accumulators (arithmetic order as documented in BPTeacher.h):
//   link L from n to T:       G = G - ((din(T) * x) * d(T))   (dE/dw)
//   threshold of n (any kind): G = G - d(n)                   (-dE/dth)
//   self-loops:               G = G - (d * x(prev))
// The previous gradient and the step size of every element (CNeuron
// m_rpropGradient, m_rpropUpdate; CLink GetRpropGradient, GetRpropUpdate)
// live in the net and are stored with it; ResetNeuronTemporaries resets them
// only while the net's teacher state is not valid.
//
// It is also the teacher the teacher manager creates when no teacher file can
// be read.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BPTeacher.h"

#include <algorithm>
#include <memory>
#include <string>

class CNeuronList;

/// The five RPROP parameters.
struct SRPropParams {
  double initialStep = 0.01;
  double minStep = 0.00001;
  double maxStep = 1.0;
  double etaPlus = 1.2;
  double etaMinus = 0.5;
};

/// The model of the dialog "Extended Teacher Properties" of the RPROP
/// teachers (dialog 192); the cascade-correlation dialog opens it too.
class CRPropExtPropDlg {
public:
  static constexpr int kDialogId = 192;
  static constexpr int kIdInitialStep = 1214; ///< "Initial Weight Delta:" 1e-10..1
  static constexpr int kIdMaxStep = 1215;     ///< "Maximum Weight Delta:" 1e-10..10
  static constexpr int kIdEtaMinus = 1216;    ///< "Eta Minus:" 0.01..0.99
  static constexpr int kIdEtaPlus = 1217;     ///< "Eta Plus:" 1.01..2
  static constexpr int kIdMinStep = 1218;     ///< "Minimum Weight Delta:" 1e-30..1

  static constexpr double kInitialStepLow = 1e-10, kInitialStepHigh = 1.0;
  static constexpr double kMinStepLow = 1e-30, kMinStepHigh = 1.0;
  static constexpr double kMaxStepLow = 1e-10, kMaxStepHigh = 10.0;
  static constexpr double kEtaPlusLow = 1.01, kEtaPlusHigh = 2.0;
  static constexpr double kEtaMinusLow = 0.01, kEtaMinusHigh = 0.99;

  explicit CRPropExtPropDlg(const SRPropParams &params) : m_params(params) {}

  /// The id of the first field (initial, minimum, maximum, eta plus, eta
  /// minus) whose value lies outside its range (a NaN does too), or 0.
  int FindInvalidControl() const;
  /// The check of OK after the range checks: unless maximum > minimum, the
  /// message "Maximum Delta must be higher than Minimum Delta!"; unless
  /// maximum >= initial, "Initial Delta must be smaller than or equal to
  /// Maximum Delta!"; both with the caption "Dialog Data Error" and a warning
  /// icon through the process-wide UI service. \returns true when the dialog
  /// may close (an initial step below the minimum is accepted).
  bool CheckOnOK() const;

  SRPropParams m_params;
};

/// The program's side of the RPROP dialog.
class IRPropDialogPort {
public:
  virtual ~IRPropDialogPort() = default;
  /// Shows \p dialog modally; OK closes it only once FindInvalidControl is 0
  /// and CheckOnOK is true. \returns true when it ended with OK (the edited
  /// values then in the dialog).
  virtual bool RunDialog(CRPropExtPropDlg &dialog) = 0;
};

/// The installed RPROP dialog port, or null (no window: nothing shown).
IRPropDialogPort *GetRPropDialogPort();
/// Installs \p port (not owned; null removes it). Returns the port before.
IRPropDialogPort *SetRPropDialogPort(IRPropDialogPort *port);

/// Resilient propagation (teacher type 7).
class CRPropTeacher : public CBPTeacher {
  KV_DECLARE_SERIAL(CRPropTeacher)

public:
  /// CTeacher's defaults with the name "RPROP", batch learning on, learn
  /// rate 0, pattern selection RAND_ORDER; the parameter defaults.
  CRPropTeacher();
  ~CRPropTeacher() override;

  /// CTeacher's record, then initial, minimum and maximum step, eta plus
  /// and eta minus as float64 (in every schema). Throws CArchiveException
  /// when short.
  void Serialize(CArchive &ar) override;
  /// The RPROP update of the neurons of \p list that are not excluded (see
  /// the file comment); every accumulator becomes 0.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// The RPROP step of runs of walked links (kv_rprop::StepWalkedLinks).
  bool GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const override;
  /// The RPROP threshold steps of the neurons of \p list that are not
  /// excluded and not input neurons.
  void ApplyBatchThresholdsInPlan(CNeuronList &list) override;
  /// "RPROP (Full loopback support)".
  std::string GetTypeName() const override;
  bool HasExtendedProperties() const override { return true; }
  /// The RPROP dialog on the five parameters (taken over on OK only).
  void EditExtendedProperties() override;
  bool SupportsOnlineLearning() const override { return false; }
  bool UsesLearnRate() const override { return false; }
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new CRPropTeacher with the settings, the output-delta switch and the
  /// five parameters.
  std::unique_ptr<CTeacher> Clone() const override;
  int GetAlgorithmFamily() const override { return 2; }
  /// Gradient accumulation, full form.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// For every neuron of the net: unless the net's teacher state is valid,
  /// previous gradient 0 and step size = initial step; accumulator 0. The
  /// same for every link, whose input-blocked flag is also cleared.
  void ResetNeuronTemporaries() override;
  /// Output error terms; each unlocked output's accumulator -= d.
  int CalcOutputDeltas() override;
  /// Full walk: standard layers, loop-back sources, output self-loops.
  int BackPropagate() override;
  /// Through the compiled plan where it can (WalkListFastOr).
  int WalkList(CNeuronList &list, bool writesShared) override;
  /// Through TeachBlockWith with the accumulation rule.
  bool TeachPatternBlock(const int64_t *indices, size_t count, int &result) override;
  bool HasBlockRule() const override { return true; }

  /// What the update does with an element after UpdateStep.
  enum class EStepAction {
    Move,     ///< move by the step size against the sign of the gradient
    Backtrack ///< take the last move back
  };
  /// The step-size rule of one element (also used by the cascade-correlation
  /// teacher): with G = \p gradient, P = \p previous, S = \p step:
  /// P * G > 0: S = min(S * eta plus, maximum), P = G, Move;
  /// P * G = 0: S stays, P = G, Move;
  /// otherwise (a sign change, or not a number): S = max(S * eta minus,
  /// minimum), P = 0, Backtrack.
  static EStepAction UpdateStep(const SRPropParams &params, double gradient, double &previous,
                                double &step) {
    const double product = previous * gradient;
    if (product > 0.0) {
      step = std::min(step * params.etaPlus, params.maxStep);
      previous = gradient;
      return EStepAction::Move;
    }
    if (product == 0.0) {
      previous = gradient;
      return EStepAction::Move;
    }
    // A sign change, or a gradient that is not a number.
    step = std::max(step * params.etaMinus, params.minStep);
    previous = 0.0;
    return EStepAction::Backtrack;
  }

  SRPropParams m_params;
};

//===----------------------------------------------------------------------===//
// The RPROP operations shared with the cascade-correlation teacher
//===----------------------------------------------------------------------===//

namespace kv_rprop {

/// The gradient accumulation of every pattern (see the file comment): the
/// terms go to the unlocked elements' accumulators, with no learning rate.
struct SAccumulationRule {
  void Link(CLink &link, double x, double dT, double din) const {
    if (!link.m_locked)
      link.SetWeightDeltaSum(link.GetWeightDeltaSum() - (din * x * dT));
  }
  void Threshold(CNeuron &n, double d) const {
    if (!n.m_locked)
      n.m_thresDeltaSum -= d;
  }
  void Output(CNeuron &n, double d) const { Threshold(n, d); }
  void SelfLoop(CLink &link, double xPrev, double d) const {
    if (!link.m_locked)
      link.SetWeightDeltaSum(link.GetWeightDeltaSum() - (d * xPrev));
  }
  void OutputSelfLoop(CLink &link, double xPrev, double d) const { SelfLoop(link, xPrev, d); }
};

/// One RPROP step of the threshold of \p n from its accumulator G
/// (CRPropTeacher::UpdateStep with \p params): Move changes the threshold
/// by the new step size with the sign of G (a zero G changes it by 0 only
/// when \p moveOnZero); Backtrack takes its last change back. The
/// accumulator becomes 0.
void ThresholdStep(CNeuron &n, const SRPropParams &params, bool moveOnZero);
/// As ThresholdStep for the weight of \p link, which moves against the sign
/// of G; Backtrack takes the last change of an unlocked link back (last :=
/// previous change, previous := 0).
void WeightStep(CLink &link, const SRPropParams &params, bool moveOnZero);
/// WeightStep for \p link, a CLink or a walked link the compiled plan keeps
/// (CPlanLink).
template <class Link> void WeightStepOf(Link &link, const SRPropParams &params, bool moveOnZero) {
  const double g = link.GetWeightDeltaSum();
  double previous = link.GetRpropGradient();
  double update = link.GetRpropUpdate();
  const CRPropTeacher::EStepAction action =
      CRPropTeacher::UpdateStep(params, g, previous, update);
  link.SetRpropGradient(previous);
  link.SetRpropUpdate(update);
  if (action == CRPropTeacher::EStepAction::Move) {
    const double s = update;
    if (g != 0.0 || moveOnZero)
      link.ChangeWeight(g > 0.0 ? -s : (g < 0.0 ? s : 0.0));
  } else if (!link.m_locked) {
    link.SetValue(link.GetEffectiveWeight() - link.GetLastWeightDelta());
    link.SetLastWeightDelta(link.GetPrevWeightDelta());
    link.SetPrevWeightDelta(0.0);
  }
  link.SetWeightDeltaSum(0.0);
}
/// The RPROP update of the neurons of \p list not excluded from teaching:
/// ThresholdStep (not for input neurons), then WeightStep of each outgoing
/// link, both moving on a zero accumulator.
void ApplyBatch(CNeuronList &list, const SRPropParams &params);
/// For every neuron and link of \p net: unless the net's teacher state is
/// valid, previous gradient 0 and step size \p initialStep; accumulator 0;
/// links also lose their input-blocked flag.
void ResetElements(CNeuronNet &net, double initialStep);
/// Reads or writes the five parameters as float64 (initial, minimum and
/// maximum step, eta plus, eta minus); \p params changes only once all five
/// were read. Throws CArchiveException when short.
void SerializeParams(CArchive &ar, SRPropParams &params);

} // namespace kv_rprop
