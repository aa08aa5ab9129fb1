//===- TraceDlg.h - The "Script Trace" window -------------------*- C++ -*-===//
//
// CTraceDlg shows the reports of script runs and the text that scripts
// trace: a resizable window that is not modal, with a read-only text that
// wraps at the window's edge, "Clear" at the bottom left and "Close" at the
// bottom right. Close only hides the window; its text stays.
//
// The window keeps the trace text (Text), at most kMaxTextBytes of it: when
// an append goes beyond, the oldest text is cut (at a line start where one
// is near) down to kKeptTextBytes, and the first line then says how many
// bytes were cut so far. An append while the window is visible hands only
// the new text to the control, in pieces of at most kMaxPieceBytes (a longer
// line is broken there: the control lays out short lines fast and a huge
// one very slowly), and scrolls so that the last 8 lines are in view; while
// hidden only the text grows, and the control catches up when the window is
// shown.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

/// The "Script Trace" window (see the file comment).
class CTraceDlg : public QDialog {
public:
  /// Lines kept in view at the end of the text.
  static constexpr int kLinesInView = 8;
  /// The most trace text the window keeps, and what it keeps after a cut.
  static constexpr size_t kMaxTextBytes = size_t(1) << 20;
  static constexpr size_t kKeptTextBytes = kMaxTextBytes / 4 * 3;
  /// The longest piece of a line the control gets at once.
  static constexpr size_t kMaxPieceBytes = 2048;

  explicit CTraceDlg(QWidget *parent = nullptr);

  /// Appends \p text (callers bring their own line ends).
  void AppendText(const std::string &text);
  /// The bytes of trace text cut so far (0 after Clear).
  size_t CutBytes() const { return m_cutBytes; }
  /// Empties the text ("Clear", and the script function ClearTraceWin).
  void OnClear();
  /// The whole trace text.
  const std::string &Text() const { return m_text; }

  /// The control's number of lines (wrapped lines count each) and the first
  /// one in view, counted from 0.
  int LineCount() const;
  int FirstVisibleLine() const;

  /// "Close" and Escape hide the window.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  /// Hands the text the control does not have yet to it and scrolls.
  void CatchUp();
  /// Cuts the oldest text when there is more than kMaxTextBytes; the
  /// control then starts anew.
  void CutWhenTooLong();

  std::string m_text;
  /// The bytes cut so far, and the size of the line at the start of m_text
  /// that says so.
  size_t m_cutBytes = 0;
  size_t m_cutNoteBytes = 0;
  /// Bytes of m_text that the control shows, and the bytes of its last
  /// line.
  size_t m_shown = 0;
  size_t m_lastLineBytes = 0;
  QPlainTextEdit *m_edit;
  QPushButton *m_clear;
  QPushButton *m_close;
};
