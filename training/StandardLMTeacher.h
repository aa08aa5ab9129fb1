//===- StandardLMTeacher.h - Levenberg-Marquardt teachers --------*- C++ -*-===//
//
// The Levenberg-Marquardt teachers train a net by a damped Gauss-Newton
// method. During a lesson pass they build, for every pattern and every output
// neuron, one row of the Jacobian of the output error by all trainable
// thresholds and weights and add it to the normal equations (J'J and J'e).
// After the pass they solve (J'J + mu I) x = J'e with an LDLT decomposition,
// apply x, measure the training error and either accept the step (mu shrinks)
// or take it back and try again with a larger mu.
//
//   CLMTeacherCommon            the algorithm, independent of the precision
//     CLMTeacher                  single precision (32-bit floats), no type
//       CStandardLMTeacher          teacher type 9 "Std. LM-SP"
//     CLMTeacherHighPrec          double precision, no type
//       CStandardLMTeacherHighPrec  teacher type 10 "Std. LM-DP"
//
// The standard classes add the derivative rules: the output neuron's
// derivative is spread back over the feed-forward part of the net (backward
// links and self-loops are not trained). CLMExtPropDlg is the model of their
// settings dialog.
//
// The trainable parameters, in the fixed order of the count, of every row, of
// a step and of taking it back: (1) the threshold of every neuron of the net's
// neuron list that is not locked and is neither an input neuron nor isolated;
// (2) the weight of every link of the net's link list that is not locked, not
// backward, not a self-loop and whose target is not isolated.
//
// Memory: the normal equations need about 2 N x N numbers of the teacher's
// precision (J'J and the decomposition). They are sized once per run (and
// again when the net's parameter count changes); the need is checked against
// a memory limit before anything is allocated, and a refusal is reported with
// the memory error text instead of failing the allocation.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BPTeacher.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CLink;
class CNeuron;
class CNeuronList;
class ILMNormalEquations;

//===----------------------------------------------------------------------===//
// Memory need
//===----------------------------------------------------------------------===//

/// The refusal text of a net with \p parameterCount trainable parameters:
/// "Unable to allocate enough memory for Levenberg-Marquardt (LM) training!"
/// and the explanation, N in decimal, ending in "\r\n\r\n".
std::string GetLMMemoryErrorText(int64_t parameterCount);

/// Computes into \p bytes the memory the normal equations of
/// \p parameterCount parameters of \p scalarBytes each take (two N x N
/// matrices and the vectors). Returns false, leaving \p bytes at
/// UINT64_MAX, when the number does not fit in 64 bits or N is negative.
bool GetLMMemoryNeed(int64_t parameterCount, size_t scalarBytes, uint64_t &bytes);

/// The default memory limit of a Levenberg-Marquardt teacher: half the
/// physical memory (4 GiB when the system does not tell).
uint64_t GetDefaultLMMemoryLimit();

//===----------------------------------------------------------------------===//
// CLMTeacherCommon
//===----------------------------------------------------------------------===//

/// The Levenberg-Marquardt algorithm for both precisions (see the file
/// comment). Not a teacher type of its own; CLMTeacher and
/// CLMTeacherHighPrec fix the precision.
///
/// Per-element state: a neuron's teach-state value A (m_rpropGradient) holds
/// its output derivative, B (m_rpropUpdate) its threshold's Jacobian entry;
/// a link's B (GetRpropUpdate) holds its weight's Jacobian entry, A is only
/// cleared. The output error of the current pattern is the output neuron's
/// error term (m_errorSignal).
class CLMTeacherCommon : public CBPTeacher {
  KV_DECLARE_DYNAMIC(CLMTeacherCommon)

public:
  /// Default parameters.
  static constexpr double kDefaultInitialMu = 0.001;
  static constexpr int32_t kDefaultMaxIncreases = 5;
  static constexpr double kDefaultIncreaseFactor = 10.0;
  static constexpr double kDefaultDecreaseFactor = 0.1;
  static constexpr double kDefaultMaxMu = 1e10;
  /// The smallest mu of each precision.
  static constexpr double kMinMuSingle = 1e-6;
  static constexpr double kMinMuDouble = 1e-14;

  ~CLMTeacherCommon() override;

  //===--------------------------------------------------------------------===//
  // Teacher interface
  //===--------------------------------------------------------------------===//

  /// CTeacher's record, then initial mu (float64), maximum successive
  /// increases (int32), increase factor and decrease factor (float64), in
  /// every schema. Loading sets the maximum mu back to its default and limits
  /// the four values to the dialog's ranges (a value that is not a number
  /// takes its default). Throws CArchiveException for a short record; the
  /// four values then stay as they were.
  void Serialize(CArchive &ar) override;
  /// Nothing: the step works on the normal equations, not on accumulators.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// The step after a lesson pass. Each trial solves (J'J + mu I) x = J'e,
  /// applies x (thresholds +x, weights -x) and measures the training error E
  /// (0 for an empty training range or a failed evaluation):
  ///  - E <= last accepted error: accepted, mu := max(mu * decrease, min mu);
  ///  - otherwise, while trials <= maximum successive increases and mu is
  ///    below the maximum mu: mu := min(mu * increase, max mu), the trial is
  ///    taken back and the next one runs; else the trial stays.
  /// A failed solve, or a solution with a component that is not finite,
  /// applies nothing, sets mu back to the initial mu and ends the step. The
  /// last accepted error becomes the error of the trial left in place; the
  /// first step after ResetNeuronTemporaries (or of a new teacher) measures
  /// it before its first trial. Nothing without a net or while a stop is
  /// requested; with the memory-failure flag set it only appends the memory
  /// error text to the error text.
  void ApplyBatchChanges() override;
  /// True.
  bool HasExtendedProperties() const override;
  /// False, false.
  bool SupportsOnlineLearning() const override;
  bool UsesLearnRate() const override;
  /// True (neuron-level), false (lesson-parallel).
  bool SupportsMultithreading() const override;
  bool SupportsLessonBasedMT() const override;
  /// 2.
  int GetAlgorithmFamily() const override;
  /// Clears the normal equations for the next pass (sizing them again when
  /// the parameter count changed). With the memory-failure flag set: appends
  /// the memory error text and returns TR_NOT_COMPATIBLE.
  int OnLessonRunDone(int n) override;
  /// Bases: TR_NOT_COMPATIBLE (the standard classes have the derivative rule).
  int ProcessNeuron(CNeuron *neuron, bool flag) override;
  /// Before a run: clears A and B of every neuron and link and the links'
  /// input-blocked flags, counts the parameters and sizes the normal
  /// equations (memory-failure flag when refused), sets mu to the initial mu
  /// and forgets the last accepted error (the first trial of the run is then
  /// judged against the error before it). Without a net every buffer is
  /// freed.
  void ResetNeuronTemporaries() override;
  /// Bases: 0 (the standard classes compute the output errors).
  int CalcOutputDeltas() override;
  /// The Jacobian rows of the current pattern: for each output neuron of the
  /// net's output layer in order (until a stop is requested) whose output
  /// derivative is not 0, PropagateOutputDerivative, then the row is added.
  /// Sizes the normal equations first when they were not sized for the net
  /// as it is. Returns the first nonzero code; TR_NOT_COMPATIBLE (with the
  /// memory error text appended) while the memory-failure flag is set.
  /// Allocates nothing once sized.
  int BackPropagate() override;
  /// Spreads the current output's derivative back over the net. Bases: 0.
  virtual int PropagateOutputDerivative();

  //===--------------------------------------------------------------------===//
  // State and inspection
  //===--------------------------------------------------------------------===//

  /// Whether the matrices are of 64-bit floats.
  bool IsHighPrecision() const { return m_highPrecision; }
  /// The number of trainable parameters counted when the normal equations
  /// were sized (0 before).
  int32_t GetParameterCount() const { return m_paramCount; }
  /// Whether the normal equations could not be had for the current net;
  /// stays set until the next ResetNeuronTemporaries.
  bool HasMemoryFailure() const { return m_memoryFailure; }
  /// Entry (\p row, \p col) of the accumulated J'J (symmetric; 0 outside
  /// the matrix).
  double GetNormalMatrixEntry(int32_t row, int32_t col) const;
  /// Entry \p index of the accumulated J'e (0 outside the vector).
  double GetGradientEntry(int32_t index) const;
  /// The output neuron whose Jacobian row is being built (null outside
  /// BackPropagate's rows).
  CNeuron *GetCurrentOutput() const { return m_currentOutput; }
  /// The training error of the last accepted step; meaningful while
  /// HasAcceptedError.
  double GetLastAcceptedError() const { return m_lastAcceptedError; }
  bool HasAcceptedError() const { return m_haveAcceptedError; }
  /// Number of trials (solves) of the last step (0 when it took none).
  int32_t GetLastTrialCount() const { return m_lastTrialCount; }
  /// The most memory in bytes the normal equations may take; a larger need
  /// is refused with the memory error text. Takes effect at the next sizing.
  void SetMemoryLimit(uint64_t bytes) { m_memoryLimit = bytes; }
  uint64_t GetMemoryLimit() const { return m_memoryLimit; }

  //===--------------------------------------------------------------------===//
  // Parameters (stored as doubles; maximum and minimum mu are not stored)
  //===--------------------------------------------------------------------===//

  /// mu at the start of a run and after a failed solve; 0..1000.
  double m_initialMu = kDefaultInitialMu;
  /// Trials rejected in a row before a step is kept anyway; 0..1000.
  int32_t m_maxIncreases = kDefaultMaxIncreases;
  /// mu is multiplied by it after a rejected trial; 1..1000000.
  double m_increaseFactor = kDefaultIncreaseFactor;
  /// mu is multiplied by it after an accepted trial; 1e-6..1.
  double m_decreaseFactor = kDefaultDecreaseFactor;
  /// mu is not raised above it; 1e-20..1e20.
  double m_maxMu = kDefaultMaxMu;
  /// mu is not lowered below it (fixed per precision).
  double m_minMu;
  /// The damping factor of the next trial.
  double m_currentMu = kDefaultInitialMu;

protected:
  /// A teacher of the precision \p highPrecision: batch learning, learn
  /// rate 0, random pattern order, the output-delta switch on.
  explicit CLMTeacherCommon(bool highPrecision);

  /// Copies everything Clone carries over from \p from onto this teacher:
  /// CopySettings, the output-delta switch, mu (current, initial, maximum,
  /// minimum), both factors and the increase limit.
  void CopyLMSettings(const CLMTeacherCommon &from);

  /// The standard output rule: for each output of the training lesson's
  /// output list, error term = target - activation, A = f', B = -f'; an
  /// ignored output (or one the lesson does not map) gets error, A and B 0.
  /// TR_ACT_FUNC_NOT_SUPPORTED at the first output without a derivative.
  int StandardCalcOutputDeltas();
  /// The standard derivative rule for neuron \p neuron towards the current
  /// output k: over the outgoing links L -> T that take part (T in the net
  /// being taught, not a self-loop, not backward, not input-blocked) and lead
  /// to k or to a neuron that is not an output, with b = T's A, sum += w * b
  /// and L's B = -(din(T) * b * x); every other outgoing link gets B = 0.
  /// Then A = f' * sum and B = -(f' * sum) (0 for an input neuron and for a
  /// neuron whose activation the think step did not compute). Writes only the
  /// neuron and its outgoing links (safe on the teach neuron pool).
  /// TR_ACT_FUNC_NOT_SUPPORTED when the neuron's activation function has no
  /// derivative.
  int StandardProcessNeuron(CNeuron *neuron);
  /// The standard backward walk: hidden layers from the last to the first,
  /// the context list, the input layer (ProcessNeuronList, pass 0), each
  /// skipped when all its neurons are excluded from teaching.
  int StandardBackwardWalk();

  /// Shows the settings dialog through the installed ILMDialogPort and
  /// takes the values over when it ends with OK; nothing without a port.
  void RunSettingsDialog();

private:
  /// Counts the parameters of the net and sizes the normal equations and
  /// the row for them; sets the memory-failure flag (and the remembered
  /// count for the text) when refused. Frees everything without a net.
  void SizeForNet();
  /// Whether the normal equations were sized for the current net as it is.
  bool IsSizedForNet() const;
  /// Adds the Jacobian row of output \p output. False (flag set) when the
  /// parameters no longer match the sizing (the row is then not added).
  bool AddRow(CNeuron *output);
  /// Solves with the current mu and applies the solution. False when the
  /// solve failed or a component is not finite (components applied before
  /// stay).
  bool SolveAndApply();
  /// Takes back the last applied step on every parameter.
  void TakeBackStep();
  /// The training error after a step as the schedule measures it: 0 for an
  /// empty training range or a failed evaluation, else the net error
  /// function of the training sums.
  double MeasureTrainingError();
  /// Appends the memory error text to the error text.
  void AppendMemoryErrorText();

  const bool m_highPrecision;
  std::unique_ptr<ILMNormalEquations> m_equations;
  /// The current Jacobian row in double, the normal equations' size.
  std::vector<double> m_row;
  int32_t m_paramCount = 0;
  /// The parameter count the memory error text names.
  int64_t m_refusedCount = 0;
  /// What the normal equations were sized for.
  const CNeuronNet *m_sizedNet = nullptr;
  bool m_sized = false;
  bool m_memoryFailure = false;
  double m_lastAcceptedError = 0.0;
  bool m_haveAcceptedError = false;
  int32_t m_lastTrialCount = 0;
  CNeuron *m_currentOutput = nullptr;
  uint64_t m_memoryLimit;
};

//===----------------------------------------------------------------------===//
// The precision classes
//===----------------------------------------------------------------------===//

/// Levenberg-Marquardt in single precision; no teacher type, type name
/// "undefined".
class CLMTeacher : public CLMTeacherCommon {
  KV_DECLARE_SERIAL(CLMTeacher)

public:
  CLMTeacher();
  /// A new CLMTeacher with this teacher's settings (CopyLMSettings).
  std::unique_ptr<CTeacher> Clone() const override;
};

/// Levenberg-Marquardt in double precision; no teacher type, type name
/// "undefined".
class CLMTeacherHighPrec : public CLMTeacherCommon {
  KV_DECLARE_SERIAL(CLMTeacherHighPrec)

public:
  CLMTeacherHighPrec();
  /// A new CLMTeacherHighPrec with this teacher's settings.
  std::unique_ptr<CTeacher> Clone() const override;
};

/// Teacher type 9: Levenberg-Marquardt in single precision with the standard
/// derivative rules. Default name "Std. LM-SP".
class CStandardLMTeacher : public CLMTeacher {
  KV_DECLARE_SERIAL(CStandardLMTeacher)

public:
  CStandardLMTeacher();
  /// "Std. Levenberg-Marquardt (Single Precision)".
  std::string GetTypeName() const override;
  /// The settings dialog (CLMExtPropDlg); values taken over on OK.
  void EditExtendedProperties() override;
  /// A new CStandardLMTeacher with this teacher's settings.
  std::unique_ptr<CTeacher> Clone() const override;
  /// StandardProcessNeuron.
  int ProcessNeuron(CNeuron *neuron, bool flag) override;
  /// StandardCalcOutputDeltas.
  int CalcOutputDeltas() override;
  /// StandardBackwardWalk.
  int PropagateOutputDerivative() override;
};

/// Teacher type 10: Levenberg-Marquardt in double precision with the standard
/// derivative rules. Default name "Std. LM-DP".
class CStandardLMTeacherHighPrec : public CLMTeacherHighPrec {
  KV_DECLARE_SERIAL(CStandardLMTeacherHighPrec)

public:
  CStandardLMTeacherHighPrec();
  /// "Std. Levenberg-Marquardt (Double Precision)".
  std::string GetTypeName() const override;
  /// The settings dialog (CLMExtPropDlg); values taken over on OK.
  void EditExtendedProperties() override;
  /// A new CStandardLMTeacherHighPrec with this teacher's settings.
  std::unique_ptr<CTeacher> Clone() const override;
  int ProcessNeuron(CNeuron *neuron, bool flag) override;
  int CalcOutputDeltas() override;
  int PropagateOutputDerivative() override;
};

//===----------------------------------------------------------------------===//
// Settings dialog model
//===----------------------------------------------------------------------===//

/// The model of dialog 243 "Extended Teacher Properties" of the standard
/// Levenberg-Marquardt teachers: five values with their ranges, no check
/// between fields.
class CLMExtPropDlg {
public:
  static constexpr int kDialogId = 243;
  static constexpr int kIdInitialMu = 1339;
  static constexpr int kIdMaxIncreases = 1340;
  static constexpr int kIdIncreaseFactor = 1341;
  static constexpr int kIdDecreaseFactor = 1342;
  static constexpr int kIdMaxMu = 1343;
  /// The labels of the five controls.
  static constexpr const char *kCaption = "Extended Teacher Properties";
  static constexpr const char *kLabelInitialMu = "Initial Combination Coefficient (\u00b5):";
  static constexpr const char *kLabelMaxIncreases =
      "Max. successive increments of Combination Coefficient:";
  static constexpr const char *kLabelIncreaseFactor =
      "Factor for increasing Combination Coefficient:";
  static constexpr const char *kLabelDecreaseFactor =
      "Factor for decreasing Combination Coefficient:";
  static constexpr const char *kLabelMaxMu = "Max. Combination Coefficient:";
  /// The accepted ranges.
  static constexpr double kInitialMuLow = 0.0, kInitialMuHigh = 1000.0;
  static constexpr int32_t kMaxIncreasesLow = 0, kMaxIncreasesHigh = 1000;
  static constexpr double kIncreaseFactorLow = 1.0, kIncreaseFactorHigh = 1000000.0;
  static constexpr double kDecreaseFactorLow = 1e-6, kDecreaseFactorHigh = 1.0;
  static constexpr double kMaxMuLow = 1e-20, kMaxMuHigh = 1e20;

  /// The values of \p teacher.
  explicit CLMExtPropDlg(const CLMTeacherCommon &teacher);

  /// The id of the first control (1339..1343) whose value is outside its
  /// range (a value that is not a number is outside), or 0 when all pass.
  int FindInvalidControl() const;
  /// Writes the five values into \p teacher.
  void Apply(CLMTeacherCommon &teacher) const;

  double m_initialMu;
  int32_t m_maxIncreases;
  double m_increaseFactor;
  double m_decreaseFactor;
  double m_maxMu;
};

/// The program's side of the settings dialog: shows \p dialog modally and
/// leaves the edited values in it.
class ILMDialogPort {
public:
  virtual ~ILMDialogPort() = default;
  /// Runs the dialog; true when it ended with OK (the values then passed
  /// FindInvalidControl).
  virtual bool RunDialog(CLMExtPropDlg &dialog) = 0;
};

/// The installed dialog port, or null (no window: the dialog is not shown).
ILMDialogPort *GetLMDialogPort();
/// Installs \p port (not owned; null removes it). Returns the port before.
ILMDialogPort *SetLMDialogPort(ILMDialogPort *port);
