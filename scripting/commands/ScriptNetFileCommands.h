//===- ScriptNetFileCommands.h - Script commands for net, lesson and stock files -*- C++ -*-===//
//
// The script commands that open, save, export and create nets, load, save,
// import, export and append lesson files, and load nets from the stock.
// Each script function posts its command and waits (ScriptCommandPost.h);
// the rows run on the GUI thread:
//
// - the net commands call the document's script file operations (OpenNet,
//   SaveNet, ExportNet), whose refusals and file errors end the script with
//   their texts ("Unable to open net " + name + " : Teach Process is in
//   progress!", ...); a net that could not be read leaves the document's
//   net as it was, and a failed save leaves the old file whole;
// - NewFile discards the net without asking (the modified flag is cleared
//   first) and starts a new one as the program's New command does; refused
//   while an edit command is recorded;
// - the lesson file commands show the lesson editor and work on its current
//   lesson (ScriptLessonOperations.h); an export limit below 1 puts one
//   pattern on each line;
// - LoadNetFromStock loads a stock entry as one undoable change while no
//   think or teach run is active; it never ends the script, it returns
//   false (slot 0 without posting).
//
// The commands that replace the net retake the script's neuron snapshots.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

class CScriptCommandTable;

/// The command family: the rows of the net, lesson and stock file commands.
void AddScriptNetFileCommands(CScriptCommandTable &table);

/// The part of the script API that binds the posting functions of these
/// commands.
void RegisterScriptNetFileFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
