//===- DebuggerAppCommands.cpp - The script debugger's command table ------===//
//
// Every command of the menus, keys and tool bar has one handler here; the
// rules of GetDebuggerCommandState decide whether it may run.
//
//===----------------------------------------------------------------------===//

#include "debugger/editor/Qsci.h"
#include "debugger/dialogs/WindowsDlg.h"
#include "debugger/editor/ChildFrame.h"
#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/link/KelvanorRemote.h"
#include "debugger/output/OutputList.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"


#include <QMdiArea>
#include <QStatusBar>

// Fills the table that maps command numbers to handlers, and runs them. RunCommand looks a number
// up, judges it by the state GetCommandInputs gathers at that moment, calls the handler and then
// has the window refresh its command states. The handlers look up the window, the active view and
// the link when they run, not when they are stored, so the table can be filled before any of these
// exist. Compile and run share StartActiveScript, which saves the script before its path goes to
// the main program.
void CKelvanorScriptDebuggerApp::RegisterCommands() {
  auto &h = m_handlers;
  // Wraps a member function of the view; the command does nothing when no script window is active,
  // since WithActiveView then skips the call.
  auto onView = [this](void (CKelvanorScriptDebuggerView::*member)()) {
    return [this, member] { WithActiveView([member](CKelvanorScriptDebuggerView &view) { (view.*member)(); }); };
  };
  auto onEditor = [this](void (QsciScintilla::*member)()) {
    return [this, member] {
      WithActiveView([member](CKelvanorScriptDebuggerView &view) { (view.Editor().*member)(); });
    };
  };
  // Builds handlers for commands that consist of one code to the main program; without a link
  // nothing is sent.
  auto send = [this](ERemoteDebuggerCmd code) {
    return [this, code] {
      if (m_link)
        m_link->Remote().SendCommand(code);
    };
  };

  // File
  h[dbgcmd::kNew] = [this] { OnFileNew(); };
  h[dbgcmd::kOpen] = [this] { OnFileOpen(); };
  h[dbgcmd::kClose] = [this] {
    if (CChildFrame *child = m_mainFrame ? m_mainFrame->ActiveChild() : nullptr)
      child->close();
  };
  h[dbgcmd::kSave] = [this] {
    WithActiveView([this](CKelvanorScriptDebuggerView &view) { SaveDocument(view.GetDocument(), false); });
  };
  h[dbgcmd::kSaveAs] = [this] {
    WithActiveView([this](CKelvanorScriptDebuggerView &view) { SaveDocument(view.GetDocument(), true); });
  };
  h[dbgcmd::kPrint] = [this] {
    // One printer is made at first use and kept, so what the user sets in the page setup holds for
    // later prints and previews.
    if (!m_printer)
      m_printer = std::make_unique<QsciPrinter>();
    WithActiveView([this](CKelvanorScriptDebuggerView &view) { view.Print(*m_printer); });
  };
  h[dbgcmd::kPrintPreview] = [this] {
    if (!m_printer)
      m_printer = std::make_unique<QsciPrinter>();
    WithActiveView([this](CKelvanorScriptDebuggerView &view) { view.PrintPreview(*m_printer); });
  };
  h[dbgcmd::kPrintSetup] = [this] { OnFilePrintSetup(); };
  // The closure copies i, the position in the recent list: the command kRecentFirst + 2 opens the
  // third newest script.
  for (int i = 0; i < g_recentFileCount; ++i)
    h[dbgcmd::kRecentFirst + i] = [this, i] { OnOpenRecentFile(i); };
  h[dbgcmd::kExit] = [this] {
    if (m_mainFrame)
      m_mainFrame->close();
  };

  // Edit
  h[dbgcmd::kUndo] = onEditor(&QsciScintilla::undo);
  h[dbgcmd::kRedo] = onEditor(&QsciScintilla::redo);
  h[dbgcmd::kCut] = onEditor(&QsciScintilla::cut);
  h[dbgcmd::kCopy] = onEditor(&QsciScintilla::copy);
  h[dbgcmd::kPaste] = onEditor(&QsciScintilla::paste);
  // selectAll takes an argument and so does not fit the member type that onEditor accepts.
  h[dbgcmd::kSelectAll] = [this] {
    WithActiveView([](CKelvanorScriptDebuggerView &view) { view.Editor().selectAll(true); });
  };
  h[dbgcmd::kFind] = [this] {
    WithActiveView([](CKelvanorScriptDebuggerView &view) { view.ShowFind(false); });
  };
  h[dbgcmd::kReplace] = [this] {
    WithActiveView([](CKelvanorScriptDebuggerView &view) { view.ShowFind(true); });
  };
  h[dbgcmd::kToggleBookmark] = onView(&CKelvanorScriptDebuggerView::ToggleBookmark);
  h[dbgcmd::kNextBookmark] = onView(&CKelvanorScriptDebuggerView::NextBookmark);
  h[dbgcmd::kPreviousBookmark] = onView(&CKelvanorScriptDebuggerView::PreviousBookmark);

  // View
  h[dbgcmd::kStatusBar] = [this] {
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // main window is not shown. A hidden bar thus gets setVisible(true), a shown one
    // setVisible(false).
    if (m_mainFrame)
      m_mainFrame->statusBar()->setVisible(m_mainFrame->statusBar()->isHidden());
  };
  // The command number is itself the look: it is handed on unchanged and is also what the profile
  // stores.
  for (int id = dbgcmd::kLookFirst; id <= dbgcmd::kLookLast; ++id)
    h[id] = [this, id] {
      if (m_mainFrame)
        m_mainFrame->SetApplicationLook(id);
    };
  h[dbgcmd::kFont] = onView(&CKelvanorScriptDebuggerView::OnSetFont);
  h[dbgcmd::kCustomize] = [this] {
    if (m_mainFrame)
      m_mainFrame->OpenCustomizeDialog();
  };
  h[dbgcmd::kCollapseAll] = onView(&CKelvanorScriptDebuggerView::CollapseAll);
  h[dbgcmd::kLineNumbers] = [this] { OnDisplayLineNumbers(); };

  // Window
  h[dbgcmd::kNewWindow] = [this] { OnNewWindow(); };
  h[dbgcmd::kWindows] = [this] {
    if (!m_mainFrame)
      return;
    CWindowsDlg dialog(*m_mainFrame->ScriptArea(), m_mainFrame.get());
    dialog.exec();
  };
  h[dbgcmd::kNextPane] = [this] {
    if (m_mainFrame)
      m_mainFrame->CyclePane(1);
  };
  h[dbgcmd::kPreviousPane] = [this] {
    if (m_mainFrame)
      m_mainFrame->CyclePane(-1);
  };

  // Compile and Debug
  h[dbgcmd::kCompile] = [this] { OnCompile(); };
  h[dbgcmd::kRunContinue] = [this] { OnRunContinue(); };
  h[dbgcmd::kBreak] = send(RDC_BREAK);
  h[dbgcmd::kStop] = send(RDC_STOP);
  h[dbgcmd::kStepInto] = send(RDC_STEP_INTO);
  h[dbgcmd::kStepOver] = send(RDC_STEP_OVER);
  h[dbgcmd::kStepOut] = send(RDC_STEP_OUT);
  h[dbgcmd::kToggleBreakpoint] = onView(&CKelvanorScriptDebuggerView::ToggleBreakpoint);
  h[dbgcmd::kRemoveAllBreakpoints] = [this] { OnRemoveAllBreakpoints(); };
  h[dbgcmd::kClearWatch] = [this] {
    if (m_mainFrame)
      m_mainFrame->OutputPane().ClearWatchNames();
  };
  h[dbgcmd::kSetupConnection] = [this] { OnSetupConnection(); };
  h[dbgcmd::kLaunchKelvanor] = [this] { OnLaunchKelvanor(); };
  h[dbgcmd::kAutoEnable] = [this] { OnAutoEnable(); };
  h[dbgcmd::kEnableDebugger] = [this] { OnEnableDebugger(); };

  // Help
  h[dbgcmd::kAbout] = [this] { OnAppAbout(); };
}

// Gathers what the command rules need. Inputs whose source is absent (no link, no window, no
// active view) keep the defaults of the structure.
SDebuggerCommandInputs CKelvanorScriptDebuggerApp::GetCommandInputs() {
  SDebuggerCommandInputs inputs;
  if (m_link) {
    // One copy is taken so that the enabled, running and halted flags belong to the same moment;
    // the link may change them between two separate reads.
    const SDebuggerLinkData data = m_link->State().GetCopy();
    inputs.connected = m_link->IsConnected();
    inputs.debuggingEnabled = data.debuggingEnabled;
    inputs.running = data.scriptRunning;
    inputs.halted = data.scriptHalted;
    inputs.autoEnable = m_link->State().GetAutoEnable();
  }
  inputs.showLineNumbers = g_showLineNumbers;
  if (!m_mainFrame)
    return inputs;
  inputs.look = m_mainFrame->GetApplicationLook();
  inputs.statusBarShown = !m_mainFrame->statusBar()->isHidden();
  inputs.anyWatchName = m_mainFrame->OutputPane().HasWatchNames();
  if (CKelvanorScriptDebuggerView *view = m_mainFrame->ActiveView()) {
    inputs.activeEditor = true;
    inputs.editorNotEmpty = view->HasText();
    inputs.canUndo = view->Editor().isUndoAvailable();
    inputs.canRedo = view->Editor().isRedoAvailable();
    inputs.hasSelection = view->Editor().hasSelectedText();
  }
  return inputs;
}

SDebuggerCommandState CKelvanorScriptDebuggerApp::GetCommandState(int id) {
  return GetDebuggerCommandState(id, GetCommandInputs());
}

// True means that the handler ran, not that it succeeded; a save the user cancelled still gives
// true.
bool CKelvanorScriptDebuggerApp::RunCommand(int id) {
  auto handler = m_handlers.find(id);
  // The state is worked out anew here, so a key or a menu that shows an older state cannot start a
  // command that is disabled by now.
  if (handler == m_handlers.end() || !GetCommandState(id).enabled)
    return false;
  handler->second();
  // The handler may have changed the look, the selection or the open windows, and the exit command
  // may have closed the window.
  if (m_mainFrame)
    m_mainFrame->UpdateCommandStates();
  return true;
}

void CKelvanorScriptDebuggerApp::WithActiveView(
    const std::function<void(CKelvanorScriptDebuggerView &)> &action) {
  if (!m_mainFrame)
    return;
  if (CKelvanorScriptDebuggerView *view = m_mainFrame->ActiveView())
    action(*view);
}

//===----------------------------------------------------------------------===//
// Debug commands
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerApp::OnRunContinue() {
  // One command with three outcomes: a halted run continues, a run that is not halted is left
  // alone, and with no run the active script is saved and started.
  const SDebuggerLinkData data = m_link ? m_link->State().GetCopy() : SDebuggerLinkData();
  if (data.scriptRunning) {
    if (data.scriptHalted)
      m_link->Remote().SendCommand(RDC_CONTINUE);
    return;
  }
  StartActiveScript(true);
}

void CKelvanorScriptDebuggerApp::OnCompile() { StartActiveScript(false); }

// Shared by compile and run. The build list is emptied first, even if nothing gets started, so
// that old reports are not taken for new ones.
void CKelvanorScriptDebuggerApp::StartActiveScript(bool run) {
  if (!m_mainFrame)
    return;
  m_mainFrame->OutputPane().BuildList().Clear();
  CKelvanorScriptDebuggerView *view = m_mainFrame->ActiveView();
  if (!view)
    return;
  CKelvanorScriptDebuggerDoc &doc = view->GetDocument();
  // The main program is given a path, not the text, so changes must be on disk first. A cancelled
  // or failed save ends the command.
  if (doc.IsModified() && !SaveDocument(doc, false))
    return;
  // Read after the save, because saving an untitled script is what gives it a path. An untitled
  // script without changes still has none and stops below.
  const std::string &path = doc.GetPathName();
  if (path.empty() || !m_link || !m_link->IsConnected())
    return;
  if (run)
    m_link->Remote().SendRunScript(path);
  else
    m_link->Remote().SendCompileScript(path);
}

// Clears the markers in the open windows and the records of what was sent, then sends a single
// command instead of one removal for each line.
void CKelvanorScriptDebuggerApp::OnRemoveAllBreakpoints() {
  for (CKelvanorScriptDebuggerDoc *doc : Documents()) {
    for (CKelvanorScriptDebuggerView *view : Views(*doc))
      view->Editor().DeleteAllMarkers(CCustomEditCtrl::kBreakpoint | CCustomEditCtrl::kBreakpointLine);
    // With the record emptied, SyncBreakpoints does not later report these lines as removed once
    // more.
    if (SScript *script = ScriptOf(*doc))
      script->breakpoints.Reset({});
  }
  if (m_link)
    m_link->Remote().SendRemoveAllBreakpoints();
}

void CKelvanorScriptDebuggerApp::OnDisplayLineNumbers() {
  // The global is also what new windows start with and what GetSettings reads, so the timer writes
  // the change to the settings file.
  g_showLineNumbers = !g_showLineNumbers;
  for (CKelvanorScriptDebuggerDoc *doc : Documents())
    for (CKelvanorScriptDebuggerView *view : Views(*doc))
      view->ShowLineNumbers(g_showLineNumbers);
}
