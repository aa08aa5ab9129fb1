//===- RelationBox.h - The entries of the relation box -----------*- C++ -*-===//
//
// The relation box of the Operation tool bar chooses the document's current
// relation: entry 0 is the whole net ("Full Net"), entry p the p-th
// registered relation. The document keeps the box's entries and its chosen
// entry here; the tool bar's combo box only mirrors them, refilling itself
// when Changes() notifies and reporting the user's choice to the document.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/ChangeNotifier.h"

#include <string>
#include <vector>

/// The text of entry 0 of the relation box.
inline constexpr const char kRelationBoxFullNet[] = "Full Net";

/// The relation box's state (see the file comment).
class CRelationBox {
public:
  /// The box of a new document: "Full Net" alone, chosen.
  CRelationBox() { Fill({kRelationBoxFullNet}, 0); }

  /// Replaces the entries by \p texts, an entry whose text occurred earlier
  /// numbered " (n)" by its occurrence (FillToolbarComboBox), and chooses
  /// entry \p index (see Select). Notifies when the entries or the choice
  /// changed.
  void Fill(const std::vector<std::string> &texts, int index);
  /// Chooses entry \p index; an index outside the entries leaves none
  /// chosen (-1). Notifies when the choice changed.
  void Select(int index);

  /// The entries as the box shows them.
  const std::vector<std::string> &GetEntries() const { return m_entries; }
  int GetCount() const { return int(m_entries.size()); }
  /// The chosen entry, or -1 when none is shown.
  int GetSelectedIndex() const { return m_selected; }
  /// Notified after every change of the entries or the choice.
  CChangeNotifier &Changes() { return m_changes; }

  /// What FillToolbarComboBox fills.
  void RemoveAllItems() { m_entries.clear(); }
  void AddItem(const std::string &item) { m_entries.push_back(item); }

private:
  std::vector<std::string> m_entries;
  int m_selected = -1;
  CChangeNotifier m_changes;
};
