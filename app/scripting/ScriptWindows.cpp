//===- ScriptWindows.cpp - The program's windows of the script runs -------===//

#include "app/scripting/ScriptWindows.h"

#include "app/common/WindowRects.h"
#include "app/scripting/TraceDlg.h"

// Creates the trace window when it is first needed, keeps its rectangle in storage the caller
// owns, and passes the other requests to callbacks that may be unset.
CScriptWindows::CScriptWindows(QWidget *parent, CRect *storedRect)
    : m_parent(parent), m_storedRect(storedRect) {}

// The rectangle is read here while the window still exists; m_trace is destroyed only after this
// body.
CScriptWindows::~CScriptWindows() { StoreRect(); }

void CScriptWindows::StoreRect() {
  if (m_trace && m_storedRect && !m_trace->isMinimized())
    *m_storedRect = WindowRectOf(*m_trace);
}

CTraceDlg &CScriptWindows::Trace() {
  if (!m_trace) {
    m_trace = std::make_unique<CTraceDlg>(m_parent);
    if (m_storedRect)
      MoveWindowToRect(*m_trace, *m_storedRect);
  }
  return *m_trace;
}

void CScriptWindows::ShowTraceWindow(bool toFront) {
  CTraceDlg &trace = Trace();
  // Taken before the window is shown, so a window that was hidden or minimised is raised even
  // without toFront.
  const bool shown = trace.isVisible() && !trace.isMinimized();
  if (trace.isMinimized())
    trace.showNormal();
  else
    trace.show();
  if (toFront || !shown)
    trace.raise();
}

void CScriptWindows::AppendTrace(const std::string &text) { Trace().AppendText(text); }

void CScriptWindows::ClearTrace() { Trace().OnClear(); }

void CScriptWindows::UpdateScriptCombo() {
  if (m_refill)
    m_refill();
}

void CScriptWindows::EnableScreenUpdate() {
  if (m_screenUpdate)
    m_screenUpdate();
}
