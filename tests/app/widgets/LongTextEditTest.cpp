// The editor of texts of any size on the real widget: long lines shown in
// pieces that join again, long texts taken and handed back in steps, and
// the comment dialog over it.

#include "tests/app/AppTestSupport.h"

#include "app/widgets/EditCommentDlg.h"
#include "app/widgets/LongTextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <string>

namespace {

/// \p count characters that count up, without line breaks.
std::string Letters(size_t count, char first = 'a') {
  std::string text(count, ' ');
  for (size_t i = 0; i < count; ++i)
    text[i] = char(first + i % 26);
  return text;
}

/// Waits until \p edit has taken or handed back its text.
bool Settle(const CLongTextEdit &edit) {
  return QTest::qWaitFor([&edit] { return !edit.IsBusy(); }, 60000);
}

/// The piece length of a soft-broken line.
constexpr size_t kPiece = size_t(CLongTextEdit::kSoftLineChars);

TEST(LongTextEditTest, ALongLineIsShownInPiecesThatJoinAgain) {
  CLongTextEdit edit;
  const std::string text = "first\r\n" + Letters(2 * kPiece + 10) + "\r\n\r\nlast";
  edit.SetText(text);
  ASSERT_TRUE(Settle(edit));
  // first, three pieces of the long line, the empty line, last.
  EXPECT_EQ(edit.document()->blockCount(), 6);
  EXPECT_EQ(edit.document()->findBlockByNumber(1).text().size(), qsizetype(kPiece) + 1);
  EXPECT_EQ(edit.Text(), text);

  // Changed, it is read back from the editor, the pieces joined.
  edit.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&edit, "X");
  EXPECT_EQ(edit.Text(), "X" + text);
}

TEST(LongTextEditTest, KeysAtASoftBreakWorkOnTheCharactersBesideIt) {
  CLongTextEdit edit;
  const std::string line = Letters(kPiece + 5);
  edit.SetText(line);
  ASSERT_TRUE(Settle(edit));
  edit.setFocus();
  // End stops in front of the mark: what is typed there goes on the line.
  edit.moveCursor(QTextCursor::Start);
  QTest::keyClick(&edit, Qt::Key_End);
  EXPECT_EQ(edit.textCursor().position(), int(kPiece));
  QTest::keyClicks(&edit, "Y");
  std::string expected = line.substr(0, kPiece) + "Y" + line.substr(kPiece);
  EXPECT_EQ(edit.Text(), expected);
  // Delete there deletes the next piece's first character, Backspace at the
  // next piece's start the last one before the break.
  QTest::keyClick(&edit, Qt::Key_Delete);
  expected.erase(kPiece + 1, 1);
  EXPECT_EQ(edit.Text(), expected);
  QTest::keyClick(&edit, Qt::Key_Right);
  EXPECT_EQ(edit.textCursor().block().blockNumber(), 1) << "right steps over the break";
  QTest::keyClick(&edit, Qt::Key_Backspace);
  expected.erase(kPiece, 1);
  EXPECT_EQ(edit.Text(), expected);
  // Enter in front of the mark breaks the line for real.
  QTest::keyClick(&edit, Qt::Key_Left);
  QTest::keyClick(&edit, Qt::Key_Return);
  expected.insert(kPiece, "\r\n");
  EXPECT_EQ(edit.Text(), expected);
}

TEST(LongTextEditTest, ACopyAcrossASoftBreakHasTheLineWhole) {
  CLongTextEdit edit;
  const std::string line = Letters(kPiece + 5);
  edit.SetText(line + "\r\nnext");
  ASSERT_TRUE(Settle(edit));
  edit.selectAll();
  edit.copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), line + "\nnext");
}

TEST(LongTextEditTest, ALongTextIsTakenAndHandedBackInSteps) {
  CLongTextEdit edit;
  std::string text;
  for (int i = 0; text.size() < 6 * size_t(CLongTextEdit::kStepChars); ++i)
    text += "line " + std::to_string(i) + " " + Letters(size_t(i % 90)) + "\r\n";
  text += Letters(3 * kPiece); // and one long line at the end
  edit.SetText(text);
  EXPECT_TRUE(edit.IsBusy());
  EXPECT_TRUE(edit.isReadOnly());
  // Unchanged, even while it is being shown, it comes back as it was given.
  std::string read;
  edit.ReadText([&](std::string back) { read = std::move(back); });
  EXPECT_EQ(read, text);
  ASSERT_TRUE(Settle(edit));
  EXPECT_FALSE(edit.isReadOnly());
  EXPECT_EQ(edit.textCursor().position(), 0);

  // Changed, it is read back in steps.
  QTest::keyClicks(&edit, "Z");
  read.clear();
  bool done = false;
  edit.ReadText([&](std::string back) {
    read = std::move(back);
    done = true;
  });
  EXPECT_FALSE(done);
  EXPECT_TRUE(edit.isReadOnly());
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
  EXPECT_EQ(read, "Z" + text);
  EXPECT_FALSE(edit.isReadOnly());
}

TEST(LongTextEditTest, ALongPasteGoesInInStepsAndUndoesAsOne) {
  CLongTextEdit edit;
  edit.SetText("before after");
  ASSERT_TRUE(Settle(edit));
  std::string pasted;
  for (int i = 0; pasted.size() < 3 * size_t(CLongTextEdit::kStepChars); ++i)
    pasted += Letters(size_t(60 + i % 7000), char('A' + i % 3)) + "\n";
  QApplication::clipboard()->setText(QString::fromStdString(pasted));
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(7);
  edit.setTextCursor(cursor);
  edit.paste();
  EXPECT_TRUE(edit.IsBusy());
  ASSERT_TRUE(Settle(edit));
  std::string expected = "before " + pasted + "after";
  size_t at = 0;
  while ((at = expected.find('\n', at)) != std::string::npos) {
    expected.insert(at, "\r");
    at += 2;
  }
  EXPECT_EQ(edit.Text(), expected);
  edit.undo();
  EXPECT_EQ(edit.Text(), "before after");
}

TEST(EditCommentDlgTest, AHugeCommentComesBackWholeUnchangedOrEdited) {
  std::string comment;
  for (int i = 0; comment.size() < 4 * size_t(CLongTextEdit::kStepChars); ++i)
    comment += "Comment line " + std::to_string(i) + "\r\n";
  comment += Letters(5 * kPiece);
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "unchanged");
    CEditCommentDlg dlg("Edit Lesson Comment", comment);
    dlg.show();
    auto *edit = dlg.findChild<CLongTextEdit *>("comment");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(Settle(*edit));
    if (edited) {
      edit->moveCursor(QTextCursor::End);
      QTest::keyClicks(edit, "!");
    }
    dlg.findChild<QPushButton *>("ok")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.result() == QDialog::Accepted; }, 60000));
    EXPECT_EQ(dlg.GetComment(), edited ? comment + "!" : comment);
  }
}

TEST(EditCommentDlgTest, OkAndCancelWhileAHugeCommentIsShownEndTheDialogAndLetGoOfIt) {
  std::string comment;
  for (int i = 0; comment.size() < 8 * size_t(CLongTextEdit::kStepChars); ++i)
    comment += "Comment line " + std::to_string(i) + "\r\n";
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    CEditCommentDlg dlg("Edit Lesson Comment", comment);
    dlg.show();
    auto *edit = dlg.findChild<CLongTextEdit *>("comment");
    ASSERT_NE(edit, nullptr);
    // Still being shown: the steps that are left must not go on into the
    // text that was let go of.
    ASSERT_TRUE(edit->IsBusy());
    QPointer<QTextDocument> shown = edit->document();
    if (ok)
      dlg.findChild<QPushButton *>("ok")->click();
    else
      dlg.reject();
    const QDialog::DialogCode ended = ok ? QDialog::Accepted : QDialog::Rejected;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible() && dlg.result() == ended; }, 60000));
    if (ok) {
      EXPECT_EQ(dlg.GetComment(), comment);
    }
    EXPECT_FALSE(edit->IsBusy());
    EXPECT_TRUE(edit->document()->isEmpty());
    // The shown text's document goes on the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 60000));
  }
}

} // namespace
