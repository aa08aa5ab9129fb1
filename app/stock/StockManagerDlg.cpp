//===- StockManagerDlg.cpp - The "Neural Net Stock Manager" dialog --------===//

#include "app/stock/StockManagerDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

/// The column widths in percent of the grid's width.
constexpr int kColumnPercent[] = {10, 35, 55};

} // namespace

// Keeps a grid of nets and the stock behind it in step while the buttons change the stock. Refresh
// builds rows from m_model, GridRows reads them back, and TakeOverTexts pushes the edited texts
// into the stored nets. The operations on a single net turn the selection into an entry index
// first, and the grid is refilled when the model reports a change. Rows are tied to entries only
// by position, so texts must be taken over before the number of entries changes.
CStockManagerDlg::CStockManagerDlg(CKelvanorDoc &doc, CNetStock &stock,
                                   const std::string &netFolder, QWidget *parent)
    : QDialog(parent), m_model(doc, stock, netFolder) {
  SetDialogHelpId(this, 237);
  setWindowTitle("Neural Net Stock Manager");
  auto *layout = new QHBoxLayout(this);

  auto *box = new QGroupBox("Nets in Stock", this);
  auto *boxLayout = new QVBoxLayout(box);
  m_grid = new QTableWidget(0, 3, box);
  m_grid->setObjectName("grid");
  // A table takes no name from a label.
  m_grid->setAccessibleName("Nets in Stock");
  m_grid->setHorizontalHeaderLabels({"#", "Name", "Documentation"});
  m_grid->verticalHeader()->hide();
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_grid->setSortingEnabled(false);
  m_grid->horizontalHeader()->setSectionsClickable(false);
  m_grid->setWordWrap(false);
  m_grid->setMinimumSize(600, 260);
  m_grid->viewport()->installEventFilter(this);
  boxLayout->addWidget(m_grid);
  layout->addWidget(box, 1);

  auto *buttons = new QVBoxLayout;
  layout->addLayout(buttons);
  // Places the button that AddButton has made and connected in the right-hand column, in call
  // order. The pointer is returned because UpdateButtons later needs some of the buttons.
  auto add = [this, buttons](const char *text, const char *name, void (CStockManagerDlg::*slot)()) {
    QPushButton *button = AddButton(text, name, slot);
    buttons->addWidget(button);
    return button;
  };
  add("Add current net", "add", &CStockManagerDlg::OnAdd);
  m_replace = add("Replace with current net", "replace", &CStockManagerDlg::OnReplace);
  m_delete = add("Delete entry", "delete", &CStockManagerDlg::OnDelete);
  m_clear = add("Clear stock", "clear", &CStockManagerDlg::OnClear);
  buttons->addSpacing(12);
  m_loadNet = add("Load net", "load", &CStockManagerDlg::OnLoadNet);
  buttons->addSpacing(12);
  add("Load stock from file...", "loadFile", &CStockManagerDlg::OnLoadFile);
  add("Save stock to file...", "saveFile", &CStockManagerDlg::OnSaveFile);
  buttons->addStretch(1);
  QPushButton *close = add("Close", "close", &CStockManagerDlg::OnClose);
  // Close is the dialog's only default button, so Enter ends the dialog through OnClose, which
  // takes the texts over first.
  close->setDefault(true);

  // Connected only now because UpdateButtons dereferences the four button pointers set above.
  // Refresh ends in UpdateButtons too, so it also has to follow them.
  connect(m_grid, &QTableWidget::itemSelectionChanged, this, &CStockManagerDlg::UpdateButtons);
  Refresh();
}

QPushButton *CStockManagerDlg::AddButton(const char *text, const char *name,
                                         void (CStockManagerDlg::*slot)()) {
  auto *button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setMinimumWidth(button->sizeHint().width() + 16);
  // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter could
  // trigger a focused operation button instead of Close.
  button->setAutoDefault(false);
  connect(button, &QPushButton::clicked, this, slot);
  return button;
}

void CStockManagerDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Widths are set on the first show only, so columns the user has resized keep their size if the
  // dialog is shown again.
  if (m_widthsSet)
    return;
  m_widthsSet = true;
  // The percentages apply to the viewport, which excludes the frame and any scroll bar. A width of
  // 600 gives columns of 60, 210 and 330; integer division may leave a few pixels over.
  const int width = m_grid->viewport()->width();
  for (int column = 0; column < 3; ++column)
    m_grid->setColumnWidth(column, width * kColumnPercent[column] / 100);
}

bool CStockManagerDlg::eventFilter(QObject *watched, QEvent *event) {
  // The grid reports a click when the left button is released.
  if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
    TakeOverTexts();
    UpdateButtons();
  }
  // The base class result is passed on rather than true, so the grid still gets the release and
  // finishes its own click handling.
  return QDialog::eventFilter(watched, event);
}

void CStockManagerDlg::Refresh() {
  const std::vector<SStockRow> rows = m_model.Rows();
  // Selection is dropped before the refill because the same row may show another entry afterwards.
  // The buttons that need one selected row therefore end up disabled.
  m_grid->clearSelection();
  m_grid->setCurrentItem(nullptr);
  m_grid->setRowCount(int(rows.size()));
  for (int row = 0; row < int(rows.size()); ++row) {
    const SStockRow &shown = rows[size_t(row)];
    // The "#" column is fixed: shown like the header, never edited; a
    // click on it selects its row as anywhere else in the row.
    auto *number = new QTableWidgetItem(QString::number(shown.number));
    // Leaving out Qt::ItemIsEditable is what keeps the number read-only; the other two columns
    // keep the default flags and stay editable.
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    number->setTextAlignment(Qt::AlignCenter);
    number->setBackground(palette().button());
    m_grid->setItem(row, kColumnNumber, number);
    m_grid->setItem(row, kColumnName, new QTableWidgetItem(ToQt(shown.name)));
    m_grid->setItem(row, kColumnDocumentation, new QTableWidgetItem(ToQt(shown.documentation)));
  }
  UpdateButtons();
  Q_EMIT Refreshed();
}

std::vector<SStockRow> CStockManagerDlg::GridRows() const {
  // Rows start with default values, so a cell without an item yields number 0 or an empty text and
  // the row keeps its position.
  std::vector<SStockRow> rows(size_t(m_grid->rowCount()));
  for (int row = 0; row < m_grid->rowCount(); ++row) {
    SStockRow &shown = rows[size_t(row)];
    if (const QTableWidgetItem *item = m_grid->item(row, kColumnNumber))
      shown.number = item->text().toInt();
    if (const QTableWidgetItem *item = m_grid->item(row, kColumnName))
      shown.name = item->text().toStdString();
    if (const QTableWidgetItem *item = m_grid->item(row, kColumnDocumentation))
      shown.documentation = item->text().toStdString();
  }
  return rows;
}

int CStockManagerDlg::SelectedRowCount() const {
  // Selecting a row selects each of its three cells, so the indexes are reduced to distinct row
  // numbers: two full rows give six indexes but a count of 2.
  std::set<int> rows;
  for (const QModelIndex &index : m_grid->selectionModel()->selectedIndexes())
    rows.insert(index.row());
  return int(rows.size());
}

int CStockManagerDlg::SelectedEntry() const {
  if (SelectedRowCount() != 1)
    return -1;
  // Exactly one row is selected here, so the index list is not empty and any of its indexes names
  // that row. With 5 rows, row 0 gives entry 4.
  const int row = m_grid->selectionModel()->selectedIndexes().front().row();
  return StockEntryOfRow(row, m_grid->rowCount());
}

void CStockManagerDlg::UpdateButtons() {
  const SStockButtons states = StockButtonStates(m_model.Count(), SelectedRowCount());
  m_replace->setEnabled(states.replace);
  m_delete->setEnabled(states.remove);
  m_loadNet->setEnabled(states.load);
  m_clear->setEnabled(states.clear);
}

void CStockManagerDlg::TakeOverTexts() { m_model.TakeOverTexts(GridRows()); }

// Each operation that fills the grid anew first takes over what was typed
// into it, so that no rename is lost to the refill.

void CStockManagerDlg::OnAdd() {
  // Must run before the net is added, because rows map to entries through the current count. With
  // 3 entries row 0 is entry 2; with 4 it would be entry 3, and every text would land one net too
  // high.
  TakeOverTexts();
  m_model.AddCurrentNet();
  Refresh();
}

void CStockManagerDlg::OnReplace() {
  const int entry = SelectedEntry();
  if (entry < 0)
    return;
  TakeOverTexts();
  // False means the question was declined or the replacement failed; the grid and its selection
  // then stay as they are.
  if (m_model.ReplaceEntry(entry, GetUiService()))
    Refresh();
}

void CStockManagerDlg::OnDelete() {
  const int entry = SelectedEntry();
  if (entry < 0)
    return;
  TakeOverTexts();
  if (m_model.DeleteEntry(entry, GetUiService()))
    Refresh();
}

void CStockManagerDlg::OnClear() {
  TakeOverTexts();
  if (m_model.ClearStock(GetUiService()))
    Refresh();
}

void CStockManagerDlg::OnLoadNet() {
  const int entry = SelectedEntry();
  if (entry >= 0)
    m_model.LoadNet(entry);
}

void CStockManagerDlg::OnLoadFile() {
  // A cancelled or failed load skips the refill, so texts typed into the grid remain there.
  if (m_model.LoadFromFile(GetUiService()))
    Refresh();
}

// The rows are handed over rather than stored here, so cancelling the file chooser leaves the
// nets' texts unchanged.
void CStockManagerDlg::OnSaveFile() { m_model.SaveToFile(GridRows(), GetUiService()); }

void CStockManagerDlg::OnClose() {
  TakeOverTexts();
  accept();
}

void RunStockManager(CKelvanorDoc &doc, CNetStock &stock, const std::string &netFolder,
                     QWidget *parent, std::function<void()> refreshed) {
  CStockManagerDlg dialog(doc, stock, netFolder, parent);
  // The constructor has already filled the grid once, so the callback runs only for later refills.
  // An empty function is not connected, since calling it would throw.
  if (refreshed)
    QObject::connect(&dialog, &CStockManagerDlg::Refreshed, &dialog, std::move(refreshed));
  dialog.exec();
}
