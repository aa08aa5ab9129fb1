//===- OutputList.cpp - A report list of the Output pane ------------------===//

#include "debugger/output/OutputList.h"

#include "debugger/shell/OutputRules.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

COutputList::COutputList(QWidget *parent) : QListWidget(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setUniformItemSizes(false);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void COutputList::AddLine(const std::string &text) {
  addItem(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::vector<std::string> COutputList::Lines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < count(); ++row)
    lines.push_back(item(row)->text().toStdString());
  return lines;
}

void COutputList::OpenLine(int row) {
  if (row < 0 || row >= count())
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
