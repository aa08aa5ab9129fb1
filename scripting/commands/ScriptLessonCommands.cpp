//===- ScriptLessonCommands.cpp - Script commands for lessons and patterns ===//

#include "scripting/commands/ScriptLessonCommands.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "lessons/AveragedLesson.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFFT.h"
#include "lessons/LessonSplit.h"
#include "scripting/ScriptLesson.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "scripting/commands/ScriptCommandTable.h"
#include "scripting/commands/ScriptLessonOperations.h"

#include <mutex>

using namespace AngelScript;

namespace {

// Binds the script functions that work on lessons and patterns, and supplies the rows that carry
// them out. A ScriptApiCode constant built from the script declaration ties the two halves
// together: the script-thread function posts it with its arguments, and the dispatcher looks up
// the row under the same value on the GUI thread. Arguments travel in slots numbered separately
// for each type, so the order in a post must match the slot numbers its row reads. Rows change the
// document's lesson editor, mostly under its lock, and leave either a bool result or an error
// report. Script numbers start at 1, while column and pattern indices passed to lessons start at
// 0.
constexpr int kSetLessonCount = ScriptApiCode("void SetLessonCount(uint count)");
constexpr int kSelectLesson = ScriptApiCode("void SelectLesson(uint number)");
constexpr int kSelectNetErrLesson = ScriptApiCode("void SelectNetErrLesson(uint number)");
constexpr int kEnableLessonOutData = ScriptApiCode("void EnableLessonOutData(bool enable)");
constexpr int kNamesFromNet = ScriptApiCode("void NamesFromNet()");
constexpr int kNamesToNet = ScriptApiCode("void NamesToNet()");
constexpr int kClearLesson = ScriptApiCode("void ClearLesson()");
constexpr int kSetLessonInputCount = ScriptApiCode("void SetLessonInputCount(uint count)");
constexpr int kSetLessonOutputCount = ScriptApiCode("void SetLessonOutputCount(uint count)");
constexpr int kSelectPattern = ScriptApiCode("void SelectPattern(uint number)");
constexpr int kDeletePattern = ScriptApiCode("void DeletePattern()");
constexpr int kApplyPattern = ScriptApiCode("void ApplyPattern()");
constexpr int kSetLessonInputName =
    ScriptApiCode("void SetLessonInputName(uint inColumnNum, const string &in name)");
constexpr int kSetLessonOutputName =
    ScriptApiCode("void SetLessonOutputName(uint outColumnNum, const string &in name)");
constexpr int kSetPatternInput = ScriptApiCode("void SetPatternInput(uint inColumnNum, double value)");
constexpr int kSetPatternOutput =
    ScriptApiCode("void SetPatternOutput(uint outColumnNum, double value)");
constexpr int kAddPattern = ScriptApiCode("void AddPattern()");
// This shares the script name AddPattern with the constant above; the differing parameter list is
// what gives the overload its own code.
constexpr int kAddPatterns = ScriptApiCode("void AddPattern(uint count)");
constexpr int kEnableLessonEditorUpdate = ScriptApiCode("void EnableLessonEditorUpdate(bool enable)");
// This code is only bound, never posted: its function forwards to ScriptSplitLesson, which posts
// kSplitLesson, so the command table has no row for it.
constexpr int kSplitLessonPercent = ScriptApiCode("bool SplitLesson(double percent)");
constexpr int kSplitLesson = ScriptApiCode("bool SplitLesson(double percent, bool byRandom)");
constexpr int kFftLesson = ScriptApiCode("bool CreateFftLesson(bool complex, bool inputAreColumns)");
constexpr int kFftLessonFrom =
    ScriptApiCode("bool CreateFftLesson(bool complex, bool inputAreColumns, uint minFreqIdx)");
constexpr int kFftLessonLimited = ScriptApiCode(
    "bool CreateFftLesson(bool complex, bool inputAreColumns, uint minFreqIdx, uint maxFreqPoints)");
constexpr int kInputAverageLesson = ScriptApiCode("bool CreateInputAverageLesson(uint newInputCount)");
constexpr int kSetLessonName = ScriptApiCode("void SetLessonName(string& in name)");
constexpr int kSetLessonComment = ScriptApiCode("void SetLessonComment(string& in comment)");
constexpr int kSetPatternName = ScriptApiCode("bool SetPatternName(string& in name)");
constexpr int kSetPatternComment = ScriptApiCode("bool SetPatternComment(string& in comment)");
constexpr int kSetLessonSize = ScriptApiCode("void SetLessonSize(uint size)");
constexpr int kCopyPatterns = ScriptApiCode("bool CopyPatterns(uint sourceNum, uint targetNum, "
                                            "uint sourceStartNum, uint targetStartNum, uint count)");
constexpr int kLoadScriptLesson = ScriptApiCode("void LoadLesson(const Lesson@ source)");
constexpr int kLoadScriptLessonAt = ScriptApiCode("bool LoadLesson(const Lesson@ source, uint targetNum)");
constexpr int kNamesFromNetInto = ScriptApiCode("bool NamesFromNet(Lesson@ target)");
constexpr int kNamesToNetFrom = ScriptApiCode("bool NamesToNet(Lesson@ source)");
constexpr int kPictureGray =
    ScriptApiCode("bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, "
                  "uint resampleRows, uint inputStartIdx, double grayDark, double grayBright)");
constexpr int kPictureAt =
    ScriptApiCode("bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, "
                  "uint resampleRows, uint inputStartIdx)");
constexpr int kPicture =
    ScriptApiCode("bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, "
                  "uint resampleRows)");
constexpr int kPatternFromNet = ScriptApiCode("bool PatternFromNet(bool addPattern)");

/// Counts and sizes a script may set in the editor.
constexpr uint32_t kMaxCount = 2147483647u;

/// Whether \p count is within kMaxCount; otherwise the script fails with
/// "<what>: <Noun> can not be above 2147483647!" (\p noun starts the box
/// text) under \p caption.
bool CheckCount(CScriptCommandDispatcher &d, uint32_t count, const std::string &what,
                const std::string &noun, const std::string &caption) {
  // The limit is the largest value a 32-bit int holds. The rows convert accepted counts to int,
  // and 2147483648 would turn negative there. Zero passes, so a command that forbids it must test
  // for it separately.
  if (count <= kMaxCount)
    return true;
  // For the noun "Lesson count" the box reads "Lesson count can not be above 2147483647!", and the
  // script text puts "Invalid lesson count: " in front of it.
  const std::string box = noun + " can not be above " + std::to_string(kMaxCount) + "!";
  d.ReportError(what + ": " + box, box, caption);
  return false;
}

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

/// The calling document's lesson editor, or null.
CLessonEditor *CallingEditor() {
  // Without a calling document there is no editor to take a shortcut on, and the null result makes
  // callers post the command instead.
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? &document->LessonEditor() : nullptr;
}

/// The lesson editor whose display updating is switched off (the shortcuts
/// apply), or null.
CLessonEditor *EditorWithoutUpdates() {
  // Null covers both a missing document and an editor that is still updating its display. Callers
  // treat the two alike and post, so that display work stays on the GUI thread.
  CLessonEditor *editor = CallingEditor();
  return editor && !editor->IsUpdateEnabled() ? editor : nullptr;
}

// The code is a template argument because a bound function receives only the script's own
// parameters. Each instantiation is therefore a separate function with its code built in, and the
// code has to be a compile-time constant.
template <int code> void PostUInt(uint32_t value) { PostScriptCommand(code, value); }
template <int code> void PostString(const std::string &value) { PostScriptCommand(code, value); }
template <int code> bool PostStringForBool(const std::string &value) {
  // A null host means the post produced no engine to read from, and the script then gets false.
  // Otherwise the row has left its answer in the engine's bool result.
  CScriptEngine *host = PostScriptCommand(code, value);
  return host && BoolResult(*host);
}

// Pattern numbers stay 1-based here, because the editor's SelectPattern takes them that way. A
// number outside 1 to the lesson size falls through to the post, and the row then reports it with
// the proper text.
void ScriptSelectPatternNumber(uint32_t number) {
  if (CLessonEditor *editor = EditorWithoutUpdates()) {
    // Widening to 64 bits keeps numbers from 2^31 on positive, so 3000000000 is compared as itself
    // and not as a negative value.
    if (number >= 1 && int64_t(number) <= editor->GetLessonSize()) {
      editor->SelectPattern(number);
      return;
    }
  }
  PostScriptCommand(kSelectPattern, number);
}

/// The column shortcut of the four column commands: \p apply (column - 1)
/// on the editor when updating is off and \p column is one of the current
/// lesson's input (\p outputs false) or output columns; otherwise, or when
/// the editor refuses, the command is posted with \p value.
template <class Value, class Apply>
void ColumnCommand(int code, bool outputs, uint32_t column, const Value &value, Apply &&apply) {
  // The shortcut is an optimisation only. Whatever it can't complete reaches the post at the end,
  // so errors are worded in one place, the GUI row.
  if (CLessonEditor *editor = EditorWithoutUpdates()) {
    size_t columns;
    {
      // The lock covers finding the current lesson and reading its column count, and is released
      // before apply runs. The count is therefore only a first filter; the return value of apply
      // decides whether the command is done.
      std::lock_guard lock(editor->GetLock());
      const CLesson *lesson = editor->GetCurrentLesson();
      columns = outputs ? lesson->GetOutputCount() : lesson->GetInputCount();
    }
    // Column 3 of 5 becomes index 2. The test for at least 1 must come before the subtraction,
    // since 0 - 1 would wrap to the largest size_t. A false from apply leads on to the post.
    if (column >= 1 && column <= columns && apply(*editor, size_t(column) - 1))
      return;
  }
  PostScriptCommand(code, column, value);
}

void ScriptSetLessonInputName(uint32_t column, const std::string &name) {
  // The shortcut and the post both use this local copy, so neither reads the script's string again
  // later.
  const std::string copy(name);
  ColumnCommand(kSetLessonInputName, false, column, copy,
                [&](CLessonEditor &e, size_t i) { return e.SetLessonInputName(i, copy); });
}

void ScriptSetLessonOutputName(uint32_t column, const std::string &name) {
  const std::string copy(name);
  ColumnCommand(kSetLessonOutputName, true, column, copy,
                [&](CLessonEditor &e, size_t i) { return e.SetLessonOutputName(i, copy); });
}

void ScriptSetPatternInput(uint32_t column, double value) {
  // The value is captured for the shortcut and also passed on for the post, where it becomes
  // double slot 0 beside the column in uint slot 0.
  ColumnCommand(kSetPatternInput, false, column, value,
                [&](CLessonEditor &e, size_t i) { return e.SetPatternInput(i, value); });
}

void ScriptSetPatternOutput(uint32_t column, double value) {
  // Passing true makes ColumnCommand check against the output count; with false, a valid output
  // column could be measured against the number of inputs.
  ColumnCommand(kSetPatternOutput, true, column, value,
                [&](CLessonEditor &e, size_t i) { return e.SetPatternOutput(i, value); });
}

// The one-argument SplitLesson means a random split. It posts nothing itself, so both script forms
// end in the same row.
bool ScriptSplitLessonByRandom(double percent) { return ScriptSplitLesson(percent, true); }

// Each FFT form fills the same four slots: complex and columns in bool slots 0 and 1, first and
// maxBins in uint slots 0 and 1. One row can then serve the three codes without knowing which form
// was called.
bool PostFft(bool complex, bool columns, uint32_t first, uint32_t maxBins, int code) {
  CScriptEngine *host = PostScriptCommand(code, complex, columns, first, maxBins);
  return host && BoolResult(*host);
}

bool ScriptFftLesson(bool complex, bool columns) {
  // The shortest form starts at frequency index 0 and sets no limit on the number of bins. The
  // defaults are filled in here because the row reads both uint slots in any case.
  return PostFft(complex, columns, 0, CLessonFFT::kNoBinLimit, kFftLesson);
}

bool ScriptFftLessonFrom(bool complex, bool columns, uint32_t first) {
  return PostFft(complex, columns, first, CLessonFFT::kNoBinLimit, kFftLessonFrom);
}

bool ScriptFftLessonLimited(bool complex, bool columns, uint32_t first, uint32_t maxBins) {
  return PostFft(complex, columns, first, maxBins, kFftLessonLimited);
}

bool ScriptInputAverageLesson(uint32_t count) {
  CScriptEngine *host = PostScriptCommand(kInputAverageLesson, count);
  return host && BoolResult(*host);
}

// The five numbers go into uint slots 0 to 4 in this order, and the row reads them back by
// position. Swapping two would still compile, but would copy the wrong patterns.
bool ScriptCopyPatterns(uint32_t sourceNum, uint32_t targetNum, uint32_t sourceStartNum,
                        uint32_t targetStartNum, uint32_t count) {
  CScriptEngine *host =
      PostScriptCommand(kCopyPatterns, sourceNum, targetNum, sourceStartNum, targetStartNum, count);
  return host && BoolResult(*host);
}

/// What crosses to the GUI thread for a `Lesson@`: the wrapped lesson.
CLesson *Wrapped(const CScriptLessonArg &arg) { return &arg->GetLesson(); }

void ScriptLoadScriptLesson(CScriptLesson *source) {
  // The guard holds the script's handle until this function returns. The post waits for the row,
  // so the raw lesson pointer sent across stays valid while the GUI thread uses it.
  CScriptLessonArg arg(source);
  if (arg)
    PostScriptCommand(kLoadScriptLesson, Wrapped(arg));
}

bool ScriptLoadScriptLessonAt(CScriptLesson *source, uint32_t targetNum) {
  CScriptLessonArg arg(source);
  if (!arg)
    return false;
  // The lesson pointer travels in a uint64 slot and targetNum in a uint slot, so each is number 0
  // of its own type.
  CScriptEngine *host = PostScriptCommand(kLoadScriptLessonAt, Wrapped(arg), targetNum);
  return host && BoolResult(*host);
}

/// NamesFromNet and NamesToNet of a script lesson: bool slot 0 is cleared
/// first, so that it reads false unless the command sets it.
template <int code> bool PostLessonForBool(CScriptLesson *lesson) {
  // As in the load functions, the guard must outlive the post, because only a bare pointer crosses
  // to the GUI thread.
  CScriptLessonArg arg(lesson);
  if (!arg)
    return false;
  CScriptEngine *host = PostScriptCommand(code, Wrapped(arg), false);
  return host && BoolResult(*host);
}

bool ScriptReadPicture(const std::string &fileName, uint32_t cols, uint32_t rows, uint32_t start,
                       double dark, double bright) {
  // The file name takes string slot 0, the three integers uint slots 0 to 2, and the two grey
  // values double slots 0 and 1.
  CScriptEngine *host = PostScriptCommand(kPictureGray, fileName, cols, rows, start, dark, bright);
  return host && BoolResult(*host);
}

bool ScriptReadPictureAt(const std::string &fileName, uint32_t cols, uint32_t rows,
                         uint32_t start) {
  // No double slots are filled here. The row for this code must supply the grey values itself and
  // must not read them.
  CScriptEngine *host = PostScriptCommand(kPictureAt, fileName, cols, rows, start);
  return host && BoolResult(*host);
}

bool ScriptReadPictureOf(const std::string &fileName, uint32_t cols, uint32_t rows) {
  // Only uint slots 0 and 1 are filled, so this form needs a row of its own that also supplies the
  // start index.
  CScriptEngine *host = PostScriptCommand(kPicture, fileName, cols, rows);
  return host && BoolResult(*host);
}

bool ScriptPatternFromNet(bool addPattern) {
  CScriptEngine *host = PostScriptCommand(kPatternFromNet, addPattern);
  return host && BoolResult(*host);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//


/// The lesson a `Lesson@` handed over in uint64 slot \p index, or null.
CLesson *LessonArg(CScriptCommandDispatcher &d, int index) {
  // Starting from 0 means that a slot which gives no value yields a null lesson, which the names
  // rows test for. The pointer is borrowed; the waiting script function keeps the lesson alive.
  uint64_t value = 0;
  d.Engine().GetUInt64Arg(index, value);
  return reinterpret_cast<CLesson *>(uintptr_t(value));
}

void SetLessonCount(CScriptCommandDispatcher &d) {
  // The window is shown before the count is checked, so it appears even when the command is
  // refused.
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const uint32_t count = d.UIntArg(0);
  // Zero needs its own test because CheckCount looks only at the upper limit, and the editor must
  // keep at least one lesson.
  if (count == 0) {
    d.ReportError("Invalid lesson count: Lesson count can not be 0!", "Lesson count can not be 0!",
                  "Error in setting lesson count");
    return;
  }
  if (!CheckCount(d, count, "Invalid lesson count", "Lesson count", "Error in setting lesson count"))
    return;
  std::lock_guard lock(editor.GetLock());
  // The comparison is made under the lock, against the count that would really be replaced. An
  // unchanged count skips the view and title refresh as well.
  if (int(count) == editor.GetLessonCount())
    return;
  editor.SetLessonCount(int(count), false);
  editor.UpdateView();
  editor.UpdateTitle();
}

void SelectLesson(CScriptCommandDispatcher &d) { ScriptSelectLesson(d, d.UIntArg(0)); }
void SelectNetErrLesson(CScriptCommandDispatcher &d) { ScriptSelectNetErrLesson(d, d.UIntArg(0)); }

void EnableLessonOutData(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  std::lock_guard lock(editor.GetLock());
  // Edits are applied before the switch changes, so they go in under the old output setting; the
  // view and the title are refreshed only after the new one is in place.
  editor.ApplyEdits();
  editor.SetOutputDataSwitch(d.BoolArg(0));
  editor.UpdateView();
  editor.UpdateTitle();
}

void NamesFromNet(CScriptCommandDispatcher &d) {
  // The call is made only to show the window; the document does the actual transfer of names.
  ScriptShowLessonEditor(d);
  d.Doc().NamesFromNet();
}

void NamesToNet(CScriptCommandDispatcher &d) {
  ScriptShowLessonEditor(d);
  d.Doc().NamesToNet();
}

void ClearLesson(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  std::lock_guard lock(editor.GetLock());
  // This empties the current lesson only. The number of lessons in the editor and the selection
  // among them are not touched here.
  editor.GetCurrentLesson()->Clear();
  editor.UpdateView();
}

/// SetLessonInputCount and SetLessonOutputCount.
void SetLessonColumnCount(CScriptCommandDispatcher &d, bool outputs) {
  // One function serves both sides so that inputs and outputs follow the same sequence: check,
  // resize, set the field, refresh, mark as unsynchronized.
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const uint32_t count = d.UIntArg(0);
  // Only the upper limit is checked, so 0 columns is accepted here, unlike a lesson count of 0.
  if (outputs ? !CheckCount(d, count, "Invalid output count", "Output count",
                            "Error in setting lesson output count")
              : !CheckCount(d, count, "Invalid input count", "Input count",
                            "Error in setting lesson input count"))
    return;
  std::lock_guard lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // The old count is read before any change, because the later steps need to know whether the
  // number of columns really differed.
  const size_t current = outputs ? lesson.GetOutputCount() : lesson.GetInputCount();
  // The change is all or nothing (a failure throws): the field follows it.
  if (current != count) {
    if (outputs)
      lesson.SetOutputCount(count);
    else
      lesson.SetInputCount(count);
  }
  // The field is set even when the count was already right, so it shows the script's number
  // whatever it held before.
  if (outputs)
    editor.SetOutputCountField(int(count));
  else
    editor.SetInputCountField(int(count));
  // Only a real change of columns invalidates the match between lesson and net. Repeating the same
  // count keeps the lesson synchronized and skips the refresh.
  if (current != count) {
    editor.UpdateView();
    lesson.Unsync();
  }
  // This runs for outputs even when the count did not change; input counts never reach it.
  if (outputs)
    editor.UpdateViewerIfNetErrCurrent();
}

void SetLessonInputCount(CScriptCommandDispatcher &d) { SetLessonColumnCount(d, false); }
void SetLessonOutputCount(CScriptCommandDispatcher &d) { SetLessonColumnCount(d, true); }

void SelectPattern(CScriptCommandDispatcher &d) { ScriptSelectPattern(d, d.UIntArg(0)); }

void DeletePattern(CScriptCommandDispatcher &d) {
  // The editor's false result is taken to mean that the current lesson has no pattern to delete.
  // This is a void command, so the script learns of it through the error.
  if (!ScriptShowLessonEditor(d).DeletePattern())
    d.ReportError("Deletion of active pattern: No pattern to delete\r\nin the currently active lesson!",
                  "No pattern to delete!", "Error in deleting active pattern");
}

void ApplyPattern(CScriptCommandDispatcher &d) { ScriptApplyPattern(d); }

/// The four column commands: column 0 and a missing column are refused with
/// the texts of the input (\p outputs false) or output columns.
template <class Apply> void ColumnRow(CScriptCommandDispatcher &d, bool outputs, Apply &&apply) {
  // Shared body of the four column rows. The caller supplies only the operation, which gets the
  // editor and a 0-based column and returns false when it could not be carried out.
  const std::string caption = "Error in access to active pattern";
  const uint32_t column = d.UIntArg(0);
  // Zero is refused before the window is shown and before the subtraction below, which would
  // otherwise wrap around to a huge index.
  if (column == 0) {
    d.ReportError("Access to active pattern: Column number must be > 0!",
                  "Column number must be > 0!", caption);
    return;
  }
  // Column 3 is passed on as index 2. A false from the operation is what produces the text about
  // an unavailable column.
  if (apply(ScriptShowLessonEditor(d), size_t(column) - 1))
    return;
  const std::string side = outputs ? "output" : "input";
  d.ReportError("Access to active pattern: The requested " + side + " column is not available!",
                "The requested " + side + " column is not available!", caption);
}

void SetLessonInputName(CScriptCommandDispatcher &d) {
  ColumnRow(d, false, [&](CLessonEditor &e, size_t i) {
    // The name is the second script argument but the first string, hence slot 0; the column number
    // occupies uint slot 0.
    return e.SetLessonInputName(i, d.StringArg(0));
  });
}

void SetLessonOutputName(CScriptCommandDispatcher &d) {
  ColumnRow(d, true, [&](CLessonEditor &e, size_t i) {
    return e.SetLessonOutputName(i, d.StringArg(0));
  });
}

void SetPatternInput(CScriptCommandDispatcher &d) {
  // The value is read from double slot 0 only when the operation runs, so a refused column 0 never
  // gets that far.
  ColumnRow(d, false,
            [&](CLessonEditor &e, size_t i) { return e.SetPatternInput(i, d.DoubleArg(0)); });
}

void SetPatternOutput(CScriptCommandDispatcher &d) {
  ColumnRow(d, true,
            [&](CLessonEditor &e, size_t i) { return e.SetPatternOutput(i, d.DoubleArg(0)); });
}

// The form without an argument always adds one pattern. The counted form goes through
// ScriptAddPatterns, which ignores a count of 0.
void AddPattern(CScriptCommandDispatcher &d) { ScriptShowLessonEditor(d).AddPattern(1); }
void AddPatterns(CScriptCommandDispatcher &d) { ScriptAddPatterns(d, d.UIntArg(0)); }

// The window is not brought up for this. Switching updates off also enables the script-thread
// shortcuts, since EditorWithoutUpdates tests this same state.
void EnableLessonEditorUpdate(CScriptCommandDispatcher &d) { ScriptLessonEditor(d).EnableUpdate(d.BoolArg(0)); }

void SplitLesson(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptLessonEditor(d);
  const double percent = d.DoubleArg(0);
  // The bool slot chooses between a random and an ordered split. Both get the same percentage, and
  // their success is the script's result.
  d.SetBoolResult(d.BoolArg(0) ? SplitLessonRandom(editor, percent)
                               : SplitLessonOrdered(editor, percent));
}

void CreateFftLesson(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptLessonEditor(d);
  // The index is handed to the builder and not looked at afterwards; the script learns only
  // whether the lesson was created.
  int index = 0;
  const bool complex = d.BoolArg(0);
  const uint32_t first = d.UIntArg(0);
  const uint32_t maxBins = d.UIntArg(1);
  // Bool slot 1 says whether the inputs are columns and so selects the builder. The slots are
  // filled for all three script forms, with 0 and kNoBinLimit standing in for arguments the script
  // left out.
  d.SetBoolResult(d.BoolArg(1)
                      ? CreateFftLessonFromColumns(editor, complex, index, first, maxBins)
                      : CreateFftLessonFromRows(editor, complex, index, first, maxBins));
}

void CreateAverageLesson(CScriptCommandDispatcher &d) {
  int index = 0;
  d.SetBoolResult(::CreateInputAverageLesson(ScriptLessonEditor(d), index, d.UIntArg(0)));
}

void SetLessonName(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptLessonEditor(d);
  // The lock is held from finding the current lesson to the refresh, so the lesson renamed is the
  // one that is current at that moment.
  std::lock_guard lock(editor.GetLock());
  editor.GetCurrentLesson()->SetName(d.StringArg(0));
  editor.UpdateView();
}

void SetLessonComment(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptLessonEditor(d);
  // Same pattern as SetLessonName: change and refresh happen under one lock, and the editor window
  // is not shown.
  std::lock_guard lock(editor.GetLock());
  editor.GetCurrentLesson()->SetComment(d.StringArg(0));
  editor.UpdateView();
}

/// SetPatternName and SetPatternComment: the selected pattern takes the
/// text when the current lesson has patterns; the result is whether it has.
void SetPatternText(CScriptCommandDispatcher &d, bool comment) {
  CLessonEditor &editor = ScriptLessonEditor(d);
  std::lock_guard lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // The answer is fixed before anything is written and depends only on the lesson having patterns.
  // An empty lesson gives false and leaves the text unused.
  const bool hasPatterns = lesson.GetSize() > 0;
  const int64_t index = lesson.GetCurrentPattern();
  // A negative index means that no pattern is selected. The text is then not stored and the view
  // is not refreshed.
  if (hasPatterns && index >= 0) {
    if (CInOutSet *pattern = lesson.GetPattern(index)) {
      if (comment)
        pattern->SetComment(d.StringArg(0));
      else
        pattern->SetName(d.StringArg(0));
      editor.UpdateView();
    }
  }
  d.SetBoolResult(hasPatterns);
}

void SetPatternName(CScriptCommandDispatcher &d) { SetPatternText(d, false); }
void SetPatternComment(CScriptCommandDispatcher &d) { SetPatternText(d, true); }

void SetLessonSize(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const uint32_t size = d.UIntArg(0);
  if (!CheckCount(d, size, "Invalid lesson size", "Lesson size", "Error in setting lesson size"))
    return;
  std::lock_guard lock(editor.GetLock());
  CLesson &lesson = *editor.GetCurrentLesson();
  // Emptiness must be recorded before SetSize, because afterwards the old size is gone.
  const bool wasEmpty = lesson.GetSize() == 0;
  lesson.SetSize(size);
  // An empty lesson has no pattern to be selected, so growing from 0 to 10 selects index 0.
  // Growing from 10 to 20 leaves the selection to the lesson.
  if (wasEmpty && size > 0)
    lesson.SetCurrentPattern(0);
  editor.UpdateView();
}

void CopyPatterns(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  // The result is set to false first, so that the early returns below need not set it.
  d.SetBoolResult(false);
  const uint32_t source = d.UIntArg(0);
  const uint32_t target = d.UIntArg(1);
  const uint32_t sourceStart = d.UIntArg(2);
  const uint32_t targetStart = d.UIntArg(3);
  // All four numbers count from 1. A start of 0 would become index -1 below, and lesson 0 does not
  // exist.
  if (source == 0 || target == 0 || sourceStart == 0 || targetStart == 0)
    return;
  std::lock_guard lock(editor.GetLock());
  // This is the number of lessons, not of patterns. It is read under the lock that also covers the
  // copy, so a number that passes still names a lesson when it is looked up.
  const uint32_t count = uint32_t(editor.GetLessonCount());
  if (source > count || target > count)
    return;
  CLesson *to = editor.GetLesson(int(target));
  const CLesson *from = editor.GetLesson(int(source));
  // Source start 11 and target start 1 become indices 10 and 0. The number of patterns is passed
  // on unchecked from uint slot 4, and CopyPatterns reports whether the copy was made.
  const bool copied = to->CopyPatterns(*from, int64_t(sourceStart) - 1, int64_t(targetStart) - 1,
                                       d.UIntArg(4));
  if (copied)
    editor.UpdateView();
  d.SetBoolResult(copied);
}

void LoadScriptLesson(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  // The script lesson is loaded into the lesson that is current now. The script function is void,
  // so the outcome is not passed back.
  editor.LoadLesson(LessonArg(d, 0), editor.GetCurrentLessonNumber());
}

void LoadScriptLessonAt(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  const uint32_t target = d.UIntArg(0);
  // The limit is tested first, and && then skips the load, so a target from 2147483648 on never
  // turns into a negative lesson number. The script just gets false, with no error report.
  d.SetBoolResult(target <= kMaxCount && editor.LoadLesson(LessonArg(d, 0), int(target)));
}

void NamesFromNetInto(CScriptCommandDispatcher &d) {
  // The target is the script's own lesson, not one in the editor, so neither the editor window nor
  // its lock is involved.
  CLesson *lesson = LessonArg(d, 0);
  CNeuronNet *net = d.Doc().GetNet();
  if (!lesson || !net) {
    d.SetBoolResult(false);
    return;
  }
  // The flags are an output the call requires; only the bool result is passed on. The lesson's own
  // sync mode decides whether names are taken by order or by the other method.
  uint32_t flags = 0;
  d.SetBoolResult(lesson->GetSyncMode() == LSM_BY_ORDER
                      ? lesson->NamesFromNetOrdered(net, flags, nullptr)
                      : lesson->NamesFromNet(net, flags, nullptr));
}

void NamesToNetFrom(CScriptCommandDispatcher &d) {
  // False is the standing answer until the names have been transferred, so each early return
  // reports failure.
  d.SetBoolResult(false);
  CLesson *lesson = LessonArg(d, 0);
  CKelvanorDoc &doc = d.Doc();
  CNeuronNet &net = doc.Net();
  if (!lesson || net.GetNeurons().empty())
    return;
  // The layer counts used below depend on an analysed structure, so an outdated one is analysed
  // again first, under the element lock. A net found to have no neurons ends the command.
  if (!net.IsStructureValid()) {
    std::lock_guard<CCriticalSection> elements(doc.GetElementLock());
    if (net.AnalyseStructure(nullptr, false) & NSF_NO_NEURONS)
      return;
  }
  // The counts must be equal; a lesson with fewer columns is not accepted either. With output data
  // disabled the output side is ignored: a net with 4 inputs and 2 outputs accepts a lesson with 4
  // inputs and 3 outputs.
  const bool inputsFit = net.GetInputLayer().GetCount() == lesson->GetInputCount();
  const bool outputsFit = lesson->IsOutDataDisabled() ||
                          net.GetOutputLayer().GetCount() == lesson->GetOutputCount();
  if (!inputsFit || !outputsFit)
    return;
  doc.SetNetNamesFromLesson(*lesson);
  d.SetBoolResult(true);
}

/// The three picture commands: \p start, \p dark and \p bright where the
/// shorter forms give no slot.
void ReadPicture(CScriptCommandDispatcher &d, uint32_t start, double dark, double bright) {
  // The file name, columns and rows sit in the same slots for all three forms, so they are read
  // here. The other values come as parameters, because the shorter forms post fewer slots.
  d.SetBoolResult(ScriptLessonEditor(d).ReadPatternInputsFromImageFile(d.StringArg(0), d.UIntArg(0),
                                                           d.UIntArg(1), start, dark, bright));
}

void ReadPictureGray(CScriptCommandDispatcher &d) {
  // The only form that posts all values: the start index is in uint slot 2, dark and bright in
  // double slots 0 and 1.
  ReadPicture(d, d.UIntArg(2), d.DoubleArg(0), d.DoubleArg(1));
}
// A start index was posted but no grey values, so dark is 0.0 and bright is 1.0.
void ReadPictureAt(CScriptCommandDispatcher &d) { ReadPicture(d, d.UIntArg(2), 0.0, 1.0); }
// Nothing beyond the size was posted, so the inputs are filled from index 0 with the same grey
// range.
void ReadPictureOf(CScriptCommandDispatcher &d) { ReadPicture(d, 0, 0.0, 1.0); }

void PatternFromNet(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = ScriptShowLessonEditor(d);
  std::lock_guard lock(editor.GetLock());
  // True appends a pattern for the net's values, false writes them into the existing selection.
  // Either way the view is refreshed only on success.
  const bool filled = d.BoolArg(0) ? editor.AddPatternFromNet(nullptr, false)
                                   : editor.PatternFromNet(nullptr, false);
  if (filled)
    editor.UpdateView();
  d.SetBoolResult(filled);
}

} // namespace

bool ScriptSplitLesson(double percent, bool byRandom) {
  // The percentage lands in double slot 0 and byRandom in bool slot 0, where the SplitLesson row
  // reads them.
  CScriptEngine *host = PostScriptCommand(kSplitLesson, percent, byRandom);
  return host && BoolResult(*host);
}

// Every code posted by the functions above needs a row here. When a command is added, its
// constant, script function, row, table entry and binding have to be added together.
void AddScriptLessonCommands(CScriptCommandTable &table) {
  table.Add(kSetLessonCount, SetLessonCount);
  table.Add(kSelectLesson, SelectLesson);
  table.Add(kSelectNetErrLesson, SelectNetErrLesson);
  table.Add(kEnableLessonOutData, EnableLessonOutData);
  table.Add(kNamesFromNet, NamesFromNet);
  table.Add(kNamesToNet, NamesToNet);
  table.Add(kClearLesson, ClearLesson);
  table.Add(kSetLessonInputCount, SetLessonInputCount);
  table.Add(kSetLessonOutputCount, SetLessonOutputCount);
  table.Add(kSelectPattern, SelectPattern);
  table.Add(kDeletePattern, DeletePattern);
  table.Add(kApplyPattern, ApplyPattern);
  table.Add(kSetLessonInputName, SetLessonInputName);
  table.Add(kSetLessonOutputName, SetLessonOutputName);
  table.Add(kSetPatternInput, SetPatternInput);
  table.Add(kSetPatternOutput, SetPatternOutput);
  table.Add(kAddPattern, AddPattern);
  table.Add(kAddPatterns, AddPatterns);
  table.Add(kEnableLessonEditorUpdate, EnableLessonEditorUpdate);
  table.Add(kSplitLesson, SplitLesson);
  // The three FFT codes share one row because PostFft fills the same slots for each of them.
  table.Add(kFftLesson, CreateFftLesson);
  table.Add(kFftLessonFrom, CreateFftLesson);
  table.Add(kFftLessonLimited, CreateFftLesson);
  table.Add(kInputAverageLesson, CreateAverageLesson);
  table.Add(kSetLessonName, SetLessonName);
  table.Add(kSetLessonComment, SetLessonComment);
  table.Add(kSetPatternName, SetPatternName);
  table.Add(kSetPatternComment, SetPatternComment);
  table.Add(kSetLessonSize, SetLessonSize);
  table.Add(kCopyPatterns, CopyPatterns);
  table.Add(kLoadScriptLesson, LoadScriptLesson);
  table.Add(kLoadScriptLessonAt, LoadScriptLessonAt);
  table.Add(kNamesFromNetInto, NamesFromNetInto);
  table.Add(kNamesToNetFrom, NamesToNetFrom);
  table.Add(kPictureGray, ReadPictureGray);
  table.Add(kPictureAt, ReadPictureAt);
  table.Add(kPicture, ReadPictureOf);
  table.Add(kPatternFromNet, PatternFromNet);
}

// The registrar calls for several stages, and this family contributes only to the functions stage.
// Other stages must pass through without binding, or functions would be registered more than once.
void RegisterScriptLessonFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // asFUNCTION drops the C++ signature, so the compiler does not check that a function fits the
  // declaration behind its code. Parameters and return type must be kept in agreement by hand.
  bind(kSetLessonCount, asFUNCTION(PostUInt<kSetLessonCount>));
  bind(kSelectLesson, asFUNCTION(PostUInt<kSelectLesson>));
  bind(kSelectNetErrLesson, asFUNCTION(PostUInt<kSelectNetErrLesson>));
  bind(kEnableLessonOutData, asFUNCTION(PostBool<kEnableLessonOutData>));
  bind(kNamesFromNet, asFUNCTION(PostPlain<kNamesFromNet>));
  bind(kNamesToNet, asFUNCTION(PostPlain<kNamesToNet>));
  bind(kClearLesson, asFUNCTION(PostPlain<kClearLesson>));
  bind(kSetLessonInputCount, asFUNCTION(PostUInt<kSetLessonInputCount>));
  bind(kSetLessonOutputCount, asFUNCTION(PostUInt<kSetLessonOutputCount>));
  // This and the four column setters are bound to dedicated functions instead of the plain posting
  // templates, because they may finish on the script thread.
  bind(kSelectPattern, asFUNCTION(ScriptSelectPatternNumber));
  bind(kDeletePattern, asFUNCTION(PostPlain<kDeletePattern>));
  bind(kApplyPattern, asFUNCTION(PostPlain<kApplyPattern>));
  bind(kSetLessonInputName, asFUNCTION(ScriptSetLessonInputName));
  bind(kSetLessonOutputName, asFUNCTION(ScriptSetLessonOutputName));
  bind(kSetPatternInput, asFUNCTION(ScriptSetPatternInput));
  bind(kSetPatternOutput, asFUNCTION(ScriptSetPatternOutput));
  bind(kAddPattern, asFUNCTION(PostPlain<kAddPattern>));
  bind(kAddPatterns, asFUNCTION(PostUInt<kAddPatterns>));
  bind(kEnableLessonEditorUpdate, asFUNCTION(PostBool<kEnableLessonEditorUpdate>));
  // The one-argument form gets its own binding but no table row, since it posts under
  // kSplitLesson.
  bind(kSplitLessonPercent, asFUNCTION(ScriptSplitLessonByRandom));
  bind(kSplitLesson, asFUNCTION(ScriptSplitLesson));
  bind(kFftLesson, asFUNCTION(ScriptFftLesson));
  bind(kFftLessonFrom, asFUNCTION(ScriptFftLessonFrom));
  bind(kFftLessonLimited, asFUNCTION(ScriptFftLessonLimited));
  bind(kInputAverageLesson, asFUNCTION(ScriptInputAverageLesson));
  bind(kSetLessonName, asFUNCTION(PostString<kSetLessonName>));
  bind(kSetLessonComment, asFUNCTION(PostString<kSetLessonComment>));
  bind(kSetPatternName, asFUNCTION(PostStringForBool<kSetPatternName>));
  bind(kSetPatternComment, asFUNCTION(PostStringForBool<kSetPatternComment>));
  bind(kSetLessonSize, asFUNCTION(PostUInt<kSetLessonSize>));
  bind(kCopyPatterns, asFUNCTION(ScriptCopyPatterns));
  bind(kLoadScriptLesson, asFUNCTION(ScriptLoadScriptLesson));
  bind(kLoadScriptLessonAt, asFUNCTION(ScriptLoadScriptLessonAt));
  // Both names functions that take a lesson share one template, which handles the null handle, the
  // guard and the cleared result slot.
  bind(kNamesFromNetInto, asFUNCTION(PostLessonForBool<kNamesFromNetInto>));
  bind(kNamesToNetFrom, asFUNCTION(PostLessonForBool<kNamesToNetFrom>));
  bind(kPictureGray, asFUNCTION(ScriptReadPicture));
  bind(kPictureAt, asFUNCTION(ScriptReadPictureAt));
  bind(kPicture, asFUNCTION(ScriptReadPictureOf));
  bind(kPatternFromNet, asFUNCTION(ScriptPatternFromNet));
}
