//===- ChildFrame.cpp - The window of one script view ---------------------===//

#include "debugger/editor/ChildFrame.h"

#include "debugger/editor/KelvanorScriptDebuggerView.h"

#include <QCloseEvent>
#include <QHideEvent>

CChildFrame::CChildFrame(CKelvanorScriptDebuggerView *view, QWidget *parent)
    : QMdiSubWindow(parent), m_view(view) {
  setObjectName("scriptWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setWidget(view);
}

void CChildFrame::closeEvent(QCloseEvent *event) {
  if (m_canClose && !m_canClose(this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

void CChildFrame::hideEvent(QHideEvent *event) {
  QMdiSubWindow::hideEvent(event);
  Q_EMIT Hidden(this);
}
