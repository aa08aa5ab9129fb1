//===- StandardLMTeacher.cpp - Levenberg-Marquardt teachers -----*- C++ -*-===//

#include "training/StandardLMTeacher.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "platform/Archive.h"
#include "training/NetErrorFunction.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

KV_IMPLEMENT_DYNAMIC(CLMTeacherCommon, CBPTeacher)
KV_IMPLEMENT_SERIAL(CLMTeacher, CLMTeacherCommon, VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CLMTeacherHighPrec, CLMTeacherCommon, VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CStandardLMTeacher, CLMTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CStandardLMTeacherHighPrec, CLMTeacherHighPrec,
                    VERSIONABLE_SCHEMA | CTeacher::kSchema)

//===----------------------------------------------------------------------===//
// Normal equations
//===----------------------------------------------------------------------===//

/// The normal equations J'J x = J'e of one precision: J'J (only its lower
/// triangle is kept), J'e, the row and solution vectors and the LDLT
/// decomposition, all sized once by Allocate. Adding a row and solving
/// allocate nothing.
class ILMNormalEquations {
public:
  virtual ~ILMNormalEquations() = default;
  /// Sizes everything for \p n parameters, J'J and J'e zero. Throws
  /// std::bad_alloc when the memory cannot be had (then everything is
  /// freed).
  virtual void Allocate(int32_t n) = 0;
  /// Frees everything (size 0).
  virtual void Free() = 0;
  /// Sets J'J and J'e to 0.
  virtual void Clear() = 0;
  /// J'J += j j', J'e += error j, for the row \p row of Size() entries.
  virtual void AddRow(const double *row, double error) = 0;
  /// Solves (J'J + mu I) x = J'e into \p solution (Size() entries). False
  /// when the decomposition failed.
  virtual bool Solve(double mu, double *solution) = 0;
  /// Entry (r, c) of J'J, 0 outside.
  virtual double NormalEntry(int32_t r, int32_t c) const = 0;
  /// Entry i of J'e, 0 outside.
  virtual double GradientEntry(int32_t i) const = 0;
  virtual int32_t Size() const = 0;
};

namespace {

/// The normal equations in the precision \p Scalar.
template <class Scalar> class TLMNormalEquations final : public ILMNormalEquations {
  using Matrix = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;
  using Vector = Eigen::Matrix<Scalar, Eigen::Dynamic, 1>;

public:
  void Allocate(int32_t n) override {
    Free();
    try {
      m_jtj.setZero(n, n);
      m_jte.setZero(n);
      m_row.resize(n);
      m_x.resize(n);
      // Sizes the decomposition's own matrix and vectors now, so that
      // compute() later finds them in place.
      m_ldlt = std::make_unique<Eigen::LDLT<Matrix>>(n);
    } catch (const std::bad_alloc &) {
      Free();
      throw;
    }
    m_n = n;
  }

  void Free() override {
    m_jtj.resize(0, 0);
    m_jte.resize(0);
    m_row.resize(0);
    m_x.resize(0);
    m_ldlt.reset();
    m_n = 0;
  }

  void Clear() override {
    m_jtj.setZero();
    m_jte.setZero();
  }

  void AddRow(const double *row, double error) override {
    m_row = Eigen::Map<const Eigen::VectorXd>(row, m_n).template cast<Scalar>();
    m_jtj.template selfadjointView<Eigen::Lower>().rankUpdate(m_row);
    m_jte.noalias() += Scalar(error) * m_row;
  }

  bool Solve(double mu, double *solution) override {
    if (!m_ldlt)
      return false;
    // The decomposition reads the lower triangle only.
    m_ldlt->compute(m_jtj + Scalar(mu) * Matrix::Identity(m_n, m_n));
    if (m_ldlt->info() != Eigen::Success)
      return false;
    m_x = m_ldlt->solve(m_jte);
    Eigen::Map<Eigen::VectorXd>(solution, m_n) = m_x.template cast<double>();
    return true;
  }

  double NormalEntry(int32_t r, int32_t c) const override {
    if (r < 0 || c < 0 || r >= m_n || c >= m_n)
      return 0.0;
    return double(r >= c ? m_jtj(r, c) : m_jtj(c, r));
  }

  double GradientEntry(int32_t i) const override {
    return (i < 0 || i >= m_n) ? 0.0 : double(m_jte(i));
  }

  int32_t Size() const override { return m_n; }

private:
  Matrix m_jtj;
  Vector m_jte;
  Vector m_row;
  Vector m_x;
  std::unique_ptr<Eigen::LDLT<Matrix>> m_ldlt;
  int32_t m_n = 0;
};

//===----------------------------------------------------------------------===//
// The parameters
//===----------------------------------------------------------------------===//

/// Whether \p neuron's threshold is a trainable parameter: not locked, not an
/// input neuron, not isolated.
bool IsThresholdParameter(const CNeuron &neuron) {
  if (neuron.m_locked)
    return false;
  const LayerIndex layer = ProcessingLayer(&neuron);
  return layer != LI_ISOLATED && layer != LI_INPUT;
}

/// Whether \p link's weight is a trainable parameter: attached at both ends,
/// not locked, not backward, not a self-loop, its target not isolated (an
/// input or output target always counts).
bool IsWeightParameter(const CLink &link) {
  const CNeuron *target = link.m_targetNeuron;
  if (link.m_locked || link.m_isBackward || !target || !link.m_sourceNeuron)
    return false;
  if (link.m_sourceNeuron == target)
    return false;
  return ProcessingLayer(target) != LI_ISOLATED;
}

/// Calls \p onThreshold(neuron) and then \p onWeight(link) for every
/// parameter of \p net in parameter order.
template <class ThresholdFn, class WeightFn>
void ForEachParameter(const CNeuronNet &net, ThresholdFn &&onThreshold, WeightFn &&onWeight) {
  for (CNeuron *neuron : net.GetNeurons())
    if (neuron && IsThresholdParameter(*neuron))
      onThreshold(*neuron);
  for (CLink *link : net.GetLinks())
    if (link && IsWeightParameter(*link))
      onWeight(*link);
}

/// The number of parameters of \p net.
int64_t CountParameters(const CNeuronNet &net) {
  int64_t count = 0;
  ForEachParameter(
      net, [&](CNeuron &) { ++count; }, [&](CLink &) { ++count; });
  return count;
}

/// \p value limited to \p low..\p high; \p fallback when it is not a number.
double LimitLoaded(double value, double low, double high, double fallback) {
  if (std::isnan(value))
    return fallback;
  return std::clamp(value, low, high);
}

const char *const kTypeNameSingle = "Std. Levenberg-Marquardt (Single Precision)";
const char *const kTypeNameDouble = "Std. Levenberg-Marquardt (Double Precision)";
const char *const kShortNameSingle = "Std. LM-SP";
const char *const kShortNameDouble = "Std. LM-DP";

std::atomic<ILMDialogPort *> g_lmDialogPort{nullptr};

} // namespace

//===----------------------------------------------------------------------===//
// Memory need
//===----------------------------------------------------------------------===//

std::string GetLMMemoryErrorText(int64_t parameterCount) {
  return std::string("Unable to allocate enough memory for Levenberg-Marquardt (LM) training!") +
         "\r\nLM requires memory resources which scale by N x N, " +
         "where N is the sum of trainable neurons and links in the net.\r\n" +
         "For the current net N is " + std::to_string(parameterCount) + ".\r\n" +
         "Use a different teacher or reduce the number of links in the net." + "\r\n\r\n";
}

bool GetLMMemoryNeed(int64_t parameterCount, size_t scalarBytes, uint64_t &bytes) {
  bytes = std::numeric_limits<uint64_t>::max();
  if (parameterCount < 0)
    return false;
  const uint64_t n = uint64_t(parameterCount);
  // Two N x N matrices (J'J and the decomposition), four vectors of the
  // precision, the double row and the decomposition's transpositions.
  uint64_t square = 0, matrices = 0, vectors = 0, total = 0;
  if (__builtin_mul_overflow(n, n, &square) ||
      __builtin_mul_overflow(square, uint64_t(2) * scalarBytes, &matrices) ||
      __builtin_mul_overflow(n, uint64_t(4) * scalarBytes + 16, &vectors) ||
      __builtin_add_overflow(matrices, vectors, &total))
    return false;
  bytes = total;
  return true;
}

uint64_t GetDefaultLMMemoryLimit() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0)
    return uint64_t(4) << 30;
  return uint64_t(pages) / 2 * uint64_t(pageSize);
}

//===----------------------------------------------------------------------===//
// CLMTeacherCommon: construction, record, capabilities
//===----------------------------------------------------------------------===//

CLMTeacherCommon::CLMTeacherCommon(bool highPrecision)
    : m_minMu(highPrecision ? kMinMuDouble : kMinMuSingle), m_highPrecision(highPrecision),
      m_memoryLimit(GetDefaultLMMemoryLimit()) {
  if (highPrecision)
    m_equations = std::make_unique<TLMNormalEquations<double>>();
  else
    m_equations = std::make_unique<TLMNormalEquations<float>>();
  m_batch = true;
  m_learnRate = 0.0;
  m_patternSelect = RAND_ORDER;
  m_calcOutputDeltas = true;
}

CLMTeacherCommon::~CLMTeacherCommon() = default;

void CLMTeacherCommon::Serialize(CArchive &ar) {
  CBPTeacher::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_initialMu << m_maxIncreases << m_increaseFactor << m_decreaseFactor;
    return;
  }
  // The same four fields in every schema; taken over only when all are read.
  double initialMu = 0.0, increaseFactor = 0.0, decreaseFactor = 0.0;
  int32_t maxIncreases = 0;
  ar >> initialMu >> maxIncreases >> increaseFactor >> decreaseFactor;
  m_initialMu = LimitLoaded(initialMu, CLMExtPropDlg::kInitialMuLow,
                            CLMExtPropDlg::kInitialMuHigh, kDefaultInitialMu);
  m_maxIncreases = std::clamp(maxIncreases, CLMExtPropDlg::kMaxIncreasesLow,
                              CLMExtPropDlg::kMaxIncreasesHigh);
  m_increaseFactor = LimitLoaded(increaseFactor, CLMExtPropDlg::kIncreaseFactorLow,
                                 CLMExtPropDlg::kIncreaseFactorHigh, kDefaultIncreaseFactor);
  m_decreaseFactor = LimitLoaded(decreaseFactor, CLMExtPropDlg::kDecreaseFactorLow,
                                 CLMExtPropDlg::kDecreaseFactorHigh, kDefaultDecreaseFactor);
  m_maxMu = kDefaultMaxMu;
}

void CLMTeacherCommon::ApplyBatchChangesToList(CNeuronList &list) { (void)list; }
bool CLMTeacherCommon::HasExtendedProperties() const { return true; }
bool CLMTeacherCommon::SupportsOnlineLearning() const { return false; }
bool CLMTeacherCommon::UsesLearnRate() const { return false; }
bool CLMTeacherCommon::SupportsMultithreading() const { return true; }
bool CLMTeacherCommon::SupportsLessonBasedMT() const { return false; }
int CLMTeacherCommon::GetAlgorithmFamily() const { return 2; }
int CLMTeacherCommon::ProcessNeuron(CNeuron *neuron, bool flag) {
  (void)neuron;
  (void)flag;
  return TR_NOT_COMPATIBLE;
}
int CLMTeacherCommon::CalcOutputDeltas() { return TR_OK; }
int CLMTeacherCommon::PropagateOutputDerivative() { return TR_OK; }

void CLMTeacherCommon::CopyLMSettings(const CLMTeacherCommon &from) {
  CopyGradientSettings(from);
  m_currentMu = from.m_currentMu;
  m_initialMu = from.m_initialMu;
  m_maxMu = from.m_maxMu;
  m_minMu = from.m_minMu;
  m_increaseFactor = from.m_increaseFactor;
  m_decreaseFactor = from.m_decreaseFactor;
  m_maxIncreases = from.m_maxIncreases;
}

double CLMTeacherCommon::GetNormalMatrixEntry(int32_t row, int32_t col) const {
  return m_equations->NormalEntry(row, col);
}

double CLMTeacherCommon::GetGradientEntry(int32_t index) const {
  return m_equations->GradientEntry(index);
}

void CLMTeacherCommon::AppendMemoryErrorText() {
  m_errorText += GetLMMemoryErrorText(m_refusedCount);
}

//===----------------------------------------------------------------------===//
// Sizing
//===----------------------------------------------------------------------===//

void CLMTeacherCommon::SizeForNet() {
  m_currentOutput = nullptr;
  m_sized = false;
  m_sizedNet = nullptr;
  m_paramCount = 0;
  if (!m_net) {
    m_equations->Free();
    std::vector<double>().swap(m_row);
    return;
  }
  const int64_t count = CountParameters(*m_net);
  const size_t scalarBytes = m_highPrecision ? sizeof(double) : sizeof(float);
  uint64_t need = 0;
  // Checked before anything is allocated: a need that overflows or exceeds
  // the limit is refused with the memory error text.
  bool fits = count <= std::numeric_limits<int32_t>::max() &&
              GetLMMemoryNeed(count, scalarBytes, need) && need <= m_memoryLimit;
  if (fits && count == m_equations->Size() && m_row.size() == size_t(count)) {
    m_equations->Clear(); // the same size: nothing to allocate
  } else if (fits) {
    try {
      m_equations->Allocate(int32_t(count));
      m_row.assign(size_t(count), 0.0);
    } catch (const std::bad_alloc &) {
      fits = false;
    }
  }
  if (!fits) {
    m_equations->Free();
    std::vector<double>().swap(m_row);
    m_refusedCount = count;
    m_memoryFailure = true;
    return;
  }
  m_paramCount = int32_t(count);
  m_sizedNet = m_net;
  m_sized = true;
}

bool CLMTeacherCommon::IsSizedForNet() const {
  return m_sized && m_net && m_sizedNet == m_net && CountParameters(*m_net) == m_paramCount;
}

void CLMTeacherCommon::ResetNeuronTemporaries() {
  m_currentMu = m_initialMu;
  m_haveAcceptedError = false;
  m_memoryFailure = false;
  if (m_net) {
    for (CNeuron *neuron : m_net->GetNeurons()) {
      if (!neuron)
        continue;
      neuron->m_rpropGradient = 0.0;
      neuron->m_rpropUpdate = 0.0;
    }
    for (CLink *link : m_net->GetLinks()) {
      if (!link)
        continue;
      link->SetRpropGradient(0.0);
      link->SetRpropUpdate(0.0);
      link->m_inputBlocked = false;
    }
  }
  SizeForNet();
}

int CLMTeacherCommon::OnLessonRunDone(int n) {
  (void)n;
  if (m_memoryFailure) {
    AppendMemoryErrorText();
    return TR_NOT_COMPATIBLE;
  }
  if (!m_net)
    return TR_OK;
  if (IsSizedForNet()) {
    m_equations->Clear();
    return TR_OK;
  }
  SizeForNet();
  if (m_memoryFailure) {
    AppendMemoryErrorText();
    return TR_NOT_COMPATIBLE;
  }
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// Rows
//===----------------------------------------------------------------------===//

int CLMTeacherCommon::BackPropagate() {
  if (m_memoryFailure) {
    AppendMemoryErrorText();
    return TR_NOT_COMPATIBLE;
  }
  if (!m_net)
    return TR_OK;
  if (!IsSizedForNet()) {
    SizeForNet();
    if (m_memoryFailure) {
      AppendMemoryErrorText();
      return TR_NOT_COMPATIBLE;
    }
  }
  for (CObject *element : m_net->GetOutputLayer()) {
    if (m_stopRequest.load())
      break;
    auto *output = static_cast<CNeuron *>(element);
    // An output derivative of 0 (an ignored output, one the lesson does not
    // map, or a saturated one) makes every entry of its row 0.
    if (output->m_rpropGradient == 0.0)
      continue;
    m_currentOutput = output;
    const int result = PropagateOutputDerivative();
    if (result != TR_OK) {
      m_currentOutput = nullptr;
      return result;
    }
    if (!AddRow(output))
      break;
  }
  m_currentOutput = nullptr;
  return TR_OK;
}

bool CLMTeacherCommon::AddRow(CNeuron *output) {
  const int32_t n = m_paramCount;
  double *row = m_row.data();
  int32_t i = 0;
  bool fits = true;
  ForEachParameter(
      *m_net,
      [&](CNeuron &neuron) {
        if (i >= n) {
          fits = false;
          return;
        }
        const bool otherOutput = neuron.m_neuronType == NT_OUTPUT && &neuron != output;
        row[i++] = otherOutput ? 0.0 : neuron.m_rpropUpdate;
      },
      [&](CLink &link) {
        if (i >= n) {
          fits = false;
          return;
        }
        row[i++] = link.GetRpropUpdate();
      });
  if (!fits || i != n) {
    // The net's parameters changed under the sizing: size again before the
    // next row (the sums start over).
    m_sized = false;
    return false;
  }
  if (n > 0)
    m_equations->AddRow(row, output->m_errorSignal);
  return true;
}

//===----------------------------------------------------------------------===//
// The step
//===----------------------------------------------------------------------===//

double CLMTeacherCommon::MeasureTrainingError() {
  if (!m_lesson || m_trainLast < m_trainFirst)
    return 0.0;
  if (EvaluateTrainingLesson() != TR_OK)
    return 0.0;
  double sum = 0.0;
  int32_t count = 0;
  {
    std::lock_guard lock(m_net->GetLock());
    sum = m_net->m_trainErrorSum;
    count = m_net->m_trainErrorCount;
  }
  if (count <= 0)
    return 0.0;
  double error = 0.0;
  if (!GetNetErrorFunction().CalculateNetError(sum, uint32_t(count), error))
    return 0.0;
  m_lesson->SetCurrentOutputsValid(true);
  return error;
}

bool CLMTeacherCommon::SolveAndApply() {
  const int32_t n = m_paramCount;
  if (n == 0)
    return true;
  double *x = m_row.data();
  try {
    if (!m_equations->Solve(m_currentMu, x))
      return false;
  } catch (const std::bad_alloc &) {
    m_refusedCount = n;
    m_memoryFailure = true;
    return false;
  }
  // A solution with a component that is not finite is applied nowhere.
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]))
      return false;
  int32_t i = 0;
  ForEachParameter(
      *m_net,
      [&](CNeuron &neuron) {
        if (i < n)
          neuron.ChangeThreshold(x[i++]);
      },
      [&](CLink &link) {
        if (i < n)
          link.ChangeWeight(-x[i++]);
      });
  return true;
}

void CLMTeacherCommon::TakeBackStep() {
  ForEachParameter(
      *m_net, [](CNeuron &neuron) { neuron.UndoThresholdChange(); },
      [](CLink &link) {
        link.SetValue(link.GetEffectiveWeight() - link.GetLastWeightDelta());
        link.SetLastWeightDelta(link.GetPrevWeightDelta());
        link.SetPrevWeightDelta(0.0);
      });
}

// The schedule of one step. Each trial solves with the current mu, applies
// the solution and measures the training error E:
//   E <= last accepted error: accepted, mu := max(mu * decrease, min mu);
//   else, while trials <= maximum successive increases: when mu has reached
//   the maximum mu the trial stays; otherwise mu := min(mu * increase,
//   max mu), the trial is taken back and the next one runs;
//   a trial beyond the limit stays even when it made the error worse.
// A failed solve (or a solution that is not finite) applies nothing, sets mu
// back to the initial mu and ends the step.
//
// The last accepted error is the training error of the weights the step left
// in place. The first step of a run (or of a new teacher) measures it before
// its first trial, so that trial is judged against the error before the step.
void CLMTeacherCommon::ApplyBatchChanges() {
  if (!m_net)
    return;
  m_net->SyncTeachState(); // what the compiled plan keeps
  if (m_memoryFailure) {
    AppendMemoryErrorText();
    return;
  }
  m_lastTrialCount = 0;
  if (!m_sized || m_sizedNet != m_net)
    return;
  if (!m_haveAcceptedError && !m_stopRequest.load()) {
    m_lastAcceptedError = MeasureTrainingError();
    m_haveAcceptedError = true;
  }

  int32_t trials = 0;
  bool ok = true;
  while (!m_stopRequest.load() && ok) {
    ok = SolveAndApply();
    ++trials;
    if (ok) {
      const double error = MeasureTrainingError();
      if (error <= m_lastAcceptedError) {
        m_currentMu = std::max(m_currentMu * m_decreaseFactor, m_minMu);
        m_lastAcceptedError = error;
        break;
      }
      bool takenBack = false;
      if (trials <= m_maxIncreases && m_currentMu < m_maxMu) {
        m_currentMu = std::min(m_currentMu * m_increaseFactor, m_maxMu);
        TakeBackStep();
        takenBack = true;
      }
      // A trial that stays sets the error the next step is judged against.
      if (!takenBack) {
        m_lastAcceptedError = error;
        break;
      }
    } else {
      if (m_memoryFailure)
        AppendMemoryErrorText();
      m_currentMu = m_initialMu;
    }
    if (trials > m_maxIncreases)
      break;
  }
  m_lastTrialCount = trials;
}

//===----------------------------------------------------------------------===//
// The standard rules
//===----------------------------------------------------------------------===//

int CLMTeacherCommon::StandardCalcOutputDeltas() {
  m_allOutputsIgnored = true;
  if (!m_net)
    return TR_OK;
  // Outputs that take no part in this pattern carry no derivative into the
  // rows.
  for (CObject *element : m_net->GetOutputLayer()) {
    auto *output = static_cast<CNeuron *>(element);
    output->m_rpropGradient = 0.0;
    output->m_rpropUpdate = 0.0;
  }
  if (!m_lesson || !m_currentPattern)
    return TR_OK;
  std::lock_guard lessonLock(m_lesson->GetLock());
  std::lock_guard patternLock(m_currentPattern->GetLock());
  const std::vector<CNeuron *> &outputs = m_lesson->GetOutputNeurons();
  const size_t targetCount = m_currentPattern->GetOutputCount();
  for (size_t i = 0; i < outputs.size(); ++i) {
    CNeuron *output = outputs[i];
    if (!output)
      continue;
    double target = i < targetCount ? m_currentPattern->GetOutput(int64_t(i)) : 0.0;
    if (output->m_useActIgnoreVal && target == output->m_actIgnoreVal) {
      output->m_errorSignal = 0.0;
      continue;
    }
    m_allOutputsIgnored = false;
    target = MapTarget(*output, target);
    bool valid = false;
    const double derivative = output->GetActivationDerivative(valid);
    if (!valid)
      return TR_ACT_FUNC_NOT_SUPPORTED;
    output->m_errorSignal = target - output->m_act;
    output->m_rpropGradient = derivative;
    output->m_rpropUpdate = -derivative;
  }
  return TR_OK;
}

// For neuron n and the current output k: over n's outgoing links L -> T that
// take part (T in the net being taught, not a self-loop, not backward, not
// input-blocked), with b = T's output derivative: links into k or into a
// neuron that is not an output add (w * b) * din(T) to the sum and get the weight entry
// -(din(T) * b * x); links into another output, and links that take no part,
// get the entry 0. n's output derivative is f' * sum; its threshold entry is
// -(f' * sum) when the think step computed its activation (0 otherwise, and
// for input neurons).
int CLMTeacherCommon::StandardProcessNeuron(CNeuron *neuron) {
  const CNeuron *output = m_currentOutput;
  double sum = 0.0;
  for (CLink *link : neuron->m_outputLinks) {
    CNeuron *target = link->m_targetNeuron;
    if (!target || target == neuron || link->m_isBackward || link->m_inputBlocked ||
        !BelongsToNet(*target) || (target->m_neuronType == NT_OUTPUT && target != output)) {
      link->SetRpropUpdate(0.0);
      continue;
    }
    const double b = target->m_rpropGradient;
    const double w = link->GetEffectiveWeight();
    double x = link->GetCurrentValue();
    if (std::isnan(x))
      x = 0.0;
    const double din = InputFunctionDerivativeOf(*target, x * w);
    // The source's derivative passes the target's input function as well
    // (din is 1 for SUM, MAX and RAND, which leaves w * b exact).
    sum = sum + w * b * din;
    link->SetRpropUpdate(-(din * b * x));
  }
  bool valid = false;
  const double derivative = neuron->GetActivationDerivative(valid);
  if (!valid)
    return TR_ACT_FUNC_NOT_SUPPORTED;
  neuron->m_rpropGradient = derivative * sum;
  const bool ownThreshold = neuron->m_neuronType != NT_INPUT && neuron->m_actComputed;
  neuron->m_rpropUpdate = ownThreshold ? -(derivative * sum) : 0.0;
  return TR_OK;
}

int CLMTeacherCommon::StandardBackwardWalk() {
  // The rule writes only the neuron's and its links' own values, so the pool
  // may take the layers also when weights are shared.
  return WalkStandard(false);
}

void CLMTeacherCommon::RunSettingsDialog() {
  ILMDialogPort *port = GetLMDialogPort();
  if (!port)
    return;
  CLMExtPropDlg dialog(*this);
  if (port->RunDialog(dialog) && dialog.FindInvalidControl() == 0)
    dialog.Apply(*this);
}

//===----------------------------------------------------------------------===//
// The four classes
//===----------------------------------------------------------------------===//

CLMTeacher::CLMTeacher() : CLMTeacherCommon(false) {}

std::unique_ptr<CTeacher> CLMTeacher::Clone() const {
  auto clone = std::make_unique<CLMTeacher>();
  clone->CopyLMSettings(*this);
  return clone;
}

CLMTeacherHighPrec::CLMTeacherHighPrec() : CLMTeacherCommon(true) {}

std::unique_ptr<CTeacher> CLMTeacherHighPrec::Clone() const {
  auto clone = std::make_unique<CLMTeacherHighPrec>();
  clone->CopyLMSettings(*this);
  return clone;
}

CStandardLMTeacher::CStandardLMTeacher() { m_name = kShortNameSingle; }
std::string CStandardLMTeacher::GetTypeName() const { return kTypeNameSingle; }
void CStandardLMTeacher::EditExtendedProperties() { RunSettingsDialog(); }
std::unique_ptr<CTeacher> CStandardLMTeacher::Clone() const {
  auto clone = std::make_unique<CStandardLMTeacher>();
  clone->CopyLMSettings(*this);
  return clone;
}
int CStandardLMTeacher::ProcessNeuron(CNeuron *neuron, bool flag) {
  (void)flag;
  return StandardProcessNeuron(neuron);
}
int CStandardLMTeacher::CalcOutputDeltas() { return StandardCalcOutputDeltas(); }
int CStandardLMTeacher::PropagateOutputDerivative() { return StandardBackwardWalk(); }

CStandardLMTeacherHighPrec::CStandardLMTeacherHighPrec() { m_name = kShortNameDouble; }
std::string CStandardLMTeacherHighPrec::GetTypeName() const { return kTypeNameDouble; }
void CStandardLMTeacherHighPrec::EditExtendedProperties() { RunSettingsDialog(); }
std::unique_ptr<CTeacher> CStandardLMTeacherHighPrec::Clone() const {
  auto clone = std::make_unique<CStandardLMTeacherHighPrec>();
  clone->CopyLMSettings(*this);
  return clone;
}
int CStandardLMTeacherHighPrec::ProcessNeuron(CNeuron *neuron, bool flag) {
  (void)flag;
  return StandardProcessNeuron(neuron);
}
int CStandardLMTeacherHighPrec::CalcOutputDeltas() { return StandardCalcOutputDeltas(); }
int CStandardLMTeacherHighPrec::PropagateOutputDerivative() { return StandardBackwardWalk(); }

//===----------------------------------------------------------------------===//
// Settings dialog model
//===----------------------------------------------------------------------===//

CLMExtPropDlg::CLMExtPropDlg(const CLMTeacherCommon &teacher)
    : m_initialMu(teacher.m_initialMu), m_maxIncreases(teacher.m_maxIncreases),
      m_increaseFactor(teacher.m_increaseFactor), m_decreaseFactor(teacher.m_decreaseFactor),
      m_maxMu(teacher.m_maxMu) {}

int CLMExtPropDlg::FindInvalidControl() const {
  auto outside = [](double value, double low, double high) {
    return !(value >= low && value <= high);
  };
  if (outside(m_initialMu, kInitialMuLow, kInitialMuHigh))
    return kIdInitialMu;
  if (m_maxIncreases < kMaxIncreasesLow || m_maxIncreases > kMaxIncreasesHigh)
    return kIdMaxIncreases;
  if (outside(m_increaseFactor, kIncreaseFactorLow, kIncreaseFactorHigh))
    return kIdIncreaseFactor;
  if (outside(m_decreaseFactor, kDecreaseFactorLow, kDecreaseFactorHigh))
    return kIdDecreaseFactor;
  if (outside(m_maxMu, kMaxMuLow, kMaxMuHigh))
    return kIdMaxMu;
  return 0;
}

void CLMExtPropDlg::Apply(CLMTeacherCommon &teacher) const {
  teacher.m_initialMu = m_initialMu;
  teacher.m_maxIncreases = m_maxIncreases;
  teacher.m_increaseFactor = m_increaseFactor;
  teacher.m_decreaseFactor = m_decreaseFactor;
  teacher.m_maxMu = m_maxMu;
}

ILMDialogPort *GetLMDialogPort() { return g_lmDialogPort.load(); }

ILMDialogPort *SetLMDialogPort(ILMDialogPort *port) { return g_lmDialogPort.exchange(port); }
