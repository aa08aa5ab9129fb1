//===- CustomEditCtrl.h - The script editor control -------------*- C++ -*-===//
//
// CCustomEditCtrl is the editing component of a script window, on
// QScintilla, configured for scripts: the colouring and outline of
// EditorSettings, three margins (markers, line numbers, outline), the
// debugger's markers, member lists from the fixed tables, declarations of
// the symbol table in tool tips, Shift+click selection and the Cut, Copy,
// Paste context menu.
//
// Markers are asked for by the debugger's types (one line may carry
// several):
//
//   1        bookmark
//   0x10000  breakpoint: a circle of RGB(127,0,0)
//   0x20000  breakpoint line colouring: white text on RGB(127,0,0)
//   0x40000  current line (halted here): a yellow rounded box
//
// QScintilla moves markers with their lines and merges the markers of
// deleted lines into the line above. Here the breakpoints (and their
// colouring) of deleted lines are removed instead, and the current-line
// marker keeps its line number while the text is edited. An edit that moved
// or removed breakpoints says so (BreakpointLinesChanged, right after the
// edit's command), so that the main program's breakpoints follow.
//
// The text is held as raw bytes: whatever a script file holds comes back
// byte for byte (UTF-8 text is shown as such, anything else byte by byte).
// Lines are counted from 0.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/editor/Qsci.h"
#include "debugger/editor/EditorSettings.h"


#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CScriptLexer;

/// The script editor control (see the file comment).
class CCustomEditCtrl : public QsciScintilla {
  Q_OBJECT

public:
  /// Marker types.
  static constexpr uint32_t kBookmark = 1;
  static constexpr uint32_t kBreakpoint = 0x10000;
  static constexpr uint32_t kBreakpointLine = 0x20000;
  static constexpr uint32_t kCurrentLine = 0x40000;
  /// The margins, left to right.
  static constexpr int kMarkerMargin = 0;
  static constexpr int kLineNumberMargin = 1;
  static constexpr int kOutlineMargin = 2;
  /// Lines longer than this (in bytes) make the editor keep the layout of
  /// every line shown once (see KeepLongLineLayouts).
  static constexpr size_t kLongLineBytes = 65536;
  /// Widths of the line-number and the outline margin.
  static constexpr int kLineNumberWidth = 45;
  static constexpr int kOutlineWidth = 20;

  explicit CCustomEditCtrl(QWidget *parent = nullptr);
  ~CCustomEditCtrl() override;

  //===--- Text -----------------------------------------------------------===//

  /// Shows the text of \p other (a second window of the same script), with
  /// its markers and colouring.
  void ShareText(CCustomEditCtrl &other);
  /// Replaces the text with \p bytes; not modified afterwards, no undo.
  void SetRawText(const std::string &bytes);
  /// The text's bytes.
  std::string GetRawText() const;
  /// The text's bytes where the component keeps them, valid until the text
  /// is next changed.
  std::string_view RawBytes() const;
  /// The bytes of line \p line with its line end.
  std::string GetLineBytes(int line) const;
  int GetLineCount() const;
  /// The caret's byte offset and line.
  int GetCaretOffset() const;
  int GetCaretLine() const;
  /// Moves the caret to \p offset (no selection).
  void SetCaretOffset(int offset);
  /// The offset where line \p line starts.
  int GetLineStart(int line) const;
  /// The word (by the settings' delimiters) at byte \p position; empty
  /// when there is none.
  std::string GetWordAt(int position) const;

  //===--- Markers --------------------------------------------------------===//

  bool HasMarker(int line, uint32_t type) const;
  /// Sets or removes marker \p type on \p line; answers whether it is set now.
  bool ToggleMarker(int line, uint32_t type);
  void SetMarker(int line, uint32_t type);
  void DeleteMarker(int line, uint32_t type);
  /// Removes every marker of the types in \p types.
  void DeleteAllMarkers(uint32_t types);
  /// The lines that carry marker \p type, in order.
  std::vector<int> GetMarkerLines(uint32_t type) const;
  /// The line of the next (or previous) line after (before) \p line that
  /// carries \p type, wrapping around; -1 when none does.
  int FindMarker(int line, uint32_t type, bool forward) const;

  //===--- Outline, margins, view -----------------------------------------===//

  /// Goes to \p line (counted from 1), expanding a collapsed block that
  /// hides it; the caret goes to the line's start.
  void GoToLine(int line);
  /// Collapses every outline block.
  /// Collapses every block; each shows what it hides ("..." or "#region").
  void CollapseAll();
  /// Shows (width kLineNumberWidth) or hides the line-number margin.
  void ShowLineNumbers(bool show);
  /// Switches the outline margin and automatic outlining on.
  void EnableOutlining();
  /// Switches member lists on or off.
  void EnableMemberLists(bool on) { m_memberLists = on; }
  bool MemberListsEnabled() const { return m_memberLists; }
  /// Whether a double-click in the marker margin toggles a breakpoint.
  void SetMarginBreakpoints(bool on) { m_marginBreakpoints = on; }
  bool MarginBreakpoints() const { return m_marginBreakpoints; }
  /// The font of every style and the margins.
  void SetEditorFont(const QFont &font);
  /// The font the editor shows: the font set, with the family and size
  /// that were matched to it (a family the computer lacks is replaced).
  QFont EditorFont() const;
  /// The colour of plain text (keywords and blocks keep theirs).
  void SetTextColour(const QColor &colour);
  QColor TextColour() const;

  /// Shows \p text as the tool tip at the global point \p where (hides it
  /// for an empty text).
  void ShowTip(const std::string &text, const QPoint &where);
  /// The tool tip shown last (empty after it was hidden).
  const std::string &ShownTip() const { return m_shownTip; }
  /// Asks for the tip at \p position as resting the pointer there does.
  void RequestTipAt(int position, const QPoint &where);

  /// The member list shown last, as its entries' names.
  const std::vector<std::string> &ShownMemberList() const { return m_shownMembers; }

  /// The bytes of line \p line up to \p offset (the text before the caret).
  std::string GetLineBytesBefore(int offset) const;

Q_SIGNALS:
  /// A double-click in the marker margin on \p line (with the margin flag
  /// set); the caret is on that line.
  void MarginDoubleClicked(int line);
  /// The pointer rests on \p word, which has no declaration in the symbol
  /// table; \p where is the global point for a tip.
  void ValueTipWanted(const std::string &word, const QPoint &where);
  /// An edit of the text moved breakpoints to other lines or removed them
  /// with their lines.
  void BreakpointLinesChanged();
  /// The text is about to be changed (typed, deleted, pasted, undone).
  void TextEdited();

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

private:
  /// Whether \p line opens a block that can be collapsed.
  bool IsFoldHeader(int line);
  /// What a collapsed block that starts at \p line shows.
  std::string CollapsedText(int line);
  /// Gives a block that was collapsed at \p line its text.
  void MarkCollapsed(int line);
  void DefineMarkers();
  /// The bytes [\p start, \p end) of the text, read in place.
  std::string_view Bytes(int start, int end) const;
  /// Chooses the layouts kept for the text \p bytes just loaded.
  void KeepLongLineLayouts(const std::string &bytes);
  /// The component's notice of an insertion or deletion about to be made:
  /// \p length bytes at \p position (the inserted ones are \p text).
  void OnModified(int position, int type, const char *text, int length);
  /// Asks the component only for the notices of changes used here.
  void LimitModifiedNotices();
  /// What follows the edits of one command: the current-line marker back
  /// on its line, the breakpoints' line colouring, BreakpointLinesChanged.
  void AfterEdits();
  /// Removes the breakpoints of the lines that a deletion of \p length
  /// bytes at \p position takes away.
  void DropDeletedBreakpoints(int position, int length);
  /// Puts the current-line marker back on its line.
  void KeepCurrentLine();
  /// Shows white text on every line with the breakpoint line colouring.
  void RefreshBreakpointText();
  void ScheduleBreakpointText();
  void OnCharAdded(int ch);
  void OnDwellStart(int position, int x, int y);
  void ShowMemberList(const std::vector<struct SMember> &members);

  CScriptLexer *m_lexer = nullptr;
  QFont m_font;
  bool m_memberLists = false;
  bool m_marginBreakpoints = false;
  /// The line of the current-line marker; -1 without one.
  int m_currentLine = -1;
  bool m_breakpointTextPending = false;
  /// Set when a deletion about to happen takes breakpoints with it.
  bool m_breakpointsDropped = false;
  /// AfterEdits is due; an edit since its last run added or removed lines.
  bool m_afterEditsQueued = false;
  bool m_linesEdited = false;
  /// The offset of the previous Shift+click.
  int m_lastShiftClick = -1;
  std::string m_shownTip;
  std::vector<std::string> m_shownMembers;
};
