//===- OutputList.cpp - A report list of the Output pane ------------------===//

#include "debugger/output/OutputList.h"

#include "debugger/shell/OutputRules.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMouseEvent>

namespace {

/// The lines beyond the bound that wait before the oldest go at once:
/// dropping them one at a time would move the whole list for every line.
constexpr int kDropSlack = COutputList::kMaxLines / 10;

} // namespace

COutputList::COutputList(QWidget *parent) : QListWidget(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // One size for all items (the first item's, see ApplyItemSize): the view
  // lays out a list of any length without measuring its lines.
  setUniformItemSizes(true);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

std::string COutputList::DroppedNote(uint64_t dropped) {
  return "[" + std::to_string(dropped) + " earlier lines were dropped: the list keeps the last " +
         std::to_string(kMaxLines) + "]";
}

void COutputList::AddLine(const std::string &text) {
  QString line = QString::fromUtf8(text.data(), qsizetype(text.size()));
  if (line.size() > kMaxLineChars) {
    const qsizetype cut = line.size() - kMaxLineChars;
    line.truncate(kMaxLineChars);
    line += QString(" ... (%1 more characters)").arg(cut);
  }
  if (line.size() > m_widestChars) {
    // Only a line longer than all before can be wider (near enough).
    m_widestChars = int(line.size());
    m_widestPixels = std::max(m_widestPixels, fontMetrics().horizontalAdvance(line));
    ApplyItemSize();
  }
  addItem(line);
  if (count() == 1)
    ApplyItemSize();
  if (count() - (m_hasNote ? 1 : 0) > kMaxLines + kDropSlack)
    DropOldest();
}

void COutputList::DropOldest() {
  const int first = m_hasNote ? 1 : 0;
  const int excess = count() - first - kMaxLines;
  if (excess <= 0)
    return;
  model()->removeRows(first, excess);
  m_dropped += uint64_t(excess);
  const QString note = QString::fromStdString(DroppedNote(m_dropped));
  if (m_hasNote) {
    item(0)->setText(note);
  } else {
    insertItem(0, note);
    m_hasNote = true;
  }
  ApplyItemSize();
}

void COutputList::ApplyItemSize() {
  if (count() == 0)
    return;
  const QFontMetrics metrics = fontMetrics();
  const int margin = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
  const int width = std::max(m_widestPixels, metrics.horizontalAdvance(item(0)->text())) + margin;
  item(0)->setSizeHint(QSize(width, metrics.height() + 4));
}

void COutputList::Clear() {
  clear();
  m_dropped = 0;
  m_hasNote = false;
  m_widestChars = 0;
  m_widestPixels = 0;
}

std::vector<std::string> COutputList::Lines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < count(); ++row)
    lines.push_back(item(row)->text().toStdString());
  return lines;
}

void COutputList::OpenLine(int row) {
  if (row < 0 || row >= count() || (m_hasNote && row == 0))
    return;
  const std::string text = item(row)->text().toStdString();
  if (text.empty())
    return;
  const SReportLine line = ParseReportLine(text);
  if (!line.path.empty())
    Q_EMIT GoToLineRequested(line.path, line.row, line.column);
}

void COutputList::mouseDoubleClickEvent(QMouseEvent *event) {
  QListWidget::mouseDoubleClickEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid())
    OpenLine(index.row());
}

void COutputList::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }
