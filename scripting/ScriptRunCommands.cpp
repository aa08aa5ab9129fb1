//===- ScriptRunCommands.cpp - Starting, checking and ending script runs --===//

#include "scripting/ScriptRunCommands.h"

#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "platform/TerminationRequest.h"
#include "platform/UiService.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptWindows.h"
#include "training/TeachRunState.h"

#include <unistd.h>

namespace {

/// The process's current folder becomes the folder of \p script, so that
/// the script's relative paths are its own.
void EnterScriptFolder(const std::string &script) {
  const std::string folder = GetPathFolder(script);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    // The script runs in the current folder then.
  }
}

} // namespace

CScriptRunCommands::CScriptRunCommands(CKelvanorDoc &doc, CScriptEngine &engine,
                                       CRemoteScriptProcessor &remote)
    : m_doc(doc), m_engine(engine), m_remote(remote) {
  m_engine.SetDocument(&doc);
  m_engine.SetChannel(&doc.GetChannel());
  m_remote.SetChannel(&doc.GetChannel());
  // Ends of runs before this object are not ours to handle.
  m_handledRun = m_engine.GetRunNumber();
}

CScriptRunCommands::~CScriptRunCommands() {
  m_remote.StopPolling();
  m_remote.SetChannel(nullptr);
  m_engine.StopThread();
  m_engine.SetChannel(nullptr);
  m_engine.SetDocument(nullptr);
}

//===----------------------------------------------------------------------===//
// Reports
//===----------------------------------------------------------------------===//

void CScriptRunCommands::ShowTrace() {
  if (m_windows)
    m_windows->ShowTraceWindow(true);
}

void CScriptRunCommands::ClearTrace() {
  if (m_windows)
    m_windows->ClearTrace();
}

void CScriptRunCommands::Trace(const std::string &text) {
  if (m_windows)
    m_windows->AppendTrace(text);
}

void CScriptRunCommands::UpdateScriptCombo() {
  if (m_windows)
    m_windows->UpdateScriptCombo();
}

namespace {

/// A report for the debugger program: one text whose lines all end in a
/// line feed (the report's own parts mix in CR LF).
std::string DebuggerReport(const std::string &text) {
  std::string report;
  report.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n')
        continue;
      report.push_back('\n');
      continue;
    }
    report.push_back(text[i]);
  }
  return report;
}

} // namespace

std::string CScriptRunCommands::ReportTail(bool ok) const {
  std::string text = "\n" + std::to_string(m_engine.GetErrorCount()) + " Error(s).\r\n" +
                     std::to_string(m_engine.GetWarningCount()) + " Warning(s):\r\n\r\n";
  if (ok) {
    if (m_engine.GetWarningCount() != 0)
      text += "\n" + m_engine.GetMessageText();
  } else if (m_engine.GetRunResult() == SR_BUILD_FAILED) {
    text += "\n" + m_engine.GetMessageText();
  } else {
    text += "\n" + m_engine.GetResultText();
  }
  return text;
}

//===----------------------------------------------------------------------===//
// Runs and checks
//===----------------------------------------------------------------------===//

void CScriptRunCommands::SelectScript(const std::string &path) {
  m_engine.Reset();
  m_engine.SelectScriptFile(path);
}

void CScriptRunCommands::PrepareNet() { m_engine.AnalyseNetWhenInvalid(); }

bool CScriptRunCommands::ExecuteScript(const std::string &path) {
  SelectScript(path);
  UpdateScriptCombo();
  m_engine.SetInteractiveRun(true);
  const std::string script = m_engine.GetCurrentScript();
  EnterScriptFolder(script);
  ShowTrace();
  ClearTrace();
  Trace(kStartText);
  Trace(script + "\n");
  m_remote.StampStart();
  PrepareNet();
  const bool started = m_engine.ExecuteScript(true);
  UpdateScriptCombo();
  Trace(ReportTail(started));
  if (started) {
    Trace(kStartedText);
    return true;
  }
  Trace(kNotStartedText);
  m_doc.ShowMessage(kNotStartedBox, kNotStartedCaption, MB_OK | MB_ICONERROR);
  return false;
}

bool CScriptRunCommands::ExecuteDebuggerScript(const std::string &path, const ScriptOutput &output) {
  SelectScript(path);
  m_engine.SetInteractiveRun(true);
  const std::string script = m_engine.GetCurrentScript();
  EnterScriptFolder(script);
  m_remote.StampStart();
  PrepareNet();
  const bool started = m_engine.ExecuteScript(true);
  UpdateScriptCombo();
  if (output)
    output(DebuggerReport(kStartText + script + ReportTail(started) +
                          (started ? kStartedText : kNotStartedText)));
  return started;
}

bool CScriptRunCommands::CompileDebuggerScript(const std::string &path, const ScriptOutput &output) {
  m_remote.StampStart();
  const bool ok = CompileScriptFile(path);
  m_remote.FinishRun(m_engine);
  if (output)
    output(DebuggerReport(kCheckText + path + ReportTail(ok)));
  return ok;
}

bool CScriptRunCommands::CheckScriptSyntax(const std::string &path) {
  ShowTrace();
  ClearTrace();
  Trace(kCheckText);
  Trace(path + "\n");
  m_remote.StampStart();
  const bool ok = CompileScriptFile(path);
  m_remote.FinishRun(m_engine);
  Trace(ReportTail(ok));
  return ok;
}

bool CScriptRunCommands::CompileScriptFile(const std::string &path) {
  SelectScript(path);
  const bool ok = m_engine.CheckSyntax();
  UpdateScriptCombo();
  return ok;
}

bool CScriptRunCommands::RunQueuedScript() {
  // The program is ending (a termination signal that the window's thread has
  // not handled yet): the run does not start, and the end of the program
  // tells its result file why.
  if (IsTerminationRequested())
    return false;
  SelectScript(m_remote.GetScriptPath());
  m_engine.SetInteractiveRun(false);
  EnterScriptFolder(m_engine.GetCurrentScript());
  PrepareNet();
  const bool started = m_engine.ExecuteScript(true);
  UpdateScriptCombo();
  if (started)
    return true;
  // Nobody watches a queued run: the result file tells, and the program
  // ends (see EndFailedUnattendedRun).
  m_remote.FinishRun(m_engine);
  EndFailedUnattendedRun();
  return false;
}

void CScriptRunCommands::EndFailedUnattendedRun() {
  if (m_programUnattended)
    m_doc.EndWithoutQuestions(1);
  m_doc.GetChannel().Post(WM_CLOSE);
}

bool CScriptRunCommands::CompileOnly(const std::string &path) {
  SelectScript(path);
  m_remote.StampStart();
  const bool ok = m_engine.CheckSyntax();
  return m_remote.FinishRun(m_engine) && ok;
}

void CScriptRunCommands::OnScriptFinished(int result, bool immediate) {
  m_handledRun = m_engine.GetRunNumber();
  const bool interactive = m_engine.IsInteractiveRun();
  const bool told = m_remote.FinishRun(m_engine);
  bool ended = false;
  if (!immediate) {
    ShowTrace();
    Trace(m_engine.GetResultText());
    if (result == SR_OK || result == SR_USER_ABORT) {
      Trace(kFinishedText);
    } else if (!interactive) {
      EndFailedUnattendedRun();
      ended = true;
    }
  }
  // Nobody watches the run of an unattended program but through its result
  // file: without it the run counts as failed, whatever it did.
  if (!told && !interactive && m_programUnattended && !ended)
    EndFailedUnattendedRun();
  m_engine.Reset();

  CLessonEditor &editor = m_doc.LessonEditor();
  if (!editor.IsUpdateEnabled())
    editor.EnableUpdate(true); // refreshes and retitles the window
  if (!editor.IsEditingEnabled())
    editor.EnableEditing();

  if (g_screenUpdateEnabled.load())
    return;
  if (m_windows) {
    m_windows->EnableScreenUpdate();
    return;
  }
  g_screenUpdateEnabled.store(true);
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  if (!m_doc.Net().IsStructureValid())
    m_doc.Net().AnalyseStructure(nullptr, false);
}

bool CScriptRunCommands::TerminateRun(const std::string &why) {
  if (g_scriptIdle.load()) {
    // The run of an unattended program's command line that has not started
    // (the program is still starting, or the run waits for its turn) fails
    // as well: its result file says why it never ran.
    if (!m_startingUnattended && !(m_programUnattended && m_remote.IsRunPending()))
      return false;
    m_remote.WriteError(why);
    return true;
  }
  const bool unattended = !m_engine.IsInteractiveRun();
  // The program ends: the run stops at once, without its OnAbortScript,
  // whose end nobody would wait for (and which would report the run as
  // aborted by the user rather than failed).
  m_engine.AbortScript(SAR_COMMAND_ERROR, why, false);
  if (m_engine.HasStuckThread()) {
    // Nothing more can be done in order: the result file tells, and the
    // caller ends the process.
    m_handledRun = m_engine.GetRunNumber();
    m_remote.FinishRun(m_engine);
    return unattended;
  }
  OnScriptFinished(m_engine.GetRunResult(), true);
  return unattended;
}

bool CScriptRunCommands::IsRunStuck() const { return m_engine.HasStuckThread(); }

void CScriptRunCommands::EndRunOnClose(const std::string &why) {
  if (g_scriptIdle.load())
    return;
  m_engine.AbortScript(SAR_USER, why, false);
  if (m_engine.HasStuckThread()) {
    m_handledRun = m_engine.GetRunNumber();
    m_remote.FinishRun(m_engine);
    return;
  }
  OnScriptFinished(m_engine.GetRunResult(), true);
}

bool CScriptRunCommands::IsUnattendedRunActive() const {
  // The run of an unattended program's command line is unattended from the
  // start-up on, also while it waits for its start.
  if (m_startingUnattended || (m_programUnattended && m_remote.IsRunPending()))
    return true;
  return !g_scriptIdle.load() && !m_engine.IsInteractiveRun();
}

void CScriptRunCommands::NoteUnattendedAnswer(const std::string &text) {
  Trace(text + "\n");
  m_remote.AddNote(text);
}

void CScriptRunCommands::OnScriptFinishedMessage(const SAppMessage &message) {
  const uint64_t run = uint64_t(message.lParam);
  if (run != m_engine.GetRunNumber() || IsHandled(run))
    return;
  OnScriptFinished(int(message.wParam), false);
}

//===----------------------------------------------------------------------===//
// The Scripting menu
//===----------------------------------------------------------------------===//

SFileDialogOptions ScriptChooserOptions(const std::string &title, const std::string &path,
                                        const std::string &scriptFolder) {
  SFileDialogOptions options;
  options.title = title;
  options.filters = {{"Kelvanor Script (*.as)", "*.as"}};
  options.defaultExtension = "as";
  options.mustExist = true;
  if (path.empty()) {
    options.initialFolder = scriptFolder;
    return options;
  }
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    options.initialName = path;
    return options;
  }
  options.initialFolder = path.substr(0, slash);
  options.initialName = path.substr(slash + 1);
  return options;
}

std::string CScriptRunCommands::ChooseScript(const std::string &title) const {
  std::optional<std::string> chosen = GetUiService().ChooseOpenFile(
      ScriptChooserOptions(title, m_engine.GetCurrentScript(),
                           m_scriptFolder ? m_scriptFolder() : std::string()));
  return chosen ? *chosen : std::string();
}

void CScriptRunCommands::OnExecuteScript() {
  const std::string path = ChooseScript("Execute Script");
  if (!path.empty())
    ExecuteScript(path);
}

void CScriptRunCommands::OnExecuteSelectedScript() {
  const std::string path = m_engine.GetCurrentScript();
  if (!path.empty())
    ExecuteScript(path);
}

void CScriptRunCommands::OnSuspendScriptExecution() {
  if (g_scriptIdle.load())
    return;
  if (m_engine.IsUserSuspended())
    m_engine.ResumeScript();
  else
    m_engine.SuspendScript();
}

void CScriptRunCommands::OnAbortScriptExecution() {
  if (GetUiService().MessageBox(kAbortQuestion, kAbortCaption, MB_YESNO) == IDYES)
    m_engine.AbortScript(SAR_USER, kAbortDetail);
}

void CScriptRunCommands::OnShowTraceWindow() { ShowTrace(); }

void CScriptRunCommands::OnCheckScriptSyntax() {
  const std::string path = ChooseScript("Check Script Syntax");
  if (path.empty())
    return;
  m_engine.SetInteractiveRun(true);
  CheckScriptSyntax(path);
}

void CScriptRunCommands::OnCheckSyntaxOfLastScript() {
  const std::string path = m_engine.GetCurrentScript();
  if (!path.empty())
    CheckScriptSyntax(path);
}

//===----------------------------------------------------------------------===//
// Enable rules
//===----------------------------------------------------------------------===//

bool CanRunCurrentScript(bool idle, const std::string &currentScript) {
  return idle && !currentScript.empty();
}

bool CanChooseScript(bool scriptIdle) { return scriptIdle; }

bool CanControlScript(bool scriptIdle) { return !scriptIdle; }

bool IsScriptPaused(bool scriptIdle, bool userSuspended) { return !scriptIdle && userSuspended; }
