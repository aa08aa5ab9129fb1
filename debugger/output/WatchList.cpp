//===- WatchList.cpp - The watch grid of the Output pane ------------------===//

#include "debugger/output/WatchList.h"

#include "debugger/link/DebuggerLinkState.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionHeader>

namespace {

// Runs the watch grid: names are edited or dropped in the first column, a request goes out for
// each, and the answer is written into the second. The name cells hold the only record of what is
// watched, and an answer finds its rows by comparing names, not by a row number. The value cell
// keeps the text as it arrived beside the text it shows, because the next answer is compared with
// the former. Row heights follow the number of lines in the value, in multiples of the height
// measured in the constructor.
constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;
constexpr int kNameWidth = 200;
constexpr int kValueWidth = 450;
/// Where the value cell keeps its text as it arrived, and its colour.
constexpr int kRawTextRole = Qt::UserRole;
constexpr int kColourRole = Qt::UserRole + 1;
/// The most characters of a value its tool tip shows.
constexpr qsizetype kToolTipChars = 20000;

// Black is also the result for a value outside the three enumerators.
QColor ToQColor(EWatchColour colour) {
  switch (colour) {
  case EWatchColour::red:
    return QColor(255, 0, 0);
  case EWatchColour::blue:
    return QColor(0, 0, 255);
  case EWatchColour::black:
    break;
  }
  return Qt::black;
}

// Drops carriage returns for display only, so "a\r\nb" shows as two plain lines; ValueText still
// returns the text with them.
QString Shown(const std::string &text) {
  QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
  shown.remove('\r');
  return shown;
}

/// The tool tip of a value: the value, wrapped to the tip's width; a value
/// longer than a screen can show is cut with "…".
QString ToolTip(const QString &shown) {
  if (shown.isEmpty())
    return {};
  // The cut comes before the HTML escaping, so it cannot split an escaped character. A value of
  // 20001 characters keeps its first 20000 and gains the ellipsis.
  const bool cut = shown.size() > kToolTipChars;
  const QString text = cut ? shown.left(kToolTipChars) + QChar(0x2026) : shown;
  // Escaping makes a value such as "a<b" show literally instead of being read as markup, and
  // pre-wrap keeps its line breaks and runs of spaces.
  return "<p style='white-space:pre-wrap'>" + text.toHtmlEscaped() + "</p>";
}

} // namespace

CWatchList::CWatchList(QWidget *parent) : QTableWidget(kWatchRowCount, 2, parent) {
  setObjectName("watchGrid");
  setHorizontalHeaderLabels({"Variable", "Value"});
  QStringList rows;
  for (int row = 0; row < kWatchRowCount; ++row)
    rows << QString::number(row + 1);
  setVerticalHeaderLabels(rows);
  setColumnWidth(kNameColumn, kNameWidth);
  setColumnWidth(kValueColumn, kValueWidth);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  // One line of text per line of the value: a long line is cut with "…"
  // and shown whole in the cell's tool tip, never wrapped over the next row.
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  // Every cell gets its item here, before itemChanged is connected, so that filling the grid
  // announces no name changes.
  for (int row = 0; row < kWatchRowCount; ++row) {
    auto *name = new QTableWidgetItem;
    name->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    setItem(row, kNameColumn, name);
    auto *value = new QTableWidgetItem;
    // Enabled alone, without the editable or selectable flag, makes the value read-only.
    value->setFlags(Qt::ItemIsEnabled);
    value->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    setItem(row, kValueColumn, value);
  }
  // The unit of all later row heights; it must be read before any value can stretch row 0.
  m_defaultRowHeight = rowHeight(0);
  // itemChanged also fires when SetValue writes text, colour or tool tip, so the column test keeps
  // values from being announced as names.
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *cell) {
    if (cell->column() == kNameColumn)
      Q_EMIT NamesChanged();
  });
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  // An indicator would mark the row under the pointer, but WatchDropRow chooses the row that takes
  // the name.
  setDropIndicatorShown(false);
  // The corner above the row numbers reads "#".
  if (auto *corner = findChild<QAbstractButton *>())
    corner->installEventFilter(this);
}

// Draws the corner as a header section with its own text. Returning true for the paint event stops
// the button from painting over it; all other events take the normal path.
bool CWatchList::eventFilter(QObject *watched, QEvent *event) {
  auto *corner = qobject_cast<QAbstractButton *>(watched);
  if (!corner || event->type() != QEvent::Paint)
    return QTableWidget::eventFilter(watched, event);
  QPainter painter(corner);
  QStyleOptionHeader option;
  option.initFrom(corner);
  option.rect = corner->rect();
  option.position = QStyleOptionHeader::OnlyOneSection;
  option.text = "#";
  option.textAlignment = Qt::AlignCenter;
  corner->style()->drawControl(QStyle::CE_Header, &option, &painter, corner);
  return true;
}

// Free rows stay in the result as empty strings, so an index is also a row number, which DropName
// relies on.
std::vector<std::string> CWatchList::Names() const {
  std::vector<std::string> names;
  for (int row = 0; row < kWatchRowCount; ++row)
    names.push_back(Name(row));
  return names;
}

std::string CWatchList::Name(int row) const {
  const QTableWidgetItem *name = item(row, kNameColumn);
  return name ? name->text().toStdString() : std::string();
}

// Changes only the name cell and asks for no value; a caller that wants one emits
// EvaluateRequested itself, as DropName does.
void CWatchList::SetName(int row, const std::string &name) {
  if (QTableWidgetItem *cell = item(row, kNameColumn))
    cell->setText(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

QTableWidgetItem *CWatchList::ValueItem(int row) const { return item(row, kValueColumn); }

std::string CWatchList::ValueText(int row) const {
  const QTableWidgetItem *value = ValueItem(row);
  return value ? value->data(kRawTextRole).toString().toStdString() : std::string();
}

EWatchColour CWatchList::ValueColour(int row) const {
  const QTableWidgetItem *value = ValueItem(row);
  return value ? EWatchColour(value->data(kColourRole).toInt()) : EWatchColour::black;
}

QString CWatchList::ValueToolTip(int row) const {
  const QTableWidgetItem *value = ValueItem(row);
  return value ? value->toolTip() : QString();
}

// Stores the raw text and colour under their own roles for ValueText and ValueColour, then sets
// what the user sees from the cleaned text.
void CWatchList::SetValue(int row, const SWatchCell &cell) {
  QTableWidgetItem *value = ValueItem(row);
  if (!value)
    return;
  value->setData(kRawTextRole, QString::fromUtf8(cell.text.data(), qsizetype(cell.text.size())));
  value->setData(kColourRole, int(cell.colour));
  const QString shown = Shown(cell.text);
  value->setText(shown);
  value->setToolTip(ToolTip(shown));
  value->setForeground(ToQColor(cell.colour));
}

void CWatchList::TakeWatchValue(const SWatchValue &answer) {
  for (int row = 0; row < kWatchRowCount; ++row) {
    // The loop goes on after a match, so a name entered in two rows gets the answer in both.
    if (Name(row) != answer.name)
      continue;
    // Must be read before SetValue overwrites it, since WatchCellFor needs the previous text to
    // tell a changed value from an unchanged one.
    const std::string old = ValueText(row);
    const SWatchCell cell = WatchCellFor(old, answer.found != 0, answer.value);
    const int lines = WatchValueLineCount(cell.text);
    // Resizes only when the line count changes, so a height the user dragged survives answers of
    // equal length. With a default height of 20, going from one line to three sets 60.
    if (lines != WatchValueLineCount(old))
      setRowHeight(row, lines * m_defaultRowHeight);
    SetValue(row, cell);
  }
  viewport()->update();
}

void CWatchList::OnNameEdited(int row) {
  if (row < 0 || row >= kWatchRowCount)
    return;
  const std::string name = Name(row);
  if (!name.empty()) {
    Q_EMIT EvaluateRequested(name);
  } else {
    // An empty name gets no request and so no answer that would replace the old value; the cell
    // and the row height are reset here instead.
    SetValue(row, {});
    setRowHeight(row, m_defaultRowHeight);
  }
  viewport()->update();
}

void CWatchList::commitData(QWidget *editor) {
  // The base class writes the editor's text into the item, so it must run before OnNameEdited
  // reads the name back.
  QTableWidget::commitData(editor);
  if (currentColumn() == kNameColumn)
    OnNameEdited(currentRow());
}

bool CWatchList::DropName(const std::string &name) {
  // A negative row means that no row can take the name; the grid is then left as it was and
  // nothing is requested.
  const int row = WatchDropRow(Names(), name);
  if (row < 0)
    return false;
  setCurrentCell(row, kNameColumn);
  SetName(row, name);
  // A drop opens no editor and so never reaches commitData; the value has to be requested here.
  Q_EMIT EvaluateRequested(name);
  return true;
}

bool CWatchList::AcceptsDropAt(const QPoint &point) const {
  const QModelIndex index = indexAt(point);
  return index.isValid() && index.column() == kNameColumn && index.row() >= 0 &&
         index.row() < kWatchRowCount;
}

void CWatchList::dragEnterEvent(QDragEnterEvent *event) {
  // Only the kind of data is tested on entry. Qt sends move events only after the enter event was
  // accepted, and those check the position, so a drag may enter over the value column and go on to
  // the names.
  if (event->mimeData()->hasText()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CWatchList::dragMoveEvent(QDragMoveEvent *event) {
  if (event->mimeData()->hasText() && AcceptsDropAt(event->position().toPoint())) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void CWatchList::dropEvent(QDropEvent *event) {
  if (!event->mimeData()->hasText() || !AcceptsDropAt(event->position().toPoint())) {
    event->ignore();
    return;
  }
  DropName(event->mimeData()->text().toStdString());
  // Forcing a copy keeps the drag's source from removing its text as it might after a move.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
