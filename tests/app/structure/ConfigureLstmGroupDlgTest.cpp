// The LSTM block dialogs: their rules as plain functions and both dialogs
// driven on real widgets (refused values keep them open with the focus in
// the field, the configuration changes only on OK).

#include "app/structure/ConfigureLstmGroupDlg.h"
#include "app/structure/LstmDialogRules.h"
#include "core/Constants.h"
#include "support/ScriptedUiService.h"
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// These texts are shared by the table for the plain check function and the table for the advanced
// dialog, so both must report a refused sustain factor in the same words. The rules are tested
// first without widgets; the dialog tests then type values, press OK and look at the result, the
// focus and the configuration.
constexpr const char kTooSmall[] = "Minimum allowed value for sustain factor is 0.00001.";
constexpr const char kTooLarge[] = "Maximum allowed value for sustain factor is 0.99999.";
constexpr const char kMinBelowMax[] =
    "Minimum sustain factor must be smaller than maximum sustain factor.";

//===----------------------------------------------------------------------===//
// Rules
//===----------------------------------------------------------------------===//

TEST(LstmDialogRulesTest, SustainsAreClampedOnOpening) {
  // Max is brought into 0.00001..0.99999 first, then Min into the range from 0.00001 up to that
  // Max. So 2.0 and 1.5 both become 0.99999, and 0.5 with 0.7 becomes 0.5 and 0.5. Opening may
  // thus leave equal values, which the check on OK refuses from two cells on.
  struct SCase {
    double max, min, expectedMax, expectedMin;
  } cases[] = {{0.99, 0.1, 0.99, 0.1},        {2.0, 1.5, 0.99999, 0.99999},
               {0.0, -1.0, 0.00001, 0.00001}, {0.5, 0.7, 0.5, 0.5},
               {0.3, 0.9, 0.3, 0.3}};
  for (const SCase &c : cases) {
    // The function changes its arguments in place, so it gets copies and the originals remain for
    // the failure text.
    double max = c.max, min = c.min;
    ClampSustainsOnOpening(max, min);
    // Exact comparison is fine here: a value is either left alone or replaced by a limit, with no
    // arithmetic in between.
    EXPECT_EQ(max, c.expectedMax) << c.max << " " << c.min;
    EXPECT_EQ(min, c.expectedMin) << c.max << " " << c.min;
  }
}

// Without decay both edits are closed, even with five cells. With decay, Max opens at once, but
// Min needs at least two cells, since a single cell takes only Max.
TEST(LstmDialogRulesTest, MinimumEditOnlyWithDecayAndSeveralCells) {
  EXPECT_FALSE(SustainEditsEnabled(false, 5).max);
  EXPECT_FALSE(SustainEditsEnabled(false, 5).min);
  EXPECT_TRUE(SustainEditsEnabled(true, 1).max);
  EXPECT_FALSE(SustainEditsEnabled(true, 1).min);
  EXPECT_TRUE(SustainEditsEnabled(true, 2).min);
}

struct SSustainCase {
  const char *name;
  // Decides whether Min is tested at all: with one cell it is not.
  int32_t cells;
  double max, min;
  const char *message; // null: passes
  // ID of the edit the error must name; not read when message is null.
  int field;
};

/// GoogleTest names a case by its name; printing the bytes of the struct
/// would read its padding.
void PrintTo(const SSustainCase &c, std::ostream *os) { *os << c.name; }

class LstmSustainCheckTest : public ::testing::TestWithParam<SSustainCase> {};

// Range of Max, then range of Min, then Min against Max. The row with 0.000001 and 0.1 breaks the
// first and the last rule and must report the first; 0.5 with 1.5 must report Min as too large,
// not as above Max.
TEST_P(LstmSustainCheckTest, ChecksInOrder) {
  const SSustainCase &c = GetParam();
  const std::optional<SFieldError> error = CheckLstmSustains(c.cells, c.max, c.min);
  if (!c.message) {
    // GoogleTest evaluates the streamed text only on failure, that is when error holds a value, so
    // the empty optional is not dereferenced.
    EXPECT_FALSE(error.has_value()) << error->text;
    return;
  }
  // Must be an assertion, as the lines below dereference the optional.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->text, c.message);
  EXPECT_EQ(error->field, c.field);
}

// The row names become part of the test names, where GoogleTest allows only letters, digits and
// underscores and requires them to be unique. That is why they are written without blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, LstmSustainCheckTest,
    ::testing::Values(
        SSustainCase{"oneCellMinNotTested", 1, 0.5, 0.0, nullptr, 0},
        SSustainCase{"defaults", 3, 0.99, 0.1, nullptr, 0},
        SSustainCase{"maxTooSmall", 3, 0.000001, 0.1, kTooSmall, kLstmMaxSustainEdit},
        SSustainCase{"maxTooLarge", 1, 1.0, 0.1, kTooLarge, kLstmMaxSustainEdit},
        SSustainCase{"minTooSmall", 2, 0.5, 0.0, kTooSmall, kLstmMinSustainEdit},
        SSustainCase{"minTooLarge", 2, 0.5, 1.5, kTooLarge, kLstmMinSustainEdit},
        SSustainCase{"minEqualsMax", 2, 0.5, 0.5, kMinBelowMax, kLstmMinSustainEdit}),
    [](const auto &row) { return std::string(row.param.name); });

//===----------------------------------------------------------------------===//
// Configure LSTM Block
//===----------------------------------------------------------------------===//

TEST(ConfigureLstmGroupDlgTest, CountsOutsideTheRangeKeepTheDialogOpen) {
  CScriptedUiService ui;
  // Declared before the dialog, which keeps working on this object: accept() writes into it, so it
  // has to outlive the dialog.
  CLstmConfig config;
  config.m_inputCount = 4;
  config.m_cellCount = 7;
  // Values other than the 20 and 30 expected at the end, to show that OK overwrites them.
  config.m_reserved2 = {1, 2};
  CConfigureLstmGroupDlg dialog(config);
  EXPECT_EQ(dialog.windowTitle(), "Configure LSTM Block");
  EXPECT_EQ(dialog.InputsEdit()->text(), "4");
  EXPECT_EQ(dialog.CellsEdit()->text(), "7");
  dialog.show();
  QApplication::setActiveWindow(&dialog);

  // One value below the range, one above it and one that is no number. All three are tried on the
  // same dialog, which has to survive each refusal.
  for (const char *text : {"0", "100001", "x"}) {
    // Queued inside the loop because each refusal shows a box of its own.
    ui.QueueAnswer(IDOK);
    dialog.CellsEdit()->setText(text);
    dialog.setResult(QDialog::Rejected);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << text;
    // A refused value must not reach the configuration, not even for a moment after OK.
    EXPECT_EQ(config.m_cellCount, 7) << text;
    EXPECT_EQ(QApplication::focusWidget(), dialog.CellsEdit()) << text;
  }
  const std::vector<CScriptedUiService::SShownBox> boxes = ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Enter an integer between 1 and 100000.");

  // Both ends of the range are allowed: 100000 and 1 are accepted by the dialog that refused three
  // times before.
  dialog.InputsEdit()->setText("100000");
  dialog.CellsEdit()->setText("1");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(config.m_inputCount, 100000);
  EXPECT_EQ(config.m_cellCount, 1);
  // OK sets this pair to 20 and 30, whatever it held before.
  EXPECT_EQ(config.m_reserved2, (std::array<int32_t, 2>{20, 30}));
}

TEST(ConfigureLstmGroupDlgTest, AdvancedTakesTheCountsFirstAndHandsBackOnlyOk) {
  CScriptedUiService ui;
  CLstmConfig config;
  CConfigureLstmGroupDlg dialog(config);
  dialog.InputsEdit()->setText("3");
  dialog.CellsEdit()->setText("2");

  // The advanced dialog sees the typed cell count: both sustain edits open.
  bool minEnabled = false;
  // Registered before the click, because the click opens the advanced dialog and comes back only
  // when the callback has closed it. The checks after the click rely on that.
  AnswerNextDialog([&](QWidget *modal) {
    auto *advanced = qobject_cast<CConfigureLstmGroupAdvancedDlg *>(modal);
    // Inside the callback an assertion leaves only the callback, not the test.
    ASSERT_NE(advanced, nullptr);
    advanced->Check(kLstmIncrementalDecay)->click();
    minEnabled = advanced->Edit(kLstmMinSustainEdit)->isEnabled();
    advanced->Check(kLstmPeepholeI)->click();
    advanced->Combo(kLstmGateCombos[2])->setCurrentIndex(AF_RELU);
    // Cancel after three changes, none of which may reach the configuration.
    advanced->reject();
  });
  dialog.AdvancedButton()->click();
  EXPECT_TRUE(minEnabled);
  // The counts are handed over before the advanced dialog opens, so they stay even though that
  // dialog was cancelled.
  EXPECT_EQ(config.m_cellCount, 2) << "the counts went into the configuration";
  EXPECT_FALSE(config.m_peepholeI) << "Cancel hands nothing back";

  AnswerNextDialog([&](QWidget *modal) {
    auto *advanced = qobject_cast<CConfigureLstmGroupAdvancedDlg *>(modal);
    ASSERT_NE(advanced, nullptr);
    // One click switches the peephole on, which shows that this dialog starts from the
    // configuration and not from the cancelled state.
    advanced->Check(kLstmPeepholeI)->click();
    // Position 2 in the list of combos belongs to position 2 in m_gateActFuncs, as the check after
    // the click shows.
    advanced->Combo(kLstmGateCombos[2])->setCurrentIndex(AF_RELU);
    advanced->accept();
  });
  dialog.AdvancedButton()->click();
  EXPECT_TRUE(config.m_peepholeI);
  EXPECT_EQ(config.m_gateActFuncs[2], AF_RELU);

  // A count out of range: its message, no advanced dialog.
  ui.QueueAnswer(IDOK);
  dialog.InputsEdit()->setText("0");
  dialog.AdvancedButton()->click();
  // The first box of this test; all earlier presses of the button went through without one.
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
  // No dialog is open, so the refused count stopped the button before it got that far.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

//===----------------------------------------------------------------------===//
// Configure LSTM Block: Advanced settings
//===----------------------------------------------------------------------===//

TEST(ConfigureLstmGroupAdvancedDlgTest, ShowsTheConfigurationWithItsSustainsClamped) {
  CLstmConfig config;
  config.m_cellCount = 1;
  // Holds one value, 200, that is not in the combo lists, and 13, which is their last entry.
  config.m_gateActFuncs = {0, 4, 3, 200, 13};
  config.m_peepholeO = true;
  config.m_maxSustain = 2.0;
  config.m_minSustain = 0.3;
  CConfigureLstmGroupAdvancedDlg dialog(config);
  EXPECT_EQ(dialog.windowTitle(), "Configure LSTM Block: Advanced settings");
  for (int id : kLstmGateCombos) {
    QComboBox *combo = dialog.Combo(id);
    ASSERT_NE(combo, nullptr) << id;
    EXPECT_TRUE(combo->isEnabled());
    // The combo index is the function's ID, so 14 entries cover the IDs 0 to 13. The assertion
    // keeps the last index below valid.
    ASSERT_EQ(combo->count(), 14);
    EXPECT_EQ(combo->itemText(0), "LOGISTIC");
    EXPECT_EQ(combo->itemText(13), "GELU");
  }
  EXPECT_EQ(dialog.Combo(1010)->currentIndex(), 4);
  // An index of -1 is Qt's way of showing no choice.
  EXPECT_EQ(dialog.Combo(1012)->currentIndex(), -1) << "200 is no function";
  EXPECT_EQ(dialog.Combo(1013)->currentText(), "GELU");
  EXPECT_TRUE(dialog.Check(kLstmPeepholeO)->isChecked());
  EXPECT_FALSE(dialog.Check(kLstmPeepholeF)->isChecked());
  // The stored 2.0 is shown as the upper limit, while 0.3 already lies below it and stays.
  EXPECT_EQ(dialog.Edit(kLstmMaxSustainEdit)->text(), "0.99999");
  EXPECT_EQ(dialog.Edit(kLstmMinSustainEdit)->text(), "0.3");
  EXPECT_FALSE(dialog.Edit(kLstmMaxSustainEdit)->isEnabled());
  dialog.Check(kLstmIncrementalDecay)->click();
  EXPECT_TRUE(dialog.Edit(kLstmMaxSustainEdit)->isEnabled());
  // Decay is on now, but Min would need a second cell.
  EXPECT_FALSE(dialog.Edit(kLstmMinSustainEdit)->isEnabled()) << "one cell";

  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The combo without a choice must not write its -1 back.
  EXPECT_EQ(config.m_gateActFuncs[3], 200) << "no choice keeps the stored id";
  EXPECT_TRUE(config.m_incrementalDecay);
  // OK stores the value shown in the edit, so the 2.0 from before is gone.
  EXPECT_EQ(config.m_maxSustain, 0.99999);
}

struct SAdvancedCase {
  const char *name;
  int32_t cells;
  bool decay;
  // Kept as texts, because the test types them into the edits as a user would.
  const char *max, *min;
  const char *message; // null: accepted
  int focus;
};

class AdvancedDialogTable : public ::testing::TestWithParam<SAdvancedCase> {};

// With decay off, even 5 and 7 are accepted and stored. With decay on, the rules of
// CheckLstmSustains apply, including the exemption of Min for a single cell. A refusal leaves the
// dialog open with the focus in the edit at fault.
TEST_P(AdvancedDialogTable, OkChecksOnlyWithDecay) {
  const SAdvancedCase &c = GetParam();
  CScriptedUiService ui;
  if (c.message)
    ui.QueueAnswer(IDOK);
  CLstmConfig config;
  config.m_cellCount = c.cells;
  config.m_incrementalDecay = c.decay;
  CConfigureLstmGroupAdvancedDlg dialog(config);
  dialog.Edit(kLstmMaxSustainEdit)->setText(c.max);
  dialog.Edit(kLstmMinSustainEdit)->setText(c.min);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.setResult(QDialog::Rejected);
  dialog.accept();
  const std::vector<CScriptedUiService::SShownBox> boxes = ui.GetBoxes();
  if (!c.message) {
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.empty());
    // Max is written whether decay is on or off; for the row without decay this is 5.
    EXPECT_EQ(config.m_maxSustain, std::stod(c.max));
    return;
  }
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, c.message);
  EXPECT_EQ(boxes[0].caption, "Ivalid data entered");
  EXPECT_EQ(QApplication::focusWidget(), dialog.Edit(c.focus));
  // 0.99 is what a new configuration holds, and no refused row types that value.
  EXPECT_EQ(config.m_maxSustain, 0.99) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdvancedDialogTable,
    ::testing::Values(
        SAdvancedCase{"oneCellMinZero", 1, true, "0.5", "0", nullptr, 0},
        SAdvancedCase{"twoCellsMinEqualsMax", 2, true, "0.5", "0.5", kMinBelowMax,
                      kLstmMinSustainEdit},
        SAdvancedCase{"maxOne", 3, true, "1.0", "0.1", kTooLarge, kLstmMaxSustainEdit},
        SAdvancedCase{"maxTiny", 3, true, "0.000001", "0.1", kTooSmall, kLstmMaxSustainEdit},
        SAdvancedCase{"decayOffTakesAnything", 3, false, "5", "7", nullptr, 0}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
