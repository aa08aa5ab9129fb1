//===- PropPageGroups.cpp - Page "Edit Group Properties" ------------------===//

#include "app/properties/PropPageGroups.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "app/properties/EditGroupRelationDlg.h"
#include "app/proxyports/EditProxyPortsDlg.h"
#include "core/Group.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

/// Titles, widths and editability of the grid's columns.
constexpr const char *kTitles[5] = {"#", "Type", "Target Name", "Name", "Comment"};
// Starting widths in pixels. For the columns Type and Target Name they are also the minimum that
// FillGrid keeps.
constexpr int kWidths[5] = {20, 100, 80, 100, 300};
// Columns 0 to 2 are read-only. Name and Comment, columns 3 and 4, are the ones StoreGridTexts
// reads back.
constexpr int kFirstEditable = 3;

} // namespace

// The page owns a CGroupPageEditor, which holds the groups and their relations. The controls only
// display its state and pass the user's input to it.
CPropPageGroups::CPropPageGroups(std::vector<CGroup *> groups, CNeuronNet *net,
                                 SGroupPageFlags flags, RelationRandomizationDialog randomization,
                                 QWidget *parent)
    : CPropPage("Edit Group Properties", parent),
      m_editor(std::make_unique<CGroupPageEditor>(std::move(groups), net, flags)),
      m_randomization(std::move(randomization)) {
  SetDialogHelpId(this, 240);
  setObjectName("groupPage");
  auto *layout = new QVBoxLayout(this);
  auto *fields = new QGridLayout;
  // Takes the member pointers by reference, so each call creates a row and also fills in the
  // page's members.
  auto addField = [&](int row, const char *label, QLineEdit *&edit, QCheckBox *&change,
                      const char *name) {
    edit = new QLineEdit(this);
    edit->setObjectName(name);
    change = new QCheckBox("Change", this);
    change->setObjectName(QString(name) + "Change");
    ConnectChangeBox(change, {edit});
    fields->addWidget(new QLabel(label, this), row, 0);
    fields->addWidget(edit, row, 1);
    fields->addWidget(change, row, 2);
  };
  addField(0, "Name:", m_name, m_nameChange, "name");
  addField(1, "Width:", m_width, m_widthChange, "width");
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  layout->addWidget(new QLabel("Relations to other groups:", this));
  m_grid = new QTableWidget(0, 5, this);
  m_grid->setObjectName("relations");
  m_grid->verticalHeader()->hide();
  m_grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  for (int column = 0; column < 5; ++column) {
    m_grid->setHorizontalHeaderItem(column, new QTableWidgetItem(kTitles[column]));
    m_grid->setColumnWidth(column, kWidths[column]);
  }
  m_grid->horizontalHeader()->setStretchLastSection(true);
  m_grid->setWordWrap(false);
  m_grid->setMinimumSize(660, 160);
  layout->addWidget(m_grid, 1);
  auto *relationButtons = new QHBoxLayout;
  auto *otherButtons = new QHBoxLayout;
  auto addButton = [&](QHBoxLayout *row, const char *text, const char *name) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    // In a dialog, push buttons are auto-default, and Enter in a text field could press one of
    // them. Turning that off keeps Enter from starting a relation command.
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
  };
  m_new = addButton(relationButtons, "New Relation", "newRelation");
  m_edit = addButton(relationButtons, "Edit Relation", "editRelation");
  m_delete = addButton(relationButtons, "Delete Relation", "deleteRelation");
  relationButtons->addStretch(1);
  m_check = addButton(otherButtons, "Check Feasibility of Relations", "checkFeasibility");
  otherButtons->addStretch(1);
  m_ports = addButton(otherButtons, "Proxy Ports...", "proxyPorts");
  layout->addLayout(relationButtons);
  layout->addLayout(otherButtons);

  // The lambdas drop the signal's checked argument and call the methods without an editor, which
  // selects the default dialog.
  connect(m_new, &QPushButton::clicked, this, [this] { OnNewRelation(); });
  connect(m_edit, &QPushButton::clicked, this, [this] { OnEditRelation(); });
  connect(m_delete, &QPushButton::clicked, this, &CPropPageGroups::OnDeleteRelation);
  connect(m_check, &QPushButton::clicked, this, &CPropPageGroups::OnCheckFeasibility);
  connect(m_ports, &QPushButton::clicked, this, &CPropPageGroups::OnProxyPorts);
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, &CPropPageGroups::OnGridChanged);
  // itemChanged also fires when the program sets a text, which is why FillGrid raises m_filling.
  connect(m_grid, &QTableWidget::itemChanged, this, &CPropPageGroups::OnGridChanged);
}

void CPropPageGroups::OnInitPage() { Fill(true); }

CPropPageGroups::~CPropPageGroups() = default;

// Refreshes the page from the editor. It runs after each grid change and relation command, so it
// must not reset what the user is typing above the grid.
void CPropPageGroups::Fill(bool first) {
  const CGroupPageEditor &editor = *m_editor;
  const bool enabled = !editor.Groups().empty();
  // The name and width typed so far stay; only the first fill shows the
  // groups' values.
  if (first) {
    m_name->setText(QString::fromUtf8(editor.Name().c_str()));
    ShowInt(m_width, editor.Width());
    ShowChangeState(m_nameChange, m_name, !editor.NamesAgree());
    ShowChangeState(m_widthChange, m_width, !editor.WidthsAgree());
    // Comes after ShowChangeState so that the disabled state is the one that lasts.
    if (!enabled)
      for (QWidget *control : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_width),
                               static_cast<QWidget *>(m_nameChange),
                               static_cast<QWidget *>(m_widthChange)})
        control->setEnabled(false);
  }
  FillGrid();
  // The buttons depend on the selected rows, so they are updated once the grid has its final row
  // count.
  UpdateButtons();
}

void CPropPageGroups::FillGrid() {
  // Each setText below emits itemChanged. Without this flag OnGridChanged would store half-filled
  // rows and start another fill from within this one.
  m_filling = true;
  const std::vector<SRelationRowTexts> rows = m_editor->RelationRows();
  // Surplus rows are dropped with their items, while the remaining items are reused below.
  m_grid->setRowCount(int(rows.size()));
  for (size_t row = 0; row < rows.size(); ++row)
    for (int column = 0; column < 5; ++column) {
      QTableWidgetItem *item = m_grid->item(int(row), column);
      if (!item) {
        item = new QTableWidgetItem;
        if (column < kFirstEditable)
          item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(int(row), column, item);
      }
      item->setText(QString::fromUtf8(rows[row][size_t(column)].c_str()));
    }
  // Texts wider than a column's width widen it, so nothing is cut off.
  for (int column = 1; column < kFirstEditable; ++column) {
    // A Type text needing 140 pixels widens its column to 140; one needing 60 leaves it at 100.
    m_grid->resizeColumnToContents(column);
    m_grid->setColumnWidth(column, std::max(kWidths[column], m_grid->columnWidth(column)));
  }
  m_grid->viewport()->update();
  m_filling = false;
}

// Returns the first and last selected row, or -1 for both without a selection. Several ranges
// merge into their span: rows 2 to 3 and row 5 give 2 and 5.
std::pair<int, int> CPropPageGroups::SelectedRange() const {
  const QList<QTableWidgetSelectionRange> ranges = m_grid->selectedRanges();
  if (ranges.isEmpty())
    return {-1, -1};
  int first = INT_MAX;
  int last = -1;
  for (const QTableWidgetSelectionRange &range : ranges) {
    first = std::min(first, range.topRow());
    last = std::max(last, range.bottomRow());
  }
  return {first, last};
}

void CPropPageGroups::UpdateButtons() {
  const auto [first, last] = SelectedRange();
  const SGroupPageButtons buttons = m_editor->Buttons(first, last);
  m_new->setEnabled(buttons.newRelation);
  m_edit->setEnabled(buttons.editRelation);
  m_delete->setEnabled(buttons.deleteRelation);
  m_check->setEnabled(buttons.checkFeasibility);
  m_ports->setEnabled(buttons.proxyPorts);
}

// Copies the editable texts of rows 0 to last into the editor, stopping at the end of the grid. A
// last of -1, as for an empty grid, stores nothing, and a cell without an item counts as empty
// text.
void CPropPageGroups::StoreGridTexts(int last) {
  for (int row = 0; row <= last && row < m_grid->rowCount(); ++row) {
    const QTableWidgetItem *name = m_grid->item(row, 3);
    const QTableWidgetItem *comment = m_grid->item(row, 4);
    m_editor->SetRelationTexts(size_t(row), name ? name->text().toStdString() : std::string(),
                               comment ? comment->text().toStdString() : std::string());
  }
}

// Runs on selection changes as well as edits. The texts are stored before the refill, which would
// otherwise overwrite them with the editor's older ones.
void CPropPageGroups::OnGridChanged() {
  if (m_filling)
    return;
  StoreGridTexts(m_grid->rowCount() - 1);
  Fill(false);
}

// The returned function captures the page, which serves as the dialog's parent and supplies the
// randomization, so it must not outlive the page. It returns true only when the dialog was
// accepted.
GroupRelationEditor CPropPageGroups::DefaultEditor() {
  return [this](CRelation &relation, CGroup &source, const std::vector<CGroup *> &targets) {
    CEditGroupRelationDlg dialog(relation, &source, targets, m_randomization, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

void CPropPageGroups::OnNewRelation(const GroupRelationEditor &editor) {
  StoreGridTexts(m_grid->rowCount() - 1);
  // An empty function selects the page's own dialog; a caller can pass another editor to run
  // without it.
  m_editor->NewRelation(editor ? editor : DefaultEditor());
  Fill(false);
}

void CPropPageGroups::OnEditRelation(const GroupRelationEditor &editor) {
  const auto [first, last] = SelectedRange();
  // Exactly one row must be selected; no selection or a span of rows does nothing.
  if (first < 0 || first != last)
    return;
  StoreGridTexts(first);
  m_editor->EditRelation(size_t(first), editor ? editor : DefaultEditor());
  Fill(false);
}

void CPropPageGroups::OnDeleteRelation() {
  const auto [first, last] = SelectedRange();
  if (first < 0 || first != last)
    return;
  StoreGridTexts(m_grid->rowCount() - 1);
  // Clearing the selection triggers OnGridChanged, which stores the grid's texts by row number.
  // That has to happen while grid and editor still have the same rows: with rows A, B, C and A
  // already deleted, A's texts would be stored on B. The row to delete was read beforehand, so
  // clearing does not lose it.
  m_grid->clearSelection();
  m_editor->DeleteRelation(size_t(first));
  Fill(false);
}

void CPropPageGroups::OnCheckFeasibility() {
  // Brings the editor up to date so that the check runs on the texts now in the grid.
  StoreGridTexts(m_grid->rowCount() - 1);
  m_editor->CheckFeasibility();
}

void CPropPageGroups::OnProxyPorts() {
  // The ports dialog edits the editor's working copy directly; without one there is nothing to
  // open.
  CGroup *working = m_editor->WorkingCopy();
  if (!working)
    return;
  CEditProxyPortsDlg dialog(*working, this);
  dialog.exec();
}

bool CPropPageGroups::OnKillActive() {
  StoreGridTexts(m_grid->rowCount() - 1);
  // Values from an earlier leave are dropped first, so a box unticked since then no longer causes
  // a write in OnApply.
  m_nameEdit.reset();
  m_widthEdit.reset();
  if (m_editor->Groups().empty())
    return true;
  if (m_widthChange->isChecked()) {
    int16_t width = 0;
    // The width must fit in 16 bits, so 40000 is refused and the page stays open. Both stored
    // values are still unset at that point.
    if (!CFieldReader().Read(m_width, width, SFieldRule::Range(EFieldType::Int, INT16_MIN, INT16_MAX)).Ok())
      return false;
    m_widthEdit = width;
  }
  if (m_nameChange->isChecked())
    m_nameEdit = m_name->text().toStdString();
  return true;
}

// A value is passed on only if its Change box was ticked at the last leave check; otherwise the
// optional is empty.
void CPropPageGroups::OnApply() { m_editor->Apply(m_nameEdit, m_widthEdit); }

void CPropPageGroups::Cancel() { m_editor->Cancel(); }
