//===- ScriptNetFileCommands.cpp - Script commands for net, lesson and stock files ===//

#include "scripting/commands/ScriptNetFileCommands.h"

#include "document/KelvanorDoc.h"
#include "lessons/RawLessonCSV.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "scripting/commands/ScriptCommandTable.h"
#include "scripting/commands/ScriptLessonOperations.h"

using namespace AngelScript;

namespace {

// Connects the script API for net, lesson and stock files with the GUI thread. Each declaration
// text becomes one code, used as the key of the row in the command table, as the code that is
// posted and as the key of the function binding. A script call enters a posting function on the
// script thread, which sends the code with its arguments; the row of that code reads them back by
// type and slot and calls the document or a lesson operation. Rows that have replaced the net go
// through AfterNetReplaced before they return.
constexpr int kOpenNet = ScriptApiCode("void OpenNet(const string &in fileName)");
constexpr int kSaveNet = ScriptApiCode("void SaveNet()");
// An overload has a code of its own because the whole declaration, parameters included, goes into
// ScriptApiCode.
constexpr int kSaveNetAs = ScriptApiCode("void SaveNet(const string &in fileName)");
constexpr int kExportNet = ScriptApiCode("void ExportNet(const string &in fileName)");
constexpr int kLoadLesson = ScriptApiCode("void LoadLesson(const string &in fileName)");
constexpr int kImportLesson = ScriptApiCode("void ImportLesson(const string &in fileName)");
constexpr int kExportLesson = ScriptApiCode("void ExportLesson(const string &in fileName)");
constexpr int kExportLessonLimited =
    ScriptApiCode("void ExportLesson(const string &in fileName, uint maxColumnCount)");
constexpr int kImportLessonRaw = ScriptApiCode("void ImportLessonRaw(const string &in fileName)");
constexpr int kExportLessonRaw = ScriptApiCode("void ExportLessonRaw(const string &in fileName)");
constexpr int kExportLessonRawLimited =
    ScriptApiCode("void ExportLessonRaw(const string &in fileName, uint maxColumnCount)");
constexpr int kImportInputsRaw =
    ScriptApiCode("void ImportLessonInputsRaw(const string &in fileName)");
constexpr int kExportInputsRaw =
    ScriptApiCode("void ExportLessonInputsRaw(const string &in fileName)");
constexpr int kExportInputsRawLimited =
    ScriptApiCode("void ExportLessonInputsRaw(const string &in fileName, uint maxColumnCount)");
constexpr int kImportOutputsRaw =
    ScriptApiCode("void ImportLessonOutputsRaw(const string &in fileName)");
constexpr int kExportOutputsRaw =
    ScriptApiCode("void ExportLessonOutputsRaw(const string &in fileName)");
constexpr int kExportOutputsRawLimited =
    ScriptApiCode("void ExportLessonOutputsRaw(const string &in fileName, uint maxColumnCount)");
constexpr int kSaveLesson = ScriptApiCode("void SaveLesson()");
constexpr int kSaveLessonAs = ScriptApiCode("void SaveLesson(const string &in fileName)");
constexpr int kNewFile = ScriptApiCode("void NewFile()");
constexpr int kAppendLesson = ScriptApiCode("void AppendLesson(string &in fileName)");
constexpr int kLoadNetFromStock = ScriptApiCode("bool LoadNetFromStock(uint slot)");
constexpr int kLoadNetFromStockByName =
    ScriptApiCode("bool LoadNetFromStock(const string &in name)");

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

template <int code> void PostName(const std::string &fileName) {
  // The code is a template argument, so each instance is a plain function with the script's own
  // parameter list and can be bound by its address.
  PostScriptCommand(code, fileName);
}
/// The exports: the one-argument forms put 0 in uint slot 0.
template <int code> void PostExport(const std::string &fileName) {
  // The cast makes the 0 an unsigned argument like the limit of the longer form, so one export row
  // can read UIntArg(0) for both.
  PostScriptCommand(code, fileName, uint32_t(0));
}
// Slots are counted per type: the name is string argument 0 and the limit is uint argument 0, not
// 1.
template <int code> void PostLimitedExport(const std::string &fileName, uint32_t maxColumnCount) {
  PostScriptCommand(code, fileName, maxColumnCount);
}

// Scripts count stock slots from 1 while the row takes an index from 0, so slot 3 is posted as 2.
bool ScriptLoadNetFromStock(uint32_t slot) {
  // Answered before the subtraction, which would turn slot 0 into 4294967295.
  if (slot == 0)
    return false;
  CScriptEngine *host = PostScriptCommand(kLoadNetFromStock, slot - 1);
  // Without a host there is no result to read, so the pointer is tested first and the script gets
  // false.
  return host && BoolResult(*host);
}

// The name is posted unchecked; the document's search decides, and its answer comes back as the
// bool result.
bool ScriptLoadNetFromStockByName(const std::string &name) {
  CScriptEngine *host = PostScriptCommand(kLoadNetFromStockByName, name);
  return host && BoolResult(*host);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

/// What follows a command that replaced the net: the snapshots are the new
/// net's, and the program's windows follow the new document.
void AfterNetReplaced(CScriptCommandDispatcher &d) {
  // Done before the row returns, so that the script's next call finds lists of the new net.
  // ScriptApplyInputAct, for one, takes neuron pointers straight from the engine's input list.
  d.Engine().AnalyseNetWhenInvalid();
  d.Engine().UpdateNeuronLists();
  d.CommandWindows().DocumentReplaced();
}

// The snapshots are retaken only on success; after a failed read the old net is still there and
// its lists still fit.
void OpenNet(CScriptCommandDispatcher &d) {
  if (d.Doc().OpenNet(d.StringArg(0)))
    AfterNetReplaced(d);
}

// The form without a name saves under the document's own path through the same operation as the
// named one.
void SaveNet(CScriptCommandDispatcher &d) { d.Doc().SaveNet(d.Doc().GetPathName()); }
void SaveNetAs(CScriptCommandDispatcher &d) { d.Doc().SaveNet(d.StringArg(0)); }
void ExportNet(CScriptCommandDispatcher &d) { d.Doc().ExportNet(d.StringArg(0)); }

void NewFile(CScriptCommandDispatcher &d) {
  CKelvanorDoc &doc = d.Doc();
  // Tested before the modified flag is touched, so a refusal leaves the document with its unsaved
  // mark.
  if (doc.GetCmdInProgress()) {
    // The first text ends a running script and therefore carries the caption in front; the second
    // is the box text shown under the third.
    d.ReportError("New file creation error: Another action is currently in progress!",
                  "Another action is currently in progress!", "New file creation error");
    return;
  }
  // Discarded without the save question.
  doc.SetModifiedFlag(false);
  // The windows and neuron lists follow only when a new net was really started.
  if (doc.OnFileNew())
    AfterNetReplaced(d);
}

void LoadLesson(CScriptCommandDispatcher &d) { ScriptLoadLesson(d, d.StringArg(0)); }
void AppendLesson(CScriptCommandDispatcher &d) { ScriptAppendLesson(d, d.StringArg(0)); }
// The empty name tells the operation to use the lesson's own path.
void SaveLesson(CScriptCommandDispatcher &d) { ScriptSaveLesson(d, std::string()); }
void SaveLessonAs(CScriptCommandDispatcher &d) { ScriptSaveLesson(d, d.StringArg(0)); }

void ImportLesson(CScriptCommandDispatcher &d) {
  ScriptImportLesson(d, d.StringArg(0), false, RCS_ALL);
}

/// The raw imports of the columns \p columns.
template <int columns> void ImportRaw(CScriptCommandDispatcher &d) {
  // The column set is fixed in the instance, so the posted command needs to carry nothing but the
  // file name.
  ScriptImportLesson(d, d.StringArg(0), true, columns);
}

// Serves both ExportLesson forms, because the short one has posted a limit of 0.
void ExportLesson(CScriptCommandDispatcher &d) {
  ScriptExportLesson(d, d.StringArg(0), d.UIntArg(0), false, RCS_ALL);
}

/// The raw exports of the columns \p columns.
template <int columns> void ExportRaw(CScriptCommandDispatcher &d) {
  ScriptExportLesson(d, d.StringArg(0), d.UIntArg(0), true, columns);
}

void LoadNetFromStock(CScriptCommandDispatcher &d) {
  const uint32_t index = d.UIntArg(0);
  // The range test comes first and stops the call: an index from 2147483648 on would not fit the
  // int parameter. Such an index simply counts as not loaded.
  const bool loaded = index <= uint32_t(INT32_MAX) && d.Doc().LoadNetFromStock(int(index));
  if (loaded)
    AfterNetReplaced(d);
  // Set on both paths, since the script function reads the result after every completed post; a
  // failed load is an answer here and not an error.
  d.SetBoolResult(loaded);
}

void LoadNetFromStockByName(CScriptCommandDispatcher &d) {
  const bool loaded = d.Doc().LoadNetFromStockByName(d.StringArg(0));
  if (loaded)
    AfterNetReplaced(d);
  d.SetBoolResult(loaded);
}

} // namespace

// A row must read the same types and slots that the posting function of its code has filled. The
// compiler cannot check this, so a changed argument list has to be changed in both places.
void AddScriptNetFileCommands(CScriptCommandTable &table) {
  table.Add(kOpenNet, OpenNet);
  table.Add(kSaveNet, SaveNet);
  table.Add(kSaveNetAs, SaveNetAs);
  table.Add(kExportNet, ExportNet);
  table.Add(kLoadLesson, LoadLesson);
  table.Add(kImportLesson, ImportLesson);
  table.Add(kExportLesson, ExportLesson);
  table.Add(kExportLessonLimited, ExportLesson);
  table.Add(kImportLessonRaw, ImportRaw<RCS_ALL>);
  table.Add(kExportLessonRaw, ExportRaw<RCS_ALL>);
  table.Add(kExportLessonRawLimited, ExportRaw<RCS_ALL>);
  table.Add(kImportInputsRaw, ImportRaw<RCS_INPUTS>);
  table.Add(kExportInputsRaw, ExportRaw<RCS_INPUTS>);
  table.Add(kExportInputsRawLimited, ExportRaw<RCS_INPUTS>);
  table.Add(kImportOutputsRaw, ImportRaw<RCS_OUTPUTS>);
  table.Add(kExportOutputsRaw, ExportRaw<RCS_OUTPUTS>);
  table.Add(kExportOutputsRawLimited, ExportRaw<RCS_OUTPUTS>);
  table.Add(kSaveLesson, SaveLesson);
  table.Add(kSaveLessonAs, SaveLessonAs);
  table.Add(kNewFile, NewFile);
  table.Add(kAppendLesson, AppendLesson);
  table.Add(kLoadNetFromStock, LoadNetFromStock);
  table.Add(kLoadNetFromStockByName, LoadNetFromStockByName);
}

// Does nothing for the other registration stages; the functions are bound in the functions stage
// alone.
void RegisterScriptNetFileFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // The code appears twice on such a line, as the API function to bind and as the command the
  // function posts. Both must name the same constant, or the script call would run another row.
  bind(kOpenNet, asFUNCTION(PostName<kOpenNet>));
  bind(kSaveNet, asFUNCTION(PostPlain<kSaveNet>));
  bind(kSaveNetAs, asFUNCTION(PostName<kSaveNetAs>));
  bind(kExportNet, asFUNCTION(PostName<kExportNet>));
  bind(kLoadLesson, asFUNCTION(PostName<kLoadLesson>));
  bind(kImportLesson, asFUNCTION(PostName<kImportLesson>));
  bind(kExportLesson, asFUNCTION(PostExport<kExportLesson>));
  bind(kExportLessonLimited, asFUNCTION(PostLimitedExport<kExportLessonLimited>));
  bind(kImportLessonRaw, asFUNCTION(PostName<kImportLessonRaw>));
  bind(kExportLessonRaw, asFUNCTION(PostExport<kExportLessonRaw>));
  bind(kExportLessonRawLimited, asFUNCTION(PostLimitedExport<kExportLessonRawLimited>));
  bind(kImportInputsRaw, asFUNCTION(PostName<kImportInputsRaw>));
  bind(kExportInputsRaw, asFUNCTION(PostExport<kExportInputsRaw>));
  bind(kExportInputsRawLimited, asFUNCTION(PostLimitedExport<kExportInputsRawLimited>));
  bind(kImportOutputsRaw, asFUNCTION(PostName<kImportOutputsRaw>));
  bind(kExportOutputsRaw, asFUNCTION(PostExport<kExportOutputsRaw>));
  bind(kExportOutputsRawLimited, asFUNCTION(PostLimitedExport<kExportOutputsRawLimited>));
  bind(kSaveLesson, asFUNCTION(PostPlain<kSaveLesson>));
  bind(kSaveLessonAs, asFUNCTION(PostName<kSaveLessonAs>));
  bind(kNewFile, asFUNCTION(PostPlain<kNewFile>));
  bind(kAppendLesson, asFUNCTION(PostName<kAppendLesson>));
  // The stock functions are written out instead of taken from the templates because they return a
  // result and the slot form shifts its number.
  bind(kLoadNetFromStock, asFUNCTION(ScriptLoadNetFromStock));
  bind(kLoadNetFromStockByName, asFUNCTION(ScriptLoadNetFromStockByName));
}
