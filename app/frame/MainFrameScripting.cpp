//===- MainFrameScripting.cpp - The Scripting menu and the script messages ===//
//
// The script runs of the document and their windows: the Scripting menu's
// commands with their enable rules, the trace window, and the view's
// messages of a run's end (WM_APP_SCRIPT_FINISHED) and of a queued script
// (WM_APP_RUN_QUEUED_SCRIPT); the dispatcher of the scripts' commands
// (WM_APP_SCRIPT_COMMAND) with the windows it drives, and the script timer's
// expiry (WM_APP_TIMER_EXPIRED); the script debugger program's requests to
// compile or run a script (WM_APP_DEBUGGER_COMPILE, WM_APP_DEBUGGER_RUN),
// whose reports go back to it, and the trace texts it is sent. "Launch
// Script Debugger" is greyed while a debugger program is connected.
//
//===----------------------------------------------------------------------===//

#include "app/frame/MainFrameWiring.h"

#include "app/canvas/KelvanorView.h"
#include "app/common/AppSettings.h"
#include "app/common/CommandIds.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/ViewerWindows.h"
#include "app/scripting/RemoteScripting.h"
#include "app/scripting/ScriptCommandWindows.h"
#include "app/scripting/ScriptWindows.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"
#include "platform/MessageChannel.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "training/TeachRunState.h"

// Connects the document's script runs, the debugger program and the scripts' own commands to the
// main window, with messages arriving through handlers set on the view. The trace and script
// windows are built first, then the run commands that use them, then the debugger requests, and
// later the dispatcher, which takes all of these. Menu states are worked out afresh from the
// global idle flag and the engine's current script, so nothing here caches them. The handlers hold
// raw pointers to objects owned by this class, so those objects may go only after the handlers
// that use them are cleared.
void CMainFrameWiring::AddScriptCommands() {
  m_scriptWindows = std::make_unique<CScriptWindows>(&m_frame, &m_app.m_traceWindowRect);
  m_scriptWindows->SetScriptComboRefill([this] { RefillScriptBox(); });
  CKelvanorView *view = m_view;
  m_scriptWindows->SetScreenUpdate([view] { view->EnableScreenUpdate(true); });

  // This same processor comes back as runs->Remote() in the two remote scripting commands below,
  // so settings connected here apply to the object those commands switch.
  CRemoteScriptProcessor &remote = GetRemoteScriptProcessor();
  ConnectRemoteScriptSettings(remote);
  m_scriptRuns = std::make_unique<CScriptRunCommands>(m_doc, GetScriptEngine(), remote);
  m_scriptRuns->SetWindows(m_scriptWindows.get());
  CKelvanorApp *app = &m_app;
  // The folder is fetched through a function, so a folder changed later in the application object
  // is seen at the next request.
  m_scriptRuns->SetScriptFolder([app] { return app->m_scriptFolder; });

  CScriptRunCommands *runs = m_scriptRuns.get();
  view->SetMessageHandler(WM_APP_SCRIPT_FINISHED,
                          [runs](SAppMessage &message) { runs->OnScriptFinishedMessage(message); });
  view->SetMessageHandler(WM_APP_RUN_QUEUED_SCRIPT, [runs](SAppMessage &) { runs->RunQueuedScript(); });
  // Why remote requests are kept back, told once for each cause.
  CMainFrame *frame = &m_frame;
  view->SetMessageHandler(WM_APP_REMOTE_REQUEST_NOTICE, [frame, app](SAppMessage &message) {
    // A payload of another type is ignored. The last argument is true only while the application
    // is attended.
    if (auto *text = message.PayloadAs<TMessageValue<std::string>>())
      ShowRemoteRequestNotice(*frame, text->m_value, !app->IsUnattended());
  });
  // Has to follow the creation of m_scriptRuns, whose pointer the debugger handlers capture.
  AddDebuggerRequests();

  CScriptEngine &engine = runs->Engine();
  const auto D = ECommandLayer::Document;
  auto scriptIdle = [] { return g_scriptIdle.load(); };
  auto canRunCurrent = [&engine] { return CanRunCurrentScript(CKelvanorDoc::IsIdle(), engine.GetCurrentScript()); };
  auto canChoose = [scriptIdle] { return CanChooseScript(scriptIdle()); };
  auto canControl = [scriptIdle] { return CanControlScript(scriptIdle()); };

  AddIf(D, cmd::kExecuteScript, [runs] { runs->OnExecuteScript(); }, canChoose);
  // F5 and F7 work on the current script: without one they say so.
  auto runCurrentState = [canRunCurrent, &engine](SCommandState &state) {
    // The rule needs both an idle document and the current script. A reason is given just for the
    // missing script; a command greyed because something runs gets no reason here.
    state.enabled = canRunCurrent();
    if (engine.GetCurrentScript().empty())
      state.reason = "no script has been chosen yet (Execute Script... chooses one)";
  };
  Add(D, cmd::kExecuteSelectedScript, [runs] { runs->OnExecuteSelectedScript(); }, runCurrentState);
  Add(D, cmd::kSuspendScript, [runs] { runs->OnSuspendScriptExecution(); },
      [scriptIdle, &engine](SCommandState &state) {
        state.enabled = CanControlScript(scriptIdle());
        // The mark depends on the idle flag as well as on the user's suspension, so both facts are
        // passed to the rule.
        state.checked = IsScriptPaused(scriptIdle(), engine.IsUserSuspended());
      });
  AddIf(D, cmd::kAbortScript, [runs] { runs->OnAbortScriptExecution(); }, canControl);
  Add(D, cmd::kShowTraceWindow, [runs] { runs->OnShowTraceWindow(); });
  AddIf(D, cmd::kCheckScriptSyntax, [runs] { runs->OnCheckScriptSyntax(); }, canChoose);
  Add(D, cmd::kCheckLastScriptSyntax, [runs] { runs->OnCheckSyntaxOfLastScript(); }, runCurrentState);
  Add(
      D, cmd::kEnableRemoteScripting,
      [app, &remote = runs->Remote()] { ToggleRemoteScripting(remote, app->m_scriptFolder, GetUiService()); },
      [](SCommandState &state) { state.checked = g_remoteScriptingEnabled.load(); });
  Add(D, cmd::kRemoteScriptingPath, [app, &remote = runs->Remote()] {
    ChooseRemoteScriptingPath(remote, app->m_scriptFolder, GetUiService());
  });
}

// Called from AddScriptCommands once the view and the run commands exist. Both handlers share one
// output function, so compile and run reports take the same way back to the debugger.
void CMainFrameWiring::AddDebuggerRequests() {
  CKVScriptDebugger &debugger = GetScriptDebugger();
  debugger.SetChannel(&m_doc.GetChannel());
  CScriptRunCommands *runs = m_scriptRuns.get();
  const ScriptOutput toDebugger = [&debugger](const std::string &text) { debugger.SendOutput(text); };
  m_view->SetMessageHandler(WM_APP_DEBUGGER_COMPILE, [runs, toDebugger](SAppMessage &message) {
    if (auto *path = message.PayloadAs<TMessageValue<std::string>>())
      runs->CompileDebuggerScript(path->m_value, toDebugger);
  });
  m_view->SetMessageHandler(WM_APP_DEBUGGER_RUN, [runs, toDebugger, &debugger](SAppMessage &message) {
    auto *path = message.PayloadAs<TMessageValue<std::string>>();
    // Leaving before the halts are held keeps the hold and its release paired.
    if (!path)
      return;
    // The start report reaches the debugger program before the first halt.
    debugger.HoldHalts(true);
    runs->ExecuteDebuggerScript(path->m_value, toDebugger);
    // Releases what was held above. An early return added between the two calls would leave the
    // halts held.
    debugger.HoldHalts(false);
  });
  // The frame asks this whenever it works out the state of the launch command. Once the destructor
  // has replaced it with an empty function, the frame counts the debugger as not connected.
  m_frame.SetDebuggerConnectedQuery([&debugger] { return debugger.IsConnected(); });
}

// Runs after AddScriptCommands, because it dereferences m_scriptRuns, and before AddRunControl,
// which gives the dispatcher built here its run control windows.
void CMainFrameWiring::AddScriptDispatcher() {
  CViewerWindows *viewers = m_viewers.get();
  CMainFrame *frame = &m_frame;
  SScriptCommandFrame parts;
  parts.mainWindow = &m_frame;
  parts.view = m_view;
  parts.scriptWindows = m_scriptWindows.get();
  parts.showLessonEditor = [this] { OpenLessonEditor(); };
  // The window is looked up at each call, since it may be opened long after this wiring is done.
  parts.lessonEditor = [viewers] { return viewers->GetLessonEditorWindow(); };
  parts.forgetLessonEditorMinimised = [frame] { frame->ForgetLessonEditorMinimised(); };
  parts.netErrorViewer = [viewers] { return viewers->GetErrorViewer(); };
  parts.storeNetErrorLogScale = [](bool on) { g_netErrorLogScale.store(on); };
  parts.showPatternErrorViewer = [this, viewers] {
    viewers->OnPatternErrorViewer([this] { OpenLessonEditor(); });
  };
  parts.patternErrorViewer = [viewers](bool create) {
    // With create set, the result is the address of a reference and so not null; without it, the
    // caller gets whatever viewer there is and none is made.
    return create ? &viewers->CreatePatternErrorViewer() : viewers->GetPatternErrViewer();
  };
  // A net replaced by a script takes the same path as File New: the frame is refreshed and
  // DocumentReplaced refills the tool bar boxes.
  parts.documentReplaced = [frame] { frame->AfterDocumentReplaced(); };
  // Scripted copies share the Copy command's path, so they too put the selection's picture on the
  // system clipboard.
  parts.copySelection = [this](const std::function<void()> &copy) { CopySelection(copy); };
  m_scriptCommandWindows = std::make_unique<CScriptCommandWindows>(m_doc, std::move(parts));

  m_scriptDispatcher = std::make_unique<CScriptCommandDispatcher>(m_doc, m_scriptRuns->Engine());
  CScriptCommandDispatcher *dispatcher = m_scriptDispatcher.get();
  dispatcher->SetWindows(m_scriptWindows.get());
  dispatcher->SetCommandWindows(m_scriptCommandWindows.get());
  dispatcher->SetRunCommands(m_scriptRuns.get());
  dispatcher->SetDebuggerTrace([](const std::string &text) { GetScriptDebugger().Dispatcher().SendTrace(text); });
  m_view->SetMessageHandler(WM_APP_SCRIPT_COMMAND, [dispatcher](SAppMessage &message) {
    dispatcher->OnScriptCommandMessage(message);
  });
  m_view->SetMessageHandler(WM_APP_TIMER_EXPIRED,
                            [dispatcher](SAppMessage &) { dispatcher->OnTimerExpiredMessage(); });
  m_view->SetMessageHandler(WM_APP_SCRIPT_TRACE,
                            [dispatcher](SAppMessage &) { dispatcher->OnScriptTraceMessage(); });
}
