//===- ScriptEditCommands.h - Scripts edit the net ---------------*- C++ -*-===//
//
// The script commands that change the net, each through one of the
// document's recorded (undoable) edits: connect the selection with the
// extra selection (links of weight 0.5 and length 1 whatever the link
// defaults are), add single neurons, matrices, layers and auxiliary neurons,
// delete, move, rename, copy and paste, and read or write the properties of
// the selected neuron or link through the records SNeuronProp and SLinkProp
// (ScriptPropertyTransfer.h); both halves, the posting script functions and
// the dispatcher's rows. Inserted elements stay where the insertion put
// them (unless a paste asks to follow the mouse).
//
// AddNeuronArray and AddNeuronLayer check and convert their definitions on
// the script thread (ScriptStructureTypes.h): a refused or null definition
// gives false and posts nothing. They release the handles they receive.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

/// The part of the script API that binds this family's script functions.
void RegisterScriptEditFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptEditCommands(CScriptCommandTable &table);
