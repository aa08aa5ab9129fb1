//===- NeuronPageTest.cpp - The neuron property page and its sheet --------===//

#include "tests/qtsupport/ChildWidget.h"

#include "app/properties/NeuronAppearanceDlg.h"
#include "app/properties/NeuronPageValues.h"
#include "app/properties/NormalizeDlg.h"
#include "app/properties/PropPageActFunc.h"
#include "app/properties/PropPageLinks.h"
#include "app/properties/PropPageNeurons.h"
#include "app/properties/PropSheetEditGraphObjects.h"
#include "app/properties/PropertyCommands.h"
#include "app/properties/PropertySheetRunner.h"
#include "app/properties/SubDialogRules.h"
#include "document/DocEditSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace doctest;

namespace {

/// The property commands' own sheet runner, with the sheet driven by
/// \p drive instead of a user.
PropertySheetRunner Driven(PropertySheetShow drive) {
  // The return value of drive stands for how the sheet was closed, which is why the tests return
  // whether its result is Accepted.
  return MakePropertySheetRunner({}, std::move(drive));
}

/// Two hidden neurons whose threshold, lock, activation function and
/// logistic exponent differ, both selected.
class NeuronSheetTest : public DocEditTest {
protected:
  // Leaves m_a as created and changes m_b alone, so the edited fields are mixed while others, such
  // as sustain, stay shared. The snapshots come last, so that later comparisons see just what the
  // sheet did.
  void SetUp() override {
    m_a = AddNeuron("a", CPoint(1000, 1000));
    m_b = AddNeuron("b", CPoint(2000, 1000));
    m_b->m_actThres = 0.5;
    m_b->m_locked = true;
    m_b->m_actFunc = AF_TAN_H;
    // Goes with the hyperbolic tangent set above: -1 is also what the page fills in when that
    // function is chosen.
    m_b->m_fireThresLow = m_b->m_fireThresHi = -1.0;
    m_b->m_expLogistic = 2.0;
    Select({m_a, m_b});
    m_before = Bytes();
    m_undoIndex = GetCmdManager().GetCurrentIndex();
    m_undoNames = GetCmdManager().GetUndoNames();
  }

  CNeuron *m_a = nullptr;
  CNeuron *m_b = nullptr;
  std::vector<uint8_t> m_before;
  int m_undoIndex = 0;
  std::vector<std::string> m_undoNames;
};

TEST_F(NeuronSheetTest, MixedValuesAreGreyedAndOkWithoutTickingChangesNothing) {
  const bool ok = EditProperties(Doc(), Driven([](CPropSheetEditGraphObjects &sheet) {
    sheet.show();
    EXPECT_EQ(sheet.GetPageCount(), 2);
    QWidget *page = sheet.GetPage(0);
    // The thresholds are 0 and 0.5, so the field is locked and its "Change" box is unticked but
    // can be ticked.
    EXPECT_FALSE(Child<QLineEdit>(page, "threshold")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(page, "changeThreshold")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(page, "changeThreshold")->isEnabled());
    EXPECT_EQ(Child<QLineEdit>(page, "threshold")->text(), "0") << "the first neuron's value";
    // The lock has no "Change" box here; the third state of the box itself stands for "leave each
    // neuron as it is".
    EXPECT_EQ(Child<QCheckBox>(page, "lock")->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(Child<QCheckBox>(page, "lock")->isTristate());
    EXPECT_FALSE(Child<QComboBox>(page, "activationFunction")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(page, "changeActivationFunction")->isChecked());
    // A shared value: "Change" ticked and disabled, the control enabled.
    EXPECT_TRUE(Child<QCheckBox>(page, "changeSustain")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(page, "changeSustain")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(page, "sustain")->isEnabled());
    // Switching tabs makes the neuron page check and read its controls before the second page
    // becomes active.
    EXPECT_TRUE(sheet.SetActivePage(1));
    QWidget *act = sheet.GetPage(1);
    // The exponent differs because m_b has 2, while the leakage is shared and can be edited at
    // once.
    EXPECT_FALSE(Child<QLineEdit>(act, "exponent")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(act, "change_exponent")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(act, "leakage")->isEnabled());
    sheet.accept();
    return sheet.result() == QDialog::Accepted;
  }));
  EXPECT_TRUE(ok);
  // Comparing the whole record also catches a write to a field that the checks below do not name.
  EXPECT_TRUE(Bytes() == m_before) << "OK without ticking changed the net";
  EXPECT_EQ(m_a->m_actThres, 0.0);
  EXPECT_EQ(m_b->m_actThres, 0.5);
  EXPECT_FALSE(m_a->m_locked);
  EXPECT_TRUE(m_b->m_locked);
}

TEST_F(NeuronSheetTest, TickingChangeWritesBothAndOneUndoRestoresTheRecord) {
  const bool ok = EditProperties(Doc(), Driven([](CPropSheetEditGraphObjects &sheet) {
    sheet.show();
    QWidget *page = sheet.GetPage(0);
    // click() behaves like a user: it has no effect on a disabled box and emits clicked, which
    // setChecked() does not.
    Child<QCheckBox>(page, "changeThreshold")->click();
    EXPECT_TRUE(Child<QLineEdit>(page, "threshold")->isEnabled());
    Child<QLineEdit>(page, "threshold")->setText("0.25");
    Child<QCheckBox>(page, "lock")->click(); // indeterminate -> ticked
    EXPECT_EQ(Child<QCheckBox>(page, "lock")->checkState(), Qt::Checked);
    Child<QCheckBox>(page, "changeActivationFunction")->click();
    Child<QComboBox>(page, "activationFunction")->setCurrentIndex(AF_SOFTSIGN);
    // Choosing the function filled this in. The first neuron had no -1 of its own, and the test
    // types nothing into the field.
    EXPECT_EQ(Child<QLineEdit>(page, "fireLow")->text(), "-1");
    EXPECT_TRUE(sheet.SetActivePage(1));
    QWidget *act = sheet.GetPage(1);
    Child<QCheckBox>(act, "change_exponent")->click();
    Child<QLineEdit>(act, "exponent")->setText("4.5");
    sheet.accept();
    return sheet.result() == QDialog::Accepted;
  }));
  ASSERT_TRUE(ok);
  for (CNeuron *n : {m_a, m_b}) {
    EXPECT_EQ(n->GetThreshold(), 0.25);
    EXPECT_TRUE(n->m_locked);
    EXPECT_EQ(n->m_actFunc, AF_SOFTSIGN);
    // The thresholds that came with the function are written to both neurons along with it.
    EXPECT_EQ(n->m_fireThresLow, -1.0);
    EXPECT_EQ(n->m_fireThresHi, -1.0);
    EXPECT_EQ(n->m_expLogistic, 4.5);
  }
  // Changes to several properties, on two neurons and from two pages, add up to a single undo
  // step.
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), m_undoIndex + 1) << "one undoable change";
  ASSERT_TRUE(Doc().OnUpdateUndo());
  Doc().OnUndo();
  // The undo has to restore the record byte for byte, not just the properties edited here.
  EXPECT_TRUE(Bytes() == m_before) << "the undo gave another record";
}

TEST_F(NeuronSheetTest, CancelLeavesNetAndUndoStackUnchanged) {
  const bool ok = EditProperties(Doc(), Driven([](CPropSheetEditGraphObjects &sheet) {
    sheet.show();
    QWidget *page = sheet.GetPage(0);
    Child<QCheckBox>(page, "changeThreshold")->click();
    Child<QLineEdit>(page, "threshold")->setText("0.9");
    // Sustain is shared by both neurons, so it can be edited without ticking anything first.
    Child<QLineEdit>(page, "sustain")->setText("0.5");
    EXPECT_TRUE(sheet.SetActivePage(1)); // the neuron page read its controls
    sheet.reject();
    return sheet.result() == QDialog::Accepted;
  }));
  EXPECT_FALSE(ok);
  // By the time of Cancel the edits had left the controls for the page's values, and these must be
  // dropped as well.
  EXPECT_TRUE(Bytes() == m_before);
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), m_undoIndex);
  // The names are compared too, since an entry replaced by another would leave the index the same.
  EXPECT_EQ(GetCmdManager().GetUndoNames(), m_undoNames);
}

TEST_F(NeuronSheetTest, RangeFailureKeepsThePageAndWritesNothing) {
  // Two answers, because the same bad value is reported twice: on changing tabs and on OK.
  m_ui.QueueAnswer(IDOK);
  m_ui.QueueAnswer(IDOK);
  const bool ok = EditProperties(Doc(), Driven([](CPropSheetEditGraphObjects &sheet) {
    sheet.show();
    QWidget *page = sheet.GetPage(0);
    Child<QLineEdit>(page, "sustain")->setText("1.5");
    EXPECT_FALSE(sheet.SetActivePage(1)) << "a range failure keeps the page";
    EXPECT_EQ(sheet.GetActivePage(), sheet.GetPage(0));
    sheet.accept();
    // The refused OK leaves the sheet open, so the test has to end it with Cancel.
    EXPECT_TRUE(sheet.isVisible()) << "OK refused";
    sheet.reject();
    return sheet.result() == QDialog::Accepted;
  }));
  EXPECT_FALSE(ok);
  ASSERT_EQ(m_ui.GetBoxes().size(), 2u) << "once leaving the tab, once on OK";
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Enter a number between 0 and 1.");
  EXPECT_TRUE(Bytes() == m_before);
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), m_undoIndex);
}

TEST_F(NeuronSheetTest, PropertiesOnlyWhileIdleAndNoRunStartsWhileTheSheetIsOpen) {
  EXPECT_TRUE(OnUpdateEditProperties(Doc()));
  {
    // The run lasts as long as this object, so the inner block ends it before the sheet is opened
    // below.
    CScriptRunning script;
    EXPECT_FALSE(OnUpdateEditProperties(Doc()));
    // EditProperties itself must refuse, not just the menu state. The callback returns true, so a
    // false result cannot come from the callback.
    EXPECT_FALSE(EditProperties(Doc(), Driven([](CPropSheetEditGraphObjects &) {
      ADD_FAILURE() << "the sheet opened during a run";
      return true;
    })));
  }
  // For the error box that RefuseTeachStart shows while the sheet is open.
  m_ui.QueueAnswer(IDOK);
  EditProperties(Doc(), Driven([this](CPropSheetEditGraphObjects &sheet) {
    EXPECT_FALSE(OnUpdateEditProperties(Doc())) << "no second sheet";
    EXPECT_TRUE(Doc().RefuseTeachStart()) << "no teach run starts while the sheet is open";
    sheet.reject();
    return false;
  }));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
  // Closing the sheet lifts the block on teach runs, also when it was cancelled.
  EXPECT_FALSE(Doc().RefuseTeachStart());
  Doc().SetSelection({});
  // Being idle is not enough: with nothing selected there is nothing to edit.
  EXPECT_FALSE(OnUpdateEditProperties(Doc()));
}

//===----------------------------------------------------------------------===//
// The apply steps and the page's rules on plain values
//===----------------------------------------------------------------------===//

class NeuronApplyTest : public ::testing::Test {
protected:
  // Declared before the builder, which refers to it. These tests use a bare net without a
  // document, so undo plays no part in them.
  CNeuronNet m_net;
  CNetBuilder m_build{m_net};
};

TEST_F(NeuronApplyTest, HiddenNeuronWithInputLinksStaysUnchangedWithOneWarning) {
  CNeuron *source = m_build.Neuron(NT_INPUT, "s");
  CNeuron *linked = m_build.Neuron(NT_HIDDEN, "h");
  CNeuron *free = m_build.Neuron(NT_HIDDEN, "f");
  CNeuron *linked2 = m_build.Neuron(NT_HIDDEN, "h2");
  m_build.Link(source, linked);
  // A second neuron with an input link, so that the single warning below covers two refusals.
  m_build.Link(source, linked2);
  // Taken before the apply step, to compare the refused neuron as a whole afterwards.
  const CNeuron copy(*linked);
  const std::vector<CNeuron *> list{linked, free, linked2};
  SNeuronPageValues v = FillNeuronPage(list);
  v.type.change = true;
  // Runs the page's rule for a newly chosen type. The free neuron later has AF_IDENTICAL although
  // the test picks no function.
  OnNeuronTypeChanged(v, NT_INPUT);
  v.name.change = true;
  v.name.value = "renamed";
  const SNeuronApplyResult result = ApplyNeuronPage(v, list);
  EXPECT_TRUE(linked->IsEqual(copy)) << "also its other edited values stay";
  EXPECT_EQ(linked->m_name, "h");
  EXPECT_EQ(free->m_neuronType, NT_INPUT);
  EXPECT_EQ(free->m_actFunc, AF_IDENTICAL);
  EXPECT_EQ(free->m_name, "renamed");
  const std::vector<std::string> warnings = NeuronApplyWarnings(result);
  // Two neurons were refused, yet the warning appears once: warnings go by kind, not by neuron.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Not all neurons could be converted to input neurons\n\rbecause they have input links!");
}

TEST_F(NeuronApplyTest, OnePageWarningPerMarkOnTheRealPage) {
  CScriptedUiService ui;
  CNeuron *source = m_build.Neuron(NT_INPUT, "s");
  CNeuron *linked = m_build.Neuron(NT_HIDDEN, "h");
  CNeuron *free = m_build.Neuron(NT_HIDDEN, "f");
  m_build.Link(source, linked);
  const std::vector<CNeuron *> list{linked, free};
  CPropPageNeurons page(list);
  EXPECT_EQ(page.GetTitle(), "Edit Neuron Properties");
  page.InitPage();
  Child<QCheckBox>(&page, "changeType")->setChecked(true);
  Child<QComboBox>(&page, "type")->setCurrentIndex(NT_INPUT);
  // Choosing the input type changes this dependent control at once, before anything is applied.
  EXPECT_EQ(Child<QComboBox>(&page, "inputFunction")->currentText(), "SUM");
  ui.QueueAnswer(IDOK);
  // OnKillActive checks the controls and reads them into the page's values; OnApply writes those
  // values to the neurons. Calling OnApply alone would miss the edits.
  ASSERT_TRUE(page.OnKillActive());
  page.OnApply();
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Warning");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(linked->m_neuronType, NT_HIDDEN);
  EXPECT_EQ(free->m_neuronType, NT_INPUT);
  // One converted neuron is enough to report a changed structure, although the other one was
  // refused.
  EXPECT_TRUE(page.GetStructureChanged());
}

TEST_F(NeuronApplyTest, ExternalNeuronKeepsItsThreshold) {
  CNeuron *local = m_build.Neuron(NT_HIDDEN, "l");
  CNeuron *external = m_build.Neuron(NT_HIDDEN, "x");
  // This mode is what makes the neuron count as extern here; apart from its threshold it is built
  // like the local one.
  external->m_weblinkMode = 2;
  external->m_actThres = 0.1;
  const std::vector<CNeuron *> list{external, local};
  SNeuronPageValues v = FillNeuronPage(list);
  // The thresholds differ, so the value counts as mixed and would not be written without this
  // mark.
  v.threshold.change = true;
  v.threshold.value = 0.7;
  const SNeuronApplyResult result = ApplyNeuronPage(v, list);
  // The extern neuron is skipped without stopping the apply step, so the local one behind it in
  // the list still gets 0.7.
  EXPECT_EQ(external->GetThreshold(), 0.1);
  EXPECT_EQ(local->GetThreshold(), 0.7);
  const std::vector<std::string> warnings = NeuronApplyWarnings(result);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Some changes are not effective because they are not applicable\r\nto extern neurons!");
}

TEST_F(NeuronApplyTest, FireThresholdsFollowTheActivationFunction) {
  struct SCase {
    int function;
    double expected;
  } cases[] = {{AF_TAN_H, -1.0},      {AF_RELU, -3.4028234663852886e38},
               {AF_LOGISTIC, 0.0},    {AF_SOFTSIGN, -1.0},
               {AF_GELU, -kFloatMax}, {AF_SOFTMAX, 0.0}};
  CNeuron *neuron = m_build.Neuron(NT_HIDDEN, "h");
  // A combo box signals a change only when its index really changes. Starting from a function
  // outside the table, with neighbouring cases that differ, makes each selection count.
  neuron->m_actFunc = AF_IDENTICAL;
  const std::vector<CNeuron *> list{neuron};
  for (const SCase &c : cases) {
    // On the real page: choosing the function in its list.
    CPropPageNeurons page(list);
    // A fresh page per case, filled from the neuron as the previous case left it.
    page.InitPage();
    Child<QComboBox>(&page, "activationFunction")->setCurrentIndex(c.function);
    ASSERT_TRUE(page.OnKillActive());
    // Both thresholds get the same value: -1 for tanh and softsign, 0 for logistic and softmax,
    // and the lowest float for ReLU and GELU, where the ReLU case spells the number out.
    EXPECT_EQ(page.GetValues().fireLow.value, c.expected) << c.function;
    EXPECT_EQ(page.GetValues().fireHigh.value, c.expected) << c.function;
    EXPECT_TRUE(page.GetValues().fireLow.change);
    page.OnApply();
    EXPECT_EQ(neuron->m_fireThresLow, c.expected);
    EXPECT_EQ(neuron->m_fireThresHi, c.expected);
    EXPECT_EQ(neuron->m_actFunc, c.function);
  }
}

TEST_F(NeuronApplyTest, LeaveCheckClearsAnActivationOutsideTheFunctionsRange) {
  struct SCase {
    int function;
    double activation;
    int useNormalization;
    double expected;
  } cases[] = {{AF_LOGISTIC, 1.5, TS_OFF, 0.0},   {AF_LOGISTIC, 0.5, TS_OFF, 0.5},
               {AF_TAN_H, -1.5, TS_OFF, 0.0},     {AF_TAN_H, -0.5, TS_OFF, -0.5},
               {AF_IDENTICAL, 7.0, TS_OFF, 7.0},  {AF_LOGISTIC, 1.5, TS_ON, 1.5},
               {AF_LOGISTIC, 1.5, TS_MIXED, 1.5}, {AF_BIN_DIFF, -0.1, TS_OFF, 0.0}};
  // Logistic allows 0 to 1, so 1.5 becomes 0 and 0.5 stays; tanh allows -1 to 1, so -1.5 becomes 0
  // and -0.5 stays. AF_IDENTICAL keeps 7. With normalisation on or mixed, the logistic 1.5 is left
  // alone.
  for (const SCase &c : cases) {
    SNeuronPageValues v;
    v.actFunc.value = c.function;
    v.activation.value = c.activation;
    v.normalize.useNormalization = c.useNormalization;
    // An activation out of range is no refusal: the check corrects the value in place and lets the
    // user leave the page.
    EXPECT_FALSE(CheckNeuronPageLeave(v));
    EXPECT_EQ(v.activation.value, c.expected) << c.function << " " << c.activation;
  }
  SNeuronPageValues order;
  // Here nothing is corrected. With a lower threshold of 0.8 above an upper one of 0.2, the check
  // returns the text and caption to show.
  order.fireLow.value = 0.8;
  order.fireHigh.value = 0.2;
  const auto refusal = CheckNeuronPageLeave(order);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->text, "Lower Fire Threshold is bigger than Upper one!");
  EXPECT_EQ(refusal->caption, "Data Error");
  SNeuronPageValues unknown;
  // A function number the check does not accept is refused too, instead of passing without a
  // range.
  unknown.actFunc.value = 14;
  ASSERT_TRUE(CheckNeuronPageLeave(unknown));
}

TEST_F(NeuronApplyTest, FireThresholdOrderCannotBeConfirmedOnThePage) {
  CScriptedUiService ui;
  CNeuron *neuron = m_build.Neuron(NT_HIDDEN, "h");
  // With a single neuron no value can be mixed, so the fields accept input without any "Change"
  // box being ticked.
  const std::vector<CNeuron *> list{neuron};
  CPropPageNeurons page(list);
  page.InitPage();
  Child<QLineEdit>(&page, "fireLow")->setText("0.8");
  Child<QLineEdit>(&page, "fireHigh")->setText("0.2");
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(page.OnKillActive());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Data Error");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  // Leaving the page does not touch the neuron, so the refused 0.8 has not reached it.
  EXPECT_EQ(neuron->m_fireThresLow, 0.0);
}

TEST_F(NeuronApplyTest, ActivationOfLogisticLeftAtOnePointFiveBecomesZero) {
  CNeuron *neuron = m_build.Neuron(NT_HIDDEN, "h");
  // Differs from both the typed 1.5 and the expected 0, so the final check proves that the
  // corrected value was written.
  neuron->m_act = 0.25;
  const std::vector<CNeuron *> list{neuron};
  CPropPageNeurons page(list);
  page.InitPage();
  Child<QLineEdit>(&page, "activation")->setText("1.5");
  ASSERT_TRUE(page.OnKillActive());
  // The correction is put back into the control, so the user sees the value that will be applied.
  EXPECT_EQ(Child<QLineEdit>(&page, "activation")->text(), "0");
  page.OnApply();
  EXPECT_EQ(neuron->m_act, 0.0);
}

TEST_F(NeuronApplyTest, SharedThresholdChangesForAllSharers) {
  CSharedWeight *shared = m_build.Shared(0.3);
  std::vector<CNeuron *> sharers;
  for (const char *name : {"c1", "c2", "c3"}) {
    CNeuron *n = m_build.Neuron(NT_HIDDEN, name);
    shared->AddSharer(n);
    sharers.push_back(n);
  }
  // Only the first sharer is on the page; the other two must follow through the shared weight.
  const std::vector<CNeuron *> list{sharers[0]};
  SNeuronPageValues v = FillNeuronPage(list);
  EXPECT_EQ(v.threshold.value, 0.3) << "the shared value is shown";
  // The "Change" mark needs no setting here, since a single neuron's value is not mixed and is
  // written as it stands.
  v.threshold.value = 0.9;
  ApplyNeuronPage(v, list);
  for (CNeuron *n : sharers)
    EXPECT_EQ(n->GetThreshold(), 0.9);
}

TEST_F(NeuronApplyTest, TwoInputNeuronsShowThresholdZeroGreyedAndLocked) {
  CNeuron *i1 = m_build.Neuron(NT_INPUT, "i1");
  CNeuron *i2 = m_build.Neuron(NT_INPUT, "i2");
  // Gives the two neurons different thresholds, which for hidden neurons would offer a "Change"
  // box that can be ticked.
  i2->m_actThres = 0.4;
  const std::vector<CNeuron *> list{i1, i2};
  CPropPageNeurons page(list);
  page.InitPage();
  EXPECT_EQ(Child<QLineEdit>(&page, "threshold")->text(), "0");
  EXPECT_FALSE(Child<QLineEdit>(&page, "threshold")->isEnabled());
  // For input neurons the threshold is fixed at 0, so even the way to unlock the field is closed,
  // unlike in the mixed case.
  EXPECT_FALSE(Child<QCheckBox>(&page, "changeThreshold")->isEnabled());
  // Shown as locked although the test locks neither neuron; the state comes from the neuron type.
  EXPECT_TRUE(Child<QCheckBox>(&page, "lock")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&page, "lock")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(&page, "preferredContext")->isEnabled());
  ASSERT_TRUE(page.OnKillActive());
  page.OnApply();
  for (CNeuron *n : list) {
    // Applying the untouched page also brings the second neuron from 0.4 to 0.
    EXPECT_EQ(n->GetThreshold(), 0.0);
    EXPECT_TRUE(n->m_locked);
  }
}

TEST_F(NeuronApplyTest, EmptyListDisablesEverything) {
  const std::vector<CNeuron *> list;
  CPropPageNeurons page(list);
  page.InitPage();
  // findChildren also descends into nested containers. The filter keeps to input controls, because
  // labels and frames may stay enabled.
  for (QWidget *w : page.findChildren<QWidget *>()) {
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QCheckBox *>(w) ||
        qobject_cast<QComboBox *>(w) || qobject_cast<QPushButton *>(w)) {
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    }
  }
}

TEST_F(NeuronApplyTest, SubDialogValuesFollowTheConvention) {
  // One output and one hidden neuron, because the ignore value at the end applies to output
  // neurons alone.
  CNeuron *a = m_build.Neuron(NT_OUTPUT, "a");
  CNeuron *b = m_build.Neuron(NT_HIDDEN, "b");
  b->m_displayName = false;
  b->m_width = 60;
  b->m_normRangeHigh = 5.0;
  const std::vector<CNeuron *> list{a, b};
  SNeuronPageValues v = FillNeuronPage(list);
  // Yes/no settings that differ take the third state, while a mixed number such as the width gets
  // an unticked "Change" mark and a locked field.
  EXPECT_EQ(v.appearance.displayName, TS_MIXED);
  EXPECT_TRUE(v.appearance.displayNameThreeState);
  EXPECT_EQ(v.appearance.displayAct, TS_ON);
  EXPECT_FALSE(v.appearance.widthEditable);
  EXPECT_EQ(v.appearance.changeWidth, 0);
  EXPECT_TRUE(v.appearance.changeWidthEnabled);
  EXPECT_EQ(v.normalize.changeRangeHigh, 0);
  // Only the upper limit was altered, so the lower one is shared and counts as ticked from the
  // start.
  EXPECT_EQ(v.normalize.changeRangeLow, 1);
  EXPECT_FALSE(v.normalize.highEditable);
  // The mixed ones write nothing; a ticked ignore box reaches the output
  // neuron only, with its warning.
  v.normalize.useActIgnoreVal = TS_ON;
  const SNeuronApplyResult result = ApplyNeuronPage(v, list);
  EXPECT_FALSE(b->m_displayName);
  // Each neuron keeps its own value, since TS_MIXED stands for "do not write".
  EXPECT_TRUE(a->m_displayName);
  EXPECT_EQ(b->m_width, 60);
  EXPECT_EQ(b->m_normRangeHigh, 5.0);
  EXPECT_TRUE(a->m_useActIgnoreVal);
  EXPECT_FALSE(b->m_useActIgnoreVal);
  // Raised by the hidden neuron, whose ignore setting was left out; the output neuron took it
  // without complaint.
  EXPECT_TRUE(result.ignoreOnNonOutput);
}

//===----------------------------------------------------------------------===//
// The appearance and normalisation dialogs
//===----------------------------------------------------------------------===//

TEST(NeuronAppearanceDlgTest, ValuesMarksAndWidthRange) {
  CScriptedUiService ui;
  // The values are set by hand, so the dialog is tested without neurons or a page behind it.
  SAppearanceValues v;
  v.displayName = TS_MIXED;
  v.displayNameThreeState = true;
  v.displayAct = TS_ON;
  v.isPixelEnabled = false;
  v.width = 45;
  v.changeWidth = 0;
  v.widthEditable = false;
  CNeuronAppearanceDlg dialog(v);
  EXPECT_EQ(dialog.windowTitle(), "Neuron Appearance");
  auto *width = Child<QLineEdit>(&dialog, "width");
  auto *change = Child<QCheckBox>(&dialog, "changeWidth");
  EXPECT_FALSE(width->isEnabled()) << "Change unticked and the width mark clear";
  EXPECT_EQ(Child<QCheckBox>(&dialog, "displayName")->checkState(), Qt::PartiallyChecked);
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "isPixel")->isEnabled());
  // Ticking the box unlocks the field at once, without reopening the dialog.
  change->click();
  EXPECT_TRUE(width->isEnabled());
  struct SCase {
    const char *text;
    bool accepted;
  } cases[] = {{"14", false}, {"30001", false}, {"abc", false}, {"15", true}};
  for (const SCase &c : cases) {
    width->setText(c.text);
    // A refusal shows a message box, which needs an answer; the accepted width shows none.
    if (!c.accepted)
      ui.QueueAnswer(IDOK);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
  }
  EXPECT_EQ(dialog.GetValues().width, 15);
  EXPECT_EQ(dialog.GetValues().changeWidth, TS_ON);
  EXPECT_EQ(dialog.GetValues().displayName, TS_MIXED) << "indeterminate stays";
}

TEST(NormalizeDlgTest, LimitEditsNeedNormalisationOn) {
  SNormalizeValues v;
  v.useNormalization = TS_OFF;
  v.changeRangeLow = 0;
  v.changeRangeHigh = 0;
  // The "Change" boxes can be ticked even while normalisation is off, which the clicks below rely
  // on.
  v.changeRangeLowEnabled = v.changeRangeHighEnabled = true;
  v.lowEditable = v.highEditable = false;
  CNormalizeDlg dialog(v);
  EXPECT_EQ(dialog.windowTitle(), "Normalization Settings");
  auto *low = Child<QLineEdit>(&dialog, "lowerLimit");
  auto *high = Child<QLineEdit>(&dialog, "upperLimit");
  EXPECT_FALSE(low->isEnabled());
  Child<QCheckBox>(&dialog, "changeLower")->click();
  Child<QCheckBox>(&dialog, "changeUpper")->click();
  EXPECT_FALSE(low->isEnabled()) << "normalisation off: never enabled";
  EXPECT_FALSE(high->isEnabled());
  // The ticks made earlier still count, so switching normalisation on unlocks both limits
  // together.
  Child<QCheckBox>(&dialog, "useNormalization")->click();
  EXPECT_TRUE(low->isEnabled());
  EXPECT_TRUE(high->isEnabled());
  low->setText("-2");
  dialog.accept();
  EXPECT_EQ(dialog.GetValues().normRangeLow, -2.0);
  EXPECT_EQ(dialog.GetValues().useNormalization, TS_ON);
  EXPECT_EQ(dialog.GetValues().changeRangeLow, 1);
}

TEST(NormalizeDlgTest, OpeningRules) {
  struct SCase {
    int use;
    bool editable;
    int change;
    bool enabled;
  } cases[] = {{TS_ON, true, 0, true},     {TS_ON, false, 0, false}, {TS_ON, false, 1, true},
               {TS_MIXED, false, 1, true}, {TS_OFF, true, 1, false}};
  for (const SCase &c : cases) {
    SNormalizeValues v;
    v.useNormalization = c.use;
    v.lowEditable = c.editable;
    v.changeRangeLow = c.change;
    // The field opens enabled when the use setting is not off and the value is either editable or
    // marked for change. So on, not editable and unmarked gives false, and off gives false even
    // with both set.
    EXPECT_EQ(NormalizeLowEnabledOnOpen(v), c.enabled) << c.use << c.editable << c.change;
    // The ignore value follows the same rule with its own three fields, so the same table serves
    // for both functions.
    v.useActIgnoreVal = c.use;
    v.ignoreValueEditable = c.editable;
    v.changeActIgnoreVal = c.change;
    EXPECT_EQ(NormalizeIgnoreEnabledOnOpen(v), c.enabled);
  }
}

} // namespace

namespace {

/// Puts the built-in neuron defaults and the link defaults back when the
/// test ends.
struct SDefaultsGuard {
  // The defaults outlive a test and would leak into later ones. A destructor restores them even
  // when a failed ASSERT leaves the test early.
  ~SDefaultsGuard() {
    ResetNeuronDefaults();
    // The link defaults return to what they were at the start, while the neuron defaults above
    // return to the built-in ones.
    m_link.SetAsDefault();
  }
  CLink m_link; // made from the link defaults of the start
};

TEST_F(NeuronSheetTest, DefaultPropertiesBecomeTheNewNeuronsDefaultsWithoutUndo) {
  // Must exist before the defaults are edited, as its link records the old ones on construction.
  SDefaultsGuard guard;
  const bool ok = Doc().OnDefaultProperties([](CNeuron &neuron, CLink &link) {
    return EditDefaultProperties(neuron, link, Driven([](CPropSheetEditGraphObjects &sheet) {
      sheet.show();
      // The link page takes index 1 here, so the activation function page moves to index 2, while
      // the sheet for selected neurons has it at 1.
      EXPECT_EQ(sheet.GetPageCount(), 3) << "neuron, link and activation function pages";
      Child<QLineEdit>(sheet.GetPage(0), "sustain")->setText("0.25");
      EXPECT_TRUE(sheet.SetActivePage(1));
      // The casts check which page sits at which index, so that the weight is not typed into the
      // wrong one.
      EXPECT_NE(dynamic_cast<CPropPageLinks *>(sheet.GetPage(1)), nullptr);
      Child<QLineEdit>(sheet.GetPage(1), "weight")->setText("0.75");
      EXPECT_NE(dynamic_cast<CPropPageActFunc *>(sheet.GetPage(2)), nullptr);
      sheet.accept();
      return sheet.result() == QDialog::Accepted;
    }));
  });
  EXPECT_TRUE(ok);
  // OK must reach both sets of defaults, the neuron's from the first page and the link's from the
  // second.
  EXPECT_EQ(GetNeuronDefaults().actSustain, 0.25);
  EXPECT_EQ(CLink::GetDefaults().weight, 0.75);
  EXPECT_EQ(GetCmdManager().GetCurrentIndex(), m_undoIndex) << "nothing recorded";
  // The existing neurons keep their values; new defaults do not reach back into the net.
  EXPECT_TRUE(Bytes() == m_before);
}

TEST(TemplateNeuronTest, TheTemplateNeuronIsEditedOnOkOnly) {
  CNeuron neuron;
  // Both calls edit the same neuron and type the same name, so the way the sheet is closed is the
  // one difference.
  auto edit = [&neuron](bool ok) {
    return EditTemplateNeuron(neuron, Driven([ok](CPropSheetEditGraphObjects &sheet) {
      sheet.show();
      EXPECT_EQ(sheet.GetPageCount(), 2) << "neuron and activation function pages";
      Child<QLineEdit>(sheet.GetPage(0), "name")->setText("template");
      ok ? sheet.accept() : sheet.reject();
      return sheet.result() == QDialog::Accepted;
    }));
  };
  // Cancel has to come first: after an accepted edit the name would already be set, and the check
  // for an empty one could not hold.
  EXPECT_FALSE(edit(false));
  EXPECT_EQ(neuron.m_name, "");
  EXPECT_TRUE(edit(true));
  EXPECT_EQ(neuron.m_name, "template");
}

} // namespace
