//===- StandardBackPropTeacher.cpp - Feed-forward back-propagation --------===//

#include "training/StandardBackPropTeacher.h"

// Two feed-forward teachers that bind update rules to the shared walks and helpers of CBPTeacher.
// For each neuron and for the outputs they hand over a batch rule and an online rule, and the
// ByMode helpers pick between them. The batch rule is the same in both teachers, so in batch mode
// momentum enters only when the sums are applied.
KV_IMPLEMENT_SERIAL(CStandardBackPropTeacher, CBPTeacher, VERSIONABLE_SCHEMA | CTeacher::kSchema)
KV_IMPLEMENT_SERIAL(CStandardBackPropMomentumTeacher, CBPTeacher,
                    VERSIONABLE_SCHEMA | CTeacher::kSchema)

//===----------------------------------------------------------------------===//
// CStandardBackPropTeacher
//===----------------------------------------------------------------------===//

CStandardBackPropTeacher::CStandardBackPropTeacher() { m_name = "Std. BP"; }
CStandardBackPropTeacher::~CStandardBackPropTeacher() = default;

void CStandardBackPropTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_bp::ApplyPlainBatch(list);
}

bool CStandardBackPropTeacher::GetWalkedLinkStep(CFastLayerPlan::FLinkStep &step) const {
  step = kv_bp::StepPlainWalkedLinks;
  return true;
}

void CStandardBackPropTeacher::ApplyBatchThresholdsInPlan(CNeuronList &list) {
  kv_bp::ApplyPlainBatchThresholds(list);
}

std::string CStandardBackPropTeacher::GetTypeName() const {
  return "Std. BP (No loopback support)";
}

// This class adds no fields of its own, so the constructor and the base's copy make a complete
// clone.
std::unique_ptr<CTeacher> CStandardBackPropTeacher::Clone() const {
  auto clone = std::make_unique<CStandardBackPropTeacher>();
  clone->CopyGradientSettings(*this);
  return clone;
}

// The rules are built anew from m_learnRate at each call, so a changed rate counts from the next
// neuron on.
int CStandardBackPropTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  return ProcessNeuronByMode<false>(*neuron, pass, kv_bp::SBatchRule{m_learnRate},
                                    kv_bp::SPlainOnlineRule{m_learnRate});
}

int CStandardBackPropTeacher::CalcOutputDeltas() {
  return OutputDeltasByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::SPlainOnlineRule{m_learnRate});
}

int CStandardBackPropTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return WalkListBackProp(list, writesShared, false);
}

int CStandardBackPropMomentumTeacher::WalkList(CNeuronList &list, bool writesShared) {
  return WalkListBackProp(list, writesShared, true);
}

// Online learning changes weights during the walk, and links may share them, so the walk is told
// true. In batch mode the weights wait for the batch step, so it gets false.
int CStandardBackPropTeacher::BackPropagate() { return WalkStandard(!m_batch); }

//===----------------------------------------------------------------------===//
// CStandardBackPropMomentumTeacher
//===----------------------------------------------------------------------===//

CStandardBackPropMomentumTeacher::CStandardBackPropMomentumTeacher() {
  m_name = "Std. BP with Momentum";
}
CStandardBackPropMomentumTeacher::~CStandardBackPropMomentumTeacher() = default;

// The factors follow the base record; storing and loading share this order, so changing it would
// misread saved teachers.
void CStandardBackPropMomentumTeacher::Serialize(CArchive &ar) {
  CBPTeacher::Serialize(ar);
  SerializeMomentumFactors(ar, m_lastChangeFactor, m_prevChangeFactor);
}

// Momentum's place in batch mode: ProcessNeuron only gathers sums, without a1 or a2.
void CStandardBackPropMomentumTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  kv_bp::ApplyMomentumBatch(list, m_lastChangeFactor, m_prevChangeFactor);
}

std::string CStandardBackPropMomentumTeacher::GetTypeName() const {
  return "Std. BP with Momentum (No loopback support)";
}

void CStandardBackPropMomentumTeacher::EditExtendedProperties() {
  EditMomentumFactors(m_lastChangeFactor, m_prevChangeFactor);
}

std::unique_ptr<CTeacher> CStandardBackPropMomentumTeacher::Clone() const {
  auto clone = std::make_unique<CStandardBackPropMomentumTeacher>();
  clone->CopyGradientSettings(*this);
  // Both factors belong to this class and are copied separately; otherwise a clone would train
  // with the defaults.
  clone->m_lastChangeFactor = m_lastChangeFactor;
  clone->m_prevChangeFactor = m_prevChangeFactor;
  return clone;
}

int CStandardBackPropMomentumTeacher::ProcessNeuron(CNeuron *neuron, bool pass) {
  return ProcessNeuronByMode<false>(*neuron, pass, kv_bp::SBatchRule{m_learnRate},
                                    kv_bp::MomentumRuleOf(*this));
}

// Takes the same pair of rules as ProcessNeuron, so output and hidden thresholds learn alike.
int CStandardBackPropMomentumTeacher::CalcOutputDeltas() {
  return OutputDeltasByMode(kv_bp::SBatchRule{m_learnRate}, kv_bp::MomentumRuleOf(*this));
}

int CStandardBackPropMomentumTeacher::BackPropagate() { return WalkStandard(!m_batch); }
