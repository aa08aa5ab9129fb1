//===- Exports.cpp - The library's exported C functions ------------------===//
//
// Every export runs the same frame: the caller's floating-point exceptions
// are masked for the call, a null text argument counts as "", the method of
// the same name does the work, and no C++ exception leaves the library: a
// failure returns the export's failure value (-1, or 0.0 for _KV_Random).
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDllApp.h"

#include "core/Constants.h"
#include "lessons/RawLessonCSV.h"
#include "training/Teacher.h"

#include <string>

namespace {

/// A text argument; null counts as "".
std::string Text(const char *text) { return text ? std::string(text) : std::string(); }

/// What an export may touch. A general export may read or change links, so
/// it first brings the link states that think steps left deferred up to
/// date; a step export (inputs, outputs, steps, patterns) touches no link
/// state and runs at once, so that a host's loop over patterns stays fast.
/// Both see the net's structure analysed. An addition (a neuron added) is
/// a general export that leaves the analysis to the next export, so that
/// adding many neurons takes time in proportion to their number.
enum class EExport { general, step, addition };

/// Runs \p body on the application object inside the export frame; returns
/// \p failure when there is none or \p body throws.
template <EExport kind = EExport::general, class R, class F> R Run(R failure, F &&body) noexcept {
  // Declared before the try block so that it outlives the handler: its destructor puts the
  // caller's exception mask back on each way out, whether the body returned, the object was
  // missing or something was thrown.
  CFpuCallGuard guard;
  try {
    // Tested first because the steps below call through the pointer. It also covers calls made
    // while no application object exists; they get the failure value and touch nothing.
    if (!g_dllApp)
      return failure;
    // The kind is a template argument, so each instantiation contains just the preparation it
    // needs and pays no test at run time. A general export runs both steps, a step export just the
    // analysis, an addition just the link update.
    if constexpr (kind != EExport::step)
      g_dllApp->BringLinkStatesUpToDate();
    // This is where the analysis that additions skipped is caught up. After 100 calls of
    // _KV_AddInput the structure is analysed once, by the next export that is not an addition,
    // before its body reads any layer array.
    if constexpr (kind != EExport::addition)
      g_dllApp->AnalyseIfInvalid();
    // R is deduced from the failure argument, so the literal at the call fixes the result type: -1
    // gives int, -1.0 and 0.0 give double. The body's result is converted to that type.
    return body(*g_dllApp);
  } catch (...) {
    // Run is noexcept, so an exception that got past this handler would end the host through
    // std::terminate. The handler undoes nothing; whatever the body changed before it threw stays
    // changed.
    return failure;
  }
}

/// Run for an export without result.
template <EExport kind = EExport::general, class F> void RunVoid(F &&body) noexcept {
  // Run needs a result to return, so a dummy 0 stands for both success and failure. A host
  // therefore gets no sign that a void export failed and has to check the effect with a query.
  Run<kind>(0, [&](CKelvanorDllApp &app) {
    body(app);
    return 0;
  });
}

} // namespace

extern "C" {

// The frame does not look at arguments: buffers, lengths and indexes go through as the caller gave
// them, and the application method has to check them before use. The same holds for the exports
// below.
int _KV_GetVersionInfo(char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetVersionInfo(buf, len); });
}

// The generator's values lie strictly between 0 and 1, so the failure value 0.0 cannot be mistaken
// for a drawn number.
double _KV_Random(void) {
  return Run(0.0, [&](CKelvanorDllApp &app) { return app.Random(); });
}

// Without a result, a host that must know whether the net was added compares _KV_GetNetCount
// before and after the call.
void _KV_AddNet(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.AddNet(); });
}

// The -1 for a refused index and the -1 for an exception look the same to the host.
int _KV_DeleteNet(int index) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.DeleteNet(index); });
}

int _KV_GetNetCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetNetCount(); });
}

int _KV_SelectNet(int index) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectNet(index); });
}

int _KV_GetSelectedNet(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedNetIndex(); });
}

// Text runs inside the lambda and so inside the try block: if copying the name runs out of memory,
// the export returns -1 instead of throwing into the host. Keep the conversion there in each
// export that takes text.
int _KV_LoadNet(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.LoadNet(Text(fileName)); });
}

int _KV_SaveNet(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SaveNet(); });
}

int _KV_SaveNetAs(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SaveNetAs(Text(fileName)); });
}

void _KV_ClearNet(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ClearNet(); });
}

void _KV_ResetNet(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ResetNet(); });
}

void _KV_RandomizeNet(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.RandomizeNet(); });
}

int _KV_NamesToNet(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.NamesToNet(); });
}

int _KV_NamesFromNet(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.NamesFromNet(); });
}

// A null password becomes "", which falls under the 1 to 31 byte rule and is refused with -1; it
// does not remove a password. Removal has its own export.
int _KV_SetFileOpenPwd(const char *password) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetFileOpenPwd(Text(password)); });
}

void _KV_RemoveFileOpenPwd(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.RemoveFileOpenPwd(); });
}

int _KV_SetNetFilePwd(const char *password) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetNetFilePwd(Text(password)); });
}

void _KV_RemoveNetFilePwd(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.RemoveNetFilePwd(); });
}

// A step export still gets the structure analysed first. Two calls of _KV_AddInput followed by
// this one therefore count both new neurons, although neither addition ran the analysis.
int _KV_GetInputCount(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetInputCount(); });
}

int _KV_GetOutputCount(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetOutputCount(); });
}

int _KV_GetHiddenLayerCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetHiddenLayerCount(); });
}

// The two failure results differ here: a layer index out of range gives 0, while -1 means that the
// frame itself failed.
int _KV_GetHiddenCount(int layer) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetHiddenCount(layer); });
}

int _KV_GetHiddenCountAll(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetHiddenCountAll(); });
}

int _KV_GetContextCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetContextCount(); });
}

int _KV_GetUnresolvedCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetUnresolvedCount(); });
}

int _KV_GetInputName(int index, char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetInputName(index, buf, len); });
}

int _KV_GetOutputName(int index, char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetOutputName(index, buf, len); });
}

// Part of the loop a host runs for each pattern, hence the step kind. Feeding 10 inputs takes 10
// calls, and none of them pays for bringing link states up to date.
int _KV_ApplyInputAct(int index, double act) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.ApplyInputAct(index, act); });
}

int _KV_GetInputAct(int index, double *act) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetInputAct(index, act); });
}

int _KV_GetOutputAct(int index, double *act) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetOutputAct(index, act); });
}

// Reads what the last think step computed, so it needs no link state. Keep it a step export, or
// reading outputs in a loop would force the deferred link work each time round.
int _KV_GetOutputOut(int index, double *out) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetOutputOut(index, out); });
}

// Unlike the activation getters, the range functions are general exports and bring link states up
// to date first. Hosts are better off calling them once, outside the pattern loop.
int _KV_GetInputActRange(int index, double *min, double *max) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetInputActRange(index, min, max); });
}

int _KV_GetOutputActRange(int index, double *min, double *max) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetOutputActRange(index, min, max); });
}

int _KV_SetInputActRange(int index, double min, double max) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetInputActRange(index, min, max); });
}

int _KV_SetOutputActRange(int index, double min, double max) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetOutputActRange(index, min, max); });
}

// -1 has two meanings: the net has no winner yet, or the call failed.
int _KV_GetOutputWinnerNeuron(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetOutputWinnerNeuron(); });
}

int _KV_GetGridWidth(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetGridWidth(); });
}

int _KV_GetGridPoint(int x, int y, int *gridX, int *gridY) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetGridPoint(x, y, gridX, gridY); });
}

// Leaves link states deferred. In a loop of 1000 rounds of _KV_ApplyInputAct, _KV_ThinkStep and
// _KV_GetOutputAct, 3000 calls skip the link update, and the next general export does it once for
// them all.
void _KV_ThinkStep(void) {
  RunVoid<EExport::step>([&](CKelvanorDllApp &app) { app.ThinkStep(); });
}

// Runs the whole lesson inside one frame, so the exception mask and the structure check are
// handled once and not per pattern.
int _KV_ThinkLesson(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.ThinkLesson(); });
}

int _KV_ApplyPattern(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.ApplyPattern(); });
}

// Skips the analysis but still brings link states up to date. The new neuron has no place in the
// layer arrays until a later export analyses the net, so an index noted before the addition should
// be looked up again.
void _KV_AddInput(int posX, int posY, const char *name) {
  RunVoid<EExport::addition>(
      [&](CKelvanorDllApp &app) { app.AddNeuron(NT_INPUT, posX, posY, Text(name)); });
}

// A hidden neuron without links belongs to no layer after the analysis. Until it is linked, reach
// it by name or through _KV_SelectUnresolved, not through _KV_SelectHidden.
void _KV_AddHidden(int posX, int posY, const char *name) {
  RunVoid<EExport::addition>(
      [&](CKelvanorDllApp &app) { app.AddNeuron(NT_HIDDEN, posX, posY, Text(name)); });
}

// Goes through the same AddNeuron as the two exports above; the neuron type constant is what sets
// them apart.
void _KV_AddOutput(int posX, int posY, const char *name) {
  RunVoid<EExport::addition>(
      [&](CKelvanorDllApp &app) { app.AddNeuron(NT_OUTPUT, posX, posY, Text(name)); });
}

void _KV_ClearSelection(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ClearSelection(); });
}

// C callers pass an int flag, and the comparison turns any nonzero value, such as 2 or -1, into
// true. The other addToSelection arguments are converted in the same way.
int _KV_SelectInput(int index, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectInput(index, addToSelection != 0); });
}

int _KV_SelectOutput(int index, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectOutput(index, addToSelection != 0); });
}

int _KV_SelectHidden(int layer, int index, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectHidden(layer, index, addToSelection != 0); });
}

int _KV_SelectUnresolved(int index, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectUnresolved(index, addToSelection != 0); });
}

void _KV_ExtraSelection(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ExtraSelection(); });
}

void _KV_ClearExtraSelection(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ClearExtraSelection(); });
}

// Works on two sets that must be in place beforehand: mark the sources, call _KV_ExtraSelection,
// then select the targets with a replacing selection. If the second selection adds instead, the
// sources stay selected and count as targets too.
void _KV_ConnectFromExtra(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ConnectFromExtra(); });
}

void _KV_ConnectToExtra(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.ConnectToExtra(); });
}

void _KV_SelectToExtra(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectToExtra(); });
}

// The record belongs to the caller. On failure it keeps its old contents, so the result has to be
// tested before any field is read.
int _KV_GetSelectedNeuronProp(SDllNeuronProp *prop) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedNeuronProp(prop); });
}

// -1 does not always mean that nothing changed: an input neuron that refuses a function still
// takes the other fields. Reading the record back shows what was applied.
int _KV_SetSelectedNeuronProp(const SDllNeuronProp *prop) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetSelectedNeuronProp(prop); });
}

// Has to stay a general export: it reads a link, and earlier think steps may have left link states
// deferred. As a step export it could report values that are out of date.
int _KV_GetSelectedLinkProp(SDllLinkProp *prop) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedLinkProp(prop); });
}

// Needs the link update before the body for the same reason: the new length and weight are to be
// set on links whose deferred state has already been brought up to date.
int _KV_SetSelectedLinkProp(const SDllLinkProp *prop) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetSelectedLinkProp(prop); });
}

int _KV_LoadTeacherFile(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.LoadTeacherFile(Text(fileName)); });
}

int _KV_GetTeacherCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetTeacherCount(); });
}

int _KV_GetTeacherName(int index, char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetTeacherName(index, buf, len); });
}

// A null name searches for a teacher named "", so it normally ends in -1 with the selection kept.
int _KV_SelectTeacher(const char *name) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectTeacher(Text(name)); });
}

// Returns a teach code, so the failure value is one as well and not the -1 of the other int
// exports. It is nonzero, which ends a host loop that runs while the code is 0. The cast makes R
// deduce as int. As a general export it brings link states up to date before each step, since
// teaching reads and changes the links.
int _KV_TeachStep(void) {
  return Run(int(TR_NOT_COMPATIBLE), [&](CKelvanorDllApp &app) { return app.TeachStep(); });
}

void _KV_StopTeaching(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.StopTeaching(); });
}

// The literal is -1.0 so that R becomes double; with -1 the error would be cut to an int. The
// value equals the one for "no error computed yet", so a host cannot tell the two cases apart.
double _KV_GetLastNetError(void) {
  return Run(-1.0, [&](CKelvanorDllApp &app) { return app.GetLastNetError(); });
}

// A negative index is a valid request here, not an error: passing -1 makes the net error follow
// the current lesson and returns 0.
int _KV_SelectNetErrLesson(int index) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectNetErrLesson(index); });
}

int _KV_GetSelectedNetErrLesson(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedNetErrLesson(); });
}

int _KV_LoadLesson(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.LoadLesson(Text(fileName)); });
}

int _KV_SaveLesson(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SaveLesson(); });
}

int _KV_SaveLessonAs(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SaveLessonAs(Text(fileName)); });
}

int _KV_ImportLesson(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ImportLesson(Text(fileName)); });
}

// The three raw imports share one method, and the RCS_ constant chooses which columns are read. A
// new variant needs no more than another constant.
int _KV_ImportLessonRaw(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ImportLessonRaw(Text(fileName), RCS_ALL); });
}

int _KV_ImportLessonInputsRaw(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ImportLessonRaw(Text(fileName), RCS_INPUTS); });
}

int _KV_ImportLessonOutputsRaw(const char *fileName) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ImportLessonRaw(Text(fileName), RCS_OUTPUTS); });
}

// The column limit goes through unchanged, and values below 1 are meaningful: they put all columns
// on one line. With 10 inputs and a limit of 4, the values spread over lines of 4, 4 and 2.
int _KV_ExportLesson(const char *fileName, int maxColumnCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ExportLesson(Text(fileName), maxColumnCount); });
}

int _KV_ExportLessonRaw(const char *fileName, int maxColumnCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ExportLessonRaw(Text(fileName), maxColumnCount, RCS_ALL); });
}

int _KV_ExportLessonInputsRaw(const char *fileName, int maxColumnCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ExportLessonRaw(Text(fileName), maxColumnCount, RCS_INPUTS); });
}

int _KV_ExportLessonOutputsRaw(const char *fileName, int maxColumnCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.ExportLessonRaw(Text(fileName), maxColumnCount, RCS_OUTPUTS); });
}

// The list holds at least one lesson, so a result below 1 means that the call failed.
int _KV_GetLessonCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetLessonCount(); });
}

// Shrinking the list can redirect a running recording into the last lesson left, so stop recording
// first when its lesson is about to go.
int _KV_SetLessonCount(int count) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonCount(count); });
}

int _KV_SelectLesson(int index) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectLesson(index); });
}

int _KV_GetSelectedLesson(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedLesson(); });
}

// A step export because hosts use it as the bound of their pattern loop and may call it in each
// round. The column counts below are general exports and are better read once before the loop.
int _KV_GetLessonSize(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetLessonSize(); });
}

int _KV_GetLessonInputCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetLessonInputCount(); });
}

int _KV_GetLessonOutputCount(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetLessonOutputCount(); });
}

// The bool stands for the side of the lesson: true for input columns, false for output columns.
// The column name and pattern value exports use the same convention, so swapping the flag would
// silently work on the other side.
int _KV_SetLessonInputCount(int count) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonColumnCount(true, count); });
}

int _KV_SetLessonOutputCount(int count) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonColumnCount(false, count); });
}

int _KV_GetLessonInputName(int index, char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetLessonColumnName(true, index, buf, len); });
}

int _KV_GetLessonOutputName(int index, char *buf, int len) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetLessonColumnName(false, index, buf, len); });
}

// Columns are matched to neurons by name, so a rename can break or restore the fit between lesson
// and net. The effect shows at the next use of the lesson, not in this result.
int _KV_SetLessonInputName(int index, const char *name) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonColumnName(true, index, Text(name)); });
}

int _KV_SetLessonOutputName(int index, const char *name) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonColumnName(false, index, Text(name)); });
}

int _KV_EnableLessonOutData(int enable) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.EnableLessonOutData(enable != 0); });
}

int _KV_SetLessonFilePwd(const char *password) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetLessonFilePwd(Text(password)); });
}

void _KV_RemoveLessonFilePwd(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.RemoveLessonFilePwd(); });
}

// A general export, unlike the pattern exports that select, read and write values. Filling a
// lesson is cheaper when the patterns are appended first and the values are set in a second loop.
void _KV_AddPattern(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.AddPattern(); });
}

int _KV_DeletePattern(void) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.DeletePattern(); });
}

int _KV_SelectPattern(int index) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.SelectPattern(index); });
}

// -1 stands for "no pattern selected" as well as for a failed call; in both cases there is no
// index to use.
int _KV_GetSelectedPattern(void) {
  return Run<EExport::step>(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedPattern(); });
}

// Works on the selected pattern, so _KV_SelectPattern has to come first. Both are step exports,
// which keeps reading a large lesson value by value cheap.
int _KV_GetPatternInput(int index, double *value) {
  return Run<EExport::step>(
      -1, [&](CKelvanorDllApp &app) { return app.GetPatternValue(true, index, value); });
}

int _KV_GetPatternOutput(int index, double *value) {
  return Run<EExport::step>(
      -1, [&](CKelvanorDllApp &app) { return app.GetPatternValue(false, index, value); });
}

int _KV_SetPatternInput(int index, double value) {
  return Run<EExport::step>(
      -1, [&](CKelvanorDllApp &app) { return app.SetPatternValue(true, index, value); });
}

int _KV_SetPatternOutput(int index, double value) {
  return Run<EExport::step>(
      -1, [&](CKelvanorDllApp &app) { return app.SetPatternValue(false, index, value); });
}

int _KV_CreateAverageLesson(int newInputCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.CreateAverageLesson(newInputCount); });
}

// The two flags are reduced to bool, but the two frequency arguments go through as they are,
// because 0 and negative values have a meaning: start at the first frequency, and keep all of
// them.
int _KV_CreateFftLesson(int complexResult, int overColumns, int minFreqIdx, int maxFreqPoints) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.CreateFftLesson(complexResult != 0, overColumns != 0, minFreqIdx, maxFreqPoints); });
}

// A valid frequency is not negative, so -1.0 marks failure without doubt. As an example, point 3
// of a signal lasting 2.0 has the frequency 1.5.
double _KV_GetFftFrequency(int freqIdx, double overallSampleTime) {
  return Run(-1.0, [&](CKelvanorDllApp &app) { return app.GetFftFrequency(freqIdx, overallSampleTime); });
}

// Takes effect at later think steps. With a stepCount of 3, counting from a fresh counter, steps
// 1, 4 and 7 append a pattern.
int _KV_StartRecording(int lessonIndex, int stepCount) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.StartRecording(lessonIndex, stepCount); });
}

void _KV_StopRecording(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.StopRecording(); });
}

int _KV_SetRecordingType(int type) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetRecordingType(type); });
}

// Both arguments are output buffers of at least 2 bytes, one for the character and one for the
// closing zero; no length is passed that could limit the write.
int _KV_GetCsvFileSeparators(char *listSep, char *decSep) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetCsvFileSeparators(listSep, decSep); });
}

// The pointers are passed on without Text, unlike the other text arguments. That lets the method
// see a null and refuse it, where Text would have turned it into "".
int _KV_SetCsvFileSeparators(const char *listSep, const char *decSep) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SetCsvFileSeparators(listSep, decSep); });
}

int _KV_SelectHiddenLayer(int layer, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectHiddenLayer(layer, addToSelection != 0); });
}

int _KV_SelectContext(int index, int addToSelection) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectContext(index, addToSelection != 0); });
}

// The select-all exports have no result, so an empty layer is not reported; compare with the
// matching count export when that matters.
void _KV_SelectAllInputs(int addToSelection) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectAllInputs(addToSelection != 0); });
}

void _KV_SelectAllOutputs(int addToSelection) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectAllOutputs(addToSelection != 0); });
}

void _KV_SelectAllHidden(int addToSelection) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectAllHidden(addToSelection != 0); });
}

void _KV_SelectAllContexts(int addToSelection) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectAllContexts(addToSelection != 0); });
}

void _KV_SelectAllUnresolved(int addToSelection) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectAllUnresolved(addToSelection != 0); });
}

// The result is a count, not a status: 0 means no neuron has the name, 1 or more is the number
// found, and -1 means the call failed. Testing for 0 as success, as with the other select exports,
// would read it the wrong way round.
int _KV_SelectNeuronsByName(const char *name, int addToSelection, int findMultiple) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.SelectNeuronsByName(Text(name), addToSelection != 0, findMultiple != 0); });
}

void _KV_SelectFromExtra(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.SelectFromExtra(); });
}

// Positions in the layer arrays can shift once neurons are gone, so indexes a host noted before
// this call have to be looked up again.
void _KV_DeleteSelectedObjects(void) {
  RunVoid([&](CKelvanorDllApp &app) { app.DeleteSelectedObjects(); });
}

// A move that would take one neuron off the canvas is dropped for the whole selection without any
// sign. _KV_GetSelectedNeuronPos shows the outcome when a single neuron is selected.
void _KV_MoveSelectedNeurons(int deltaX, int deltaY) {
  RunVoid([&](CKelvanorDllApp &app) { app.MoveSelectedNeurons(deltaX, deltaY); });
}

void _KV_SetSelectedNeuronName(const char *name) {
  RunVoid([&](CKelvanorDllApp &app) { app.SetSelectedNeuronName(Text(name)); });
}

int _KV_GetSelectedNeuronPos(int *x, int *y) {
  return Run(-1, [&](CKelvanorDllApp &app) { return app.GetSelectedNeuronPos(x, y); });
}

} // extern "C"
