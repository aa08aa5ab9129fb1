//===- EditProxyPortsDlg.cpp - Dialog "Edit Group's Proxy Ports" ----------===//

#include "app/proxyports/EditProxyPortsDlg.h"

#include "app/proxyports/AddProxyPortsDlg.h"
#include "app/widgets/DialogHelp.h"
#include "app/proxyports/EditProxyPortDlg.h"
#include "core/Group.h"
#include "core/ProxyPort.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

/// Titles and widths of the grid's columns.
constexpr const char *kTitles[5] = {"#", "Name", "Dir", "Target Name", "Target"};
// The widths are in pixels and add up to 473, from which the constructor derives the grid's
// minimum width.
constexpr int kWidths[5] = {30, 155, 50, 90, 148};

} // namespace

// The copy is made in the initializer list, before the widgets, because Fill() and UpdateButtons()
// read it at the end.
CEditProxyPortsDlg::CEditProxyPortsDlg(CGroup &workingCopy, QWidget *parent)
    : QDialog(parent), m_copy(std::make_unique<CProxyPortListCopy>(workingCopy)) {
  SetDialogHelpId(this, 265);
  setWindowTitle("Edit Group's Proxy Ports");
  auto *layout = new QHBoxLayout(this);
  m_grid = new QTableWidget(0, 5, this);
  m_grid->setObjectName("ports");
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->verticalHeader()->hide();
  int total = 0;
  for (int column = 0; column < 5; ++column) {
    m_grid->setHorizontalHeaderItem(column, new QTableWidgetItem(kTitles[column]));
    m_grid->setColumnWidth(column, kWidths[column]);
    total += kWidths[column];
  }
  // With a frame width of 1, for example, this gives 473 + 4 + 2 = 479 pixels, so the columns fit
  // side by side.
  m_grid->setMinimumSize(total + 4 + m_grid->frameWidth() * 2, 260);
  layout->addWidget(m_grid, 1);

  auto *side = new QVBoxLayout;
  auto addButton = [&](const char *text, const char *name) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so Enter would press whichever of these has the
    // focus, Delete for instance. Switched off, Enter is left to the button box.
    button->setAutoDefault(false);
    side->addWidget(button);
    return button;
  };
  m_new = addButton("New...", "new");
  m_edit = addButton("Edit...", "edit");
  m_delete = addButton("Delete", "delete");
  side->addSpacing(8);
  m_autoArrange = addButton("Auto-Arrange", "autoArrange");
  m_selectAll = addButton("Select All", "selectAll");
  m_selectNone = addButton("Select None", "selectNone");
  side->addStretch(1);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                       Qt::Vertical, this);
  side->addWidget(buttons);
  layout->addLayout(side);

  connect(buttons, &QDialogButtonBox::accepted, this, &CEditProxyPortsDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CEditProxyPortsDlg::reject);
  connect(m_new, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnNew);
  connect(m_edit, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnEdit);
  connect(m_delete, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnDelete);
  connect(m_autoArrange, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnAutoArrange);
  connect(m_selectAll, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnSelectAll);
  connect(m_selectNone, &QPushButton::clicked, this, &CEditProxyPortsDlg::OnSelectNone);
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, &CEditProxyPortsDlg::UpdateButtons);
  Fill();
  UpdateButtons();
}

// Destroying m_copy cancels the edit if neither accept() nor reject() has ended it.
CEditProxyPortsDlg::~CEditProxyPortsDlg() = default;

// Redraws the grid from the copy's port list, row for port in list order. Existing items are
// reused and only their text changes, so a selection stays on its row numbers and does not follow
// the ports when their order changes.
void CEditProxyPortsDlg::Fill() {
  const CProxyPortList &ports = m_copy->Copy().GetProxyPorts();
  m_grid->setRowCount(int(ports.size()));
  for (size_t row = 0; row < ports.size(); ++row) {
    const std::vector<std::string> texts = PortRowTexts(*ports[row]);
    auto set = [&](int column, const std::string &text) {
      QTableWidgetItem *item = m_grid->item(int(row), column);
      if (!item) {
        item = new QTableWidgetItem;
        m_grid->setItem(int(row), column, item);
      }
      item->setText(QString::fromUtf8(text.c_str()));
    };
    set(0, std::to_string(row + 1));
    // PortRowTexts() leaves out the "#" column, so the texts are shifted by one: column 3, "Target
    // Name", shows texts[2].
    for (int column = 1; column < 5; ++column)
      set(column, texts[size_t(column - 1)]);
  }
  m_grid->viewport()->update();
}

// The grid selects single cells, so a row may turn up several times. The set folds these together
// and sorts them: cells (4,3), (4,4) and (1,0) give rows 1 and 4.
std::vector<size_t> CEditProxyPortsDlg::SelectedRows() const {
  std::set<size_t> rows;
  for (const QModelIndex &index : m_grid->selectionModel()->selectedIndexes())
    if (index.row() >= 0)
      rows.insert(size_t(index.row()));
  return {rows.begin(), rows.end()};
}

void CEditProxyPortsDlg::UpdateButtons() {
  const std::vector<size_t> rows = SelectedRows();
  const bool hasPorts = !m_copy->Copy().GetProxyPorts().empty();
  // One free direction is enough, since the add dialog can be switched to the other.
  m_new->setEnabled(m_copy->HasCandidate(false) || m_copy->HasCandidate(true));
  m_delete->setEnabled(!rows.empty());
  m_selectNone->setEnabled(!rows.empty());
  m_edit->setEnabled(rows.size() == 1);
  m_autoArrange->setEnabled(hasPorts);
  m_selectAll->setEnabled(hasPorts);
}

void CEditProxyPortsDlg::OnDelete() {
  // The rows name the ports as the list stood when the button was pressed.
  m_copy->DeletePorts(SelectedRows());
  // After the deletion the same row numbers stand for other ports: with row 1 of three deleted,
  // row 1 shows the former row 2. A selection left standing would aim the next Delete at a port
  // the user never picked.
  m_grid->clearSelection();
  Fill();
  UpdateButtons();
}

void CEditProxyPortsDlg::OnEdit() {
  const std::vector<size_t> rows = SelectedRows();
  const CProxyPortList &ports = m_copy->Copy().GetProxyPorts();
  if (rows.empty() || rows.front() >= ports.size())
    return;
  // The dialog works on the copy's port itself, so after OK the change is already in the list and
  // only the grid needs redrawing.
  CEditProxyPortDlg dialog(*ports[rows.front()], m_copy->Copy(), this);
  if (dialog.exec() == QDialog::Accepted)
    Fill();
  UpdateButtons();
}

void CEditProxyPortsDlg::OnNew() {
  // The add dialog opens for IN while any member can take an IN port, and for OUT otherwise.
  const bool output = !m_copy->HasCandidate(false);
  CAddProxyPortsDlg dialog(m_copy->Copy(), output, this);
  if (dialog.exec() == QDialog::Accepted)
    m_copy->AddPorts(dialog.TakePorts());
  Fill();
  UpdateButtons();
}

void CEditProxyPortsDlg::OnAutoArrange() {
  m_copy->AutoArrange();
  Fill();
  UpdateButtons();
}

void CEditProxyPortsDlg::OnSelectAll() {
  const int rows = m_grid->rowCount();
  // Without rows the range below would end at row -1.
  if (rows == 0)
    return;
  // Only the two target columns are marked, which is enough because SelectedRows() counts a row as
  // soon as one of its cells is selected.
  m_grid->setRangeSelected(QTableWidgetSelectionRange(0, 3, rows - 1, 4), true);
}

void CEditProxyPortsDlg::OnSelectNone() { m_grid->clearSelection(); }

void CEditProxyPortsDlg::accept() {
  // The ports must be back in the working copy before exec() returns to the opener.
  m_copy->Commit();
  QDialog::accept();
}

// QDialog sends Escape and the close box through here as well, so the neurons are bound to the
// working copy's ports again before exec() returns.
void CEditProxyPortsDlg::reject() {
  m_copy->Cancel();
  QDialog::reject();
}
