//===- ScriptLessonOperations.h - The lesson editor's script operations -*- C++ -*-===//
//
// The operations behind the lesson commands of scripts that need more than
// one call of the lesson editor: lesson files, CSV imports and exports,
// adding patterns, choosing the training lesson, the net-error lesson and
// the selected pattern, starting the lesson recording and applying the
// selected pattern to the net. The command rows of several families call
// them (ScriptLessonCommands.cpp and the families of the lesson files and
// of the runs).
//
// Each shows the lesson editor window first (created on first use; through
// the dispatcher's windows) and reports a failure through the document's
// error report: while a script runs the script ends with the operation's
// script text, otherwise its box text is shown under its caption. None
// returns a value to the script.
//
// GUI thread only. The editor's lock is held only around a read of the
// lesson count and around the changes made under it; the lesson's lock
// only to read its pattern count (lock order: editor, lesson).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

class CLessonEditor;
class CScriptCommandDispatcher;

/// The document's lesson editor (the model; its window may be closed).
CLessonEditor &ScriptLessonEditor(CScriptCommandDispatcher &d);
/// Shows the lesson editor window (created on first use) and answers its
/// model.
CLessonEditor &ScriptShowLessonEditor(CScriptCommandDispatcher &d);

/// Reads the lesson file \p fileName into the current lesson (which may ask
/// for the password of an encrypted file). "Unable to load lesson file " +
/// name + " : " + what is known of why (the file cannot be opened, the
/// password, an empty, damaged or foreign file).
void ScriptLoadLesson(CScriptCommandDispatcher &d, const std::string &fileName);
/// Appends the patterns of a lesson file to the current lesson. "Unable to
/// append lesson file " + name + " : " + why.
void ScriptAppendLesson(CScriptCommandDispatcher &d, const std::string &fileName);
/// Saves the current lesson as \p fileName, or under its own path when
/// \p fileName is empty. "Unable to save lesson file " + the name (the
/// lesson's path for an empty one; empty when it has none).
void ScriptSaveLesson(CScriptCommandDispatcher &d, const std::string &fileName);
/// Imports a sectioned CSV lesson file, or a raw one (\p raw) with the
/// columns \p columns (ERawColumnSet), into the current lesson. "Unable to
/// import lesson file " + name, "Unable to import raw csv lesson file " +
/// name, each followed by " : " and why (the text of the import command's
/// message, or why the file cannot be opened).
void ScriptImportLesson(CScriptCommandDispatcher &d, const std::string &fileName, bool raw,
                        int columns);
/// Exports the current lesson as a sectioned CSV lesson file, or a raw one
/// of \p columns, with at most \p maxColumnCount values per line (below 1 as
/// a signed 32-bit value: a pattern per line). The script's text of a raw
/// export is "Unable to export lesson file to raw csv" + name (no blank);
/// otherwise, and in every box, "Unable to export lesson file " + name.
void ScriptExportLesson(CScriptCommandDispatcher &d, const std::string &fileName,
                        uint32_t maxColumnCount, bool raw, int columns);
/// Appends \p count patterns to the current lesson and selects the last; 0
/// does nothing (the editor is not even shown).
void ScriptAddPatterns(CScriptCommandDispatcher &d, uint32_t count);
/// Makes lesson \p number the training lesson (see the texts in the source).
void ScriptSelectLesson(CScriptCommandDispatcher &d, uint32_t number);
/// Makes lesson \p number the net-error lesson; numbers from 2^31 on make it
/// follow the training lesson again. Refused during a teach run while the
/// best net is captured on the stock.
void ScriptSelectNetErrLesson(CScriptCommandDispatcher &d, uint32_t number);
/// Selects pattern \p number (from 1) of the current lesson.
void ScriptSelectPattern(CScriptCommandDispatcher &d, uint32_t number);
/// Records a pattern from the net into lesson \p lessonNumber every
/// \p stepCount think steps, after a trial that the lesson fits the net.
/// Lesson 0 and lessons above the count are refused before any lesson is
/// looked at; a step count of 0 or a lesson that does not fit the net is
/// refused as not synchronised.
void ScriptStartRecording(CScriptCommandDispatcher &d, uint32_t lessonNumber, uint32_t stepCount);
/// Applies the inputs of the current lesson's selected pattern to the input
/// neurons as one undoable "Set Activation"; the changed neurons are redrawn
/// and the WebLink clients get the new values at once.
void ScriptApplyPattern(CScriptCommandDispatcher &d);
