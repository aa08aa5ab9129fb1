//===- ScriptSelectCommands.h - Scripts select neurons and links -*- C++ -*-===//
//
// The script commands that choose the selection and the extra selection:
// neurons by kind and by number (the number checked on the script thread
// against the neuron snapshots, the neuron itself handed over), by name, at
// a point of the net (hit-tested as a click with the view's drawing
// context) or in a rectangle, the links between the selection and the
// extra selection; both halves, the posting script functions and the
// dispatcher's rows.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

/// The part of the script API that binds this family's script functions.
void RegisterScriptSelectFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptSelectCommands(CScriptCommandTable &table);
