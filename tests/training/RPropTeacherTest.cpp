//===- RPropTeacherTest.cpp - Steps, backtracking and the dialog ----------===//

#include "platform/UiService.h"
#include "tests/support/NetBuilder.h"
#include "tests/support/ScriptedUiService.h"
#include "training/RPropTeacher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

//===----------------------------------------------------------------------===//
// One element's step rule
//===----------------------------------------------------------------------===//

TEST(RPropStep, FollowsTheSignOfTheGradientProduct) {
  // NaN propagates through the product of previous and new gradient, so the last row has neither a
  // positive nor a zero product and expects the same result as a sign change.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    const char *what;
    // Inputs of one step. The product previous * gradient picks the case: 2.0 * 3.0 is positive
    // and grows the step to 0.12, 5.0 * 0.0 keeps it at 0.3, and 1.0 * -1.0 halves 0.4 to 0.2.
    double previous, gradient, step;
    CRPropTeacher::EStepAction action;
    // After a Move the remembered gradient is the new one; after a Backtrack it is 0, so that the
    // following product is 0 and the step is not halved twice for one flip.
    double newPrevious, newStep;
  } rows[] = {
      {"same sign grows", 2.0, 3.0, 0.1, CRPropTeacher::EStepAction::Move, 3.0, 0.1 * 1.2},
      {"same negative sign grows", -2.0, -1.0, 0.5, CRPropTeacher::EStepAction::Move, -1.0,
       0.5 * 1.2},
      {"growth stops at the maximum", 1.0, 1.0, 0.9, CRPropTeacher::EStepAction::Move, 1.0, 1.0},
      {"previous zero keeps the step", 0.0, -4.0, 0.3, CRPropTeacher::EStepAction::Move, -4.0,
       0.3},
      {"zero gradient keeps the step", 5.0, 0.0, 0.3, CRPropTeacher::EStepAction::Move, 0.0, 0.3},
      {"sign flip halves and backtracks", 1.0, -1.0, 0.4, CRPropTeacher::EStepAction::Backtrack,
       0.0, 0.2},
      {"halving stops at the minimum", -1.0, 1.0, 0.000015,
       CRPropTeacher::EStepAction::Backtrack, 0.0, 0.00001},
      {"not a number counts as a flip", 1.0, nan, 0.4, CRPropTeacher::EStepAction::Backtrack, 0.0,
       0.2},
  };
  SRPropParams params;
  for (const auto &row : rows) {
    // UpdateStep rewrites both values in place, so it gets copies and the row keeps its inputs.
    double previous = row.previous;
    double step = row.step;
    EXPECT_EQ(CRPropTeacher::UpdateStep(params, row.gradient, previous, step), row.action)
        << row.what;
    EXPECT_EQ(previous, row.newPrevious) << row.what;
    // Steps come out of a multiplication and are compared with a rounding tolerance; the
    // remembered gradient is either taken over or zeroed and must match exactly. At the lower
    // bound 0.000015 * 0.5 would be 0.0000075, which is raised to 0.00001.
    EXPECT_DOUBLE_EQ(step, row.newStep) << row.what;
  }
}

//===----------------------------------------------------------------------===//
// The update of a layer
//===----------------------------------------------------------------------===//

/// in -> h with one link; the tests set the accumulators by hand and apply.
class RPropUpdate : public testing::Test {
protected:
  RPropUpdate() {
    CNetBuilder b(m_net);
    m_in = b.Neuron(NT_INPUT, "in", CPoint(100, 100));
    m_h = b.Neuron(NT_OUTPUT, "h", CPoint(100, 1100));
    m_link = b.Link(m_in, m_h, 0.5);
    m_net.AnalyseStructure(nullptr, false);
    m_net.UpdateLayerActiveFlags();
    // The teacher needs its net before the reset, because the reset writes to that net's links and
    // neurons.
    m_teacher.m_net = &m_net;
    m_teacher.ResetNeuronTemporaries();
  }

  /// One lesson pass that summed \p linkGradient and \p thresholdGradient.
  void Pass(double linkGradient, double thresholdGradient) {
    // Both accumulators are set afresh for every pass, since applying the changes clears them to
    // 0.
    m_link->SetWeightDeltaSum(linkGradient);
    m_h->m_thresDeltaSum = thresholdGradient;
    m_teacher.ApplyBatchChanges();
  }

  // Declared before the teacher, which keeps a pointer to it: members are destroyed in reverse
  // order, so the net outlives the teacher.
  CNeuronNet m_net;
  CNeuron *m_in, *m_h;
  CLink *m_link;
  CRPropTeacher m_teacher;
};

// The previous gradient is still 0 here, so the step stays at 0.01. Only the sign of the gradient
// counts: 2.0 and 3.0 both move their element by exactly 0.01, the weight down and the threshold
// up.
TEST_F(RPropUpdate, FirstPassMovesByTheInitialStepAgainstTheGradient) {
  EXPECT_EQ(m_link->GetRpropUpdate(), 0.01);
  EXPECT_EQ(m_h->m_rpropUpdate, 0.01);
  Pass(2.0, 3.0);
  EXPECT_EQ(m_link->GetOwnWeight(), 0.5 - 0.01);
  EXPECT_EQ(m_h->m_actThres, 0.01); // G > 0: the threshold rises
  EXPECT_EQ(m_link->GetRpropGradient(), 2.0);
  EXPECT_EQ(m_link->GetWeightDeltaSum(), 0.0);
  EXPECT_EQ(m_h->m_thresDeltaSum, 0.0);
}

TEST_F(RPropUpdate, StepGrowsWhileTheSignStaysUpToTheMaximum) {
  double expected = 0.01;
  for (int pass = 0; pass < 40; ++pass) {
    Pass(-1.0, -1.0);
    // The first pass has no previous gradient and does not grow. From then on the step is 0.01 *
    // 1.2^pass, which passes 1.0 at pass 26, so the remaining passes check that it stays at the
    // maximum.
    if (pass > 0)
      expected = std::min(expected * 1.2, 1.0);
    EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), expected) << pass;
    EXPECT_DOUBLE_EQ(m_link->GetLastWeightDelta(), expected) << pass;
  }
  EXPECT_EQ(m_link->GetRpropUpdate(), 1.0);
}

TEST_F(RPropUpdate, SignFlipHalvesTheStepAndTakesTheMoveBack) {
  Pass(1.0, 1.0);  // moves by the initial step
  Pass(1.0, 1.0);  // grows to 0.012
  // Taken before the flip, because the backtrack shifts the change records and the move to be
  // undone can't be read afterwards.
  const double weightBefore = m_link->GetOwnWeight();
  const double thresholdBefore = m_h->m_actThres;
  const double lastMove = m_link->GetLastWeightDelta();
  const double lastThresholdMove = m_h->m_lastThresDelta;
  ASSERT_DOUBLE_EQ(lastMove, -0.012);

  Pass(-1.0, -1.0); // flip
  EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), 0.006);
  EXPECT_DOUBLE_EQ(m_h->m_rpropUpdate, 0.006);
  // Weight by pass: 0.5, 0.49, 0.478, and back to 0.49 once the last change of -0.012 is
  // subtracted.
  EXPECT_EQ(m_link->GetOwnWeight(), weightBefore - lastMove);
  EXPECT_EQ(m_h->m_actThres, thresholdBefore - lastThresholdMove);
  EXPECT_EQ(m_link->GetRpropGradient(), 0.0);
  EXPECT_EQ(m_link->GetLastWeightDelta(), -0.01); // the change before
  EXPECT_EQ(m_link->GetPrevWeightDelta(), 0.0);

  // The next pass has P * G = 0: the step stays and the element moves.
  const double w = m_link->GetOwnWeight();
  Pass(-1.0, -1.0);
  EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), 0.006);
  // From 0.49 the weight goes to 0.496: the gradient is negative, so it rises by the halved step.
  EXPECT_DOUBLE_EQ(m_link->GetOwnWeight(), w + 0.006);
}

TEST_F(RPropUpdate, ZeroGradientStillMovesTheChangeRecordsOn) {
  Pass(1.0, 1.0);
  Pass(0.0, 0.0);
  // A change of 0 is recorded like any other and pushes the -0.01 into the older record, so the
  // last record always describes the latest pass.
  EXPECT_EQ(m_link->GetLastWeightDelta(), 0.0);
  EXPECT_EQ(m_link->GetPrevWeightDelta(), -0.01);
  EXPECT_EQ(m_h->m_lastThresDelta, 0.0);
  EXPECT_EQ(m_h->m_prevThresDelta, 0.01);
}

// The step runs through 0.01, 0.012 and 0.006 as for a free link. The last change stays 0, so the
// flip has nothing to take back either.
TEST_F(RPropUpdate, LockedLinkKeepsWeightAndRecordsButItsStepChanges) {
  m_link->m_locked = true;
  Pass(1.0, 0.0);
  Pass(1.0, 0.0);
  EXPECT_EQ(m_link->GetOwnWeight(), 0.5);
  EXPECT_EQ(m_link->GetLastWeightDelta(), 0.0);
  EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), 0.012);
  Pass(-1.0, 0.0);
  EXPECT_EQ(m_link->GetOwnWeight(), 0.5);
  EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), 0.006);
}

TEST_F(RPropUpdate, ResetKeepsTheStepsOnlyWhileTheTeachStateIsValid) {
  Pass(1.0, 1.0);
  Pass(1.0, 1.0);
  // Leftovers of an interrupted pass: the reset must clear the accumulator and the blocked flag
  // even when it keeps the steps.
  m_link->SetWeightDeltaSum(3.0);
  m_link->m_inputBlocked = true;
  m_net.m_teacherStateValid = true;
  m_teacher.ResetNeuronTemporaries();
  EXPECT_DOUBLE_EQ(m_link->GetRpropUpdate(), 0.012);
  EXPECT_EQ(m_link->GetRpropGradient(), 1.0);
  EXPECT_EQ(m_link->GetWeightDeltaSum(), 0.0);
  EXPECT_FALSE(m_link->m_inputBlocked);
  // Without a valid state the learned step 0.012 and the gradient 1.0 are dropped for the initial
  // 0.01 and 0.
  m_net.m_teacherStateValid = false;
  m_teacher.ResetNeuronTemporaries();
  EXPECT_EQ(m_link->GetRpropUpdate(), 0.01);
  EXPECT_EQ(m_link->GetRpropGradient(), 0.0);
  EXPECT_EQ(m_h->m_rpropUpdate, 0.01);
}

//===----------------------------------------------------------------------===//
// The dialog
//===----------------------------------------------------------------------===//

TEST(RPropDialog, ChecksRangesAndTheRelationsOfTheSteps) {
  CScriptedUiService ui;
  struct {
    const char *what;
    // Values in order: initial, minimum and maximum step, then the growth and the shrink factor.
    SRPropParams params;
    // Id of the control expected to be out of range, or 0 if each value is in range by itself.
    // Only rows with 0 go on to the check of the relations between the steps.
    int invalid;
    bool accepted = false;
    const char *message = nullptr;
  } rows[] = {
      {"defaults", {}, 0, true, nullptr},
      {"initial below minimum", {1e-6, 1e-5, 1.0, 1.2, 0.5}, 0, true, nullptr},
      {"maximum equals minimum", {0.01, 0.5, 0.5, 1.2, 0.5}, 0, false,
       "Maximum Delta must be higher than Minimum Delta!"},
      {"initial above maximum", {0.9, 1e-5, 0.5, 1.2, 0.5}, 0, false,
       "Initial Delta must be smaller than or equal to Maximum Delta!"},
      {"initial out of range", {2.0, 1e-5, 1.0, 1.2, 0.5}, CRPropExtPropDlg::kIdInitialStep, false, nullptr},
      {"eta plus out of range", {0.01, 1e-5, 1.0, 1.0, 0.5}, CRPropExtPropDlg::kIdEtaPlus, false, nullptr},
      {"eta minus out of range", {0.01, 1e-5, 1.0, 1.2, 1.0}, CRPropExtPropDlg::kIdEtaMinus, false, nullptr},
      {"maximum out of range", {0.01, 1e-5, 11.0, 1.2, 0.5}, CRPropExtPropDlg::kIdMaxStep, false, nullptr},
      {"minimum not a number",
       {0.01, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.2, 0.5},
       CRPropExtPropDlg::kIdMinStep, false, nullptr},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    CRPropExtPropDlg dialog(row.params);
    EXPECT_EQ(dialog.FindInvalidControl(), row.invalid);
    if (row.invalid != 0)
      continue;
    // The boxes pile up over the rows, so a row is judged by how many it adds.
    size_t before = ui.GetBoxes().size();
    if (row.message)
      ui.QueueAnswer(IDOK);
    EXPECT_EQ(dialog.CheckOnOK(), row.accepted);
    if (row.message) {
      ASSERT_EQ(ui.GetBoxes().size(), before + 1);
      EXPECT_EQ(ui.GetBoxes().back().text, row.message);
      EXPECT_EQ(ui.GetBoxes().back().caption, "Dialog Data Error");
      // The type also carries the button flags; the mask leaves just the icon.
      EXPECT_EQ(ui.GetBoxes().back().type & MB_ICONMASK, MB_ICONWARNING);
    } else {
      EXPECT_EQ(ui.GetBoxes().size(), before);
    }
  }
}

/// A dialog port that edits the values and answers as told.
class CFakeRPropPort : public IRPropDialogPort {
public:
  bool RunDialog(CRPropExtPropDlg &dialog) override {
    ++m_runs;
    // The edit is made whatever the answer, so a cancelled run has a changed value that must not
    // reach the teacher.
    dialog.m_params.etaPlus = 1.9;
    return m_ok;
  }
  bool m_ok = true;
  int m_runs = 0;
};

TEST(RPropDialog, ValuesAreTakenOverOnOKOnly) {
  CRPropTeacher teacher;
  teacher.EditExtendedProperties(); // no port: nothing happens
  EXPECT_EQ(teacher.m_params.etaPlus, 1.2);
  CFakeRPropPort port;
  IRPropDialogPort *previous = SetRPropDialogPort(&port);
  port.m_ok = false;
  teacher.EditExtendedProperties();
  EXPECT_EQ(teacher.m_params.etaPlus, 1.2);
  port.m_ok = true;
  teacher.EditExtendedProperties();
  EXPECT_EQ(teacher.m_params.etaPlus, 1.9);
  EXPECT_EQ(port.m_runs, 2);
  // The port lives on this test's stack, so the former one is put back before it goes out of
  // scope.
  SetRPropDialogPort(previous);
}

} // namespace
