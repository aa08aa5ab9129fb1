//===- NetWizard.cpp - Bases of the net wizards ---------------------------===//

#include "app/structure/NetWizard.h"

#include "platform/Archive.h"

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
  uint32_t ignored = 0;
  ar >> ignored;
}

void CNetWizard::Serialize(CArchive &ar) {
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
