//===- CascadeCorrelationTeacher.h - Teachers that grow the net --*- C++ -*-===//
//
// The cascade-correlation teachers grow a net while they train it. They
// alternate two phases:
//
//   output phase     the net is trained as by RPROP
//                    (CCascadeCorrelationRPropTeacher) or by back-propagation
//                    with momentum (CCascadeCorrelationTeacher) until the net
//                    error stays within a tolerance for T_e lesson runs;
//   candidate phase  N candidate neurons, fed by the input, context and
//                    hidden neurons, are added; only their input weights and
//                    thresholds are trained, so as to maximise the
//                    correlation S_c of each candidate's activation with the
//                    remaining output errors. When the best candidate's S
//                    stays within a tolerance for T_c runs, it is installed
//                    as a hidden neuron with frozen inputs, linked to every
//                    output neuron; the others are removed.
//
// After the configured number of candidate cycles the teacher ends the run
// with TR_MAX_NEURONS_ADDED once the net error is stable again. Neurons and
// links reach the document's net through ITeachRecording (TeachRecording.h),
// so that a run is one undoable command; without a recording they go
// straight into the net that holds the trained net's elements (for a
// relation's sub-net, the net of the relation). A trained sub-net takes the
// neurons it grows, and their links, into its own lists.
//
// CCascadeCorrelationBase holds everything the two variants do alike; the
// variants add their algorithm's parameters, its rules for the output phase
// and its training step of the candidates.
//
// Correlation (per candidate c and output k, over the n samples of a lesson
// run, with averages of the previous run):
//   E_k = activation - target (0 for an ignored target), V_c = activation;
//   corr(c, k) = sum (V_c - mean V_c) (E_k - mean E_k);
//   S_c = sum_k |corr(c, k)|, sigma(c, k) = sign of corr(c, k).
// Candidate gradients (per sample, d = derivative of c's activation function,
// x_i the value its input link i delivered, the previous value for loop-back
// and self links):
//   F_c = (sum_k sigma(c, k) (E_k - mean E_k)) * d;  G_i = F_c * x_i;
//   RPROP: link sum -= G_i, threshold sum -= F_c;
//   BP:    link sum += eta_c * G_i, threshold sum -= eta_c * F_c.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BPTeacher.h"
#include "training/RPropTeacher.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CLink;
class CNeuron;
class CNeuronList;
class CNeuronNet;
class ITeachRecording;

//===----------------------------------------------------------------------===//
// Extended properties dialog
//===----------------------------------------------------------------------===//

/// The model of the dialog "Extended Teacher Properties: Cascade
/// Correlation" (dialog 189): the values the teacher copies in before and out
/// after OK, and the dialog's rules.
class CCascCorrExtPropertiesDlg {
public:
  static constexpr int kDialogId = 189;
  /// Combo box "Activation Function for new Candidates:".
  static constexpr int kIdActFunc = 1009;
  static constexpr int kIdCandidateCount = 1197;     ///< "Size of Candidate Set:" 0..255
  static constexpr int kIdCorrTolerance = 1198;      ///< "Correlation Stable Tolerance (%):"
  static constexpr int kIdCorrTime = 1199;           ///< "Correlation Stable Time (Lesson Runs):"
  static constexpr int kIdMaxCandidates = 1200;      ///< "Maximum Number of Candidates to Add:"
  static constexpr int kIdSelfLinks = 1201;          ///< "Add Round Robins to Candidates"
  static constexpr int kIdErrTolerance = 1202;       ///< "Error Stable Tolerance (%):"
  static constexpr int kIdErrTime = 1203;            ///< "Error Stable Time (Lesson Runs):"
  static constexpr int kIdLearnRate = 1204;          ///< "Learning Rate in % of Main Learning Rate"
  static constexpr int kIdAlgorithmParameters = 1215; ///< "Training Algorithm Parameters..."

  static constexpr int64_t kCandidateCountLow = 0, kCandidateCountHigh = 255;
  static constexpr int64_t kMaxCandidatesLow = 0, kMaxCandidatesHigh = 65535;
  /// Both stable times (lesson runs).
  static constexpr int64_t kTimeLow = 0, kTimeHigh = std::numeric_limits<int32_t>::max();

  /// The algorithm kinds.
  static constexpr int kKindBackProp = 0;
  static constexpr int kKindRProp = 1;

  /// The combo box position of activation function \p actFunc: the list
  /// holds every function in EActFunc order except AF_MIN_EUCLID_DIST, so the
  /// position is the number up to 4 and the number - 1 above 5. -1 (no
  /// selection) for 5 and for numbers outside 0..13.
  static int ComboPositionOf(int actFunc);
  /// The function number at combo position \p position: the position, plus 1
  /// above 4. -1 for a position outside 0..12.
  static int FunctionAtPosition(int position);

  /// The id of the first field (in the order 1197, 1200, 1199, 1203) whose
  /// value lies outside its range, or 0. The sizes take 0..255 and
  /// 0..65535; the stable times 0..2147483647 (they are kept as signed
  /// 32-bit numbers). The other fields take any number.
  int FindInvalidControl() const;
  /// Whether the learning-rate field (1204) is enabled: only for kind 0.
  bool IsLearningRateEnabled() const { return m_algorithmKind != kKindRProp; }
  /// The button "Training Algorithm Parameters...": kind 1 opens the RPROP
  /// dialog (IRPropDialogPort) on the five RPROP values, kind 0 the momentum
  /// dialog (IMomentumDialogPort) on the two factors. The values change only
  /// when that dialog ends with OK. \returns whether it did (false when no
  /// port is installed).
  bool EditAlgorithmParameters();

  int m_actFunc = 0;                 ///< EActFunc of new candidates
  int64_t m_candidateCount = 8;      ///< size of the candidate set
  int64_t m_maxCandidates = 10;      ///< maximum number of candidates to add
  bool m_selfLinks = false;          ///< "Add Round Robins to Candidates"
  double m_corrTolerance = 5.0;      ///< percent
  int64_t m_corrTime = 300;          ///< lesson runs
  double m_learnRatePercent = 100.0; ///< percent of the main learning rate
  double m_errTolerance = 5.0;       ///< percent
  int64_t m_errTime = 300;           ///< lesson runs
  int m_algorithmKind = kKindBackProp;
  double m_lastChangeFactor = 0.5;   ///< kind 0
  double m_prevChangeFactor = 0.3;   ///< kind 0
  SRPropParams m_rprop;              ///< kind 1
};

/// The program's side of the cascade-correlation dialog.
class ICascCorrDialogPort {
public:
  virtual ~ICascCorrDialogPort() = default;
  /// Shows \p dialog modally (OK closes it only once FindInvalidControl is
  /// 0). \returns true when it ended with OK, the edited values then in it.
  virtual bool RunDialog(CCascCorrExtPropertiesDlg &dialog) = 0;
};

/// The installed dialog port, or null (no window: nothing is shown).
ICascCorrDialogPort *GetCascCorrDialogPort();
/// Installs \p port (not owned; null removes it). Returns the port before.
ICascCorrDialogPort *SetCascCorrDialogPort(ICascCorrDialogPort *port);

//===----------------------------------------------------------------------===//
// CCascadeCorrelationBase
//===----------------------------------------------------------------------===//

/// What both cascade-correlation teachers do alike (see the file comment).
class CCascadeCorrelationBase : public CBPTeacher {
  KV_DECLARE_DYNAMIC(CCascadeCorrelationBase)

public:
  /// How long OnTeachEnd waits for the view after removing candidates.
  static constexpr unsigned kViewAckTimeoutMs = 10000;

  ~CCascadeCorrelationBase() override;

  /// CTeacher's record, the algorithm's parameters, then: uint8 candidate
  /// set size, int32 error stable time, error stable tolerance, int32
  /// correlation stable time, correlation stable tolerance, uint16 maximum
  /// candidates to add, uint8 candidate activation function, uint8 self-link
  /// option, learning rate %. The three numbers are float64 in schema 8 and
  /// float32 in every other schema. Throws CArchiveException when short.
  void Serialize(CArchive &ar) override;
  /// The base behaviour in the output phase; nothing in the candidate phase
  /// (the candidates take their step in OnLessonRunDone).
  void ApplyBatchChanges() override;
  bool HasExtendedProperties() const override { return true; }
  /// The dialog of ICascCorrDialogPort on every setting and the algorithm's
  /// parameters; they change only when it ends with OK.
  void EditExtendedProperties() override;
  /// Output phase, no candidates, no cycles, references 0, arrays freed.
  void PrepareTeaching() override;
  /// Removes candidates still in the net (posting a view update and
  /// waiting up to 10000 ms for its acknowledgement when a view answers),
  /// then frees the run arrays.
  void OnTeachEnd() override;
  /// S_best of the last completed candidate lesson run.
  double GetBestCandidateCorrelation() const override { return m_bestCorrelation; }
  /// 1 in the output phase, 2 in the candidate phase.
  int GetErrorGraphKind() const override { return m_outputPhase ? 1 : 2; }
  bool SupportsLessonBasedMT() const override { return false; }
  bool NeedsNetErrorEachRepetition() const override { return false; }
  /// The phase switch (see the file comment). Output phase: 0, or
  /// TR_MAX_NEURONS_ADDED when the net error is stable and every candidate
  /// cycle is used. Candidate phase: 0.
  int OnLessonRunDone(int n) override;
  /// Output phase: the algorithm's backward walk. Candidate phase: the
  /// output errors, the candidates' sums and (after the first run) their
  /// gradients; TR_ACT_FUNC_NOT_SUPPORTED for a candidate whose activation
  /// function has no derivative.
  int BackPropagate() override;

  //===--------------------------------------------------------------------===//
  // Settings (stored)
  //===--------------------------------------------------------------------===//

  /// Phase flag: true in the output phase (not stored; copied by Clone).
  bool m_outputPhase = true;
  /// Size N of the candidate set.
  uint8_t m_candidateCount = 8;
  /// T_e: lesson runs the net error must stay within its tolerance.
  int32_t m_errorStableTime = 300;
  /// Tolerance of the net error, percent of the reference.
  double m_errorStableTolerance = 5.0;
  /// T_c: lesson runs the best correlation must stay within its tolerance.
  int32_t m_corrStableTime = 300;
  /// Tolerance of the correlations, percent of the reference.
  double m_corrStableTolerance = 5.0;
  /// Candidate cycles a run may start.
  uint16_t m_maxCandidates = 10;
  /// EActFunc of new candidates (stored as one byte).
  int32_t m_candidateActFunc = AF_LOGISTIC;
  /// "Add Round Robins to Candidates": each candidate gets a self link.
  bool m_candidateSelfLinks = false;
  /// Candidate learning rate in percent of the main learning rate (BP).
  double m_candidateLearnRatePercent = 100.0;

  //===--------------------------------------------------------------------===//
  // Run state (read-only views for the program and tests)
  //===--------------------------------------------------------------------===//

  const std::vector<CNeuron *> &GetCandidates() const { return m_candidates; }
  bool AreCandidatesPresent() const { return m_candidatesPresent; }
  uint16_t GetCandidateCycles() const { return m_candidateCycles; }
  uint32_t GetErrorStableCount() const { return m_errorStableCount; }
  double GetReferenceNetError() const { return m_referenceNetError; }
  int GetBestCandidateIndex() const { return m_bestCandidate; }
  bool IsFirstCandidateRun() const { return m_firstCandidateRun; }
  /// Sizes of the per-output and per-candidate arrays.
  size_t GetOutputSlotCount() const { return m_errorSum.size(); }
  size_t GetCandidateSlotCount() const { return m_activationSum.size(); }
  /// S_c of candidate \p c in the last completed run (0 beyond the array).
  double GetCandidateCorrelation(size_t c) const {
    return c < m_correlation.size() ? m_correlation[c] : 0.0;
  }
  /// The correlation-stable counter of candidate \p c (0 beyond the array).
  uint32_t GetCorrelationStableCount(size_t c) const {
    return c < m_corrStableCount.size() ? m_corrStableCount[c] : 0;
  }

  /// The position of new candidate \p index in the net being taught: below
  /// its last hidden layer (the one before when the net has no output
  /// neurons; the input layer when there is no such layer), at x0 + w +
  /// trunc(0.25 w index), y0 + w (y0 + 2w below the input layer), with x0
  /// the smallest x and y0 the largest y of that list (30000 and 0 when it
  /// is empty) and w the default neuron width; each capped at 30000. The
  /// installed candidate takes the place candidate 0 had.
  CPoint CandidatePosition(size_t index) const;

protected:
  /// A teacher with the defaults of both variants: target net error 0.05,
  /// batch learning on.
  CCascadeCorrelationBase();

  //===--------------------------------------------------------------------===//
  // What the variants provide
  //===--------------------------------------------------------------------===//

  /// Writes or reads the algorithm's parameters (after CTeacher's record).
  virtual void SerializeAlgorithmParameters(CArchive &ar) = 0;
  /// The backward walk of the output phase.
  virtual int BackPropagateOutputPhase() = 0;
  /// The training step of candidate \p candidate at the end of a candidate
  /// lesson run: its threshold, then each input weight, from their sums;
  /// every sum becomes 0.
  virtual void TrainCandidate(CNeuron &candidate) = 0;
  /// The factors of the candidate gradients: link sum += link * G, threshold
  /// sum += threshold * F.
  virtual void GetCandidateFactors(double &link, double &threshold) const = 0;
  /// Whether output error terms are computed in the candidate phase.
  virtual bool CalcOutputDeltasInCandidatePhase() const = 0;
  /// The step size (RPROP update value) of new neurons and links.
  virtual double GetNewElementStep() const = 0;
  /// Copies the algorithm's parameters into \p dialog (and its kind).
  virtual void ToDialog(CCascCorrExtPropertiesDlg &dialog) const = 0;
  /// Takes the algorithm's parameters from \p dialog.
  virtual void FromDialog(const CCascCorrExtPropertiesDlg &dialog) = 0;

  /// CopyGradientSettings, the phase flag and every setting (Clone).
  void CopyCascadeSettings(const CCascadeCorrelationBase &from);
  /// Sizes the per-output arrays to the net's output count and the
  /// per-candidate arrays to N, all cleared (ResetNeuronTemporaries).
  void SizeRunArrays();

private:
  /// Sets the phase and the output-delta switch that goes with it.
  void SetPhase(bool output);
  /// The output phase's part of OnLessonRunDone.
  int OutputPhaseRunDone();
  /// The candidate phase's part of OnLessonRunDone.
  int CandidatePhaseRunDone();
  /// The candidate phase's part of BackPropagate.
  int CandidatePhaseStep();
  /// Stores E_k of the current sample in m_outputError and adds it to the
  /// error sums.
  void CollectOutputErrors();
  /// Creates N candidates, adds and wires them.
  void CreateCandidates();
  /// Installs candidate \p best (-1: removes them all).
  void InstallCandidate(int best);
  /// The candidate-link rule: every qualifying neuron of \p sources gets a
  /// new link to each neuron of \p targets that accepts it; accepted links
  /// are appended to \p links.
  void ConnectByRule(const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets,
                     std::vector<CLink *> &links) const;
  /// A new unattached link of the candidate-link rule.
  CLink *NewRuleLink() const;
  /// The installed recording, or \p direct.
  ITeachRecording &Recording(ITeachRecording &direct) const;
  /// Sizes every run array for \p outputs outputs and \p candidates
  /// candidates and clears them.
  void ResizeRunArrays(size_t outputs, size_t candidates);
  /// Clears the error, activation and correlation sums and the sample count.
  void ClearSums();
  /// Frees every run array.
  void FreeRunArrays();
  /// The number of output neurons of the samples (the training lesson's
  /// output list with use lesson on, else the output layer).
  size_t CurrentOutputCount() const;

  // Run state (not stored).
  uint32_t m_errorStableCount = 0;
  uint16_t m_candidateCycles = 0;
  bool m_candidatesPresent = false;
  double m_referenceNetError = 0.0;
  double m_bestCorrelation = 0.0;
  int m_bestCandidate = -1;
  bool m_firstCandidateRun = false;
  /// Samples accumulated in the current candidate lesson run.
  uint64_t m_sampleCount = 0;
  std::vector<CNeuron *> m_candidates;
  /// Where the installed candidate goes: candidate 0's place at creation.
  CPoint m_installPosition;
  // Per candidate.
  std::vector<uint32_t> m_corrStableCount;
  std::vector<double> m_refCorrelation;
  std::vector<double> m_avgActivation;
  std::vector<double> m_activationSum;
  std::vector<double> m_correlation;
  // Per output.
  std::vector<double> m_outputError;
  std::vector<double> m_avgError;
  std::vector<double> m_errorSum;
  // Per candidate and output (row c at c * outputs).
  std::vector<double> m_corrSum;
  std::vector<int8_t> m_corrSign;
};

//===----------------------------------------------------------------------===//
// The teachers
//===----------------------------------------------------------------------===//

/// Cascade correlation with RPROP (teacher type 6).
class CCascadeCorrelationRPropTeacher : public CCascadeCorrelationBase {
  KV_DECLARE_SERIAL(CCascadeCorrelationRPropTeacher)

public:
  /// The shared defaults with the name "Cascade Correlation RPROP" and the
  /// RPROP parameter defaults.
  CCascadeCorrelationRPropTeacher();
  ~CCascadeCorrelationRPropTeacher() override;

  /// The RPROP update of \p list, as CRPropTeacher's.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "Cascade Correlation RPROP (Full loopback support)".
  std::string GetTypeName() const override;
  bool SupportsOnlineLearning() const override { return false; }
  bool UsesLearnRate() const override { return false; }
  int GetAlgorithmFamily() const override { return 2; }
  /// A new teacher with the settings, the phase flag and the parameters.
  std::unique_ptr<CTeacher> Clone() const override;
  /// RPROP gradient accumulation, full form.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms; each unlocked output's accumulator -= d (also in
  /// the candidate phase).
  int CalcOutputDeltas() override;
  /// The run arrays; then, unless the net's teacher state is valid, every
  /// previous gradient 0 and step = initial step; always every accumulator
  /// 0 and every input-blocked flag cleared.
  void ResetNeuronTemporaries() override;

  SRPropParams m_params;

protected:
  void SerializeAlgorithmParameters(CArchive &ar) override;
  int BackPropagateOutputPhase() override;
  void TrainCandidate(CNeuron &candidate) override;
  void GetCandidateFactors(double &link, double &threshold) const override;
  bool CalcOutputDeltasInCandidatePhase() const override { return true; }
  double GetNewElementStep() const override { return m_params.initialStep; }
  void ToDialog(CCascCorrExtPropertiesDlg &dialog) const override;
  void FromDialog(const CCascCorrExtPropertiesDlg &dialog) override;
};

/// Cascade correlation with back-propagation and momentum (teacher type 5).
class CCascadeCorrelationTeacher : public CCascadeCorrelationBase {
  KV_DECLARE_SERIAL(CCascadeCorrelationTeacher)

public:
  /// The shared defaults with the name "Cascade Correlation BP", a1 0.5 and
  /// a2 0.3.
  CCascadeCorrelationTeacher();
  ~CCascadeCorrelationTeacher() override;

  /// The momentum batch application of \p list.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "Cascade Correlation BP (Full loopback support)".
  std::string GetTypeName() const override;
  /// A new teacher with the settings, the phase flag and the factors.
  std::unique_ptr<CTeacher> Clone() const override;
  /// The momentum rules, full form.
  int ProcessNeuron(CNeuron *neuron, bool pass) override;
  /// Output error terms with the momentum threshold rule (skipped in the
  /// candidate phase, where the output-delta switch is off).
  int CalcOutputDeltas() override;
  /// The run arrays; the effective candidate learning rate := learning rate
  /// % x learning rate x 0.01; every accumulator 0 and every input-blocked
  /// flag cleared.
  void ResetNeuronTemporaries() override;

  /// The effective candidate learning rate of the run.
  double GetCandidateLearnRate() const { return m_candidateLearnRate; }

  /// a1: factor of the element's last change.
  double m_lastChangeFactor = 0.5;
  /// a2: factor of the element's pre-last change.
  double m_prevChangeFactor = 0.3;

protected:
  void SerializeAlgorithmParameters(CArchive &ar) override;
  int BackPropagateOutputPhase() override;
  void TrainCandidate(CNeuron &candidate) override;
  void GetCandidateFactors(double &link, double &threshold) const override;
  bool CalcOutputDeltasInCandidatePhase() const override { return false; }
  double GetNewElementStep() const override { return 0.0; }
  void ToDialog(CCascCorrExtPropertiesDlg &dialog) const override;
  void FromDialog(const CCascCorrExtPropertiesDlg &dialog) override;

private:
  double m_candidateLearnRate = 0.0;
};
