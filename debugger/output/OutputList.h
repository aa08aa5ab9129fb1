//===- OutputList.h - A report list of the Output pane ----------*- C++ -*-===//
//
// COutputList is the Build or the Debug list of the Output pane: one item
// per report line. A double-click reads the chosen line as a report line
// (ParseReportLine) and, when it names a path, asks for that script
// position with GoToLineRequested.
//
// The list keeps a bounded tail of what it was given: at most kMaxLines
// lines of at most kMaxLineChars characters each (a longer line is cut and
// says how much is missing). When older lines go, the first item says how
// many went. All items are one line high and as wide as the widest line, so
// that the view never measures every line again: showing a full list costs
// no more than showing a short one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QListWidget>

#include <cstdint>
#include <string>
#include <vector>

/// A report list (see the file comment).
class COutputList : public QListWidget {
  Q_OBJECT

public:
  /// The lines the list keeps, and the characters of one line it shows.
  static constexpr int kMaxLines = 10000;
  static constexpr int kMaxLineChars = 2000;

  explicit COutputList(QWidget *parent = nullptr);

  /// Adds \p text (bytes) as one item at the end; the oldest line goes when
  /// the list is full.
  void AddLine(const std::string &text);
  /// The items' texts (the note of dropped lines included).
  std::vector<std::string> Lines() const;
  /// What a double-click on item \p row does.
  void OpenLine(int row);
  /// Empties the list (and forgets the lines dropped before).
  void Clear();
  /// The lines dropped since the list was last emptied.
  uint64_t GetDroppedLines() const { return m_dropped; }

  /// The note that stands first once lines were dropped.
  static std::string DroppedNote(uint64_t dropped);

Q_SIGNALS:
  void GoToLineRequested(const std::string &path, int row, int column);

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  /// Drops the oldest lines beyond the bound (several at a time) and says
  /// so in the first item.
  void DropOldest();
  /// Gives the first item the size every item has (all are as wide as the
  /// widest line seen).
  void ApplyItemSize();

  /// Lines dropped, and whether the first item is the note that says so.
  uint64_t m_dropped = 0;
  bool m_hasNote = false;
  /// The longest line seen (in characters) and its width in pixels.
  int m_widestChars = 0;
  int m_widestPixels = 0;
};
