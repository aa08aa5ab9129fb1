//===- ScriptControlCommands.h - Script control, trace and timer -*- C++ -*-===//
//
// The script commands that control the script itself and the program:
// waiting for the end of a think or teach run (StopThink, StopTeaching),
// ending the script and the program (ExitKelvanor), the script timer
// (StartTimer), the trace window (Trace, ClearTraceWin, ShowTraceWin), and
// suspending or aborting the script (SuspendScript, AbortScript). The file
// holds both halves: the script functions that post (script thread) and the
// dispatcher's rows (GUI thread).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

#include <cstdint>

/// The detail text of a run that the script aborts itself.
inline constexpr const char *kScriptAbortCommandText = "Executed abort command in script";

/// The part of the script API that binds this family's script functions.
void RegisterScriptControlFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptControlCommands(CScriptCommandTable &table);

/// The script timer's wait for "StartTimer(timeMs)": \p timeMs, at most the
/// longest wait the timer takes (2^31 - 1 ms, about 24 days).
int32_t ScriptTimerDelay(uint32_t timeMs);
