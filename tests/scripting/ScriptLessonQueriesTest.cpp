// The script queries of the lesson editor's lessons, the selected pattern
// and the teachers, on the real engine with a document.

#include "ScriptTestSupport.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptLessonQueries.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "training/TeachRunState.h"
#include "training/Teacher.h"

namespace {

using scripttest::ScriptDocumentTest;

// Checks what a script reads from the lesson editor, the selected pattern and the teachers. A test
// first puts the document into a known state from C++, then RunBody runs a script that traces the
// query results, and m_traces is compared with the expected lines. The two sides count
// differently: the C++ calls for patterns and columns start at 0, while the script queries start
// at 1 and give false for 0 or a number past the end. The last test calls the query functions
// directly, with no script running.
class ScriptLessonQueriesTest : public ScriptDocumentTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
    // The repetition counter is a global that outlives the document, so it is zeroed before and
    // after a test; otherwise the 42 stored by one test would still be there for the next.
    g_lessonRepCounter.store(0);
  }
  void TearDown() override { g_lessonRepCounter.store(0); }

  void RunBody(const std::string &body) {
    // A failed assertion leaves only this helper, so the calling test goes on. Traces pile up over
    // several runs: a test that calls this twice expects the lines of both.
    ASSERT_EQ(Run("void main()\n{\n" + body + "\n}\n"), SR_OK)
        << m_host->GetMessageText() << m_host->GetDetails();
  }

  CLessonEditor &Editor() { return m_doc->LessonEditor(); }
  CLesson &Current() { return *Editor().GetCurrentLesson(); }

  CScriptedUiService m_ui;
};

TEST_F(ScriptLessonQueriesTest, AnEmptyCurrentLessonHasNoSelectedPattern) {
  Current().Clear();
  RunBody(R"(
  double v;
  string s;
  Trace(GetLessonSize() + " " + GetSelectedPattern() + " " + GetPatternInput(1, v) + " " +
        GetPatternOutput(1, v) + " " + GetPatternName(s) + " " + GetPatternComment(s));
  Trace(GetLessonInputCount() + " " + GetLessonOutputCount() + " " + GetLessonCount());
)");
  // Selected pattern 0 means that none is selected, as numbers start at 1. A cleared lesson still
  // has 10 input and 10 output columns.
  EXPECT_EQ(m_traces, (std::vector<std::string>{"0 0 false false false false", "10 10 1"}));
}

TEST_F(ScriptLessonQueriesTest, TheCurrentLessonItsColumnsAndItsSelectedPattern) {
  Editor().SetLessonCount(3, true);
  Editor().SelectLesson(2);
  Editor().SetNetErrLessonManually(true);
  Editor().SetNetErrLessonNumber(3);
  // Seven patterns here against three in the current lesson show which of the two
  // GetNetErrLessonSize reads.
  Editor().GetLesson(3)->SetSize(7);
  CLesson &lesson = Current();
  lesson.SetName("second");
  lesson.SetComment("the comment");
  lesson.SetInputCount(2);
  lesson.SetOutputCount(1);
  lesson.GetNames().SetInputName(1, "in two");
  lesson.SetSize(3);
  for (int64_t p = 0; p < 3; ++p) {
    lesson.GetPattern(p)->SetInput(0, double(p) - 1.0);
    lesson.GetPattern(p)->SetInput(1, 10.0 * double(p));
    lesson.GetPattern(p)->SetOutput(0, 0.5);
  }
  lesson.GetPattern(1)->SetName("middle");
  lesson.GetPattern(1)->SetComment("its comment");
  // Index 1 is the script's pattern 2, whose second input is 10.0 * 1 = 10. The first column runs
  // over -1, 0 and 1, hence the range "-1 1".
  lesson.SetCurrentPattern(1);
  g_lessonRepCounter.store(42);
  RunBody(R"(
  Trace(GetLessonInputCount() + " " + GetLessonOutputCount() + " " + GetLessonSize() + " " +
        GetLessonCount() + " " + GetSelectedLesson() + " " + GetSelectedNetErrLesson() + " " +
        GetSelectedPattern() + " " + GetNetErrLessonSize() + " " + GetLessonReps());
  string name;
  Trace(GetLessonInputName(0, name) + " " + GetLessonInputName(3, name) + " " +
        GetLessonOutputName(2, name));
  GetLessonInputName(2, name);
  Trace(name);
  GetLessonOutputName(1, name);
  Trace(name);
  double v;
  Trace(GetPatternInput(0, v) + " " + GetPatternInput(3, v) + " " + GetPatternOutput(2, v));
  GetPatternInput(2, v);
  Trace("" + v);
  GetPatternOutput(1, v);
  Trace("" + v);
  double lo, hi;
  Trace(GetLessonInputMinMax(0, lo, hi) + " " + GetLessonInputMinMax(3, lo, hi));
  GetLessonInputMinMax(1, lo, hi);
  Trace(lo + " " + hi);
  string s;
  GetLessonName(s);
  Trace(s);
  GetLessonComment(s);
  Trace(s);
  GetPatternName(s);
  Trace(s);
  GetPatternComment(s);
  Trace(s);
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"2 1 3 3 2 3 2 7 42", "false false false",
                                                "in two", "Out 1", "false false false", "10",
                                                "0.5", "false false", "-1 1", "second",
                                                "the comment", "middle", "its comment"}));
}

TEST_F(ScriptLessonQueriesTest, OutputRangesSkipTheIgnoreValueOfTheBoundNeuron) {
  CNetBuilder build(m_doc->Net());
  build.Neuron(NT_INPUT, "in", CPoint(100, 100));
  CNeuron *out = build.Neuron(NT_OUTPUT, "out", CPoint(100, 300));
  out->m_useActIgnoreVal = true;
  out->m_actIgnoreVal = -2.0;
  m_doc->Net().AnalyseStructure(nullptr, false);
  CLesson &lesson = Current();
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.NamesFromNet(m_doc->GetNet(), flags, nullptr));
  lesson.SetSize(2);
  // With both outputs at the ignore value nothing is left to form a range, so the query gives
  // false. Once one of them becomes 0.25 it sets both ends; without the skipping the low end would
  // be -2.
  lesson.GetPattern(0)->SetOutput(0, -2.0);
  lesson.GetPattern(1)->SetOutput(0, -2.0);
  RunBody(R"(
  double lo, hi;
  Trace("" + GetLessonOutputMinMax(1, lo, hi));
)");
  lesson.GetPattern(1)->SetOutput(0, 0.25);
  RunBody(R"(
  double lo, hi;
  Trace(GetLessonOutputMinMax(1, lo, hi) + " " + lo + " " + hi);
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false", "true 0.25 0.25"}));
}

TEST_F(ScriptLessonQueriesTest, TeachersByNumber) {
  CTeacherManager &teachers = m_doc->TeacherManager();
  // At least two teachers come first, so the appended one is never number 1. The script takes its
  // number from GetTeacherCount, which keeps the test independent of how many the document starts
  // with.
  while (teachers.GetTeacherCount() < 2)
    teachers.AppendTeacher(std::make_unique<CTeacher>());
  auto last = std::make_unique<CTeacher>();
  last->m_name = "the last one";
  teachers.AppendTeacher(std::move(last));
  RunBody(R"(
  string name;
  Trace(GetTeacherName(0, name) + " " + GetTeacherName(GetTeacherCount() + 1, name));
  Trace(GetTeacherName(GetTeacherCount(), name) + " " + name);
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false false", "true the last one"}));
}

TEST(ScriptLessonQueriesPlainTest, FftFrequencyAndNoCallingScript) {
  // The first number is divided by the second, 5 / 2.0 = 2.5; a second number of zero or less
  // gives -1.
  EXPECT_EQ(ScriptGetFftFrequency(5, 2.0), 2.5);
  EXPECT_EQ(ScriptGetFftFrequency(5, 0.0), -1.0);
  EXPECT_EQ(ScriptGetFftFrequency(5, -3.0), -1.0);
  // Outside a script no document is known: nothing is read; a number
  // asked for is zero (never what the variable held).
  std::string name = "kept";
  double value = 7.0;
  EXPECT_EQ(ScriptGetLessonCount(), 0u);
  EXPECT_FALSE(ScriptGetLessonInputName(1, name));
  EXPECT_FALSE(ScriptGetPatternInput(1, value));
  EXPECT_FALSE(ScriptGetTeacherName(1, name));
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(value, 0.0);
}

} // namespace
