//===- OutputList.h - A report list of the Output pane ----------*- C++ -*-===//
//
// COutputList is the Build or the Debug list of the Output pane: one item
// per report line. A double-click reads the chosen line as a report line
// (ParseReportLine) and, when it names a path, asks for that script
// position with GoToLineRequested.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QListWidget>

#include <string>

/// A report list (see the file comment).
class COutputList : public QListWidget {
  Q_OBJECT

public:
  explicit COutputList(QWidget *parent = nullptr);

  /// Adds \p text (bytes) as one item at the end.
  void AddLine(const std::string &text);
  /// The items' texts.
  std::vector<std::string> Lines() const;
  /// What a double-click on item \p row does.
  void OpenLine(int row);

Q_SIGNALS:
  void GoToLineRequested(const std::string &path, int row, int column);

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
};
