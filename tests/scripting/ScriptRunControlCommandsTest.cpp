// The script commands for think, teach, recording and the net error on the
// real engine, the dispatcher, the document and its teachers: a script
// teaches XOR and waits for the end, a timed wait during a long run leaves
// no signal behind, refused starts abort with their texts and leave no run
// and the net unchanged, the commands' effects and undo steps, a script
// lesson outlives the handle that the script let go while it is thought
// through, and the scripted elements switched on and off by scripts.

#include "ScriptCommandSupport.h"

#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "document/undo/CmdManager.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptedElements.h"
#include "scripting/commands/ScriptRunControlCommands.h"
#include "scripting/commands/ScriptRunControlWindows.h"
#include "training/GradientNets.h"
#include "training/NetErrorFunction.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using scriptcmd::AppendSelectedTeacher;
using scriptcmd::LoadXorProblem;
using scriptcmd::ScriptCommandTest;

/// The values of every link and neuron of \p net, in order.
std::vector<double> NetValues(CNeuronNet &net) {
  std::vector<double> values;
  for (CNeuron *neuron : net.GetNeurons()) {
    values.push_back(neuron->m_actThres);
    values.push_back(neuron->m_act);
  }
  for (CLink *link : net.GetLinks())
    values.push_back(link->GetValue());
  return values;
}

/// WebLink and the multithreading dialog, recorded.
class CRecordingRunControlWindows : public IScriptRunControlWindows {
public:
  void SetWeblinkActive(bool active) override {
    m_calls.push_back(active ? "weblink on" : "weblink off");
  }
  void RefreshMultithreadingDialog() override { m_calls.push_back("refresh mt"); }
  std::vector<std::string> m_calls;
};

class RunControlCommandTest : public ScriptCommandTest {
protected:
  RunControlCommandTest()
      : m_thinkWait(g_thinkWaitTime.load()), m_teachWait(g_teachWaitTime.load()),
        m_weights(g_weightRandomization), m_thresholds(g_thresholdRandomization),
        m_multithreading(GetMultiThreadingConfig()),
        m_summandKind(GetNetErrorFunction().m_summandKind.load()),
        m_netErrorFunc(GetNetErrorFunction().m_netErrorFunc.load()) {
    CScriptedElements &elements = GetScriptedElements();
    m_scriptedPath = elements.m_path;
    m_scriptedEnabled = elements.m_enabled;
    elements.SetWindows(&m_windows);
    m_doc->SetScriptedElementsPreparer([] { return PrepareScriptedElements(); });
    // The runs' threads post their ends to the program's first view: here
    // the test's thread takes them, pumped through the document's channel.
    m_channel.Attach([this](SAppMessage &message) {
      if (message.id == kPumpRunMessages)
        CMessageChannel::Default().Pump();
      else
        OnViewMessage(message);
    });
    CMessageChannel::Default().Attach([this](SAppMessage &message) { OnViewMessage(message); },
                                      [this] { m_channel.Post(kPumpRunMessages); });
  }
  ~RunControlCommandTest() override {
    StopRuns();
    // The teach thread, which may have run scripted functions, ends while
    // the engine is there to clean up after it.
    m_doc->TeacherManager().StopTeaching(true);
    CMessageChannel::Default().Detach();
    CScriptedElements &elements = GetScriptedElements();
    InstallScriptedElements(nullptr);
    elements.SetWindows(nullptr);
    elements.m_path = m_scriptedPath;
    elements.m_enabled = m_scriptedEnabled;
    g_thinkWaitTime.store(m_thinkWait);
    g_teachWaitTime.store(m_teachWait);
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    SetMultiThreadingConfig(m_multithreading);
    GetNetErrorFunction().m_summandKind.store(m_summandKind);
    GetNetErrorFunction().m_netErrorFunc.store(m_netErrorFunc);
  }

  /// Initialises the engine and installs the scripted elements on it.
  void SetUp() override {
    m_initialized = Initialize();
    ASSERT_TRUE(m_initialized);
    InstallScriptedElements(m_engine.get());
  }

  /// The message that asks the test's thread to pump the runs' messages.
  static constexpr unsigned kPumpRunMessages = WM_APP + 100;

  /// Runs \p body as main's body; T(text) traces text and ";".
  int RunBody(const std::string &body) {
    return Run("void T(const string &in s) { Trace(s + \";\"); }\nvoid main()\n{\n" + body +
               "\n}\n");
  }

  /// Stops a think or teach run as the menu commands do and waits for its
  /// end.
  void StopRuns() {
    if (CKelvanorDoc::IsTeaching())
      m_doc->StopTeacher();
    if (CKelvanorDoc::IsThinking())
      m_doc->StopThink();
    ASSERT_TRUE(PumpUntil([this] { return !m_doc->HasRunEndPending(); }));
  }

  /// The XOR problem on a 2-3-1 net; its lesson is the current (and the
  /// net-error) lesson, and the teacher list is the lone "RPROP".
  void PrepareXor() {
    LoadXorProblem(*m_doc, {2, 3, 1}, 11, 1.0);
    m_doc->TeacherManager().LoadTeacherFile();
  }

  /// XOR with a teacher whose target is never reached: a continuous run
  /// goes on until it is stopped.
  void PrepareEndlessTeaching() {
    PrepareXor();
    auto teacher = std::make_unique<CRPropTeacher>();
    teacher->m_targetNetError = -1.0;
    AppendSelectedTeacher(*m_doc, std::move(teacher));
  }

  std::vector<std::string> UndoNames() const { return GetCmdManager().GetUndoNames(); }

  uint32_t m_thinkWait;
  uint32_t m_teachWait;
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  CMultiThreadingConfig m_multithreading;
  int32_t m_summandKind;
  int32_t m_netErrorFunc;
  std::string m_scriptedPath;
  bool m_scriptedEnabled = false;
};

//===----------------------------------------------------------------------===//
// Teaching and waiting for the end
//===----------------------------------------------------------------------===//

TEST_F(RunControlCommandTest, AScriptTeachesXorToItsTargetAndWaitsForTheEnd) {
  PrepareXor();
  ASSERT_EQ(RunBody(R"(
  SelectTeacher("RPROP");
  TeacherSetting(TARGET_ERR, 0.01);
  StartTeaching();
  SleepExec();
  T("" + IsTeaching() + " " + (GetLastTeachResult() == TR_TARGET_NET_ERROR_REACHED));
  double e = GetNetError();
  T("" + (e >= 0 && e < 0.01));)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(RunTrace(), "false true;true;");
  EXPECT_EQ(m_doc->GetLastTeachResult(), TR_TARGET_NET_ERROR_REACHED);
  EXPECT_LT(m_doc->Net().GetNetError(), 0.01);
  EXPECT_FALSE(m_doc->HasRunEndPending()) << "the document has closed the run";
}

TEST_F(RunControlCommandTest, AnUnattendedRunGoesOnPastSuspendScriptWithANote) {
  ASSERT_TRUE(Initialize());
  m_runs->SetProgramUnattended(true); // "/S"
  ASSERT_TRUE(m_remote.QueueScript(WriteScript("suspends.as", "void main()\n"
                                                               "{\n"
                                                               "  SuspendScript();\n"
                                                               "  Trace(\"after\");\n"
                                                               "}\n")));
  ASSERT_TRUE(WaitForEnd());
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 4), "OK\r\n") << result;
  EXPECT_NE(result.find("Unattended run: the pause of SuspendScript was not shown; answered Resume."),
            std::string::npos)
      << result;
  EXPECT_NE(m_windows.m_trace.find("after"), std::string::npos) << m_windows.m_trace;
}

TEST_F(RunControlCommandTest, ATimedWaitDuringALongRunLeavesNoSignalForTheNextWait) {
  PrepareEndlessTeaching();
  const auto start = std::chrono::steady_clock::now();
  // Three steps of about 200 ms (the teachers also wait after each of the
  // four patterns): the run ends during the Sleep, whose wait its end notice
  // must not cut short.
  ASSERT_EQ(RunBody(R"(
  SetTeachSpeed(40);
  TeachStep(3);
  bool signalled = SleepExec(50);
  Sleep(1000);
  bool teaching = IsTeaching();
  SetTeachSpeed(0);
  T("" + signalled + " " + teaching);)"),
            SR_OK);
  const auto passed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(RunTrace(), "false false;");
  EXPECT_GE(passed, std::chrono::milliseconds(1050));
  EXPECT_EQ(m_doc->GetLastTeachResult(), TR_OK);
}

TEST_F(RunControlCommandTest, ARunEndsItsWaitAndItsEndIsHandledBeforeTheScriptGoesOn) {
  PrepareXor();
  // One teach step after the other: each SleepExec returns after the
  // document has closed the run, so the next start is never refused.
  ASSERT_EQ(RunBody(R"(
  for (int i = 0; i < 20; ++i) {
    TeachStep();
    SleepExec();
  }
  T("" + GetLastTeachResult() + " " + IsTeaching());
  ThinkSteps(3);
  SleepExec();
  T("" + IsThinking());)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(RunTrace(), "0 false;false;");
  EXPECT_FALSE(m_doc->HasRunEndPending());
}

//===----------------------------------------------------------------------===//
// Refusals
//===----------------------------------------------------------------------===//

struct SRunRefusal {
  const char *what;
  const char *script;
  int code;
  std::function<void(CScriptEngine &)> slots;
  /// Starts a run of its own (the net then changes anyway).
  bool runInSetup;
  const char *scriptText;
  const char *boxText;
  const char *caption;
};

TEST_F(RunControlCommandTest, RefusedStartsAbortWithTheirTextAndLeaveNoRunAndTheNet) {
  const SRunRefusal cases[] = {
      {"ThinkSteps(0)", "ThinkSteps(0);", ScriptApiCode("void ThinkSteps(uint count)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, false, "Number of think steps must be > 0!",
       "Number of think steps must be > 0!", "Script Error"},
      {"TeachStep(0)", "TeachStep(0);", ScriptApiCode("void TeachStep(uint stepCount)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, false, "Number of teach steps must be > 0!",
       "Number of teach steps must be > 0!", "Script Error"},
      {"TeachStep(0, false)", "TeachStep(0, false);",
       ScriptApiCode("void TeachStep(uint stepCount, bool checkNormRange)"),
       [](CScriptEngine &e) {
         e.SetUIntArg(0, 0);
         e.SetBoolArg(0, false);
       },
       false, "Number of teach steps must be > 0!", "Number of teach steps must be > 0!",
       "Script Error"},
      {"StartRecording(1, 0)", "StartRecording(1, 0);",
       ScriptApiCode("void StartRecording(uint lessonNum, uint stepCount)"),
       [](CScriptEngine &e) {
         e.SetUIntArg(0, 1);
         e.SetUIntArg(1, 0);
       },
       false, "Unable to start lesson recording: The lesson is not synchronized with the net!",
       "The lesson is not synchronized with the net!", "Error"},
      {"ActivateWeblink without WebLink", "ActivateWeblink(true);",
       ScriptApiCode("void ActivateWeblink(bool activate)"),
       [](CScriptEngine &e) { e.SetBoolArg(0, true); }, false, "Unable to Activate Web Link!",
       "Unable to Activate Web Link!", "Error"},
      {"ThinkSteps while teaching", "StartTeaching();\nThinkSteps(2);",
       ScriptApiCode("void ThinkSteps(uint count)"), [](CScriptEngine &e) { e.SetUIntArg(0, 2); },
       true, "Think process error: Teaching is currently in progress!",
       "Teaching is currently in progress!", "Think process error"},
      {"StartTeaching while teaching", "StartTeaching();\nStartTeaching();",
       ScriptApiCode("void StartTeaching()"), nullptr, true,
       "Teach process error: 'Teach Lesson' can not be performed because teach process is "
       "already in progress!",
       "Teach process is already in progress!", "Teach process error"},
      {"TeachStep while thinking", "StartThink();\nTeachStep();", ScriptApiCode("void TeachStep()"),
       nullptr, true, "Unable to start teacher because Think process already in progress!",
       "You must stop the current Think process before to start the teacher!", "Error"},
      {"EnableScriptedElements while teaching", "StartTeaching();\nEnableScriptedElements(\"a.as\");",
       ScriptApiCode("bool EnableScriptedElements(const string &in scriptFile)"),
       [](CScriptEngine &e) { e.SetStringArg(0, "a.as"); }, true,
       "Unable to enable Scripted Elements: Teach or Think process is currently running!",
       "Unable to enable Scripted Elements: Teach or Think process is currently running!", "Error"},
      {"DisableScriptedElements while thinking", "StartThink();\nDisableScriptedElements();",
       ScriptApiCode("void DisableScriptedElements()"), nullptr, true,
       "Unable to disable Scripted Elements: Teach or Think process is currently running!",
       "Unable to disable Scripted Elements: Teach or Think process is currently running!", "Error"},
  };
  for (const SRunRefusal &c : cases) {
    SCOPED_TRACE(c.what);
    PrepareEndlessTeaching();
    m_windows.m_trace.clear();
    const std::vector<double> before = NetValues(m_doc->Net());
    const size_t boxesBefore = m_ui.GetBoxes().size();
    ASSERT_EQ(RunBody(c.script + std::string("\nT(\"not refused\");")), SR_COMMAND_ABORT);
    EXPECT_NE(m_windows.m_trace.find(std::string("Details: ") + c.scriptText + "\n"),
              std::string::npos)
        << m_windows.m_trace;
    EXPECT_EQ(m_windows.m_trace.find("not refused"), std::string::npos);
    EXPECT_EQ(m_ui.GetBoxes().size(), boxesBefore) << "a script gets no box";
    if (!c.runInSetup) {
      EXPECT_FALSE(m_doc->HasRunEndPending()) << "no run started";
      EXPECT_EQ(NetValues(m_doc->Net()), before) << "the net is unchanged";
    }

    // Without a script the same command shows the box.
    ExpectBoxWithoutScript(c.code, c.slots, c.boxText, c.caption);
    StopRuns();
  }
}

TEST_F(RunControlCommandTest, NoTeacherIsDeletedWhileItTeachesOrNamedAfterwards) {
  PrepareEndlessTeaching();
  // Selecting reads the list again: refused while the run goes on.
  ASSERT_EQ(RunBody("StartTeaching();\nSelectTeacher(\"RPROP\");\nT(\"not refused\");"),
            SR_COMMAND_ABORT);
  EXPECT_TRUE(Traced("Details: Select teacher error: Unable to select teacher RPROP!\n"));
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());
  StopRuns();
  CTeacherManager &manager = m_doc->TeacherManager();
  EXPECT_GE(manager.GetTeachInstanceCount(), 1u) << "the last run's teacher";
  // Once the list is read again, no instance names a deleted teacher; a
  // stop before the next run has set its instances up finds none.
  ASSERT_EQ(RunBody(R"(
  SelectTeacher("RPROP");
  StartTeaching();
  StopTeaching();
  T("" + IsTeaching());)"),
            SR_OK);
  EXPECT_EQ(RunTrace(), "false;");
  manager.LoadTeacherFile();
  EXPECT_EQ(manager.GetTeachInstanceCount(), 0u);
}

//===----------------------------------------------------------------------===//
// What the commands do
//===----------------------------------------------------------------------===//

TEST_F(RunControlCommandTest, ApplyInputActSetsTheNormalisedValueAsOneSetActivationStep) {
  PrepareXor();
  std::vector<CNeuron *> inputs;
  m_doc->Net().GetInputLayer().SortIntoGrid(inputs);
  ASSERT_EQ(inputs.size(), 2u);
  CNeuron &first = *inputs[0];
  first.m_useNormalization = true;
  first.m_normRangeLow = 0.0;
  first.m_normRangeHigh = 10.0;
  first.SetActivation(0.25, true);
  const double expected = first.NormalizeValue(5.0);
  ASSERT_NE(expected, 5.0);
  const double other = inputs[1]->m_act;
  const size_t undoBefore = UndoNames().size();

  ASSERT_EQ(RunBody(R"(
  T("" + ApplyInputAct(1, 5.0) + " " + ApplyInputAct(0, 1.0) + " " + ApplyInputAct(3, 1.0));
  double act = 0;
  GetInputAct(1, act);
  T("" + act);)"),
            SR_OK);
  EXPECT_EQ(RunTrace(), "true false false;5;");
  EXPECT_DOUBLE_EQ(first.DenormalizeValue(first.m_act), 5.0);
  EXPECT_DOUBLE_EQ(first.m_act, expected);
  EXPECT_EQ(inputs[1]->m_act, other);
  const std::vector<std::string> undo = UndoNames();
  ASSERT_EQ(undo.size(), undoBefore + 1) << "one step";
  EXPECT_EQ(undo.front(), "Set Activation");
  m_doc->OnUndo();
  EXPECT_DOUBLE_EQ(first.m_act, 0.25);
}

TEST_F(RunControlCommandTest, CommandsSetSpeedsCountersRandomisationAndSwitches) {
  PrepareXor();
  CRecordingRunControlWindows windows;
  m_dispatcher->SetRunControlWindows(&windows);
  CMultiThreadingConfig config = GetMultiThreadingConfig();
  config.m_enabled = true;
  config.m_lessonBasedEnabled = true;
  SetMultiThreadingConfig(config);
  g_lessonRepCounter.store(5);
  m_doc->Net().ResetThinkStepCount();

  ASSERT_EQ(RunBody(R"(
  SetThinkSpeed(20);
  SetTeachSpeed(30);
  T("" + SetRandomizeMethodWeights(RM_GAUSS, -1.0, 0.0) + " " +
    SetRandomizeMethodWeights(RM_RANDOM, 0.5, 0.25) + " " +
    SetRandomizeMethodThresholds(RM_GAUSS, 0.2, -0.1) + " " +
    SetRandomizeMethodThresholds(ERandomizeMethod(2), 0.2, 0.0));
  T("" + EnableMultithreading(false, true));
  T("" + EnableMultithreading(true, false));
  T("" + ChooseSubNet("") + " " + ChooseSubNet("no such relation"));
  ActivateWeblink(true);
  ActivateWeblink(false);
  ResetLessonReps();
  ThinkSteps(2);
  SleepExec();
  ResetThinkSteps();)"),
            SR_OK);
  EXPECT_EQ(RunTrace(), "false true true false;false;true;true false;");
  EXPECT_EQ(g_thinkWaitTime.load(), 20u);
  EXPECT_EQ(g_teachWaitTime.load(), 30u);
  EXPECT_EQ(g_weightRandomization.m_method, RM_RANDOM);
  EXPECT_EQ(g_weightRandomization.m_range, 0.5);
  EXPECT_EQ(g_weightRandomization.m_offset, 0.25);
  EXPECT_EQ(g_thresholdRandomization.m_method, RM_GAUSS);
  EXPECT_EQ(g_thresholdRandomization.m_range, 0.2);
  EXPECT_EQ(g_thresholdRandomization.m_offset, -0.1);
  EXPECT_TRUE(GetMultiThreadingConfig().m_enabled);
  EXPECT_FALSE(GetMultiThreadingConfig().m_lessonBasedEnabled);
  EXPECT_EQ(windows.m_calls,
            (std::vector<std::string>{"refresh mt", "weblink on", "weblink off"}));
  EXPECT_EQ(g_lessonRepCounter.load(), 0u);
  EXPECT_EQ(m_doc->Net().GetThinkStepCount(), 0u);
  EXPECT_EQ(m_doc->m_stepPaneMode, 0) << "the step pane shows think steps";

  // A think wait beyond the dialog's limit is the limit.
  ASSERT_EQ(RunBody("SetThinkSpeed(4000000000);"), SR_OK);
  EXPECT_EQ(g_thinkWaitTime.load(), CKelvanorDoc::kMaxThinkWaitMs);
  m_dispatcher->SetRunControlWindows(nullptr);
}

TEST_F(RunControlCommandTest, NetCommandsChangeTheNetAsRecordedSteps) {
  PrepareXor();
  m_doc->Net().ResetThinkStepCount();
  const std::vector<double> before = NetValues(m_doc->Net());
  const size_t undoBefore = UndoNames().size();
  ASSERT_EQ(RunBody(R"(
  RandomizeNet();
  Shotgun();
  EvaluateNetError();
  ResetThinkSteps();
  ThinkSteps(3);
  SleepExec();
  ResetNet();)"),
            SR_OK);
  EXPECT_EQ(m_doc->Net().GetThinkStepCount(), 3u);
  EXPECT_NE(NetValues(m_doc->Net()), before);
  for (CNeuron *neuron : m_doc->Net().GetNeurons())
    EXPECT_EQ(neuron->m_act, 0.0) << "reset";
  EXPECT_GE(m_doc->Net().GetNetError(), 0.0) << "evaluated";
  const std::vector<std::string> undo = UndoNames();
  ASSERT_GT(undo.size(), undoBefore);
  std::vector<std::string> added(undo.begin(), undo.begin() + long(undo.size() - undoBefore));
  EXPECT_EQ(added, (std::vector<std::string>{"Reset Net", "THINK",
                                             "Changes during THINK (Net Error Evaluation)",
                                             "Shotgun", "Randomize Net"}));
}

TEST_F(RunControlCommandTest, ThinkingThroughLessonsAndRecording) {
  PrepareXor();
  CLessonEditor &editor = m_doc->LessonEditor();
  editor.InitWindowState();
  m_doc->Net().ResetThinkStepCount();
  // The script lets go of its lesson while the run goes through it.
  ASSERT_EQ(RunBody(R"(
  ThinkLesson();
  SleepExec();
  ThinkLesson(false, true);
  SleepExec();
  Lesson@ l = Lesson(2, 1, 3);
  l.NamesFromNet();
  l.SetInput(1, 0, 1.0);
  ThinkLesson(l, false);
  @l = null;
  SleepExec();)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_TRUE(editor.GetCurrentLesson()->AreCurrentOutputsValid());
  // Every run counts its own steps: the last one went through the script's
  // lesson of three patterns. (A continuous run, below, steps as often as
  // the machine lets it in its 20 ms, so its count says nothing.)
  EXPECT_EQ(m_doc->Net().GetThinkStepCount(), 3u);
  ASSERT_EQ(RunBody(R"(
  SetRecordingType(RT_OUT);
  SetRecordingType(ERecType(7));
  StartRecording(1);
  StartRecording(1, 4);
  StopRecording();
  StartThink();
  Sleep(20);
  StopThink();
  T("" + IsThinking());)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(RunTrace(), "false;");
  EXPECT_EQ(editor.GetRecordingType(), RT_OUT);
  EXPECT_EQ(editor.GetRecordInterval(), 4);
  EXPECT_FALSE(editor.IsRecording());
  ReleaseHeldScriptLesson();
}

//===----------------------------------------------------------------------===//
// Scripted elements
//===----------------------------------------------------------------------===//

TEST_F(RunControlCommandTest, ScriptsSwitchScriptedElementsOnFromTheirFolderAndOff) {
  WriteScript("elements.as", "double CalculateNetError(double sum, uint count) { return sum; }\n");
  WriteScript("broken.as", "double CalculateNetError(double sum, uint count) { return ; }\n");
  CScriptedElements &elements = GetScriptedElements();
  ASSERT_EQ(RunBody(R"(
  T("" + EnableScriptedElements("elements.as"));)"),
            SR_OK);
  EXPECT_EQ(RunTrace(), "true;");
  EXPECT_EQ(elements.m_path, (m_folder / "elements.as").string());
  EXPECT_TRUE(elements.m_enabled);
  EXPECT_TRUE(elements.HasNetErrorFunction());
  EXPECT_FALSE(elements.HasSummandFunction());

  m_windows.m_trace.clear();
  ASSERT_EQ(RunBody(R"(
  T("" + EnableScriptedElements("broken.as"));)"),
            SR_OK);
  EXPECT_NE(m_windows.m_trace.find("Errors in compiling scripted elements:\n"), std::string::npos)
      << m_windows.m_trace;
  EXPECT_NE(m_windows.m_trace.find("false;"), std::string::npos);
  EXPECT_FALSE(elements.m_enabled);
  EXPECT_FALSE(elements.HasNetErrorFunction());

  ASSERT_EQ(RunBody(R"(
  EnableScriptedElements("elements.as");
  DisableScriptedElements();)"),
            SR_OK);
  EXPECT_FALSE(elements.m_enabled);
  EXPECT_EQ(ScriptedElementsPathForScript("/a/b.as", "/s/main.as"), "/a/b.as");
  EXPECT_EQ(ScriptedElementsPathForScript("b.as", "/s/main.as"), "/s/b.as");
  EXPECT_EQ(ScriptedElementsPathForScript("b.as", "main.as"), "b.as");
}

TEST_F(RunControlCommandTest, ATeachStartCompilesTheScriptedElementsAndTeachesWithThem) {
  PrepareXor();
  const std::string path =
      WriteScript("elements.as", "int calls = 0;\n"
                                 "double CalculateNetError(double sum, uint count)\n"
                                 "{\n  ++calls;\n  return 1000 + calls;\n}\n");
  CScriptedElements &elements = GetScriptedElements();
  elements.m_path = path;
  elements.m_enabled = true;
  GetNetErrorFunction().m_netErrorFunc.store(NET_ERR_USR);
  ASSERT_EQ(RunBody("TeachStep(2);\nSleepExec();\nT(\"\" + GetLastTeachResult());"), SR_OK);
  EXPECT_EQ(RunTrace(), "0;");
  // Compiled afresh at the start: the globals count from 0 in each run.
  EXPECT_GT(m_doc->Net().GetNetError(), 1000.0);
  EXPECT_LT(m_doc->Net().GetNetError(), 1010.0);

  // A file that does not compile refuses the start.
  elements.m_path = WriteScript("broken.as", "this is no script");
  m_windows.m_trace.clear();
  ASSERT_EQ(RunBody("TeachStep();"), SR_COMMAND_ABORT);
  EXPECT_NE(m_windows.m_trace.find("Teach process error: Unable to compile scripted elements file!"),
            std::string::npos)
      << m_windows.m_trace;
  EXPECT_FALSE(m_doc->HasRunEndPending());
}

TEST_F(RunControlCommandTest, AScriptedSummandsExceptionIsInTheTeachRunsErrorReport) {
  PrepareXor();
  CScriptedElements &elements = GetScriptedElements();
  elements.m_path = WriteScript("elements.as",
                                "double Deeper(double d) { return Deeper(d + 1) + 1; }\n"
                                "double CalculateNetErrorSummand(double a, double t, uint n)\n"
                                "{\n  return Deeper(a);\n}\n");
  elements.m_enabled = true;
  GetNetErrorFunction().m_summandKind.store(PATT_SUM_USR);
  RunBody("TeachStep(1);\nSleepExec();\nT(\"\" + GetLastTeachResult());");
  EXPECT_NE(m_windows.m_trace.find("Scripted function to calculate a net error summand failed"),
            std::string::npos)
      << m_windows.m_trace;
  EXPECT_NE(m_windows.m_trace.find("Reason: Stack overflow in double Deeper(double) at line 1"),
            std::string::npos)
      << m_windows.m_trace;
}

/// The scripted elements' port, counting the calls that began.
class CCountingScriptedElementsPort final : public IScriptedElementsPort {
public:
  explicit CCountingScriptedElementsPort(IScriptedElementsPort &port) : m_port(port) {}
  bool IsEnabled() const override { return m_port.IsEnabled(); }
  bool HasSummandFunction() const override { return m_port.HasSummandFunction(); }
  bool HasNetErrorFunction() const override { return m_port.HasNetErrorFunction(); }
  bool CallSummand(double activation, double target, uint32_t outNeuronNum,
                   double &result) override {
    m_calls.fetch_add(1);
    return m_port.CallSummand(activation, target, outNeuronNum, result);
  }
  bool CallNetError(double errorSum, uint32_t summandCount, double &result) override {
    m_calls.fetch_add(1);
    return m_port.CallNetError(errorSum, summandCount, result);
  }
  void StopRunningCalls() override { m_port.StopRunningCalls(); }
  void ResumeCalls() override { m_port.ResumeCalls(); }
  uint64_t GetRunningCall() const override { return m_port.GetRunningCall(); }

  std::atomic<int> m_calls{0};

private:
  IScriptedElementsPort &m_port;
};

/// A scripted function that never returns, in use by the net error function.
struct SEndlessFunction {
  const char *name;
  const char *script;
  bool summand; ///< the pattern summand, else the net error
};

const SEndlessFunction kEndlessFunctions[] = {
    {"summand",
     "double CalculateNetErrorSummand(double activation, double target, uint n)\n"
     "{\n  while (true) {}\n  return 0;\n}\n",
     true},
    {"net error", "double CalculateNetError(double sum, uint count)\n{\n  while (true) {}\n  return sum;\n}\n",
     false},
};

/// A teach run of the XOR net whose scripted function \p endless never
/// returns; the run's teach thread is in it when the test begins. A
/// watchdog stops the function after kWatchdogSeconds, so that a thread that
/// waits for it for ever fails the test instead of holding it.
class CEndlessTeachRun {
public:
  static constexpr int kWatchdogSeconds = 60;

  CEndlessTeachRun(CKelvanorDoc &doc, const std::string &path, const SEndlessFunction &endless)
      : m_doc(doc), m_elements(GetScriptedElements()), m_counting(m_elements) {
    m_elements.m_path = path;
    m_elements.m_enabled = true;
    if (endless.summand)
      GetNetErrorFunction().m_summandKind.store(PATT_SUM_USR);
    else
      GetNetErrorFunction().m_netErrorFunc.store(NET_ERR_USR);
    SetScriptedElementsPort(&m_counting);
    m_watchdog = std::thread([this] {
      if (!m_done.Wait(kWatchdogSeconds * 1000)) {
        m_fired.store(true);
        m_elements.StopRunningCalls();
      }
    });
  }
  /// Whatever ends the test, the teach thread ends before the counting port.
  ~CEndlessTeachRun() {
    m_done.Set();
    m_watchdog.join();
    m_elements.StopRunningCalls();
    m_doc.TeacherManager().StopTeaching(true);
    SetScriptedElementsPort(&m_elements);
  }
  /// Whether the watchdog had to stop the function.
  bool WatchdogFired() const { return m_fired.load(); }
  /// Starts the run and waits until its thread is in the function.
  bool Start() {
    if (!m_doc.StartTeacher(false, true, 0))
      return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_counting.m_calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    return m_counting.m_calls.load() > 0 && CKelvanorDoc::IsTeaching();
  }

private:
  CKelvanorDoc &m_doc;
  CScriptedElements &m_elements;
  CCountingScriptedElementsPort m_counting;
  CEvent m_done{CEvent::manualReset};
  std::atomic<bool> m_fired{false};
  std::thread m_watchdog;
};

/// The XOR net's teach runs whose scripted functions never return.
class EndlessRunTest : public RunControlCommandTest {
protected:
  /// The teach run of \p endless, its thread in the function; null when it
  /// did not get there.
  std::unique_ptr<CEndlessTeachRun> StartEndlessRun(const SEndlessFunction &endless) {
    PrepareXor();
    GetNetErrorFunction().ResetToDefaults();
    auto run =
        std::make_unique<CEndlessTeachRun>(*m_doc, WriteScript("endless.as", endless.script), endless);
    return run->Start() ? std::move(run) : nullptr;
  }
};

TEST_F(EndlessRunTest, ACommandThatNeedsTheRunsStepAbortsAScriptedFunctionThatNeverReturns) {
  for (const SEndlessFunction &endless : kEndlessFunctions) {
    SCOPED_TRACE(endless.name);
    const std::unique_ptr<CEndlessTeachRun> endlessRun = StartEndlessRun(endless);
    ASSERT_TRUE(endlessRun) << "the teach thread is not held in the scripted function";
    const CEndlessTeachRun &run = *endlessRun;
    // The command's common end reads the net between two steps: the call
    // that never returns is aborted, which fails the run, and the script
    // (which would go on for ever) ends with the run's failure. A hang is
    // caught by the bound.
    m_windows.m_trace.clear();
    ASSERT_TRUE(Start("void main() { SelectLesson(1); Trace(\"selected\"); while (true) Sleep(10); }"));
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_results.back(), SR_COMMAND_ABORT);
    ASSERT_TRUE(PumpUntil([this] { return !m_doc->HasRunEndPending(); }));
    EXPECT_EQ(m_doc->GetLastTeachResult(), endless.summand ? TR_SUMMAND_SCRIPT_FAILED
                                                            : TR_NET_ERROR_SCRIPT_FAILED);
    EXPECT_TRUE(Traced("Details: Teacher Error: Scripted function to calculate"))
        << m_windows.m_trace;
    EXPECT_FALSE(run.WatchdogFired()) << "the command waited for the function";
  }
}

TEST_F(EndlessRunTest, StoppingATeachRunAbortsAScriptedFunctionThatNeverReturns) {
  for (const SEndlessFunction &endless : kEndlessFunctions) {
    SCOPED_TRACE(endless.name);
    const std::unique_ptr<CEndlessTeachRun> endlessRun = StartEndlessRun(endless);
    ASSERT_TRUE(endlessRun) << "the teach thread is not held in the scripted function";
    const CEndlessTeachRun &run = *endlessRun;
    const size_t boxes = m_ui.GetBoxes().size();
    m_doc->StopTeacher();
    // Aborted after its grace; a hang is caught by the bound.
    ASSERT_TRUE(PumpUntil([this] { return !m_doc->HasRunEndPending(); }));
    // A stop the user asked for is no failure of the script.
    EXPECT_EQ(m_doc->GetLastTeachResult(), TR_OK);
    EXPECT_EQ(m_ui.GetBoxes().size(), boxes) << "no failure is reported";
    EXPECT_FALSE(run.WatchdogFired()) << "the stop did not end the function";
  }
}

} // namespace
