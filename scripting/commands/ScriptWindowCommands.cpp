//===- ScriptWindowCommands.cpp - Windows, viewers and the net view -------===//

#include "scripting/commands/ScriptWindowCommands.h"

#include "core/ViewSettings.h"
#include "document/KelvanorDoc.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "training/TeachRunState.h"

using namespace AngelScript;

namespace {

// Each command is two halves joined by a code worked out from its script declaration. On the
// script thread a function posts the code with its arguments. On the GUI thread the row of that
// code reads them from the dispatcher's typed slots and acts on the windows, the document or a
// process-wide view flag. A command with an answer stores it with SetBoolResult, and the posting
// function then reads it with BoolResult. RegisterScriptWindowFunctions binds the first halves and
// AddScriptWindowCommands adds the second, so a new command needs an entry in both under the same
// constant.
constexpr int kShowLessonEditor = ScriptApiCode("void ShowLessonEditor(bool show)");
constexpr int kShowErrorViewer = ScriptApiCode("void ShowErrorViewer(bool show)");
constexpr int kResetErrorViewer = ScriptApiCode("void ResetErrorViewer()");
constexpr int kViewSetting = ScriptApiCode("void ViewSetting(EViewSetting setting, bool on)");
constexpr int kMinimizeWin = ScriptApiCode("void MinimizeWin()");
constexpr int kRestoreWin = ScriptApiCode("void RestoreWin()");
constexpr int kMaximizeWin = ScriptApiCode("void MaximizeWin()");
constexpr int kShowPatternErrorViewer = ScriptApiCode("void ShowPatternErrorViewer(bool show)");
constexpr int kSelectPatternData =
    ScriptApiCode("bool SelectPatternErrorViewerData(uint lessonOutColumnNum)");
constexpr int kSetPatternRange =
    ScriptApiCode("bool SetPatternErrorViewerRange(uint fromPattern, uint toPattern)");
constexpr int kFitPatternYScale = ScriptApiCode("void PatternErrorViewerFitYScale()");
constexpr int kZoomFit = ScriptApiCode("void ZoomFit()");
constexpr int kZoomIn = ScriptApiCode("void ZoomIn()");
constexpr int kZoomOut = ScriptApiCode("void ZoomOut()");
constexpr int kEnableScreenUpdate = ScriptApiCode("void EnableScreenUpdate(bool enable)");
constexpr int kErrorViewerLogScale = ScriptApiCode("void ErrorViewerLogScale(bool log)");
constexpr int kSelectPatternLesson =
    ScriptApiCode("bool SelectPatternErrorViewerLesson(EPatternViewerLesson lesson)");
constexpr int kExportNetErrorGraph =
    ScriptApiCode("bool ExportNetErrorGraph(const string &in fileName)");
constexpr int kExportPatternGraph =
    ScriptApiCode("bool ExportPatternErrorGraph(const string &in fileName)");
constexpr int kExportPatternValidation =
    ScriptApiCode("bool ExportPatternErrorValidation(const string &in fileName)");
constexpr int kMinimizeLessonEditor = ScriptApiCode("void MinimizeLessonEditor()");
constexpr int kRestoreLessonEditor = ScriptApiCode("void RestoreLessonEditor()");

/// EViewSetting of the script API.
enum EScriptViewSetting : uint32_t {
  // This and the next value are process-wide flags, which ViewSetting handles before it looks at
  // any window switch.
  kUpdateTeach = 0,
  kUpdateThink = 1,
  // From here on a setting is a window switch, numbered by subtracting this value: 6 becomes
  // switch 4 and 7 becomes switch 5. The order must therefore match EScriptViewSwitch.
  kFirstViewSwitch = 2, ///< SHOW_LINKS, the first of EScriptViewSwitch
  kBlackBackground = 6,
  // The upper bound that ViewSetting checks; a switch appended after it is reported as unknown
  // until this value moves too.
  kLastViewSetting = 7, ///< SHOW_WINNER
};

/// ZoomIn and ZoomOut.
constexpr double kZoomInFactor = 1.5;
// The reciprocal of kZoomInFactor, so that a ZoomIn followed by a ZoomOut comes back to the old
// scale, apart from rounding.
constexpr double kZoomOutFactor = 0.6666666666666666;

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

template <int code> bool PostPathForBool(const std::string &path) {
  // A null host means there is no engine to read an answer from, and the script then gets false,
  // the same as for a failed export.
  CScriptEngine *host = PostScriptCommand(code, path);
  return host && BoolResult(*host);
}

// Slots are counted for each type separately: the setting lands in uint slot 0 and the flag in
// bool slot 0, which is where the row looks for them.
void ScriptViewSetting(uint32_t setting, bool on) { PostScriptCommand(kViewSetting, setting, on); }

bool ScriptSelectPatternErrorViewerData(uint32_t column) {
  // Bool slot 0 reads false unless the command sets it.
  CScriptEngine *host = PostScriptCommand(kSelectPatternData, column, false);
  return host && BoolResult(*host);
}

bool ScriptSetPatternErrorViewerRange(uint32_t from, uint32_t to) {
  // The bounds take uint slots 0 and 1. The last argument is no input of the command: it presets
  // the answer to false.
  CScriptEngine *host = PostScriptCommand(kSetPatternRange, from, to, false);
  return host && BoolResult(*host);
}

bool ScriptSelectPatternErrorViewerLesson(uint32_t lesson) {
  // No answer is preset here, because the row sets one for known and unknown lessons alike.
  CScriptEngine *host = PostScriptCommand(kSelectPatternLesson, lesson);
  return host && BoolResult(*host);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

void ShowLessonEditor(CScriptCommandDispatcher &d) {
  if (d.BoolArg(0))
    d.CommandWindows().ShowLessonEditor();
  else
    d.CommandWindows().HideLessonEditor();
}

void ShowErrorViewer(CScriptCommandDispatcher &d) {
  // Showing goes through the document's own command, while hiding goes straight to the windows.
  if (d.BoolArg(0))
    d.Doc().OnNetErrorViewer();
  else
    d.CommandWindows().HideNetErrorViewer();
}

void ResetErrorViewer(CScriptCommandDispatcher &d) { d.Doc().OnResetNetErrorViewer(); }

void ViewSetting(CScriptCommandDispatcher &d) {
  const uint32_t setting = d.UIntArg(0);
  const bool on = d.BoolArg(0);
  // The two update flags return early, so they work without touching the windows.
  if (setting == kUpdateTeach) {
    g_updateViewDuringTeach.store(on);
    return;
  }
  if (setting == kUpdateThink) {
    g_updateViewDuringThink.store(on);
    return;
  }
  // This has to come before the cast below, which would otherwise make a switch number beyond the
  // enum.
  if (setting > kLastViewSetting) {
    d.ReportError("Error in adjusting view: Unknown!", "Unknown error in adjusting view!", "Error");
    return;
  }
  IScriptCommandWindows &windows = d.CommandWindows();
  // Only 2 to 7 get this far, so the unsigned subtraction cannot wrap around.
  const auto viewSwitch = EScriptViewSwitch(setting - kFirstViewSwitch);
  // A switch already in the wanted state ends the command, so asking for a black background that
  // is already on leaves the display cache as it is.
  if (windows.IsViewSwitchOn(viewSwitch) == on)
    return;
  // The black background shows only with the display cache.
  if (setting == kBlackBackground && on)
    g_displayCache.store(true);
  // The cache flag is set before the switch changes. Turning the black background off again does
  // not turn the cache off.
  windows.SetViewSwitch(viewSwitch, on);
}

void MinimizeWin(CScriptCommandDispatcher &d) {
  IScriptCommandWindows &windows = d.CommandWindows();
  // A window that is already minimized is left alone, whereas RestoreWin and MaximizeWin set their
  // state without asking.
  if (!windows.IsMainWindowMinimized())
    windows.SetMainWindowState(EScriptWindowState::minimized);
}

void RestoreWin(CScriptCommandDispatcher &d) {
  d.CommandWindows().SetMainWindowState(EScriptWindowState::normal);
}

void MaximizeWin(CScriptCommandDispatcher &d) {
  d.CommandWindows().SetMainWindowState(EScriptWindowState::maximized);
}

void ShowPatternErrorViewer(CScriptCommandDispatcher &d) {
  if (d.BoolArg(0))
    d.CommandWindows().ShowPatternErrorViewer();
  else
    d.CommandWindows().HidePatternErrorViewer();
}

void SelectPatternErrorViewerData(CScriptCommandDispatcher &d) {
  IScriptCommandWindows &windows = d.CommandWindows();
  // The viewer is shown first, even when the column is then refused.
  windows.ShowPatternErrorViewer();
  const uint32_t column = d.UIntArg(0);
  // Scripts count columns from 1 and the viewer from 0, so column 1 selects output 0. Zero is
  // refused before the subtraction, which would wrap it to 4294967295.
  d.SetBoolResult(column != 0 && windows.SelectPatternErrorOutput(column - 1));
}

void SetPatternErrorViewerRange(CScriptCommandDispatcher &d) {
  IScriptCommandWindows &windows = d.CommandWindows();
  windows.ShowPatternErrorViewer();
  // The bounds are widened to 64 bits so that large uint values stay positive in the comparisons.
  const int64_t from = d.UIntArg(0);
  const int64_t to = d.UIntArg(1);
  // Patterns count from 1 and the range needs at least two of them. With a lesson of 10 patterns,
  // 1 to 10 is taken, while 0 to 5, 5 to 5 and 1 to 11 are refused.
  const bool valid = from > 0 && from < to && to <= windows.GetPatternErrorLessonSize();
  // A refused range leaves the viewer's current range unchanged, although the viewer has been
  // shown by then.
  if (valid)
    windows.SetPatternErrorRange(from, to);
  d.SetBoolResult(valid);
}

void FitPatternErrorYScale(CScriptCommandDispatcher &d) {
  d.CommandWindows().FitPatternErrorYScale();
}

void SelectPatternErrorViewerLesson(CScriptCommandDispatcher &d) {
  const uint32_t lesson = d.UIntArg(0);
  const bool known = lesson <= 1; // TRAIN_LESSON, NET_ERR_LESSON
  // An unknown lesson never reaches the viewer; the script only gets false. Unlike the two
  // commands above, this one does not show the viewer itself.
  if (known)
    d.CommandWindows().SelectPatternErrorLesson(lesson);
  d.SetBoolResult(known);
}

void ZoomFit(CScriptCommandDispatcher &d) { d.CommandWindows().ZoomFit(); }
void ZoomIn(CScriptCommandDispatcher &d) { d.CommandWindows().ZoomBy(kZoomInFactor); }
void ZoomOut(CScriptCommandDispatcher &d) { d.CommandWindows().ZoomBy(kZoomOutFactor); }

void EnableScreenUpdate(CScriptCommandDispatcher &d) {
  d.CommandWindows().EnableScreenUpdate(d.BoolArg(0));
}

void ErrorViewerLogScale(CScriptCommandDispatcher &d) {
  d.CommandWindows().SetNetErrorLogScale(d.BoolArg(0));
}

void ExportNetErrorGraph(CScriptCommandDispatcher &d) {
  // The export's own result becomes the script's answer, as in the two exports that follow.
  d.SetBoolResult(d.CommandWindows().ExportNetErrorGraph(d.StringArg(0)));
}

void ExportPatternErrorGraph(CScriptCommandDispatcher &d) {
  d.SetBoolResult(d.CommandWindows().ExportPatternErrorGraph(d.StringArg(0)));
}

void ExportPatternErrorValidation(CScriptCommandDispatcher &d) {
  d.SetBoolResult(d.CommandWindows().ExportPatternErrorValidation(d.StringArg(0)));
}

void MinimizeLessonEditor(CScriptCommandDispatcher &d) {
  d.CommandWindows().MinimizeLessonEditor();
}
void RestoreLessonEditor(CScriptCommandDispatcher &d) { d.CommandWindows().RestoreLessonEditor(); }

} // namespace

void RegisterScriptWindowFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Calls for other stages bind nothing here.
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // The wrapper has to fit the declaration behind the code: PostBool for one bool, PostPlain for
  // no arguments, PostPathForBool for a path with a bool answer. asFUNCTION drops the C++
  // signature, so the compiler does not notice a mismatch.
  bind(kShowLessonEditor, asFUNCTION(PostBool<kShowLessonEditor>));
  bind(kShowErrorViewer, asFUNCTION(PostBool<kShowErrorViewer>));
  bind(kResetErrorViewer, asFUNCTION(PostPlain<kResetErrorViewer>));
  // Script enums are 32 bits wide, so the setting arrives as a plain uint32_t and may hold a value
  // outside the enum; the row has to check it.
  bind(kViewSetting, asFUNCTION(ScriptViewSetting));
  bind(kMinimizeWin, asFUNCTION(PostPlain<kMinimizeWin>));
  bind(kRestoreWin, asFUNCTION(PostPlain<kRestoreWin>));
  bind(kMaximizeWin, asFUNCTION(PostPlain<kMaximizeWin>));
  bind(kShowPatternErrorViewer, asFUNCTION(PostBool<kShowPatternErrorViewer>));
  bind(kSelectPatternData, asFUNCTION(ScriptSelectPatternErrorViewerData));
  bind(kSetPatternRange, asFUNCTION(ScriptSetPatternErrorViewerRange));
  bind(kFitPatternYScale, asFUNCTION(PostPlain<kFitPatternYScale>));
  bind(kZoomFit, asFUNCTION(PostPlain<kZoomFit>));
  bind(kZoomIn, asFUNCTION(PostPlain<kZoomIn>));
  bind(kZoomOut, asFUNCTION(PostPlain<kZoomOut>));
  bind(kEnableScreenUpdate, asFUNCTION(PostBool<kEnableScreenUpdate>));
  bind(kErrorViewerLogScale, asFUNCTION(PostBool<kErrorViewerLogScale>));
  bind(kSelectPatternLesson, asFUNCTION(ScriptSelectPatternErrorViewerLesson));
  bind(kExportNetErrorGraph, asFUNCTION(PostPathForBool<kExportNetErrorGraph>));
  bind(kExportPatternGraph, asFUNCTION(PostPathForBool<kExportPatternGraph>));
  bind(kExportPatternValidation, asFUNCTION(PostPathForBool<kExportPatternValidation>));
  bind(kMinimizeLessonEditor, asFUNCTION(PostPlain<kMinimizeLessonEditor>));
  bind(kRestoreLessonEditor, asFUNCTION(PostPlain<kRestoreLessonEditor>));
}

void AddScriptWindowCommands(CScriptCommandTable &table) {
  // The row must read the same slots that the function bound to this code fills, since nothing but
  // the shared constant links the two.
  table.Add(kShowLessonEditor, ShowLessonEditor);
  table.Add(kShowErrorViewer, ShowErrorViewer);
  table.Add(kResetErrorViewer, ResetErrorViewer);
  table.Add(kViewSetting, ViewSetting);
  table.Add(kMinimizeWin, MinimizeWin);
  table.Add(kRestoreWin, RestoreWin);
  table.Add(kMaximizeWin, MaximizeWin);
  table.Add(kShowPatternErrorViewer, ShowPatternErrorViewer);
  table.Add(kSelectPatternData, SelectPatternErrorViewerData);
  table.Add(kSetPatternRange, SetPatternErrorViewerRange);
  table.Add(kFitPatternYScale, FitPatternErrorYScale);
  table.Add(kZoomFit, ZoomFit);
  table.Add(kZoomIn, ZoomIn);
  table.Add(kZoomOut, ZoomOut);
  table.Add(kEnableScreenUpdate, EnableScreenUpdate);
  table.Add(kErrorViewerLogScale, ErrorViewerLogScale);
  table.Add(kSelectPatternLesson, SelectPatternErrorViewerLesson);
  table.Add(kExportNetErrorGraph, ExportNetErrorGraph);
  table.Add(kExportPatternGraph, ExportPatternErrorGraph);
  table.Add(kExportPatternValidation, ExportPatternErrorValidation);
  table.Add(kMinimizeLessonEditor, MinimizeLessonEditor);
  table.Add(kRestoreLessonEditor, RestoreLessonEditor);
}
