//===- ScriptRunCommands.h - Starting, checking and ending script runs -*- C++ -*-===//
//
// CScriptRunCommands is where a wish to run or check a script meets the
// script engine host: the Scripting menu's commands, the start-up script,
// the command line's "/S" and "/C", remote requests (WM_APP_RUN_QUEUED_SCRIPT)
// and the debugger program's requests. It reports to the trace window (or to
// the debugger program's output), writes the remote result file through the
// remote script processor, and handles the end of every run
// (WM_APP_SCRIPT_FINISHED): report, result file, reset, and for a queued
// run that failed the end of the program.
//
// These are the document's script operations; they live here because the
// document does not link the script engine. The object attaches the engine
// and the remote script processor to the document's channel (its first
// view) while it lives.
//
// Every run's end is handled once: a run ended at once by the script
// (ExitKelvanor, OnScriptFinished with immediate) does not get a second
// report or result file from its late WM_APP_SCRIPT_FINISHED, and the end
// message of a run that a new run replaced is not taken for the new run's.
//
// GUI thread only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/UiService.h"

#include <cstdint>
#include <functional>
#include <string>

class CKelvanorDoc;
class CRemoteScriptProcessor;
class CScriptEngine;
class IScriptWindows;
struct SAppMessage;

/// Where the debugger program's runs and checks report (its output pane).
using ScriptOutput = std::function<void(const std::string &text)>;

/// The document's script run operations (see the file comment).
class CScriptRunCommands {
public:
  // The texts of the reports.
  static constexpr const char *kStartText = "Compiling and Starting Script:\n";
  static constexpr const char *kCheckText = "Compiling Script:\n";
  static constexpr const char *kStartedText = "Script has been started successfully!\n\n";
  static constexpr const char *kNotStartedText = "Unable to execute script!\n";
  static constexpr const char *kNotStartedBox = "Unable to execute script!\n\nSee Trace Window for details.";
  static constexpr const char *kNotStartedCaption = "Script execution error";
  static constexpr const char *kFinishedText = "Script Execution Finished.\n";
  static constexpr const char *kAbortQuestion = "Do you really want to abort the running script?";
  static constexpr const char *kAbortCaption = "Request";
  static constexpr const char *kAbortDetail = "User abort through menu command";

  /// Runs of \p engine on \p doc's net, with the result file of \p remote.
  /// Attaches the engine and the processor to the document (its net and
  /// channel).
  CScriptRunCommands(CKelvanorDoc &doc, CScriptEngine &engine, CRemoteScriptProcessor &remote);
  /// Stops a run that still goes on and the polling thread, and detaches
  /// the engine and the processor from the document.
  ~CScriptRunCommands();
  CScriptRunCommands(const CScriptRunCommands &) = delete;
  CScriptRunCommands &operator=(const CScriptRunCommands &) = delete;

  /// The windows reported to (null: none; reports are dropped).
  void SetWindows(IScriptWindows *windows) { m_windows = windows; }
  IScriptWindows *GetWindows() const { return m_windows; }
  /// The folder the script choosers start in when there is no current
  /// script (the application's script folder), asked when needed.
  void SetScriptFolder(std::function<std::string()> folder) { m_scriptFolder = std::move(folder); }

  CScriptEngine &Engine() { return m_engine; }
  CRemoteScriptProcessor &Remote() { return m_remote; }

  //===--------------------------------------------------------------------===//
  // Runs and checks
  //===--------------------------------------------------------------------===//

  /// Builds and starts \p path as an interactive run, reporting to the trace
  /// window; a run that does not start is also shown in a box (with a
  /// view). True when it started.
  bool ExecuteScript(const std::string &path);
  /// The same for the debugger program: the report goes to \p output as one
  /// text whose lines end in a line feed; no box.
  bool ExecuteDebuggerScript(const std::string &path, const ScriptOutput &output);
  /// Builds \p path without running it for the debugger program; writes the
  /// result file; the report goes to \p output as one text. True when it
  /// built.
  bool CompileDebuggerScript(const std::string &path, const ScriptOutput &output);
  /// Builds \p path without running it, reporting to the trace window;
  /// writes the result file. True when it built.
  bool CheckScriptSyntax(const std::string &path);
  /// Resets the engine, makes \p path the current script and builds it
  /// without running it. True when it built.
  bool CompileScriptFile(const std::string &path);
  /// Starts the queued script of the remote script processor as a run that
  /// is not interactive (WM_APP_RUN_QUEUED_SCRIPT). One that does not start
  /// writes the result file and closes the main window. True when it
  /// started.
  bool RunQueuedScript();
  /// "/C": builds \p path without running it and writes the result file.
  /// True when it built and the result file was written.
  bool CompileOnly(const std::string &path);

  /// The end of the current run with \p result: result file, the report in
  /// the trace window unless \p immediate (and for a failed run that was not
  /// interactive the main window closed), the engine reset, the lesson
  /// editor and the screen update switched back on. A run whose end was
  /// handled already is not handled again.
  void OnScriptFinished(int result, bool immediate);
  /// The number of the last run whose end was handled.
  uint64_t GetHandledRun() const { return m_handledRun; }
  /// The program is asked to end (SIGTERM) while a script runs: the run is
  /// aborted as Abort does, but as a failure with \p why as its detail, and
  /// its end is handled at once (result file "Error"). A script thread that
  /// does not end within CScriptEngine::kEndingStopWaitMs (stuck in a call
  /// that never returns) gets its result file all the same and is left
  /// behind (IsRunStuck): only the end of the process can end it. The run
  /// of an unattended program's command line that has not started yet gets
  /// the result file "Error" with \p why. \returns whether a run that was
  /// not interactive ended so.
  bool TerminateRun(const std::string &why);
  /// Whether TerminateRun left a script thread behind that never ends.
  bool IsRunStuck() const;
  /// The user closed the main window while a script runs: the run ends as
  /// aborted by the user (\p why is its detail) without its OnAbortScript,
  /// and its end is handled at once, so that the result file of a run that
  /// nobody watched says so. Nothing while no script runs.
  void EndRunOnClose(const std::string &why);

  //===--------------------------------------------------------------------===//
  // Runs nobody watches ("/S", "/C", remote requests)
  //===--------------------------------------------------------------------===//

  /// Whether the program itself runs unattended ("/S", "/C"): a queued run
  /// that fails then ends it without asking anything. Otherwise (a remote
  /// request while somebody may work in the program) the main window closes
  /// as any close does, asking first about unsaved changes.
  void SetProgramUnattended(bool unattended) { m_programUnattended = unattended; }
  /// Whether the start-up of an unattended program goes on (before its
  /// command line's run is queued).
  void SetStartingUnattended(bool starting) { m_startingUnattended = starting; }
  /// Whether a run that is not interactive goes on, or an unattended
  /// program starts or its command line's run waits for its start:
  /// questions are then answered without asking (see NoteUnattendedAnswer).
  bool IsUnattendedRunActive() const;
  /// \p text, a question answered (or a message passed over) without asking
  /// because nobody watches, goes to the trace window and into the next
  /// result file.
  void NoteUnattendedAnswer(const std::string &text);
  /// WM_APP_SCRIPT_FINISHED (wParam: result, lParam: run number): the end of
  /// the current run, unless that was handled already or the message comes
  /// from an earlier run.
  void OnScriptFinishedMessage(const SAppMessage &message);

  //===--------------------------------------------------------------------===//
  // The Scripting menu
  //===--------------------------------------------------------------------===//

  /// "Execute Script...": chooses a script and executes it.
  void OnExecuteScript();
  /// "Execute Selected Script" (F5): executes the current script.
  void OnExecuteSelectedScript();
  /// "Suspend Script Execution": pauses a running script, or resumes a
  /// paused one.
  void OnSuspendScriptExecution();
  /// "Abort Script Execution": asks, and on Yes aborts the run.
  void OnAbortScriptExecution();
  /// "Show Trace Window".
  void OnShowTraceWindow();
  /// "Check Script Syntax...": chooses a script and checks it.
  void OnCheckScriptSyntax();
  /// "Check Syntax of Last Script" (F7): checks the current script.
  void OnCheckSyntaxOfLastScript();

private:
  /// Lets the user choose an existing script in a chooser titled \p title
  /// (starting at the current script); "" when cancelled.
  std::string ChooseScript(const std::string &title) const;
  /// The counts line and the message part of a report after a build or
  /// start that succeeded (\p ok) or failed.
  std::string ReportTail(bool ok) const;
  /// Resets the engine and makes \p path the current script.
  void SelectScript(const std::string &path);
  /// Analyses the net when its structure is not valid and refreshes the
  /// engine's neuron lists.
  void PrepareNet();
  /// A queued run failed: the main window closes; in an unattended program
  /// without asking anything, with exit status 1.
  void EndFailedUnattendedRun();
  /// Whether the end of run \p run was handled.
  bool IsHandled(uint64_t run) const { return run <= m_handledRun; }

  void ShowTrace();
  void ClearTrace();
  void Trace(const std::string &text);
  void UpdateScriptCombo();

  CKelvanorDoc &m_doc;
  CScriptEngine &m_engine;
  CRemoteScriptProcessor &m_remote;
  IScriptWindows *m_windows = nullptr;
  std::function<std::string()> m_scriptFolder;
  /// The number of the last run whose end was handled.
  uint64_t m_handledRun = 0;
  /// See SetProgramUnattended.
  bool m_programUnattended = false;
  /// See SetStartingUnattended.
  bool m_startingUnattended = false;
};

/// The open-file chooser of a script: titled \p title, type "Kelvanor Script
/// (*.as)", starting at \p path (its folder and file name) or, without a
/// path, in \p scriptFolder; the file must exist.
SFileDialogOptions ScriptChooserOptions(const std::string &title, const std::string &path,
                                        const std::string &scriptFolder);

//===----------------------------------------------------------------------===//
// Enable rules of the Scripting menu
//===----------------------------------------------------------------------===//

/// "Execute Selected Script" and "Check Syntax of Last Script": nothing runs
/// (think, teach, script) and there is a current script.
bool CanRunCurrentScript(bool idle, const std::string &currentScript);
/// "Execute Script..." and "Check Script Syntax...": no script runs (a new
/// build would stop it).
bool CanChooseScript(bool scriptIdle);
/// "Suspend Script Execution" and "Abort Script Execution": a script runs.
bool CanControlScript(bool scriptIdle);
/// The mark of "Suspend Script Execution": a script runs and is paused.
bool IsScriptPaused(bool scriptIdle, bool userSuspended);
