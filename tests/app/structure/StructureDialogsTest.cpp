// The matrix and layer dialogs: their rules as plain functions and the
// dialogs driven on real widgets (refused values keep them open, the caller's
// definition changes only on OK), and the group relation editor.

#include "tests/app/AppTestSupport.h"
#include "tests/app/ChildWidget.h"

#include "app/structure/DefineNeuronArrayDlg.h"
#include "app/structure/DefineNeuronLayerDlg.h"
#include "app/properties/EditGroupRelationDlg.h"
#include "app/structure/StructureDialogRules.h"
#include "core/Group.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "core/Relation.h"
#include "support/ScriptedUiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Checks the coordinate limit of a matrix, the way scheme, sizing mode and button states of the
// layer dialog depend on each other, and how edits reach the caller's objects. The extent cases
// feed one parameterised test, and CLayerDialogRules is tried with bare numbers before the same
// rules are seen on widgets. The widget tests hand a definition or relation to a dialog, change
// its fields, call accept() directly without a modal loop and then read the object back. Where a
// refusal is expected, the answer to its message box must be queued before accept().
struct SExtentCase {
  int64_t countX, distX, countY, distY;
  const char *message; // null: accepted
};

class MatrixExtentTest : public ::testing::TestWithParam<SExtentCase> {};

TEST_P(MatrixExtentTest, CoordinatesBeyond30000AreRefused) {
  const SExtentCase &c = GetParam();
  const auto error = CheckMatrixExtent(c.countX, c.distX, c.countY, c.distY);
  if (!c.message) {
    EXPECT_FALSE(error.has_value());
    return;
  }
  // This has to stop the test, because the next line dereferences the optional.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message, c.message);
}

// The cases fit a limit on count times distance: 100 x 300 = 30000 passes, 100 x 301 = 30100 and
// 3001 x 10 = 30010 do not. The last neuron's own offset, 99 x 301 = 29799, would still fit, so it
// is not what counts. When both axes are too large, X is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixExtentTest,
    ::testing::Values(SExtentCase{100, 300, 1, 0, nullptr},
                      SExtentCase{100, 301, 1, 0, "The maximum X-Coordinate is exceeded (30000)!"},
                      SExtentCase{1, 0, 3001, 10, "The maximum Y-Coordinate is exceeded (30000)!"},
                      SExtentCase{100000, 10000, 100000, 10000,
                                  "The maximum X-Coordinate is exceeded (30000)!"}));

TEST(LayerDialogRulesTest, NonRectangularSelectionFallsBackToFull) {
  // The arguments are scheme, mode, the two typed counts, the two selection sizes and whether the
  // selection is rectangular. One-to-one cannot serve a ragged selection, so the scheme is already
  // corrected before anything is chosen.
  CLayerDialogRules rules(MCM_1_1, NLCM_MANUAL, 5, 5, 5, 7, false);
  const SLayerControls controls = rules.Controls();
  EXPECT_EQ(rules.Scheme(), MCM_FULL);
  EXPECT_FALSE(controls.oneToOneEnabled);
  EXPECT_FALSE(controls.groupedEnabled);
  EXPECT_EQ(LayerDialogText(5, 7, false),
            "Create a new neuron layer connected to the outputs of the current selection.\r\n\r\n"
            "Dimensions of current selection: 5 x 7 (Non-Rect)");
  // The rules turn the scheme down themselves and do not rely on the disabled button.
  EXPECT_FALSE(rules.ChooseScheme(MCM_GROUPED));
}

TEST(LayerDialogRulesTest, OneToOneForcesAutoDimensionsOfTheSelection) {
  // The typed 9 x 9 differs from the 4 x 3 selection, so the counts checked below can only have
  // come from the selection.
  CLayerDialogRules rules(MCM_FULL, NLCM_MANUAL, 9, 9, 4, 3, true);
  EXPECT_TRUE(rules.Controls().countsEnabled);
  EXPECT_TRUE(rules.ChooseScheme(MCM_1_1));
  const SLayerControls controls = rules.Controls();
  EXPECT_EQ(rules.Mode(), NLCM_AUTO);
  EXPECT_EQ(rules.CountX(), 4);
  EXPECT_EQ(rules.CountY(), 3);
  EXPECT_FALSE(controls.countsEnabled);
  EXPECT_FALSE(controls.manualEnabled);
  EXPECT_STREQ(controls.okText, "OK");
}

TEST(LayerDialogRulesTest, RandomAndGroupedReadNext) {
  for (int scheme : {MCM_FULL, MCM_1_1, MCM_RAND, MCM_GROUPED}) {
    // The rectangular 2 x 2 selection keeps the four schemes available; with a ragged one,
    // one-to-one and grouped would fall back to full and the test would read the wrong button
    // text.
    CLayerDialogRules rules(scheme, NLCM_MANUAL, 2, 2, 2, 2, true);
    EXPECT_STREQ(rules.Controls().okText,
                 scheme == MCM_RAND || scheme == MCM_GROUPED ? "Next" : "OK")
        << scheme;
  }
  // Unknown values show as Full and Manual.
  CLayerDialogRules unknown(7, 5, 2, 2, 3, 3, true);
  EXPECT_EQ(unknown.Controls().schemeShown, MCM_FULL);
  EXPECT_EQ(unknown.Controls().modeShown, NLCM_MANUAL);
}

TEST(DefineNeuronArrayDlgTest, RefusedValuesKeepTheDialogOpenAndTheDefinition) {
  CScriptedUiService ui;
  // Two answers for the two refused accept() calls; the third call passes and opens no box.
  ui.QueueAnswer(IDOK);
  ui.QueueAnswer(IDOK);
  CNeuronArrayDefinition definition;
  CDefineNeuronArrayDlg dialog(definition, "Create Neuron Matrix");
  EXPECT_EQ(dialog.windowTitle(), "Create Neuron Matrix");
  EXPECT_EQ(dialog.Fields().countX->text(), "5");
  dialog.Fields().countX->setText("100");
  dialog.Fields().distX->setText("301");
  dialog.accept();
  // Rejected is also the result of a QDialog that has not been closed yet, so this shows that
  // accept() stopped before finishing.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "The maximum X-Coordinate is exceeded (30000)!");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Invalid data entered");
  EXPECT_EQ(definition.m_dimX, 5);
  dialog.Fields().distX->setText("abc");
  dialog.accept();
  ASSERT_EQ(ui.GetBoxes().size(), 2u);
  EXPECT_EQ(definition.m_distX, 60);
  // The count field still holds 100 from the first attempt, and 100 x 300 = 30000 lies exactly on
  // the limit.
  dialog.Fields().distX->setText("300");
  dialog.Fields().convolutional->setChecked(true);
  // The template neuron is changed through the dialog and has to reach the definition with the
  // same OK as the fields.
  dialog.TemplateNeuron().m_actThres = 0.25;
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(definition.m_dimX, 100);
  EXPECT_EQ(definition.m_distX, 300);
  EXPECT_TRUE(definition.m_convolutionalThresholds);
  EXPECT_EQ(definition.m_neuronPropTemplate.m_actThres, 0.25);
}

TEST(DefineNeuronLayerDlgTest, NonRectangularSelectionDisablesOneToOneAndGrouped) {
  CNeuronLayerDefinition definition;
  // A stored scheme the selection cannot serve: the dialog must open on full instead of showing a
  // checked but disabled button.
  definition.m_connectMode = MCM_GROUPED;
  CDefineNeuronLayerDlg dialog(definition, "Insert Neuron Layer", 5, 7, false);
  EXPECT_FALSE(dialog.SchemeButton(MCM_1_1)->isEnabled());
  EXPECT_FALSE(dialog.SchemeButton(MCM_GROUPED)->isEnabled());
  EXPECT_TRUE(dialog.SchemeButton(MCM_FULL)->isChecked());
  EXPECT_TRUE(dialog.SelectionText()->text().endsWith("5 x 7 (Non-Rect)"));
}

TEST(DefineNeuronLayerDlgTest, OneToOneOnFourByThreeForcesAutoDimensions) {
  CNeuronLayerDefinition definition;
  CDefineNeuronLayerDlg dialog(definition, "Insert Neuron Layer", 4, 3, true);
  dialog.SchemeButton(MCM_1_1)->click();
  EXPECT_TRUE(dialog.ModeButton(NLCM_AUTO)->isChecked());
  EXPECT_FALSE(dialog.ModeButton(NLCM_MANUAL)->isEnabled());
  EXPECT_EQ(dialog.Fields().countX->text(), "4");
  EXPECT_EQ(dialog.Fields().countY->text(), "3");
  EXPECT_FALSE(dialog.Fields().countX->isEnabled());
  EXPECT_EQ(dialog.OkButton()->text(), "OK");
  // Leaving one-to-one changes the button text at once, as both following schemes lead on to
  // another dialog.
  dialog.SchemeButton(MCM_RAND)->click();
  EXPECT_EQ(dialog.OkButton()->text(), "Next");
  dialog.SchemeButton(MCM_GROUPED)->click();
  EXPECT_EQ(dialog.OkButton()->text(), "Next");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(definition.m_connectMode, MCM_GROUPED);
  // The auto mode forced by one-to-one outlasts the change to grouped, and the 4 x 3 counts taken
  // from the selection stay with it.
  EXPECT_EQ(definition.m_createMode, NLCM_AUTO);
  EXPECT_EQ(definition.m_arrayDef.m_dimX, 4);
  EXPECT_EQ(definition.m_arrayDef.m_dimY, 3);
}

TEST(EditGroupRelationDlgTest, ExtendedPropertiesFollowTheNoisyKinds) {
  for (int type = 0; type < 4; ++type)
    EXPECT_EQ(RelationHasExtendedProperties(type), type == 1 || type == 3);
  CGroup source, target;
  source.m_name = "S";
  target.m_name = "T";
  CRelation relation;
  // The relation starts as a kind without extended properties, so the button's change of state can
  // be seen after the switch.
  relation.m_type = REL_LESSON_OUTPUTS;
  CEditGroupRelationDlg dialog(relation, &source, {&target});
  auto *extended = Child<QPushButton>(&dialog, "extended");
  EXPECT_FALSE(extended->isEnabled());
  Child<QComboBox>(&dialog, "type")->setCurrentIndex(REL_NOISY_AUTOENCODER);
  EXPECT_TRUE(extended->isEnabled());
  EXPECT_EQ(Child<QLabel>(&dialog, "source")->text(), "S");
  Child<QLineEdit>(&dialog, "name")->setText("R1");
  dialog.accept();
  EXPECT_EQ(relation.m_type, REL_NOISY_AUTOENCODER);
  EXPECT_EQ(relation.m_name, "R1");
  // The test never picks a target; the sole candidate is preselected. The relation holds a plain
  // pointer to it, so the group must outlive its use there.
  EXPECT_EQ(relation.m_targetGroup, &target);
}

TEST(EditGroupRelationDlgTest, WithoutCandidateTheTargetStaysUnset) {
  CRelation relation;
  CEditGroupRelationDlg dialog(relation, nullptr, {});
  EXPECT_FALSE(Child<QComboBox>(&dialog, "target")->isEnabled());
  EXPECT_EQ(Child<QLabel>(&dialog, "source")->text(), "Undefined");
  dialog.accept();
  EXPECT_EQ(relation.m_targetGroup, nullptr);
  EXPECT_EQ(relation.m_targetGroupID, 0);
  // Index 3 points past the end of an empty candidate list, which must leave the target null
  // instead of reading from the list.
  ApplyRelationEdit(relation, 0, "n", "c", {}, 3);
  EXPECT_EQ(relation.m_targetGroup, nullptr);
}

} // namespace
