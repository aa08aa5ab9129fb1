//===- ScriptLessonQueries.cpp - Script queries of lessons and teachers ---===//

#include "scripting/ScriptLessonQueries.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptEngine.h"
#include "training/TeachRunState.h"
#include "training/Teacher.h"

#include <mutex>

using namespace AngelScript;

namespace {

// Answers script calls about lessons, patterns and teachers by reading the calling script host's
// document directly. Apart from the repetition counter and the frequency helper, the queries start
// from that document: lesson queries go through its lesson editor, pattern queries go one step
// further to the selected pattern, and teacher queries ask its teacher manager. Input and output
// variants share one helper with a flag, which checks a number counted from 1 before using it as
// an index from 0. Without a document the result is 0 or false, or a string left untouched. The
// registration function at the end ties the queries to their script declarations.
CLessonEditor *Editor() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? &document->LessonEditor() : nullptr;
}

/// The editor's current lesson (editor lock), or null without a document.
CLesson *CurrentLesson() {
  CLessonEditor *editor = Editor();
  return editor ? editor->GetCurrentLesson() : nullptr;
}

/// The current lesson's selected pattern, or null when it has none. The
/// lesson and the index are read under the editor's lock, the pattern under
/// the lesson's.
const CInOutSet *SelectedPattern() {
  CLessonEditor *editor = Editor();
  if (!editor)
    return nullptr;
  CLesson *lesson;
  int64_t index;
  {
    // The block ends the editor's lock before GetPattern runs, so the lesson's own lock is not
    // taken inside it.
    std::lock_guard lock(editor->GetLock());
    lesson = editor->GetCurrentLesson();
    index = lesson->GetCurrentPattern();
  }
  // A negative index stands for no selection, which the callers see as null.
  return index >= 0 ? lesson->GetPattern(index) : nullptr;
}

/// Name \p number (from 1) of the current lesson's input (\p outputs false)
/// or output columns.
bool ColumnName(bool outputs, uint32_t number, std::string &name) {
  CLesson *lesson = CurrentLesson();
  if (!lesson)
    return false;
  const size_t count = outputs ? lesson->GetOutputCount() : lesson->GetInputCount();
  // 0 has to be refused before the subtraction below, since number is unsigned and 0 - 1 would
  // wrap to 4294967295. With 3 columns, 1 to 3 pass and read the indexes 0 to 2.
  if (number == 0 || number > count)
    return false;
  const CInOutNameSet &names = lesson->GetNames();
  name = outputs ? names.GetOutputName(number - 1) : names.GetInputName(number - 1);
  return true;
}

/// Value \p number (from 1) of the selected pattern's inputs or outputs.
bool PatternValue(bool outputs, uint32_t number, double &value) {
  value = 0.0; // what a failed query leaves
  const CInOutSet *pattern = SelectedPattern();
  if (!pattern)
    return false;
  // The count comes from the pattern itself, not from the lesson, so the check fits the object
  // that is read next.
  const size_t count = outputs ? pattern->GetOutputCount() : pattern->GetInputCount();
  if (number == 0 || number > count)
    return false;
  value = outputs ? pattern->GetOutput(number - 1) : pattern->GetInput(number - 1);
  return true;
}

/// The output neuron bound to output column \p column of \p lesson in the
/// document's net, or null.
const CNeuron *BoundOutputNeuron(const CLesson &lesson, size_t column) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // The bound neurons are used only while the lesson is in sync with this document's net.
  // Otherwise the result is null and the caller's range query runs without a neuron.
  if (!document || !lesson.IsSyncedWith(document->GetNet()))
    return nullptr;
  // Held across the size check and the element access, so both see the same list.
  std::lock_guard lock(lesson.GetLock());
  const std::vector<CNeuron *> &neurons = lesson.GetOutputNeurons();
  // column counts from 0 here, unlike the numbers scripts pass; one past the end of the list gives
  // null.
  return column < neurons.size() ? neurons[column] : nullptr;
}

// Finds the smallest and largest value of column number (from 1) of the current lesson. The
// out-parameters are cleared first and written again only after the lesson's own query has
// succeeded, so a false result goes with 0.0 in both.
bool ColumnMinMax(bool outputs, uint32_t number, double &min, double &max) {
  min = max = 0.0; // what a failed query leaves
  CLesson *lesson = CurrentLesson();
  if (!lesson)
    return false;
  const size_t count = outputs ? lesson->GetOutputCount() : lesson->GetInputCount();
  if (number == 0 || number > count)
    return false;
  // Only an output column can have a neuron whose ignore value matters, so inputs pass null.
  // ColumnMinMax counts from 1 and BoundOutputNeuron from 0, hence the subtraction.
  const CNeuron *neuron = outputs ? BoundOutputNeuron(*lesson, number - 1) : nullptr;
  // A script's doubles may sit at 4-byte alignment (see kv_scripting): the
  // lesson reads and writes aligned copies.
  double lo = 0.0;
  double hi = 0.0;
  if (!lesson->GetColumnMinMax(outputs, number - 1, lo, hi, neuron))
    return false;
  min = lo;
  max = hi;
  return true;
}

} // namespace

// A result of 0 can mean a missing document as well as a lesson without input columns; the script
// cannot tell the two apart.
uint32_t ScriptGetLessonInputCount() {
  CLesson *lesson = CurrentLesson();
  return lesson ? uint32_t(lesson->GetInputCount()) : 0;
}

uint32_t ScriptGetLessonOutputCount() {
  CLesson *lesson = CurrentLesson();
  return lesson ? uint32_t(lesson->GetOutputCount()) : 0;
}

uint32_t ScriptGetLessonSize() {
  CLesson *lesson = CurrentLesson();
  return lesson ? uint32_t(lesson->GetSize()) : 0;
}

uint32_t ScriptGetLessonCount() {
  CLessonEditor *editor = Editor();
  return editor ? uint32_t(editor->GetLessonCount()) : 0;
}

// The editor's number is passed on unchanged, without the + 1 that the selected pattern's index
// needs.
uint32_t ScriptGetSelectedLesson() {
  CLessonEditor *editor = Editor();
  return editor ? uint32_t(editor->GetCurrentLessonNumber()) : 0;
}

// The editor keeps this number apart from that of the current lesson, so the two may differ.
uint32_t ScriptGetSelectedNetErrLesson() {
  CLessonEditor *editor = Editor();
  return editor ? uint32_t(editor->GetNetErrLessonNumber()) : 0;
}

uint32_t ScriptGetSelectedPattern() {
  CLessonEditor *editor = Editor();
  if (!editor)
    return 0;
  // Lesson, index and size are read in one locked section, so the editor's selection cannot change
  // between them.
  std::lock_guard lock(editor->GetLock());
  const CLesson *lesson = editor->GetCurrentLesson();
  const int64_t index = lesson->GetCurrentPattern();
  // An index at or past the lesson's size counts as no selection, just like a negative one. With 5
  // patterns, index 4 gives 5 and index 5 gives 0.
  return index >= 0 && index < lesson->GetSize() ? uint32_t(index + 1) : 0;
}

bool ScriptGetLessonInputName(uint32_t inColumnNum, std::string &name) {
  return ColumnName(false, inColumnNum, name);
}

bool ScriptGetLessonOutputName(uint32_t outColumnNum, std::string &name) {
  return ColumnName(true, outColumnNum, name);
}

bool ScriptGetPatternInput(uint32_t inColumnNum, double &value) {
  return PatternValue(false, inColumnNum, value);
}

bool ScriptGetPatternOutput(uint32_t outColumnNum, double &value) {
  return PatternValue(true, outColumnNum, value);
}

uint32_t ScriptGetNetErrLessonSize() {
  CLessonEditor *editor = Editor();
  if (!editor)
    return 0;
  CLesson *lesson;
  {
    // The number and the lesson it stands for are looked up under one lock, so a change in the
    // editor cannot come between the two.
    std::lock_guard lock(editor->GetLock());
    lesson = editor->GetLesson(editor->GetNetErrLessonNumber());
  }
  // The lookup by number may find no lesson, which gives 0 like a missing document.
  return lesson ? uint32_t(lesson->GetSize()) : 0;
}

// The counter is global rather than part of a document, so this query also works without a calling
// host.
uint32_t ScriptGetLessonReps() { return g_lessonRepCounter.load(); }

bool ScriptGetLessonInputMinMax(uint32_t columnNum, double &min, double &max) {
  return ColumnMinMax(false, columnNum, min, max);
}

bool ScriptGetLessonOutputMinMax(uint32_t columnNum, double &min, double &max) {
  return ColumnMinMax(true, columnNum, min, max);
}

// There is no result to signal failure: without a document, name simply keeps what it held.
void ScriptGetLessonName(std::string &name) {
  if (CLesson *lesson = CurrentLesson())
    name = lesson->GetName();
}

void ScriptGetLessonComment(std::string &comment) {
  if (CLesson *lesson = CurrentLesson())
    comment = lesson->GetComment();
}

// Unlike the lesson's name, a missing pattern is reported to the script as false, with name
// untouched.
bool ScriptGetPatternName(std::string &name) {
  const CInOutSet *pattern = SelectedPattern();
  if (!pattern)
    return false;
  name = pattern->GetName();
  return true;
}

bool ScriptGetPatternComment(std::string &comment) {
  const CInOutSet *pattern = SelectedPattern();
  if (!pattern)
    return false;
  comment = pattern->GetComment();
  return true;
}

double ScriptGetFftFrequency(uint32_t freqIdx, double overallSampleTime) {
  // Index 5 over a time of 2.0 gives 2.5. A time of 0, below 0 or NaN fails the comparison and
  // gives -1.0, which cannot be mistaken for a frequency because a valid result is never negative.
  return overallSampleTime > 0.0 ? double(freqIdx) / overallSampleTime : -1.0;
}

uint32_t ScriptGetTeacherCount() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? uint32_t(document->TeacherManager().GetTeacherCount()) : 0;
}

bool ScriptGetTeacherName(uint32_t teacherNum, std::string &name) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // The null test must stay first, as the count is read through the document. Refusing 0 also
  // keeps teacherNum - 1 from wrapping below.
  if (!document || teacherNum == 0 || teacherNum > document->TeacherManager().GetTeacherCount())
    return false;
  name = document->TeacherManager().GetTeacher(teacherNum - 1)->m_name;
  return true;
}

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void RegisterScriptLessonQueries(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // The registrar's stages come one by one; any stage but this one returns without binding
  // anything.
  if (stage != EScriptApiStage::functions)
    return;
  // asFUNCTION drops the C++ signature, so the compiler does not compare it with the declaration
  // text. Whoever changes a parameter has to change both sides together, with uint for uint32_t
  // and string &out for std::string &.
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  bind(ScriptApiCode("uint GetLessonInputCount()"), asFUNCTION(ScriptGetLessonInputCount));
  bind(ScriptApiCode("uint GetLessonOutputCount()"), asFUNCTION(ScriptGetLessonOutputCount));
  bind(ScriptApiCode("uint GetLessonSize()"), asFUNCTION(ScriptGetLessonSize));
  bind(ScriptApiCode("uint GetLessonCount()"), asFUNCTION(ScriptGetLessonCount));
  bind(ScriptApiCode("uint GetSelectedLesson()"), asFUNCTION(ScriptGetSelectedLesson));
  bind(ScriptApiCode("uint GetSelectedNetErrLesson()"),
       asFUNCTION(ScriptGetSelectedNetErrLesson));
  bind(ScriptApiCode("uint GetSelectedPattern()"), asFUNCTION(ScriptGetSelectedPattern));
  bind(ScriptApiCode("bool GetLessonInputName(uint inColumnNum, string &out name)"),
       asFUNCTION(ScriptGetLessonInputName));
  bind(ScriptApiCode("bool GetLessonOutputName(uint outColumnNum, string &out name)"),
       asFUNCTION(ScriptGetLessonOutputName));
  bind(ScriptApiCode("bool GetPatternInput(uint inColumnNum, double &out value)"),
       asFUNCTION(ScriptGetPatternInput));
  bind(ScriptApiCode("bool GetPatternOutput(uint outColumnNum, double &out value)"),
       asFUNCTION(ScriptGetPatternOutput));
  bind(ScriptApiCode("uint GetNetErrLessonSize()"), asFUNCTION(ScriptGetNetErrLessonSize));
  bind(ScriptApiCode("uint GetLessonReps()"), asFUNCTION(ScriptGetLessonReps));
  bind(ScriptApiCode(
           "bool GetLessonInputMinMax(uint columnNum, double &out min, double &out max)"),
       asFUNCTION(ScriptGetLessonInputMinMax));
  bind(ScriptApiCode(
           "bool GetLessonOutputMinMax(uint columnNum, double &out min, double &out max)"),
       asFUNCTION(ScriptGetLessonOutputMinMax));
  bind(ScriptApiCode("void GetLessonName(string &out name)"), asFUNCTION(ScriptGetLessonName));
  bind(ScriptApiCode("void GetLessonComment(string &out comment)"),
       asFUNCTION(ScriptGetLessonComment));
  bind(ScriptApiCode("bool GetPatternName(string &out name)"), asFUNCTION(ScriptGetPatternName));
  bind(ScriptApiCode("bool GetPatternComment(string &out comment)"),
       asFUNCTION(ScriptGetPatternComment));
  bind(ScriptApiCode("double GetFftFrequency(uint freqIdx, double overallSampleTime)"),
       asFUNCTION(ScriptGetFftFrequency));
  bind(ScriptApiCode("uint GetTeacherCount()"), asFUNCTION(ScriptGetTeacherCount));
  bind(ScriptApiCode("bool GetTeacherName(uint teacherNum, string &out name)"),
       asFUNCTION(ScriptGetTeacherName));
}
