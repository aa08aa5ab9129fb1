//===- ScriptWindowCommands.h - Windows, viewers and the net view -*- C++ -*-===//
//
// The script commands that show, hide, minimise and restore the program's
// windows (the main window, the lesson editor, the net and pattern error
// viewers), drive the pattern error viewer and export the viewers' data,
// and change the net view (zoom, drawing, display switches): both halves,
// the posting script functions and the dispatcher's rows, which reach the
// windows through IScriptCommandWindows.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

/// The part of the script API that binds this family's script functions.
void RegisterScriptWindowFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptWindowCommands(CScriptCommandTable &table);
