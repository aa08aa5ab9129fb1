// The dialogs of the lesson editor's Extras and Image Files menus on their
// real widgets: presets, refusals that keep them open, and the values taken.

#include "tests/app/AppTestSupport.h"

#include "app/widgets/DialogFields.h"
#include "app/lessons/LessonAveragingDlg.h"
#include "app/lessons/LimitFftDlg.h"
#include "app/lessons/ReadImageFileToLessonDlg.h"
#include "app/lessons/SplitLessonDlg.h"
#include "support/ScriptedUiService.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// ASSERT_NE leaves only this helper, so after a missing field the calling test records the failure
// and still goes on.
void Type(QDialog &dlg, const char *field, const char *text) {
  auto *edit = dlg.findChild<QLineEdit *>(field);
  ASSERT_NE(edit, nullptr) << field;
  edit->setText(text);
}

// click() runs the connected handlers before it returns, so the tests can check the outcome on the
// next line.
void PressOk(QDialog &dlg) { dlg.findChild<QPushButton *>("ok")->click(); }

// The lesson dialogs' fields take the whole text as their number.
TEST(LessonDialogFieldsTest, NumbersTakeTheWholeText) {
  // Spaces around the number are accepted, but anything else left over refuses the field: "1,5"
  // fails here, although a grid cell would read it as 1. The unsigned rule ends at 4294967295, the
  // largest 32-bit value, and also refuses "1.0".
  const SFieldRule uint = SFieldRule::Of(EFieldType::UInt);
  const SFieldRule real = SFieldRule::Of(EFieldType::Double);
  struct {
    const char *text;
    // The rows only refer to the two rules above, which therefore have to outlive the table.
    const SFieldRule &rule;
    bool ok;
    double value;
  } cases[] = {
      {" 12 ", uint, true, 12},   {"4294967295", uint, true, 4294967295.0},
      {"4294967296", uint, false, 0}, {"-1", uint, false, 0},
      {"1.0", uint, false, 0},    {"25", real, true, 25},
      {" -2.5e1 ", real, true, -25}, {"1,5", real, false, 0},
      {"abc", real, false, 0},    {"", real, false, 0},
  };
  for (const auto &c : cases) {
    const SFieldResult result = CheckField(c.text, c.rule);
    EXPECT_EQ(result.ok, c.ok) << c.text;
    // A refused row's 0 is just a filler, so the value is compared only when the text was
    // accepted.
    if (c.ok) {
      EXPECT_EQ(result.value, c.value) << c.text;
    }
  }
}

TEST(LimitFftDlgTest, OpensWithTheMaximumAndRefusesBadEnds) {
  // The maximum itself is allowed: 9 is refused for a maximum of 8, while 8 is accepted further
  // down. The second pair is in range but reversed, and the third fails as a number.
  struct {
    const char *start, *end, *message;
  } cases[] = {{"0", "9", "End index out of range!"},
               {"5", "3", "End index can not be smaller than start index!"},
               {"x", "3", "Enter a positive integer."}};
  for (const auto &c : cases) {
    CScriptedUiService ui;
    // The queued answer closes the message box that the refusal raises, so the test does not wait
    // for a user.
    ui.QueueAnswer(IDOK);
    CLimitFftDlg dlg(8);
    // open() returns at once, unlike exec(), which would block before the fields could be filled.
    dlg.open();
    EXPECT_EQ(dlg.findChild<QLineEdit *>("end")->text(), "8");
    EXPECT_EQ(dlg.findChild<QLabel *>("endLabel")->text(), "End Index (max = 8)");
    Type(dlg, "start", c.start);
    Type(dlg, "end", c.end);
    PressOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_EQ(ui.GetBoxes()[0].text, c.message);
    dlg.reject();
  }
  CLimitFftDlg dlg(8);
  dlg.open();
  Type(dlg, "start", "2");
  Type(dlg, "end", "8");
  PressOk(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetStart(), 2u);
  EXPECT_EQ(dlg.GetEnd(), 8u);
}

// The two texts lie just outside the accepted range, which runs from 1 to the current number of
// inputs, here 10.
TEST(LessonAveragingDlgTest, RefusesZeroAndMoreThanTheCurrentInputs) {
  for (const char *text : {"0", "11"}) {
    CScriptedUiService ui;
    ui.QueueAnswer(IDOK);
    CLessonAveragingDlg dlg(5, 10);
    dlg.open();
    Type(dlg, "remaining", text);
    PressOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_EQ(ui.GetBoxes()[0].caption, "Data validation error");
    dlg.reject();
  }
  CLessonAveragingDlg dlg(20, 10); // a proposal above the count opens as the count
  EXPECT_EQ(dlg.findChild<QLineEdit *>("remaining")->text(), "10");
  EXPECT_EQ(dlg.findChild<QLabel *>("currentInputs")->text(), "Current Number of Inputs: 10");
  dlg.open();
  Type(dlg, "remaining", "3");
  PressOk(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetRemaining(), 3u);
}

// One dialog goes through a refusal and then an accepted entry, so a refusal must leave it usable.
// One queued answer is enough because only the first OK raises a box.
TEST(SplitLessonDlgTest, TakesPercentAndMethodWithinRange) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CSplitLessonDlg dlg(25.0, 0);
  dlg.open();
  EXPECT_EQ(dlg.findChild<QLineEdit *>("percent")->text(), "25");
  EXPECT_TRUE(dlg.findChild<QRadioButton *>("tail")->isChecked());
  Type(dlg, "percent", "150");
  PressOk(dlg);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Enter a number between 0 and 100.");
  Type(dlg, "percent", "30.5");
  dlg.findChild<QRadioButton *>("random")->setChecked(true);
  PressOk(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // 30.5 has an exact binary form, so comparing for equality is sound here.
  EXPECT_EQ(dlg.GetPercent(), 30.5);
  // The method number follows the radio buttons: 0 opened with "tail" checked, and "random" gives
  // 1.
  EXPECT_EQ(dlg.GetMethod(), 1);
}

// The first input is counted from 1, so 0 is refused, and an accepted 4 comes back as 4 without
// being turned into an index.
TEST(ReadImageFileToLessonDlgTest, PresetsAndTheFirstInputNumber) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CReadImageFileToLessonDlg dlg;
  dlg.open();
  EXPECT_EQ(dlg.findChild<QLineEdit *>("bright")->text(), "1");
  EXPECT_EQ(dlg.findChild<QLineEdit *>("firstInput")->text(), "1");
  Type(dlg, "firstInput", "0");
  PressOk(dlg);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  Type(dlg, "firstInput", "4");
  Type(dlg, "columns", "10");
  Type(dlg, "dark", "-1");
  PressOk(dlg);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.GetValues().firstInputNumber, 4u);
  EXPECT_EQ(dlg.GetValues().columns, 10u);
  // Nothing was typed into the rows field, so this is the value the dialog gives when it is left
  // alone.
  EXPECT_EQ(dlg.GetValues().rows, 0u);
  // The dark value may be negative, unlike the input number.
  EXPECT_EQ(dlg.GetValues().dark, -1.0);
}

} // namespace
