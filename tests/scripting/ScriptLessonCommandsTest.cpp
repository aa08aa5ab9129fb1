// The script commands for lessons and patterns on the real engine, the
// dispatcher and the document's lesson editor: one table of refusals (the
// script's abort text, and without a script the box), the shortcuts while
// the editor's display updating is off, the commands' effects, and script
// lessons copied into the editor and between them and the net.

#include "ScriptCommandSupport.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "support/NetBuilder.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <chrono>

namespace {

using scriptcmd::ScriptCommandTest;

class LessonCommandTest : public ScriptCommandTest {
protected:
  CLessonEditor &Editor() { return m_doc->LessonEditor(); }
  CLesson &Current() { return *Editor().GetCurrentLesson(); }

  /// Runs \p body as main's body; the run's result.
  int RunBody(const std::string &body) { return Run("void main()\n{\n" + body + "\n}\n"); }

  /// Gives the current lesson \p inputs inputs, \p outputs outputs and
  /// \p patterns patterns whose values tell them apart; pattern 0 selected.
  void FillCurrent(size_t inputs, size_t outputs, int64_t patterns) {
    CLesson &lesson = Current();
    lesson.Clear();
    lesson.SetInputCount(inputs);
    lesson.SetOutputCount(outputs);
    lesson.SetSize(patterns);
    for (int64_t p = 0; p < patterns; ++p)
      for (size_t i = 0; i < inputs; ++i)
        lesson.GetPattern(p)->SetInput(int64_t(i), double(p) * 10.0 + double(i));
    lesson.SetCurrentPattern(patterns > 0 ? 0 : -1);
  }

  /// Stops a teach run the way its menu command does and waits for its end.
  void StopTeaching() {
    if (!CKelvanorDoc::IsTeaching())
      return;
    m_doc->StopTeacher();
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

/// The XOR problem with a teacher whose target is never reached, so that a
/// continuous teach run goes on until it is stopped.
void PrepareEndlessTeaching(CKelvanorDoc &doc) {
  CLayeredNet xor2({2, 2, 1}, AF_LOGISTIC, 7, 1.0);
  doc.Net().CopyFrom(xor2.m_net, true);
  doc.Net().AnalyseStructure(nullptr, false);
  doc.UpdateSelection();
  CLesson &lesson = *doc.LessonEditor().GetCurrentLesson();
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.NamesFromNet(doc.GetNet(), flags, nullptr));
  lesson.SetSize(4);
  for (int p = 0; p < 4; ++p) {
    lesson.GetPattern(p)->SetInput(0, double(p & 1));
    lesson.GetPattern(p)->SetInput(1, double(p >> 1));
    lesson.GetPattern(p)->SetOutput(0, double((p & 1) ^ (p >> 1)));
  }
  doc.LessonEditor().SetLessonCount(2, false);
  auto teacher = std::make_unique<CRPropTeacher>();
  teacher->m_targetNetError = -1.0;
  CTeacherManager &manager = doc.TeacherManager();
  manager.AppendTeacher(std::move(teacher));
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
}

struct SRefusal {
  const char *what;
  /// The script's statements (the last one is refused).
  const char *script;
  /// The command and its slots without a script (after the script's run).
  int code;
  std::function<void(CScriptEngine &)> slots;
  std::function<void(CKelvanorDoc &)> setup;
  const char *scriptText;
  const char *boxText;
  const char *caption;
};

TEST_F(LessonCommandTest, EachRefusalAbortsWithItsTextAndWithoutAScriptShowsItsBox) {
  auto twoLessons = [](CKelvanorDoc &doc) { doc.LessonEditor().SetLessonCount(2, false); };
  auto emptyLesson = [](CKelvanorDoc &doc) { doc.LessonEditor().GetCurrentLesson()->Clear(); };
  auto teachingWithCapture = [](CKelvanorDoc &doc) {
    PrepareEndlessTeaching(doc);
    doc.SetCaptureBestNet(true);
    ASSERT_TRUE(doc.StartTeacher(false, true, 0));
  };
  auto updatesOff = [](CKelvanorDoc &doc) { doc.LessonEditor().EnableUpdate(false); };
  const std::string missing =
      "Access to active lesson: The requested lesson number 3 is not available!\r\n"
      "Number of lessons in Lesson Editor: 2";
  const SRefusal cases[] = {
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
      {"DeletePattern on an empty lesson", "DeletePattern();", ScriptApiCode("void DeletePattern()"), nullptr,
       emptyLesson,
       "Deletion of active pattern: No pattern to delete\r\nin the currently active lesson!",
       "No pattern to delete!", "Error in deleting active pattern"},
  };
  for (const SRefusal &c : cases) {
    SCOPED_TRACE(c.what);
    // A document of its own for each case.
    StopTeaching();
    Editor().EnableUpdate(true);
    Editor().SetLessonCount(1, false);
    FillCurrent(10, 10, 1);
    m_doc->DeleteContents();
    m_doc->SetCaptureBestNet(false);
    if (c.setup)
      c.setup(*m_doc);
    const size_t boxesBefore = m_ui.GetBoxes().size();
    m_windows.m_trace.clear();
    ASSERT_EQ(RunBody(c.script + std::string("\nTrace(\"not refused\");")), SR_COMMAND_ABORT);
    EXPECT_NE(m_windows.m_trace.find(std::string("Details: ") + c.scriptText + "\n"),
              std::string::npos)
        << m_windows.m_trace;
    EXPECT_FALSE(Traced("not refused"));
    EXPECT_EQ(m_ui.GetBoxes().size(), boxesBefore) << "a script gets no box";

    // Without a script: the same command with the same slots shows the box.
    m_ui.QueueAnswer(IDOK);
    if (c.slots)
      c.slots(*m_engine);
    m_dispatcher->ExecuteScriptCommand(c.code);
    const auto boxes = m_ui.GetBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, c.boxText);
    EXPECT_EQ(boxes.back().caption, c.caption);
  }
  StopTeaching();
}

} // namespace
