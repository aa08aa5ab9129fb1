// The lesson editor window on real widgets, over a real document: navigation,
// commits, titles, commands, and a think run that records into a lesson
// while a comment dialog is open.

#include "tests/app/AppTestSupport.h"

#include "qtcommon/AppLooks.h"

#include "app/widgets/EditCommentDlg.h"
#include "app/common/Hints.h"
#include "app/lessons/LessonEditorDlg.h"
#include "app/widgets/SpinArrows.h"
#include "document/RunControlSupport.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"
#include "support/TempFolder.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyle>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <tuple>

using namespace doctest;

namespace {

// Drives the lesson editor window through its child widgets and checks the lesson and the document
// behind it. The fixture opens the window on its base class's document; a test changes the current
// lesson and calls UpdateView to show it, or edits widgets and lets ApplyEdits, a button or an
// event carry the text back. Message boxes, file choosers and dialogs are answered by entries
// queued before the action that asks for them. Patterns count from 0 in the lesson and from 1 in
// the window, and the grids hold names in row 0 and values in row 1.
class LessonEditorDlgTest : public RunControlTest {
protected:
  LessonEditorDlgTest() {
    m_dlg = std::make_unique<CLessonEditorDlg>(Editor(), &Doc());
    // Hints go into m_hints instead of onto the screen; the hook is set before InitWindow so that
    // a hint raised there would be caught too.
    m_dlg->m_showHint = [this](int hint) { m_hints.push_back(hint); };
    m_dlg->InitWindow();
    m_dlg->show();
  }
  ~LessonEditorDlgTest() override {
    // The runs are stopped and completed while the window still exists; the document belongs to
    // the base class, which is destroyed after this body, so it outlives the window.
    Doc().StopAllRuns();
    Doc().CompleteFinishedRuns();
    m_dlg.reset();
  }

  CLessonEditor &Editor() { return Doc().LessonEditor(); }
  CLesson &Current() { return *Editor().GetCurrentLesson(); }
  template <class T> T *Child(const char *name) {
    // EXPECT is used because ASSERT cannot return from a function with a value; a wrong name is
    // reported and the null pointer goes back to the caller.
    T *child = m_dlg->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  /// A current lesson of 2 inputs, 1 output and \p patterns patterns.
  void Fill(int patterns) {
    runtest::FillLesson(Current(), 2, 1, patterns);
    // An empty lesson has no current pattern, which is -1. UpdateView follows because the lesson
    // was changed without the window.
    Current().SetCurrentPattern(patterns > 0 ? 0 : -1);
    m_dlg->UpdateView();
  }
  int64_t Index() { return Current().GetCurrentPattern(); }
  QString PatternNumber() { return Child<QLineEdit>("patternNumber")->text(); }
  void Wheel(QWidget *target, int delta) {
    // A delta of 120 is one notch of a usual mouse wheel. The event goes straight to the target,
    // and the timestamp rises by 1 with each so that no two look like the same event.
    QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    event.setTimestamp(++m_time);
    QApplication::sendEvent(target, &event);
  }

  std::unique_ptr<CLessonEditorDlg> m_dlg;
  std::vector<int> m_hints;
  uint64_t m_time = 1000;
};

//===----------------------------------------------------------------------===//
// Navigation
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorDlgTest, PatternSpinWrapsAtBothEndsAndAHeldStepStops) {
  Fill(4);
  auto *spin = Child<CSpinArrows>("patternSpin");
  spin->Click(false); // down from the first
  EXPECT_EQ(Index(), 3);
  EXPECT_EQ(PatternNumber(), "4");
  spin->Click(true); // up from the last
  EXPECT_EQ(Index(), 0);
  // A single step wraps, as above, but a held step stops at the end: 0 + 5 would pass the last
  // index 3 and stays at 3, and 3 - 20 stays at 0.
  Q_EMIT spin->Step(CSpinArrows::StepForRepeats(30)); // held: +5
  EXPECT_EQ(Index(), 3);
  Q_EMIT spin->Step(-CSpinArrows::StepForRepeats(60)); // held longer: -20
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(CSpinArrows::StepForRepeats(0), 1);
}

TEST_F(LessonEditorDlgTest, TypedPatternNumbersAreClamped) {
  Fill(5);
  auto *number = Child<QLineEdit>("patternNumber");
  // setText alone is enough, since the window reacts to the change of text without Enter. It then
  // writes the clamped number back: 0 becomes 1, and 17 becomes 5 in a lesson of 5 patterns.
  number->setText("0");
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(number->text(), "1");
  number->setText("17");
  EXPECT_EQ(Index(), 4);
  EXPECT_EQ(number->text(), "5");
  number->setText("3");
  EXPECT_EQ(Index(), 2);
}

TEST_F(LessonEditorDlgTest, WheelHalfTurnsAddUpAndOppositeOnesCancel) {
  Fill(5);
  // A table's wheel events arrive at its viewport, so they are sent there and not to the table.
  QWidget *grid = Child<QTableWidget>("inputGrid")->viewport();
  Wheel(grid, 60);
  EXPECT_EQ(Index(), 0);
  Wheel(grid, 60);
  EXPECT_EQ(Index(), 1); // 60 + 60: one step
  Wheel(grid, 60);
  Wheel(grid, -60);
  EXPECT_EQ(Index(), 1); // +60 - 60: none
  Wheel(m_dlg.get(), 120);
  EXPECT_EQ(Index(), 2);
  // -360 is three notches: from index 2 the steps lead to 1, then 0, then round to 4.
  Wheel(grid, -360); // back past the first: the last
  EXPECT_EQ(Index(), 4);
}

TEST_F(LessonEditorDlgTest, AnEmptyLessonShowsPatternZeroOfZero) {
  Current().Clear();
  m_dlg->UpdateView();
  EXPECT_EQ(Child<QLabel>("patternNoCaption")->text(), "Pattern No:");
  EXPECT_EQ(PatternNumber(), "0");
  EXPECT_EQ(Child<QLabel>("ofCount")->text(), "of 0");
  EXPECT_FALSE(Child<QLineEdit>("patternNumber")->isEnabled());
  EXPECT_EQ(Child<QTableWidget>("inputGrid")->rowCount(), 1);
  EXPECT_EQ(Child<QTableWidget>("outputGrid")->rowCount(), 1);
  // Neither the arrows nor the wheel may move from -1 to an index that does not exist.
  Child<CSpinArrows>("patternSpin")->Click(true);
  Wheel(Child<QTableWidget>("inputGrid")->viewport(), 120);
  EXPECT_EQ(Index(), -1);
}

//===----------------------------------------------------------------------===//
// Refresh and commit
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorDlgTest, CommittedCellsReadAsInTheCLocale) {
  runtest::FillLesson(Current(), 3, 1, 1);
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  auto *grid = Child<QTableWidget>("inputGrid");
  ASSERT_EQ(grid->columnCount(), 3);
  // Parsing stops at the first character that does not fit: "1,5" gives 1 because the comma is no
  // decimal point in the C locale, "abc" gives 0, and "2.5e3" gives 2500.
  grid->item(1, 0)->setText("1,5");
  grid->item(1, 1)->setText("abc");
  grid->item(1, 2)->setText("2.5e3");
  ASSERT_TRUE(m_dlg->ApplyEdits());
  EXPECT_EQ(Current().GetPattern(0)->GetInputs(), (std::vector<double>{1.0, 0.0, 2500.0}));
  m_dlg->UpdateView();
  EXPECT_EQ(grid->item(1, 2)->text(), "2500");
}

TEST_F(LessonEditorDlgTest, ValuesNobodyEditedStayBitForBit) {
  // "%.15g" shows 0.1 + 0.2 as 0.3 and DBL_MAX as 1.79769313486232e+308,
  // which read back as other numbers (the latter as infinity); the commits
  // of Save Lesson, of moving to another pattern and of a run's start must
  // keep what the lesson holds unless the cell was edited.
  runtest::FillLesson(Current(), 3, 1, 2);
  // 0.1 + 0.2 is stored as 0.30000000000000004, so the shown text 0.3 would read back as a
  // different number; the other two lie at the ends of the range of a double.
  const std::vector<double> inputs = {0.1 + 0.2, std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::denorm_min()};
  const std::vector<double> outputs = {1.0 / 3.0};
  for (int64_t p = 0; p < 2; ++p) {
    for (size_t i = 0; i < inputs.size(); ++i)
      Current().GetPattern(p)->SetInput(int64_t(i), inputs[i]);
    Current().GetPattern(p)->SetOutput(0, outputs[0]);
  }
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  auto *grid = Child<QTableWidget>("inputGrid");
  ASSERT_EQ(grid->item(1, 0)->text(), "0.3");

  const std::string path = (m_folder / "kept.kvl").string();
  Current().SetFilePath(path);
  ASSERT_TRUE(Editor().SaveLessonNumber(1));
  // With two patterns the first click goes to index 1 and the second wraps to 0, so both patterns
  // are shown and left once, and each leaving commits.
  Child<CSpinArrows>("patternSpin")->Click(true); // to pattern 2 and back
  Child<CSpinArrows>("patternSpin")->Click(true);
  ASSERT_EQ(Index(), 0);
  for (int64_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Current().GetPattern(p)->GetInputs(), inputs);
    EXPECT_EQ(Current().GetPattern(p)->GetOutputs(), outputs);
  }
  CLesson saved;
  ASSERT_EQ(ReadLessonFile(path, saved), ELessonFileResult::ok);
  EXPECT_EQ(saved.GetPattern(0)->GetInputs(), inputs);
  EXPECT_EQ(saved.GetPattern(0)->GetOutputs(), outputs);

  // An edited cell takes its text; the cells beside it stay as they were,
  // also one whose text was typed anew as it stood.
  grid->item(1, 0)->setText("0.3");
  grid->item(1, 1)->setText("2");
  ASSERT_TRUE(m_dlg->ApplyEdits());
  EXPECT_EQ(Current().GetPattern(0)->GetInputs(),
            (std::vector<double>{0.1 + 0.2, 2.0, inputs[2]}));
}

TEST_F(LessonEditorDlgTest, NamesNobodyEditedKeepTheirBytes) {
  // Names read from a Latin-1 file are no UTF-8: the window shows them with
  // replacement characters, and committing that text would change names
  // (and pattern and lesson names) nobody touched.
  Fill(1);
  const std::string latin1 = "caf\xe9";
  {
    CInOutNameSet &names = Current().GetNames();
    // A count of 0 drops the names already there, so the added ones stand at index 0 and 1.
    names.SetInputNameCount(0, {});
    names.AddInputName(latin1);
    names.AddInputName("b");
    names.SetOutputNameCount(0, {});
    // The literal is split because a hex escape takes every hex digit that follows, and b and e
    // are hex digits; without the split this would not be the single byte 0xFC.
    names.AddOutputName("\xfc" "ber");
  }
  Current().GetPattern(0)->SetName("M\xfcnchen");
  Current().SetName("Gr\xf6\xdf" "e");
  m_dlg->UpdateView();
  ASSERT_TRUE(m_dlg->ApplyEdits());
  EXPECT_EQ(Current().GetNames().GetInputNames(), (std::vector<std::string>{latin1, "b"}));
  EXPECT_EQ(Current().GetNames().GetOutputNames(), std::vector<std::string>{"\xfc" "ber"});
  EXPECT_EQ(Current().GetPattern(0)->GetName(), "M\xfcnchen");
  EXPECT_EQ(Current().GetName(), "Gr\xf6\xdf" "e");

  // An edited name takes its text.
  Child<QTableWidget>("inputGrid")->item(0, 0)->setText("caf\u00e9");
  Child<QLineEdit>("patternName")->setText("M\u00fcnchen");
  ASSERT_TRUE(m_dlg->ApplyEdits());
  // The typed letter is stored as UTF-8, the two bytes C3 A9, where the name held the one byte E9
  // before. The lesson name was not typed and keeps its Latin-1 bytes.
  EXPECT_EQ(Current().GetNames().GetInputNames(),
            (std::vector<std::string>{"caf\xc3\xa9", "b"}));
  EXPECT_EQ(Current().GetPattern(0)->GetName(), "M\xc3\xbcnchen");
  EXPECT_EQ(Current().GetName(), "Gr\xf6\xdf" "e");
}

/// Types \p text into cell (1, \p column) of \p grid as a user does: the
/// cell's editor opens and takes the keys; it is left open.
void TypeIntoCell(QTableWidget *grid, int column, const QString &text) {
  grid->setCurrentCell(1, column);
  grid->editItem(grid->item(1, column));
  // An open cell editor is the index widget of its cell; a null pointer means the cell did not go
  // into editing. The ASSERT leaves only this helper, not the test that called it.
  auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
  ASSERT_NE(editor, nullptr) << "no cell editor opened";
  editor->selectAll();
  QTest::keyClicks(editor, text);
}

void TypeIntoField(QLineEdit *field, const QString &text) {
  field->selectAll();
  QTest::keyClicks(field, text);
}

TEST_F(LessonEditorDlgTest, EditsSurviveCloseATeachStepAndReopening) {
  SetUpXor(0.0);
  // The fixture made the window itself, so the document's flag for it is set by hand.
  Doc().m_lessonEditorCreated = true;
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  auto *outputs = Child<QTableWidget>("outputGrid");
  TypeIntoCell(outputs, 0, "0.25");
  TypeIntoField(Child<QLineEdit>("lessonName"), "mine");
  // No step has ended the output cell's editing before this click, so closing has to take the text
  // from the open editor as well as from the name field.
  Child<QPushButton>("close")->click();
  EXPECT_FALSE(m_dlg->isVisible());

  Doc().OnTeachStep();
  ASSERT_TRUE(Doc().WaitForRuns(5000)) << "the teach step did not end";
  Doc().CompleteFinishedRuns();
  m_dlg->show();

  EXPECT_EQ(Current().GetPattern(0)->GetOutput(0), 0.25);
  EXPECT_EQ(Current().GetName(), "mine");
  EXPECT_EQ(outputs->item(1, 0)->text(), "0.25");
  EXPECT_EQ(Child<QLineEdit>("lessonName")->text(), "mine");
}

TEST_F(LessonEditorDlgTest, EnterCommitsTheFieldAndKeepsTheWindowOpen) {
  Fill(2);
  auto *name = Child<QLineEdit>("patternName");
  TypeIntoField(name, "first");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_TRUE(m_dlg->isVisible());
  EXPECT_EQ(Current().GetPattern(0)->GetName(), "first");

  auto *inputs = Child<QTableWidget>("inputGrid");
  TypeIntoCell(inputs, 1, "7");
  QWidget *cellEditor = inputs->indexWidget(inputs->currentIndex());
  ASSERT_NE(cellEditor, nullptr);
  QTest::keyClick(cellEditor, Qt::Key_Return); // ends the cell's editing
  // The grid closes its editor and the commit follows through the event loop.
  for (int i = 0; i < 100 && Current().GetPattern(0)->GetInput(1) != 7.0; ++i)
    QApplication::processEvents();
  EXPECT_TRUE(m_dlg->isVisible());
  EXPECT_EQ(Current().GetPattern(0)->GetInput(1), 7.0);
  // In a QDialog Enter presses the default button, and a focused push button can become that; with
  // the focus on a check box, Enter on the grid shows whether the window itself stays open.
  Child<QCheckBox>("recordSwitch")->setFocus(); // not a push button
  QTest::keyClick(inputs, Qt::Key_Return);     // Enter on the grid itself
  EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(LessonEditorDlgTest, AFinishedCellEditIsInTheLessonBeforeAnyCommand) {
  Fill(2);
  auto *inputs = Child<QTableWidget>("inputGrid");
  TypeIntoCell(inputs, 0, "3.5");
  // The editor closes (the user went on to another cell or window).
  Q_EMIT inputs->itemDelegate()->commitData(inputs->indexWidget(inputs->currentIndex()));
  // The order matters: commitData copies the editor's text into the cell, and closeEditor then
  // takes the editor away with its text.
  Q_EMIT inputs->itemDelegate()->closeEditor(inputs->indexWidget(inputs->currentIndex()));
  QApplication::processEvents();
  EXPECT_EQ(Current().GetPattern(0)->GetInput(0), 3.5);
}

TEST_F(LessonEditorDlgTest, ACellTypedBackToItsFirstTextTakesWhatWasTyped) {
  // 0.1 + 0.2 shows as "0.3"; once the user made it 7, typing "0.3" means
  // 0.3, not the value the cell showed before the first edit.
  Fill(2);
  Current().GetPattern(0)->SetInput(0, 0.1 + 0.2);
  m_dlg->UpdateView();
  auto *inputs = Child<QTableWidget>("inputGrid");
  // The second round types the text the cell had at first. It must store 0.3 and not bring back
  // 0.30000000000000004, so the text remembered for the cell has to follow the commit of 7.
  for (const auto &[typed, value] : {std::pair{"7", 7.0}, std::pair{"0.3", 0.3}}) {
    SCOPED_TRACE(typed);
    TypeIntoCell(inputs, 0, typed);
    Q_EMIT inputs->itemDelegate()->commitData(inputs->indexWidget(inputs->currentIndex()));
    Q_EMIT inputs->itemDelegate()->closeEditor(inputs->indexWidget(inputs->currentIndex()));
    QApplication::processEvents();
    EXPECT_EQ(Current().GetPattern(0)->GetInput(0), value);
  }
  ASSERT_TRUE(m_dlg->ApplyEdits());
  EXPECT_EQ(Current().GetPattern(0)->GetInput(0), 0.3);
}

TEST_F(LessonEditorDlgTest, ACountFieldThatIsNoNumberStopsTheCommit) {
  Fill(2);
  // The count and a cell are both changed; the bad count must stop the whole commit, so the 9 does
  // not reach the lesson either.
  Child<QLineEdit>("inputCount")->setText("x");
  Child<QTableWidget>("inputGrid")->item(1, 0)->setText("9");
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_dlg->ApplyEdits());
  QApplication::processEvents(); // the message comes once no lock is held
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Enter an integer between 0 and 100000.");
  EXPECT_NE(Current().GetPattern(0)->GetInput(0), 9.0);
}

TEST_F(LessonEditorDlgTest, TitleShowsTheFileNameAndEncryption) {
  EXPECT_EQ(m_dlg->windowTitle(), "Lesson Editor: unnamed");
  Current().SetFilePath("/home/u/data/a.kvl");
  Current().SetEncrypted(true);
  m_dlg->UpdateTitle();
  EXPECT_EQ(m_dlg->windowTitle(), "Lesson Editor: .../a.kvl [Encrypted]");
}

TEST_F(LessonEditorDlgTest, AnUnnamedLessonIsNamedUnnamed) {
  Current().SetName("");
  m_dlg->UpdateView();
  EXPECT_EQ(Current().GetName(), "unnamed");
  EXPECT_EQ(Child<QLineEdit>("lessonName")->text(), "unnamed");
}

TEST_F(LessonEditorDlgTest, MenuStatesAreSetBeforeThePopupOpens) {
  Fill(1);
  QAction *remove = m_dlg->GetMenuAction(CLessonEditorDlg::ID_REMOVE_LESSON_PASSWORD);
  QAction *image = m_dlg->GetMenuAction(CLessonEditorDlg::ID_READ_IMAGE);
  ASSERT_TRUE(remove && image);
  Current().SetEncrypted(true);
  // aboutToShow is emitted by hand, since the test opens no menu; it is the signal Qt sends just
  // before a popup appears.
  for (QMenu *menu : m_dlg->findChildren<QMenu *>())
    Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(remove->isEnabled());
  EXPECT_TRUE(image->isEnabled());
  Current().SetEncrypted(false);
  Current().Clear();
  for (QMenu *menu : m_dlg->findChildren<QMenu *>())
    Q_EMIT menu->aboutToShow();
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_FALSE(image->isEnabled());
}

TEST_F(LessonEditorDlgTest, MenuStatesFollowTheLessonWithoutAMenuOpening) {
  // Assistive tools read and press the items without opening the menus.
  Fill(0);
  QAction *image = m_dlg->GetMenuAction(CLessonEditorDlg::ID_READ_IMAGE);
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->isEnabled()) << "no pattern to read a picture into";
  Child<QPushButton>("newPattern")->click();
  ASSERT_EQ(Current().GetSize(), 1);
  EXPECT_TRUE(image->isEnabled());
  // The deletion asks for confirmation during the click, so the answer has to be waiting in the
  // queue.
  m_ui.QueueAnswer(IDYES);
  Child<QPushButton>("deleteAllPatterns")->click();
  ASSERT_EQ(Current().GetSize(), 0);
  EXPECT_FALSE(image->isEnabled());
}

TEST_F(LessonEditorDlgTest, CommandsThatChangeLessonsWaitForATeachRun) {
  Fill(2);
  using D = CLessonEditorDlg;
  // Every command that changes patterns or adds lessons, and the saves.
  const int changing[] = {D::ID_LOAD_LESSON,
                          D::ID_APPEND_LESSON,
                          D::ID_SAVE_LESSON,
                          D::ID_SAVE_LESSON_AS,
                          D::ID_SAVE_ALL_LESSONS,
                          D::ID_IMPORT_LESSON,
                          D::ID_IMPORT_LESSON_RAW,
                          D::ID_IMPORT_LESSON_INPUTS_RAW,
                          D::ID_IMPORT_LESSON_OUTPUTS_RAW,
                          D::ID_READ_IMAGE,
                          D::ID_SPLIT_LESSON,
                          D::ID_FFT_ROWS_ABS,
                          D::ID_FFT_ROWS_COMPLEX,
                          D::ID_FFT_COLUMNS_ABS,
                          D::ID_FFT_COLUMNS_COMPLEX,
                          D::ID_AVERAGE_LESSON};
  auto openMenus = [&] {
    for (QMenu *menu : m_dlg->findChildren<QMenu *>())
      Q_EMIT menu->aboutToShow();
  };
  {
    // Two conditions stand for a running teach: the pretended run, which lasts to the end of this
    // block, and the disabled editing, which lasts until EnableEditing below. The menus are
    // refreshed after each change, since the states checked are those set on opening.
    CPretendedRun run(true);
    Editor().DisableEditing();
    openMenus();
    for (int id : changing) {
      QAction *action = m_dlg->GetMenuAction(id);
      ASSERT_NE(action, nullptr) << id;
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
    // Reading the lesson and setting its password stay open during the run.
    EXPECT_TRUE(m_dlg->GetMenuAction(D::ID_EXPORT_LESSON)->isEnabled());
    EXPECT_TRUE(m_dlg->GetMenuAction(D::ID_SET_LESSON_PASSWORD)->isEnabled());
  }
  Editor().EnableEditing();
  openMenus();
  for (int id : changing)
    EXPECT_TRUE(m_dlg->GetMenuAction(id)->isEnabled()) << id;
}

//===----------------------------------------------------------------------===//
// Commands
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorDlgTest, ASmallerInputCountAnsweredNoKeepsTheInputsAndUnsyncs) {
  runtest::BuildLayeredNet(Net(), 2, 1);
  Fill(2);
  uint32_t flags = 0;
  ASSERT_TRUE(Current().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  Child<QLineEdit>("inputCount")->setText("1");
  m_ui.QueueAnswer(IDNO);
  Child<QPushButton>("applyInputs")->click();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "This action will result in loss of entered data!\n Proceed?");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Warning");
  // No keeps both inputs and the field goes back from 1 to 2, but the link to the net is gone even
  // so.
  EXPECT_EQ(Current().GetInputCount(), 2u);
  EXPECT_EQ(Child<QLineEdit>("inputCount")->text(), "2");
  EXPECT_EQ(Current().GetSyncNet(), nullptr);
}

TEST_F(LessonEditorDlgTest, ThinkOnInputMapsOnlyInputsUnlessRecording) {
  runtest::BuildLayeredNet(Net(), 2, 1);
  Fill(2);
  // No output of the net has this name, so the outputs cannot be mapped while the inputs still
  // can. A think run without recording needs only the inputs and takes its one step; with
  // recording it needs the outputs as well and is refused.
  Current().GetNames().SetOutputName(0, "Nowhere");
  m_dlg->UpdateView();
  const uint64_t steps = Net().GetThinkStepCount();
  Child<QPushButton>("thinkOnInput")->click();
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  EXPECT_EQ(Net().GetThinkStepCount(), steps + 1);

  Editor().SetRecording(true);
  m_ui.QueueAnswer(IDOK);
  Child<QPushButton>("thinkOnInput")->click();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(m_ui.GetBoxes()[0].text.rfind("The currently active lesson is not synchronized", 0),
            0u);
  Editor().SetRecording(false);
}

TEST_F(LessonEditorDlgTest, TheRecordingSwitchTriesTheRecordToLessonFirst) {
  runtest::BuildLayeredNet(Net(), 2, 1);
  Fill(2);
  // The trial adds a pattern and takes it away, so the current pattern is set to 1 beforehand, to
  // see that both the size and the position come back.
  Current().SetCurrentPattern(1);
  auto *recording = Child<QCheckBox>("recordSwitch");
  recording->click();
  EXPECT_TRUE(Editor().IsRecording());
  EXPECT_EQ(Current().GetSize(), 2); // the trial pattern is gone again
  EXPECT_EQ(Current().GetCurrentPattern(), 1);
  EXPECT_EQ(m_hints, std::vector<int>{HINT_RECORDING_DATA});
  recording->click();
  EXPECT_FALSE(Editor().IsRecording());

  runtest::BuildLayeredNet(Net(), 2, 1); // every name twice: the lesson no longer fits
  m_dlg->UpdateView();
  m_ui.QueueAnswer(IDOK);
  recording->click();
  EXPECT_FALSE(Editor().IsRecording());
  EXPECT_FALSE(recording->isChecked());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Lesson not in correct format for net!");
  EXPECT_EQ(Current().GetSize(), 2);
}

TEST_F(LessonEditorDlgTest, SaveAllLessonsStopsAtTheFirstCancelledLesson) {
  Editor().SetLessonCount(3, false);
  m_dlg->UpdateView();
  const std::string first = (m_folder / "first.kvl").string();
  Editor().GetLesson(1)->SetFilePath(first);
  m_ui.QueueFile(std::nullopt); // lesson 2 has no file: the chooser is cancelled
  // Lesson 1 has a path and is saved without a question. Lesson 2 has none and asks for one, and
  // the cancelled answer ends the command; going on to lesson 3 would make it two questions.
  m_dlg->OnSaveAllLessons();
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_EQ(m_ui.GetQuestions().size(), 1u); // lesson 3 is never asked for
}

TEST_F(LessonEditorDlgTest, DeletePatternOnAnEmptyLessonSaysSo) {
  Current().Clear();
  m_dlg->UpdateView();
  m_ui.QueueAnswer(IDOK);
  Child<QPushButton>("deletePattern")->click();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Nothing to delete!");
}

TEST_F(LessonEditorDlgTest, PatternCommentOnAnEmptyLessonDoesNothing) {
  Current().Clear();
  m_dlg->UpdateView();
  bool opened = false;
  // If a dialog opened, its own event loop would hold the click below; the timer fires in that
  // loop, notes the dialog and closes it. If none opens, it fires in processEvents, before the
  // locals it refers to go away.
  QTimer::singleShot(0, [&] {
    if (QWidget *modal = QApplication::activeModalWidget()) {
      opened = true;
      static_cast<QDialog *>(modal)->reject();
    }
  });
  Child<QPushButton>("patternComment")->click(); // no dialog may open
  QApplication::processEvents();
  EXPECT_FALSE(opened);
}

TEST_F(LessonEditorDlgTest, AThinkRunRecordsWhileThePatternCommentDialogIsOpen) {
  runtest::BuildLayeredNet(Net(), 2, 1);
  Fill(2);
  Current().GetPattern(1)->SetComment("old");
  Current().SetCurrentPattern(1);
  m_dlg->UpdateView();
  Editor().SetRecordToLessonNumber(1);
  Editor().SetRecording(true);
  Editor().ResetRecordStepCounter();
  bool finished = false;
  int64_t recorded = 0;
  QString caption;
  // The handler is set up before the click, because the click returns only when the dialog has
  // closed. The whole run takes place inside the handler, so the lesson grows from 2 to 5 patterns
  // while the dialog is open.
  AnswerNextDialog([&](QWidget *dialog) {
    caption = dialog->windowTitle();
    // The run records into the lesson the dialog is about.
    Doc().ThinkSteps(3, false);
    finished = Doc().WaitForRuns(5000);
    recorded = Current().GetSize();
    dialog->findChild<QPlainTextEdit *>("comment")->setPlainText("line 1\nline 2");
    dialog->findChild<QPushButton *>("ok")->click();
  });
  Child<QPushButton>("patternComment")->click();
  Editor().SetRecording(false);
  EXPECT_EQ(caption, "Edit Pattern Comment");
  EXPECT_TRUE(finished);
  EXPECT_EQ(recorded, 5);
  // The text goes to pattern 1, not to one the run recorded, and its line feed is stored as
  // carriage return and line feed.
  EXPECT_EQ(Current().GetPattern(1)->GetComment(), "line 1\r\nline 2");
}

TEST_F(LessonEditorDlgTest, ACommentForAPatternDeletedMeanwhileIsDropped) {
  Fill(3);
  Current().SetCurrentPattern(2);
  m_dlg->UpdateView();
  AnswerNextDialog([&](QWidget *dialog) {
    // The last of three patterns goes while its dialog is open, so index 2 no longer exists when
    // OK is pressed.
    Current().DeletePatterns(2, 1);
    dialog->findChild<QPlainTextEdit *>("comment")->setPlainText("lost");
    dialog->findChild<QPushButton *>("ok")->click();
  });
  Child<QPushButton>("patternComment")->click();
  // The patterns that are left are searched one by one, since the text could otherwise land on a
  // neighbour of the deleted one.
  for (int64_t p = 0; p < Current().GetSize(); ++p)
    EXPECT_NE(Current().GetPattern(p)->GetComment(), "lost");
}

TEST_F(LessonEditorDlgTest, LessonCommentKeepsItsLineBreaks) {
  Current().SetComment("a\r\nb");
  QString shown;
  AnswerNextDialog([&](QWidget *dialog) {
    shown = dialog->findChild<QPlainTextEdit *>("comment")->toPlainText();
    // The lesson holds CR LF and the dialog LF alone: the stored break is shown as one, and the
    // typed empty line comes back as two CR LF pairs.
    dialog->findChild<QPlainTextEdit *>("comment")->setPlainText("a\n\nc");
    dialog->findChild<QPushButton *>("ok")->click();
  });
  Child<QPushButton>("lessonComment")->click();
  EXPECT_EQ(shown, "a\nb");
  EXPECT_EQ(Current().GetComment(), "a\r\n\r\nc");
}

//===----------------------------------------------------------------------===//
// Pictures
//===----------------------------------------------------------------------===//

/// Writes a \p width x \p height grey PGM of level 255 as "<name>" in
/// \p folder and returns its path.
std::string WriteGreyPicture(const CTempFolder &folder, const char *name, int width, int height) {
  const std::string path = folder.Path() + "/" + name;
  // A binary PGM is a text header with the size and the top level, then one byte per pixel, here
  // all 0xFF. The temporary stream is closed at the end of the statement, so the file is complete
  // when the path is returned.
  std::ofstream(path, std::ios::binary)
      << "P5\n" << width << " " << height << "\n255\n" << std::string(size_t(width * height), '\xFF');
  return path;
}

TEST_F(LessonEditorDlgTest, AFailedPictureReadNamesTheFileAndWhy) {
  CTempFolder folder;
  const std::string path = WriteGreyPicture(folder, "a.pgm", 2, 2);
  runtest::FillLesson(Current(), 0, 1, 1); // no inputs
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  // The answers follow the order of the command: the file chooser, then the dialog that OK closes,
  // then the error box.
  m_ui.QueueFile(path);
  AnswerNextDialog([](QWidget *dialog) { dialog->findChild<QPushButton *>("ok")->click(); });
  m_ui.QueueAnswer(IDOK);
  m_dlg->OnReadImage();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text,
            "Unable to read from image file!\r\n\r\n" + path + "\r\n\r\nThe lesson has no inputs.");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
}

TEST_F(LessonEditorDlgTest, APictureSmallerThanTheInputsSaysWhichInputsKeptTheirValues) {
  CTempFolder folder;
  const std::string path = WriteGreyPicture(folder, "small.pgm", 32, 32);
  runtest::FillLesson(Current(), 1600, 1, 1);
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  // Index 1024 is the first input without a pixel: 32 x 32 = 1024 pixels fill the indexes 0 to
  // 1023, and the message counts the same inputs from 1.
  const double kept = Current().GetPattern(0)->GetInputs()[1024];
  m_ui.QueueFile(path);
  AnswerNextDialog([](QWidget *dialog) { dialog->findChild<QPushButton *>("ok")->click(); });
  m_ui.QueueAnswer(IDOK);
  m_dlg->OnReadImage();
  const std::vector<double> inputs = Current().GetPattern(0)->GetInputs();
  EXPECT_EQ(inputs[1023], 1.0);
  EXPECT_EQ(inputs[1024], kept) << "the inputs after the last pixel keep their values";
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text,
            "The picture's 1024 pixels (32 x 32) were read into inputs 1 to 1024. Inputs 1025 to "
            "1600 keep their values.");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, unsigned(MB_OK | MB_ICONINFORMATION));

  // A picture that fills the inputs exactly needs no word.
  const std::string whole = WriteGreyPicture(folder, "whole.pgm", 40, 40);
  // 40 x 40 = 1600 pixels leave no input over. No answer is queued for a box, and the count stays
  // at 1.
  m_ui.QueueFile(whole);
  AnswerNextDialog([](QWidget *dialog) { dialog->findChild<QPushButton *>("ok")->click(); });
  m_dlg->OnReadImage();
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
}

TEST_F(LessonEditorDlgTest, AssistiveToolsFindEveryControlByName) {
  // A screen reader names a control by its accessible name: the arrows
  // carry no text, and a field or grid takes its name from its label.
  Fill(3);
  QStringList unnamed;
  for (QWidget *w : m_dlg->findChildren<QWidget *>()) {
    if (!w->isVisible() || (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLineEdit *>(w) &&
                            !qobject_cast<QTableWidget *>(w)))
      continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(accessible, nullptr);
    if (accessible->text(QAccessible::Name).trimmed().isEmpty())
      unnamed << w->parentWidget()->objectName() + "/" + w->objectName();
  }
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
  auto nameOf = [](QWidget *w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
  };
  EXPECT_EQ(nameOf(Child<QLineEdit>("patternName")), "Pattern Name:");
  EXPECT_EQ(nameOf(Child<CSpinArrows>("patternSpin")->findChild<QWidget *>("up")), "Next pattern");
}

//===----------------------------------------------------------------------===//
// Keyboard
//===----------------------------------------------------------------------===//

/// The controls a keyboard user acts on: shown, enabled and taken by Tab.
/// Of a group of radio buttons Tab takes the checked one (the arrow keys
/// choose among them): the group stands for all of them.
std::vector<QWidget *> LessonTabControls(QWidget *window) {
  std::vector<QWidget *> controls;
  // The focus chain is a ring that comes back to the window, so the loop needs no null check and
  // ends after one round.
  for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    // A widget with a focus proxy hands the focus on, so it does not show up as the focus widget
    // itself and would count as unreached.
    if (!w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
        w->focusProxy())
      continue;
    auto *radio = qobject_cast<QRadioButton *>(w);
    if (radio && !radio->isChecked())
      continue;
    controls.push_back(w);
  }
  return controls;
}

/// The control that has the focus: the grid of a cell's editor.
QWidget *FocusedLessonControl(QWidget *window) {
  // With a cell being edited the focus is on the editor, a child inside the grid; the walk up the
  // parents finds that grid. Without a grid above it the focus widget itself is returned, or null
  // when nothing has the focus.
  QWidget *focus = QApplication::focusWidget();
  for (QWidget *w = focus; w && w != window; w = w->parentWidget())
    if (qobject_cast<QTableWidget *>(w))
      return w;
  return focus;
}

std::string ControlName(QWidget *w) {
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(w);
  // The result looks like applyInputs "Apply Number of Inputs", to find the control in a failure
  // text.
  return (w->objectName() + " \"" + (accessible ? accessible->text(QAccessible::Name) : "") + "\"")
      .toStdString();
}

TEST_F(LessonEditorDlgTest, TabFromTheFirstControlReachesEveryControlAndComesBack) {
  // Tab from the first control visits every control of the window, the
  // grids too (Tab leaves a grid; the arrow keys move inside it), and
  // comes back to the first; Shift+Tab goes the same way backwards.
  Fill(3);
  // The application has a focus widget only while one of its windows is active, so the test waits
  // for that before it sends keys.
  QApplication::setActiveWindow(m_dlg.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
  const std::vector<QWidget *> controls = LessonTabControls(m_dlg.get());
  // A lower bound, so that an empty or short list cannot let the checks below pass without testing
  // much.
  ASSERT_GT(controls.size(), 30u);
  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
    SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    controls.front()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), controls.front());
    std::set<QWidget *> visited{controls.front()};
    std::vector<std::string> path;
    bool back = false;
    // Twice the number of controls is enough for a full round; the bound ends the loop if the
    // focus is caught between a few controls.
    for (size_t i = 0; i < 2 * controls.size() && !back; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      QWidget *now = FocusedLessonControl(m_dlg.get());
      ASSERT_NE(now, nullptr);
      path.push_back(ControlName(now));
      back = now == controls.front();
      visited.insert(now);
    }
    EXPECT_TRUE(back) << "the focus did not come back; it went "
                      << ::testing::PrintToString(path);
    for (QWidget *control : controls)
      EXPECT_TRUE(visited.count(control)) << ControlName(control) << " was not reached";
  }
}

TEST_F(LessonEditorDlgTest, TabInACellsEditorCommitsItAndLeavesTheGrid) {
  Fill(1);
  QApplication::setActiveWindow(m_dlg.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
  auto *grid = Child<QTableWidget>("inputGrid");
  grid->setFocus();
  grid->setCurrentCell(1, 0);
  QTest::keyClick(grid, Qt::Key_7); // typing opens the cell's editor
  QWidget *editor = grid->indexWidget(grid->currentIndex());
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTest::keyClick(editor, Qt::Key_Tab);
  QApplication::processEvents();
  // After Tab three things hold: no editor is left in the cell, the focus is neither on the grid
  // nor inside it, and the typed 7 is in the lesson.
  EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr) << "the editor stays open";
  EXPECT_FALSE(grid->isAncestorOf(QApplication::focusWidget()));
  EXPECT_NE(QApplication::focusWidget(), grid);
  EXPECT_EQ(Current().GetPattern(0)->GetInputs()[0], 7.0);
}

TEST_F(LessonEditorDlgTest, EveryMnemonicOfTheWindowIsItsOwn) {
  // Alt and a letter reach one control (or the menu): no two share it.
  std::map<QChar, std::vector<std::string>> owners;
  auto note = [&owners](const QString &text, const std::string &owner) {
    // Qt marks the mnemonic with & before the letter and writes a plain ampersand as &&. A text
    // "&Next" would count for N; upper case puts n and N into one list of owners.
    const qsizetype at = text.indexOf('&');
    if (at >= 0 && at + 1 < text.size() && text[at + 1] != '&')
      owners[text[at + 1].toUpper()].push_back(owner);
  };
  for (QWidget *w : m_dlg->findChildren<QWidget *>())
    if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QLabel *>(w))
      note(w->property("text").toString(), ControlName(w));
  // Only the menu titles count: the letters of the items inside work once their menu is open.
  for (QAction *menu : m_dlg->findChild<QMenuBar *>()->actions())
    note(menu->text(), "menu " + menu->text().toStdString());
  size_t mnemonics = 0;
  for (const auto &[letter, who] : owners) {
    EXPECT_EQ(who.size(), 1u) << "Alt+" << QString(letter).toStdString() << ": "
                              << ::testing::PrintToString(who);
    ++mnemonics;
  }
  EXPECT_GE(mnemonics, 15u);
  // Alt+F runs "Names from Net", Alt+I goes into the input grid.
  QApplication::setActiveWindow(m_dlg.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
  QTest::keyClick(m_dlg.get(), Qt::Key_I, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Child<QTableWidget>("inputGrid"));
}

TEST_F(LessonEditorDlgTest, TwinControlsHaveNamesOfTheirOwn) {
  // The two count fields, the two "Apply" and the two "Comment" buttons:
  // a screen reader tells each from its twin.
  auto nameOf = [](QWidget *w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(nameOf(Child<QLineEdit>("inputCount")), "Number of Inputs:");
  EXPECT_EQ(nameOf(Child<QLineEdit>("outputCount")), "Number of Outputs:");
  EXPECT_EQ(nameOf(Child<QPushButton>("applyInputs")), "Apply Number of Inputs");
  EXPECT_EQ(nameOf(Child<QPushButton>("applyOutputs")), "Apply Number of Outputs");
  EXPECT_EQ(nameOf(Child<QPushButton>("patternComment")), "Pattern Comment");
  EXPECT_EQ(nameOf(Child<QPushButton>("lessonComment")), "Lesson Comment");
}

//===----------------------------------------------------------------------===//
// Looks
//===----------------------------------------------------------------------===//

/// The relative luminance of \p rgb (WCAG).
double CellLuminance(QRgb rgb) {
  // Turns a colour level of 0 to 255 into linear light; the weights below add up to 1, so black
  // gives 0 and white gives 1.
  auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

/// The contrast of the text in cell (\p row, \p column) of \p grid as it is
/// drawn: between the cell's most frequent colour (its background) and the
/// colour farthest from it (its text).
double CellContrast(QTableWidget *grid, const QImage &image, int row, int column) {
  // One pixel is cut from each side, so that grid lines do not count as colours of the cell.
  const QRect cell = grid->visualRect(grid->model()->index(row, column)).adjusted(1, 1, -1, -1);
  std::map<QRgb, int> counts;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x)
      ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  // The text covers fewer pixels than the ground, so the colour counted most is taken as the
  // background; of equal counts the lower colour value wins, as the map is sorted.
  for (const auto &[rgb, count] : counts)
    if (count > most)
      std::tie(background, most) = std::pair(rgb, count);
  const double lb = CellLuminance(background);
  double contrast = 1.0;
  for (const auto &[rgb, count] : counts) {
    const double lt = CellLuminance(rgb);
    // The lighter value goes on top, so dark on light and light on dark count alike: white on
    // black gives 1.05 / 0.05 = 21. A cell of one colour stays at 1 and misses the bound of 3.
    contrast = std::max(contrast, (std::max(lb, lt) + 0.05) / (std::min(lb, lt) + 0.05));
  }
  return contrast;
}

TEST_F(LessonEditorDlgTest, CellsStayReadableAfterALookChange) {
  // The cells of both rows (names fixed, values editable) are drawn with
  // readable contrast after each change of the look, whatever look came
  // before.
  const QString style = QApplication::style()->name();
  // Style and palette belong to the whole application, so they are kept here and put back at the
  // end for the tests that follow.
  const QPalette palette = QApplication::palette();
  Fill(1);
  auto *grid = Child<QTableWidget>("inputGrid");
  // The black look comes up twice, after two different looks, so that remains of the one before
  // would show.
  for (ELook look : {ELook::VisualStudio2005, ELook::Office2007Black, ELook::Windows2000,
                     ELook::Office2007Black, ELook::Office2007Silver}) {
    ApplyLook(LookStyle(look, ELook::Office2007Blue));
    QApplication::processEvents();
    SCOPED_TRACE(int(look));
    const QImage image = grid->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column)
        EXPECT_GE(CellContrast(grid, image, row, column), 3.0) << "row " << row << ", column " << column;
  }
  QApplication::setStyle(style);
  QApplication::setPalette(palette);
}

TEST_F(LessonEditorDlgTest, NoLabelOrButtonIsClipped) {
  Fill(3);
  // adjustSize brings the window to its size hint, so the widths checked are those its layout asks
  // for and not those of an earlier size.
  m_dlg->adjustSize();
  QApplication::processEvents();
  for (QWidget *w : m_dlg->findChildren<QWidget *>()) {
    if (!w->isVisible() || (!qobject_cast<QLabel *>(w) && !qobject_cast<QAbstractButton *>(w)))
      continue;
    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
  }
  if (const char *folder = std::getenv("KV_WINDOW_SHOTS"))
    m_dlg->grab().save(QString(folder) + "/LessonEditor.png");
}

} // namespace
