//===- ScriptDebugHooks.h - What the script host asks of a debugger -*- C++ -*-===//
//
// IScriptDebugHooks is the script debugger host as the script engine host
// sees it. The debugger host (built on the AngelScript add-on's CDebugger, and
// talking to the debugger program over the debugger link) implements it; the
// engine host is given one with CScriptEngine::SetDebugHooks and then
//
// - hands it the engine and registers the value formatters with its debugger
//   when the script API is registered,
// - starts a debug session and installs the debugger's line callback on the
//   script context when a run is prepared with debugging on, or when
//   debugging is switched on during a run,
// - ends the session at the end of a debugged run or when a run is aborted,
// - lets a halted script go on when the run is aborted.
//
// Without hooks (or with debugging off) runs are not debugged.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>
#include <angelscript/debugger.h>

#include <string>

/// The script debugger host's side of a debugged run (see the file comment).
class IScriptDebugHooks {
public:
  virtual ~IScriptDebugHooks() = default;

  /// The debugger whose line callback the script context calls while a run
  /// is debugged, and with which the value formatters are registered.
  virtual AngelScript::CDebugger &GetDebugger() = 0;

  /// Starts a debug session: resets the halt and command state. GUI thread.
  virtual void StartSession() = 0;
  /// A debugged run of \p scriptPath is about to start: forgets the last
  /// session's position and per-session records and tells a connected
  /// debugger program that a session started. GUI thread, after
  /// StartSession.
  virtual void BeginRun(const std::string &scriptPath) = 0;
  /// Ends the debug session; a second call for the same session does
  /// nothing. Script thread (end of a run) or GUI thread (abort).
  virtual void EndSession() = 0;

  /// Whether the script thread is halted in the debugger.
  virtual bool IsHalted() = 0;
  /// Lets the halted script thread go on, so that it sees an abort.
  virtual void Continue() = 0;
  /// Sends a trace text of the debugged run to the debugger program. Script
  /// thread, so that it keeps its order with the run's halts.
  virtual void SendTrace(const std::string &text) = 0;
  /// Makes \p context call the debugger before every line. The base
  /// installs a plain function that calls GetDebugger().LineCallback; a
  /// debugger may install a cheaper one of its own.
  virtual void InstallLineCallback(AngelScript::asIScriptContext *context);
};
