// The small value dialogs, the display precision and auto naming dialogs, the
// start-up script dialog and the hyperlink: their field checks as plain
// functions, and the dialogs on real widgets typed into and clicked as a user
// does, with message boxes answered by the scripted user.

#include "tests/app/AppTestSupport.h"
#include "tests/qtsupport/ChildWidget.h"

#include "app/dialogs/AdjustDecPlacesDlg.h"
#include "app/common/AppSettings.h"
#include "app/dialogs/AutoNamingDlg.h"
#include "app/widgets/DataExchange.h"
#include "app/dialogs/EditGridWidthDlg.h"
#include "app/dialogs/EditLinkSegmentLenDlg.h"
#include "app/dialogs/EditQuickActivationDlg.h"
#include "app/dialogs/EditRandomizationSettingsDlg.h"
#include "app/dialogs/EditRelationRandomizationDlg.h"
#include "app/dialogs/EditTeachSpeedDlg.h"
#include "app/dialogs/EditThinkSpeedDlg.h"
#include "app/dialogs/EditUndoSizeDlg.h"
#include "qtcommon/MyHyperLink.h"
#include "app/dialogs/RandomConnectDlg.h"
#include "app/dialogs/SelectActThresholdDlg.h"
#include "app/dialogs/SelectNetExportDlg.h"
#include "app/dialogs/SelectWeightThresholdDlg.h"
#include "app/dialogs/SmallDialogCommands.h"
#include "app/dialogs/SmallDialogValues.h"
#include "app/dialogs/StartupScriptDlg.h"
#include "core/Grid.h"
#include "core/RandomizeDefinition.h"
#include "core/Relation.h"
#include "document/undo/CmdManager.h"
#include "document/DocTestSupport.h"
#include "document/KelvanorDoc.h"
#include "lessons/NetCSV.h"
#include "support/ScriptedUiService.h"
#include "training/TeachRunState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

/// Replaces the text of the edit \p name of \p dialog by typing \p text.
void Type(QWidget *dialog, const char *name, const QString &text) {
  // Select, delete and type are real key events, so the text takes the same way into the edit as a
  // user's. Without the selection the new text would be inserted into the old one. An empty text
  // sends no keys and leaves the field empty.
  QLineEdit *edit = Child<QLineEdit>(dialog, name);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

/// Clicks the mark of the check box or radio button \p box (it takes clicks
/// on its mark and its text only, not on the rest of its width).
void Tick(QAbstractButton *box) {
  // Six pixels from the left edge, half way down, is on the mark in a left-to-right layout. The
  // default position, the centre of the widget, can miss both mark and text when the box is wider
  // than its label. The click toggles a check box but can only switch a radio button on.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

/// Whether \p dialog was closed by OK.
bool WasAccepted(const QDialog &dialog) {
  // Both halves are needed: a refused OK leaves the dialog visible, and a cancelled dialog is
  // hidden as well but with the result Rejected.
  return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
}

//===----------------------------------------------------------------------===//
// Field checks without a window
//===----------------------------------------------------------------------===//

struct SFieldCase {
  const char *text;
  SFieldRule rule;
  bool ok;
  double value;        // when ok
  const char *message; // when refused
};

// Two kinds of refusal have different messages. A text that is no number of the field's type names
// the type, so 4294967296, one more than 32 unsigned bits hold, asks for a positive integer. A
// number of the right type outside the rule's range names the range, as 501 does for the grid
// width.
TEST(FieldCheckTest, TypesRangesAndMessages) {
  // The lower limit 0.009999999776482582 is the float nearest to 0.01, widened to double. It lies
  // just below the double 0.01, which is why the typed 0.01 passes. The decimal places have two
  // ranges: 256 does not fit a byte and is told 0 to 255, while 18 fits a byte and is told 1 to
  // 17.
  const SFieldCase cases[] = {
      {"4", kGridWidthRule, false, 0, "Enter an integer between 5 and 500."},
      {"501", kGridWidthRule, false, 0, "Enter an integer between 5 and 500."},
      {"5", kGridWidthRule, true, 5, ""},
      {" 500 ", kGridWidthRule, true, 500, ""},
      {"-1", kGridWidthRule, false, 0, "Enter a positive integer."},
      {"60px", kGridWidthRule, false, 0, "Enter a positive integer."},
      {"", kGridWidthRule, false, 0, "Enter a positive integer."},
      {"4294967295", kTeachSpeedRule, true, 4294967295.0, ""},
      {"4294967296", kTeachSpeedRule, false, 0, "Enter a positive integer."},
      {"0", kThinkSpeedRule, true, 0, ""},
      {"1000001", kThinkSpeedRule, false, 0, "Enter an integer between 0 and 1000000."},
      {"1.5", kUndoSizeRule, false, 0, "Enter an integer."},
      {"+7", kUndoSizeRule, true, 7, ""},
      {"+-7", kUndoSizeRule, false, 0, "Enter an integer."},
      {"0", kRandomConnectRule, false, 0, "Enter an integer between 1 and 2147483647."},
      {"2147483647", kRandomConnectRule, true, 2147483647.0, ""},
      {"2147483648", kRandomConnectRule, false, 0, "Enter an integer."},
      {"0.01", kLinkSegmentRule, true, 0.01, ""},
      {"0.005", kLinkSegmentRule, false, 0,
       "Enter a number between 0.009999999776482582 and 10000."},
      {"10000.5", kLinkSegmentRule, false, 0,
       "Enter a number between 0.009999999776482582 and 10000."},
      {"-2.5e-3", kQuickActivationRule, true, -0.0025, ""},
      {"1e400", kQuickActivationRule, false, 0, "Enter a number."},
      {"nan", kQuickActivationRule, false, 0, "Enter a number."},
      {"0,5", kQuickActivationRule, false, 0, "Enter a number."},
      {"0", kDecimalPlacesRule, false, 0, "Enter an integer between 1 and 17."},
      {"18", kDecimalPlacesRule, false, 0, "Enter an integer between 1 and 17."},
      {"256", kDecimalPlacesRule, false, 0, "Enter an integer between 0 and 255."},
      {"17", kDecimalPlacesRule, true, 17, ""},
      {"1.5", kProbabilityRule, false, 0, "Enter a number between 0 and 1."},
      {"-1", kRandomRangeRule, false, 0,
       "Enter a number between 0 and 1.7976931348623157e+308."},
  };
  for (const SFieldCase &c : cases) {
    const SFieldResult result = CheckField(c.text, c.rule);
    EXPECT_EQ(result.ok, c.ok) << c.text;
    // Only one of value and message means something in a row, so the 0 of a refused row is a
    // filler and is not compared.
    if (c.ok)
      EXPECT_EQ(result.value, c.value) << c.text;
    else
      EXPECT_EQ(result.message, c.message) << c.text;
  }
}

TEST(FieldCheckTest, ShownValuesReadBackUnchanged) {
  // The lowest segment length, shown and taken unchanged, stays in range.
  for (double value : {kMinLinkSegmentLength, 0.1, 1.0 / 3.0, -1e-300, 1e300}) {
    // The quick activation rule reads the text back because it takes negative and very large
    // numbers. The link segment rule would refuse -1e-300 and 1e300 by its range. The comparison
    // below is exact, so the text has to carry enough digits even for 1/3, which has no finite
    // decimal form.
    const SFieldResult result =
        CheckField(FormatFieldValue(value, EFieldType::Double), kQuickActivationRule);
    ASSERT_TRUE(result.ok) << value;
    EXPECT_EQ(result.value, value);
  }
  // Here the digits decide about acceptance: cut to 0.00999999977, the lowest length would read
  // back below the limit, and a dialog would refuse the value it had filled in itself.
  EXPECT_TRUE(
      CheckField(FormatFieldValue(kMinLinkSegmentLength, EFieldType::Double), kLinkSegmentRule).ok);
  EXPECT_EQ(FormatFieldValue(60, EFieldType::UInt), "60");
}

// The position of a box, its row in the table and its bit number are one and the same number from
// 0 to 20. Moving a row without its bit would make a box switch another column than its label
// says.
TEST(SmallDialogValuesTest, ExportRowsAndBits) {
  std::array<bool, 21> ticked{};
  EXPECT_EQ(ExportBitsFromBoxes(ticked), 0u);
  ticked.fill(true);
  EXPECT_EQ(ExportBitsFromBoxes(ticked), kExportSelectAllBits);
  EXPECT_EQ(kExportSelectAllBits, kNetExportAllColumns);
  for (size_t row = 0; row < kNetExportOptionRows.size(); ++row) {
    EXPECT_EQ(kNetExportOptionRows[row].bit, int(row));
    // The last three rows, 18 to 20, are the link columns; the 18 before them are not.
    EXPECT_EQ(kNetExportOptionRows[row].link, row >= 18);
  }
  // Two labels are compared at fixed positions, one before the link rows and the very last, so
  // that a row inserted or dropped in between shows up as a shifted text.
  EXPECT_STREQ(kNetExportOptionRows[7].text, "Act. Thresh. Lock State");
  EXPECT_STREQ(kNetExportOptionRows[20].text, "Weight Lock State");
}

TEST(SmallDialogValuesTest, RangeLabelFollowsTheMethod) {
  EXPECT_STREQ(GetRandomRangeLabel(RM_RANDOM), "Range (+/-):");
  EXPECT_STREQ(GetRandomRangeLabel(RM_GAUSS), "Sigma:");
  EXPECT_EQ(GetMethodListIndex(RM_GAUSS), 1);
  EXPECT_EQ(GetMethodListIndex(7), 0); // any other byte draws uniformly
}

// Equal borders count as ordered, so a window may consist of a single value. The third member,
// whether the inside of the window is meant, does not make up for borders in the wrong order.
TEST(SmallDialogValuesTest, BordersInOrder) {
  EXPECT_TRUE(AreBordersOrdered({0.5, 0.5, true}));
  EXPECT_TRUE(AreBordersOrdered({-1, 0.5, false}));
  EXPECT_FALSE(AreBordersOrdered({0.6, 0.5, true}));
}

TEST(SmallDialogValuesTest, StartupScriptChooserStartsAtThePath) {
  // The stored path is split at its last separator into the chooser's folder and file name. The
  // script folder in the second argument counts only when there is no stored path, and then the
  // name stays empty.
  SFileDialogOptions options = GetStartupScriptChooser("/home/u/scripts/run.as", "/data/Scripts");
  EXPECT_EQ(options.title, "Execute Script");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].description, "Kelvanor Script (*.as)");
  EXPECT_EQ(options.filters[0].patterns, "*.as");
  EXPECT_EQ(options.defaultExtension, "as");
  EXPECT_TRUE(options.mustExist);
  EXPECT_EQ(options.initialFolder, "/home/u/scripts");
  EXPECT_EQ(options.initialName, "run.as");
  options = GetStartupScriptChooser("", "/data/Scripts");
  EXPECT_EQ(options.initialFolder, "/data/Scripts");
  EXPECT_EQ(options.initialName, "");
}

// Only the carriage returns go and the line feeds stay, so the six characters of the input become
// four.
TEST(SmallDialogValuesTest, UndoTextKeepsItsLineBreaks) {
  EXPECT_EQ(WithoutCarriageReturns("a\r\nb\r\n"), "a\nb\n");
}

//===----------------------------------------------------------------------===//
// Single-value dialogs on real widgets
//===----------------------------------------------------------------------===//

struct SEntryCase {
  const char *text;
  // Also tells whether a message box is expected: an accepted entry must show none, a refused one
  // exactly one.
  bool accepted;
  double value;        // the dialog's value afterwards
  const char *message; // the box shown when refused
};

/// Types each case into a fresh dialog (opened with \p initial) and presses
/// OK.
template <class Dialog> void RunEntryCases(const std::vector<SEntryCase> &cases, double initial) {
  // Each round uses a new dialog and a new scripted user, so the boxes counted at the end belong
  // to this entry alone and no value is left over from the entry before.
  for (const SEntryCase &c : cases) {
    CScriptedUiService ui;
    // The answer has to be queued before OK is pressed, because the message box asks for it while
    // the click is still being handled.
    if (!c.accepted)
      ui.QueueAnswer(IDOK);
    Dialog dialog;
    dialog.SetValue(initial);
    dialog.show();
    Type(&dialog, "value", c.text);
    Press(&dialog, "ok");
    EXPECT_EQ(WasAccepted(dialog), c.accepted) << c.text;
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.text;
    // For a refused entry the expected value is the initial one: after 501 typed into a grid width
    // of 60 the dialog still gives 60. The typed text may reach the value only when the check
    // passes.
    EXPECT_EQ(dialog.GetValue(), c.value) << c.text;
    const auto boxes = ui.GetBoxes();
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty()) << c.text;
      continue;
    }
    // Guards the access to the first box below. A failed ASSERT leaves only this function: the
    // remaining entries are skipped, but the calling test goes on after its RunEntryCases call.
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONEXCLAMATION);
    // The refused text is selected for the next try.
    EXPECT_EQ(Child<QLineEdit>(&dialog, "value")->selectedText(), c.text);
  }
}

TEST(SingleValueDlgTest, GridWidth) {
  RunEntryCases<CEditGridWidthDlg>(
      {{"4", false, 60, "Enter an integer between 5 and 500."},
       {"501", false, 60, "Enter an integer between 5 and 500."},
       {"five", false, 60, "Enter a positive integer."},
       {"5", true, 5, ""},
       {"500", true, 500, ""}},
      60);
}

TEST(SingleValueDlgTest, LinkSegmentLength) {
  RunEntryCases<CEditLinkSegmentLenDlg>(
      {{"0.01", true, 0.01, ""},
       {"0.005", false, 45, "Enter a number between 0.009999999776482582 and 10000."},
       {"10000", true, 10000, ""}},
      45);
  // Opened at the lowest length, OK takes it unchanged.
  CEditLinkSegmentLenDlg dialog;
  // On OK the number is read back from the text in the field, so the exact comparison below also
  // covers the way through the text and not just the stored value.
  dialog.SetValue(kMinLinkSegmentLength);
  dialog.show();
  Press(&dialog, "ok");
  EXPECT_TRUE(WasAccepted(dialog));
  EXPECT_EQ(dialog.GetValue(), kMinLinkSegmentLength);
}

TEST(SingleValueDlgTest, SpeedsUndoRandomConnectAndQuickActivation) {
  RunEntryCases<CEditThinkSpeedDlg>(
      {{"0", true, 0, ""},
       {"1000001", false, 10, "Enter an integer between 0 and 1000000."}},
      10);
  // The largest unsigned 32-bit number must survive the way through the dialog; held in a signed
  // int it would turn into -1. GetValue can be compared as a double here because a double holds
  // every 32-bit integer exactly.
  RunEntryCases<CEditTeachSpeedDlg>({{"4294967295", true, 4294967295.0, ""},
                                     {"-1", false, 10, "Enter a positive integer."}},
                                    10);
  // The dialog itself takes 0 without a question. The request to confirm it comes from
  // OpenUndoSizeDialog, which the document tests below go through.
  RunEntryCases<CEditUndoSizeDlg>(
      {{"101", false, 30, "Enter an integer between 0 and 100."}, {"0", true, 0, ""}}, 30);
  RunEntryCases<CEditQuickActivationDlg>(
      {{"-0.75", true, -0.75, ""}, {"x", false, 0.5, "Enter a number."}}, 0.5);
  RunEntryCases<CRandomConnectDlg>(
      {{"0", false, 1, "Enter an integer between 1 and 2147483647."}, {"3", true, 3, ""}},
      1);
}

TEST(SingleValueDlgTest, CaptionsLabelsAndFirstValues) {
  struct SCase {
    // Held by pointer to the common base, since the dialogs are of different classes and a widget
    // cannot be copied.
    std::unique_ptr<CSingleValueDlg> dialog;
    const char *caption;
    const char *label;
  };
  // Filled with push_back, which can move its argument. An initializer list would have to copy the
  // rows, and a unique_ptr cannot be copied.
  std::vector<SCase> cases;
  cases.push_back({std::make_unique<CEditGridWidthDlg>(), "Grid width", "Grid width:"});
  cases.push_back({std::make_unique<CEditLinkSegmentLenDlg>(), "Link Segment Length",
                   "Length of a link segment for Auto Link Length Command:"});
  cases.push_back({std::make_unique<CEditQuickActivationDlg>(), "Quick Activation Value",
                   "Quick Activation Value:"});
  cases.push_back({std::make_unique<CEditThinkSpeedDlg>(), "Think Speed",
                   "Sleep Time between two Think Steps [ms]:"});
  cases.push_back({std::make_unique<CEditTeachSpeedDlg>(), "Teach Speed",
                   "Sleep Time between two Teach Steps [ms]:"});
  cases.push_back({std::make_unique<CEditUndoSizeDlg>(), "Set Undo Buffer Size",
                   "Enter the maxmimum number of commands the undo buffer can keep.\nUse smaller "
                   "values if you work with large neural networks, especially if you have low "
                   "memory resources available on your computer."});
  cases.push_back({std::make_unique<CRandomConnectDlg>(), "Random Connection",
                   "Enter the maxmimum number of output links added to every source neuron:"});
  for (SCase &c : cases) {
    EXPECT_EQ(c.dialog->windowTitle(), c.caption);
    EXPECT_EQ(Child<QLabel>(c.dialog.get(), "label")->text(), c.label);
  }
  // No SetValue comes before the field is read, so the 1 is what the dialog starts with by itself.
  // It is also the lowest number its rule accepts.
  CRandomConnectDlg connect;
  EXPECT_EQ(Child<QLineEdit>(&connect, "value")->text(), "1");
}

//===----------------------------------------------------------------------===//
// Auto-selection windows
//===----------------------------------------------------------------------===//

TEST(ThresholdWindowDlgTest, NeuronWindowRefusesBordersTheWrongWayRound) {
  struct SCase {
    const char *low;
    const char *high;
    bool accepted;
  };
  // The first pair is the wrong way round, the second is the limiting case of equal borders, which
  // has to pass.
  for (const SCase &c : {SCase{"0.6", "0.5", false}, SCase{"0.5", "0.5", true}}) {
    CScriptedUiService ui;
    if (!c.accepted)
      ui.QueueAnswer(IDOK);
    CSelectActThresholdDlg dialog;
    // The starting window differs from the typed one in both borders and in the inside flag, so a
    // value taken too early, or not taken on OK, is noticed.
    dialog.SetWindow({0.8, 1.0, true});
    dialog.show();
    Type(&dialog, "low", c.low);
    Type(&dialog, "high", c.high);
    Tick(Child<QRadioButton>(&dialog, "outside"));
    Press(&dialog, "ok");
    EXPECT_EQ(WasAccepted(dialog), c.accepted) << c.low;
    const auto boxes = ui.GetBoxes();
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(dialog.GetWindow().low, 0.5);
      EXPECT_EQ(dialog.GetWindow().high, 0.5);
      EXPECT_FALSE(dialog.GetWindow().inside);
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    // 0.6 and 0.5 are both valid numbers; it is the pair that is refused. This box has a caption
    // of its own and the error icon, where a single bad field gets the exclamation mark.
    EXPECT_EQ(boxes[0].text, "Lower border must be equal to or lower than upper border!");
    EXPECT_EQ(boxes[0].caption, "Conflicting Data");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetWindow().low, 0.8); // nothing taken
  }
}

// The same pair that the neuron window refuses, 0.6 and 0.5, is accepted here and handed back
// unswapped. Code that uses the link window therefore cannot rely on low being the smaller border.
TEST(ThresholdWindowDlgTest, LinkWindowTakesAnyPair) {
  CScriptedUiService ui;
  CSelectWeightThresholdDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Weight Window for Link Auto Selection");
  dialog.SetWindow({-0.05, 0.05, false});
  EXPECT_TRUE(Child<QRadioButton>(&dialog, "outside")->isChecked());
  dialog.show();
  Type(&dialog, "low", "0.6");
  Type(&dialog, "high", "0.5");
  Press(&dialog, "ok");
  EXPECT_TRUE(WasAccepted(dialog));
  EXPECT_EQ(dialog.GetWindow().low, 0.6);
  EXPECT_EQ(dialog.GetWindow().high, 0.5);
}

TEST(ThresholdWindowDlgTest, OpenerStoresOnlyOnOk) {
  // The window is kept in globals shared by the tests of this process, so the test puts the old
  // one back at its end.
  const SThresholdWindow saved = GetNeuronAutoSelectWindow();
  SetNeuronAutoSelectWindow({0.8, 1.0, true});
  // The reaction is set up before the dialog is opened, because the opener returns only after the
  // dialog has closed and nothing after that call could still press a button.
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Activation Window for Neuron Auto Selection");
    Type(dialog, "low", "0.1");
    Press(dialog, "cancel");
  });
  EXPECT_FALSE(OpenNeuronAutoSelectDialog(nullptr));
  EXPECT_EQ(g_neuronAutoSelectLow.load(), 0.8);
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "low", "0.1");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenNeuronAutoSelectDialog(nullptr));
  EXPECT_EQ(g_neuronAutoSelectLow.load(), 0.1);
  // Only the lower border was typed. The upper one is still 1.0 because the dialog was filled from
  // the stored window and wrote both borders back.
  EXPECT_EQ(g_neuronAutoSelectHigh.load(), 1.0);
  SetNeuronAutoSelectWindow(saved);
}

//===----------------------------------------------------------------------===//
// Commands with the document
//===----------------------------------------------------------------------===//

/// A document with a view attached (so that it asks its questions) and the
/// scripted user.
class SmallDialogDocTest : public doctest::DocumentTest {
protected:
  SmallDialogDocTest() { m_doc->GetChannel().Attach([](SAppMessage &) {}); }
  // This body runs before the destructor of the base class, so the document goes while the
  // inherited members, such as the scripted user, still exist. The channel is reached through the
  // document and has to be detached before the reset.
  ~SmallDialogDocTest() override {
    // The tests set sizes of 12, 0 and 40. Without this step a later test could start with undo
    // switched off.
    GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
    m_doc->GetChannel().Detach();
    m_doc.reset();
  }
};

TEST_F(SmallDialogDocTest, UndoSizeZeroAnsweredNoKeepsTheSize) {
  GetCmdManager().SetUndoBufferSize(12);
  // Meant for the question that follows OK, not for the dialog. No makes the opener return false
  // and leaves the size at 12, although the dialog itself was accepted.
  m_ui.QueueAnswer(IDNO);
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "value")->text(), "12");
    Type(dialog, "value", "0");
    Press(dialog, "ok");
  });
  EXPECT_FALSE(OpenUndoSizeDialog(*m_doc, nullptr));
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 12);
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The message box gets its text with carriage returns, unlike the label of the dialog, whose
  // lines are separated by a line feed alone.
  EXPECT_EQ(boxes[0].text,
            "Really set a value of 0 for the Undo/Redo buffer size?\r\nThis disables Undo/Redo "
            "completely!\r\n\r\nYou should only choose this option if you completely run\r\nout "
            "of memory resources.");
  EXPECT_EQ(boxes[0].caption, "Request");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(SmallDialogDocTest, UndoSizeZeroAnsweredYesAndOtherSizes) {
  GetCmdManager().SetUndoBufferSize(12);
  // One queued answer is enough for all three openings: the first enters 0 and is asked, the
  // second enters 40 and the third is cancelled.
  m_ui.QueueAnswer(IDYES);
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "0");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenUndoSizeDialog(*m_doc, nullptr));
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 0);
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "40");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenUndoSizeDialog(*m_doc, nullptr));
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 40);
  AnswerNextDialog([](QWidget *dialog) { Press(dialog, "cancel"); });
  EXPECT_FALSE(OpenUndoSizeDialog(*m_doc, nullptr));
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 40);
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u); // only 0 asks
}

TEST_F(SmallDialogDocTest, ExportSelectAllThenCancelKeepsTheOptions) {
  const uint32_t saved = g_netExportColumns.m_flags;
  // A mixed start, with some columns on and others off, shows that the boxes are filled from the
  // flags. It also differs from the state after Select All, so flags written in spite of the
  // cancel would be noticed.
  g_netExportColumns.m_flags = NXC_NAME | NXC_WEIGHT;
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Select net characteristics to be exported");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "bit1")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "bit0")->isChecked());
    Press(dialog, "selectAll");
    // Select All has to reach all 21 boxes, whose object names are bit0 to bit20. It changes the
    // boxes only; the flags stay as they were until OK.
    for (int bit = 0; bit <= 20; ++bit)
      EXPECT_TRUE(Child<QCheckBox>(dialog, qPrintable(QString("bit%1").arg(bit)))->isChecked());
    Press(dialog, "cancel");
  });
  EXPECT_FALSE(OpenNetExportDialog(*m_doc, nullptr));
  EXPECT_EQ(g_netExportColumns.m_flags, NXC_NAME | NXC_WEIGHT);
  EXPECT_TRUE(m_ui.GetQuestions().empty()); // the export ended: no file chooser
  g_netExportColumns.m_flags = saved;
}

TEST_F(SmallDialogDocTest, ExportOkTakesTheBoxesThenChoosesTheFile) {
  const uint32_t saved = g_netExportColumns.m_flags;
  // All 32 bits are set, also 21 to 31, for which there is no box. As exactly two columns are left
  // at the end, OK must build the flags anew from the boxes instead of changing single bits of the
  // old value.
  g_netExportColumns.m_flags = 0xFFFFFFFFu;
  // Answers the file chooser with no file. The opener still returns true and the new columns stay:
  // its result tells whether the options were accepted, not whether a file was written.
  m_ui.QueueFile(std::nullopt);
  AnswerNextDialog([](QWidget *dialog) {
    Press(dialog, "selectNone");
    Tick(Child<QCheckBox>(dialog, "bit19"));
    Tick(Child<QCheckBox>(dialog, "bit4"));
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenNetExportDialog(*m_doc, nullptr));
  EXPECT_EQ(g_netExportColumns.m_flags, NXC_LENGTH | NXC_ACTIVATION);
  const auto questions = m_ui.GetQuestions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, CScriptedUiService::SQuestion::saveFile);
  g_netExportColumns.m_flags = saved;
}

TEST_F(SmallDialogDocTest, RandomizationSettingsMarkTheDocument) {
  const CRandomizeDefinition thresholds = g_thresholdRandomization;
  const CRandomizeDefinition weights = g_weightRandomization;
  g_thresholdRandomization = CRandomizeDefinition(RM_RANDOM, 0.5, 0.25);
  g_weightRandomization = CRandomizeDefinition(RM_GAUSS, 0.2, 0);
  // Cleared before the dialog opens, so that the modified flag found afterwards comes from the
  // accepted settings.
  m_doc->SetModifiedFlag(false);
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Net specific settings: Randomization technique");
    EXPECT_EQ(Child<QLabel>(dialog, "thresholdRangeLabel")->text(), "Range (+/-):");
    EXPECT_EQ(Child<QLabel>(dialog, "weightRangeLabel")->text(), "Sigma:");
    Type(dialog, "weightCenter", "-1.5");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenRandomizationSettingsDialog(*m_doc, nullptr));
  EXPECT_TRUE(m_doc->IsModified());
  // The threshold fields were not touched, yet OK reads them too. Method, range and centre have to
  // come back from their widgets as they were put in.
  EXPECT_EQ(g_thresholdRandomization.m_method, RM_RANDOM);
  EXPECT_EQ(g_thresholdRandomization.m_range, 0.5);
  EXPECT_EQ(g_thresholdRandomization.m_offset, 0.25);
  EXPECT_EQ(g_weightRandomization.m_offset, -1.5);
  g_thresholdRandomization = thresholds;
  g_weightRandomization = weights;
}

TEST_F(SmallDialogDocTest, LinkSegmentLengthThroughTheDocument) {
  const double saved = g_linkSegmentLength.load();
  g_linkSegmentLength = 45.0;
  // For the box that 0.005 brings up. The same dialog then stays open and takes 0.01, so one
  // reaction covers both attempts and no second answer is needed.
  m_ui.QueueAnswer(IDOK);
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "value")->text(), "45");
    Type(dialog, "value", "0.005");
    Press(dialog, "ok"); // refused: stays open
    Type(dialog, "value", "0.01");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenLinkSegmentLengthDialog(*m_doc, nullptr));
  EXPECT_EQ(g_linkSegmentLength.load(), 0.01);
  g_linkSegmentLength = saved;
}

//===----------------------------------------------------------------------===//
// Grid, precision, speeds, quick activation
//===----------------------------------------------------------------------===//

TEST(SmallDialogCommandTest, GridWidthBecomesTheGridDefaults) {
  const SGridDefaults saved = g_gridDefaults;
  CGrid grid;
  // The new width differs from this one, and the two flags differ from each other, so that swapped
  // or missing values show in the defaults.
  grid.m_spacing = 60;
  grid.m_shown = false;
  grid.m_snapOn = true;
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "25");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenGridWidthDialog(grid, nullptr));
  EXPECT_EQ(grid.m_spacing, 25);
  // OK copies the whole state of the grid into the defaults, not just the width: shown and snapOn
  // follow as well, though the dialog does not offer them.
  EXPECT_EQ(g_gridDefaults.spacing, 25);
  EXPECT_FALSE(g_gridDefaults.shown);
  EXPECT_TRUE(g_gridDefaults.snapOn);
  // The defaults are set apart from the grid, 77 against 25, before the cancel. If they were still
  // equal, a copy made in spite of the cancel would go unnoticed.
  g_gridDefaults = {77, true, true};
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "30");
    Press(dialog, "cancel");
  });
  EXPECT_FALSE(OpenGridWidthDialog(grid, nullptr));
  EXPECT_EQ(grid.m_spacing, 25);
  EXPECT_EQ(g_gridDefaults.spacing, 77);
  g_gridDefaults = saved;
}

TEST(SmallDialogCommandTest, DecimalPlacesRefuseZeroAndEighteen) {
  const uint8_t activation = g_activationDecimals.load();
  const uint8_t weight = g_weightDecimals.load();
  g_activationDecimals = 7;
  g_weightDecimals = 3;
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  ui.QueueAnswer(IDOK);
  // Three attempts in one dialog. The first fails on activation 0, the second has a valid
  // activation of 17 but fails on weight 18, and the third passes with weight 1. That makes two
  // boxes, one for each answer queued above.
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Adjust number of decimal places for display");
    EXPECT_EQ(Child<QLineEdit>(dialog, "activation")->text(), "7");
    Type(dialog, "activation", "0");
    Press(dialog, "ok");
    Type(dialog, "activation", "17");
    Type(dialog, "weight", "18");
    Press(dialog, "ok");
    Type(dialog, "weight", "1");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenAdjustDecPlacesDialog(nullptr));
  // The 17 was typed for the second attempt, which was refused. It stayed in its field and is
  // stored together with the weight by the third.
  EXPECT_EQ(g_activationDecimals.load(), 17);
  EXPECT_EQ(g_weightDecimals.load(), 1);
  const auto boxes = ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Enter an integer between 1 and 17.");
  g_activationDecimals = activation;
  g_weightDecimals = weight;
}

TEST(SmallDialogCommandTest, SpeedsAndQuickActivationStoreOnOk) {
  const uint32_t think = g_thinkWaitTime.load();
  const uint32_t teach = g_teachWaitTime.load();
  const double quick = g_quickActivation.load();
  // A known start value, so that the text found in the dialog can be compared: the field has to
  // show the stored time and not a fixed default.
  g_thinkWaitTime = 20;
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "value")->text(), "20");
    Type(dialog, "value", "0");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenThinkSpeedDialog(nullptr));
  EXPECT_EQ(g_thinkWaitTime.load(), 0u);
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "123456");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(OpenTeachSpeedDialog(nullptr));
  EXPECT_EQ(g_teachWaitTime.load(), 123456u);
  g_quickActivation = 0.5;
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "value", "0.9");
    // QDialog treats Escape as a rejection, so the typed 0.9 has to be dropped just as with the
    // Cancel button.
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(OpenQuickActivationDialog(nullptr));
  EXPECT_EQ(g_quickActivation.load(), 0.5);
  g_thinkWaitTime = think;
  g_teachWaitTime = teach;
  g_quickActivation = quick;
}

//===----------------------------------------------------------------------===//
// Randomisation dialogs
//===----------------------------------------------------------------------===//

TEST(RandomizationDlgTest, RangeLabelFollowsTheMethodAndDefaults) {
  CEditRandomizationSettingsDlg dialog;
  // Both parts start with the uniform method but with other numbers, none of them equal to the
  // defaults, so that every field has to change when Defaults is pressed.
  dialog.SetDefinitions(CRandomizeDefinition(RM_RANDOM, 0.5, 0.25),
                        CRandomizeDefinition(RM_RANDOM, 2, 1));
  dialog.show();
  QLabel *thresholdLabel = Child<QLabel>(&dialog, "thresholdRangeLabel");
  QLabel *weightLabel = Child<QLabel>(&dialog, "weightRangeLabel");
  EXPECT_EQ(thresholdLabel->text(), "Range (+/-):");
  EXPECT_EQ(weightLabel->text(), "Range (+/-):");
  // The constant is passed as the list index. This relies on RM_GAUSS having the value 1, the
  // index that GetMethodListIndex gives for it.
  Child<QComboBox>(&dialog, "weightMethod")->setCurrentIndex(RM_GAUSS);
  EXPECT_EQ(weightLabel->text(), "Sigma:");
  // Each label follows the method list of its own half; changing the weights must leave the label
  // of the thresholds alone.
  EXPECT_EQ(thresholdLabel->text(), "Range (+/-):");
  Press(&dialog, "defaults");
  for (const char *name : {"threshold", "weight"}) {
    const QString prefix(name);
    // The widget names are put together from the prefix, for example thresholdMethod. The pointer
    // from qPrintable is valid only until the end of the full expression, so it is used within the
    // call and not kept in a variable.
    EXPECT_EQ(Child<QComboBox>(&dialog, qPrintable(prefix + "Method"))->currentText(), "GAUSSIAN");
    EXPECT_EQ(Child<QLineEdit>(&dialog, qPrintable(prefix + "Range"))->text(), "0.01");
    EXPECT_EQ(Child<QLineEdit>(&dialog, qPrintable(prefix + "Center"))->text(), "0");
    EXPECT_EQ(Child<QLabel>(&dialog, qPrintable(prefix + "RangeLabel"))->text(), "Sigma:");
  }
  // Defaults shows, only OK takes.
  EXPECT_EQ(dialog.GetThresholds().m_method, RM_RANDOM);
  Press(&dialog, "ok");
  EXPECT_TRUE(WasAccepted(dialog));
  EXPECT_EQ(dialog.GetThresholds().m_method, RM_GAUSS);
  EXPECT_EQ(dialog.GetThresholds().m_range, 0.01);
  EXPECT_EQ(dialog.GetWeights().m_offset, 0.0);
}

// The range has 0 as its lower limit, and its upper limit is the largest finite double, so in
// effect only the sign is restricted. The centre has no such limit: -1.5 is accepted for it in the
// test of the document settings.
TEST(RandomizationDlgTest, NegativeRangeIsRefused) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CEditRandomizationSettingsDlg dialog;
  dialog.show();
  Type(&dialog, "thresholdRange", "-0.1");
  Press(&dialog, "ok");
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Enter a number between 0 and 1.7976931348623157e+308.");
}

TEST(RandomizationDlgTest, RelationNoiseThroughTheInstalledDialog) {
  CRelation relation;
  relation.m_type = REL_NOISY_AUTOENCODER;
  relation.m_teachInfo.m_noise = CRandomizeDefinition(RM_RANDOM, 0.1, 0);
  // The relation does not open the dialog itself. It is handed a callable, which this call
  // installs and GetRelationRandomizationDialog gives out, so the getter is of use only between
  // installing and uninstalling.
  InstallRelationRandomizationDialog(nullptr);
  CScriptedUiService ui;
  // For the refused probability of 1.5. The values entered afterwards are all in range, 0
  // included, so exactly one box is expected at the end.
  ui.QueueAnswer(IDOK);
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Randomization technique");
    EXPECT_EQ(Child<QLabel>(dialog, "noiseRangeLabel")->text(), "Range (+/-):");
    Type(dialog, "patternProbability", "1.5");
    Press(dialog, "ok"); // refused
    Type(dialog, "patternProbability", "0.25");
    Type(dialog, "inputProbability", "0");
    Type(dialog, "noiseRange", "0.3");
    Press(dialog, "ok");
  });
  relation.EditRandomization(GetRelationRandomizationDialog());
  EXPECT_EQ(relation.m_teachInfo.m_patternProbability, 0.25);
  EXPECT_EQ(relation.m_teachInfo.m_inputProbability, 0.0);
  EXPECT_EQ(relation.m_teachInfo.m_noise.m_range, 0.3);
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Enter a number between 0 and 1.");
  // Cancel keeps the values.
  AnswerNextDialog([](QWidget *dialog) {
    Type(dialog, "patternProbability", "0.75");
    Press(dialog, "cancel");
  });
  relation.EditRandomization(GetRelationRandomizationDialog());
  EXPECT_EQ(relation.m_teachInfo.m_patternProbability, 0.25);
  // The installed dialog outlives the test unless it is removed. Afterwards the getter gives an
  // empty function, which converts to false.
  UninstallRelationRandomizationDialog();
  EXPECT_FALSE(GetRelationRandomizationDialog());
}

//===----------------------------------------------------------------------===//
// Auto naming, start-up script
//===----------------------------------------------------------------------===//

TEST(AutoNamingDlgTest, OpensEmptyAndRefusesANonNumber) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CAutoNamingDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Auto Naming Selected Neurons...");
  EXPECT_EQ(Child<QLineEdit>(&dialog, "prefix")->text(), "");
  EXPECT_EQ(Child<QLineEdit>(&dialog, "start")->text(), "1");
  dialog.show();
  Type(&dialog, "prefix", "In_");
  Type(&dialog, "start", "one");
  Press(&dialog, "ok");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(ui.GetBoxes().at(0).text, "Enter an integer.");
  // The prefix was valid, but the start value was not. The dialog takes both or neither, so the
  // prefix is still the empty one it opened with.
  EXPECT_EQ(dialog.GetPrefix(), "");
  // Only the start value is typed again. The prefix is still in its field after the refusal and is
  // taken by the next OK, and a negative start is allowed.
  Type(&dialog, "start", "-3");
  Press(&dialog, "ok");
  EXPECT_TRUE(WasAccepted(dialog));
  EXPECT_EQ(dialog.GetPrefix(), "In_");
  EXPECT_EQ(dialog.GetStartValue(), -3);
}

TEST(StartupScriptDlgTest, UseFlagEnablesBrowseAndPath) {
  CScriptedUiService ui;
  // The folder given here is only a fallback for Browse. As a path is set next, the chooser is
  // expected to start in the folder of that path instead.
  CStartupScriptDlg dialog("/data/Scripts");
  dialog.SetSettings("/home/u/s/start.as", false);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Startup Script Execution Settings");
  EXPECT_EQ(Child<QLabel>(&dialog, "path")->text(), "/home/u/s/start.as");
  EXPECT_FALSE(Child<QPushButton>(&dialog, "browse")->isEnabled());
  EXPECT_FALSE(Child<QLabel>(&dialog, "path")->isEnabled());
  Tick(Child<QCheckBox>(&dialog, "use"));
  EXPECT_TRUE(Child<QPushButton>(&dialog, "browse")->isEnabled());
  EXPECT_TRUE(Child<QLabel>(&dialog, "path")->isEnabled());
  // The first Browse ends without a file and must leave the shown path alone; the second returns
  // one and replaces it. Both are queued as answers to the chooser, in the order in which Browse
  // is pressed.
  ui.QueueFile(std::nullopt);
  Press(&dialog, "browse");
  EXPECT_EQ(Child<QLabel>(&dialog, "path")->text(), "/home/u/s/start.as");
  ui.QueueFile("/home/u/t/other.as");
  Press(&dialog, "browse");
  EXPECT_EQ(Child<QLabel>(&dialog, "path")->text(), "/home/u/t/other.as");
  const auto questions = ui.GetQuestions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].caption, "Execute Script");
  EXPECT_EQ(questions[0].initialFolder, "/home/u/s");
  EXPECT_EQ(questions[0].initial, "start.as");
  EXPECT_EQ(dialog.GetPath(), "/home/u/s/start.as"); // not before OK
  Press(&dialog, "ok");
  EXPECT_EQ(dialog.GetPath(), "/home/u/t/other.as");
  EXPECT_TRUE(dialog.GetUse());
}

TEST(StartupScriptDlgTest, OpenerStoresIntoTheApplicationOnlyOnOk) {
  // The settings belong to an application object of this test, so unlike the globals in the tests
  // above they need no restoring.
  SAppFolders folders;
  folders.app.m_startupScriptPath = "/a/b.as";
  folders.app.m_startupScriptEnabled = true;
  AnswerNextDialog([](QWidget *dialog) {
    // The flag starts as true, so this click switches it off. Both openings do the same and differ
    // only in the button pressed, which is why the flag may change only after the second.
    Tick(Child<QCheckBox>(dialog, "use"));
    Press(dialog, "cancel");
  });
  EXPECT_FALSE(AskStartupScript(folders.app.m_scriptFolder, folders.app.m_startupScriptPath,
                               folders.app.m_startupScriptEnabled, nullptr));
  EXPECT_TRUE(folders.app.m_startupScriptEnabled);
  AnswerNextDialog([](QWidget *dialog) {
    Tick(Child<QCheckBox>(dialog, "use"));
    Press(dialog, "ok");
  });
  EXPECT_TRUE(AskStartupScript(folders.app.m_scriptFolder, folders.app.m_startupScriptPath,
                               folders.app.m_startupScriptEnabled, nullptr));
  EXPECT_FALSE(folders.app.m_startupScriptEnabled);
  // OK hands back the path together with the flag, so switching the script off does not lose its
  // path.
  EXPECT_EQ(folders.app.m_startupScriptPath, "/a/b.as");
}

//===----------------------------------------------------------------------===//
// Hyperlink
//===----------------------------------------------------------------------===//

TEST(MyHyperLinkTest, ClickOpensTheTargetAndMarksVisited) {
  CMyHyperLink link("Kelvanor on the web");
  std::vector<std::string> opened;
  // Stands in for the real opening, so that no browser is started. It records each target and
  // reports success.
  link.SetOpener([&opened](const std::string &target) {
    opened.push_back(target);
    return true;
  });
  link.SetTarget("https://example.org/kelvanor");
  link.show();
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(link.testAttribute(Qt::WA_AlwaysShowToolTips));
  EXPECT_EQ(link.GetTextColour(), QColor(0, 0, 255));
  QTest::mouseClick(&link, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://example.org/kelvanor");
  EXPECT_TRUE(link.IsVisited());
  EXPECT_EQ(link.GetTextColour(), QColor(5, 34, 143));
  // The colour has to arrive in the palette as well, since the palette is what the text is drawn
  // with; GetTextColour alone would not show that.
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(5, 34, 143));
  // A second click opens again; the colour stays the visited one.
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(link.GetTextColour(), QColor(5, 34, 143));
}

TEST(MyHyperLinkTest, NotifyModeOnlySignals) {
  CMyHyperLink link("link");
  int opened = 0;
  // Counts the call and returns true in one expression, as the incremented count is above 0. In
  // this mode it must not be called at all.
  link.SetOpener([&opened](const std::string &) { return ++opened > 0; });
  link.SetNotifyParent(true);
  link.SetControlId(1271);
  // The spy records signals only from its construction on, so it has to exist before the click.
  // Each record holds the arguments of one signal, here the control id.
  QSignalSpy spy(&link, &CMyHyperLink::Notify);
  link.show();
  QTest::mouseClick(&link, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1271);
  EXPECT_EQ(opened, 0);
  // The link counts as visited although nothing was opened: in this mode the click itself is
  // enough.
  EXPECT_TRUE(link.IsVisited());
}

TEST(MyHyperLinkTest, HoverColourWhileThePointerIsOver) {
  CMyHyperLink link("link");
  link.show();
  // The events are made by hand, so the result does not depend on where the real pointer is. The
  // three points are the local, the window and the global position. sendEvent delivers at once,
  // and the state can be checked on the next line.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.IsHover());
  EXPECT_EQ(link.GetTextColour(), QColor(255, 0, 0));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.IsHover());
  EXPECT_EQ(link.GetTextColour(), QColor(0, 0, 255));
  // A release outside the link is no click.
  int opened = 0;
  link.SetOpener([&opened](const std::string &) { return ++opened > 0; });
  // The point lies to the left of and above the link, whose own coordinates start at 0, 0. No
  // press came before it either, so the opener must stay uncalled.
  QTest::mouseRelease(&link, Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_EQ(opened, 0);
}

} // namespace
