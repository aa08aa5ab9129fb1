//===- NormalizeWizardTest.cpp - The normalisation wizard -----------------===//

#include "app/properties/NormalizeWizard.h"
#include "app/properties/NormalizeWizardSteps.h"
#include "document/DocEditSupport.h"
#include "document/display/StatusTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace doctest;

namespace {

// For an input neuron, a lower limit of 0 and an upper limit of 1 stay put, and other limits move
// outwards by 3% of the data's span: 2..10 spans 8, so 0.24 is taken off and added, giving
// 1.76..10.24. An output neuron gets the margin even at 0 and 1. Constant data has no span, so
// 5..5 becomes 4.5..5.5.
TEST(NormalizeWizardStepsTest, Proposals) {
  struct SCase {
    bool output;
    double min, max;
    double lower, upper;
  } cases[] = {
      {false, 0, 1, 0, 1},          {false, 2, 10, 1.76, 10.24}, {true, 0, 1, -0.03, 1.03},
      {false, -1, 1, -1.06, 1},     {false, 5, 5, 4.5, 5.5},     {false, 0, 10, 0, 10.3},
      {true, 5, 5, 4.5, 5.5},       {false, -3, -1, -3.06, -0.94},
  };
  for (const SCase &c : cases) {
    const SNormalizationProposal p = ProposeNormalization(c.output, c.min, c.max);
    EXPECT_NEAR(p.lower, c.lower, 1e-12) << c.output << " " << c.min << ".." << c.max;
    EXPECT_NEAR(p.upper, c.upper, 1e-12) << c.output << " " << c.min << ".." << c.max;
  }
  // The loop's tolerance would let a tiny rounding error pass, so the untouched limits are
  // compared again for equality.
  EXPECT_EQ(ProposeNormalization(false, 0, 1).lower, 0.0) << "exactly";
  EXPECT_EQ(ProposeNormalization(false, 0, 1).upper, 1.0) << "exactly";
}

/// Three input neurons and one output neuron with a lesson of their columns.
class NormalizeWizardTest : public DocEditTest {
protected:
  // The columns take the names and the order of the neurons, and the rows below set the data range
  // that the wizard shows for each of them.
  void SetUp() override {
    CNetBuilder build(Net());
    m_in[0] = build.Neuron(NT_INPUT, "in0");
    m_in[1] = build.Neuron(NT_INPUT, "in1");
    m_in[2] = build.Neuron(NT_INPUT, "in2");
    m_out = build.Neuron(NT_OUTPUT, "out0");
    for (CNeuron *in : m_in)
      build.Link(in, m_out);
    Doc().UpdateSelection();
    CLesson &lesson = *Doc().LessonEditor().GetCurrentLesson();
    lesson.SetInputCount(3);
    lesson.SetOutputCount(1);
    for (int i = 0; i < 3; ++i)
      lesson.GetNames().SetInputName(size_t(i), m_in[i]->m_name);
    lesson.GetNames().SetOutputName(0, "out0");
    // in0: 0..1, in1: 2..10, in2: constant 5, out0: 0..1.
    const double rows[3][4] = {{0, 2, 5, 0}, {1, 10, 5, 1}, {0.5, 6, 5, 0.25}};
    lesson.SetSize(3);
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < 3; ++i)
        lesson.GetPattern(p)->SetInput(size_t(i), rows[p][i]);
      lesson.GetPattern(p)->SetOutput(0, rows[p][3]);
    }
    Doc().m_lessonEditorCreated = true;
  }

  CNeuron *m_in[3] = {};
  CNeuron *m_out = nullptr;
};

TEST_F(NormalizeWizardTest, ApplyComesAfterTwoNextWithThreeNeuronsAndIsOneUndoableChange) {
  Select({m_in[1], m_in[2], m_out});
  // The whole document is compared with this snapshot after the undo, so a leftover in a field not
  // checked here would show too.
  const std::vector<uint8_t> before = Bytes();
  // The callback stands where the modal dialog would run. Clicks drive the wizard directly, and
  // the returned bool tells the document whether it was accepted.
  Doc().OnNormalizationWizard([](SNormalizationWizardSetup &setup) {
    CNormalizeWizard wizard(setup);
    EXPECT_EQ(wizard.windowTitle(), "Normalization Wizard");
    auto *name = wizard.findChild<QLabel *>("neuronName");
    auto *type = wizard.findChild<QLabel *>("neuronType");
    auto *use = wizard.findChild<QCheckBox *>("useNormalization");
    auto *upper = wizard.findChild<QLineEdit *>("upperLimit");
    EXPECT_EQ(name->text(), "in1");
    EXPECT_EQ(type->text(), "INPUT");
    EXPECT_EQ(wizard.findChild<QLineEdit *>("dataUpper")->text(), "10");
    // in1 runs from 2 to 10, so its lower limit is 2 - 0.03 * 8 = 1.76.
    EXPECT_NEAR(wizard.GetProposal().lower, 1.76, 1e-12);
    EXPECT_TRUE(use->isChecked()) << "1.76..10.24 is not the activation range";
    EXPECT_FALSE(wizard.GetApplyButton()->isEnabled());
    EXPECT_TRUE(wizard.GetNextButton()->isEnabled());
    // Only the upper limit is typed over. The lower one keeps its proposal, so the neuron must end
    // up with 1.76 and 12.
    upper->setText("12");
    // Next stores the shown neuron's entries and refills the same widgets for the next one, which
    // is why the pointers found above stay usable.
    wizard.GetNextButton()->click();
    EXPECT_EQ(name->text(), "in2");
    EXPECT_NEAR(wizard.GetProposal().lower, 4.5, 1e-12);
    EXPECT_FALSE(wizard.GetApplyButton()->isEnabled()) << "one Next is not enough";
    // Switching normalisation off must not lose the limits: in2 later has the flag off but still
    // holds the proposed 4.5.
    use->setChecked(false);
    wizard.GetNextButton()->click();
    EXPECT_EQ(name->text(), "out0");
    EXPECT_EQ(type->text(), "OUTPUT");
    EXPECT_NEAR(wizard.GetProposal().lower, -0.03, 1e-12);
    EXPECT_NEAR(wizard.GetProposal().upper, 1.03, 1e-12);
    EXPECT_TRUE(wizard.GetApplyButton()->isEnabled());
    EXPECT_FALSE(wizard.GetNextButton()->isEnabled());
    // out0 is never left through Next, so Apply itself has to store the last neuron's entries.
    wizard.GetApplyButton()->click();
    return wizard.result() == QDialog::Accepted;
  });
  EXPECT_TRUE(m_in[1]->m_useNormalization);
  EXPECT_NEAR(m_in[1]->m_normRangeLow, 1.76, 1e-12);
  EXPECT_EQ(m_in[1]->m_normRangeHigh, 12.0);
  EXPECT_FALSE(m_in[2]->m_useNormalization);
  EXPECT_EQ(m_in[2]->m_normRangeLow, 4.5);
  EXPECT_TRUE(m_out->m_useNormalization);
  EXPECT_FALSE(m_in[0]->m_useNormalization) << "not selected";
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoNormalizationWizard);
  ASSERT_TRUE(Doc().OnUpdateUndo());
  Doc().OnUndo();
  EXPECT_TRUE(Bytes() == before);
}

TEST_F(NormalizeWizardTest, DataAlreadyInTheActivationRangeStartsOffAndCancelStoresNothing) {
  Select({m_in[0]});
  // The command index is the measure for "nothing stored": a recorded change would move it.
  const int index = GetCmdManager().GetCurrentIndex();
  Doc().OnNormalizationWizard([](SNormalizationWizardSetup &setup) {
    CNormalizeWizard wizard(setup);
    EXPECT_FALSE(wizard.findChild<QCheckBox *>("useNormalization")->isChecked())
        << "0..1 is the logistic range";
    // With a single neuron there is nothing to step to, so Apply is available at once.
    EXPECT_TRUE(wizard.GetApplyButton()->isEnabled());
    wizard.reject();
    return wizard.result() == QDialog::Accepted;
  });
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), index);
}

TEST_F(NormalizeWizardTest, ALimitThatIsNoNumberStaysAtTheNeuron) {
  Select({m_in[1], m_in[2]});
  // The answer must be queued before the wizard runs, because the message box comes up in the
  // middle of the click on Next.
  m_ui.QueueAnswer(IDOK);
  Doc().OnNormalizationWizard([](SNormalizationWizardSetup &setup) {
    CNormalizeWizard wizard(setup);
    auto *name = wizard.findChild<QLabel *>("neuronName");
    wizard.findChild<QLineEdit *>("lowerLimit")->setText("x");
    wizard.GetNextButton()->click();
    EXPECT_EQ(name->text(), "in1") << "stays";
    EXPECT_FALSE(setup.settings[1].use) << "nothing stored";
    wizard.reject();
    return false;
  });
  // The refused Next gives one message, and the reject that follows adds no second one.
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Enter a number.");
}

TEST_F(NormalizeWizardTest, TheDocumentsRefusals) {
  Select({});
  m_ui.QueueAnswer(IDOK);
  Doc().OnNormalizationWizard([](SNormalizationWizardSetup &) {
    // The document has to refuse before it calls the runner, so reaching this line is itself the
    // failure.
    ADD_FAILURE() << "opened without a selection";
    return false;
  });
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "No input or output neurons are selected!");
}

} // namespace
