// The column limit dialog of a lesson CSV export, on the real widget.

#include "tests/app/AppTestSupport.h"

#include "app/widgets/CSVMaxExportColsDlg.h"
#include "support/ScriptedUiService.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Blanks around the number are dropped and one leading sign is allowed, so " -3 " gives -3 but
// "+-5" gives no value. The range is exactly int32_t: 2147483647 parses, 2147483648 is refused
// rather than wrapped.
TEST(ParseDialogIntegerTest, TakesSignedDecimalsOnly) {
  struct {
    const char *text;
    std::optional<int32_t> value;
  } cases[] = {
      {"12", 12},      {" -3 ", -3},      {"+7", 7},          {"0", 0},
      {"", {}},        {"  ", {}},        {"1.5", {}},        {"abc", {}},
      {"12a", {}},     {"+-5", {}},       {"-", {}},          {"2147483647", 2147483647},
      {"2147483648", {}}, {"-2147483648", INT32_MIN},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParseDialogInteger(c.text), c.value) << c.text;
}

TEST(CSVMaxExportColsDlgTest, OpensShowingTheLimitAndOkReturnsIt) {
  CCSVMaxExportColsDlg dlg;
  // Set before open(), because the untouched field must already show the limit as the proposed
  // count.
  dlg.m_limit = 9;
  dlg.open();
  auto *edit = dlg.findChild<QLineEdit *>("columnCount");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "9");
  EXPECT_EQ(dlg.windowTitle(), "Maximum number of columns for I/O data sets");
  dlg.findChild<QPushButton *>("ok")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_columnCount, 9);
}

// With a limit of 5, -1 and 10 break the two bounds and "x" does not parse. A number that parses
// is stored even though it is refused; "x" leaves the 5 that came from the limit.
TEST(CSVMaxExportColsDlgTest, RefusalsKeepTheDialogOpenAndTheTypedCount) {
  struct {
    const char *text;
    const char *message;
    const char *caption;
    int32_t kept;
  } cases[] = {
      {"-1", "Number of columns must be >= 0", "Invalid input", -1},
      {"10", "Number of columns must be <= number of net's IOs", "Invalid input", 10},
      {"x", "Enter an integer.", "", 5},
  };
  for (const auto &c : cases) {
    CScriptedUiService ui;
    // The refusal box comes up inside click(), so its answer has to be queued beforehand.
    ui.QueueAnswer(IDOK);
    CCSVMaxExportColsDlg dlg;
    dlg.m_limit = 5;
    dlg.open();
    dlg.findChild<QLineEdit *>("columnCount")->setText(c.text);
    dlg.findChild<QPushButton *>("ok")->click();
    EXPECT_TRUE(dlg.isVisible()) << c.text;
    // Stops the test here if no box came up, since the next lines index the first one.
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_EQ(ui.GetBoxes()[0].text, c.message);
    if (*c.caption) {
      EXPECT_EQ(ui.GetBoxes()[0].caption, c.caption);
    }
    dlg.reject(); // Escape
    EXPECT_EQ(dlg.m_columnCount, c.kept) << c.text;
  }
}

// The lower bound is inclusive. Expecting 0 with a limit of 4 also shows that the typed count
// replaces the proposed one.
TEST(CSVMaxExportColsDlgTest, ZeroIsAccepted) {
  CCSVMaxExportColsDlg dlg;
  dlg.m_limit = 4;
  dlg.open();
  dlg.findChild<QLineEdit *>("columnCount")->setText("0");
  dlg.findChild<QPushButton *>("ok")->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_columnCount, 0);
}

} // namespace
