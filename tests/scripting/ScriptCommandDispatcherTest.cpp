// The script command dispatcher on the real engine and document: the table
// of the command families, unknown codes, commands whose wait has ended,
// a post that the channel refuses, the posting functions outside a run,
// the waits for the end of a think or teach run, ExitKelvanor, the script
// timer, and ten thousand commands in a row.

#include "ScriptCommandSupport.h"

#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "scripting/ScriptApiTable.h"
#include "scripting/commands/ScriptCommandPost.h"
#include "scripting/commands/ScriptControlCommands.h"
#include "scripting/commands/ScriptDialogCommands.h"
#include "scripting/commands/ScriptTeacherCommands.h"
#include "training/CompetitiveMomentumTeacher.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <angelscript.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace {

using namespace scriptcmd;
using namespace AngelScript;

/// The code a script posts through TestPost (see kTestPostPart).
void TestPost(int code) {
  // The host is looked up at call time and is null outside a run, so a stray call returns without
  // posting anything.
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return;
  // PostCommandAndWait takes no code, so the code has to be in the host before the post is made.
  host->SetPendingCommand(code);
  host->PostCommandAndWait(true);
}

/// "void TestPost(int code)": posts any code, as no script function would.
void RegisterTestPost(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // The part acts in the functions stage alone; a call for another stage registers nothing, so the
  // declaration goes to the engine once.
  if (stage == EScriptApiStage::functions)
    registrar.Check(registrar.GetEngine().RegisterGlobalFunction(
                        "void TestPost(int code)", asFUNCTION(TestPost), asCALL_CDECL),
                    "void TestPost(int code)");
}

/// Waits up to five seconds for \p condition without pumping.
bool WaitWithoutPumping(const std::function<bool()> &condition) {
  // The channel is left alone while this loops, so posted commands stay queued and a test can
  // count them. The limit is thirty seconds on the steady clock, which changes of the system time
  // do not move.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    // The condition is tested before the clock, so one that holds at once returns true without a
    // sleep. After the deadline the caller gets false, which each use turns into a failed ASSERT.
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

/// The details of the last run's report ("" when there are none).
std::string Details(const std::string &trace) {
  // The search runs from the back, so a trace that holds several reports gives the newest one.
  const size_t at = trace.rfind("Details: ");
  if (at == std::string::npos)
    return std::string();
  // The label is 9 characters long. With the label at 10 and the line end at 25, the text is the
  // 25 - 10 - 9 = 6 characters from 19 on. If no line end follows, the count becomes huge and
  // substr stops at the end of the trace.
  const size_t end = trace.find('\n', at);
  return trace.substr(at + 9, end - at - 9);
}

//===----------------------------------------------------------------------===//
// The table
//===----------------------------------------------------------------------===//

TEST(ScriptCommandTableTest, EveryBoundPostingFunctionHasARowAndNoRowLacksItsFunction) {
  CStringHistory history;
  CScriptEngine host(history);
  ASSERT_TRUE(host.Initialize()) << host.GetRegistrationError();
  CScriptCommandTable table;
  // The families all write into one table, so a code claimed by two of them shows up in GetError
  // below, not just a clash inside one family.
  for (ScriptCommandFamily family : GetScriptCommandFamilies())
    family(table);
  EXPECT_EQ(table.GetError(), "");
  int rows = 0;
  for (int code = 0; code < kScriptApiCount; ++code) {
    // The engine's own registration decides what is bound. The declaration is copied into a
    // std::string because the lookup wants a C string; the copy lives until the whole expression
    // is done.
    const bool bound = host.GetEngine()->GetGlobalFunctionByDecl(
                           std::string(kScriptApi[size_t(code)].declaration).c_str()) != nullptr;
    // The check works both ways for a posted code: a bound function without a row fails, and so
    // does a row without its function. Codes that are not posted must have no row at all.
    if (IsPostedCommand(code))
      EXPECT_EQ(table.Has(code), bound) << code << " " << kScriptApi[size_t(code)].declaration;
    else
      EXPECT_FALSE(table.Has(code)) << code;
    // The comparison above also passes when function and row are both absent. The count closes
    // that gap: the codes listed below add up to 42, and fewer rows fail the test.
    rows += table.Has(code) ? 1 : 0;
  }
  // 41, 51-53, 56-59, 64-67, 69-75, 119-122, 124, 126-128, 152-154, 191,
  // 192, 207, 208, 211, 246-248, 262, 263, and the run-end waits 33 and 47.
  EXPECT_GE(rows, 42);
}

TEST(ScriptCommandTableTest, RefusesARowForAScriptThreadCodeAndASecondRow) {
  CScriptCommandTable table;
  // The handler is empty because this test only adds and finds rows and runs none of them.
  const ScriptCommandFn run = [](CScriptCommandDispatcher &) {};
  // A refused Add neither throws nor stops the test; it leaves the table without the row and keeps
  // a text for GetError.
  table.Add(ScriptApiCode("void Sleep(uint timeMs)"), run);
  EXPECT_FALSE(table.Has(ScriptApiCode("void Sleep(uint timeMs)")));
  EXPECT_NE(table.GetError().find("is no posted command"), std::string::npos);
  CScriptCommandTable second;
  second.Add(ScriptApiCode("void ZoomFit()"), run);
  // The second row differs from the first in its end kind, so the check of Find below can tell
  // which one stayed. The first row wins and keeps its default, common.
  second.Add(ScriptApiCode("void ZoomFit()"), run, EScriptCommandEnd::none);
  EXPECT_NE(second.GetError().find("has a row already"), std::string::npos);
  ASSERT_TRUE(second.Has(ScriptApiCode("void ZoomFit()")));
  EXPECT_EQ(second.Find(ScriptApiCode("void ZoomFit()"))->end, EScriptCommandEnd::common);
  // The two codes just outside the range, -1 below and kScriptApiCount above, must give null and
  // not read past the rows.
  EXPECT_EQ(second.Find(-1), nullptr);
  EXPECT_EQ(second.Find(kScriptApiCount), nullptr);
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

class ScriptPostTest : public ScriptCommandTest {
protected:
  // The usual parts come first and TestPost is appended, so scripts in this fixture have the full
  // set of functions plus the one that posts any code. The list is a member and outlives this
  // call.
  bool Initialize() {
    std::vector<ScriptApiPart> parts(GetScriptApiParts().begin(), GetScriptApiParts().end());
    parts.push_back(RegisterTestPost);
    m_parts = parts;
    return m_engine->Initialize(m_parts);
  }
  // The engine has to know TestPost before the script is built, so the setup comes before Run and
  // its outcome is kept in m_initialized. A failed setup gives -1 without running the script.
  int RunWithTestPost(const std::string &text) {
    m_initialized = Initialize();
    if (!m_initialized)
      return -1;
    return Run(text);
  }
  std::vector<ScriptApiPart> m_parts;
};

// The codes fail for different reasons, one belonging to a function that runs on the script's own
// thread and two lying above the last code, yet they must end the run in the same way.
TEST_F(ScriptPostTest, AScriptThreadCodeOrACodeAbove275IsAnUnknownCommand) {
  for (int code : {ScriptApiCode("void Sleep(uint timeMs)"), 276, 300}) {
    SCOPED_TRACE(code);
    // The trace is emptied on each pass, so the checks below cannot be met, or spoiled, by text
    // from the code before.
    m_windows.m_trace.clear();
    EXPECT_EQ(RunWithTestPost("void main()\n{\n  TestPost(" + std::to_string(code) +
                              ");\n  Trace(\"not reached\");\n}\n"),
              SR_COMMAND_ABORT);
    EXPECT_EQ(Details(m_windows.m_trace), "Unknown script command detected!");
    EXPECT_FALSE(Traced("not reached"));
  }
  // Without a script the text is shown in a box.
  m_ui.QueueAnswer(IDOK);
  // Code 61 lies below the upper limit and still gets the same text. The dispatcher is called
  // directly, without a post, so there is no run that could be aborted.
  m_dispatcher->ExecuteScriptCommand(61);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unknown script command detected!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Scripting Error");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
}

TEST_F(ScriptCommandTest, ACommandWhoseWaitEndedIsDroppedAndTheNextOneRuns) {
  // main posts a box and waits; the abort releases it before the box came
  // to the GUI thread; OnAbortScript then posts a command (the trace window
  // shown) and a trace.
  ASSERT_TRUE(Start("void OnAbortScript()\n{\n  ShowTraceWin(true);\n  Trace(\"handler\");\n}\n"
                    "void main()\n{\n  MessageBox(\"first\");\n}\n"));
  // Nothing pumps here, so a count of 1 means that main has posted its box and that the command
  // still lies in the channel.
  ASSERT_TRUE(WaitWithoutPumping([this] { return m_channel.GetPendingCount() == 1; }));
  // The abort has to come while the box is still queued; once the channel is pumped, the box would
  // be shown and the case under test would be gone.
  m_engine->AbortScript(SAR_USER, "aborted");
  // The second message is the ShowTraceWin of OnAbortScript. Waiting for it makes sure that the
  // outdated command and the valid one lie in the channel together, the outdated one first.
  ASSERT_TRUE(WaitWithoutPumping([this] { return m_channel.GetPendingCount() == 2; }));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "the box of the released wait is not shown";
  EXPECT_TRUE(Traced("handler"));
  // Two commands were queued and one counts as executed: the dropped box is not counted.
  EXPECT_EQ(m_dispatcher->GetExecutedCount(), 1u);
  EXPECT_EQ(m_results.back(), SR_USER_ABORT);
}

// EViewSetting(8) is a cast from a number, so the script builds and the value is refused only when
// the command runs.
TEST_F(ScriptCommandTest, AFailedCommandReleasesTheScriptOnlyAfterItsEnd) {
  // The refused view setting aborts the script while the command runs;
  // OnAbortScript runs after the command is done, and main goes no further.
  EXPECT_EQ(
      Run("void OnAbortScript()\n{\n  Trace(\"handler\");\n}\n"
          "void main()\n{\n  ViewSetting(EViewSetting(8), true);\n  Trace(\"not reached\");\n}\n"),
      SR_COMMAND_ABORT);
  EXPECT_TRUE(Traced("handler"));
  EXPECT_FALSE(Traced("not reached"));
  EXPECT_EQ(Details(m_windows.m_trace), "Error in adjusting view: Unknown!");
}

TEST_F(ScriptCommandTest, APostTheChannelRefusesEndsTheRunAsACommandError) {
  ASSERT_TRUE(Initialize());
  // The channel is declared before the engine is pointed at it and must stay alive until the
  // engine has its usual channel back at the end of the test.
  CMessageChannel deaf; // no receiver
  m_engine->SetChannel(&deaf);
  // The endless loop makes the test meaningful: the script never returns by itself, so only the
  // refused post can end the run.
  const std::string path =
      WriteScript("deaf.as", "void main()\n{\n  Trace(\"x\");\n  while (true) {}\n}\n");
  m_engine->SelectScriptFile(path);
  ASSERT_TRUE(m_engine->ExecuteScript(true));
  // The end of the run cannot arrive as a message through a channel that refuses posts, so the
  // test watches the idle flag instead of pumping.
  ASSERT_TRUE(WaitWithoutPumping([] { return g_scriptIdle.load(); }));
  EXPECT_EQ(m_engine->GetRunResult(), SR_COMMAND_ABORT);
  EXPECT_EQ(m_engine->GetDetails(), CScriptEngine::kPostRefusedText);
  // The thread is stopped while the deaf channel is still set, so nothing it does at its end
  // reaches the document's channel.
  m_engine->StopThread(); // the ended thread posted its end to the channel
  // The engine holds a pointer to a local object here, so the document's channel goes back in
  // before that object is destroyed.
  m_engine->SetChannel(&m_doc->GetChannel());
}

TEST_F(ScriptCommandTest, APostingFunctionOutsideARunWritesNoSlotAndFails) {
  // A run sizes the slots; afterwards they hold what the test writes.
  ASSERT_EQ(Run("void main()\n{\n  ZoomFit();\n}\n"), SR_OK);
  // These values serve as markers. If a posting function wrote its arguments without a run, or
  // read an answer from a slot, the checks below would see it.
  m_engine->SetBoolArg(0, true);
  m_engine->SetUIntArg(0, 77);
  m_engine->SetIntArg(0, IDOK);
  // Slot 1 gets a value of its own, 55, so that a UserInput that fetched its output from there
  // could be told from one that gives back the initial value 9.
  m_engine->SetIntArg(1, 55);
  // A module run on this thread while no script runs (as a scripted element
  // on a teach thread would).
  asIScriptModule *module = m_engine->GetEngine()->GetModule("Outside", asGM_ALWAYS_CREATE);
  // The mask settles which registered functions the module can see, so it has to be set before
  // Build resolves the calls in the script.
  module->SetAccessMask(3);
  // Each path has its own result: -1 if the range call reports success, -2 if the input is not
  // cancelled, otherwise v. As v starts at 3, a result of 9 proves that the initial value was
  // copied into it.
  ASSERT_EQ(module->AddScriptSection("Outside",
                                     "int f()\n{\n"
                                     "  int v = 3;\n"
                                     "  if (SetPatternErrorViewerRange(1, 2)) return -1;\n"
                                     "  if (UserInput(\"\", 9, v) != IDCANCEL) return -2;\n"
                                     "  return v;\n}\n"),
            0);
  ASSERT_GE(module->Build(), 0);
  asIScriptContext *context = m_engine->GetEngine()->CreateContext();
  ASSERT_GE(context->Prepare(module->GetFunctionByName("f")), 0);
  // The context runs on the test's own thread, past the engine's script thread, so the posting
  // functions find no running script.
  ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED);
  EXPECT_EQ(int(context->GetReturnDWord()), 9) << "the initial value, not slot 1's 55";
  // A context holds on to the function it was prepared with, so it is released before its module
  // is discarded.
  context->Release();
  module->Discard();
  uint32_t uintSlot = 0;
  ASSERT_TRUE(m_engine->GetUIntArg(0, uintSlot));
  // 77 is still there, so neither the range call nor the input call put an argument into the first
  // slot.
  EXPECT_EQ(uintSlot, 77u);
  EXPECT_EQ(m_channel.GetPendingCount(), 0u) << "nothing posted";
  // The one executed command is the ZoomFit of the first run; the module added none.
  EXPECT_EQ(m_dispatcher->GetExecutedCount(), 1u);
}

//===----------------------------------------------------------------------===//
// Teacher and view settings
//===----------------------------------------------------------------------===//

class TeacherSettingTest : public ScriptCommandTest {
protected:
  // The teacher is looked up on each call, so the checks that follow LoadTeacherFile read the
  // reloaded teacher and not a reference from before.
  CTeacher &Selected() { return *m_doc->TeacherManager().GetSelectedTeacher(); }
  std::string TeacherFile() { return m_doc->TeacherManager().GetUserFilePath(); }
};

TEST_F(TeacherSettingTest, EachRefusalAbortsWithItsTextAndTheFileIsStillSaved) {
  struct SCase {
    const char *call;
    const char *details;
  };
  // Each case gives a known setting a value it refuses: zero for the two repetition counts, and a
  // cast number that is no pattern order for the third.
  const SCase cases[] = {
      {"TeacherSetting(LESSON_REPS, 0)",
       "Error in setting lesson repetitions: Lesson repetitions value must be > 0!"},
      {"TeacherSetting(PATTERN_REPS, 0)",
       "Error in setting pattern repetitions: Pattern repetitions value must be > 0!"},
      {"TeacherSetting(PATTERN_SELECT, EPatternSelect(3))",
       "Error in setting teacher pattern access method: Invalid value!"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.call);
    // The file is removed first, so finding it after the run proves that this very run wrote it.
    std::filesystem::remove(TeacherFile());
    // The value is noted before the run, since the refused 0 must not have replaced it.
    const int32_t reps = Selected().m_lessonReps;
    m_windows.m_trace.clear();
    EXPECT_EQ(Run(std::string("void main()\n{\n  ") + c.call + ";\n  Trace(\"not reached\");\n}\n"),
              SR_COMMAND_ABORT);
    EXPECT_EQ(Details(m_windows.m_trace), c.details);
    EXPECT_FALSE(Traced("not reached"));
    EXPECT_TRUE(std::filesystem::exists(TeacherFile())) << "saved although refused";
    EXPECT_EQ(Selected().m_lessonReps, reps);
  }
}

TEST_F(TeacherSettingTest, AnUnknownSettingIsReportedAndNothingIsSaved) {
  std::filesystem::remove(TeacherFile());
  EXPECT_EQ(Run("void main()\n{\n  TeacherSetting(ETeachSetting(5), 1.0);\n}\n"), SR_COMMAND_ABORT);
  EXPECT_EQ(Details(m_windows.m_trace), "Error in setting teacher parameter: Unknown error!");
  // This is where an unknown setting differs from a bad value for a known one: there the file is
  // written in spite of the refusal, here it is not.
  EXPECT_FALSE(std::filesystem::exists(TeacherFile()));
}

TEST_F(TeacherSettingTest, EveryFormSetsTheValueItWasGiven) {
  // The script mixes the argument types on purpose: 2.0 for a whole-number setting must arrive as
  // 2, and the integer 3 for the learning rate as 3.0. The target 0.125 is exact in binary, so it
  // can be compared without a tolerance.
  ASSERT_EQ(Run("void main()\n{\n"
                "  TeacherSetting(LESSON_REPS, 2.0);\n"
                "  TeacherSetting(PATTERN_REPS, 7);\n"
                "  TeacherSetting(LEARNRATE, 3);\n"
                "  TeacherSetting(TARGET_ERR, 0.125);\n"
                "  TeacherSetting(PATTERN_SELECT, RAND_ORDER);\n}\n"),
            SR_OK);
  EXPECT_EQ(Selected().m_lessonReps, 2);
  EXPECT_EQ(Selected().m_patternReps, 7);
  EXPECT_EQ(Selected().m_learnRate, 3.0);
  EXPECT_EQ(Selected().m_targetNetError, 0.125);
  EXPECT_EQ(Selected().m_patternSelect, RAND_ORDER);
  // The file holds them: a reload gives them back.
  m_doc->TeacherManager().LoadTeacherFile();
  EXPECT_EQ(Selected().m_lessonReps, 2);
  EXPECT_EQ(Selected().m_learnRate, 3.0);
}

TEST(ScriptTeacherSettingTest, ValuesAndRefusalsOfEachSetting) {
  CRPropTeacher teacher;
  // An empty result means success. The repetitions come from the last argument, since the 0.0
  // beside it is not refused, and 4000000000 is cut to 2147483647, the largest signed 32-bit
  // value.
  EXPECT_FALSE(ApplyTeacherSetting(teacher, kTeachLessonReps, 0.0, 4000000000u));
  EXPECT_EQ(teacher.m_lessonReps, 2147483647) << "kept within the teacher's range";
  // The learning rate comes from the floating point argument; the whole number beside it is
  // ignored.
  EXPECT_FALSE(ApplyTeacherSetting(teacher, kTeachLearnRate, -2.5, 0));
  EXPECT_EQ(teacher.m_learnRate, -2.5) << "no range test";
  // Setting 9 is unknown, and the result equals the shared texts that UnknownTeacherSettingTexts
  // supplies.
  EXPECT_EQ(ApplyTeacherSetting(teacher, 9, 0.0, 0), UnknownTeacherSettingTexts());
  CCompetitiveMomentumTeacher unsupervised;
  const auto refused = ApplyTeacherSetting(unsupervised, kTeachTargetError, 0.01, 0);
  ASSERT_TRUE(refused);
  // The script's text is the box caption, a colon and the box text joined together; the next two
  // checks test those halves on their own.
  EXPECT_EQ(refused->script,
            "Error in setting target error: The active teacher is non-supervised!");
  EXPECT_EQ(refused->box, "The active teacher is non-supervised!");
  EXPECT_EQ(refused->caption, "Error in setting target error");
  const auto select = ApplyTeacherSetting(teacher, kTeachPatternSelect, 0.0, 3);
  ASSERT_TRUE(select);
  // This refusal has a box text worded separately from what a script reports, which ends in
  // "Invalid value!" in the cases above.
  EXPECT_EQ(select->box, "Invalid value for teacher pattern access methos!");

  struct SCase {
    double value;
    uint32_t expected;
  };
  // Fractions are cut toward zero, so 2.9 gives 2 and 0.5 gives 0. Negative values and NaN give 0,
  // and 1e20 stops at 4294967295. A plain C++ cast of the out-of-range values would be undefined,
  // so these limits have to be applied beforehand.
  for (const SCase &c : {SCase{2.0, 2}, SCase{2.9, 2}, SCase{0.5, 0}, SCase{-3.0, 0},
                         SCase{std::nan(""), 0}, SCase{1e20, 4294967295u}})
    EXPECT_EQ(ScriptSettingUInt(c.value), c.expected) << c.value;
}

TEST_F(TeacherSettingTest, AnUnknownTeacherAbortsWithItsName) {
  EXPECT_EQ(Run("void main()\n{\n  SelectTeacher(\"Nobody\");\n}\n"), SR_COMMAND_ABORT);
  EXPECT_EQ(Details(m_windows.m_trace), "Select teacher error: Unable to select teacher Nobody!");
  // Without a script: the box.
  m_ui.QueueAnswer(IDOK);
  // The name is put into the slot by hand, as no script function does it here. The run above has
  // already sized the slots.
  m_engine->SetStringArg(0, "Nobody");
  m_dispatcher->ExecuteScriptCommand(
      ScriptApiCode("void SelectTeacher(const string &in teacherName)"));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to select teacher Nobody!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
}

TEST_F(ScriptCommandTest, ViewSettingsChangeOnlyWhatDiffers) {
  // The cache starts switched off, so finding it on later shows that the black background turned
  // it on.
  g_displayCache.store(false);
  // The links are already shown, so the script's request to show them must lead to no window call.
  m_commandWindows.m_switches[EScriptViewSwitch::showLinks] = true;
  ASSERT_EQ(Run("void main()\n{\n"
                "  ViewSetting(SHOW_LINKS, true);\n"
                "  ViewSetting(SHOW_GRID, true);\n"
                "  ViewSetting(BLACK_BG, true);\n"
                "  ViewSetting(UPDATE_TEACH, true);\n"
                "  ViewSetting(UPDATE_THINK, false);\n}\n"),
            SR_OK);
  // Only the grid and the background reach the windows. The links had their value already, and the
  // two update settings go to global flags that are checked below.
  EXPECT_EQ(m_commandWindows.m_calls, (std::vector<std::string>{"switch 3 on", "switch 4 on"}));
  EXPECT_TRUE(g_displayCache.load()) << "the black background needs the display cache";
  EXPECT_TRUE(g_updateViewDuringTeach.load());
  EXPECT_FALSE(g_updateViewDuringThink.load());
  // The flag is global to the process, so it is set to true again and tests that run later do not
  // inherit a value from this one.
  g_displayCache.store(true);

  // Without a script the unknown setting is shown in a box.
  m_ui.QueueAnswer(IDOK);
  // Value 8 is the same unknown setting that aborts a script in an earlier test; without a run it
  // gives a box with a differently worded text.
  m_engine->SetUIntArg(0, 8);
  m_dispatcher->ExecuteScriptCommand(
      ScriptApiCode("void ViewSetting(EViewSetting setting, bool on)"));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unknown error in adjusting view!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
}

//===----------------------------------------------------------------------===//
// Windows, viewers and dialogs through the windows port
//===----------------------------------------------------------------------===//

TEST_F(ScriptCommandTest, WindowCommandsReachTheirWindows) {
  // With two outputs and four patterns, the script can select outputs 1 and 2 and a range from 1
  // to 4. The script below tries values on both sides of these limits.
  m_commandWindows.m_outputCount = 2;
  m_commandWindows.m_lessonSize = 4;
  ASSERT_EQ(
      Run("void main()\n{\n"
          "  MinimizeWin();\n"
          "  MinimizeWin();\n" // already minimised: nothing
          "  RestoreWin();\n"
          "  MaximizeWin();\n"
          "  ShowLessonEditor(true);\n"
          "  ShowLessonEditor(false);\n"
          "  MinimizeLessonEditor();\n"
          "  RestoreLessonEditor();\n"
          "  ShowErrorViewer(false);\n"
          "  ErrorViewerLogScale(true);\n"
          "  ShowPatternErrorViewer(false);\n"
          "  if (SelectPatternErrorViewerData(0)) Trace(\"bad 0\");\n"
          "  if (!SelectPatternErrorViewerData(2)) Trace(\"bad 2\");\n"
          "  if (SelectPatternErrorViewerData(3)) Trace(\"bad 3\");\n"
          "  if (SetPatternErrorViewerRange(5, 5)) Trace(\"bad 5 5\");\n"
          "  if (SetPatternErrorViewerRange(2, 1)) Trace(\"bad 2 1\");\n"
          "  if (SetPatternErrorViewerRange(1, 5)) Trace(\"bad 1 5\");\n"
          "  if (!SetPatternErrorViewerRange(1, 4)) Trace(\"bad 1 4\");\n"
          "  PatternErrorViewerFitYScale();\n"
          "  if (SelectPatternErrorViewerLesson(EPatternViewerLesson(2))) Trace(\"bad lesson\");\n"
          "  if (!SelectPatternErrorViewerLesson(NET_ERR_LESSON)) Trace(\"bad net lesson\");\n"
          "  if (!ExportNetErrorGraph(\"a.csv\")) Trace(\"bad export\");\n"
          "  ExportPatternErrorGraph(\"b.csv\");\n"
          "  ExportPatternErrorValidation(\"c.csv\");\n"
          "  ZoomFit();\n  ZoomIn();\n  ZoomOut();\n"
          "  EnableScreenUpdate(false);\n"
          "  ShowTraceWin(false);\n}\n"),
      SR_OK);
  // The script traces a line beginning with "bad" for each wrong return value, so this single
  // search covers all of them.
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  // Scripts count outputs from 1 and the window from 0: output 2 arrives as "output 1". Output 0
  // is refused before it gets there, while 3 arrives as "output 2" and is refused then. The
  // refused ranges still show the viewer but leave no "range" entry.
  const std::vector<std::string> expected = {"main 0",
                                             "main 1",
                                             "main 2",
                                             "show editor",
                                             "hide editor",
                                             "minimize editor",
                                             "restore editor",
                                             "hide net error viewer",
                                             "log scale on",
                                             "hide pattern viewer",
                                             "show pattern viewer",
                                             "show pattern viewer",
                                             "output 1",
                                             "show pattern viewer",
                                             "output 2",
                                             "show pattern viewer",
                                             "show pattern viewer",
                                             "show pattern viewer",
                                             "show pattern viewer",
                                             "range 1..4",
                                             "fit y",
                                             "lesson 1",
                                             "export net error a.csv",
                                             "export pattern graph b.csv",
                                             "export validation c.csv",
                                             "zoom fit",
                                             "screen update off",
                                             "hide trace"};
  EXPECT_EQ(m_commandWindows.m_calls, expected);
  // The zoom factors are recorded apart from the other calls. 1.5 and two thirds multiply to 1, so
  // zooming in and then out gives the old size back.
  EXPECT_EQ(m_commandWindows.m_zooms, (std::vector<double>{1.5, 0.6666666666666666}));
}

TEST_F(ScriptCommandTest, TraceCommandsShowTheWindowAndWriteIt) {
  ASSERT_EQ(Run("void main()\n{\n  Trace(\"one \");\n  ClearTraceWin();\n  Trace(\"two\");\n"
                "  ShowTraceWin(true);\n}\n"),
            SR_OK);
  // The first text was written and then cleared, so its absence shows that the commands took
  // effect in the order of the script.
  EXPECT_FALSE(Traced("one "));
  EXPECT_TRUE(Traced("two"));
  // The difference counts the times the window was shown without being raised. The script has four
  // trace commands, so at least four are expected; further showings do no harm.
  EXPECT_GE(m_windows.m_shown - m_windows.m_toFront, 4)
      << "a script's trace commands show the window but leave it where it lies among the others";
  EXPECT_GE(m_windows.m_comboRefills, 4) << "each command refills the box of recent scripts";
}

TEST_F(ScriptCommandTest, UserInputGivesTheValueOnlyForOk) {
  // Each input gives something other than its initial value, 4 becoming 5 and 1.5 becoming 3.0, so
  // an output that was never copied back would be noticed.
  m_commandWindows.m_intInput = [](int32_t value) { return value + 1; };
  m_commandWindows.m_doubleInput = [](double value) { return value * 2.0; };
  m_commandWindows.m_stringInput = "typed";
  ASSERT_EQ(
      Run("void main()\n{\n"
          "  int i = 4;\n"
          "  if (UserInput(\"\", i, i) != IDOK || i != 5) Trace(\"bad int\");\n"
          "  double d = 1.5;\n"
          "  if (UserInput(\"Say\", d, d) != IDOK || d != 3.0) Trace(\"bad double\");\n"
          "  string s = \"init\";\n"
          "  if (UserInput(\"\", s, s) != IDOK || s != \"typed\") Trace(\"bad string\");\n}\n"),
      SR_OK);
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  // An empty explanation is replaced by a text that names the type of the value, while "Say" is
  // passed on unchanged.
  EXPECT_EQ(m_commandWindows.m_explanations,
            (std::vector<std::string>{"The script requests input of an integer value:", "Say",
                                      "The script requests input of a string value:"}));

  m_commandWindows.m_answer = IDCANCEL;
  // The list is emptied so that index 1 below is the second question of the next run, the one for
  // the floating point value.
  m_commandWindows.m_explanations.clear();
  ASSERT_EQ(
      Run("void main()\n{\n"
          "  int i = 4;\n"
          "  if (UserInput(\"\", i, i) != IDCANCEL || i != 4) Trace(\"bad int\");\n"
          "  double d = 1.5;\n"
          "  if (UserInput(\"\", d, d) != IDCANCEL || d != 1.5) Trace(\"bad double\");\n"
          "  string s = \"init\";\n"
          "  if (UserInput(\"\", s, s) != IDCANCEL || s != \"init\") Trace(\"bad string\");\n}\n"),
      SR_OK);
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  EXPECT_EQ(m_commandWindows.m_explanations[1],
            "The script requests input of a floating point value:");

  // The engine copies an output back into the caller's variable whatever
  // the function does: on Cancel that is the initial value, never stray
  // bytes or an emptied string.
  m_commandWindows.m_doubleInput = [](double) { return -7.0; };
  // The window supplies -7 although the answer is Cancel. The script's variable must then hold
  // neither -7 nor its old 99, but the initial value 4.
  m_commandWindows.m_intInput = [](int32_t) { return -7; };
  m_commandWindows.m_stringInput = "typed";
  ASSERT_EQ(
      Run("void main()\n{\n"
          "  int i = 99;\n"
          "  if (UserInput(\"\", 4, i) != IDCANCEL || i != 4) Trace(\"bad int \" + i);\n"
          "  double d = 9.5;\n"
          "  if (UserInput(\"\", 1.5, d) != IDCANCEL || d != 1.5) Trace(\"bad double \" + d);\n"
          "  string s = \"old\";\n"
          "  if (UserInput(\"\", \"init\", s) != IDCANCEL || s != \"init\")\n"
          "    Trace(\"bad string \" + s);\n"
          "}\n"),
      SR_OK);
  EXPECT_FALSE(Traced("bad")) << RunTrace();
}

TEST_F(ScriptCommandTest, MessageBoxesPassTheirStyleAndAnswer) {
  // The answers are queued before the run and used up in the order of the boxes, so the IDNO
  // belongs to the second one.
  m_ui.QueueAnswer(IDOK);
  m_ui.QueueAnswer(IDNO);
  m_ui.QueueAnswer(IDOK);
  ASSERT_EQ(Run("void main()\n{\n"
                "  MessageBox(\"plain\");\n"
                "  if (MessageBox(\"ask\", MB_YESNO) != IDNO) Trace(\"bad no\");\n"
                "  MessageBox(\"odd\", EMsgBoxType(0x14));\n}\n"),
            SR_OK);
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "plain");
  EXPECT_EQ(boxes[0].caption, "Script Message");
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_EQ(boxes[1].type, MB_YESNO);
  // 0x14 is MB_YESNO (4) with an icon bit (0x10) added. It is not reduced to its button part; the
  // whole value falls back to MB_OK.
  EXPECT_EQ(boxes[2].type, MB_OK) << "no style outside the button sets";
}

TEST(ScriptFileDialogTest, FilterFolderAndNameFollowTheArguments) {
  struct SCase {
    const char *extension;
    const char *init;
    bool save;
    const char *description;
    const char *pattern;
    const char *defaultExtension;
    const char *folder;
    const char *name;
  };
  // A start value without a folder opens the running script's folder, "/work/scripts". "/net.kvn"
  // keeps the root as "/", and "sub/" gives the folder "sub" with an empty name. With no extension
  // the pattern is "*.*" and there is no default extension.
  const SCase cases[] = {
      {"", "", false, "(*.*)", "*.*", "", "/work/scripts", ""},
      {"txt", "out.txt", true, "(*.txt)", "*.txt", "txt", "/work/scripts", "out.txt"},
      {"csv", "/data/in/x.csv", false, "(*.csv)", "*.csv", "csv", "/data/in", "x.csv"},
      {"kvn", "/net.kvn", true, "(*.kvn)", "*.kvn", "kvn", "/", "net.kvn"},
      {"log", "sub/", true, "(*.log)", "*.log", "log", "sub", ""},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.init);
    const SFileDialogOptions options =
        ScriptFileDialogOptions("Title", c.extension, c.init, "/work/scripts/run.as", c.save);
    EXPECT_EQ(options.title, "Title");
    ASSERT_EQ(options.filters.size(), 1u);
    EXPECT_EQ(options.filters[0].description, c.description);
    EXPECT_EQ(options.filters[0].patterns, c.pattern);
    EXPECT_EQ(options.defaultExtension, c.defaultExtension);
    EXPECT_EQ(options.initialFolder, c.folder);
    EXPECT_EQ(options.initialName, c.name);
    // Opening and saving differ in this option: a file to open must exist, a file to save need
    // not. The overwrite question is set for both.
    EXPECT_EQ(options.mustExist, !c.save);
    EXPECT_TRUE(options.promptOverwrite);
  }
}

TEST_F(ScriptCommandTest, FileDialogsGiveThePathOnlyForOk) {
  // The queue answers the save dialog with a path and the open dialog with nullopt, which the
  // script sees as IDCANCEL.
  m_ui.QueueFile(std::string("/tmp/chosen.txt"));
  m_ui.QueueFile(std::nullopt);
  ASSERT_EQ(
      Run("void main()\n{\n"
          "  string name;\n"
          "  if (FileSaveDlg(\"Save\", \"txt\", \"\", name) != IDOK || name != "
          "\"/tmp/chosen.txt\")\n"
          "    Trace(\"bad save\");\n"
          "  if (FileOpenDlg(\"Open\", \"\", \"\", name) != IDCANCEL) Trace(\"bad open\");\n}\n"),
      SR_OK);
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  const auto questions = m_ui.GetQuestions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].kind, CScriptedUiService::SQuestion::saveFile);
  EXPECT_EQ(questions[0].caption, "Save");
  EXPECT_EQ(questions[0].initialFolder, m_folder.string()) << "the running script's folder";
  EXPECT_EQ(questions[1].kind, CScriptedUiService::SQuestion::openFile);
}

//===----------------------------------------------------------------------===//
// Run-end waits, suspension, the end of the program, the timer
//===----------------------------------------------------------------------===//

/// The XOR problem with the RPROP teacher and an unreachable target: a
/// continuous teach run goes on until it is stopped. The teach thread posts
/// to the process's default channel, whose messages this test's view takes
/// as well (the default channel's posts wake the test's channel).
class RunEndWaitTest : public ScriptCommandTest {
protected:
  // The value is 0xBFF0, close to the top of the range that Windows leaves to applications (0x8000
  // to 0xBFFF). It must differ from the messages the view handles, or they would be taken for a
  // pump request.
  static constexpr unsigned kPumpDefault = WM_APP + 0x3FF0;

  RunEndWaitTest() {
    // One message id means "pump the default channel"; the rest go to the view. The tests
    // therefore pump a single channel and still receive what the teach thread posts.
    m_channel.Attach([this](SAppMessage &message) {
      if (message.id == kPumpDefault)
        CMessageChannel::Default().Pump();
      else
        OnViewMessage(message);
    });
    // The second function is the wake-up: a post to the default channel leaves a kPumpDefault in
    // the test's channel, whose handler above then pumps the default one.
    CMessageChannel::Default().Attach([this](SAppMessage &message) { OnViewMessage(message); },
                                      [this] { m_channel.Post(kPumpDefault); });
    CLayeredNet xor2({2, 2, 1}, AF_LOGISTIC, 7, 1.0);
    m_doc->Net().CopyFrom(xor2.m_net, true);
    m_doc->Net().AnalyseStructure(nullptr, false);
    m_doc->UpdateSelection();
    CLesson &lesson = *m_doc->LessonEditor().GetCurrentLesson();
    lesson.SetInputCount(2);
    lesson.SetOutputCount(1);
    lesson.GetNames().SetInputName(0, "in0");
    lesson.GetNames().SetInputName(1, "in1");
    lesson.GetNames().SetOutputName(0, "out0");
    lesson.SetSize(4);
    // The two bits of p are the inputs and their exclusive or is the target: p = 2 gives 0 and 1
    // with target 1, p = 3 gives 1 and 1 with target 0.
    for (int p = 0; p < 4; ++p) {
      lesson.GetPattern(p)->SetInput(0, double(p & 1));
      lesson.GetPattern(p)->SetInput(1, double(p >> 1));
      lesson.GetPattern(p)->SetOutput(0, double((p & 1) ^ (p >> 1)));
    }
    auto teacher = std::make_unique<CRPropTeacher>();
    teacher->m_targetNetError = -1.0; // never reached
    AppendSelectedTeacher(*m_doc, std::move(teacher));
  }
  // The script thread goes first, so it can start or await nothing more, then the runs are stopped
  // and completed. The default channel is detached last: it outlives the fixture, and its handlers
  // hold a pointer to this object.
  ~RunEndWaitTest() override {
    m_engine->StopThread();
    m_doc->StopAllRuns();
    m_doc->CompleteFinishedRuns();
    CMessageChannel::Default().Detach();
  }
  /// Pumps for \p ms milliseconds.
  void PumpFor(int ms) {
    // The condition is the passing of time itself. The limit given to PumpUntil is 100 ms longer,
    // so PumpFor(200) ends by its condition and not by the limit of 300.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    m_channel.PumpUntil([end] { return std::chrono::steady_clock::now() >= end; },
                        unsigned(ms) + 100);
  }
};

TEST_F(RunEndWaitTest, StopThinkWithOnlyATeachRunReturnsAtItsEnd) {
  ASSERT_TRUE(m_doc->StartTeacher(false, true, 0));
  ASSERT_TRUE(CKelvanorDoc::IsTeaching());
  ASSERT_TRUE(Start("void main()\n{\n  StopThink();\n  Trace(\"returned\");\n}\n"));
  // An executed count of 1 shows that the command itself is done, so whatever still holds the
  // script back is the wait for the run's end.
  ASSERT_TRUE(PumpUntil([this] { return m_dispatcher->GetExecutedCount() == 1; }));
  // The script gets 200 ms in which it could wrongly go on; without this time the check below
  // would pass simply by being early.
  PumpFor(200);
  EXPECT_FALSE(Traced("returned")) << "StopThink stops no teach run and waits for its end";
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());
  m_doc->StopTeacher();
  ASSERT_TRUE(PumpUntil([this] { return Traced("returned"); }));
  EXPECT_FALSE(CKelvanorDoc::IsTeaching());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_results.back(), SR_OK);
}

TEST_F(RunEndWaitTest, StopTeachingStopsTheRunAndReturnsAtItsEnd) {
  ASSERT_TRUE(m_doc->StartTeacher(false, true, 0));
  ASSERT_TRUE(Start("void main()\n{\n  StopTeaching();\n  Trace(\"returned\");\n}\n"));
  ASSERT_TRUE(PumpUntil([this] { return Traced("returned"); }));
  // The trace line is written after StopTeaching returns, so a run still active now would mean
  // that the wait ended too soon.
  EXPECT_FALSE(CKelvanorDoc::IsTeaching()) << "the script went on after the run's end";
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_results.back(), SR_OK);
}

TEST_F(RunEndWaitTest, SuspendingEndsTheWaitForARunEnd) {
  ASSERT_TRUE(m_doc->StartTeacher(false, true, 0));
  // After the resume the script stops the teach run itself.
  ASSERT_TRUE(
      Start("void main()\n{\n  StopThink();\n  Trace(\"returned\");\n  StopTeaching();\n}\n"));
  // The suspension must hit the wait for the run's end and not the one for the command, so the
  // test first lets the command finish.
  ASSERT_TRUE(PumpUntil([this] { return m_dispatcher->GetExecutedCount() == 1; }));
  PumpFor(50);
  // The same call suspends and resumes, depending on the current state, so the two calls in this
  // test have to stay paired.
  m_runs->OnSuspendScriptExecution();
  ASSERT_TRUE(PumpUntil([this] { return m_engine->IsUserSuspended(); }));
  EXPECT_TRUE(CKelvanorDoc::IsTeaching()) << "the teach run goes on";
  EXPECT_FALSE(Traced("returned")) << "paused before the next statement";
  m_runs->OnSuspendScriptExecution(); // resume
  // "returned" appears while nobody has stopped the teach run from outside: the suspension ended
  // the wait, and the wait is not taken up again after the resume.
  ASSERT_TRUE(PumpUntil([this] { return Traced("returned"); }));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(CKelvanorDoc::IsTeaching());
}

TEST_F(RunEndWaitTest, WithNoRunActiveTheWaitsPostNothing) {
  ASSERT_EQ(Run("void main()\n{\n  StopThink();\n  StopTeaching();\n}\n"), SR_OK);
  // The script finishes with no command executed, so both functions return at once when there is
  // no run to wait for.
  EXPECT_EQ(m_dispatcher->GetExecutedCount(), 0u);
}

TEST_F(ScriptCommandTest, ExitKelvanorEndsTheRunOnceAndClosesWithoutAQuestion) {
  // A modified document would normally ask about saving when it closes, so the flag is set to show
  // that the exit skips the question.
  m_doc->SetModifiedFlag(true);
  ASSERT_TRUE(Start("void main()\n{\n  ExitKelvanor();\n  Trace(\"not reached\");\n}\n"));
  // The run's own end message comes before the close.
  ASSERT_TRUE(PumpUntil([this] { return m_closes == 1; }));
  EXPECT_EQ(m_finishedMessages, 1);
  ASSERT_FALSE(m_results.empty());
  EXPECT_EQ(m_results.back(), SR_USER_ABORT);
  EXPECT_FALSE(m_doc->IsModified()) << "no save question";
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n") << "a user abort writes OK";
  // The late end message wrote no second report.
  EXPECT_FALSE(Traced("Kelvanor Script Engine Message")) << m_windows.m_trace;
  EXPECT_FALSE(Traced("not reached"));
  // The result file is deleted before the remaining messages are pumped. If a late end message
  // were handled as a second end, the file would be written anew and the check below would fail.
  std::filesystem::remove(ResultPath());
  m_channel.Pump();
  EXPECT_FALSE(std::filesystem::exists(ResultPath()));
  EXPECT_EQ(m_closes, 1);
}

TEST_F(ScriptCommandTest, TheTimerExpiresAndClosingTheDocumentStopsIt) {
  ASSERT_EQ(Run("void main()\n{\n  StartTimer(0);\n}\n"), SR_OK);
  EXPECT_EQ(m_dispatcher->GetExecutedCount(), 0u) << "StartTimer(0) posts nothing";
  EXPECT_FALSE(m_doc->ScriptTimer().HasThread());

  ASSERT_EQ(Run("void main()\n{\n  StartTimer(20);\n}\n"), SR_OK);
  // The script ends without waiting for its timer, so the expiry is awaited here, after the run.
  ASSERT_TRUE(PumpUntil([this] { return m_engine->IsTimerExpired(); }));

  // With 100 seconds to go, the timer thread is sure to be still waiting when the document closes.
  // The new start has also cleared the expired state of the timer before.
  ASSERT_EQ(Run("void main()\n{\n  StartTimer(100000);\n}\n"), SR_OK);
  EXPECT_FALSE(m_engine->IsTimerExpired());
  EXPECT_TRUE(m_doc->ScriptTimer().HasThread());
  m_doc->OnCloseDocument();
  EXPECT_FALSE(m_doc->ScriptTimer().HasThread());
  // The largest unsigned value is cut to 2147483647, the largest signed one; converted as it
  // stands it would become -1.
  EXPECT_EQ(ScriptTimerDelay(4294967295u), 2147483647) << "the longest wait, not a negative one";
}

TEST_F(ScriptCommandTest, TenThousandCommandsLoseOrDoubleNoCompletion) {
  // The answer depends on the loop counter, 5 giving 11, so a wait released by the completion of
  // another command would show a wrong value.
  m_commandWindows.m_intInput = [](int32_t value) { return 2 * value + 1; };
  // Run-end notices while no script waits for one must not end a command's
  // wait.
  std::atomic<bool> stop{false};
  // The thread calls NotifyRunIdle without a pause, so notices fall into all phases of the
  // script's waits. It refers to the local stop flag and must be joined before the test returns.
  std::thread noise([this, &stop] {
    while (!stop.load())
      m_engine->NotifyRunIdle();
  });
  // The result is only stored here. A fatal check at this point would leave the test with the
  // noise thread still joinable, and destroying such a std::thread ends the process.
  const int result = Run("void main()\n{\n"
                         "  for (int i = 0; i < 10000; ++i) {\n"
                         "    int got = -1;\n"
                         "    if (UserInput(\"\", i, got) != IDOK || got != 2 * i + 1) {\n"
                         "      Trace(\"bad \" + i + \" \" + got);\n"
                         "      return;\n"
                         "    }\n"
                         "  }\n"
                         "}\n");
  stop.store(true);
  noise.join();
  EXPECT_EQ(result, SR_OK) << m_windows.m_trace;
  EXPECT_FALSE(Traced("bad")) << m_windows.m_trace;
  // The loop makes one call per pass, so exactly 10000 is right: a lost command would give fewer,
  // one executed twice more.
  EXPECT_EQ(m_dispatcher->GetExecutedCount(), 10000u);
  EXPECT_EQ(m_commandWindows.m_explanations.size(), 10000u);
}

} // namespace
