//===- WatchList.h - The watch grid of the Output pane ----------*- C++ -*-===//
//
// CWatchList is the Watch tab's grid: 40 rows of a name ("Variable", typed
// by the user, or text dropped on it) and its value ("Value", read-only,
// several lines when the value has them). Finishing the edit of a name asks
// for its value at once (EvaluateRequested); emptying it empties the value.
// Values arrive through TakeWatchValue and show red when they changed,
// black when not, and "???" in blue for a name the main program does not
// know. A row is as many default rows high as its value has lines; a line
// too long for the cell is cut with "…" (never wrapped over the next row),
// and the cell's tool tip shows the value whole.
//
// Every change of a name, however made, is announced (NamesChanged).
//
// Text dragged over the grid is accepted as a copy over the name column
// only; a dropped name goes to the first free row among rows 1..39 unless a
// row with that name comes first (WatchDropRow).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/shell/OutputRules.h"

#include <QTableWidget>

#include <string>
#include <vector>

struct SWatchValue;

/// The watch grid (see the file comment).
class CWatchList : public QTableWidget {
  Q_OBJECT

public:
  explicit CWatchList(QWidget *parent = nullptr);

  /// The names of rows 0..39 (empty for a free row).
  std::vector<std::string> Names() const;
  /// The name of \p row; sets it (the value stays).
  std::string Name(int row) const;
  void SetName(int row, const std::string &name);
  /// The value text of \p row and its colour.
  std::string ValueText(int row) const;
  EWatchColour ValueColour(int row) const;
  /// The tool tip of the value cell of \p row.
  QString ValueToolTip(int row) const;
  /// The height of one line of a row.
  int DefaultRowHeight() const { return m_defaultRowHeight; }

  /// Writes an answer into every row with its name.
  void TakeWatchValue(const SWatchValue &value);
  /// The user finished editing the name of \p row (as after typing it).
  void OnNameEdited(int row);
  /// Drops \p name as text dropped on the grid does; answers whether a row
  /// took it.
  bool DropName(const std::string &name);
  /// Whether text dragged to \p point (in the viewport) is accepted.
  bool AcceptsDropAt(const QPoint &point) const;

Q_SIGNALS:
  void EvaluateRequested(const std::string &name);
  /// A name was typed, dropped, set or emptied.
  void NamesChanged();

protected:
  void commitData(QWidget *editor) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QTableWidgetItem *ValueItem(int row) const;
  void SetValue(int row, const SWatchCell &cell);

  int m_defaultRowHeight = 0;
};
