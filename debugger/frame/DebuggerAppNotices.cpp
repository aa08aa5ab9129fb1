//===- DebuggerAppNotices.cpp - What the link's notices do ----------------===//
//
// The WM_APP_DBG_* messages that the link's dispatcher (and the Output
// pane's lists) post to the main window's channel, handled on the GUI
// thread. Each payload belongs to its message and goes with it, whatever
// the handler does.
//
//===----------------------------------------------------------------------===//

#include "debugger/editor/ChildFrame.h"
#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/link/KelvanorRemote.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/output/OutputList.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "debugger/shell/OutputRules.h"
#include "platform/AppMessages.h"
#include "platform/LaunchProcess.h"

#include <QStatusBar>

#include <algorithm>

// Turns the messages of the frame channel into changes of the editors, the output pane and the
// status panes. Notices that name a script find its view through FindOrOpenScript, which may open
// the file. Script positions count lines from 1 while the editors' markers count from 0, so the
// handlers convert at that border. Changes reported by the main program also go into the script's
// breakpoint record, which keeps SyncBreakpoints from sending them back. After each message
// ShowLinkState refreshes the panes and command states.
void CKelvanorScriptDebuggerApp::OnFrameMessage(SAppMessage &message) {
  switch (message.id) {
  case WM_APP_DBG_SESSION_STARTED:
    OnSessionStarted();
    break;
  case WM_APP_DBG_HALTED:
    OnHalted();
    break;
  // After a resume as after the end of a run there is no halted line to show.
  case WM_APP_DBG_SESSION_ENDED:
  case WM_APP_DBG_RESUMED:
    RemoveCurrentLineMarkers();
    break;
  case WM_APP_DBG_BREAKPOINT_ADDED:
    if (auto *position = message.PayloadAs<CScriptPosPayload>())
      OnBreakpointAdded(position->m_value);
    break;
  case WM_APP_DBG_BREAKPOINT_REMOVED:
    if (auto *position = message.PayloadAs<CScriptPosPayload>())
      OnBreakpointRemoved(position->m_value);
    break;
  case WM_APP_DBG_BREAKPOINT_MOVED:
    if (auto *move = message.PayloadAs<CBreakpointMovePayload>())
      OnBreakpointMoved(move->m_value.from, move->m_value.to);
    break;
  case WM_APP_DBG_VALUE:
    if (auto *value = message.PayloadAs<CWatchValuePayload>())
      OnValue(value->m_value);
    break;
  case WM_APP_DBG_TRACE:
    if (auto *text = message.PayloadAs<CTextPayload>(); text && m_mainFrame)
      m_mainFrame->OutputPane().AddTraceText(text->m_value);
    break;
  case WM_APP_DBG_OUTPUT:
    if (auto *text = message.PayloadAs<CTextPayload>(); text && m_mainFrame) {
      m_mainFrame->OutputPane().ShowTab(COutputWnd::kBuildTab);
      m_mainFrame->OutputPane().AddBuildText(text->m_value);
    }
    break;
  case WM_APP_DBG_LINK_STATE:
    // Whatever halt was shown belonged to the connection that changed.
    RemoveCurrentLineMarkers();
    break;
  case WM_APP_DBG_GOTO_LINE:
    if (auto *position = message.PayloadAs<CScriptPosPayload>())
      OnGoToLine(position->m_value);
    break;
  default: // the link state and the identity: shown below
    break;
  }
  ShowLinkState();
}

// Brings the main program's breakpoints in line with the markers: it is emptied first and then
// given the marked lines, so nothing from an earlier session remains.
void CKelvanorScriptDebuggerApp::OnSessionStarted() {
  if (!m_mainFrame || !m_link)
    return;
  CKelvanorRemote &remote = m_link->Remote();
  remote.SendRemoveAllBreakpoints();
  m_mainFrame->OutputPane().DebugList().Clear();
  const std::string script = m_link->State().GetCopy().sessionScript;
  CChildFrame *debugged = nullptr;
  for (CKelvanorScriptDebuggerDoc *doc : Documents()) {
    // Documents lists just scripts with an open window, so this list is not empty and front()
    // below is valid.
    const std::vector<CKelvanorScriptDebuggerView *> views = Views(*doc);
    for (CKelvanorScriptDebuggerView *view : views)
      view->RemoveCurrentLineMarker();
    // The windows of one script share their markers: its breakpoints are
    // sent once.
    std::vector<int> sent;
    if (!doc->GetPathName().empty())
      for (int line : views.front()->BreakpointLines()) {
        remote.SendAddBreakpoint(doc->GetPathName(), uint32_t(line + 1));
        sent.push_back(line + 1);
      }
    if (SScript *owner = ScriptOf(*doc)) {
      // The record now equals what was sent, and later edits send differences from it. The edit
      // flags start afresh because they describe one run.
      owner->breakpoints.Reset(sent);
      owner->editedInRun = false;
      owner->toldEdited = false;
    }
    if (!debugged && doc->GetPathName() == script)
      debugged = ChildOf(views.front());
  }
  // Activated after the loop, when the breakpoints of the open scripts have been sent.
  if (debugged)
    m_mainFrame->ActivateChild(debugged);
}

void CKelvanorScriptDebuggerApp::OnHalted() {
  if (!m_mainFrame || !m_link)
    return;
  // The place comes from the link's state and not from the message, so a notice handled late shows
  // the latest halt.
  const SScriptPos halt = m_link->State().GetCopy().haltLocation;
  // Found or opened without being activated: the window comes to the front below, and only if it
  // has the halted line.
  CKelvanorScriptDebuggerView *view = FindOrOpenScript(halt.section, false);
  // A line the script does not have (it changed since the run started):
  // the markers stay as they are rather than marking another line.
  if (view && int(halt.line) > view->Editor().GetLineCount())
    view = nullptr;
  if (view) {
    CChildFrame *child = ChildOf(view);
    if (child && m_mainFrame->ActiveChild() != child) {
      // The window being left loses its marker, so that two windows do not both show a current
      // line.
      if (CKelvanorScriptDebuggerView *active = m_mainFrame->ActiveView())
        active->RemoveCurrentLineMarker();
      m_mainFrame->ActivateChild(child);
    }
    view->RemoveCurrentLineMarker();
    view->Editor().GoToLine(halt.line == 0 ? 1 : int(halt.line));
    view->MarkCurrentLine(view->Editor().GetCaretLine());
    // The run goes by the text it started with: edited since, the lines no
    // longer match (once per run and script).
    SScript *script = ScriptOf(view->GetDocument());
    if (script && script->editedInRun && !script->toldEdited) {
      script->toldEdited = true;
      const std::string note = EditedScriptNote(halt.section);
      m_mainFrame->OutputPane().AddTraceText(note);
      m_mainFrame->statusBar()->showMessage(QString::fromStdString(note));
    }
  }
  // Asked for even when the script could not be shown, as the watch values do not depend on an
  // editor.
  m_mainFrame->OutputPane().RequestWatchValues();
}

void CKelvanorScriptDebuggerApp::RemoveCurrentLineMarkers() {
  for (CKelvanorScriptDebuggerDoc *doc : Documents())
    for (CKelvanorScriptDebuggerView *view : Views(*doc))
      view->RemoveCurrentLineMarker();
}

void CKelvanorScriptDebuggerApp::OnBreakpointAdded(const SScriptPos &position) {
  CKelvanorScriptDebuggerView *view = FindOrOpenScript(position.section, false);
  if (!view || position.line < 1 || int(position.line) > view->Editor().GetLineCount())
    return;
  // The main program already holds this breakpoint; noting it here keeps SyncBreakpoints from
  // sending it again.
  if (SScript *script = ScriptOf(view->GetDocument()))
    script->breakpoints.Added(int(position.line));
  view->MarkBreakpoint(int(position.line) - 1, true);
}

void CKelvanorScriptDebuggerApp::OnBreakpointRemoved(const SScriptPos &position) {
  CKelvanorScriptDebuggerView *view = FindOrOpenScript(position.section, false);
  if (!view || position.line < 1)
    return;
  if (SScript *script = ScriptOf(view->GetDocument()))
    script->breakpoints.Removed(int(position.line));
  view->MarkBreakpoint(int(position.line) - 1, false);
}

void CKelvanorScriptDebuggerApp::OnBreakpointMoved(const SScriptPos &from, const SScriptPos &to) {
  CKelvanorScriptDebuggerView *view = FindOrOpenScript(from.section, false);
  if (!view || from.line < 1)
    return;
  if (SScript *script = ScriptOf(view->GetDocument()))
    script->breakpoints.Moved(int(from.line), int(to.line));
  view->MarkBreakpoint(int(from.line) - 1, false);
  // A target outside the text gets no marker, while the old one is gone in either case.
  if (to.line >= 1 && int(to.line) <= view->Editor().GetLineCount())
    view->MarkBreakpoint(int(to.line) - 1, true);
}

void CKelvanorScriptDebuggerApp::OnValue(const SWatchValue &answer) {
  if (!m_mainFrame)
    return;
  // Copied because the answer is constant and its trailing line end has to go before it is shown
  // on one line.
  SWatchValue value = answer;
  value.value = WithoutTrailingLineEnd(answer.value);
  // The tag comes back from the request: 0 was sent for the watch list, 1 for a tool tip. Answers
  // with another tag are ignored.
  if (value.tag == 0) {
    m_mainFrame->OutputPane().TakeWatchValue(value);
  } else if (value.tag == 1) {
    for (CKelvanorScriptDebuggerDoc *doc : Documents())
      for (CKelvanorScriptDebuggerView *view : Views(*doc))
        view->TakeToolTipValue(value);
  }
}

void CKelvanorScriptDebuggerApp::OnGoToLine(const SScriptPos &position) {
  if (!m_mainFrame)
    return;
  CKelvanorScriptDebuggerView *view = FindOrOpenScript(position.section, true);
  if (!view)
    return;
  // Needed although activation was requested above, because FindOrOpenScript does not activate a
  // script that is already open.
  m_mainFrame->ActivateChild(ChildOf(view));
  CCustomEditCtrl &editor = view->Editor();
  if (position.line < 1) {
    editor.GoToLine(1);
  } else {
    editor.GoToLine(int(position.line));
    // Here the second number is a column counted from 1; 0 means none. With the line starting at
    // offset 100, column 5 gives 104, but if the line ends at 102 the caret stops there and does
    // not run into the next line.
    if (position.second > 0) {
      const int lineEnd = int(editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                                   long(editor.GetCaretLine())));
      editor.SetCaretOffset(std::min(editor.GetCaretOffset() + int(position.second) - 1, lineEnd));
    }
  }
  // The double-click left the focus in the output pane; typing should go to the editor.
  editor.setFocus(Qt::OtherFocusReason);
}

//===----------------------------------------------------------------------===//
// The link state
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerApp::ShowLinkState() {
  if (!m_mainFrame || !m_link)
    return;
  // Read once, so that both panes and the colour or state passed along speak of the same
  // connection.
  const bool connected = m_link->IsConnected();
  const SDebuggerLinkData data = m_link->State().GetCopy();
  m_mainFrame->SetConnectionPane(
      ConnectionPaneText(connected, data, m_link->PipeClient().IsHeldByAnother()), connected);
  m_mainFrame->SetDebuggingPane(DebuggingPaneText(connected, data));
  m_mainFrame->UpdateCommandStates();
}

// Runs at each tick of the main window's timer. The link is polled before its state is shown, and
// changed settings are written soon after the change instead of at exit alone.
void CKelvanorScriptDebuggerApp::OnTimer() {
  if (m_link)
    m_link->PollState();
  ReapLaunchedPrograms();
  ShowLinkState();
  SaveSettingsWhenChanged();
}
