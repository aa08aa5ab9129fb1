// The "Script Trace" window as a user sees it: text kept while hidden and
// shown when it opens, the last lines in view, Clear and Close, appends that
// hand only the new text to the control, and its place kept by the runs'
// windows.

#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i)
    text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Looks the control up by its object name and gives null when there is none, which the first test
// checks before using it.
QPlainTextEdit *Edit(CTraceDlg &dialog) { return dialog.findChild<QPlainTextEdit *>("traceText"); }

TEST(TraceDlgTest, ItIsTheScriptTraceWindowWithClearAndClose) {
  CTraceDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Script Trace");
  EXPECT_FALSE(dialog.isModal());
  ASSERT_NE(Edit(dialog), nullptr);
  EXPECT_TRUE(Edit(dialog)->isReadOnly());
  EXPECT_EQ(Edit(dialog)->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  auto *clear = dialog.findChild<QPushButton *>("clearButton");
  auto *close = dialog.findChild<QPushButton *>("closeButton");
  ASSERT_NE(clear, nullptr);
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(clear->text(), "Clear");
  EXPECT_EQ(close->text(), "Close");
  dialog.show();
  // The positions compared below are settled only once the window has been laid out and shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_LT(clear->geometry().center().x(), close->geometry().center().x()) << "Clear at the left";
  EXPECT_GT(clear->geometry().top(), Edit(dialog)->geometry().bottom()) << "the buttons below the text";
}

// The dialog holds the text twice: Text() gives the bytes as appended, CR included, while the
// control stays empty until the window is shown and then receives them without the CR.
TEST(TraceDlgTest, TextAppendedWhileHiddenIsShownWhenTheWindowOpens) {
  CTraceDlg dialog;
  dialog.AppendText("Compiling and Starting Script:\n");
  dialog.AppendText("/x/run.as\n\n0 Error(s).\r\n");
  EXPECT_EQ(dialog.Text(), "Compiling and Starting Script:\n/x/run.as\n\n0 Error(s).\r\n");
  EXPECT_TRUE(Edit(dialog)->toPlainText().isEmpty()) << "a hidden window only keeps the text";
  dialog.show();
  EXPECT_EQ(Edit(dialog)->toPlainText(), "Compiling and Starting Script:\n/x/run.as\n\n0 Error(s).\n")
      << "shown without the CR of the line ends";
}

TEST(TraceDlgTest, AnAppendHandsOnlyTheNewTextToTheControl) {
  CTraceDlg dialog;
  dialog.show();
  dialog.AppendText("first\n");
  // Counting starts after "first\n" is in the control, so only the 200 appends below are measured.
  int removed = 0;
  int lastPosition = -1;
  QObject::connect(Edit(dialog)->document(), &QTextDocument::contentsChange,
                   [&](int position, int charsRemoved, int) {
                     removed += charsRemoved;
                     lastPosition = position;
                   });
  for (int i = 0; i < 200; ++i)
    dialog.AppendText("more text " + std::to_string(i) + "\n");
  EXPECT_EQ(removed, 0) << "nothing of the text already shown is replaced";
  // A lower bound for the start of the last append: 6 characters of "first\n" plus 199 appends of
  // more than 10 each, so above 1996. By their real lengths it belongs at 2682. An insert anywhere
  // but near the end would stay below the bound.
  EXPECT_GT(lastPosition, 6 + 199 * 10);
  EXPECT_EQ(Edit(dialog)->toPlainText().toStdString(), dialog.Text());
}

TEST(TraceDlgTest, TheLastEightLinesStayInView) {
  CTraceDlg dialog;
  dialog.resize(400, 160); // fewer than 12 lines in view
  dialog.show();
  // Which line is the first in view depends on the laid out height of the control, so the window
  // must be up before text is added.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.AppendText(Lines(1, 5));
  EXPECT_EQ(dialog.FirstVisibleLine(), 0) << "five lines do not scroll";
  dialog.AppendText(Lines(6, 19)); // 19 lines and the empty last one
  ASSERT_EQ(dialog.LineCount(), 20);
  // 20 lines less the 8 kept in view gives 12, counted from 0. The earlier 6 lines, the empty one
  // included, give less than zero, so the view stayed at the top.
  EXPECT_EQ(dialog.FirstVisibleLine(), 12) << "line 13 (from 1) is the first one in view";
}

TEST(TraceDlgTest, ClearEmptiesAndCloseHidesKeepingTheText) {
  CTraceDlg dialog;
  dialog.show();
  dialog.AppendText(Lines(1, 3));
  // Close only hides the window; the object and its text stay, and it can be shown again.
  QTest::mouseClick(dialog.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Text(), Lines(1, 3));
  dialog.show();
  // Showing again must not add the kept text to what the control already holds: the three lines
  // appear once.
  EXPECT_EQ(Edit(dialog)->toPlainText().toStdString(), "line 1\nline 2\nline 3\n");
  QTest::mouseClick(dialog.findChild<QPushButton *>("clearButton"), Qt::LeftButton);
  // Clear has to empty both the kept text and the control; otherwise the old lines would come back
  // with the next append or show.
  EXPECT_EQ(dialog.Text(), "");
  EXPECT_TRUE(Edit(dialog)->toPlainText().isEmpty());
  dialog.AppendText("again\n");
  EXPECT_EQ(Edit(dialog)->toPlainText(), "again\n");
}

TEST(TraceDlgTest, TheRunsWindowsCreateItOnFirstUseAtItsStoredPlace) {
  QWidget frame;
  // The rectangle is declared outside the block because the windows keep a pointer to it and write
  // to it when they are destroyed.
  CRect stored(120, 140, 620, 540);
  {
    CScriptWindows windows(&frame, &stored);
    EXPECT_EQ(windows.GetTraceWindow(), nullptr);
    windows.AppendTrace("text\n");
    ASSERT_NE(windows.GetTraceWindow(), nullptr);
    EXPECT_FALSE(windows.GetTraceWindow()->isVisible()) << "made, not shown";
    windows.ShowTraceWindow(true);
    CTraceDlg *trace = windows.GetTraceWindow();
    EXPECT_TRUE(trace->isVisible());
    // CRect holds left, top, right and bottom, QRect a position and a size: 620 - 120 = 500 wide
    // and 540 - 140 = 400 high.
    EXPECT_EQ(trace->geometry(), QRect(120, 140, 500, 400));
    EXPECT_EQ(Edit(*trace)->toPlainText(), "text\n");
    // Moves the window as a user would. Position 200, 210 with size 300 by 250 is stored below as
    // right 500 and bottom 460.
    trace->setGeometry(200, 210, 300, 250);
    int refills = 0;
    // UpdateScriptCombo() does no filling of its own here; it calls the function set by this line,
    // once per call.
    windows.SetScriptComboRefill([&refills] { ++refills; });
    windows.UpdateScriptCombo();
    EXPECT_EQ(refills, 1);
    windows.ClearTrace();
    EXPECT_EQ(trace->Text(), "");
  }
  EXPECT_EQ(stored, CRect(200, 210, 500, 460)) << "stored when the windows go";
}

// One trace of 4 MB on a single line: the window keeps the last part of it,
// says what was cut and hands the control short lines only (one huge line
// froze the window for minutes).
TEST(TraceDlgTest, AHugeTextIsCutAndShownInShortLines) {
  CTraceDlg dialog;
  dialog.show();
  dialog.AppendText("first\n");
  std::string huge(4u << 20, 'x');
  huge += "\nend\n";
  dialog.AppendText(huge);
  const std::string &text = dialog.Text();
  // The limit holds for the whole text, including the note put at its front.
  EXPECT_LE(text.size(), CTraceDlg::kMaxTextBytes);
  EXPECT_EQ(text.substr(text.size() - 5), "\nend\n");
  const size_t cut = dialog.CutBytes();
  // Every appended byte is either cut or kept: 6 for "first\n" plus 4194309 for the huge text,
  // which is 4194304 times 'x' and the 5 characters of "\nend\n".
  EXPECT_EQ(cut + CTraceDlg::kKeptTextBytes, huge.size() + 6) << "everything else is kept";
  EXPECT_EQ(text.rfind("[... " + std::to_string(cut) + " bytes of earlier trace text cut ...]\n", 0),
            0u)
      << text.substr(0, 80);
  const QTextDocument *shown = Edit(dialog)->document();
  // block.length() counts the block's separator too, hence the 1 added to the limit. ASSERT stops
  // at the first block that is too long.
  for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
    ASSERT_LE(size_t(block.length()), CTraceDlg::kMaxPieceBytes + 1);
  // More text cuts again; the note counts everything cut so far.
  dialog.AppendText(std::string(CTraceDlg::kMaxTextBytes, 'y'));
  // The new text alone is as long as the limit and comes on top of what was kept, so another cut
  // is certain.
  EXPECT_GT(dialog.CutBytes(), cut);
  EXPECT_EQ(dialog.Text().rfind("[... " + std::to_string(dialog.CutBytes()) + " bytes", 0), 0u);
  // Clear also resets the count, so the text after it starts without a note.
  dialog.OnClear();
  EXPECT_EQ(dialog.CutBytes(), 0u);
  dialog.AppendText("new\n");
  EXPECT_EQ(dialog.Text(), "new\n");
}

// Many small appends of one line without an end still give short lines.
TEST(TraceDlgTest, ALineGrownByManyAppendsIsBrokenIntoShortLines) {
  CTraceDlg dialog;
  dialog.show();
  std::string appended;
  for (int i = 0; i < 3000; ++i) {
    dialog.AppendText("abc");
    appended += "abc";
  }
  // The breaks exist in the control only; the kept text is still one line of 9000 characters.
  EXPECT_EQ(dialog.Text(), appended);
  const QTextDocument *shown = Edit(dialog)->document();
  // No single append comes near the limit for a piece, so the dialog has to go by the length the
  // last line has already reached.
  EXPECT_GE(shown->blockCount(), 4);
  for (QTextBlock block = shown->begin(); block.isValid(); block = block.next())
    EXPECT_LE(size_t(block.length()), CTraceDlg::kMaxPieceBytes + 1);
}

TEST(TraceDlgTest, LooksLikeTheScriptTraceWindow) {
  CTraceDlg dialog;
  dialog.resize(520, 300);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.AppendText("Compiling and Starting Script:\n/home/user/Kelvanor/broken.as\n\n1 Error(s).\r\n"
                    "0 Warning(s):\r\n\r\n\n/home/user/Kelvanor/broken.as (3, 11) : ERR  : Expected "
                    "expression value\nUnable to execute script!\n");
  // Where KV_SCREENSHOT_FOLDER is set, the window is kept as a picture.
  if (const char *folder = std::getenv("KV_SCREENSHOT_FOLDER"))
    dialog.grab().save(QString(folder) + "/TraceDlg.png");
  // Grabbed a second time whatever the environment says, so the window is painted in every run of
  // the test.
  EXPECT_FALSE(dialog.grab().isNull());
}

} // namespace
