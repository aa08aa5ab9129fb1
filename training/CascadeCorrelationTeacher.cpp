//===- CascadeCorrelationTeacher.cpp - Teachers that grow the net ---------===//

#include "training/CascadeCorrelationTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "platform/Archive.h"
#include "training/BackPropTeacher.h"
#include "training/TeachRecording.h"
#include "training/TeachRunState.h"
#include "training/TeacherTypes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

// Grows a net while teaching it, by switching between two phases at the end of lesson runs. In the
// output phase the net learns by back-propagation until its error stops moving; CreateCandidates
// then adds trial hidden neurons. In the candidate phase the weights of the rest of the net stay
// put, and the candidates' input links are trained to follow the remaining output error. The best
// one is frozen and wired to the outputs, the others are deleted, and the output phase resumes.
// The base class owns this cycle and its run arrays; the two derived teachers supply the step
// rule, RPROP or momentum.
KV_IMPLEMENT_DYNAMIC(CCascadeCorrelationBase, CBPTeacher)
KV_IMPLEMENT_SERIAL(CCascadeCorrelationRPropTeacher, CCascadeCorrelationBase,
                    VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CCascadeCorrelationTeacher, CCascadeCorrelationBase,
                    VERSIONABLE_SCHEMA | CTeacher::kSchema)

namespace {

// Atomic, so the port can be swapped while another thread reads it. The pointer is not owned:
// nothing here deletes it.
std::atomic<ICascCorrDialogPort *> g_cascCorrDialogPort{nullptr};

/// A uniform random value in (-0.5, 0.5).
double RandomHalf() { return UniformRandom() - 0.5; }

/// Reads a number of the cascade record: float64 in schema 8, float32 in
/// every other schema (older ones and those the common record reads with
/// floats).
double ReadCascadeReal(CArchive &ar) {
  return ReadReal(ar, g_teacherSchemaRead.load() != CTeacher::kSchema);
}

/// The value a link delivered to its target in the current step: the
/// previous transported value for loop-back and self links. NaN counts as 0.
double DeliveredValue(const CLink &link) {
  const bool previous = link.m_isBackward || link.m_sourceNeuron == link.m_targetNeuron;
  const double x = previous ? link.GetPreviousValue() : link.GetCurrentValue();
  return std::isnan(x) ? 0.0 : x;
}

/// The neurons of \p list, in order.
void AppendNeurons(const CNeuronList &list, std::vector<CNeuron *> &out) {
  for (CObject *element : list)
    out.push_back(static_cast<CNeuron *>(element));
}

/// The net that holds the elements of \p net: \p net itself, or for a
/// sub-net the net its members belong to (among their member nets the one
/// that is no sub-net). A sub-net without such a net holds its own.
CNeuronNet &HoldingNet(CNeuronNet &net) {
  if (!net.IsSubNet())
    return net;
  for (const CNeuron *neuron : net.GetNeurons())
    for (CNeuronNet *member : neuron->m_memberNets)
      if (member && !member->IsSubNet())
        return *member;
  return net;
}

} // namespace

//===----------------------------------------------------------------------===//
// Dialog model
//===----------------------------------------------------------------------===//

int CCascCorrExtPropertiesDlg::ComboPositionOf(int actFunc) {
  // The combo box has no entry for AF_MIN_EUCLID_DIST, so functions above it move up one position.
  // That function and values outside the enumeration give -1.
  if (actFunc < 0 || actFunc > AF_GELU || actFunc == AF_MIN_EUCLID_DIST)
    return -1;
  return actFunc < AF_MIN_EUCLID_DIST ? actFunc : actFunc - 1;
}

// Value 5 is the one left out of the list: position 4 gives function 4, position 5 gives function
// 6. The last valid position is AF_GELU - 1 because the list is one entry shorter than the
// enumeration.
int CCascCorrExtPropertiesDlg::FunctionAtPosition(int position) {
  if (position < 0 || position > AF_GELU - 1)
    return -1;
  return position > 4 ? position + 1 : position;
}

// Tests the fields in a fixed order and returns the id of the first one out of range, so with
// several bad values only one is reported at a time. 0 means that none of the four checks failed.
int CCascCorrExtPropertiesDlg::FindInvalidControl() const {
  if (m_candidateCount < kCandidateCountLow || m_candidateCount > kCandidateCountHigh)
    return kIdCandidateCount;
  if (m_maxCandidates < kMaxCandidatesLow || m_maxCandidates > kMaxCandidatesHigh)
    return kIdMaxCandidates;
  if (m_corrTime < kTimeLow || m_corrTime > kTimeHigh)
    return kIdCorrTime;
  if (m_errTime < kTimeLow || m_errTime > kTimeHigh)
    return kIdErrTime;
  return 0;
}

// Opens the dialog that fits m_algorithmKind, which ToDialog of the teacher has set. The result
// lands in this dialog model, not in the teacher; the teacher takes it over in FromDialog once the
// outer dialog is accepted too. False means no port or no OK, and the model is then unchanged.
bool CCascCorrExtPropertiesDlg::EditAlgorithmParameters() {
  if (m_algorithmKind == kKindRProp) {
    IRPropDialogPort *port = GetRPropDialogPort();
    if (!port)
      return false;
    CRPropExtPropDlg dialog(m_rprop);
    if (!port->RunDialog(dialog))
      return false;
    m_rprop = dialog.m_params;
    return true;
  }
  IMomentumDialogPort *port = GetMomentumDialogPort();
  if (!port)
    return false;
  // The port edits local copies, so values it wrote before a cancel are dropped.
  double a1 = m_lastChangeFactor;
  double a2 = m_prevChangeFactor;
  if (!port->RunMomentumDialog(a1, a2))
    return false;
  m_lastChangeFactor = a1;
  m_prevChangeFactor = a2;
  return true;
}

ICascCorrDialogPort *GetCascCorrDialogPort() { return g_cascCorrDialogPort.load(); }

ICascCorrDialogPort *SetCascCorrDialogPort(ICascCorrDialogPort *port) {
  return g_cascCorrDialogPort.exchange(port);
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationBase: settings, record, dialog
//===----------------------------------------------------------------------===//

CCascadeCorrelationBase::CCascadeCorrelationBase() {
  m_targetNetError = 0.05;
  m_batch = true;
}

CCascadeCorrelationBase::~CCascadeCorrelationBase() = default;

// The record is the base teacher's part, then the derived teacher's parameters, then the cascade
// settings. Reading must follow the same order and integer widths as storing, since the fields
// carry no tags.
void CCascadeCorrelationBase::Serialize(CArchive &ar) {
  CBPTeacher::Serialize(ar);
  SerializeAlgorithmParameters(ar);
  if (ar.IsStoring()) {
    ar << m_candidateCount << m_errorStableTime << m_errorStableTolerance << m_corrStableTime
       << m_corrStableTolerance << m_maxCandidates << uint8_t(m_candidateActFunc)
       << uint8_t(m_candidateSelfLinks ? 1 : 0) << m_candidateLearnRatePercent;
    return;
  }
  // Everything is read into locals first and assigned at the end, so an exception from a short
  // archive leaves the cascade settings as they were. The base and algorithm parts have been read
  // by then.
  uint8_t candidateCount = 0;
  int32_t errorTime = 0;
  int32_t corrTime = 0;
  uint16_t maxCandidates = 0;
  uint8_t actFunc = 0;
  uint8_t selfLinks = 0;
  ar >> candidateCount >> errorTime;
  const double errorTolerance = ReadCascadeReal(ar);
  ar >> corrTime;
  const double corrTolerance = ReadCascadeReal(ar);
  ar >> maxCandidates >> actFunc >> selfLinks;
  const double learnRate = ReadCascadeReal(ar);
  m_candidateCount = candidateCount;
  m_errorStableTime = errorTime;
  m_errorStableTolerance = errorTolerance;
  m_corrStableTime = corrTime;
  m_corrStableTolerance = corrTolerance;
  m_maxCandidates = maxCandidates;
  m_candidateActFunc = actFunc;
  m_candidateSelfLinks = selfLinks != 0;
  m_candidateLearnRatePercent = learnRate;
}

// Takes over the settings and the current phase, but not the candidates, the stability counters or
// the run arrays. A clone therefore holds no pointers to candidates of the teacher it came from.
void CCascadeCorrelationBase::CopyCascadeSettings(const CCascadeCorrelationBase &from) {
  CopyGradientSettings(from);
  m_outputPhase = from.m_outputPhase;
  m_candidateCount = from.m_candidateCount;
  m_errorStableTime = from.m_errorStableTime;
  m_errorStableTolerance = from.m_errorStableTolerance;
  m_corrStableTime = from.m_corrStableTime;
  m_corrStableTolerance = from.m_corrStableTolerance;
  m_maxCandidates = from.m_maxCandidates;
  m_candidateActFunc = from.m_candidateActFunc;
  m_candidateSelfLinks = from.m_candidateSelfLinks;
  m_candidateLearnRatePercent = from.m_candidateLearnRatePercent;
}

// Works on a copy held in the dialog model. Nothing reaches the teacher unless the dialog ends
// with OK and FindInvalidControl finds no bad value, so the settings change together or not at
// all.
void CCascadeCorrelationBase::EditExtendedProperties() {
  ICascCorrDialogPort *port = GetCascCorrDialogPort();
  if (!port)
    return;
  CCascCorrExtPropertiesDlg dialog;
  dialog.m_actFunc = m_candidateActFunc;
  dialog.m_candidateCount = m_candidateCount;
  dialog.m_maxCandidates = m_maxCandidates;
  dialog.m_selfLinks = m_candidateSelfLinks;
  dialog.m_corrTolerance = m_corrStableTolerance;
  dialog.m_corrTime = m_corrStableTime;
  dialog.m_learnRatePercent = m_candidateLearnRatePercent;
  dialog.m_errTolerance = m_errorStableTolerance;
  dialog.m_errTime = m_errorStableTime;
  ToDialog(dialog);
  if (!port->RunDialog(dialog) || dialog.FindInvalidControl() != 0)
    return;
  m_candidateActFunc = dialog.m_actFunc;
  // The range check has to come before these narrowing casts, as the dialog's numbers are wider
  // than the members.
  m_candidateCount = uint8_t(dialog.m_candidateCount);
  m_maxCandidates = uint16_t(dialog.m_maxCandidates);
  m_candidateSelfLinks = dialog.m_selfLinks;
  m_corrStableTolerance = dialog.m_corrTolerance;
  m_corrStableTime = int32_t(dialog.m_corrTime);
  m_candidateLearnRatePercent = dialog.m_learnRatePercent;
  m_errorStableTolerance = dialog.m_errTolerance;
  m_errorStableTime = int32_t(dialog.m_errTime);
  FromDialog(dialog);
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationBase: run state
//===----------------------------------------------------------------------===//

void CCascadeCorrelationBase::SetPhase(bool output) {
  m_outputPhase = output;
  m_calcOutputDeltas = output || CalcOutputDeltasInCandidatePhase();
}

// Teaching begins in the output phase with a reference error of 0. The tolerance band around 0 has
// no width, so the first run with an error above 0 sets the real reference. Clearing m_candidates
// drops pointers without deleting neurons.
void CCascadeCorrelationBase::PrepareTeaching() {
  SetPhase(true);
  m_errorStableCount = 0;
  m_candidateCycles = 0;
  m_candidatesPresent = false;
  m_referenceNetError = 0.0;
  m_bestCorrelation = 0.0;
  m_bestCandidate = -1;
  m_firstCandidateRun = false;
  m_candidates.clear();
  FreeRunArrays();
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void CCascadeCorrelationBase::FreeRunArrays() {
  for (auto *v : {&m_refCorrelation, &m_avgActivation, &m_activationSum, &m_correlation,
                  &m_outputError, &m_avgError, &m_errorSum, &m_corrSum})
    std::vector<double>().swap(*v);
  std::vector<uint32_t>().swap(m_corrStableCount);
  std::vector<int8_t>().swap(m_corrSign);
  m_sampleCount = 0;
}

// The two-dimensional arrays hold one row of outputs per candidate, at index c * outputs + k. With
// 3 outputs, candidate 2 and output 1 are at index 7. Signs start at +1 and are replaced by
// measured ones when a candidate run ends.
void CCascadeCorrelationBase::ResizeRunArrays(size_t outputs, size_t candidates) {
  m_corrStableCount.assign(candidates, 0);
  for (auto *v : {&m_refCorrelation, &m_avgActivation, &m_activationSum, &m_correlation})
    v->assign(candidates, 0.0);
  for (auto *v : {&m_outputError, &m_avgError, &m_errorSum})
    v->assign(outputs, 0.0);
  m_corrSum.assign(outputs * candidates, 0.0);
  m_corrSign.assign(outputs * candidates, int8_t(1));
  m_sampleCount = 0;
}

// Sizes by the output layer and the configured candidate count. CreateCandidates resizes if the
// lesson's outputs or the real number of candidates differ.
void CCascadeCorrelationBase::SizeRunArrays() {
  const size_t outputs = m_net ? m_net->GetOutputLayer().GetCount() : 0;
  ResizeRunArrays(outputs, m_candidateCount);
}

// Clears what one lesson run adds up. Averages, signs and reference correlations stay, because the
// next run measures and trains against them.
void CCascadeCorrelationBase::ClearSums() {
  std::fill(m_errorSum.begin(), m_errorSum.end(), 0.0);
  std::fill(m_activationSum.begin(), m_activationSum.end(), 0.0);
  std::fill(m_corrSum.begin(), m_corrSum.end(), 0.0);
  m_sampleCount = 0;
}

// Must agree with the branch CollectOutputErrors takes: the lesson's output neurons when teaching
// from a lesson, otherwise the net's output layer. The lesson is locked while its list is read.
size_t CCascadeCorrelationBase::CurrentOutputCount() const {
  if (m_useLesson && m_lesson) {
    std::lock_guard lock(m_lesson->GetLock());
    return m_lesson->GetOutputNeurons().size();
  }
  return m_net ? m_net->GetOutputLayer().GetCount() : 0;
}

// Prefers the installed recording, but only if it has a document net, because callers dereference
// that net at once. Otherwise the result refers to the caller's own object, which must outlive its
// use.
ITeachRecording &CCascadeCorrelationBase::Recording(ITeachRecording &direct) const {
  ITeachRecording *installed = GetTeachRecording();
  if (installed && installed->GetDocumentNet())
    return *installed;
  return direct;
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationBase: teaching
//===----------------------------------------------------------------------===//

void CCascadeCorrelationBase::ApplyBatchChanges() {
  if (m_outputPhase)
    CBPTeacher::ApplyBatchChanges();
  else if (m_net)
    m_net->SyncTeachState(); // what the compiled plan keeps
}

int CCascadeCorrelationBase::BackPropagate() {
  if (m_outputPhase)
    return BackPropagateOutputPhase();
  return CandidatePhaseStep();
}

// Fills m_outputError with activation minus target for the current pattern and adds it to
// m_errorSum for the averages. Outputs beyond the available neurons get error 0, so no value from
// an earlier pattern is left in them.
void CCascadeCorrelationBase::CollectOutputErrors() {
  const size_t outputs = m_outputError.size();
  if (m_useLesson) {
    if (!m_lesson || !m_currentPattern)
      return;
    // The lesson is locked before the pattern; other code that takes both locks has to keep this
    // order to avoid a deadlock.
    std::lock_guard lessonLock(m_lesson->GetLock());
    std::lock_guard patternLock(m_currentPattern->GetLock());
    const std::vector<CNeuron *> &neurons = m_lesson->GetOutputNeurons();
    const size_t targets = m_currentPattern->GetOutputCount();
    const size_t count = std::min(outputs, neurons.size());
    for (size_t k = 0; k < count; ++k) {
      const CNeuron &n = *neurons[k];
      // An output without a target in the pattern is taught towards 0.0. If the target equals the
      // neuron's ignore value and that option is on, the error stays 0.
      const double t = k < targets ? m_currentPattern->GetOutput(int64_t(k)) : 0.0;
      double e = 0.0;
      if (!(n.m_useActIgnoreVal && t == n.m_actIgnoreVal))
        e = n.m_act - MapTarget(n, t);
      m_outputError[k] = e;
      m_errorSum[k] += e;
    }
    std::fill(m_outputError.begin() + std::ptrdiff_t(count), m_outputError.end(), 0.0);
    return;
  }
  const CNeuronLayer &layer = m_net->GetOutputLayer();
  const size_t count = std::min(outputs, layer.GetCount());
  for (size_t k = 0; k < count; ++k) {
    const CNeuron &n = *layer.GetNeuron(k);
    // Without a lesson, m_errorSignal stands in the place of the target.
    const double e = n.m_act - n.m_errorSignal;
    m_outputError[k] = e;
    m_errorSum[k] += e;
  }
  std::fill(m_outputError.begin() + std::ptrdiff_t(count), m_outputError.end(), 0.0);
}

// Handles one pattern of the candidate phase: it adds to the sums for averages and correlation,
// then to the candidates' weight and threshold accumulators. No weight changes here. The averages
// and signs come from the run before, which is why the first run after CreateCandidates does no
// more than sum activations and errors.
int CCascadeCorrelationBase::CandidatePhaseStep() {
  const size_t outputs = m_outputError.size();
  const size_t candidates = std::min(m_candidates.size(), m_activationSum.size());
  CollectOutputErrors();
  ++m_sampleCount;

  const bool first = m_firstCandidateRun;
  for (size_t c = 0; c < candidates; ++c) {
    const double v = m_candidates[c]->m_act;
    m_activationSum[c] += v;
    if (first)
      continue;
    // Covariance term per output: an activation of 0.8 with average 0.5 and an error of 0.2 with
    // average -0.1 add 0.3 * 0.3 = 0.09.
    const double dv = v - m_avgActivation[c];
    double *row = &m_corrSum[c * outputs];
    for (size_t k = 0; k < outputs; ++k)
      row[k] += dv * (m_outputError[k] - m_avgError[k]);
  }
  if (first)
    return TR_OK;

  double linkFactor = 0.0;
  double thresholdFactor = 0.0;
  GetCandidateFactors(linkFactor, thresholdFactor);
  for (size_t c = 0; c < candidates; ++c) {
    CNeuron &candidate = *m_candidates[c];
    // A candidate that got no input links has nothing to train, though its activation and
    // correlation are still counted above.
    if (candidate.m_inputLinks.empty())
      continue;
    bool valid = false;
    const double d = candidate.GetActivationDerivative(valid);
    if (!valid)
      return TR_ACT_FUNC_NOT_SUPPORTED;
    const int8_t *sign = &m_corrSign[c * outputs];
    // Each output's error deviation is weighted by the sign of its last measured correlation, so
    // outputs with negative correlation pull the other way. Times the derivative this gives f, the
    // common factor of the link and threshold terms. The teacher's factors set direction and
    // scale.
    double s = 0.0;
    for (size_t k = 0; k < outputs; ++k)
      s += double(sign[k]) * (m_outputError[k] - m_avgError[k]);
    const double f = s * d;
    for (CLink *link : candidate.m_inputLinks) {
      if (!link->m_locked)
        link->SetWeightDeltaSum(link->GetWeightDeltaSum() + (linkFactor * (f * DeliveredValue(*link))));
    }
    if (!candidate.m_locked)
      candidate.m_thresDeltaSum += thresholdFactor * f;
  }
  return TR_OK;
}

int CCascadeCorrelationBase::OnLessonRunDone(int n) {
  (void)n;
  if (!m_net)
    return TR_OK;
  return m_outputPhase ? OutputPhaseRunDone() : CandidatePhaseRunDone();
}

// Counts runs in which the net error stays within a percentage band around the reference. With
// reference 0.2 and tolerance 1 the band is 0.198 to 0.202. The reference moves only when the
// error leaves the band, so a slow drift adds up and finally restarts the count.
int CCascadeCorrelationBase::OutputPhaseRunDone() {
  const double e = m_net->GetNetError();
  const double reference = m_referenceNetError;
  const double tolerance = reference * m_errorStableTolerance * 0.01;
  if (e < reference - tolerance || e > reference + tolerance) {
    m_referenceNetError = e;
    m_errorStableCount = 0;
    return TR_OK;
  }
  // Stops at the maximum instead of wrapping to 0, which would make a long stable phase look new.
  if (m_errorStableCount < std::numeric_limits<uint32_t>::max())
    ++m_errorStableCount;
  if (int64_t(m_errorStableCount) < int64_t(m_errorStableTime))
    return TR_OK;
  // The limit counts growth cycles, not single candidates: a cycle with 8 candidates counts once.
  if (m_candidateCycles >= m_maxCandidates)
    return TR_MAX_NEURONS_ADDED;
  // The sums are cleared after the candidates exist, because CreateCandidates may resize the
  // arrays. The first-run flag holds back correlation and training until averages are known.
  CreateCandidates();
  SetPhase(false);
  m_firstCandidateRun = true;
  ClearSums();
  return TR_OK;
}

// Ends a candidate run: trains the candidates, renews averages, signs and correlations, then
// checks whether the best candidate has settled.
int CCascadeCorrelationBase::CandidatePhaseRunDone() {
  const size_t candidates = std::min(m_candidates.size(), m_activationSum.size());
  if (candidates == 0) {
    // An empty candidate set (size 0): nothing to train or install; the
    // cycle is spent and teaching goes on in the output phase.
    InstallCandidate(-1);
    SetPhase(true);
    m_referenceNetError = 0.0;
    m_bestCandidate = -1;
    m_errorStableCount = 0;
    ClearSums();
    return TR_OK;
  }
  // The step uses accumulators built with the old signs and averages, so it comes before these are
  // replaced. In the first run CandidatePhaseStep has added nothing to them.
  for (size_t c = 0; c < candidates; ++c)
    TrainCandidate(*m_candidates[c]);

  const size_t outputs = m_errorSum.size();
  const double samples = double(m_sampleCount);
  for (size_t k = 0; k < outputs; ++k)
    m_avgError[k] = m_sampleCount ? m_errorSum[k] / samples : 0.0;
  for (size_t c = 0; c < candidates; ++c)
    m_avgActivation[c] = m_sampleCount ? m_activationSum[c] / samples : 0.0;

  // Starting from candidate 0 keeps the index valid even if all correlations are 0, as they are
  // after the first run. The strict comparison lets the lower index win a tie.
  m_bestCorrelation = 0.0;
  m_bestCandidate = 0;
  for (size_t c = 0; c < candidates; ++c) {
    const double *row = &m_corrSum[c * outputs];
    int8_t *sign = &m_corrSign[c * outputs];
    double s = 0.0;
    for (size_t k = 0; k < outputs; ++k) {
      // The correlation is the sum of magnitudes over the outputs: a row of 0.3 and -0.2 gives
      // signs +1 and -1 and the value 0.5. The signs steer training in the next run.
      sign[k] = row[k] >= 0.0 ? 1 : -1;
      s += std::fabs(row[k]);
    }
    m_correlation[c] = s;
    if (s > m_bestCorrelation) {
      m_bestCorrelation = s;
      m_bestCandidate = int(c);
    }
  }

  // Each candidate has its own reference and count, with the same percentage band as the net
  // error. The count is capped at the required time, so it can't overflow. A time of 0 or less
  // gives cap 0, which the test below meets at once.
  const uint32_t cap = uint32_t(std::max<int32_t>(m_corrStableTime, 0));
  for (size_t c = 0; c < candidates; ++c) {
    const double s = m_correlation[c];
    const double r = m_refCorrelation[c];
    const double tolerance = r * m_corrStableTolerance * 0.01;
    if (s < r - tolerance || s > r + tolerance) {
      m_corrStableCount[c] = 0;
      m_refCorrelation[c] = s;
    } else {
      m_corrStableCount[c] = std::min(m_corrStableCount[c] + 1, cap);
    }
  }
  ClearSums();

  // After the first run the correlations are still 0 and count as stable. Without this return a
  // stable time of 1 would install candidate 0 before any correlation was measured.
  if (m_firstCandidateRun) {
    m_firstCandidateRun = false;
    return TR_OK;
  }
  // Only the best candidate has to be stable. Resetting the reference error to 0 lets the next
  // output run set a new one for the grown net.
  if (int64_t(m_corrStableCount[size_t(m_bestCandidate)]) >= int64_t(m_corrStableTime)) {
    InstallCandidate(m_bestCandidate);
    SetPhase(true);
    m_referenceNetError = 0.0;
    m_bestCandidate = -1;
    m_errorStableCount = 0;
  }
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationBase: candidates
//===----------------------------------------------------------------------===//

CPoint CCascadeCorrelationBase::CandidatePosition(size_t index) const {
  CNeuronNet &net = *m_net;
  const int64_t hidden = int64_t(net.GetHiddenLayerCount());
  const int64_t reference = net.GetOutputLayer().IsEmpty() ? hidden - 2 : hidden - 1;
  const bool inputReference = reference < 0 || reference >= hidden;
  const CNeuronList &list =
      inputReference ? net.GetInputLayer() : net.GetHiddenLayer(size_t(reference));
  int64_t x0 = CNeuron::kCanvasMax;
  int64_t y0 = 0;
  if (!list.IsEmpty()) {
    x0 = std::numeric_limits<int64_t>::max();
    for (CObject *element : list) {
      const CPoint p = static_cast<CNeuron *>(element)->m_position;
      x0 = std::min<int64_t>(x0, p.x);
      y0 = std::max<int64_t>(y0, p.y);
    }
  }
  const int64_t w = GetNeuronDefaults().width;
  const int64_t x = x0 + w + int64_t(0.25 * double(w) * double(index));
  const int64_t y = y0 + (inputReference ? 2 * w : w);
  return CPoint(int32_t(std::min<int64_t>(x, CNeuron::kCanvasMax)),
                int32_t(std::min<int64_t>(y, CNeuron::kCanvasMax)));
}

// The caller owns the link until a neuron accepts it. It starts unlocked, with a random weight and
// empty accumulators, so nothing carries over into its first step.
CLink *CCascadeCorrelationBase::NewRuleLink() const {
  auto *link = new CLink;
  link->m_locked = false;
  link->CLink::SetValue(RandomHalf());
  link->SetRpropGradient(0.0);
  link->SetWeightDeltaSum(0.0);
  link->SetRpropUpdate(GetNewElementStep());
  return link;
}

// Links every permitted source to every target that accepts. A link is attached to its source
// first and then offered to the targets in turn; after each acceptance a fresh one is made for the
// rest. If A refuses and B and C accept, the first link goes to B and a second to C. Accepted
// links are appended to the list for recording.
void CCascadeCorrelationBase::ConnectByRule(const std::vector<CNeuron *> &sources,
                                            const std::vector<CNeuron *> &targets,
                                            std::vector<CLink *> &links) const {
  for (CNeuron *source : sources) {
    if (!source->m_allowTeacherOutputConnect || source->m_neuronType == NT_OUTPUT)
      continue;
    CLink *link = NewRuleLink();
    if (!source->AddOutputLink(link)) {
      delete link;
      continue;
    }
    for (size_t i = 0; i < targets.size() && link; ++i) {
      if (!targets[i]->AddInputLink(link))
        continue; // offered to the next target
      links.push_back(link);
      link = nullptr;
      if (i + 1 < targets.size()) {
        // Made only if targets remain. If the source refuses it, the null pointer ends the loop
        // for this source.
        link = NewRuleLink();
        if (!source->AddOutputLink(link)) {
          delete link;
          link = nullptr;
        }
      }
    }
    if (link) {
      // No target took it.
      source->RemoveOutputLink(link);
      delete link;
    }
  }
}

// Adds the candidates in two rounds, neurons first and links second, with a structure analysis
// after each, because the layer lists read in between must be current. The cycle is counted even
// if the candidate count is 0, so empty cycles also run into the limit.
void CCascadeCorrelationBase::CreateCandidates() {
  CNeuronNet &net = *m_net;
  CDirectTeachRecording direct(HoldingNet(net));
  ITeachRecording &recording = Recording(direct);
  CNeuronNet &document = *recording.GetDocumentNet();
  CTeachStructureChange change(recording);

  // The outputs of the samples, counted before the net changes.
  const size_t outputs = CurrentOutputCount();
  ++m_candidateCycles;
  m_candidates.clear();
  const std::string name =
      std::string(g_cascadeNeuronPrefix) + " " + std::to_string(net.GetHiddenLayerCount() + 1);
  for (size_t i = 0; i < m_candidateCount; ++i) {
    auto *candidate = new CNeuron;
    // A candidate is a hidden neuron whatever kind new neurons default to:
    // an input neuron would refuse every link and an output neuron would
    // join the net's outputs.
    candidate->m_neuronType = NT_HIDDEN;
    candidate->m_actFunc = uint8_t(m_candidateActFunc);
    candidate->m_act = 0.0;
    candidate->m_name = name;
    candidate->SetValue(RandomHalf());
    candidate->m_locked = false;
    candidate->m_displayAct = false;
    candidate->m_allowTeacherOutputConnect = true;
    candidate->m_rpropGradient = 0.0;
    candidate->m_rpropUpdate = GetNewElementStep();
    candidate->m_thresDeltaSum = 0.0;
    candidate->m_position = CandidatePosition(i);
    m_candidates.push_back(candidate);
  }
  // Remembered now for InstallCandidate, which can't compute it later.
  m_installPosition = m_candidates.empty() ? CandidatePosition(0) : m_candidates[0]->m_position;
  recording.TeachAddNeurons(m_candidates);
  document.AnalyseStructure(nullptr, false);
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);

  // Input, context and all hidden neurons may feed a candidate, so units installed earlier become
  // inputs of later ones. Removing the candidates from the list keeps them from feeding each
  // other; self-links are added separately below.
  std::vector<CNeuron *> sources;
  AppendNeurons(net.GetInputLayer(), sources);
  AppendNeurons(net.GetContextList(), sources);
  for (size_t h = 0; h < net.GetHiddenLayerCount(); ++h)
    AppendNeurons(net.GetHiddenLayer(h), sources);
  // The candidates are in no layer list yet (they have no links).
  sources.erase(std::remove_if(sources.begin(), sources.end(),
                               [this](CNeuron *n) {
                                 return std::find(m_candidates.begin(), m_candidates.end(), n) !=
                                        m_candidates.end();
                               }),
                sources.end());
  std::vector<CLink *> links;
  ConnectByRule(sources, m_candidates, links);
  if (m_candidateSelfLinks)
    for (CNeuron *candidate : m_candidates)
      ConnectByRule({candidate}, {candidate}, links);
  recording.TeachAddLinks(links);
  document.AnalyseStructure(nullptr, false);

  // A relation's sub-net takes the candidates and their links into its
  // lists (a net holds them already).
  net.AddNeurons(m_candidates);
  net.SetRandomizeRequest(false);
  m_candidatesPresent = true;
  // ResizeRunArrays also resets the counts and references. If the sizes already fit, the two fills
  // below do it, since values of the last cycle belong to deleted candidates.
  if (m_errorSum.size() != outputs || m_activationSum.size() != m_candidates.size())
    ResizeRunArrays(outputs, m_candidates.size());
  std::fill(m_corrStableCount.begin(), m_corrStableCount.end(), 0u);
  std::fill(m_refCorrelation.begin(), m_refCorrelation.end(), 0.0);
  m_bestCorrelation = 0.0;
}

// Keeps the candidate with index best and removes the rest; -1 removes them all. Used at the end
// of a cycle and, through OnTeachEnd, when teaching stops in the middle of one.
void CCascadeCorrelationBase::InstallCandidate(int best) {
  CNeuronNet &net = *m_net;
  CDirectTeachRecording direct(HoldingNet(net));
  ITeachRecording &recording = Recording(direct);
  CNeuronNet &document = *recording.GetDocumentNet();
  CTeachStructureChange change(recording);
  const bool subNet = &net != &document;

  CNeuron *installed =
      (best >= 0 && size_t(best) < m_candidates.size()) ? m_candidates[size_t(best)] : nullptr;
  std::vector<CNeuron *> rejected;
  std::vector<CLink *> rejectedLinks;
  for (CNeuron *candidate : m_candidates) {
    if (candidate == installed)
      continue;
    rejected.push_back(candidate);
    // Input links cover all links of a rejected candidate: it feeds no other neuron yet, and a
    // self-link is among its inputs as well. They are copied because unlinking changes the
    // neurons' own lists.
    rejectedLinks.insert(rejectedLinks.end(), candidate->m_inputLinks.begin(),
                         candidate->m_inputLinks.end());
  }
  for (CLink *link : rejectedLinks) {
    if (link->m_sourceNeuron)
      link->m_sourceNeuron->RemoveOutputLink(link);
    if (link->m_targetNeuron)
      link->m_targetNeuron->RemoveInputLink(link);
  }
  if (!rejected.empty()) {
    recording.TeachRemoveLinks(rejectedLinks);
    recording.TeachRemoveNeurons(rejected);
    document.AnalyseStructure(nullptr, false);
    if (subNet) {
      // The trained sub-net lists the candidates too (unless the analysis
      // rebuilt it already).
      for (CLink *link : rejectedLinks)
        net.RemoveElement(link);
      for (CNeuron *candidate : rejected)
        net.RemoveElement(candidate);
    }
    // Deletion comes last, after the recording, the analysis and the sub-net have let go of the
    // elements. Links go before the neurons they point to.
    for (CLink *link : rejectedLinks)
      delete link;
    for (CNeuron *candidate : rejected)
      delete candidate;
  }
  // A sub-net whose lists lost elements rebuilds them before they are read.
  if (subNet && !net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);

  if (installed) {
    // The place of candidate 0, computed before the candidates joined the
    // net: once analysed they form a hidden layer of their own, and a
    // position computed from that layer would lie beside them.
    installed->m_position = m_installPosition;
    // Freezes the neuron and its input side, self-link included, so later output phases leave what
    // it learned alone. The new links to the outputs are created unlocked and are trained.
    installed->m_locked = true;
    for (CLink *link : installed->m_inputLinks)
      link->m_locked = true;
    // The outputs of the trained net. A sub-net lists a candidate, which
    // feeds no member yet, among its outputs: no candidate is one.
    std::vector<CNeuron *> outputs;
    AppendNeurons(net.GetOutputLayer(), outputs);
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [this](CNeuron *n) {
                                   return std::find(m_candidates.begin(), m_candidates.end(), n) !=
                                          m_candidates.end();
                                 }),
                  outputs.end());
    std::vector<CLink *> links;
    ConnectByRule({installed}, outputs, links);
    recording.TeachAddLinks(links);
  }
  document.AnalyseStructure(nullptr, false);
  if (subNet) {
    // The grown neuron and its links stay in the sub-net (nothing to add
    // when the relation's check took them in again).
    if (installed)
      net.AddNeurons({installed});
    if (!net.IsStructureValid())
      net.AnalyseStructure(nullptr, false);
  }
  net.SetRandomizeRequest(false);
  m_candidates.clear();
  m_candidatesPresent = false;
}

// If teaching stops during a candidate phase, the unfinished candidates are taken out so that none
// remain in the net. The wait lets the view catch up with the removal, but gives up after the
// timeout.
void CCascadeCorrelationBase::OnTeachEnd() {
  if (m_candidatesPresent && m_net) {
    InstallCandidate(-1);
    if (PostTeachViewUpdate())
      g_teachViewAckEvent.Wait(kViewAckTimeoutMs);
  }
  FreeRunArrays();
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationRPropTeacher
//===----------------------------------------------------------------------===//

CCascadeCorrelationRPropTeacher::CCascadeCorrelationRPropTeacher() {
  m_name = "Cascade Correlation RPROP";
}

CCascadeCorrelationRPropTeacher::~CCascadeCorrelationRPropTeacher() = default;

void CCascadeCorrelationRPropTeacher::SerializeAlgorithmParameters(CArchive &ar) {
  kv_rprop::SerializeParams(ar, m_params);
}

std::string CCascadeCorrelationRPropTeacher::GetTypeName() const {
  return "Cascade Correlation RPROP (Full loopback support)";
}

std::unique_ptr<CTeacher> CCascadeCorrelationRPropTeacher::Clone() const {
  auto clone = std::make_unique<CCascadeCorrelationRPropTeacher>();
  clone->CopyCascadeSettings(*this);
  clone->m_params = m_params;
  return clone;
}

void CCascadeCorrelationRPropTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_rprop::ApplyBatch(list, m_params);
}

// One accumulation rule serves all modes here, unlike the momentum teacher below, which chooses
// between a batch and an online rule.
int CCascadeCorrelationRPropTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  kv_rprop::SAccumulationRule rule;
  return WalkNeuron<true>(*neuron, pass, rule);
}

int CCascadeCorrelationRPropTeacher::CalcOutputDeltas() {
  return OutputDeltasWith(kv_rprop::SAccumulationRule{});
}

int CCascadeCorrelationRPropTeacher::BackPropagateOutputPhase() {
  return FullBackPropagateWith(kv_rprop::SAccumulationRule{}, false, false);
}

// Sets every element back to the initial RPROP step size, besides sizing the run arrays.
void CCascadeCorrelationRPropTeacher::ResetNeuronTemporaries() {
  SizeRunArrays();
  if (CNeuronNet *net = m_net)
    kv_rprop::ResetElements(*net, m_params.initialStep);
}

void CCascadeCorrelationRPropTeacher::TrainCandidate(CNeuron &candidate) {
  kv_rprop::ThresholdStep(candidate, m_params, false);
  for (CLink *link : candidate.m_inputLinks)
    kv_rprop::WeightStep(*link, m_params, false);
}

// No learn rate enters: the accumulators take the plain negated term, and the step size comes from
// the RPROP parameters.
void CCascadeCorrelationRPropTeacher::GetCandidateFactors(double &link, double &threshold) const {
  link = -1.0;
  threshold = -1.0;
}

// The kind set here decides which parameter dialog EditAlgorithmParameters opens.
void CCascadeCorrelationRPropTeacher::ToDialog(CCascCorrExtPropertiesDlg &dialog) const {
  dialog.m_algorithmKind = CCascCorrExtPropertiesDlg::kKindRProp;
  dialog.m_rprop = m_params;
}

void CCascadeCorrelationRPropTeacher::FromDialog(const CCascCorrExtPropertiesDlg &dialog) {
  m_params = dialog.m_rprop;
}

//===----------------------------------------------------------------------===//
// CCascadeCorrelationTeacher
//===----------------------------------------------------------------------===//

CCascadeCorrelationTeacher::CCascadeCorrelationTeacher() { m_name = "Cascade Correlation BP"; }

CCascadeCorrelationTeacher::~CCascadeCorrelationTeacher() = default;

void CCascadeCorrelationTeacher::SerializeAlgorithmParameters(CArchive &ar) {
  SerializeMomentumFactors(ar, m_lastChangeFactor, m_prevChangeFactor);
}

std::string CCascadeCorrelationTeacher::GetTypeName() const {
  return "Cascade Correlation BP (Full loopback support)";
}

std::unique_ptr<CTeacher> CCascadeCorrelationTeacher::Clone() const {
  auto clone = std::make_unique<CCascadeCorrelationTeacher>();
  clone->CopyCascadeSettings(*this);
  clone->m_lastChangeFactor = m_lastChangeFactor;
  clone->m_prevChangeFactor = m_prevChangeFactor;
  return clone;
}

void CCascadeCorrelationTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_bp::ApplyMomentumBatch(list, m_lastChangeFactor, m_prevChangeFactor);
}

int CCascadeCorrelationTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  return ProcessNeuronByMode<true>(*neuron, pass, kv_bp::SBatchRule{m_learnRate},
                                   kv_bp::MomentumRuleOf(*this));
}

int CCascadeCorrelationTeacher::CalcOutputDeltas() {
  return OutputDeltasByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::MomentumRuleOf(*this));
}

int CCascadeCorrelationTeacher::BackPropagateOutputPhase() {
  return FullBackPropagateByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::MomentumRuleOf(*this),
                                 true);
}

// The candidate rate is a percentage of the learn rate: 50 percent of 0.2 gives 0.1. It is
// computed here, so a learn rate changed later takes effect for candidates only after the next
// reset.
void CCascadeCorrelationTeacher::ResetNeuronTemporaries() {
  SizeRunArrays();
  m_candidateLearnRate = m_candidateLearnRatePercent * m_learnRate * 0.01;
  CTeacher::ResetNeuronTemporaries();
}

// Applies one momentum step per lesson run, whatever the batch setting. With a1 0.5, a2 0.3, last
// change 0.02, previous change 0.01 and accumulator 0.04, the change is 0.003 + 0.01 + 0.04 =
// 0.053. The accumulators are then zeroed, or the next run would apply them again.
void CCascadeCorrelationTeacher::TrainCandidate(CNeuron &candidate) {
  const double a1 = m_lastChangeFactor;
  const double a2 = m_prevChangeFactor;
  candidate.ChangeThreshold(a2 * candidate.m_prevThresDelta + a1 * candidate.m_lastThresDelta +
                            candidate.m_thresDeltaSum);
  candidate.m_thresDeltaSum = 0.0;
  for (CLink *link : candidate.m_inputLinks) {
    link->ChangeWeight(a1 * link->GetLastWeightDelta() + a2 * link->GetPrevWeightDelta() +
                       link->GetWeightDeltaSum());
    link->SetWeightDeltaSum(0.0);
  }
}

// Link and threshold get opposite signs, as in the kv_bp rules, where the threshold term is
// subtracted.
void CCascadeCorrelationTeacher::GetCandidateFactors(double &link, double &threshold) const {
  link = m_candidateLearnRate;
  threshold = -m_candidateLearnRate;
}

void CCascadeCorrelationTeacher::ToDialog(CCascCorrExtPropertiesDlg &dialog) const {
  dialog.m_algorithmKind = CCascCorrExtPropertiesDlg::kKindBackProp;
  dialog.m_lastChangeFactor = m_lastChangeFactor;
  dialog.m_prevChangeFactor = m_prevChangeFactor;
}

void CCascadeCorrelationTeacher::FromDialog(const CCascCorrExtPropertiesDlg &dialog) {
  m_lastChangeFactor = dialog.m_lastChangeFactor;
  m_prevChangeFactor = dialog.m_prevChangeFactor;
}
