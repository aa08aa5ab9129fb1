//===- RPropTeacher.cpp - Resilient propagation ---------------------------===//

#include "training/RPropTeacher.h"

#include "core/NeuronList.h"
#include "platform/Archive.h"
#include "platform/UiService.h"
#include "training/RPropLinkSteps.h"

#include <algorithm>
#include <atomic>

// Trains by per-element step sizes, using only the sign of a gradient summed over a pass. The walk
// methods hand the accumulation rule to the base class, which fills the accumulators in neurons
// and links. Afterwards either ApplyBatch steps thresholds and links together, or the compiled
// plan steps its own links while ApplyBatchThresholdsInPlan does the thresholds. Previous
// gradients and step sizes stay in the net between passes, so ResetElements has to prepare them
// before the first update of a net without valid teacher state.
KV_IMPLEMENT_SERIAL(CRPropTeacher, CBPTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)

namespace {

std::atomic<IRPropDialogPort *> g_rpropDialogPort{nullptr};

// Both bounds are included, and a NaN fails both comparisons, so it counts as out of range.
bool RPropInRange(double value, double low, double high) { return value >= low && value <= high; }

} // namespace

//===----------------------------------------------------------------------===//
// Dialog model
//===----------------------------------------------------------------------===//

int CRPropExtPropDlg::FindInvalidControl() const {
  const SRPropParams &p = m_params;
  if (!RPropInRange(p.initialStep, kInitialStepLow, kInitialStepHigh))
    return kIdInitialStep;
  if (!RPropInRange(p.minStep, kMinStepLow, kMinStepHigh))
    return kIdMinStep;
  if (!RPropInRange(p.maxStep, kMaxStepLow, kMaxStepHigh))
    return kIdMaxStep;
  if (!RPropInRange(p.etaPlus, kEtaPlusLow, kEtaPlusHigh))
    return kIdEtaPlus;
  if (!RPropInRange(p.etaMinus, kEtaMinusLow, kEtaMinusHigh))
    return kIdEtaMinus;
  return 0;
}

bool CRPropExtPropDlg::CheckOnOK() const {
  const char *const caption = "Dialog Data Error";
  // The comparison is negated so that a NaN is refused too. Equal steps are refused here, while an
  // initial step equal to the maximum passes the next check.
  if (!(m_params.maxStep > m_params.minStep)) {
    GetUiService().MessageBox("Maximum Delta must be higher than Minimum Delta!", caption,
                              MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!(m_params.maxStep >= m_params.initialStep)) {
    GetUiService().MessageBox("Initial Delta must be smaller than or equal to Maximum Delta!",
                              caption, MB_OK | MB_ICONWARNING);
    return false;
  }
  return true;
}

IRPropDialogPort *GetRPropDialogPort() { return g_rpropDialogPort.load(); }

IRPropDialogPort *SetRPropDialogPort(IRPropDialogPort *port) {
  // The exchange swaps the port and fetches the old one in a single atomic step, so a caller can
  // put the previous port back later.
  return g_rpropDialogPort.exchange(port);
}

//===----------------------------------------------------------------------===//
// CRPropTeacher
//===----------------------------------------------------------------------===//

CRPropTeacher::CRPropTeacher() {
  m_name = "RPROP";
  m_batch = true;
  m_learnRate = 0.0;
  m_patternSelect = RAND_ORDER;
}

CRPropTeacher::~CRPropTeacher() = default;

void CRPropTeacher::Serialize(CArchive &ar) {
  // The base record comes first; this order is the file format.
  CBPTeacher::Serialize(ar);
  kv_rprop::SerializeParams(ar, m_params);
}

std::string CRPropTeacher::GetTypeName() const { return "RPROP (Full loopback support)"; }

void CRPropTeacher::EditExtendedProperties() {
  IRPropDialogPort *port = GetRPropDialogPort();
  if (!port)
    return;
  // The dialog edits a copy, so cancelling leaves the teacher's parameters untouched.
  CRPropExtPropDlg dialog(m_params);
  if (port->RunDialog(dialog))
    m_params = dialog.m_params;
}

std::unique_ptr<CTeacher> CRPropTeacher::Clone() const {
  auto clone = std::make_unique<CRPropTeacher>();
  // Step sizes and previous gradients are not copied, as they belong to the net and not to the
  // teacher.
  clone->CopyGradientSettings(*this);
  clone->m_params = m_params;
  return clone;
}

int CRPropTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  kv_rprop::SAccumulationRule rule;
  return WalkNeuron<true>(*neuron, pass, rule);
}

int CRPropTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return WalkListFastOr(list, writesShared, BR_SUBTRACT_GRADIENT, 0.0,
                        kv_rprop::SAccumulationRule{});
}

bool CRPropTeacher::TeachPatternBlock(const int64_t *indices, size_t count, int &result) {
  return TeachBlockWith(indices, count, BR_SUBTRACT_GRADIENT, 0.0, result);
}

int CRPropTeacher::CalcOutputDeltas() { return OutputDeltasWith(kv_rprop::SAccumulationRule{}); }

int CRPropTeacher::BackPropagate() {
  // The rules write only the elements' own accumulators: the pool may run.
  return FullBackPropagateWith(kv_rprop::SAccumulationRule{}, false, false);
}

void CRPropTeacher::ResetNeuronTemporaries() {
  if (CNeuronNet *net = m_net)
    kv_rprop::ResetElements(*net, m_params.initialStep);
}

void CRPropTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_rprop::ApplyBatch(list, m_params);
}

bool CRPropTeacher::GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const {
  // The parameters are captured by value: a step handed out earlier keeps its old values when
  // m_params is edited later.
  step = [params = m_params](const SWalkedLinks &links) {
    kv_rprop::StepWalkedLinks(links, params);
  };
  return true;
}

void CRPropTeacher::ApplyBatchThresholdsInPlan(CNeuronList &list) {
  const SRPropParams params = m_params;
  for (CObject *element : list) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    // This is the threshold half of ApplyBatch and must skip the same neurons, or the two update
    // paths would train differently.
    if (!n.m_teachExcluded && n.m_neuronType != NT_INPUT)
      kv_rprop::ThresholdStep(n, params, true);
  }
}

//===----------------------------------------------------------------------===//
// Shared RPROP operations
//===----------------------------------------------------------------------===//

namespace kv_rprop {

// UpdateStep rewrites the stored gradient and step size in place. With the default etas, previous
// gradient 0.2, G 0.3 and step 0.1, the step grows to 0.12 and the threshold rises by 0.12. With G
// -0.3 the step shrinks to 0.05, the last change is undone and the stored gradient becomes 0, so
// the next update moves by 0.05 without growing.
void ThresholdStep(CNeuron &n, const SRPropParams &params, bool moveOnZero) {
  const double g = n.m_thresDeltaSum;
  if (CRPropTeacher::UpdateStep(params, g, n.m_rpropGradient, n.m_rpropUpdate) ==
      CRPropTeacher::EStepAction::Move) {
    const double s = n.m_rpropUpdate;
    // The threshold moves with the sign of G, unlike a weight, because its accumulator holds the
    // negative gradient.
    if (g != 0.0 || moveOnZero)
      n.ChangeThreshold(g > 0.0 ? s : (g < 0.0 ? -s : 0.0));
  } else {
    n.UndoThresholdChange();
  }
  // Cleared after a move and after a backtrack alike, otherwise the next pass would add to a sum
  // already used.
  n.m_thresDeltaSum = 0.0;
}

void WeightStep(CLink &link, const SRPropParams &params, bool moveOnZero) {
  WeightStepOf(link, params, moveOnZero);
}

void ApplyBatch(CNeuronList &list, const SRPropParams &params) {
  for (CObject *element : list) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    // Skips the neuron's outgoing links as well as its threshold.
    if (n.m_teachExcluded)
      continue;
    if (n.m_neuronType != NT_INPUT)
      ThresholdStep(n, params, true);
    // Links are reached through their source neuron, so input neurons must get this far although
    // their thresholds are not stepped.
    for (CLink *link : n.m_outputLinks)
      WeightStep(*link, params, true);
  }
}

void ResetElements(CNeuronNet &net, double initialStep) {
  net.ResetFastWalks(); // the plan's accumulators go back into the links
  const bool keepState = net.m_teacherStateValid;
  for (CNeuron *n : net.GetNeurons()) {
    // Valid teacher state keeps the learned step sizes, so training goes on where it stopped.
    // Otherwise the zero gradient makes the first product 0, and the first update moves by exactly
    // initialStep.
    if (!keepState) {
      n->m_rpropGradient = 0.0;
      n->m_rpropUpdate = initialStep;
    }
    // Cleared even when the state is kept, since leftovers of an unfinished pass would distort the
    // next sum.
    n->m_thresDeltaSum = 0.0;
  }
  for (CLink *link : net.GetLinks()) {
    if (!keepState) {
      link->SetRpropGradient(0.0);
      link->SetRpropUpdate(initialStep);
    }
    link->SetWeightDeltaSum(0.0);
    link->m_inputBlocked = false;
  }
}

void SerializeParams(CArchive &ar, SRPropParams &params) {
  if (ar.IsStoring()) {
    ar << params.initialStep << params.minStep << params.maxStep << params.etaPlus
       << params.etaMinus;
    return;
  }
  SRPropParams read;
  // The values carry no tags, so the order must match the writing branch. A short archive throws
  // here, before the assignment below.
  ar >> read.initialStep >> read.minStep >> read.maxStep >> read.etaPlus >> read.etaMinus;
  params = read;
}

} // namespace kv_rprop
