//===- Wizards.cpp - The process-wide list of net wizards -----------------===//

#include "app/structure/Wizards.h"

#include "app/structure/LstmWizard.h"
#include "platform/Archive.h"

// Keeps one shared list of wizards and moves it to and from an archive. The list starts with a
// default LSTM wizard, and loading replaces the contents instead of adding to them.
KV_IMPLEMENT_SERIAL(CWizards, CObject, VERSIONABLE_SCHEMA | 1)

namespace {
constexpr uint32_t kListVersion = 1;
} // namespace

CWizards::CWizards() { m_wizards.push_back(std::make_unique<CLstmWizard>()); }

CWizards::~CWizards() = default;

void CWizards::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kListVersion;
    ar.WriteCount(m_wizards.size());
    for (const auto &wizard : m_wizards)
      ar.WriteObject(wizard.get());
    return;
  }
  uint32_t ignored = 0;
  // The word is unused but must be read, or the count would be taken from the wrong position.
  ar >> ignored;
  m_wizards.clear();
  uint64_t count = ar.ReadCount();
  // Every object takes at least its two-byte tag.
  ar.CheckAvailable(count, 2);
  for (uint64_t i = 0; i < count; ++i)
    m_wizards.emplace_back(ar.ReadNewObjectAs<CWizard>());
}

CWizards &GetWizards() {
  static CWizards wizards;
  return wizards;
}
