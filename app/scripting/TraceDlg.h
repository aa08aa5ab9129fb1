//===- TraceDlg.h - The "Script Trace" window -------------------*- C++ -*-===//
//
// CTraceDlg shows the reports of script runs and the text that scripts
// trace: a resizable window that is not modal, with a read-only text that
// wraps at the window's edge, "Clear" at the bottom left and "Close" at the
// bottom right. Close only hides the window; its text stays.
//
// The window keeps the whole trace text (Text). An append while the window
// is visible hands only the new text to the control and scrolls so that the
// last 8 lines are in view; while hidden only the text grows, and the
// control catches up when the window is shown.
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

  explicit CTraceDlg(QWidget *parent = nullptr);

  /// Appends \p text (callers bring their own line ends).
  void AppendText(const std::string &text);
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

  std::string m_text;
  /// Bytes of m_text that the control shows.
  size_t m_shown = 0;
  QPlainTextEdit *m_edit;
  QPushButton *m_clear;
  QPushButton *m_close;
};
