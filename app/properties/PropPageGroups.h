//===- PropPageGroups.h - Page "Edit Group Properties" ----------*- C++ -*-===//
//
// CPropPageGroups is the group page of the element property sheet: name and
// width of every group in its list and, for a single group, its relations in
// a grid and its proxy ports. Relations and ports are edited on the working
// copy of CGroupPageEditor and reach the group only on OK; the page's
// destruction without OK counts as Cancel.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/GroupPageEditor.h"
#include "app/properties/PropPage.h"
#include "core/Relation.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGroup;
class CNeuronNet;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

/// The page "Edit Group Properties" (see the file comment).
class CPropPageGroups : public CPropPage {
  Q_OBJECT

public:
  /// Edits \p groups of \p net with \p flags; "Extended Properties..." of
  /// the relation editor runs \p randomization.
  CPropPageGroups(std::vector<CGroup *> groups, CNeuronNet *net, SGroupPageFlags flags,
                  RelationRandomizationDialog randomization = {}, QWidget *parent = nullptr);
  ~CPropPageGroups() override;

  /// Reads the controls; a refused width shows its message and returns
  /// false (nothing is written).
  bool OnKillActive() override;
  /// OK: writes name, width, relations and ports into the group(s).
  void OnApply() override;
  /// Cancel: the group's neurons point at its own ports again.
  void Cancel();
  /// Whether OK handed relations to the group.
  bool HasStructuralChange() const { return m_editor->RelationsChanged(); }

  CGroupPageEditor &Editor() { return *m_editor; }
  QTableWidget *Grid() const { return m_grid; }
  QLineEdit *NameEdit() const { return m_name; }
  QCheckBox *NameChange() const { return m_nameChange; }
  QLineEdit *WidthEdit() const { return m_width; }
  QCheckBox *WidthChange() const { return m_widthChange; }

  /// The button actions; the relation editor is \p editor when given, else
  /// the dialog "Edit Group Relation".
  void OnNewRelation(const GroupRelationEditor &editor = {});
  void OnEditRelation(const GroupRelationEditor &editor = {});
  void OnDeleteRelation();
  void OnCheckFeasibility();
  void OnProxyPorts();

protected:
  /// The first fill.
  void OnInitPage() override;

private:
  void Fill(bool first);
  void FillGrid();
  void UpdateButtons();
  /// Writes the grid's "Name" and "Comment" texts of rows 0..\p last back.
  void StoreGridTexts(int last);
  void OnGridChanged();
  /// The selected grid rows as first and last (-1 for none).
  std::pair<int, int> SelectedRange() const;
  GroupRelationEditor DefaultEditor();

  std::unique_ptr<CGroupPageEditor> m_editor;
  RelationRandomizationDialog m_randomization;
  std::optional<std::string> m_nameEdit;
  std::optional<int16_t> m_widthEdit;
  bool m_filling = false;
  QLineEdit *m_name;
  QCheckBox *m_nameChange;
  QLineEdit *m_width;
  QCheckBox *m_widthChange;
  QTableWidget *m_grid;
  QPushButton *m_new;
  QPushButton *m_edit;
  QPushButton *m_delete;
  QPushButton *m_check;
  QPushButton *m_ports;
};
