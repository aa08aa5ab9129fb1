//===- ScriptLessonCommands.h - Script commands for lessons and patterns -*- C++ -*-===//
//
// The script commands that manage the lesson editor's lessons (count,
// selection, output data, names, sizes), edit the patterns of the current
// lesson, transform lessons (split, FFT, input averages), fill patterns from
// the net and from pictures, and copy script lessons (`Lesson@`) into the
// editor or between them and the net.
//
// Each script function posts its command and waits (ScriptCommandPost.h);
// the rows run on the GUI thread on the document's lesson editor, most of
// them after showing the lesson editor window. A refused command ends the
// script with the row's text (or, without a script, shows the text in a
// box); functions with a bool result never end the script: they return
// false.
//
// While the lesson editor's display updating is off, SelectPattern,
// SetLessonInputName, SetLessonOutputName, SetPatternInput and
// SetPatternOutput with a number inside the current lesson call the lesson
// editor themselves on the script thread and post nothing; anything else
// (0, a missing column, no selected pattern) is posted, so that either way
// the result is the same.
//
// A `Lesson@` argument is released before its function returns, on every
// path; a null handle gives false (a void function does nothing) and posts
// nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>

class CScriptCommandTable;
class CScriptLesson;

/// The command family: the rows of the lesson commands.
void AddScriptLessonCommands(CScriptCommandTable &table);

/// The part of the script API that binds the posting functions of the
/// lesson commands.
void RegisterScriptLessonFunctions(CScriptRegistrar &registrar, EScriptApiStage stage);

/// "bool SplitLesson(double percent, bool byRandom)" (posts; the
/// script-thread function "bool SplitLesson(double percent)" calls it with
/// byRandom true).
bool ScriptSplitLesson(double percent, bool byRandom);
