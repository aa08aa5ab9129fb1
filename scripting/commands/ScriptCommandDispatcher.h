//===- ScriptCommandDispatcher.h - Script commands on the GUI thread -*- C++ -*-===//
//
// CScriptCommandDispatcher is the document's script command dispatcher (its
// ExecuteScriptCommand): the first view's handler of WM_APP_SCRIPT_COMMAND
// (wParam: the command code, lParam: the command's sequence number). It
// runs the command's row of the table (ScriptCommandTable.h) and then the
// common end: the net is analysed again when its structure is not valid (the
// neuron snapshots retaken), the script's paused mark cleared, the waiting
// script function released and the tool bar's box of recent scripts
// refilled. StopThink, StopTeaching and ExitKelvanor end without it.
//
// A code without a row (above 275, a script-thread function's code, a code
// of a family not built) is "Unknown script command detected!": the script
// ends as a command error with that text, or without a script the text is
// shown in a box captioned "Scripting Error". A command whose script
// function no longer waits for it (the run ended or an abort released the
// wait while the message was queued) is dropped: its slots may belong to a
// later command already, and no completion of it may end a later wait.
//
// The rows reach the program's windows through the ports the program
// installs (IScriptWindows, IScriptCommandWindows); without them nothing is
// shown. The dispatcher is also the first view's handler of
// WM_APP_TIMER_EXPIRED and wakes scripts that wait for the end of a think or
// teach run (the document's run-idle notifier) while it lives.
//
// GUI thread only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/commands/ScriptCommandTable.h"
#include "scripting/commands/ScriptCommandWindows.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CDelay;
class CKelvanorDoc;
class CScriptEngine;
class CScriptRunCommands;
class IScriptRunControlWindows;
class IScriptWindows;
struct SAppMessage;

/// The caption of the boxes of the commands' plain errors.
inline constexpr const char *kErrorCaption = "Error";

/// The script command dispatcher (see the file comment).
class CScriptCommandDispatcher {
public:
  static constexpr const char *kUnknownCommandText = "Unknown script command detected!";
  static constexpr const char *kUnknownCommandCaption = "Scripting Error";
  /// The error report of a command that ran out of memory.
  static constexpr const char *kOutOfMemoryText =
      "Script command error: Insufficient memory to execute the command!";
  static constexpr const char *kOutOfMemoryBoxText = "Insufficient Memory!";
  static constexpr const char *kOutOfMemoryCaption = "Scripting Error";
  /// The error report of a command whose common end could not get at the
  /// net between two steps of a run.
  static constexpr const char *kStepHeldText =
      "Script command error: A teach or think step that does not end holds the net!";
  static constexpr const char *kStepHeldBoxText =
      "A teach or think step that does not end holds the net!";
  static constexpr const char *kStepHeldCaption = "Scripting Error";

  /// The dispatcher of \p engine's commands on \p doc with the rows of
  /// \p families. Installs the document's run-idle notifier.
  CScriptCommandDispatcher(
      CKelvanorDoc &doc, CScriptEngine &engine,
      std::span<const ScriptCommandFamily> families = GetScriptCommandFamilies());
  /// Removes the run-idle notifier.
  ~CScriptCommandDispatcher();
  CScriptCommandDispatcher(const CScriptCommandDispatcher &) = delete;
  CScriptCommandDispatcher &operator=(const CScriptCommandDispatcher &) = delete;

  /// The ports (null: none).
  void SetWindows(IScriptWindows *windows) { m_windows = windows; }
  void SetCommandWindows(IScriptCommandWindows *windows) { m_commandWindows = windows; }
  void SetRunControlWindows(IScriptRunControlWindows *windows) { m_runControlWindows = windows; }
  /// The script runs whose end ExitKelvanor handles at once (null: none).
  void SetRunCommands(CScriptRunCommands *runs) { m_runs = runs; }
  /// What sends a trace text to the debugger program while runs are
  /// debugged (empty: nothing).
  void SetDebuggerTrace(std::function<void(const std::string &)> send) {
    m_debuggerTrace = std::move(send);
  }

  /// WM_APP_SCRIPT_COMMAND (see the file comment).
  void OnScriptCommandMessage(const SAppMessage &message);
  /// Runs the command \p code and its common end, without releasing a
  /// waiting script (only the message knows which wait is the command's):
  /// for a command given without a script.
  void ExecuteScriptCommand(int code);
  /// WM_APP_TIMER_EXPIRED: marks the script timer expired.
  void OnTimerExpiredMessage();
  /// WM_APP_SCRIPT_TRACE: the script's queued trace texts go to the trace
  /// window (shown first) as one piece (the debugger program had them from
  /// the script thread).
  void OnScriptTraceMessage();

  /// The commands run so far (dropped ones not counted).
  uint64_t GetExecutedCount() const { return m_executed; }
  const CScriptCommandTable &Table() const { return m_table; }

  //===--------------------------------------------------------------------===//
  // For the rows
  //===--------------------------------------------------------------------===//

  CKelvanorDoc &Doc() { return m_doc; }
  CScriptEngine &Engine() { return m_engine; }
  /// The trace window and the box of recent scripts; null when none is
  /// installed.
  IScriptWindows *Windows() { return m_windows; }
  /// The other windows (a stand-in when none is installed).
  IScriptCommandWindows &CommandWindows() {
    return m_commandWindows ? *m_commandWindows : m_noWindows;
  }
  /// WebLink and the multithreading dialog; null when none is installed.
  IScriptRunControlWindows *RunControlWindows() { return m_runControlWindows; }
  CScriptRunCommands *Runs() { return m_runs; }
  CDelay &Timer();
  /// Sends \p text to the debugger program while runs are debugged.
  void SendDebuggerTrace(const std::string &text);
  /// Whether the run is one that nobody watches ("/S", a remote request): a
  /// window of the script's own (an input) is then not shown, and "Unattended
  /// run: " + \p what + " was not shown; answered " + \p answer + "." goes to
  /// the trace and the result file.
  bool PassOver(const std::string &what, const std::string &answer);
  /// The document's error report: the script ends with \p scriptText, or
  /// without a script \p guiText is shown under \p caption.
  void ReportError(const std::string &scriptText, const std::string &guiText,
                   const std::string &caption);

  /// The argument slots (the type's zero for a missing slot).
  std::string StringArg(int index);
  int32_t IntArg(int index);
  uint32_t UIntArg(int index);
  bool BoolArg(int index);
  double DoubleArg(int index);
  /// The result slots: bool slot 0, int slot \p index, string slot 0,
  /// double slot 0. Nothing when the slot does not exist (no run).
  void SetBoolResult(bool value);
  void SetIntResult(int index, int32_t value);
  void SetStringResult(const std::string &value);
  void SetDoubleResult(double value);

private:
  /// Runs the row of \p code, or reports an unknown command; how the
  /// command ends.
  EScriptCommandEnd RunCommand(int code);
  /// The common end before the waiting script is released: re-analysis and
  /// snapshots, the paused mark cleared.
  void BeginCommonEnd();
  /// The common end after the release: the box of recent scripts.
  void FinishCommonEnd();

  CKelvanorDoc &m_doc;
  CScriptEngine &m_engine;
  CScriptCommandTable m_table;
  IScriptWindows *m_windows = nullptr;
  IScriptCommandWindows *m_commandWindows = nullptr;
  CNoScriptCommandWindows m_noWindows;
  IScriptRunControlWindows *m_runControlWindows = nullptr;
  CScriptRunCommands *m_runs = nullptr;
  std::function<void(const std::string &)> m_debuggerTrace;
  uint64_t m_executed = 0;
};
