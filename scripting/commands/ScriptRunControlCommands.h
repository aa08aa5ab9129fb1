//===- ScriptRunControlCommands.h - Think, teach, recording, net error -*- C++ -*-===//
//
// The script commands that start think and teach runs, think through a
// lesson (the lesson editor's or a script's own), record net values into a
// lesson, reset, randomise and disturb the net, evaluate the net error, set
// the run speeds, the randomisation methods, the sub-net and the
// multithreading switches, switch WebLink and the scripted elements on and
// off, and set single input activations. The file holds both halves: the
// script functions that post (script thread) and the dispatcher's rows (GUI
// thread). StopThink and StopTeaching are ScriptControlCommands'.
//
// A command that starts a run returns while the run goes on (the script
// waits for its end with SleepExec); a refused start reports through the
// document (the script ends with the text) and leaves no run and the net as
// it was.
//
// A script lesson thought through (ThinkLesson(Lesson@)) is held by a
// reference of its own until the think run over it is over, since the run
// reads it and writes its outputs after the command has returned and the
// script may have let go of it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"
#include "scripting/commands/ScriptCommandTable.h"

#include <string>

/// The part of the script API that binds this family's script functions.
void RegisterScriptRunControlFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);
/// This family's rows of the command table.
void AddScriptRunControlCommands(CScriptCommandTable &table);

/// The scripted-elements file EnableScriptedElements(\p fileName) names
/// while the script \p scriptPath runs: a name without a folder lies in the
/// script's folder; any other name stands as it is.
std::string ScriptedElementsPathForScript(const std::string &fileName,
                                          const std::string &scriptPath);

/// Lets go of the script lesson that a think run held, once no think run is
/// active (see the file comment). GUI thread.
void ReleaseHeldScriptLesson();
