//===- ScriptRunControlCommands.cpp - Think, teach, recording, net error --===//

#include "scripting/commands/ScriptRunControlCommands.h"

#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/RandomizeDefinition.h"
#include "document/KelvanorDoc.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptLesson.h"
#include "scripting/ScriptedElements.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "scripting/commands/ScriptLessonOperations.h"
#include "scripting/commands/ScriptRunControlWindows.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

using namespace AngelScript;

namespace {

// Carries the script calls that control think and teach runs, recording, randomizing, scripted
// elements and multithreading from the script thread to the GUI thread. A script function answers
// what it can decide alone, then posts its code and arguments; the row with the same code reads
// them by type and slot and calls the document, the lesson editor or a global setting. A bool
// answer is either the result set by the row or just the news that the post went through. The
// state kept between commands is g_heldLesson, which keeps a script's lesson alive while a think
// run reads it: ThinkScriptLesson takes the reference and ReleaseHeldScriptLesson gives it back
// after the run.
constexpr int kThinkSteps = ScriptApiCode("void ThinkSteps(uint count)");
constexpr int kStartThink = ScriptApiCode("void StartThink()");
constexpr int kSetRecordingType = ScriptApiCode("void SetRecordingType(ERecType recordingType)");
constexpr int kStartRecording = ScriptApiCode("void StartRecording(uint lessonNum)");
constexpr int kStartRecordingEvery =
    ScriptApiCode("void StartRecording(uint lessonNum, uint stepCount)");
constexpr int kStopRecording = ScriptApiCode("void StopRecording()");
constexpr int kThinkLesson = ScriptApiCode("void ThinkLesson()");
constexpr int kThinkLessonChecked = ScriptApiCode("void ThinkLesson(bool checkNormRange)");
constexpr int kThinkLessonNaming =
    ScriptApiCode("void ThinkLesson(bool checkNormRange, bool renameWinner)");
constexpr int kTeachStep = ScriptApiCode("void TeachStep()");
constexpr int kTeachSteps = ScriptApiCode("void TeachStep(uint stepCount)");
constexpr int kTeachStepsChecked = ScriptApiCode("void TeachStep(uint stepCount, bool checkNormRange)");
constexpr int kStartTeaching = ScriptApiCode("void StartTeaching()");
constexpr int kStartTeachingChecked = ScriptApiCode("void StartTeaching(bool checkNormRange)");
constexpr int kResetNet = ScriptApiCode("void ResetNet()");
constexpr int kResetThinkSteps = ScriptApiCode("void ResetThinkSteps()");
constexpr int kRandomizeNet = ScriptApiCode("void RandomizeNet()");
constexpr int kSetThinkSpeed = ScriptApiCode("void SetThinkSpeed(uint msBetweenSteps)");
constexpr int kSetTeachSpeed = ScriptApiCode("void SetTeachSpeed(uint msBetweenSteps)");
constexpr int kActivateWeblink = ScriptApiCode("void ActivateWeblink(bool activate)");
constexpr int kApplyInputAct = ScriptApiCode("bool ApplyInputAct(uint inNeuronNum, double activation)");
constexpr int kResetLessonReps = ScriptApiCode("void ResetLessonReps()");
constexpr int kEnableScripted =
    ScriptApiCode("bool EnableScriptedElements(const string &in scriptFile)");
constexpr int kDisableScripted = ScriptApiCode("void DisableScriptedElements()");
constexpr int kShotgun = ScriptApiCode("void Shotgun()");
constexpr int kEvaluateNetError = ScriptApiCode("void EvaluateNetError()");
constexpr int kRandomizeWeights = ScriptApiCode(
    "bool SetRandomizeMethodWeights(ERandomizeMethod method, double range, double offset)");
constexpr int kRandomizeThresholds = ScriptApiCode(
    "bool SetRandomizeMethodThresholds(ERandomizeMethod method, double range, double offset)");
constexpr int kChooseSubNet = ScriptApiCode("bool ChooseSubNet(const string& in relationName)");
constexpr int kEnableMultithreading =
    ScriptApiCode("bool EnableMultithreading(bool enableMT, bool enableLessonBasedMT)");
constexpr int kThinkScriptLesson = ScriptApiCode("void ThinkLesson(const Lesson@ less)");
constexpr int kThinkScriptLessonChecked =
    ScriptApiCode("void ThinkLesson(const Lesson@ less, bool checkNormRange)");
constexpr int kThinkScriptLessonNaming =
    ScriptApiCode("void ThinkLesson(const Lesson@ less, bool checkNormRange, bool renameWinner)");

/// ERecType of the script API.
constexpr uint32_t kRecordActivations = 0;
constexpr uint32_t kRecordOutputs = 1;
/// ERandomizeMethod values a script may set (RM_RANDOM, RM_GAUSS).
constexpr uint32_t kRandomizeMethodCount = 2;

// Box caption of the two refusals of a step count of 0; the other refusals use kErrorCaption or a
// caption of their own.
constexpr const char *kScriptErrorCaption = "Script Error";

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

void ScriptThinkSteps(uint32_t count) { PostScriptCommand(kThinkSteps, count); }
void ScriptStartThink() { PostScriptCommand(kStartThink); }
// The enum crosses as its number. A value outside the known types is posted too and is dropped by
// the row.
void ScriptSetRecordingType(uint32_t type) { PostScriptCommand(kSetRecordingType, type); }
void ScriptStartRecordingEveryStep(uint32_t lesson) {
  // The suffix keeps the step count unsigned, the type in which the row reads it back with
  // UIntArg(1).
  PostScriptCommand(kStartRecording, lesson, 1u);
}
void ScriptStartRecordingEvery(uint32_t lesson, uint32_t steps) {
  PostScriptCommand(kStartRecordingEvery, lesson, steps);
}
void ScriptStopRecording() { PostScriptCommand(kStopRecording); }
void ScriptThinkLesson() { PostScriptCommand(kThinkLesson); }
void ScriptThinkLessonChecked(bool check) { PostScriptCommand(kThinkLessonChecked, check); }
void ScriptThinkLessonNaming(bool check, bool rename) {
  PostScriptCommand(kThinkLessonNaming, check, rename);
}
void ScriptTeachStep() { PostScriptCommand(kTeachStep); }
void ScriptTeachSteps(uint32_t steps) { PostScriptCommand(kTeachSteps, steps); }
void ScriptTeachStepsChecked(uint32_t steps, bool check) {
  PostScriptCommand(kTeachStepsChecked, steps, check);
}
void ScriptStartTeaching() { PostScriptCommand(kStartTeaching); }
void ScriptStartTeachingChecked(bool check) { PostScriptCommand(kStartTeachingChecked, check); }
void ScriptResetNet() { PostScriptCommand(kResetNet); }
void ScriptResetThinkSteps() { PostScriptCommand(kResetThinkSteps); }
void ScriptRandomizeNet() { PostScriptCommand(kRandomizeNet); }
void ScriptSetThinkSpeed(uint32_t ms) { PostScriptCommand(kSetThinkSpeed, ms); }
void ScriptSetTeachSpeed(uint32_t ms) { PostScriptCommand(kSetTeachSpeed, ms); }
void ScriptActivateWeblink(bool activate) { PostScriptCommand(kActivateWeblink, activate); }
void ScriptResetLessonReps() { PostScriptCommand(kResetLessonReps); }
void ScriptShotgun() { PostScriptCommand(kShotgun); }
void ScriptEvaluateNetError() { PostScriptCommand(kEvaluateNetError); }
void ScriptDisableScriptedElements() { PostScriptCommand(kDisableScripted); }

// Turns the script's input number into a neuron pointer on the script thread, using the engine's
// list of input neurons, and posts the pointer. The list has to belong to the current net, which
// is why commands that replace the net refresh it.
bool ScriptApplyInputAct(uint32_t number, double activation) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return false;
  const std::vector<CNeuron *> &inputs = host->GetInputNeurons();
  // Numbers start at 1: with three inputs 1 to 3 are valid, and 3 picks inputs[2]. Testing for 0
  // also keeps number - 1 from wrapping. A bad number gives false and the script goes on.
  if (number == 0 || number > inputs.size())
    return false;
  // True means that the command was posted and came back; the row sets no result of its own.
  return PostScriptCommand(kApplyInputAct, inputs[number - 1], activation) != nullptr;
}

// Posts the file name as the script wrote it. The row resolves it against the script's folder,
// compiles the file and sets the answer that is read here.
bool ScriptEnableScriptedElements(const std::string &fileName) {
  CScriptEngine *host = PostScriptCommand(kEnableScripted, fileName, false);
  return host && BoolResult(*host);
}

/// SetRandomizeMethodWeights and SetRandomizeMethodThresholds.
template <int code> bool ScriptSetRandomizeMethod(uint32_t method, double range, double offset) {
  // Written as a negated comparison so that NaN is refused along with negative ranges; range < 0.0
  // would let NaN pass. Methods 0 and 1 pass, 2 and above do not. The offset is not limited.
  if (method >= kRandomizeMethodCount || !(range >= 0.0))
    return false;
  // The row only stores the values and sets no result, so a completed post already counts as
  // success.
  return PostScriptCommand(code, method, range, offset) != nullptr;
}

bool ScriptChooseSubNet(const std::string &name) {
  CScriptEngine *host = PostScriptCommand(kChooseSubNet, name, false);
  return host && BoolResult(*host);
}

// The rule that lesson-based threading needs threading itself is applied by the row, whose verdict
// is returned here.
bool ScriptEnableMultithreading(bool enabled, bool lessonBased) {
  CScriptEngine *host = PostScriptCommand(kEnableMultithreading, enabled, lessonBased);
  return host && BoolResult(*host);
}

/// The three ThinkLesson forms of a script lesson: the script object itself
/// crosses, so that the run can hold it.
void ScriptThinkScriptLesson(CScriptLesson *lesson) {
  // The argument object lives until the function ends and so spans the whole post: the lesson is
  // still referenced by the caller while the row starts the run and takes a reference for it.
  CScriptLessonArg arg(lesson);
  // Without a lesson nothing is posted, and the script simply continues.
  if (arg)
    PostScriptCommand(kThinkScriptLesson, arg.Get());
}

void ScriptThinkScriptLessonChecked(CScriptLesson *lesson, bool check) {
  CScriptLessonArg arg(lesson);
  if (arg)
    PostScriptCommand(kThinkScriptLessonChecked, arg.Get(), check);
}

void ScriptThinkScriptLessonNaming(CScriptLesson *lesson, bool check, bool rename) {
  CScriptLessonArg arg(lesson);
  if (arg)
    PostScriptCommand(kThinkScriptLessonNaming, arg.Get(), check, rename);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

/// The script lesson a think run goes through, with a reference of its own.
CScriptLesson *g_heldLesson = nullptr;

void ThinkSteps(CScriptCommandDispatcher &d) {
  const uint32_t count = d.UIntArg(0);
  // A count of 0 is an error that ends a running script, not a silent no-op.
  if (count == 0) {
    d.ReportError("Number of think steps must be > 0!", "Number of think steps must be > 0!",
                  kScriptErrorCaption);
    return;
  }
  d.Doc().ThinkSteps(count, true);
}

void StartThink(CScriptCommandDispatcher &d) { d.Doc().StartThink(); }

void SetRecordingType(CScriptCommandDispatcher &d) {
  // The window is shown before the type is looked at, so an unknown type still opens the editor
  // but leaves the recording type unchanged and reports nothing.
  d.CommandWindows().ShowLessonEditor();
  const uint32_t type = d.UIntArg(0);
  if (type == kRecordActivations || type == kRecordOutputs)
    d.Doc().LessonEditor().SetRecordingType(int(type));
}

void StartRecording(CScriptCommandDispatcher &d) {
  // Nothing is checked here; lesson 0, a number above the count and a step count of 0 are refused
  // by the operation itself.
  ScriptStartRecording(d, d.UIntArg(0), d.UIntArg(1));
}

void StopRecording(CScriptCommandDispatcher &d) {
  CLessonEditor &editor = d.Doc().LessonEditor();
  // Without a created window the command ends here, so stopping does not open an editor that was
  // not in use.
  if (!editor.IsWindowCreated())
    return;
  d.CommandWindows().ShowLessonEditor();
  // Taken after the window has been shown and held over both calls, so that the recording flag and
  // the view change together for whoever else takes this lock.
  std::lock_guard lock(editor.GetLock());
  editor.SetRecording(false);
  editor.UpdateView();
}

/// Think on lesson over the lesson editor's current lesson.
void ThinkCurrentLesson(CScriptCommandDispatcher &d, bool check, bool rename) {
  CLessonEditor &editor = d.Doc().LessonEditor();
  CLesson *lesson = nullptr;
  {
    // The lock covers only the reading of the pointer and is released before the run is started,
    // so the start never happens with the editor locked.
    std::lock_guard lock(editor.GetLock());
    lesson = editor.GetCurrentLesson();
  }
  d.Doc().ThinkOnLesson(lesson, check, rename);
}

// The short forms carry no arguments; their defaults live in these rows: the norm range is checked
// and the winner is not renamed.
void ThinkLesson(CScriptCommandDispatcher &d) { ThinkCurrentLesson(d, true, false); }
void ThinkLessonChecked(CScriptCommandDispatcher &d) { ThinkCurrentLesson(d, d.BoolArg(0), false); }
void ThinkLessonNaming(CScriptCommandDispatcher &d) {
  ThinkCurrentLesson(d, d.BoolArg(0), d.BoolArg(1));
}

/// Think on lesson over the script lesson in uint64 slot 0.
void ThinkScriptLesson(CScriptCommandDispatcher &d, bool check, bool rename) {
  // The lesson pointer crosses as a 64-bit number. Starting from 0 makes a slot that was not
  // filled read as a null pointer, which is caught below.
  uint64_t value = 0;
  d.Engine().GetUInt64Arg(0, value);
  auto *lesson = reinterpret_cast<CScriptLesson *>(uintptr_t(value));
  if (!lesson)
    return;
  // Gives back the lesson of an earlier run that has ended, which makes room for the new one.
  // While a think run is still active this does nothing and the old lesson stays held.
  ReleaseHeldScriptLesson();
  // Read before the start, because afterwards IsThinking alone could not tell a run started here
  // from one that was already going.
  const bool wasThinking = CKelvanorDoc::IsThinking();
  // The run gets the address of the lesson inside the script object, not a counted reference, so
  // the object has to outlive the run.
  d.Doc().ThinkOnLesson(&lesson->GetLesson(), check, rename);
  // Refused, or over already: no run reads the lesson any more.
  if (wasThinking || !CKelvanorDoc::IsThinking() || g_heldLesson)
    return;
  // Reached only when this call started a run that is still going. A second call during that run
  // finds wasThinking true and returns above, so the first lesson stays the held one. The
  // reference is not taken too late, since the posting function still holds the script's own while
  // it waits.
  lesson->AddRef();
  g_heldLesson = lesson;
}

// Uses the same defaults as ThinkLesson without arguments: check on, renaming off.
void ThinkScriptLessonPlain(CScriptCommandDispatcher &d) { ThinkScriptLesson(d, true, false); }
void ThinkScriptLessonChecked(CScriptCommandDispatcher &d) {
  ThinkScriptLesson(d, d.BoolArg(0), false);
}
void ThinkScriptLessonNaming(CScriptCommandDispatcher &d) {
  ThinkScriptLesson(d, d.BoolArg(0), d.BoolArg(1));
}

/// The teach start of codes 42 to 46.
void StartTeacher(CScriptCommandDispatcher &d, bool check, bool continuous, uint32_t steps) {
  // Limits the count to what an int can hold: 3000000000 becomes 2147483647 instead of turning
  // negative in the cast.
  const int count = int(std::min<uint32_t>(steps, uint32_t(std::numeric_limits<int>::max())));
  d.Doc().StartTeacher(check, continuous, count);
}

/// TeachStep(stepCount[, checkNormRange]): a count of 0 is refused here.
void TeachSteps(CScriptCommandDispatcher &d, bool check) {
  const uint32_t steps = d.UIntArg(0);
  // StartTeacher would pass a 0 on, as it does for continuous teaching, so single steps have to be
  // tested before it is called.
  if (steps == 0) {
    d.ReportError("Number of teach steps must be > 0!", "Number of teach steps must be > 0!",
                  kScriptErrorCaption);
    return;
  }
  StartTeacher(d, check, false, steps);
}

// Does not go through TeachSteps, because this code posts no count that could be read from uint
// slot 0.
void TeachStep(CScriptCommandDispatcher &d) { StartTeacher(d, true, false, 1); }
void TeachStepsPlain(CScriptCommandDispatcher &d) { TeachSteps(d, true); }
void TeachStepsChecked(CScriptCommandDispatcher &d) { TeachSteps(d, d.BoolArg(0)); }
// Continuous teaching has no step count; the 0 only fills the parameter.
void StartTeaching(CScriptCommandDispatcher &d) { StartTeacher(d, true, true, 0); }
void StartTeachingChecked(CScriptCommandDispatcher &d) { StartTeacher(d, d.BoolArg(0), true, 0); }

// This row and the next five hand the command to the document without any check or result of their
// own.
void ResetNet(CScriptCommandDispatcher &d) { d.Doc().ResetNet(); }
void ResetThinkSteps(CScriptCommandDispatcher &d) { d.Doc().OnResetThinkStepCounter(); }
void ResetLessonReps(CScriptCommandDispatcher &d) { d.Doc().OnResetLessonRepCounter(); }
void RandomizeNet(CScriptCommandDispatcher &d) { d.Doc().RandomizeNet(); }
void Shotgun(CScriptCommandDispatcher &d) { d.Doc().Shotgun(); }
void EvaluateNetError(CScriptCommandDispatcher &d) { d.Doc().EvaluateNetError(); }

void SetThinkSpeed(CScriptCommandDispatcher &d) {
  // A longer wait is cut to the maximum without a message, so the script is not told that its
  // value was changed.
  d.Doc().SetThinkSpeed(std::min(d.UIntArg(0), CKelvanorDoc::kMaxThinkWaitMs));
}

void SetTeachSpeed(CScriptCommandDispatcher &d) { d.Doc().SetTeachSpeed(d.UIntArg(0)); }

void ActivateWeblink(CScriptCommandDispatcher &d) {
  const bool activate = d.BoolArg(0);
  // The web link is switched through the run control windows, which may be absent. Switching it
  // off is then already fulfilled and passes silently, while switching it on is reported as an
  // error.
  if (IScriptRunControlWindows *windows = d.RunControlWindows()) {
    windows->SetWeblinkActive(activate);
    return;
  }
  if (activate)
    d.ReportError("Unable to Activate Web Link!", "Unable to Activate Web Link!", kErrorCaption);
}

void ApplyInputAct(CScriptCommandDispatcher &d) {
  // The script function has already turned the input number into a pointer, so no number is
  // checked here; only a null pointer is left to refuse.
  uint64_t value = 0;
  d.Engine().GetUInt64Arg(0, value);
  auto *neuron = reinterpret_cast<CNeuron *>(uintptr_t(value));
  if (!neuron) {
    d.ReportError("Access to input neuron: The requested input neuron is not available\r\nin the "
                  "currently loaded net!",
                  "The requested input neuron is not available\r\nin the currently loaded net!",
                  "Access to input neuron");
    return;
  }
  // The activation is double argument 0 although it is the script's second parameter, since each
  // type has its own slots. The braces make a list of the single neuron.
  d.Doc().ApplyActivation({neuron}, d.DoubleArg(0));
}

/// The refusal of EnableScriptedElements and DisableScriptedElements during
/// a run; true when refused.
bool RefuseScriptedElementsChange(CScriptCommandDispatcher &d, const char *operation) {
  // Either kind of run is enough to refuse. The caller has to return at once on true, because the
  // error has been reported by then.
  if (!CKelvanorDoc::IsThinking() && !CKelvanorDoc::IsTeaching())
    return false;
  const std::string text =
      std::string(operation) + ": Teach or Think process is currently running!";
  // Script and box get the same text here, since the operation's name is already part of it.
  d.ReportError(text, text, kErrorCaption);
  return true;
}

void EnableScriptedElements(CScriptCommandDispatcher &d) {
  if (RefuseScriptedElementsChange(d, "Unable to enable Scripted Elements"))
    return;
  CScriptedElements &elements = GetScriptedElements();
  // Stored before the compile, which is given only the elements object. The path stays stored when
  // the compile fails.
  elements.m_path = ScriptedElementsPathForScript(d.StringArg(0), d.Engine().GetCurrentScript());
  const bool compiled = CompileScriptedElements(elements);
  // The enabled flag follows the compile result in both directions: a file that does not compile
  // also switches off elements that were enabled before.
  elements.m_enabled = compiled;
  d.SetBoolResult(compiled);
}

void DisableScriptedElements(CScriptCommandDispatcher &d) {
  if (RefuseScriptedElementsChange(d, "Unable to disable Scripted Elements"))
    return;
  // Only the flag is cleared; the stored path is kept.
  GetScriptedElements().m_enabled = false;
}

/// SetRandomizeMethodWeights and SetRandomizeMethodThresholds.
void SetRandomizeMethod(CScriptCommandDispatcher &d, CRandomizeDefinition &definition) {
  // The cast to eight bits loses nothing, because the script function lets only the methods 0 and
  // 1 through. The values are just stored; no weight or threshold changes here.
  definition.m_method = uint8_t(d.UIntArg(0));
  definition.m_range = d.DoubleArg(0);
  definition.m_offset = d.DoubleArg(1);
}

void SetRandomizeWeights(CScriptCommandDispatcher &d) {
  // The two rows differ only in the global definition they fill, so weights and thresholds keep
  // separate settings.
  SetRandomizeMethod(d, g_weightRandomization);
}
void SetRandomizeThresholds(CScriptCommandDispatcher &d) {
  SetRandomizeMethod(d, g_thresholdRandomization);
}

void ChooseSubNet(CScriptCommandDispatcher &d) {
  // The document's answer goes straight back to the script; the row itself reports no error for an
  // unknown relation name.
  d.SetBoolResult(d.Doc().ChooseSubNet(d.StringArg(0)));
}

void EnableMultithreading(CScriptCommandDispatcher &d) {
  const bool enabled = d.BoolArg(0);
  const bool lessonBased = d.BoolArg(1);
  // Asking for lesson-based threading without threading gives false and changes no setting. Both
  // off is a valid request and gives true.
  if (lessonBased && !enabled) {
    d.SetBoolResult(false);
    return;
  }
  // Changes a copy and sets it back as a whole, so the settings other than these two keep their
  // values.
  CMultiThreadingConfig config = GetMultiThreadingConfig();
  config.m_enabled = enabled;
  config.m_lessonBasedEnabled = lessonBased;
  SetMultiThreadingConfig(config);
  // Refreshed after the new configuration is set, so that the dialog can show it. Without windows
  // the change still counts and the result is true.
  if (IScriptRunControlWindows *windows = d.RunControlWindows())
    windows->RefreshMultithreadingDialog();
  d.SetBoolResult(true);
}

} // namespace

// Places a bare file name in the folder of the running script: "a.as" called from "/work/main.as"
// gives "/work/a.as". If the script path has no slash or is empty, the name is returned as it is.
std::string ScriptedElementsPathForScript(const std::string &fileName,
                                          const std::string &scriptPath) {
  // One slash anywhere makes the name count as a path, so "sub/a.as" is not placed in the script's
  // folder.
  if (fileName.find('/') != std::string::npos)
    return fileName;
  const size_t slash = scriptPath.rfind('/');
  if (slash == std::string::npos)
    return fileName;
  // The part before the last slash is taken without it, so the slash is added again. For a script
  // at "/main.as" the part is empty and the result is "/a.as".
  return scriptPath.substr(0, slash) + "/" + fileName;
}

// Gives back the reference taken for a think run over a script lesson. It can be called at any
// point of the run's life: with nothing held, or while a think run is active, it does nothing, and
// the lesson stays held until a later call.
void ReleaseHeldScriptLesson() {
  if (!g_heldLesson || CKelvanorDoc::IsThinking())
    return;
  // The global is emptied before Release, which may destroy the lesson if this was the last
  // reference, so it never points to a destroyed object.
  CScriptLesson *lesson = g_heldLesson;
  g_heldLesson = nullptr;
  lesson->Release();
}

// Binds in the functions stage alone and ignores the others. Each code must be paired with the
// function that posts this same code, as the row is found by the posted one.
void RegisterScriptRunControlFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  registrar.BindApiFunction(kThinkSteps, asFUNCTION(ScriptThinkSteps));
  registrar.BindApiFunction(kStartThink, asFUNCTION(ScriptStartThink));
  registrar.BindApiFunction(kSetRecordingType, asFUNCTION(ScriptSetRecordingType));
  // The form without a step count is bound to the function that adds the count of 1, the longer
  // form to the one that passes the script's count on.
  registrar.BindApiFunction(kStartRecording, asFUNCTION(ScriptStartRecordingEveryStep));
  registrar.BindApiFunction(kStartRecordingEvery, asFUNCTION(ScriptStartRecordingEvery));
  registrar.BindApiFunction(kStopRecording, asFUNCTION(ScriptStopRecording));
  registrar.BindApiFunction(kThinkLesson, asFUNCTION(ScriptThinkLesson));
  registrar.BindApiFunction(kThinkLessonChecked, asFUNCTION(ScriptThinkLessonChecked));
  registrar.BindApiFunction(kThinkLessonNaming, asFUNCTION(ScriptThinkLessonNaming));
  registrar.BindApiFunction(kTeachStep, asFUNCTION(ScriptTeachStep));
  registrar.BindApiFunction(kTeachSteps, asFUNCTION(ScriptTeachSteps));
  registrar.BindApiFunction(kTeachStepsChecked, asFUNCTION(ScriptTeachStepsChecked));
  registrar.BindApiFunction(kStartTeaching, asFUNCTION(ScriptStartTeaching));
  registrar.BindApiFunction(kStartTeachingChecked, asFUNCTION(ScriptStartTeachingChecked));
  registrar.BindApiFunction(kResetNet, asFUNCTION(ScriptResetNet));
  registrar.BindApiFunction(kResetThinkSteps, asFUNCTION(ScriptResetThinkSteps));
  registrar.BindApiFunction(kRandomizeNet, asFUNCTION(ScriptRandomizeNet));
  registrar.BindApiFunction(kSetThinkSpeed, asFUNCTION(ScriptSetThinkSpeed));
  registrar.BindApiFunction(kSetTeachSpeed, asFUNCTION(ScriptSetTeachSpeed));
  registrar.BindApiFunction(kActivateWeblink, asFUNCTION(ScriptActivateWeblink));
  registrar.BindApiFunction(kApplyInputAct, asFUNCTION(ScriptApplyInputAct));
  registrar.BindApiFunction(kResetLessonReps, asFUNCTION(ScriptResetLessonReps));
  registrar.BindApiFunction(kEnableScripted, asFUNCTION(ScriptEnableScriptedElements));
  registrar.BindApiFunction(kDisableScripted, asFUNCTION(ScriptDisableScriptedElements));
  registrar.BindApiFunction(kShotgun, asFUNCTION(ScriptShotgun));
  registrar.BindApiFunction(kEvaluateNetError, asFUNCTION(ScriptEvaluateNetError));
  // The template argument has to repeat the bound code, as it decides whether the weights row or
  // the thresholds row gets the values.
  registrar.BindApiFunction(kRandomizeWeights,
                            asFUNCTION(ScriptSetRandomizeMethod<kRandomizeWeights>));
  registrar.BindApiFunction(kRandomizeThresholds,
                            asFUNCTION(ScriptSetRandomizeMethod<kRandomizeThresholds>));
  registrar.BindApiFunction(kChooseSubNet, asFUNCTION(ScriptChooseSubNet));
  registrar.BindApiFunction(kEnableMultithreading, asFUNCTION(ScriptEnableMultithreading));
  // The three forms with a lesson object have codes and functions apart from those that think on
  // the editor's current lesson.
  registrar.BindApiFunction(kThinkScriptLesson, asFUNCTION(ScriptThinkScriptLesson));
  registrar.BindApiFunction(kThinkScriptLessonChecked, asFUNCTION(ScriptThinkScriptLessonChecked));
  registrar.BindApiFunction(kThinkScriptLessonNaming, asFUNCTION(ScriptThinkScriptLessonNaming));
}

// Fills the GUI side of the codes bound above. A row relies on the argument types and order of its
// posting function, so the two have to be changed together.
void AddScriptRunControlCommands(CScriptCommandTable &table) {
  table.Add(kThinkSteps, ThinkSteps);
  table.Add(kStartThink, StartThink);
  table.Add(kSetRecordingType, SetRecordingType);
  // The two forms share one operation; the short one passes a step count 1.
  table.Add(kStartRecording, StartRecording);
  table.Add(kStartRecordingEvery, StartRecording);
  table.Add(kStopRecording, StopRecording);
  table.Add(kThinkLesson, ThinkLesson);
  table.Add(kThinkLessonChecked, ThinkLessonChecked);
  table.Add(kThinkLessonNaming, ThinkLessonNaming);
  table.Add(kTeachStep, TeachStep);
  // The table takes functions with the dispatcher as their only parameter, so the forms that need
  // a check flag go through small rows that supply or read it.
  table.Add(kTeachSteps, TeachStepsPlain);
  table.Add(kTeachStepsChecked, TeachStepsChecked);
  table.Add(kStartTeaching, StartTeaching);
  table.Add(kStartTeachingChecked, StartTeachingChecked);
  table.Add(kResetNet, ResetNet);
  table.Add(kResetThinkSteps, ResetThinkSteps);
  table.Add(kRandomizeNet, RandomizeNet);
  table.Add(kSetThinkSpeed, SetThinkSpeed);
  table.Add(kSetTeachSpeed, SetTeachSpeed);
  table.Add(kActivateWeblink, ActivateWeblink);
  table.Add(kApplyInputAct, ApplyInputAct);
  table.Add(kResetLessonReps, ResetLessonReps);
  table.Add(kEnableScripted, EnableScriptedElements);
  table.Add(kDisableScripted, DisableScriptedElements);
  table.Add(kShotgun, Shotgun);
  table.Add(kEvaluateNetError, EvaluateNetError);
  table.Add(kRandomizeWeights, SetRandomizeWeights);
  table.Add(kRandomizeThresholds, SetRandomizeThresholds);
  table.Add(kChooseSubNet, ChooseSubNet);
  table.Add(kEnableMultithreading, EnableMultithreading);
  // These rows read the lesson from uint64 slot 0 and the flags from the bool slots, which are
  // numbered from 0 on their own.
  table.Add(kThinkScriptLesson, ThinkScriptLessonPlain);
  table.Add(kThinkScriptLessonChecked, ThinkScriptLessonChecked);
  table.Add(kThinkScriptLessonNaming, ThinkScriptLessonNaming);
}
