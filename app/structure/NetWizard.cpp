//===- NetWizard.cpp - Bases of the net wizards ---------------------------===//

#include "app/structure/NetWizard.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/NetAnalyser.h"
#include "core/Neuron.h"
#include "platform/Archive.h"

#include <memory>

// Gives derived wizards the tools to place neurons on a grid and to link them. InitNeuron reads
// the current row and column but does not advance them, so the caller moves m_row and m_column
// between neurons; ResetLayout returns them to the start. CreateLink attaches a link to both
// neurons and lists it, or undoes what it did.
KV_IMPLEMENT_SERIAL(CWizard, CObject, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CNetWizard, CWizard, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kPartVersion = 1;
} // namespace

void CWizard::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kPartVersion;
    return;
  }
  // The word has to be consumed although its value is unused, or the next read from the archive
  // would start four bytes early.
  uint32_t ignored = 0;
  ar >> ignored;
}

void CNetWizard::Serialize(CArchive &ar) {
  // The base's word comes first in both directions; storing and loading must keep the same order.
  CWizard::Serialize(ar);
  if (ar.IsStoring()) {
    ar << kPartVersion;
    return;
  }
  uint32_t ignored = 0;
  ar >> ignored;
}

void CNetWizard::ResetLayout() {
  m_stepX = 30;
  m_stepY = 30;
  m_row = 0;
  m_column = 0;
}

CNeuronNet *CNetWizard::CreateNet(const CGrid &) { return nullptr; }

void CNetWizard::InitNeuron(CNeuron &neuron, int32_t actFunc) {
  neuron.m_neuronType = NT_HIDDEN;
  neuron.m_actFunc = uint8_t(actFunc);
  neuron.SetValue(0.0); // into the shared weight when the neuron shares one
  neuron.m_locked = false;
  neuron.m_actSustain = 0.0;
  neuron.m_inputFunc = IF_SUM;
  neuron.m_displayAct = false;
  neuron.m_displayName = true;
  neuron.m_isPixel = false;
  neuron.m_allowTeacherOutputConnect = false;
  neuron.m_outputFireLevel = OFL_ACT;
  neuron.m_outputRecovTime = 1;
  neuron.SetActivation(neuron.NormalizeValue(0.0), false);
  // Both fire thresholds at the bottom of the range: the neuron fires on
  // every think step.
  const bool known = actFunc >= 0 && size_t(actFunc) < CNetAnalyser::kActFuncCount;
  // The range is tested on the full int32_t, because the cast would turn 256 into 0 and make it
  // look like a known function.
  const double lowest = known ? CNetAnalyser::LowestActivation(uint8_t(actFunc)) : 0.0;
  neuron.m_fireThresLow = lowest;
  neuron.m_fireThresHi = lowest;
  // With the default origin 500 and step 30, column 2 gives x = 560.
  neuron.SetPosition(CPoint(int32_t(m_column) * m_stepX + m_originX,
                            int32_t(m_row) * m_stepY + m_originY));
}

bool CNetWizard::CreateLink(CNeuron &source, CNeuron &target, std::vector<CLink *> &links,
                            int32_t length) {
  // The smart pointer owns the link until it is listed, so each early exit frees it.
  auto link = std::make_unique<CLink>();
  if (length > 1 && length != link->GetLength())
    link->SetLength(length); // resized and cleared
  if (!source.AddOutputLink(link.get()))
    return false;
  if (!target.AddInputLink(link.get())) {
    // The source already points to the link, which is about to be freed.
    source.RemoveOutputLink(link.get());
    return false;
  }
  try {
    links.push_back(link.get());
  } catch (...) {
    // Growing the vector can throw; both neurons must drop the link before unwinding deletes it.
    target.RemoveInputLink(link.get());
    source.RemoveOutputLink(link.get());
    throw;
  }
  link.release(); // listed in links
  return true;
}
