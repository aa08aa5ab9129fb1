// Every function of the script API is bound by the program's own parts, at
// the place of its command code: the declaration table, read back from the
// engine, against the list of the 276 functions in code order (name,
// parameter types, and a star for the functions that run on the script
// thread).

#include "ScriptTestSupport.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace AngelScript;

namespace {

/// The script API in code order: name(parameter types), "*" for the
/// functions that run on the script thread. A parameter is its type, with
/// " out" for an output reference (" in" of an input reference is not
/// compared: the list writes it for some strings and not for others).
const std::array<const char *, kScriptApiCount> kFunctions = {
    "OpenNet(string)",
    "SaveNet()",
    "SaveNet(string)",
    "ExportNet(string)",
    "SetLessonCount(uint)",
    "SelectLesson(uint)",
    "SelectNetErrLesson(uint)",
    "EnableLessonOutData(bool)",
    "LoadLesson(string)",
    "ImportLesson(string)",
    "ExportLesson(string)",
    "ExportLesson(string, uint)",
    "ImportLessonRaw(string)",
    "ExportLessonRaw(string)",
    "ExportLessonRaw(string, uint)",
    "ImportLessonInputsRaw(string)",
    "ExportLessonInputsRaw(string)",
    "ExportLessonInputsRaw(string, uint)",
    "ImportLessonOutputsRaw(string)",
    "ExportLessonOutputsRaw(string)",
    "ExportLessonOutputsRaw(string, uint)",
    "NamesFromNet()",
    "NamesToNet()",
    "ClearLesson()",
    "SetLessonInputCount(uint)",
    "SetLessonOutputCount(uint)",
    "SaveLesson()",
    "SaveLesson(string)",
    "SelectPattern(uint)",
    "DeletePattern()",
    "ApplyPattern()",
    "ThinkSteps(uint)",
    "StartThink()",
    "StopThink()",
    "SetRecordingType(ERecType)",
    "StartRecording(uint)",
    "StartRecording(uint, uint)",
    "StopRecording()",
    "ThinkLesson()",
    "ThinkLesson(bool)",
    "ThinkLesson(bool, bool)",
    "SelectTeacher(string)",
    "TeachStep()",
    "TeachStep(uint)",
    "TeachStep(uint, bool)",
    "StartTeaching()",
    "StartTeaching(bool)",
    "StopTeaching()",
    "ResetNet()",
    "ResetThinkSteps()",
    "RandomizeNet()",
    "ShowLessonEditor(bool)",
    "ShowErrorViewer(bool)",
    "ResetErrorViewer()",
    "SetThinkSpeed(uint)",
    "SetTeachSpeed(uint)",
    "TeacherSetting(ETeachSetting, double)",
    "TeacherSetting(ETeachSetting, uint)",
    "TeacherSetting(ETeachSetting, EPatternSelect)",
    "ViewSetting(EViewSetting, bool)",
    "ActivateWeblink(bool)",
    "Sleep(uint)*",
    "SleepExec()*",
    "SleepExec(uint)*",
    "MinimizeWin()",
    "RestoreWin()",
    "MaximizeWin()",
    "ExitKelvanor()",
    "GetNetError()*",
    "MessageBox(string)",
    "MessageBox(string, EMsgBoxType)",
    "UserInput(string, double in, double out)",
    "UserInput(string, int in, int out)",
    "UserInput(string, string in, string out)",
    "FileOpenDlg(string, string, string, string out)",
    "FileSaveDlg(string, string, string, string out)",
    "GetInputCount()*",
    "GetOutputCount()*",
    "GetLessonInputCount()*",
    "GetLessonOutputCount()*",
    "GetLessonSize()*",
    "GetLessonCount()*",
    "GetSelectedLesson()*",
    "GetSelectedNetErrLesson()*",
    "GetSelectedPattern()*",
    "GetInputName(uint, string out)*",
    "GetOutputName(uint, string out)*",
    "GetLessonInputName(uint, string out)*",
    "GetLessonOutputName(uint, string out)*",
    "ApplyInputAct(uint, double)",
    "GetInputAct(uint, double out)*",
    "GetOutputAct(uint, double out)*",
    "GetOutputOut(uint, double out)*",
    "GetInputActRange(uint, double out, double out)*",
    "GetOutputActRange(uint, double out, double out)*",
    "GetPatternInput(uint, double out)*",
    "GetPatternOutput(uint, double out)*",
    "GetTeacherCount()*",
    "GetTeacherName(uint, string out)*",
    "GetCurrentNetFileName(string out)*",
    "GetVersionInfo(string out)*",
    "IsTeaching()*",
    "IsThinking()*",
    "GetLastTeachResult()*",
    "GetOutputWinnerNeuron()*",
    "SetLessonInputName(uint, string)",
    "SetLessonOutputName(uint, string)",
    "SetPatternInput(uint, double)",
    "SetPatternOutput(uint, double)",
    "AddPattern()",
    "AddPattern(uint)",
    "EnableLessonEditorUpdate(bool)",
    "ShellExecute(string, string, string)*",
    "StartApp(string, string)*",
    "IsAppRunning(uint64)*",
    "GetAppExitCode(uint64, uint out)*",
    "TerminateApp(uint64, uint)*",
    "SleepAppExit(uint64)*",
    "SleepAppExit(uint64, uint)*",
    "ShowPatternErrorViewer(bool)",
    "SelectPatternErrorViewerData(uint)",
    "SetPatternErrorViewerRange(uint, uint)",
    "PatternErrorViewerFitYScale()",
    "GetNetErrLessonSize()*",
    "StartTimer(uint)",
    "IsTimerExpired()*",
    "Trace(string)",
    "ClearTraceWin()",
    "ShowTraceWin(bool)",
    "Now()*",
    "TimeToString(int, string out)*",
    "ClearSelection()",
    "SelectInput(uint, bool)",
    "SelectInput(bool)",
    "SelectOutput(uint, bool)",
    "SelectOutput(bool)",
    "GetHiddenLayerCount()*",
    "GetHiddenCount(uint)*",
    "GetHiddenCount()*",
    "GetContextCount()*",
    "GetUnresolvedCount()*",
    "SelectHidden(uint, uint, bool)",
    "SelectHidden(uint, bool)",
    "SelectHidden(bool)",
    "SelectContext(uint, bool)",
    "SelectContext(bool)",
    "SelectUnresolved(uint, bool)",
    "SelectUnresolved(bool)",
    "ClearExtraSelection()",
    "ExtraSelection()",
    "ConnectFromExtra()",
    "ConnectToExtra()",
    "ZoomFit()",
    "ZoomIn()",
    "ZoomOut()",
    "AddInput(uint, uint, string)",
    "AddOutput(uint, uint, string)",
    "AddHidden(uint, uint, string)",
    "GetSelectedNeuronProp(SNeuronProp out)",
    "SetSelectedNeuronProp(SNeuronProp in)",
    "DeleteSelectedObjects()",
    "NewFile()",
    "SetSelectedNeuronName(string)",
    "MoveSelectedNeurons(int16, int16)",
    "SelectLinksFromExtra()",
    "SelectLinksToExtra()",
    "GetSelectedLinkProp(SLinkProp out)",
    "SetSelectedLinkProp(SLinkProp in)",
    "GetSelectedNeuronPos(int16 out, int16 out)",
    "GetLessonReps()*",
    "ResetLessonReps()",
    "GetLessonInputMinMax(uint, double out, double out)*",
    "GetLessonOutputMinMax(uint, double out, double out)*",
    "AppendLesson(string)",
    "GetGridPoint(uint16, uint16, uint16 out, uint16 out)*",
    "GetGridWidth()*",
    "SetGridWidth(uint16)*",
    "Random()*",
    "Select(uint16, uint16, bool)",
    "Select(uint16, uint16, uint16, uint16, bool)",
    "SplitLesson(double)*",
    "SplitLesson(double, bool)",
    "CreateFftLesson(bool, bool)",
    "CreateFftLesson(bool, bool, uint)",
    "CreateFftLesson(bool, bool, uint, uint)",
    "GetFftFrequency(uint, double)*",
    "CreateInputAverageLesson(uint)",
    "MakeDir(string)*",
    "RemoveDir(string)*",
    "DeleteFile(string)*",
    "GetWorkDir(string out)*",
    "SuspendScript()",
    "AbortScript()",
    "EnableScriptedElements(string)",
    "DisableScriptedElements()",
    "ConfigureNetErrorFunction(EPattErrSummation, ENetErrFunc)*",
    "ConfigureNetErrorFunction(EPattErrSummation, ENetErrFunc, bool)*",
    "ConfigureNetErrorFunction(EPattErrSummation, ENetErrFunc, double)*",
    "ConfigureNetErrorFunction(EPattErrSummation, ENetErrFunc, double, bool)*",
    "StringToDouble(string)*",
    "StringToDouble(string, string)*",
    "StringToInt(string)*",
    "Shotgun()",
    "ConfigureShotgunHomogeneous(EShotgunType, double)*",
    "ConfigureShotgunGaussian(EShotgunType, double, double)*",
    "SelectShotgun(EShotgunDistribution, EShotgunType)*",
    "EvaluateNetError()",
    "EnableScreenUpdate(bool)",
    "ErrorViewerLogScale(bool)",
    "GetCaptureBestNetOnStock()*",
    "SetCaptureBestNetOnStock(bool)*",
    "SelectPatternErrorViewerLesson(EPatternViewerLesson)",
    "CaptureNetOnStock()*",
    "CaptureNetOnStock(string, string)*",
    "ReplaceNetOnStock(uint)*",
    "ReplaceNetOnStock(uint, string, string)*",
    "LoadNetFromStock(uint)",
    "LoadNetFromStock(string)",
    "SaveStock(string)*",
    "LoadStock(string)*",
    "ClearStock()*",
    "GetLastTeacherAutoCaptureStockSlot()*",
    "GetStockSize()*",
    "IsNetModified()*",
    "GetLessonName(string out)*",
    "GetLessonComment(string out)*",
    "GetPatternName(string out)*",
    "GetPatternComment(string out)*",
    "SetLessonName(string)",
    "SetLessonComment(string)",
    "SetPatternName(string)",
    "SetPatternComment(string)",
    "SetLessonSize(uint)",
    "CopyPatterns(uint, uint, uint, uint, uint)",
    "LoadLesson(Lesson@)",
    "LoadLesson(Lesson@, uint)",
    "NamesFromNet(Lesson@)",
    "NamesToNet(Lesson@)",
    "GetCsvFileSeparators(string out, string out)*",
    "SetCsvFileSeparators(string, string)*",
    "SetNetFilePwd(string)*",
    "RemoveNetFilePwd()*",
    "SetLessonFilePwd(string)*",
    "RemoveLessonFilePwd()*",
    "SetDefaultPwd(string)*",
    "RemoveDefaultFilePwd()*",
    "ExportNetErrorGraph(string)",
    "ExportPatternErrorGraph(string)",
    "ExportPatternErrorValidation(string)",
    "ReadPatternInputsFromImageFile(string, uint, uint, uint, double, double)",
    "ReadPatternInputsFromImageFile(string, uint, uint, uint)",
    "ReadPatternInputsFromImageFile(string, uint, uint)",
    "SetRandomizeMethodWeights(ERandomizeMethod, double, double)",
    "SetRandomizeMethodThresholds(ERandomizeMethod, double, double)",
    "ChooseSubNet(string)",
    "SelectNeuronsByName(string, bool)",
    "SelectNeuronsByName(string, bool, bool)",
    "GetTrainError()*",
    "GetNetComparisonMethod()*",
    "GetNetComparisonMethod(double out)*",
    "SetNetComparisonMethod(ENetComparisonMethod)*",
    "SetNetComparisonMethod(ENetComparisonMethod, double)*",
    "MinimizeLessonEditor()",
    "RestoreLessonEditor()",
    "PatternFromNet(bool)",
    "EnableMultithreading(bool, bool)",
    "ThinkLesson(Lesson@)",
    "ThinkLesson(Lesson@, bool)",
    "ThinkLesson(Lesson@, bool, bool)",
    "AddNeuronArray(NeuronArrayDefinition@)",
    "AddDelayNeurons(uint, uint)",
    "AddDecayNeurons(double, double, uint)",
    "AddIntegratorNeurons(uint, uint, uint)",
    "CopyToClipboard()",
    "PasteClipboard(bool)",
    "AddNeuronLayer(NeuronLayerDefinition@, uint, MatrixConnectSpec@)",
};

/// "name(types)" of \p function as kFunctions writes it.
std::string Describe(asIScriptEngine &engine, const asIScriptFunction &function) {
  // The text starts from the bare name, so overloads differ only by the parameter list added
  // below: SaveNet() and SaveNet(string) are two functions here. The return type is left out of
  // the text; the lookup by declaration in the test covers it.
  std::string text = std::string(function.GetName()) + "(";
  for (asUINT i = 0; i < function.GetParamCount(); ++i) {
    int typeId = 0;
    asDWORD flags = 0;
    // The loop bound keeps the index in range, so the call fills both values. The type id says
    // what the parameter is and the flags say how it is passed; neither alone gives a list entry
    // such as "string out".
    function.GetParam(i, &typeId, &flags);
    if (i > 0)
      text += ", ";
    // The handle bit is taken off before the engine names the type and the "@" is added by hand,
    // so a handle has exactly one: a Lesson handle is named "Lesson" and becomes "Lesson@". The
    // name is copied into a std::string at once because the engine may reuse the buffer it
    // returns.
    std::string type = engine.GetTypeDeclaration(typeId & ~asTYPEID_OBJHANDLE);
    if (typeId & asTYPEID_OBJHANDLE)
      type += "@";
    text += type;
    // asTM_INOUTREF is the in bit and the out bit together, so the mask drops other flags such as
    // const, and the comparison holds only when the out bit stands alone. With in = 1 and out = 2,
    // a const input reference masks to 1 and an inout reference to 3, and both stay without a
    // suffix; an output reference masks to 2 and gets " out".
    if ((flags & asTM_INOUTREF) == asTM_OUTREF)
      text += " out";
  }
  return text + ")";
}

/// \p text without the " in" of input references.
std::string WithoutIn(std::string text) {
  // The leading space in the search text keeps the "in" inside "string" or "uint" from matching,
  // but a parameter type such as " int" still matches and has to be told apart by the character
  // after it. The text is a copy, so the caller's string stays as it was.
  for (size_t at = text.find(" in"); at != std::string::npos; at = text.find(" in", at)) {
    // A match at the very end of the text has no character after it and counts as if the list
    // closed there.
    const char next = at + 3 < text.size() ? text[at + 3] : ')';
    // A qualifier is followed by a comma or the closing bracket, a type name by more letters. In
    // "UserInput(string, int in, int out)" the first match is followed by 't' and stays, the
    // second by ',' and goes, the third again by 't', which leaves "UserInput(string, int, int
    // out)". After an erase the search goes on from the same index, which now holds the comma or
    // bracket; after a kept match it must step forward, or find would return the same place
    // forever.
    if (next == ',' || next == ')')
      text.erase(at, 3);
    else
      ++at;
  }
  return text;
}

// One loop index reads kScriptApi and kFunctions side by side, so an entry added, removed or moved
// in one of them must be changed at the same place in the other, or the codes after it no longer
// agree. kFunctions has to fill all kScriptApiCount places: an array place without an initializer
// is a null pointer, from which no string can be built.
TEST(ScriptApiCompletenessTest, EveryFunctionIsBoundAtItsCode) {
  // Locals are destroyed in reverse order, so the history handed to the host's constructor is
  // still alive while the host is destroyed.
  CStringHistory history;
  CScriptEngine host(history);
  // A fatal check, because the lookups below mean nothing without a registered API; the host's own
  // text says which registration failed.
  ASSERT_TRUE(host.Initialize(GetScriptApiParts())) << host.GetRegistrationError();
  asIScriptEngine &engine = *host.GetEngine();

  // Codes without a function are gathered here, each with a space before it, so that one run names
  // them all instead of ending at the first.
  std::string unbound;
  for (int code = 0; code < kScriptApiCount; ++code) {
    // The trace adds the code to the message of a check that fails in this pass, and it ends with
    // the pass, also when continue leaves it early.
    SCOPED_TRACE(testing::Message() << "code " << code);
    const SScriptApiDeclaration &row = kScriptApi[size_t(code)];
    const std::string expected = kFunctions[size_t(code)];
    // back() needs a non-empty string, which holds because an entry ends in ')' or '*'.
    const bool onScriptThread = expected.back() == '*';
    // This comes before the lookup, so the thread of a row is compared even when its function
    // turns out not to be bound.
    EXPECT_EQ(row.thread == kApiOnScriptThread, onScriptThread);
    const std::string declaration(row.declaration);
    // The engine matches the whole signature, return type included, and gives null when no
    // registered function fits. A found function proves that the row's declaration is bound, not
    // yet that the row stands at the right code.
    asIScriptFunction *function = engine.GetGlobalFunctionByDecl(declaration.c_str());
    if (!function) {
      unbound += " " + std::to_string(code);
      continue;
    }
    // The two names are compared as text, not as addresses, and a function registered outside a
    // group, whose group name is null, fails the check without being dereferenced.
    EXPECT_STREQ(function->GetConfigGroup(), CScriptEngine::kConfigGroup);
    // This ties the function to its code. If the rows of SaveNet() and SaveNet(string), codes 1
    // and 2, were swapped, both lookups would succeed, but code 1 would describe itself as
    // "SaveNet(string)" and fail here. The star is copied from the expected entry, so it can't
    // make the two sides differ; the thread is judged by the check above. Only the expected side
    // goes through WithoutIn, since Describe never writes " in".
    EXPECT_EQ(Describe(engine, *function) + (onScriptThread ? "*" : ""), WithoutIn(expected));
  }
  // Comparing with an empty text, rather than counting, puts the list of codes into the failure
  // message.
  EXPECT_EQ(unbound, "") << "unbound codes";
}

} // namespace
