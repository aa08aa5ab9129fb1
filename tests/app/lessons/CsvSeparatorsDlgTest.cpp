// The CSV separators dialog on the real widget: refusals keep the settings,
// an accepted pair is what the next CSV export writes with.

#include "tests/app/AppTestSupport.h"

#include "app/lessons/SetCsvFileSeparatorsDlg.h"
#include "core/Utilities.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonCSV.h"
#include "support/ScriptedUiService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Types separator pairs into the dialog and checks both its answer and the settings behind
// GetCsvListSeparator and GetCsvDecimalSeparator, which outlive it. The fixture puts ";" and ","
// in place before each test and resets them after it, so a refused or cancelled dialog must leave
// just that pair. Enter drives the dialog as a user would, and its result tells acceptance from
// refusal. The last test follows an accepted pair into an exported file.
constexpr char kRefusal[] = "Both separators must be non-space chars, exactly one character "
                            "long\nand must not be identical.\nThe decimal separator must bei "
                            "either ',' or '.'";

class CsvSeparatorsDlgTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetCsvSeparators();
    ASSERT_TRUE(SetCsvSeparators(";", ","));
  }
  void TearDown() override { ResetCsvSeparators(); }

  /// Opens the dialog, types \p list and \p decimal and presses OK.
  bool Enter(CSetCsvFileSeparatorsDlg &dlg, const char *list, const char *decimal) {
    // open() returns at once, where exec() would block before the fields could be filled; it also
    // sets the result back to Rejected, so a refused pair reads as not accepted.
    dlg.open();
    dlg.findChild<QLineEdit *>("listSeparator")->setText(list);
    dlg.findChild<QLineEdit *>("decimalSeparator")->setText(decimal);
    dlg.findChild<QPushButton *>("ok")->click();
    return dlg.result() == QDialog::Accepted;
  }
};

TEST_F(CsvSeparatorsDlgTest, OpensWithThePresentSeparators) {
  CSetCsvFileSeparatorsDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Configure separators for CSV files");
  EXPECT_EQ(dlg.findChild<QLineEdit *>("listSeparator")->text(), ";");
  EXPECT_EQ(dlg.findChild<QLineEdit *>("decimalSeparator")->text(), ",");
}

TEST_F(CsvSeparatorsDlgTest, SpeaksOfTheLocaleAndPlacesItsButtonsAsEveryDialog) {
  CSetCsvFileSeparatorsDlg dlg;
  bool intro = false;
  for (const QLabel *label : dlg.findChildren<QLabel *>()) {
    EXPECT_FALSE(label->text().contains("Windows")) << label->text().toStdString();
    intro = intro || label->text().contains("according to your locale settings.");
  }
  EXPECT_TRUE(intro);
  // OK and Cancel stand in a button box, which orders them as the desktop
  // does.
  auto *ok = dlg.findChild<QPushButton *>("ok");
  auto *cancel = dlg.findChild<QPushButton *>("cancel");
  ASSERT_TRUE(ok && cancel);
  // QDialogButtonBox holds its buttons as direct children, so the parent of OK is the box itself.
  auto *box = qobject_cast<QDialogButtonBox *>(ok->parentWidget());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(box->button(QDialogButtonBox::Cancel), cancel);
  EXPECT_TRUE(ok->isDefault());
}

TEST_F(CsvSeparatorsDlgTest, RefusesBadPairsAndKeepsTheOldSettings) {
  // Each pair breaks one rule: the same character twice, a space, two characters, a decimal
  // separator that is neither point nor comma, and an empty field on either side.
  struct {
    const char *list;
    const char *decimal;
  } cases[] = {{".", "."}, {" ", "."}, {";;", "."}, {",", ";"}, {"", "."}, {";", ""}};
  for (const auto &c : cases) {
    CScriptedUiService ui;
    // The answer is queued before OK is pressed because the error box is asked for during the
    // click; a new service per case makes its box count start from 0.
    ui.QueueAnswer(IDOK);
    CSetCsvFileSeparatorsDlg dlg;
    EXPECT_FALSE(Enter(dlg, c.list, c.decimal)) << c.list << c.decimal;
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_EQ(ui.GetBoxes()[0].text, kRefusal);
    EXPECT_EQ(ui.GetBoxes()[0].caption, "Invalid data entered");
    EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(GetCsvListSeparator(), ";");
    EXPECT_EQ(GetCsvDecimalSeparator(), ",");
    dlg.reject();
  }
}

TEST_F(CsvSeparatorsDlgTest, CancelChangesNothing) {
  CSetCsvFileSeparatorsDlg dlg;
  dlg.open();
  dlg.findChild<QLineEdit *>("listSeparator")->setText(",");
  dlg.findChild<QLineEdit *>("decimalSeparator")->setText(".");
  dlg.findChild<QPushButton *>("cancel")->click();
  EXPECT_EQ(GetCsvListSeparator(), ";");
  EXPECT_EQ(GetCsvDecimalSeparator(), ",");
}

TEST_F(CsvSeparatorsDlgTest, CommaAndPointAreUsedByTheNextExport) {
  CSetCsvFileSeparatorsDlg dlg;
  ASSERT_TRUE(Enter(dlg, ",", "."));
  CTempFolder folder;
  const std::string path = folder.Path() + "/lesson.csv";
  CLesson lesson;
  lesson.SetInputCount(2);
  lesson.SetOutputCount(0);
  lesson.SetSize(1);
  // Both values are exact in binary and print short; with the fixture's separators the row would
  // hold "0,5;1,25" and the search below would fail.
  lesson.GetPattern(0)->SetInput(0, 0.5);
  lesson.GetPattern(0)->SetInput(1, 1.25);
  ASSERT_TRUE(CLessonExportFile::Export(&lesson, path, 0).Succeeded());
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("0.5,1.25"), std::string::npos) << text.str();
}

} // namespace
