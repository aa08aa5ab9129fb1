//===- LessonChecksTest.cpp - Lessons against the neurons' value ranges ---===//

#include "document/RunControlSupport.h"

#include "document/display/StatusTexts.h"

using namespace doctest;

namespace {

// Every test starts from the XOR net (two inputs, two hidden neurons, one output) with its
// patterns in the current lesson. It then bends a neuron's limits or a pattern value and asks the
// document for its verdict, through the bare range check, the question put to the user, or the
// normalization wizard. Message boxes are answered from a queue that must be filled before the
// call that shows them.
class LessonChecksTest : public RunControlTest {
protected:
  void SetUp() override {
    SetUpXor(0.0);
    // Taken only after SetUpXor, which replaces the contents of the document's net; a neuron
    // pointer from before that would refer to the old elements.
    m_in0 = Net().GetNeurons()[0];
    m_out = Net().GetNeurons().back();
    ASSERT_EQ(m_in0->m_name, "in0");
    ASSERT_EQ(m_out->m_name, "out0");
  }
  // Writes the fields directly, so no undo step is recorded and the command counts in the wizard
  // tests stay unaffected.
  static void Normalise(CNeuron *neuron, double low, double high) {
    neuron->m_useNormalization = true;
    neuron->m_normRangeLow = low;
    neuron->m_normRangeHigh = high;
  }
  /// The range check of the current lesson alone.
  std::vector<CNeuron *> Check(bool &fits) {
    // A fresh list for each call, so neurons reported by an earlier check cannot leak into the
    // next comparison.
    std::vector<CNeuron *> outOfRange;
    fits = Doc().CheckLessonAgainstNormRange(&Lesson(), outOfRange);
    return outOfRange;
  }
  CNeuron *m_in0 = nullptr;
  CNeuron *m_out = nullptr;
};

TEST_F(LessonChecksTest, ValuesOnTheLimitsFitAndOutsideThemDoNot) {
  bool fits = false;
  Normalise(m_in0, 0.0, 1.0); // the inputs are 0 and 1
  EXPECT_TRUE(Check(fits).empty());
  EXPECT_TRUE(fits);
  // Only the upper limit is missed here, 1 against 0.999, and below only the lower one, 0 against
  // 0.001. The neuron is listed once although more than one XOR pattern holds the offending value.
  Normalise(m_in0, 0.0, 0.999);
  EXPECT_EQ(Check(fits), std::vector<CNeuron *>{m_in0});
  EXPECT_FALSE(fits);
  Normalise(m_in0, 0.001, 1.0);
  EXPECT_EQ(Check(fits), std::vector<CNeuron *>{m_in0});
}

TEST_F(LessonChecksTest, WithoutNormalisationTheActivationRangeCounts) {
  bool fits = false;
  Lesson().GetPattern(1)->SetOutput(0, 1.5); // the logistic output reaches 1 at most
  EXPECT_EQ(Check(fits), std::vector<CNeuron *>{m_out});
  // The ignore value equals the 1.5 set above, so that output is skipped instead of compared with
  // the activation range.
  m_out->m_useActIgnoreVal = true;
  m_out->m_actIgnoreVal = 1.5;
  EXPECT_TRUE(Check(fits).empty()) << "the ignore value is left out";
  Lesson().SetOutDataDisabled(true);
  // Switching the ignore value off makes 1.5 count again, so the empty result below can only come
  // from the disabled output data.
  m_out->m_useActIgnoreVal = false;
  EXPECT_TRUE(Check(fits).empty()) << "no output data, no output check";
}

TEST_F(LessonChecksTest, AnEmptyOrUnmappableLessonFits) {
  bool fits = false;
  // Neither 0 nor 1 lies within 0.2 to 0.3, so an XOR pattern that was compared at all would be
  // reported.
  Normalise(m_in0, 0.2, 0.3);
  Lesson().SetSize(0);
  EXPECT_TRUE(Check(fits).empty());
  EXPECT_TRUE(fits);
  Lesson().SetSize(2);
  Lesson().GetNames().SetInputName(0, "nowhere");
  Lesson().Unsync();
  EXPECT_TRUE(Check(fits).empty());
  EXPECT_TRUE(fits);
}

TEST_F(LessonChecksTest, TheQuestionSelectsOnlyTheCurrentLessonsNeuronsOnNo) {
  CTestView view;
  Doc().LessonEditor().SetLessonCount(2, true);
  Doc().LessonEditor().SetNetErrLessonManually(true);
  // Lesson numbers start at 1: with two lessons, number 2 is the last one and differs from the
  // current lesson.
  Doc().LessonEditor().SetNetErrLessonNumber(2);
  CLesson *netErr = Doc().LessonEditor().GetLesson(2);
  ASSERT_NE(netErr, &Lesson());
  netErr->SetInputCount(2);
  netErr->SetOutputCount(1);
  netErr->GetNames().SetInputName(0, "in0");
  netErr->GetNames().SetInputName(1, "in1");
  netErr->GetNames().SetOutputName(0, "out0");
  netErr->SetSize(1);
  // The two lessons now offend on different neurons: 7.0 exceeds the limit of 1 for in1 here,
  // while the current lesson's 1 exceeds the 0.5 given to in0 below.
  netErr->GetPattern(0)->SetInput(1, 7.0);
  CNeuron *in1 = Net().GetNeurons()[1];
  Normalise(in1, 0.0, 1.0);
  Normalise(m_in0, 0.0, 0.5);

  m_ui.QueueAnswer(IDNO);
  // True tells the caller to stop. The selection checked below holds in0 but not in1, whose bad
  // value is in the net-error lesson.
  EXPECT_TRUE(Doc().CheckLessonNormRange(true));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Warning");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_YESNO | MB_ICONWARNING);
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{m_in0});

  // The current lesson fits again, which leaves the 7.0 of the net-error lesson as the reason to
  // ask.
  Normalise(m_in0, 0.0, 1.0);
  m_ui.QueueAnswer(IDYES);
  EXPECT_FALSE(Doc().CheckLessonNormRange(true)) << "\"Yes\" goes on";
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{m_in0});
  EXPECT_FALSE(Doc().CheckLessonNormRange(false)) << "the net-error lesson is not asked";
}

TEST_F(LessonChecksTest, TheWizardAppliesOnlyTheSelectedColumns) {
  CTestView view;
  // Without this flag the wizard refuses to start, as the first case of TheWizardsRefusals shows.
  Doc().m_lessonEditorCreated = true;
  CNeuron *in1 = Net().GetNeurons()[1];
  Doc().SetSelection({m_in0, m_out});
  SNormalizationWizardSetup given;
  Doc().OnNormalizationWizard([&given](SNormalizationWizardSetup &setup) {
    // Copied before the settings are overwritten, so the expectations below see what the wizard
    // offered: three columns (two inputs and one output) but only the two selected neurons.
    given = setup;
    for (SNormalizationSetting &setting : setup.settings)
      setting = {true, -5.0, 5.0};
    return true;
  });
  EXPECT_EQ(given.column, -1);
  EXPECT_EQ(given.inputCount, 2u);
  EXPECT_EQ(given.outputCount, 1u);
  EXPECT_EQ(given.settings.size(), 3u);
  EXPECT_EQ(given.neurons.size(), 2u);
  EXPECT_TRUE(m_in0->m_useNormalization);
  EXPECT_EQ(m_in0->m_normRangeLow, -5.0);
  EXPECT_TRUE(m_out->m_useNormalization);
  EXPECT_FALSE(in1->m_useNormalization) << "not selected: its setting is never applied";
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoNormalizationWizard);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(m_in0->m_useNormalization);

  // "Cancel" changes nothing.
  Doc().OnNormalizationWizard([](SNormalizationWizardSetup &) { return false; });
  // The undo above brought the index back to -1; a step recorded by the cancelled wizard would
  // have moved it.
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), -1);
}

TEST_F(LessonChecksTest, TheWizardsRefusals) {
  CTestView view;
  // The cases build on each other and must keep their order: each arrange step starts from the
  // state the previous one left.
  struct SCase {
    std::function<void()> arrange;
    const char *text;
    const char *caption;
  } cases[] = {
      {[] {},
       "You need at least two Patterns in the active Lesson to start\r\nthe Normalization "
       "Wizard!\r\n\r\nUse Lesson Editor first!",
       "Error - Not enough data"},
      {[this] {
         Doc().m_lessonEditorCreated = true;
         Lesson().GetNames().SetInputName(0, "nowhere");
       },
       "The data in the Lesson Editor is not synchronized with the net\r\n",
       "Error - Data mismatch"},
      {[this] {
         Lesson().GetNames().SetInputName(0, "in0");
         // Index 2 is the first hidden neuron, after the two inputs, so the selection is not empty
         // but holds nothing the lesson has a column for.
         Doc().SetSelection({Net().GetNeurons()[2]});
       },
       "No input or output neurons are selected!", "Error"},
  };
  for (const SCase &refusal : cases) {
    SCOPED_TRACE(refusal.text);
    refusal.arrange();
    m_ui.QueueAnswer(IDOK);
    bool ran = false;
    // The assignment notes the call and also returns true, so a wizard that did open would count
    // as accepted.
    Doc().OnNormalizationWizard([&ran](SNormalizationWizardSetup &) { return ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(m_ui.GetBoxes().empty());
    // Boxes pile up over the cases, so the newest one belongs to this refusal.
    EXPECT_EQ(m_ui.GetBoxes().back().text, refusal.text);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, refusal.caption);
  }
}

} // namespace
