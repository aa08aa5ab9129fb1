//===- ChildFrame.cpp - The window of one script view ---------------------===//

#include "debugger/editor/ChildFrame.h"

#include "debugger/editor/KelvanorScriptDebuggerView.h"

#include <QCloseEvent>

CChildFrame::CChildFrame(CKelvanorScriptDebuggerView *view, QWidget *parent)
    : QMdiSubWindow(parent), m_view(view) {
  setObjectName("scriptWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(view);
}

void CChildFrame::closeEvent(QCloseEvent *event) {
  if (m_closed) {
    event->accept();
    return;
  }
  if (m_canClose && !m_canClose(this)) {
    event->ignore();
    return;
  }
  // Closed already while the area activates the next window.
  m_closed = true;
  QMdiSubWindow::closeEvent(event);
  m_closed = event->isAccepted();
  if (m_closed)
    Q_EMIT Closed(this);
}
