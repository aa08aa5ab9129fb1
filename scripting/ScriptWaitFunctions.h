//===- ScriptWaitFunctions.h - Waiting, time, programs and run state -*- C++ -*-===//
//
// The script functions that run on the script thread and never post a
// command: pauses (Sleep), waiting for the end of a think or teach run
// (SleepExec), the run state (IsTeaching, IsThinking, GetLastTeachResult,
// IsTimerExpired), the time (Now, TimeToString), and other programs
// (ShellExecute, StartApp, IsAppRunning, GetAppExitCode, TerminateApp,
// SleepAppExit; their handles are CScriptAppHandles').
//
// Every wait waits on the host's completion event as well, so that stopping
// or aborting the script (and for SleepExec a suspend request) ends it; the
// event is auto-reset, so one signal never ends two waits. SleepExec resets
// the event after its wait, so that a run-end notice that comes after its
// time ran out leaves nothing for the next wait.
//
// Programs start without a shell: StartApp's params are split into an
// argument vector (SplitLaunchArguments) and nothing is cut to any length.
// ShellExecute opens with the desktop (LaunchExternalProgram) for the
// operation "open" or ""; every other operation is refused.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>
#include <string>

class CScriptEngine;

/// The part of the script API that binds these functions.
void RegisterScriptWaitFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);

/// SleepExec's wait on \p host: until the think or teach run that is active
/// now ends (ScriptRunIsActive), at most \p timeoutMs (INFINITE: no limit).
/// True when nothing was active or a signal ended the wait, false when the
/// time ran out. The completion event is reset afterwards.
bool WaitForRunIdle(CScriptEngine &host, unsigned timeoutMs);

/// The text of TimeToString: \p time (seconds since 1970) as local time
/// "%d %b %Y, %H:%M:%S". False for a negative time (the script function then
/// raises a script exception).
bool FormatTimeForScript(int32_t time, std::string &text);
