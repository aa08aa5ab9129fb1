// The script commands for lessons and patterns on the real engine, the
// dispatcher and the document's lesson editor: one table of refusals (the
// script's abort text, and without a script the box), the shortcuts while
// the editor's display updating is off, the commands' effects, and script
// lessons copied into the editor and between them and the net.

#include "ScriptCommandSupport.h"

#include "support/FileSizeLimit.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/commands/ScriptLessonOperations.h"
#include "support/FileSizeLimit.h"
#include "support/NetBuilder.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using scriptcmd::PrepareEndlessTeaching;
using scriptcmd::ScriptCommandTest;

// Fixture of the lesson command tests. A test feeds commands to RunBody as script text and then
// reads the outcome from the document's own lesson editor, so what a script reports and what it
// really changed are checked apart. The helpers work on whichever lesson is current at the time of
// the call.
class LessonCommandTest : public ScriptCommandTest {
protected:
  CLessonEditor &Editor() { return m_doc->LessonEditor(); }
  // Looked up anew at each call, so after a script has selected another lesson this is that other
  // lesson. A reference kept from before still means the old one.
  CLesson &Current() { return *Editor().GetCurrentLesson(); }

  /// Runs \p body as main's body; the run's result.
  /// Runs \p body as main's body; the run's result. T(text) traces text
  /// and ";".
  int RunBody(const std::string &body) {
    // The body sits inside main, so it can hold statements but no functions of its own. Because T
    // ends each text with ";", several traces can be checked with one search that also fixes their
    // order, such as "3;2;1;".
    return Run("void T(const string &in s) { Trace(s + \";\"); }\nvoid main()\n{\n" + body +
               "\n}\n");
  }

  /// Gives the current lesson \p inputs inputs, \p outputs outputs and
  /// \p patterns patterns whose values tell them apart; pattern 0 selected.
  void FillCurrent(size_t inputs, size_t outputs, int64_t patterns) {
    // Clears first, so nothing of the lesson's earlier shape remains. Input i of pattern p gets p
    // * 10 + i, so pattern 2 has 20 and 21 in its first two inputs. The values are unique for up
    // to 10 inputs; with 11, input 10 of pattern 0 would equal input 0 of pattern 1. Outputs get
    // no value here.
    CLesson &lesson = Current();
    lesson.Clear();
    lesson.SetInputCount(inputs);
    lesson.SetOutputCount(outputs);
    lesson.SetSize(patterns);
    for (int64_t p = 0; p < patterns; ++p)
      for (size_t i = 0; i < inputs; ++i)
        lesson.GetPattern(p)->SetInput(int64_t(i), double(p) * 10.0 + double(i));
    // Pattern indices start at 0 in the engine, and -1 stands for no selection, which is what a
    // lesson without patterns needs.
    lesson.SetCurrentPattern(patterns > 0 ? 0 : -1);
  }

  /// Stops a teach run the way its menu command does and waits for its end.
  void StopTeaching() {
    // Makes the call harmless when nothing is being taught, so the refusal loop can make it before
    // every case.
    if (!CKelvanorDoc::IsTeaching())
      return;
    m_doc->StopTeacher();
    // The wait is bounded, so a run that does not end fails the test and does not hang it. ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_TRUE(m_doc->WaitForRuns(5000));
  }

  /// A net of inputs "a" and "b" and output "out", as XOR's shape.
  void BuildNet() {
    CLayeredNet xor2({2, 2, 1}, AF_LOGISTIC, 7, 1.0);
    m_doc->Net().CopyFrom(xor2.m_net, true);
    m_doc->Net().AnalyseStructure(nullptr, false);
    m_doc->UpdateSelection();
  }
};

//===----------------------------------------------------------------------===//
// Refusals
//===----------------------------------------------------------------------===//

struct SLessonRefusal {
  // Shown by SCOPED_TRACE when a check fails, since the cases share the same lines of code.
  const char *what;
  /// The script's statements (the last one is refused).
  const char *script;
  /// The command and its slots without a script (after the script's run).
  int code;
  // Puts the arguments where the command expects them when no script call has filled them. Null
  // for commands without arguments.
  std::function<void(CScriptEngine &)> slots;
  // Brings the document into the state that causes the refusal. Null where the state made by the
  // loop is enough.
  std::function<void(CKelvanorDoc &)> setup;
  // Expected after "Details: " in the trace. These are plain pointers, so a text put together at
  // run time must live in a string that outlasts the table.
  const char *scriptText;
  const char *boxText;
  const char *caption;
};

// Every case is refused twice from one setup: first as the last statement of a script, then as a
// bare command with its slots filled by hand. The setup is not repeated in between, so the
// script's run must leave the document in a state that still causes the refusal.
TEST_F(LessonCommandTest, EachRefusalAbortsWithItsTextAndWithoutAScriptShowsItsBox) {
  auto twoLessons = [](CKelvanorDoc &doc) { doc.LessonEditor().SetLessonCount(2, false); };
  auto emptyLesson = [](CKelvanorDoc &doc) { doc.LessonEditor().GetCurrentLesson()->Clear(); };
  auto teachingWithCapture = [](CKelvanorDoc &doc) {
    PrepareEndlessTeaching(doc);
    // Lesson 2 has to exist, so that the number asked for is valid and the refusal can come only
    // from teaching with the capture option on.
    doc.LessonEditor().SetLessonCount(2, false);
    doc.SetCaptureBestNet(true);
    // An ASSERT in a lambda ends just the lambda. If the teacher does not start, the failure is
    // recorded and the case still runs on.
    ASSERT_TRUE(doc.StartTeacher(false, true, 0));
  };
  // The cases with updating off switch it off here and again in their script, so that the bare
  // command, too, meets an editor with its updating off.
  auto updatesOff = [](CKelvanorDoc &doc) { doc.LessonEditor().EnableUpdate(false); };
  // Kept as a named string because the table stores its c_str(); a temporary would be gone before
  // the loop reads it. The text names both the number asked for and the number of lessons, 3 and 2
  // here.
  const std::string missing =
      "Access to active lesson: The requested lesson number 3 is not available!\r\n"
      "Number of lessons in Lesson Editor: 2";
  // The numbers sit right at the limits of what the loop prepares: with 10 inputs and 10 outputs
  // column 11 is the first one missing, and with 1 pattern so is pattern 2. Likewise 0x80000000 is
  // 2147483648, one more than the largest count allowed, and 0xFFFFFFFF would be -1 if it were
  // taken as a signed number.
  const SLessonRefusal cases[] = {
      {"SelectLesson(0)", "SelectLesson(0);", ScriptApiCode("void SelectLesson(uint number)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, twoLessons,
       "Access to active lesson: Lesson number can not be 0!", "Lesson number can not be 0!",
       "Error in access to active lesson"},
      {"SelectLesson(3) of 2", "SelectLesson(3);", ScriptApiCode("void SelectLesson(uint number)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 3); }, twoLessons, missing.c_str(),
       "The requested lesson is not available!", "Error in access to active lesson"},
      {"SelectNetErrLesson during teaching with capture on", "SelectNetErrLesson(2);",
       ScriptApiCode("void SelectNetErrLesson(uint number)"), [](CScriptEngine &e) { e.SetUIntArg(0, 2); },
       teachingWithCapture,
       "Not allowed to change net error lesson during teaching: Option <Teach><Capture best net "
       "on stock> is enabled!",
       "Option <Teach><Capture Best Net on Stock> is enabled!",
       "Not allowed to change net error lesson during teaching"},
      {"SetPatternInput(0, x) with updating on", "SetPatternInput(0, 1.5);",
       ScriptApiCode("void SetPatternInput(uint inColumnNum, double value)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, nullptr,
       "Access to active pattern: Column number must be > 0!", "Column number must be > 0!",
       "Error in access to active pattern"},
      {"SetPatternInput(0, x) with updating off",
       "EnableLessonEditorUpdate(false); SetPatternInput(0, 1.5);",
       ScriptApiCode("void SetPatternInput(uint inColumnNum, double value)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, updatesOff,
       "Access to active pattern: Column number must be > 0!", "Column number must be > 0!",
       "Error in access to active pattern"},
      {"SetPatternInput of a missing column with updating off",
       "EnableLessonEditorUpdate(false); SetPatternInput(11, 1.5);",
       ScriptApiCode("void SetPatternInput(uint inColumnNum, double value)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 11); }, updatesOff,
       "Access to active pattern: The requested input column is not available!",
       "The requested input column is not available!", "Error in access to active pattern"},
      {"SetPatternInput without a selected pattern with updating off",
       "EnableLessonEditorUpdate(false); SetPatternInput(1, 1.5);",
       ScriptApiCode("void SetPatternInput(uint inColumnNum, double value)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 1); },
       [](CKelvanorDoc &doc) {
         // Without a pattern even column 1 cannot be reached, and the command answers with the
         // same text as for a column beyond the last one.
         doc.LessonEditor().GetCurrentLesson()->Clear();
         doc.LessonEditor().EnableUpdate(false);
       },
       "Access to active pattern: The requested input column is not available!",
       "The requested input column is not available!", "Error in access to active pattern"},
      {"SetLessonOutputName of a missing column", "SetLessonOutputName(11, \"x\");",
       ScriptApiCode("void SetLessonOutputName(uint outColumnNum, const string &in name)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 11); }, nullptr,
       "Access to active pattern: The requested output column is not available!",
       "The requested output column is not available!", "Error in access to active pattern"},
      {"SelectPattern(0) with updating off", "EnableLessonEditorUpdate(false); SelectPattern(0);",
       ScriptApiCode("void SelectPattern(uint number)"), [](CScriptEngine &e) { e.SetUIntArg(0, 0); },
       updatesOff, "Access to active pattern: Pattern number can not be 0!",
       "Pattern number can not be 0!", "Error in access to active pattern"},
      {"SelectPattern(2) of 1", "SelectPattern(2);", ScriptApiCode("void SelectPattern(uint number)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 2); }, nullptr,
       "Access to active pattern: The requested pattern is not available\r\nin the currently "
       "active lesson!",
       "The requested pattern is not available!", "Error in access to active pattern"},
      {"ApplyPattern on an empty lesson", "ApplyPattern();", ScriptApiCode("void ApplyPattern()"), nullptr,
       emptyLesson, "Error in applying input pattern: The current lesson is empty!",
       "The current lesson is empty!", "Error in applying input pattern"},
      {"ApplyPattern of a lesson that does not fit the net", "ApplyPattern();",
       ScriptApiCode("void ApplyPattern()"), nullptr,
       [](CKelvanorDoc &doc) {
         // A single input neuron and no output cannot match the lesson of 10 inputs and 10
         // outputs. The structure is analysed after the neuron is in place, so that the net's
         // inputs are known when the command compares them.
         CNetBuilder(doc.Net()).Neuron(NT_INPUT, "lonely", CPoint(100, 100));
         doc.Net().AnalyseStructure(nullptr, false);
       },
       "Error in applying input pattern: The data in the editor is not synchronized with the net!",
       "The data in the editor is not synchronized with the net!",
       "Error in applying input pattern"},
      {"SetLessonCount(0)", "SetLessonCount(0);", ScriptApiCode("void SetLessonCount(uint count)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0); }, nullptr,
       "Invalid lesson count: Lesson count can not be 0!", "Lesson count can not be 0!",
       "Error in setting lesson count"},
      // Counts above the largest the editor holds fail with the reason.
      {"SetLessonCount(0x80000000)", "SetLessonCount(0x80000000);",
       ScriptApiCode("void SetLessonCount(uint count)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0x80000000u); }, nullptr,
       "Invalid lesson count: Lesson count can not be above 2147483647!",
       "Lesson count can not be above 2147483647!", "Error in setting lesson count"},
      {"SetLessonSize(0x80000000)", "SetLessonSize(0x80000000);",
       ScriptApiCode("void SetLessonSize(uint size)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0x80000000u); }, nullptr,
       "Invalid lesson size: Lesson size can not be above 2147483647!",
       "Lesson size can not be above 2147483647!", "Error in setting lesson size"},
      {"SetLessonInputCount(0xFFFFFFFF)", "SetLessonInputCount(0xFFFFFFFF);",
       ScriptApiCode("void SetLessonInputCount(uint count)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0xFFFFFFFFu); }, nullptr,
       "Invalid input count: Input count can not be above 2147483647!",
       "Input count can not be above 2147483647!", "Error in setting lesson input count"},
      {"SetLessonOutputCount(0xFFFFFFFF)", "SetLessonOutputCount(0xFFFFFFFF);",
       ScriptApiCode("void SetLessonOutputCount(uint count)"),
       [](CScriptEngine &e) { e.SetUIntArg(0, 0xFFFFFFFFu); }, nullptr,
       "Invalid output count: Output count can not be above 2147483647!",
       "Output count can not be above 2147483647!", "Error in setting lesson output count"},
      {"DeletePattern on an empty lesson", "DeletePattern();", ScriptApiCode("void DeletePattern()"), nullptr,
       emptyLesson,
       "Deletion of active pattern: No pattern to delete\r\nin the currently active lesson!",
       "No pattern to delete!", "Error in deleting active pattern"},
  };
  for (const SLessonRefusal &c : cases) {
    SCOPED_TRACE(c.what);
    // A document of its own for each case.
    StopTeaching();
    // Takes back what the case before may have left behind: updating switched off, a second
    // lesson, an emptied lesson, a changed net or the capture option. Teaching is stopped before
    // this, so that no run is working on the lessons and the net while they change.
    Editor().EnableUpdate(true);
    Editor().SetLessonCount(1, false);
    FillCurrent(10, 10, 1);
    m_doc->DeleteContents();
    m_doc->SetCaptureBestNet(false);
    // Calling an empty std::function throws, so cases without a setup have to be skipped here.
    if (c.setup)
      c.setup(*m_doc);
    // Counted after the setup, so that a box the setup itself might raise is not blamed on the
    // script.
    const size_t boxesBefore = m_ui.GetBoxes().size();
    // Several cases share one text, so a trace left from the case before could satisfy the search
    // below.
    m_windows.m_trace.clear();
    // The added Trace is reached only if the command lets the script go on, which tells a real
    // abort from an error that is merely reported.
    ASSERT_EQ(RunBody(c.script + std::string("\nTrace(\"not refused\");")), SR_COMMAND_ABORT);
    // The line break at the end is part of the search, so a message that goes on after the
    // expected text does not pass.
    EXPECT_NE(m_windows.m_trace.find(std::string("Details: ") + c.scriptText + "\n"),
              std::string::npos)
        << m_windows.m_trace;
    EXPECT_FALSE(Traced("not refused"));
    EXPECT_EQ(m_ui.GetBoxes().size(), boxesBefore) << "a script gets no box";

    // Without a script: the same command with the same slots shows the box.
    ExpectBoxWithoutScript(c.code, c.slots, c.boxText, c.caption);
  }
  // The loop ends a teach run only at the start of the next case. This call covers a teaching case
  // that stands last in the table.
  StopTeaching();
}

//===----------------------------------------------------------------------===//
// What the commands do
//===----------------------------------------------------------------------===//

TEST_F(LessonCommandTest, CommandsShapeTheLessonsAndThePatterns) {
  // Numbers in the commands count from 1. Lesson 2 starts with 2 patterns; AddPattern() adds one,
  // AddPattern(0) none and AddPattern(2) two, which gives size 5 with the last pattern selected.
  // Deleting that one leaves 4 with number 4 selected. The second SetLessonCount(3) shows that
  // asking for the present count is accepted.
  ASSERT_EQ(RunBody(R"(
  SetLessonCount(3);
  SetLessonCount(3);
  SelectLesson(2);
  SetLessonInputCount(3);
  SetLessonOutputCount(2);
  SetLessonSize(2);
  SetLessonInputName(2, "second");
  SetLessonOutputName(1, "first out");
  SelectPattern(2);
  SetPatternInput(3, 4.5);
  SetPatternOutput(2, -1.5);
  SetLessonName("named");
  SetLessonComment("commented");
  T(SetPatternName("p2") + " " + SetPatternComment("c2"));
  AddPattern();
  AddPattern(0);
  AddPattern(2);
  T(GetLessonSize() + " " + GetSelectedPattern());
  DeletePattern();
  T(GetLessonSize() + " " + GetSelectedPattern());
  EnableLessonOutData(false);
  SelectLesson(3);
  ClearLesson();
  T(SetPatternName("none") + " " + GetLessonSize());
)"),
            SR_OK);
  EXPECT_TRUE(Traced("true true;")) << m_windows.m_trace;
  EXPECT_TRUE(Traced("5 5;"));
  EXPECT_TRUE(Traced("4 4;"));
  // Lesson 3 was just cleared, so there is no pattern to name: the command returns false and,
  // unlike a refusal, lets the script go on.
  EXPECT_TRUE(Traced("false 0;"));
  // An ASSERT, because the line after it dereferences lesson 2.
  ASSERT_EQ(Editor().GetLessonCount(), 3);
  // The editor counts lessons from 1 as the script does, but patterns and columns from 0. What the
  // script wrote with SelectPattern(2) and SetPatternInput(3, 4.5) is therefore found at
  // GetPattern(1)->GetInput(2).
  CLesson &second = *Editor().GetLesson(2);
  EXPECT_EQ(second.GetInputCount(), 3u);
  EXPECT_EQ(second.GetOutputCount(), 2u);
  EXPECT_EQ(second.GetSize(), 4);
  EXPECT_EQ(second.GetNames().GetInputName(1), "second");
  EXPECT_EQ(second.GetNames().GetOutputName(0), "first out");
  EXPECT_EQ(second.GetPattern(1)->GetInput(2), 4.5);
  EXPECT_EQ(second.GetPattern(1)->GetOutput(1), -1.5);
  EXPECT_EQ(second.GetPattern(1)->GetName(), "p2");
  EXPECT_EQ(second.GetPattern(1)->GetComment(), "c2");
  EXPECT_EQ(second.GetName(), "named");
  EXPECT_EQ(second.GetComment(), "commented");
  // The switch belongs to the lesson that was current when the command ran, so it is looked for in
  // lesson 2 although the script ended on lesson 3.
  EXPECT_TRUE(second.IsOutDataDisabled());
  EXPECT_EQ(Editor().GetCurrentLessonNumber(), 3);
  EXPECT_NE(std::find(m_commandWindows.m_calls.begin(), m_commandWindows.m_calls.end(),
                      "show editor"),
            m_commandWindows.m_calls.end());
}

TEST_F(LessonCommandTest, TheNetErrorLessonIsChosenOrFollowsTheTrainingLesson) {
  // A chosen net error lesson stays when the training lesson changes: 3 is still reported after
  // SelectLesson(2). The number 2147483648, one above the largest signed 32-bit value, is not
  // refused but ends the manual choice. From then on the current lesson is followed, first 2, then
  // 1.
  ASSERT_EQ(RunBody(R"(
  SetLessonCount(3);
  SelectNetErrLesson(3);
  SelectLesson(2);
  T("" + GetSelectedNetErrLesson());
  SelectNetErrLesson(2147483648);
  T("" + GetSelectedNetErrLesson());
  SelectLesson(1);
  T("" + GetSelectedNetErrLesson());
)"),
            SR_OK);
  EXPECT_TRUE(Traced("3;2;1;")) << m_windows.m_trace;
  EXPECT_FALSE(Editor().IsNetErrLessonSetManually());
  EXPECT_FALSE(Editor().GetControlStates(false).netErrLessonSpin);
}

TEST_F(LessonCommandTest, WithUpdatingOffTheColumnCommandsPostNothingAndGiveTheSameResult) {
  // One text for both runs, so that the state of the updating switch is the only difference
  // between them.
  const char *commands = R"(
  SelectPattern(2);
  SetLessonInputName(1, "x");
  SetLessonOutputName(2, "y");
  SetPatternInput(1, 2.5);
  SetPatternOutput(2, 3.5);
)";
  FillCurrent(2, 2, 3);
  ASSERT_EQ(RunBody(commands), SR_OK);
  // The dispatcher's whole count, not a difference: the check for 5, one for each command, holds
  // only as long as nothing is dispatched before this run. A step added above would have to be
  // counted too.
  const uint64_t posted = m_dispatcher->GetExecutedCount();
  // A copy is needed because the second run fills and changes the very same lesson.
  CLesson posted2;
  posted2.Clone(Current());
  const int64_t postedSelection = Current().GetCurrentPattern();

  // Starts the second run from the same values and from pattern 0 again, so that SelectPattern(2)
  // has to take effect anew.
  FillCurrent(2, 2, 3);
  const uint64_t before = m_dispatcher->GetExecutedCount();
  ASSERT_EQ(RunBody(std::string("EnableLessonEditorUpdate(false);") + commands +
                    "EnableLessonEditorUpdate(true);"),
            SR_OK);
  // The two switches themselves still go through the dispatcher. The five commands between them
  // must add nothing, otherwise the shortcut is not being used.
  EXPECT_EQ(m_dispatcher->GetExecutedCount() - before, 2u) << "only the two updating switches";
  EXPECT_EQ(posted, 5u);
  EXPECT_EQ(Current().GetCurrentPattern(), postedSelection);
  for (int64_t p = 0; p < 3; ++p)
    for (int64_t i = 0; i < 2; ++i) {
      EXPECT_EQ(Current().GetPattern(p)->GetInput(i), posted2.GetPattern(p)->GetInput(i));
      EXPECT_EQ(Current().GetPattern(p)->GetOutput(i), posted2.GetPattern(p)->GetOutput(i));
    }
  // Two runs that both did nothing would also agree with each other, so the expected names and
  // values are checked outright as well.
  EXPECT_EQ(Current().GetNames().GetInputName(0), "x");
  EXPECT_EQ(Current().GetNames().GetOutputName(1), "y");
  EXPECT_EQ(Current().GetPattern(1)->GetInput(0), 2.5);
  EXPECT_EQ(Current().GetPattern(1)->GetOutput(1), 3.5);
}

TEST_F(LessonCommandTest, SplitFftAveragesAndCopies) {
  // Eight inputs and four patterns: half of the patterns is 2, and the average over 4 inputs fits
  // while the one over 9 finds too few.
  FillCurrent(8, 1, 4);
  ASSERT_EQ(RunBody(R"(
  T(SplitLesson(50) + " " + GetLessonCount());
  T(CreateFftLesson(false, false) + " " + GetLessonCount());
  T(CreateFftLesson(true, true, 1, 1) + " " + GetLessonCount());
  T(CreateInputAverageLesson(4) + " " + CreateInputAverageLesson(9) + " " + GetLessonCount());
  T(CopyPatterns(1, 5, 1, 1, 1) + " " + CopyPatterns(0, 1, 1, 1, 1) + " " +
        CopyPatterns(1, 6, 1, 1, 1) + " " + CopyPatterns(1, 1, 1, 3, 2) + " " + GetLessonSize());
)"),
            SR_OK);
  // The lesson count grows from 2 to 5 with the lessons created, and the failed average over 9
  // inputs adds none. Of the copies, those with lesson 5 (4 inputs against 8), lesson 0 and the
  // missing lesson 6 return false without ending the script.
  EXPECT_TRUE(Traced("true 2;true 3;true 4;true false 5;false false false true 4;"))
      << m_windows.m_trace;
  EXPECT_EQ(Editor().GetLesson(2)->GetName(), "Split Lesson");
  EXPECT_EQ(Editor().GetLesson(2)->GetSize(), 2);
  EXPECT_EQ(Editor().GetLesson(4)->GetInputCount(), 2u) << "one complex bin";
  EXPECT_EQ(Editor().GetLesson(5)->GetInputCount(), 4u);
  // The last copy takes two patterns from number 1 on and puts them at number 3, so number 4 must
  // equal number 2. FillCurrent gives the last input a different value in every pattern, so
  // equality here comes from the copy.
  EXPECT_EQ(Current().GetPattern(3)->GetInput(7), Current().GetPattern(1)->GetInput(7));
}

// Adds a small net to the fixture, two inputs linked to one output, for commands that carry names
// or values between a lesson and the net.
class LessonNetCommandTest : public LessonCommandTest {
protected:
  // Does not call a SetUp of the base class, so it relies on m_doc being there already once the
  // fixture is constructed.
  void SetUp() override {
    CNetBuilder build(m_doc->Net());
    m_a = build.Neuron(NT_INPUT, "a", CPoint(100, 100));
    m_b = build.Neuron(NT_INPUT, "b", CPoint(300, 100));
    m_out = build.Neuron(NT_OUTPUT, "out", CPoint(200, 400));
    build.Link(m_a, m_out);
    build.Link(m_b, m_out);
    // Comes after the neurons and links, because the analysis can only cover what the net holds by
    // then.
    m_doc->Net().AnalyseStructure(nullptr, false);
    m_doc->UpdateSelection();
  }
  // Point to neurons in the document's net and are not deleted here. They are valid only while the
  // net keeps those neurons.
  CNeuron *m_a = nullptr;
  CNeuron *m_b = nullptr;
  CNeuron *m_out = nullptr;
};

TEST_F(LessonNetCommandTest, ScriptLessonsGoIntoTheEditorAndToAndFromTheNet) {
  // The methods of a script's Lesson count from 0, unlike the editor commands: SetInput(2, 1, 7.5)
  // means the third pattern's second input. LoadLesson with a lesson number returns false for one
  // the editor does not have, here 3, 0 and 4294967295, and a null handle neither aborts the
  // script nor changes anything.
  ASSERT_EQ(RunBody(R"(
  Lesson l(2, 1, 3);
  l.SetName("script");
  l.SetInput(2, 1, 7.5);
  LoadLesson(l);
  T(GetLessonSize() + " " + GetLessonInputCount() + " " + GetSelectedPattern());
  SetLessonCount(2);
  T(LoadLesson(l, 2) + " " + LoadLesson(l, 3) + " " + LoadLesson(l, 0) + " " +
        LoadLesson(l, 4294967295));
  Lesson@ none = null;
  LoadLesson(none);
  T(LoadLesson(none, 1) + " " + NamesFromNet(none) + " " + NamesToNet(none));
  Lesson names;
  T(NamesFromNet(names) + " " + names.GetInputCount() + " " + names.GetOutputCount());
  Lesson renamed(2, 1);
  renamed.SetInputName(0, "first");
  renamed.SetInputName(1, "second");
  renamed.SetOutputName(0, "result");
  T(NamesToNet(renamed) + " " + NamesToNet(Lesson(3, 1)));
)"),
            SR_OK);
  // An empty Lesson takes the net's shape through NamesFromNet, 2 inputs and 1 output. In the
  // other direction a Lesson with 3 inputs is turned down, since the net has only 2.
  EXPECT_TRUE(Traced("3 2 1;true false false false;false false false;true 2 1;true false;"))
      << m_windows.m_trace;
  // Also shows that loading the null handle later in the script left the current lesson as it was.
  EXPECT_EQ(Current().GetName(), "script");
  EXPECT_EQ(Current().GetPattern(2)->GetInput(1), 7.5);
  EXPECT_EQ(Editor().GetLesson(2)->GetName(), "script");
  EXPECT_EQ(m_a->m_name, "first");
  EXPECT_EQ(m_b->m_name, "second");
  EXPECT_EQ(m_out->m_name, "result");
  EXPECT_EQ(m_doc->GetUndoMenuText(), "Undo: Names To Net");
}

TEST_F(LessonNetCommandTest, PatternsFromTheNetAndPatternsAppliedToIt) {
  // Three different values, so that a mix-up between the neurons would show in the pattern.
  m_a->SetActivation(0.25, true);
  m_b->SetActivation(0.5, true);
  m_out->SetActivation(0.75, true);
  uint32_t flags = 0;
  // Gives the lesson the net's shape and names. Without that the lesson would not fit, and the
  // script's ApplyPattern would be refused.
  ASSERT_TRUE(Current().NamesFromNet(m_doc->GetNet(), flags, nullptr));
  Current().SetSize(1);
  Current().SetCurrentPattern(0);
  // PatternFromNet(false) fills the selected pattern and PatternFromNet(true) adds one and selects
  // it, so the lesson grows from 1 to 2 patterns. Input 2 then reads 0.5 from neuron "b". Changing
  // input 1 to 0.125 before ApplyPattern makes the effect on "a" visible, while "b" gets back its
  // own value.
  ASSERT_EQ(RunBody(R"(
  T(PatternFromNet(false) + " " + PatternFromNet(true) + " " + GetLessonSize() + " " +
        GetSelectedPattern());
  double v;
  GetPatternInput(2, v);
  T("" + v);
  SetPatternInput(1, 0.125);
  ApplyPattern();
)"),
            SR_OK);
  EXPECT_TRUE(Traced("true true 2 2;0.5;")) << m_windows.m_trace;
  // Pattern 0 had no output set by the test, so 0.75 proves that the first call wrote into the
  // existing pattern.
  EXPECT_EQ(Current().GetPattern(0)->GetOutput(0), 0.75);
  EXPECT_EQ(m_a->m_act, 0.125);
  EXPECT_EQ(m_b->m_act, 0.5);
  EXPECT_EQ(m_doc->GetUndoMenuText(), "Undo: Set Activation");
  m_doc->OnUndo();
  // Undo has to bring back the activation from before ApplyPattern, not merely remove the entry
  // from the menu.
  EXPECT_EQ(m_a->m_act, 0.25);
}

TEST_F(LessonCommandTest, PictureInputsOfTheSelectedPattern) {
  // A 3 x 1 grey picture: black, mid grey, white.
  const std::string picture = std::string("P5\n3 1\n255\n") + char(0) + char(51) + char(255);
  // The picture's zero byte was added as a char, so the string's length includes it; as a plain C
  // string the data would end at the black pixel.
  const std::string path = WriteScript("grey.pgm", picture);
  // One input more than the picture has pixels, which leaves room to read it from input 1 on.
  FillCurrent(4, 1, 2);
  Current().SetCurrentPattern(1);
  // The first read puts -1, -0.6 and 1 into inputs 1 to 3. The second, with the default start and
  // range, puts 0, 0.2 (51 / 255) and 1 into inputs 0 to 2, and input 3 keeps its 1 from the
  // first. Before, input 3 was 13. The third path leads below a plain file and cannot be opened,
  // which gives false and no abort.
  ASSERT_EQ(RunBody("T(ReadPatternInputsFromImageFile(\"" + path + "\", 3, 1, 1, -1.0, 1.0) + " +
                    "\" \" + ReadPatternInputsFromImageFile(\"" + path + "\", 3, 1) + \" \" + " +
                    "ReadPatternInputsFromImageFile(\"" + path + "/missing\", 3, 1, 0));"),
            SR_OK);
  EXPECT_TRUE(Traced("true true false;")) << m_windows.m_trace;
  const CInOutSet &pattern = *Current().GetPattern(1);
  EXPECT_EQ(pattern.GetInput(0), 0.0);
  EXPECT_DOUBLE_EQ(pattern.GetInput(1), 0.2);
  EXPECT_EQ(pattern.GetInput(2), 1.0);
  EXPECT_EQ(pattern.GetInput(3), 1.0) << "the first read, from input 1 on, mapped onto -1..1";
}

//===----------------------------------------------------------------------===//
// The lesson editor's script operations
//===----------------------------------------------------------------------===//

TEST_F(LessonCommandTest, StartRecordingRefusesLessonZeroAndAStepCountOfZero) {
  struct SCase {
    uint32_t lesson;
    uint32_t steps;
    const char *box;
  };
  // The editor has one lesson here, so 0 and 2 lie on either side of the valid numbers. A step
  // count of 0 is answered with the same text as a lesson that does not fit the net.
  const SCase cases[] = {
      {0, 1, "The requested lesson is not available!"},
      {2, 1, "The requested lesson is not available!"},
      {1, 0, "The lesson is not synchronized with the net!"},
      {1, 1, "The lesson is not synchronized with the net!"}, // the net has no neurons
  };
  // Two patterns, so that a trial pattern left behind would show up as a size of 3.
  FillCurrent(2, 1, 2);
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.lesson) + ", " + std::to_string(c.steps));
    m_ui.QueueAnswer(IDOK);
    if (c.lesson == 1 && c.steps == 1)
      m_ui.QueueAnswer(IDOK); // the lesson editor's own "not in correct format" box
    ScriptStartRecording(*m_dispatcher, c.lesson, c.steps);
    const auto boxes = m_ui.GetBoxes();
    ASSERT_FALSE(boxes.empty());
    // Only the last box is compared, because the final case shows the editor's own box before the
    // command's.
    EXPECT_EQ(boxes.back().text, c.box);
    EXPECT_EQ(boxes.back().caption, "Error");
    EXPECT_FALSE(Editor().IsRecording());
    EXPECT_EQ(Current().GetSize(), 2) << "the trial pattern went again";
  }
}

TEST_F(LessonNetCommandTest, StartRecordingTriesTheLessonAndKeepsIt) {
  uint32_t flags = 0;
  // The lesson now fits the net, so the trial succeeds and recording starts without a box.
  ASSERT_TRUE(Current().NamesFromNet(m_doc->GetNet(), flags, nullptr));
  Current().SetSize(3);
  // The middle pattern is selected, so a selection moved to the first or the last one by the trial
  // would be noticed.
  Current().SetCurrentPattern(1);
  // Marks the last pattern. Had the trial overwritten it or removed it in place of its own, the
  // 9.0 would be gone although the size is right.
  Current().GetPattern(2)->SetInput(0, 9.0);
  ScriptStartRecording(*m_dispatcher, 1, 4);
  EXPECT_TRUE(Editor().IsRecording());
  EXPECT_EQ(Editor().GetRecordInterval(), 4);
  EXPECT_EQ(Editor().GetRecordToLessonNumber(), 1);
  EXPECT_EQ(Current().GetSize(), 3);
  EXPECT_EQ(Current().GetCurrentPattern(), 1);
  EXPECT_EQ(Current().GetPattern(2)->GetInput(0), 9.0);
}

TEST_F(LessonCommandTest, FileOperationsReportTheirFailures) {
  // The folder in between does not exist, so the path fails for writing as well as for reading.
  const std::string missing = (m_folder / "missing" / "x").string();
  // Reading or writing a file names why it cannot be read or written.
  const std::string kMissingReason = " : file not found (No such file or directory)";
  const std::string full = (m_folder / "full.kvl").string();
  const std::string kTooLarge = " : file error (File too large)";
  struct SCase {
    const char *what;
    // Run twice for each case, so it has to fail in the same way again without new preparation.
    std::function<void(CScriptCommandDispatcher &)> run;
    std::string scriptText;
    std::string boxText;
  };
  const SCase cases[] = {
      {"load", [&](CScriptCommandDispatcher &d) { ScriptLoadLesson(d, missing); },
       "Unable to load lesson file " + missing + kMissingReason,
       "Unable to load lesson file " + missing + kMissingReason},
      {"append", [&](CScriptCommandDispatcher &d) { ScriptAppendLesson(d, missing); },
       "Unable to append lesson file " + missing + kMissingReason,
       "Unable to append lesson file " + missing + kMissingReason},
      {"save under its own path", [&](CScriptCommandDispatcher &d) { ScriptSaveLesson(d, ""); },
       "Unable to save lesson file ", "Unable to save lesson file "},
      {"save", [&](CScriptCommandDispatcher &d) { ScriptSaveLesson(d, missing); },
       "Unable to save lesson file " + missing + kMissingReason,
       "Unable to save lesson file " + missing + kMissingReason},
      // A write that fails half way (as on a full disk) says why.
      {"save beyond what the disk takes",
       [&](CScriptCommandDispatcher &d) {
         // Lives only inside this lambda, so the limit is lifted as soon as the save is over and
         // does not touch other files the test writes.
         CFileSizeLimit limit(64);
         // If the limit cannot be set, the save would succeed and the missing error would be
         // misleading, so the lambda stops here.
         ASSERT_TRUE(limit.IsActive());
         ScriptSaveLesson(d, full);
       },
       "Unable to save lesson file " + full + kTooLarge,
       "Unable to save lesson file " + full + kTooLarge},
      {"import", [&](CScriptCommandDispatcher &d) { ScriptImportLesson(d, missing, false, 0); },
       "Unable to import lesson file " + missing + kMissingReason,
       "Unable to import lesson file " + missing + kMissingReason},
      {"raw import", [&](CScriptCommandDispatcher &d) { ScriptImportLesson(d, missing, true, 1); },
       "Unable to import raw csv lesson file " + missing + kMissingReason,
       "Unable to import raw csv lesson file " + missing + kMissingReason},
      {"export", [&](CScriptCommandDispatcher &d) { ScriptExportLesson(d, missing, 0, false, 0); },
       "Unable to export lesson file " + missing + kMissingReason,
       "Unable to export lesson file " + missing + kMissingReason},
      {"raw export", [&](CScriptCommandDispatcher &d) { ScriptExportLesson(d, missing, 0, true, 2); },
       "Unable to export lesson file to raw csv" + missing + kMissingReason,
       "Unable to export lesson file " + missing + kMissingReason},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Without a script: the box.
    m_ui.QueueAnswer(IDOK);
    c.run(*m_dispatcher);
    ASSERT_FALSE(m_ui.GetBoxes().empty());
    EXPECT_EQ(m_ui.GetBoxes().back().text, c.boxText);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    // While a script runs: the script ends with the script's text.
    const size_t boxes = m_ui.GetBoxes().size();
    m_windows.m_trace.clear();
    // The command is called from the test and not from the script, so the script must still be
    // running when it comes. A looping script ensures that, and the wait below makes sure that it
    // has really begun.
    ASSERT_TRUE(Start(scriptrun::kLoopScript));
    ASSERT_TRUE(PumpUntil([] { return !g_scriptIdle.load(); }));
    c.run(*m_dispatcher);
    // The abort takes effect only when the script ends, so its result and the trace are read after
    // this wait.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(m_results.back(), SR_COMMAND_ABORT);
    EXPECT_NE(m_windows.m_trace.find("Details: " + c.scriptText + "\n"), std::string::npos)
        << m_windows.m_trace;
    EXPECT_EQ(m_ui.GetBoxes().size(), boxes);
  }
}

TEST_F(LessonCommandTest, AddPatternsOfZeroDoesNotEvenShowTheEditor) {
  // Comes first because the recorded calls add up: the list has to be empty here and hold exactly
  // one entry after the second call.
  ScriptAddPatterns(*m_dispatcher, 0);
  EXPECT_TRUE(m_commandWindows.m_calls.empty());
  const int64_t size = Current().GetSize();
  ScriptAddPatterns(*m_dispatcher, 2);
  EXPECT_EQ(Current().GetSize(), size + 2);
  EXPECT_EQ(m_commandWindows.m_calls, std::vector<std::string>{"show editor"});
}

//===----------------------------------------------------------------------===//
// The lesson editor's boxes come outside its lock
//===----------------------------------------------------------------------===//

/// A user who, whenever a box is open, has another thread try to take the
/// lesson editor's lock (as a teach run or a repaint would).
class CLockProbingUi : public CScriptedUiService {
public:
  // Keeps a reference to the lock, so the editor that owns it has to outlive this object.
  explicit CLockProbingUi(CLessonEditorLock &lock) : m_lock(lock) {}

  // The attempt is made from a second thread because the thread showing the box may be the holder
  // itself, and a lock that lets its owner in again would look free to it.
  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override {
    bool taken = false;
    std::thread other([this, &taken] {
      // TryLock does not wait. A waiting lock would never return if the thread showing the box
      // held it, since that thread is waiting in join.
      if (m_lock.TryLock()) {
        taken = true;
        m_lock.Unlock();
      }
    });
    // Joining before the flag is read makes the other thread's write visible here and keeps the
    // reference to the local variable valid.
    other.join();
    (taken ? m_free : m_held).push_back(text);
    return CScriptedUiService::MessageBox(text, caption, type);
  }

  std::vector<std::string> m_free; ///< boxes shown while the lock was free
  std::vector<std::string> m_held; ///< boxes shown while it was held
private:
  CLessonEditorLock &m_lock;
};

TEST_F(LessonNetCommandTest, TheDuplicateNamesBoxOfNewLessonsComesOutsideTheEditorsLock) {
  // Both inputs are now called "a", which is what brings up the box when new lessons take their
  // names from the net.
  m_b->m_name = "a";
  m_doc->Net().AnalyseStructure(nullptr, false);
  // Nothing hands this object on: constructing it is enough for it to receive the boxes in place
  // of the fixture's own, so it must exist before the script runs.
  CLockProbingUi ui(Editor().GetLock());
  ui.QueueAnswer(IDOK);
  ASSERT_EQ(RunBody("SetLessonCount(2);\nT(\"\" + GetLessonCount());"), SR_OK);
  EXPECT_TRUE(Traced("2;")) << m_windows.m_trace;
  // Comparing the whole list also requires that the box came exactly once. The second list must be
  // empty, as a box shown under the lock would keep other threads out of the editor until it is
  // answered.
  EXPECT_EQ(ui.m_free, std::vector<std::string>{"Input neurons with duplicate names detected!"});
  EXPECT_TRUE(ui.m_held.empty());
}

} // namespace
