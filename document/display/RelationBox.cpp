//===- RelationBox.cpp - The entries of the relation box ------------------===//

#include "document/display/RelationBox.h"

#include "core/Utilities.h"

#include <utility>

namespace {
/// \p index when it names one of \p count entries, else -1.
int EntryOrNone(int index, int count) { return index >= 0 && index < count ? index : -1; }
} // namespace

void CRelationBox::Fill(const std::vector<std::string> &texts, int index) {
  std::vector<std::string> before = std::move(m_entries);
  const int selectedBefore = m_selected;
  FillToolbarComboBox(texts, *this);
  m_selected = EntryOrNone(index, GetCount());
  if (m_entries != before || m_selected != selectedBefore)
    m_changes.Notify();
}

void CRelationBox::Select(int index) {
  const int selected = EntryOrNone(index, GetCount());
  if (selected == m_selected)
    return;
  m_selected = selected;
  m_changes.Notify();
}
