//===- ScriptLessonQueries.h - Script queries of lessons and teachers -*- C++ -*-===//
//
// Script API functions that read the lesson editor's lessons, the selected
// pattern, the teachers and two lesson helpers on the script thread, without
// posting a command. The current lesson is the editor's current lesson, the
// selected pattern that lesson's selected pattern; columns and lessons are
// numbered from 1.
//
// Each read of lesson data takes one lock around one read: the editor's lock
// to find the current lesson (and its selected pattern), then the lesson's,
// the name set's or the pattern's lock for a count or a value; no two of
// them are held together. A number that is 0 or above its count, a missing
// pattern or a calling host without a document give false or 0 and leave the
// out-parameters as they are; nothing is reported.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>
#include <string>

uint32_t ScriptGetLessonInputCount();
uint32_t ScriptGetLessonOutputCount();
uint32_t ScriptGetLessonSize();
uint32_t ScriptGetLessonCount();
uint32_t ScriptGetSelectedLesson();
uint32_t ScriptGetSelectedNetErrLesson();
/// The selected pattern's index + 1; 0 when none is selected.
uint32_t ScriptGetSelectedPattern();
bool ScriptGetLessonInputName(uint32_t inColumnNum, std::string &name);
bool ScriptGetLessonOutputName(uint32_t outColumnNum, std::string &name);
/// Input \p inColumnNum of the selected pattern; false without one.
bool ScriptGetPatternInput(uint32_t inColumnNum, double &value);
bool ScriptGetPatternOutput(uint32_t outColumnNum, double &value);
uint32_t ScriptGetNetErrLessonSize();
/// The lesson repetitions counted since the counter was last reset.
uint32_t ScriptGetLessonReps();
/// The range of an input column over all patterns (CLesson::GetColumnMinMax).
bool ScriptGetLessonInputMinMax(uint32_t columnNum, double &min, double &max);
/// The range of an output column; values equal to the activation-ignore value
/// of the column's output neuron (the neuron the lesson is bound to in the
/// document's net) are skipped.
bool ScriptGetLessonOutputMinMax(uint32_t columnNum, double &min, double &max);
void ScriptGetLessonName(std::string &name);
void ScriptGetLessonComment(std::string &comment);
bool ScriptGetPatternName(std::string &name);
bool ScriptGetPatternComment(std::string &comment);
/// \p freqIdx / \p overallSampleTime when the time is above 0, else -1.
double ScriptGetFftFrequency(uint32_t freqIdx, double overallSampleTime);
uint32_t ScriptGetTeacherCount();
bool ScriptGetTeacherName(uint32_t teacherNum, std::string &name);

/// The part of the script API that binds the functions above. (The
/// script-thread function "bool SplitLesson(double percent)" calls a posting
/// function: ScriptLessonCommands.h binds it.)
void RegisterScriptLessonQueries(CScriptRegistrar &registrar, EScriptApiStage stage);
