//===- ChildFrame.h - The window of one script view -------------*- C++ -*-===//
//
// CChildFrame is a tab of the main window's script area holding one
// CKelvanorScriptDebuggerView. Its title is the script's title (with ":2"
// and so on for further windows of the same script). Before it closes it
// asks the application whether it may (the last window of a modified script
// offers to save it first); it deletes itself when closed. A closed window
// stays until it goes; whether it is closed is its own state, not whether it
// is hidden (a new look hides and shows the windows again).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QMdiSubWindow>

#include <functional>

class CKelvanorScriptDebuggerView;

/// The window of one script view (see the file comment).
class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

public:
  explicit CChildFrame(CKelvanorScriptDebuggerView *view, QWidget *parent = nullptr);

  CKelvanorScriptDebuggerView *GetView() const { return m_view; }
  /// Asked when the window is about to close; false keeps it open.
  void SetCloseCheck(std::function<bool(CChildFrame *)> check) { m_canClose = std::move(check); }
  /// Whether the window has closed (it goes later).
  bool IsClosed() const { return m_closed; }

Q_SIGNALS:
  /// The window has closed.
  void Closed(CChildFrame *child);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  CKelvanorScriptDebuggerView *m_view;
  std::function<bool(CChildFrame *)> m_canClose;
  bool m_closed = false;
};
