//===- BackPropTeacher.cpp - Back-propagation with full loop-back ---------===//

#include "training/BackPropTeacher.h"

#include "core/NeuronList.h"
#include "platform/Archive.h"

#include <atomic>

// Trains nets by back-propagation through forward, backward and self-loop links, in a plain form
// and in a form with two momentum terms. For each pattern the output error terms are computed
// first, because the backward walk reads them from the link targets; m_batch decides in both steps
// whether a rule gathers changes or applies them at once. In batch mode both teachers gather the
// same scaled gradients, and momentum enters only when the kv_bp functions turn the sums into
// weight and threshold changes.
KV_IMPLEMENT_SERIAL(CBackPropTeacher, CBPTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CBackPropMomentumTeacher, CBPTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)

//===----------------------------------------------------------------------===//
// Batch application and shared helpers
//===----------------------------------------------------------------------===//

namespace kv_bp {

namespace {
/// The plain batch step of \p n's threshold.
void PlainThresholdStep(CNeuron &n) {
  // The sum is passed with its sign as it stands, since the batch rule subtracted lr * d while
  // gathering: lr 0.1 and d 0.5 contribute -0.05.
  n.ChangeThreshold(n.m_thresDeltaSum);
  // The batch rule adds onto this sum, so a value left here would be applied again with the next
  // batch.
  n.m_thresDeltaSum = 0.0;
}
} // namespace

void ApplyPlainBatch(CNeuronList &list) {
  for (CObject *element : list) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    if (n.m_teachExcluded)
      continue;
    // The backward walk gives input neurons no error term and so no threshold change, but their
    // outgoing links do gather gradients and are stepped below.
    if (n.m_neuronType != NT_INPUT)
      PlainThresholdStep(n);
    for (CLink *link : n.m_outputLinks)
      PlainWeightStep(*link);
  }
}

// Must select the same neurons as ApplyPlainBatch, because it replaces that function's threshold
// part when the plan steps the links.
void ApplyPlainBatchThresholds(CNeuronList &list) {
  for (CObject *element : list) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    if (!n.m_teachExcluded && n.m_neuronType != NT_INPUT)
      PlainThresholdStep(n);
  }
}

// CPlanLink presents entry i of the run as a link, so the plan path shares PlainWeightStep with
// ApplyPlainBatch and the two cannot drift apart.
void StepPlainWalkedLinks(const SWalkedLinks &links) {
  for (size_t i = 0; i < links.count; ++i) {
    CPlanLink link(links, i);
    PlainWeightStep(link);
  }
}

void ApplyMomentumBatch(CNeuronList &list, double a1, double a2) {
  for (CObject *element : list) {
    CNeuron &n = *static_cast<CNeuron *>(element);
    if (n.m_teachExcluded)
      continue;
    if (n.m_neuronType != NT_INPUT) {
      // With a1 0.5, a2 0.25, last change 0.2, previous change 0.4 and sum 0.1, the change is 0.1
      // + 0.1 + 0.1 = 0.3. Reordering the additions can alter the last bits of the result.
      n.ChangeThreshold(a2 * n.m_prevThresDelta + a1 * n.m_lastThresDelta + n.m_thresDeltaSum);
      n.m_thresDeltaSum = 0.0;
    }
    for (CLink *link : n.m_outputLinks) {
      link->ChangeWeight(a2 * link->GetPrevWeightDelta() + a1 * link->GetLastWeightDelta() +
                         link->GetWeightDeltaSum());
      link->SetWeightDeltaSum(0.0);
    }
  }
}

} // namespace kv_bp

namespace {
std::atomic<IMomentumDialogPort *> g_momentumDialogPort{nullptr};
} // namespace

IMomentumDialogPort *GetMomentumDialogPort() { return g_momentumDialogPort.load(); }

// Returns the port that was set before, so a caller can put it back; neither port is deleted here.
IMomentumDialogPort *SetMomentumDialogPort(IMomentumDialogPort *port) {
  return g_momentumDialogPort.exchange(port);
}

// When loading, the teacher record must have been read first, because g_teacherSchemaRead decides
// whether 16 bytes of doubles or 8 bytes of floats follow. The wrong width would also shift
// everything read after the factors.
void SerializeMomentumFactors(CArchive &ar, double &lastFactor, double &prevFactor) {
  if (ar.IsStoring()) {
    ar << lastFactor << prevFactor;
    return;
  }
  // Only schema 8 holds doubles; every other schema (older ones and the
  // unknown ones CTeacher reads with floats) holds floats.
  if (g_teacherSchemaRead.load() == CTeacher::kSchema) {
    double a1 = 0.0, a2 = 0.0;
    ar >> a1 >> a2;
    lastFactor = a1;
    prevFactor = a2;
    return;
  }
  float a1 = 0.0f, a2 = 0.0f;
  ar >> a1 >> a2;
  lastFactor = a1;
  prevFactor = a2;
}

void EditMomentumFactors(double &lastFactor, double &prevFactor) {
  IMomentumDialogPort *port = GetMomentumDialogPort();
  if (!port)
    return;
  // The dialog edits copies, so the factors stay unchanged when it returns false.
  double a1 = lastFactor;
  double a2 = prevFactor;
  if (!port->RunMomentumDialog(a1, a2))
    return;
  lastFactor = a1;
  prevFactor = a2;
}

//===----------------------------------------------------------------------===//
// CBackPropTeacher
//===----------------------------------------------------------------------===//

CBackPropTeacher::CBackPropTeacher() { m_name = "BP"; }
CBackPropTeacher::~CBackPropTeacher() = default;

void CBackPropTeacher::ApplyBatchChangesToList(CNeuronList &list) { kv_bp::ApplyPlainBatch(list); }

// This link step and ApplyBatchThresholdsInPlan together have to give the same result as
// ApplyBatchChangesToList.
bool CBackPropTeacher::GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const {
  step = kv_bp::StepPlainWalkedLinks;
  return true;
}

void CBackPropTeacher::ApplyBatchThresholdsInPlan(CNeuronList &list) {
  kv_bp::ApplyPlainBatchThresholds(list);
}

std::string CBackPropTeacher::GetTypeName() const { return "BP (Full loopback support)"; }

std::unique_ptr<CTeacher> CBackPropTeacher::Clone() const {
  auto clone = std::make_unique<CBackPropTeacher>();
  clone->CopyGradientSettings(*this);
  return clone;
}

int CBackPropTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  return ProcessNeuronByMode<true>(*neuron, pass, kv_bp::SBatchRule{m_learnRate},
                                   kv_bp::SPlainOnlineRule{m_learnRate});
}

int CBackPropTeacher::CalcOutputDeltas() {
  return OutputDeltasByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::SPlainOnlineRule{m_learnRate});
}

int CBPTeacher::WalkListBackProp(CNeuronList &list, bool writesShared, bool momentum) {
  // Batch mode is tested before momentum because gathering is the same for both teachers, which
  // lets the momentum teacher use the plan here too.
  if (m_batch)
    return WalkListFastOr(list, writesShared, BR_ADD_SCALED_GRADIENT, m_learnRate,
                          kv_bp::SBatchRule{m_learnRate});
  if (momentum)
    return ProcessLayer(list, false, writesShared);
  return WalkListFastOr(list, writesShared, BR_STEP_WEIGHT, m_learnRate,
                        kv_bp::SPlainOnlineRule{m_learnRate});
}

bool CBPTeacher::TeachBatchBlock(const int64_t *indices, size_t count, int &result) {
  // With m_batch off the && stops before TeachBlockWith, so nothing is taught and result is left
  // untouched.
  return m_batch && TeachBlockWith(indices, count, BR_ADD_SCALED_GRADIENT, m_learnRate, result);
}

bool CBackPropTeacher::TeachPatternBlock(const int64_t *indices, size_t count, int &result) {
  return TeachBatchBlock(indices, count, result);
}

bool CBackPropMomentumTeacher::TeachPatternBlock(const int64_t *indices, size_t count,
                                                 int &result) {
  return TeachBatchBlock(indices, count, result);
}

int CBackPropTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return WalkListBackProp(list, writesShared, false);
}

int CBackPropMomentumTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return WalkListBackProp(list, writesShared, true);
}

// The false lets the rule see every self-loop of an output neuron, not just its first.
int CBackPropTeacher::BackPropagate() {
  return FullBackPropagateByMode(kv_bp::SBatchRule{m_learnRate},
                                 kv_bp::SPlainOnlineRule{m_learnRate}, false);
}

//===----------------------------------------------------------------------===//
// CBackPropMomentumTeacher
//===----------------------------------------------------------------------===//

CBackPropMomentumTeacher::CBackPropMomentumTeacher() { m_name = "BP with Momentum"; }
CBackPropMomentumTeacher::~CBackPropMomentumTeacher() = default;

void CBackPropMomentumTeacher::Serialize(CArchive &ar) {
  // The base record has to come first: it precedes the factors in the archive, and loading it
  // settles the schema they are read with.
  CBPTeacher::Serialize(ar);
  SerializeMomentumFactors(ar, m_lastChangeFactor, m_prevChangeFactor);
}

void CBackPropMomentumTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_bp::ApplyMomentumBatch(list, m_lastChangeFactor, m_prevChangeFactor);
}

std::string CBackPropMomentumTeacher::GetTypeName() const {
  return "BP with Momentum (Full loopback support)";
}

void CBackPropMomentumTeacher::EditExtendedProperties() {
  EditMomentumFactors(m_lastChangeFactor, m_prevChangeFactor);
}

std::unique_ptr<CTeacher> CBackPropMomentumTeacher::Clone() const {
  auto clone = std::make_unique<CBackPropMomentumTeacher>();
  clone->CopyGradientSettings(*this);
  // CopyGradientSettings takes a CBPTeacher and cannot reach the momentum factors, so they are
  // copied here; a new setting of this class needs a line here as well as in Serialize.
  clone->m_lastChangeFactor = m_lastChangeFactor;
  clone->m_prevChangeFactor = m_prevChangeFactor;
  return clone;
}

int CBackPropMomentumTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  return ProcessNeuronByMode<true>(*neuron, pass, kv_bp::SBatchRule{m_learnRate},
                                   kv_bp::MomentumRuleOf(*this));
}

int CBackPropMomentumTeacher::CalcOutputDeltas() {
  return OutputDeltasByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::MomentumRuleOf(*this));
}

// The true limits the last step to the first self-loop of each output neuron, in batch and online
// mode alike.
int CBackPropMomentumTeacher::BackPropagate() {
  return FullBackPropagateByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::MomentumRuleOf(*this),
                                 true);
}
