//===- LessonEditorTest.cpp - The lesson editor model ---------------------===//

#include "lessons/LessonEditor.h"

#include "lessons/AveragedLesson.h"
#include "lessons/LessonEditorHost.h"
#include "lessons/LessonFile.h"
#include "lessons/LessonSplit.h"

#include "core/Encryption.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "platform/Exceptions.h"
#include "tests/lessons/LessonEditorFakes.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Joins an editor with a counting window and a recording document, and adds a folder for lesson
// files. Tests act on m_editor and then read the counters of m_view and m_host, so a count covers
// the calls since SetUp or since the last reset.
class LessonEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The encryption object is shared by the whole process. A default password left by another
    // test could open an encrypted file without the question a test expects.
    CEncryption::GetInstance()->RemoveDefaultPassword();
    m_editor.SetView(&m_view);
  }
  void TearDown() override {
    // From here on the editor has no window to call, also while it is being destroyed.
    m_editor.SetView(nullptr);
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }

  /// Gives the current lesson \p n patterns whose first input is its index.
  void FillCurrent(int64_t n) {
    // Works on the lesson itself and not through the editor, so the counters of the window and the
    // document stay as they were. With 0 the lesson ends up without patterns.
    CLesson *lesson = m_editor.GetCurrentLesson();
    lesson->Clear();
    lesson->SetSize(n);
    // The index stored in the first input stays with its pattern when others are deleted, so a
    // test can tell which pattern it is looking at. The lesson needs at least one input column for
    // this.
    for (int64_t p = 0; p < n; ++p)
      lesson->GetPattern(p)->SetInput(0, double(p));
  }

  /// Writes \p lesson to \p name in the folder (encrypted with \p password).
  std::string SaveFile(CLesson &lesson, const std::string &name, const char *password = nullptr) {
    // Changes the lesson that is passed in: its encryption flag and password are set on each call,
    // so without a password an encrypted lesson becomes a plain one.
    lesson.SetEncrypted(password != nullptr);
    lesson.SetPassword(password ? password : "");
    std::string path = m_folder.Path(name);
    // EXPECT is used because ASSERT cannot be used in a function that returns a value. The file is
    // written without the editor, so the editor's own lesson and counters are not involved.
    EXPECT_TRUE(WriteLessonFile(path, lesson));
    return path;
  }

  // The document and the window are declared before the editor. The editor gets the address of
  // m_host when it is built, and since members are destroyed in reverse order it is gone before
  // either of them.
  CFakeHost m_host;
  CFakeView m_view;
  CLessonEditor m_editor{&m_host};
  CTempFolder m_folder;
};

//===----------------------------------------------------------------------===//
// Construction and lesson list
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorTest, FreshEditorHoldsOneLessonOfTenByTen) {
  // A separate editor without document and window shows the values the constructor sets, untouched
  // by SetUp.
  CLessonEditor editor;
  ASSERT_EQ(editor.GetLessonCount(), 1);
  CLesson *lesson = editor.GetCurrentLesson();
  ASSERT_NE(lesson, nullptr);
  // Lessons are numbered from 1, so the first one is GetLesson(1), and the numbers 0 and 2 give
  // null at the end of this test.
  EXPECT_EQ(lesson, editor.GetLesson(1));
  EXPECT_EQ(lesson, editor.GetNetErrLesson());
  EXPECT_EQ(lesson->GetInputCount(), 10u);
  EXPECT_EQ(lesson->GetOutputCount(), 10u);
  // Columns are indexed from 0 while their default names count from 1, so index 9 is "In 10" and
  // index 0 is "Out 1".
  EXPECT_EQ(lesson->GetNames().GetInputName(9), "In 10");
  EXPECT_EQ(lesson->GetNames().GetOutputName(0), "Out 1");
  ASSERT_EQ(lesson->GetSize(), 1);
  EXPECT_EQ(lesson->GetPattern(0)->GetInputs(), std::vector<double>(10, 0.0));
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);
  EXPECT_EQ(editor.GetCurrentLessonNumber(), 1);
  EXPECT_EQ(editor.GetNetErrLessonNumber(), 1);
  EXPECT_EQ(editor.GetRecordToLessonNumber(), 1);
  EXPECT_EQ(editor.GetRecordInterval(), 1);
  EXPECT_EQ(editor.GetRecordStepCounter(), 0);
  // No recording type is chosen yet. It becomes RT_ACT when InitWindowState runs.
  EXPECT_EQ(editor.GetRecordingType(), -1);
  EXPECT_FALSE(editor.IsRecording());
  EXPECT_FALSE(editor.IsNetErrLessonSetManually());
  EXPECT_EQ(editor.GetInputCountField(), 10);
  EXPECT_EQ(editor.GetOutputCountField(), 10);
  EXPECT_TRUE(editor.GetOutputDataSwitch());
  EXPECT_TRUE(editor.IsEditingEnabled());
  EXPECT_TRUE(editor.IsUpdateEnabled());
  EXPECT_FALSE(editor.IsAutoThink());
  EXPECT_FALSE(editor.IsWindowCreated());
  EXPECT_EQ(editor.GetCsvPath(), "");
  EXPECT_EQ(editor.GetLesson(0), nullptr);
  EXPECT_EQ(editor.GetLesson(2), nullptr);
}

TEST_F(LessonEditorTest, LessonCountBelowOneChangesNothing) {
  // Zero is refused like the negative counts, so the editor keeps its one lesson and
  // GetCurrentLesson has something to return.
  for (int count : {0, -1, -100}) {
    m_editor.SetLessonCount(count, false);
    EXPECT_EQ(m_editor.GetLessonCount(), 1);
  }
}

TEST_F(LessonEditorTest, ReducingTheCountTakesTheNumbersDown) {
  m_editor.SetLessonCount(5, false);
  ASSERT_EQ(m_editor.GetLessonCount(), 5);
  // Without a net new lessons have no columns.
  EXPECT_EQ(m_editor.GetLesson(5)->GetInputCount(), 0u);
  // Manual mode has to be on before lesson 4 is selected and lesson 5 set. Otherwise the net error
  // lesson would follow the selection, and the test could not give the three numbers different
  // values.
  m_editor.SetNetErrLessonManually(true);
  m_editor.SelectLesson(4);
  m_editor.SetNetErrLessonNumber(5);
  m_editor.SetRecordToLessonNumber(3);
  // The pointer is taken before the reduction to show that the remaining lesson is the same object
  // and not a new one.
  CLesson *second = m_editor.GetLesson(2);

  // Going from 5 lessons to 2 takes the current number from 4 to 2, the net error number from 5 to
  // 2 and the recording number from 3 to 2. Each one lands on the last lesson left.
  m_editor.SetLessonCount(2, false);
  EXPECT_EQ(m_editor.GetLessonCount(), 2);
  EXPECT_EQ(m_editor.GetCurrentLessonNumber(), 2);
  EXPECT_EQ(m_editor.GetCurrentLesson(), second);
  EXPECT_EQ(m_editor.GetNetErrLessonNumber(), 2);
  EXPECT_EQ(m_editor.GetNetErrLesson(), second);
  EXPECT_EQ(m_editor.GetRecordToLessonNumber(), 2);
  // Adding lessons at the start of the test did not reset the viewer; the single reset belongs to
  // the reduction, which deleted the lesson it showed.
  EXPECT_EQ(m_host.viewerResets, 1);
}

TEST_F(LessonEditorTest, NewLessonsFollowTheOutputDataSwitch) {
  m_editor.SetOutputDataSwitch(false);
  // The switch acts on the existing current lesson at once and not just on lessons created later.
  EXPECT_TRUE(m_editor.GetCurrentLesson()->IsOutDataDisabled());
  m_editor.SetLessonCount(3, false);
  EXPECT_TRUE(m_editor.GetLesson(2)->IsOutDataDisabled());
  // With true as the second argument the new lesson has output data on although the switch is
  // still off. With false, as for lesson 2 above, it takes the state of the switch.
  m_editor.SetLessonCount(4, true);
  EXPECT_FALSE(m_editor.GetLesson(4)->IsOutDataDisabled());
}

TEST_F(LessonEditorTest, SelectingALessonMovesTheNetErrorLessonUnlessSetManually) {
  m_editor.SetLessonCount(3, false);
  m_editor.SelectLesson(2);
  EXPECT_EQ(m_editor.GetCurrentLesson(), m_editor.GetLesson(2));
  // Without manual mode the net error number moves along with the selection, from 1 to 2.
  EXPECT_EQ(m_editor.GetNetErrLessonNumber(), 2);
  m_editor.SetNetErrLessonManually(true);
  m_editor.SelectLesson(9); // clamped to the last lesson
  EXPECT_EQ(m_editor.GetCurrentLessonNumber(), 3);
  EXPECT_EQ(m_editor.GetNetErrLessonNumber(), 2);
  // Leaving manual mode does not wait for the next selection: the net error number goes from 2 to
  // the current lesson 3 right away.
  m_editor.SetNetErrLessonManually(false);
  EXPECT_EQ(m_editor.GetNetErrLessonNumber(), 3);
}

TEST_F(LessonEditorTest, LoadLessonCopiesIntoAnExistingNumberOnly) {
  auto source = SmallLesson();
  // With a single lesson the numbers 0 and 2 lie on either side of the valid range. Loading does
  // not add a lesson, so the count has to be raised first for a higher number.
  EXPECT_FALSE(m_editor.LoadLesson(source.get(), 0));
  EXPECT_FALSE(m_editor.LoadLesson(source.get(), 2));
  EXPECT_FALSE(m_editor.LoadLesson(nullptr, 1));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetInputCount(), 10u);

  ASSERT_TRUE(m_editor.LoadLesson(source.get(), 1));
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_EQ(lesson->GetName(), "L");
  EXPECT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);
  // Different pattern addresses show that the patterns were copied, so the source can be changed
  // or destroyed afterwards.
  EXPECT_NE(lesson->GetPattern(0), source->GetPattern(0));
  EXPECT_GT(m_view.updates, 0);
}

//===----------------------------------------------------------------------===//
// Patterns
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorTest, AddPatternAppendsAndSelectsTheLast) {
  FillCurrent(2);
  // Adding no patterns must also skip the refresh. The counters checked at the end are 1 after
  // both calls together.
  m_editor.AddPattern(0);
  EXPECT_EQ(m_editor.GetLessonSize(), 2);
  m_editor.AddPattern(3);
  EXPECT_EQ(m_editor.GetLessonSize(), 5);
  // Two patterns and three new ones make five, so the last has index 4.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetCurrentPattern(), 4);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetPattern(4)->GetInputCount(), 10u);
  // The three patterns are added as one batch with a single refresh, not one for each pattern.
  EXPECT_EQ(m_host.viewerUpdates, 1);
  EXPECT_EQ(m_view.updates, 1);
}

TEST_F(LessonEditorTest, DeletePatternSelectsTheNeighbour) {
  // FillCurrent stores each pattern's index as its first input, so that value tells which pattern
  // is current after the deletion. From 0, 1, 2 the deletion of index 0 leaves 1, 2, and index 0
  // then shows the value 1. Deleting index 1 leaves 0, 2, with the pattern 0 current.
  struct Case {
    int64_t size, current;
    int64_t sizeAfter, currentAfter;
    double firstInputOfCurrent; // -1: no current pattern
  } cases[] = {
      {3, 0, 2, 0, 1.0}, // the first of several: the next one shows
      {3, 2, 2, 1, 1.0}, // the last: the previous one
      {3, 1, 2, 0, 0.0}, // a middle one: the previous one
      {1, 0, 0, -1, -1}, // the only one: no current pattern
  };
  for (const Case &c : cases) {
    FillCurrent(c.size);
    m_editor.GetCurrentLesson()->SetCurrentPattern(c.current);
    EXPECT_TRUE(m_editor.DeletePattern());
    CLesson *lesson = m_editor.GetCurrentLesson();
    EXPECT_EQ(lesson->GetSize(), c.sizeAfter);
    EXPECT_EQ(lesson->GetCurrentPattern(), c.currentAfter);
    // An empty lesson has the current pattern -1, which must not be used as an index.
    if (c.currentAfter >= 0) {
      EXPECT_EQ(lesson->GetPattern(c.currentAfter)->GetInput(0), c.firstInputOfCurrent);
    }
  }
  // The last case has left the lesson empty, so there is nothing to delete. This check relies on
  // that case staying at the end of the table.
  EXPECT_FALSE(m_editor.DeletePattern());
}

TEST_F(LessonEditorTest, SelectPatternOutsideTheLessonChangesNothing) {
  FillCurrent(3);
  m_editor.GetCurrentLesson()->SetCurrentPattern(1);
  // SelectPattern counts patterns from 1 while SetCurrentPattern uses an index from 0. With three
  // patterns the numbers 0 and 4 are out of range, and number 3 below selects index 2.
  m_editor.SelectPattern(0);
  m_editor.SelectPattern(4);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetCurrentPattern(), 1);
  // A refused number must not refresh the window either.
  EXPECT_EQ(m_view.updates, 0);
  m_editor.SelectPattern(3);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetCurrentPattern(), 2);
  EXPECT_EQ(m_view.updates, 1);
}

TEST_F(LessonEditorTest, PerValueSettersCheckThePatternAndColumn) {
  // Without patterns there is no current one to write to, so the setters fail although column 0
  // exists.
  FillCurrent(0);
  EXPECT_FALSE(m_editor.SetPatternInput(0, 1.0));
  EXPECT_FALSE(m_editor.SetPatternOutput(0, 1.0));
  FillCurrent(2);
  m_editor.GetCurrentLesson()->SetCurrentPattern(1);
  // The lesson has ten columns with the indices 0 to 9, so 9 is the last valid one and 10 the
  // first to be refused.
  EXPECT_TRUE(m_editor.SetPatternInput(9, 2.5));
  EXPECT_FALSE(m_editor.SetPatternInput(10, 2.5));
  EXPECT_TRUE(m_editor.SetPatternOutput(0, -1.0));
  // The values are read from pattern 1, the current one, since the setters take a column but no
  // pattern.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetPattern(1)->GetInput(9), 2.5);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetPattern(1)->GetOutput(0), -1.0);

  EXPECT_TRUE(m_editor.SetLessonInputName(2, "speed"));
  EXPECT_FALSE(m_editor.SetLessonInputName(10, "x"));
  EXPECT_TRUE(m_editor.SetLessonOutputName(9, "result"));
  EXPECT_FALSE(m_editor.SetLessonOutputName(10, "x"));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetNames().GetInputName(2), "speed");
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetNames().GetOutputName(9), "result");
}

//===----------------------------------------------------------------------===//
// Editing state, refresh and title
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorTest, ControlStatesFollowTheEditingState) {
  // This is the state of an editor that is not running and not in manual mode. The spin control
  // for the net error lesson is then off, because the number follows the selection.
  SLessonEditorControlStates enabled = m_editor.GetControlStates(false);
  EXPECT_TRUE(enabled.editControls);
  EXPECT_TRUE(enabled.outputCountControls);
  EXPECT_TRUE(enabled.thinkOnLessonButtons);
  EXPECT_TRUE(enabled.setManuallyCheckBox);
  EXPECT_FALSE(enabled.netErrLessonSpin);
  EXPECT_TRUE(enabled.lessonFileCommands);
  EXPECT_EQ(enabled.inputGridFixedRows, 1);
  EXPECT_EQ(enabled.outputGridFixedRows, 1);
  // While editing is on, passing true takes the fixed rows of both grids from 1 to 0.
  EXPECT_EQ(m_editor.GetControlStates(true).inputGridFixedRows, 0);
  EXPECT_EQ(m_editor.GetControlStates(true).outputGridFixedRows, 0);

  m_editor.SetOutputDataSwitch(false);
  // Switching output data off disables the output count controls and gives the output grid two
  // fixed rows, even with the argument that otherwise means none.
  EXPECT_FALSE(m_editor.GetControlStates(true).outputCountControls);
  EXPECT_EQ(m_editor.GetControlStates(true).outputGridFixedRows, 2);
  m_editor.SetOutputDataSwitch(true);

  m_editor.SetNetErrLessonManually(true);
  // The calls above may have updated the controls already, so just the increase caused by
  // DisableEditing is tested.
  int before = m_view.controlUpdates;
  m_editor.DisableEditing();
  EXPECT_GT(m_view.controlUpdates, before);
  EXPECT_FALSE(m_editor.IsEditingEnabled());
  SLessonEditorControlStates run = m_editor.GetControlStates(false);
  EXPECT_FALSE(run.editControls);
  EXPECT_FALSE(run.outputCountControls);
  EXPECT_FALSE(run.thinkOnLessonButtons);
  EXPECT_FALSE(run.lessonFileCommands);
  // The choice of the net error lesson stays available while editing is disabled, unlike the
  // lesson contents and the file commands.
  EXPECT_TRUE(run.setManuallyCheckBox);
  EXPECT_TRUE(run.netErrLessonSpin);
  EXPECT_EQ(run.inputGridFixedRows, 2);
  EXPECT_EQ(run.outputGridFixedRows, 2);

  // Capturing the best net locks that choice too. After EnableEditing it is available again
  // although this flag is still set, so the lock applies while editing is disabled.
  m_host.captureBestNet = true;
  run = m_editor.GetControlStates(false);
  EXPECT_FALSE(run.setManuallyCheckBox);
  EXPECT_FALSE(run.netErrLessonSpin);

  m_editor.EnableEditing();
  EXPECT_TRUE(m_editor.IsEditingEnabled());
  EXPECT_TRUE(m_editor.GetControlStates(false).netErrLessonSpin);
  EXPECT_TRUE(m_editor.GetControlStates(false).setManuallyCheckBox);
}

TEST_F(LessonEditorTest, AutoThinkDisablesTheThinkOnLessonButtons) {
  m_editor.BeginAutoThink();
  EXPECT_TRUE(m_editor.IsAutoThink());
  // The edits in the window are taken over before auto think starts, so it does not work on older
  // values than the user sees.
  EXPECT_EQ(m_view.commits, 1);
  EXPECT_FALSE(m_editor.GetControlStates(false).thinkOnLessonButtons);
  m_editor.EndAutoThink();
  EXPECT_FALSE(m_editor.IsAutoThink());
  EXPECT_TRUE(m_editor.GetControlStates(false).thinkOnLessonButtons);

  // A run that switches editing off first takes what the window holds.
  m_editor.DisableEditing();
  EXPECT_EQ(m_view.commits, 2);
  m_editor.BeginAutoThink();
  EXPECT_TRUE(m_editor.IsAutoThink());
  EXPECT_EQ(m_view.commits, 2); // no commit while editing is disabled
}

TEST_F(LessonEditorTest, UpdatesOffSuppressRefreshAndCommit) {
  // The window is set to refuse its edits. ApplyEdits still returns true, because with updates off
  // the window is not asked at all.
  m_editor.EnableUpdate(false);
  m_view.commitResult = false;
  EXPECT_TRUE(m_editor.ApplyEdits());
  m_editor.UpdateView();
  m_editor.UpdateTitle();
  // The three counters cannot be negative, so a sum of 0 shows that none of the calls reached the
  // window.
  EXPECT_EQ(m_view.updates + m_view.titles + m_view.commits, 0);
  // Turning updates on refreshes the window and the title once by itself, which makes up for the
  // calls left out before.
  m_editor.EnableUpdate(true);
  EXPECT_EQ(m_view.updates, 1);
  EXPECT_EQ(m_view.titles, 1);
  // Now the window is asked again, and its refusal comes through.
  EXPECT_FALSE(m_editor.ApplyEdits());
}

TEST_F(LessonEditorTest, TitleNamesTheFileAndMarksEncryption) {
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_EQ(m_editor.GetTitleText(), "Lesson Editor: unnamed");
  // A path with a folder is shortened to ".../" and the file name. A name without a folder, as at
  // the end of this test, is shown as it is.
  lesson->SetFilePath("/data/a.kvl");
  EXPECT_EQ(m_editor.GetTitleText(), "Lesson Editor: .../a.kvl");
  lesson->SetEncrypted(true);
  EXPECT_EQ(m_editor.GetTitleText(), "Lesson Editor: .../a.kvl [Encrypted]");
  lesson->SetEncrypted(false);
  lesson->SetFilePath("a.kvl");
  EXPECT_EQ(m_editor.GetTitleText(), "Lesson Editor: a.kvl");
}

TEST_F(LessonEditorTest, RecordingTypeChangeCommitsAndRefreshes) {
  m_editor.SetRecordingType(RT_OUT);
  EXPECT_EQ(m_editor.GetRecordingType(), RT_OUT);
  EXPECT_EQ(m_view.commits, 1);
  // Setting the type that is already set must not commit the edits a second time.
  m_editor.SetRecordingType(RT_OUT);
  EXPECT_EQ(m_view.commits, 1);
}

TEST_F(LessonEditorTest, RecordingDoesNothingBeforeTheWindowExists) {
  // InitWindowState has not been called, so the window does not count as created. With the
  // interval 1 a step would otherwise be due for recording.
  m_editor.SetRecording(true);
  for (int i = 0; i < 3; ++i)
    m_editor.RecordThinkStep();
  EXPECT_EQ(m_editor.GetRecordStepCounter(), 0);
  // The one pattern is the one a new editor starts with.
  EXPECT_EQ(m_editor.GetLessonSize(), 1);
}

//===----------------------------------------------------------------------===//
// Saving
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorTest, SaveLessonWithoutAnyPathFails) {
  CScriptedUiService ui;
  // The lesson has no file path yet, so there is nowhere to save to. This call fails without a
  // question, while SaveLessonNumber opens the chooser in the same situation.
  EXPECT_FALSE(m_editor.SaveLesson(""));
  EXPECT_TRUE(ui.GetQuestions().empty());
}

TEST_F(LessonEditorTest, SaveLessonToAPathWritesAPlainFile) {
  std::string path = m_folder.Path("saved.kvl");
  ASSERT_TRUE(m_editor.SaveLesson(path));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), path);
  Bytes bytes = ReadFileBytes(path);
  // The next line forms begin() + 4, so a shorter file has to stop the test here.
  ASSERT_GE(bytes.size(), 4u);
  // An unencrypted lesson file begins with this four-byte tag.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x5A, 0xA5, 0xA5, 0x5A}));
  EXPECT_EQ(m_view.commits, 1);
  EXPECT_EQ(m_view.titles, 1);

  // A failed commit stops the save.
  m_view.commitResult = false;
  // The lesson is changed so that a save that went ahead in spite of the failed commit would alter
  // the bytes compared below.
  m_editor.GetCurrentLesson()->SetName("changed");
  EXPECT_FALSE(m_editor.SaveLesson(""));
  EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(LessonEditorTest, SaveAsAsksWithTheLessonNumberAndItsFile) {
  m_editor.SetLessonCount(2, false);
  CLesson *second = m_editor.GetLesson(2);
  second->SetFilePath(m_folder.Path("old.kvl"));
  CScriptedUiService ui;
  // An empty answer stands for a cancelled chooser, which makes the call return false.
  ui.QueueFile(std::nullopt);
  EXPECT_FALSE(m_editor.SaveLessonNumberAs(2));
  ASSERT_EQ(ui.GetQuestions().size(), 1u);
  EXPECT_EQ(ui.GetQuestions()[0].kind, CScriptedUiService::SQuestion::saveFile);
  EXPECT_EQ(ui.GetQuestions()[0].caption, "Save Lesson #2 As...");
  // The chooser starts from the lesson's own file: the whole path as the initial name and its
  // folder as the initial folder. The file does not have to exist for that.
  EXPECT_EQ(ui.GetQuestions()[0].initial, m_folder.Path("old.kvl"));
  EXPECT_EQ(ui.GetQuestions()[0].initialFolder, GetPathFolder(m_folder.Path("old.kvl")));

  std::string path = m_folder.Path("new.kvl");
  ui.QueueFile(path);
  EXPECT_TRUE(m_editor.SaveLessonNumberAs(2));
  // After a successful save the lesson belongs to the new file. Reading the file back shows that
  // it is a valid lesson file.
  EXPECT_EQ(second->GetFilePath(), path);
  CLesson read;
  EXPECT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
}

TEST_F(LessonEditorTest, SaveWithoutPathAsksInTheDocumentFolder) {
  CScriptedUiService ui;
  ui.QueueFile(std::nullopt);
  EXPECT_FALSE(m_editor.SaveLessonNumber(1));
  ASSERT_EQ(ui.GetQuestions().size(), 1u);
  // A lesson without a path has no folder of its own, so the chooser opens in the folder the
  // document gives.
  EXPECT_EQ(ui.GetQuestions()[0].initialFolder, "/documents");
  // A lesson number that does not exist is an error of the caller and throws, whereas a cancelled
  // chooser just returns false.
  EXPECT_THROW(m_editor.SaveLessonNumber(2), CInvalidArgException);
}

//===----------------------------------------------------------------------===//
// Loading and appending
//===----------------------------------------------------------------------===//

TEST_F(LessonEditorTest, LoadLessonFileReplacesTheCurrentLesson) {
  auto source = SmallLesson();
  source->SetOutDataDisabled(true);
  std::string path = SaveFile(*source, "small.kvl", "pw");
  // The default password matches the file, so the load needs no question and the test queues no
  // answer.
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  CScriptedUiService ui;
  ASSERT_TRUE(m_editor.LoadLessonFile(path));
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_EQ(lesson->GetName(), "L");
  EXPECT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);
  EXPECT_EQ(lesson->GetFilePath(), path);
  EXPECT_TRUE(lesson->IsEncrypted());
  // The password stays with the lesson together with the encryption flag and the path, so the
  // lesson still matches the file it came from.
  EXPECT_EQ(lesson->GetPassword(), "pw");
  // The file was saved with output data disabled. The editor's switch, which starts on, has to
  // follow the loaded lesson.
  EXPECT_FALSE(m_editor.GetOutputDataSwitch());
  // One load tells the viewer, the window and the title exactly once each.
  EXPECT_EQ(m_host.viewerUpdates, 1);
  EXPECT_EQ(m_view.updates, 1);
  EXPECT_EQ(m_view.titles, 1);
  EXPECT_EQ(ui.GetWaitCursorCount(), 1);
}

TEST_F(LessonEditorTest, RefusedPasswordLeavesTheLessonAndItsFileAlone) {
  // The current lesson was saved to its own file.
  std::string own = m_folder.Path("own.kvl");
  FillCurrent(3);
  ASSERT_TRUE(m_editor.SaveLesson(own));
  auto secret = SmallLesson();
  std::string encrypted = SaveFile(*secret, "secret.kvl", "right");
  Bytes encryptedBytes = ReadFileBytes(encrypted);

  // A cancelled question ends the load quietly. A wrong password opens a box as well, which needs
  // an answer of its own.
  struct Case {
    const char *what;
    std::optional<SPasswordEntry> answer;
    bool box;
  } cases[] = {{"cancelled", std::nullopt, false}, {"wrong", SPasswordEntry{"bad", false}, true}};
  for (Case &c : cases) {
    CScriptedUiService ui;
    ui.QueuePassword(c.answer);
    if (c.box)
      ui.QueueAnswer(IDOK);
    EXPECT_FALSE(m_editor.LoadLessonFile(encrypted)) << c.what;
    CLesson *lesson = m_editor.GetCurrentLesson();
    EXPECT_EQ(lesson->GetSize(), 3) << c.what;
    EXPECT_EQ(lesson->GetInputCount(), 10u) << c.what;
    // The path must not change to the encrypted file. If it did, the next save without a path
    // would write the three patterns of this lesson over that file.
    EXPECT_EQ(lesson->GetFilePath(), own) << c.what;
    EXPECT_FALSE(lesson->IsEncrypted()) << c.what;
  }

  // The menu command behaves the same.
  {
    // The block gives this command its own scripted answers: first the file in the chooser, then a
    // cancelled password question.
    CScriptedUiService ui;
    ui.QueueFile(encrypted);
    ui.QueuePassword(std::nullopt);
    m_editor.LoadCurrentLesson();
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), own);
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 3);
  }

  // A later save writes the lesson's own file and leaves the encrypted one.
  ASSERT_TRUE(m_editor.SaveLesson(""));
  // The comparison of the bytes shows that the save went to the lesson's own file and left the
  // encrypted one untouched.
  EXPECT_EQ(ReadFileBytes(encrypted), encryptedBytes);
  CLesson reread;
  ASSERT_EQ(ReadLessonFile(own, reread), ELessonFileResult::ok);
  EXPECT_EQ(reread.GetSize(), 3);
}

TEST_F(LessonEditorTest, DamagedFileIsReportedAndChangesNothing) {
  FillCurrent(4);
  std::string damaged = m_folder.Path("damaged.kvl");
  ByteBuilder bytes;
  // The record announces five patterns and then ends, so the failure comes after the name and the
  // comment have been read.
  bytes.U32(kLessonFileTagPlain).Str("name").Str("comment").Count(5); // patterns missing
  WriteFileBytes(damaged, bytes.Get());

  EXPECT_FALSE(m_editor.LoadLessonFile(damaged));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 4);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), "");

  CScriptedUiService ui;
  ui.QueueFile(damaged);
  ui.QueueAnswer(IDOK);
  m_editor.LoadCurrentLesson();
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text,
            "Unable to load lesson!\r\nThe file does not seem to be a valid Kelvanor lesson file.");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 4);
  // The name in the damaged file could be read before the error, yet it must not reach the lesson.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetName(), "New Lesson");
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), "");
}

TEST_F(LessonEditorTest, LoadCommandAsksForAFileAndReportsMissingOnes) {
  auto source = SmallLesson();
  std::string path = SaveFile(*source, "small.kvl");
  CScriptedUiService ui;
  // Cancelling the chooser leaves the lesson alone. The single box counted after the next load
  // shows that the cancellation did not open one.
  ui.QueueFile(std::nullopt);
  m_editor.LoadCurrentLesson();
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetInputCount(), 10u);
  ASSERT_EQ(ui.GetQuestions().size(), 1u);
  EXPECT_EQ(ui.GetQuestions()[0].kind, CScriptedUiService::SQuestion::openFile);
  EXPECT_EQ(ui.GetQuestions()[0].caption, "Load Lesson");
  EXPECT_EQ(ui.GetQuestions()[0].initialFolder, "/documents");

  // The chooser returns a path to a file that does not exist. The load then has to report it and
  // must not give the lesson this path.
  ui.QueueFile(m_folder.Path("missing.kvl"));
  ui.QueueAnswer(IDOK);
  m_editor.LoadCurrentLesson();
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Unable to load lesson!\r\nCannot open file.");
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), "");

  ui.QueueFile(path);
  m_editor.LoadCurrentLesson();
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetName(), "L");
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), path);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetCurrentPattern(), 0);
}

TEST_F(LessonEditorTest, OlderFileKeepsTheCurrentOutDataSetting) {
  std::string path = m_folder.Path("older.kvl");
  WriteFileBytes(path, SmallLessonRecord(false, false).Get());
  // A new editor has output data on, so the switch is turned off first. Otherwise the test could
  // not tell a kept setting from the default.
  m_editor.SetOutputDataSwitch(false);
  ASSERT_TRUE(m_editor.LoadLessonFile(path));
  EXPECT_TRUE(m_editor.GetCurrentLesson()->IsOutDataDisabled());
  EXPECT_FALSE(m_editor.GetOutputDataSwitch());
}

// Starts each test with the small lesson of two patterns in the editor, so that appending another
// small lesson gives four.
class LessonEditorAppendTest : public LessonEditorTest {
protected:
  void SetUp() override {
    // The base has to run first, because it attaches the window whose counters are reset below.
    LessonEditorTest::SetUp();
    ASSERT_TRUE(m_editor.LoadLesson(SmallLesson().get(), 1));
    // LoadLesson has refreshed the window. Assigning a new value clears the counters but keeps the
    // object in its place, so the editor's pointer to it stays valid.
    m_view = CFakeView();
  }
};

TEST_F(LessonEditorAppendTest, PlainFileKeepsAnEncryptedLessonEncrypted) {
  CLesson *lesson = m_editor.GetCurrentLesson();
  lesson->SetEncrypted(true);
  lesson->SetPassword("mine");
  lesson->SetFilePath("/somewhere/mine.kvl");
  auto other = SmallLesson();
  std::string path = SaveFile(*other, "plain.kvl");
  ASSERT_TRUE(m_editor.AppendLessonFile(path));
  // Two patterns and two more make four. Just the patterns are taken over; the encryption, the
  // password and the path stay those of the lesson.
  EXPECT_EQ(lesson->GetSize(), 4);
  EXPECT_TRUE(lesson->IsEncrypted());
  EXPECT_EQ(lesson->GetPassword(), "mine");
  EXPECT_EQ(lesson->GetFilePath(), "/somewhere/mine.kvl");
}

TEST_F(LessonEditorAppendTest, EncryptedFileEncryptsAPlainLesson) {
  auto other = SmallLesson();
  std::string path = SaveFile(*other, "secret.kvl", "theirs");
  CScriptedUiService ui;
  ui.QueuePassword(SPasswordEntry{"theirs", false});
  ASSERT_TRUE(m_editor.AppendLessonFile(path));
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_EQ(lesson->GetSize(), 4);
  // Data from an encrypted file must not end up in a plain one, so the lesson takes over the
  // encryption and the password of the file.
  EXPECT_TRUE(lesson->IsEncrypted());
  EXPECT_EQ(lesson->GetPassword(), "theirs");
  // The title shows the encryption mark and so has to be refreshed.
  EXPECT_EQ(m_view.titles, 1);
}

TEST_F(LessonEditorAppendTest, EmptyOrMismatchedFilesChangeNothing) {
  CLesson empty;
  // This lesson has the right columns but no patterns, while the other one has patterns but a
  // second input column that does not fit.
  empty.SetInputCount(1);
  empty.SetOutputCount(2);
  std::string emptyPath = SaveFile(empty, "empty.kvl", "pw");
  CLesson other;
  other.SetInputCount(2);
  other.SetOutputCount(2);
  other.SetSize(3);
  std::string otherPath = SaveFile(other, "other.kvl", "pw");
  CEncryption::GetInstance()->SetDefaultPassword("pw");

  CLesson *lesson = m_editor.GetCurrentLesson();
  // Appending nothing counts as a success. A mismatch and a missing file return false.
  EXPECT_TRUE(m_editor.AppendLessonFile(emptyPath));
  EXPECT_FALSE(m_editor.AppendLessonFile(otherPath));
  EXPECT_FALSE(m_editor.AppendLessonFile(m_folder.Path("missing.kvl")));
  EXPECT_EQ(lesson->GetSize(), 2);
  // Both files are encrypted, but since no pattern was added the lesson must stay plain and
  // without a password.
  EXPECT_FALSE(lesson->IsEncrypted());
  EXPECT_EQ(lesson->GetPassword(), "");
  EXPECT_EQ(m_view.updates, 0);
}

TEST_F(LessonEditorAppendTest, AppendingToAnEmptyLessonSelectsTheFirstPattern) {
  m_editor.GetCurrentLesson()->Clear();
  auto other = SmallLesson();
  std::string path = SaveFile(*other, "plain.kvl");
  ASSERT_TRUE(m_editor.AppendLessonFile(path));
  // An empty lesson has no current pattern. After the append the first of the new patterns is
  // selected, not the last one as with AddPattern.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetCurrentPattern(), 0);
  // Even a lesson without a path does not take the one of the appended file, so a later save
  // cannot overwrite that file by accident.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetFilePath(), "");
}

//===----------------------------------------------------------------------===//
// The editor and the net
//===----------------------------------------------------------------------===//

/// An editor whose document has a net of two inputs and one output.
class LessonEditorNetTest : public LessonEditorTest {
protected:
  void SetUp() override {
    LessonEditorTest::SetUp();
    // The net is empty at this point; the neurons are added after the document already gives it
    // out.
    m_host.net = &m_net;
    m_a = Add(NT_INPUT, "A", 100, 100);
    m_b = Add(NT_INPUT, "B", 200, 100);
    m_o = Add(NT_OUTPUT, "O", 100, 500);
  }
  void TearDown() override {
    // m_net belongs to the derived fixture and is destroyed before the editor in the base. The
    // document must stop giving out its address before that happens.
    m_host.net = nullptr;
    LessonEditorTest::TearDown();
  }

  CNeuron *Add(uint8_t type, const std::string &name, int x, int y) {
    auto *neuron = new CNeuron;
    neuron->m_neuronType = type;
    neuron->m_actFunc = AF_IDENTICAL;
    neuron->m_name = name;
    neuron->m_position = CPoint(x, y);
    // The id has to come from this net, so that neurons added one after the other get different
    // ones.
    neuron->m_id = m_net.GetNextID();
    // The neuron is created with new and not deleted by the fixture. The call is checked with
    // EXPECT, since this function returns a value.
    EXPECT_TRUE(m_net.AddElement(neuron, false));
    return neuron;
  }

  /// Sets the net's values as one think step would have left them.
  void SetNetValues(double a, double b, double o) {
    m_a->SetActivation(a, true);
    m_b->SetActivation(b, true);
    m_o->SetActivation(o, true);
    // The output is set 100 above the activation so that a recorded value tells its source: for o
    // = 9 it is 9 from the activation and 109 from the output. It is set last so that it holds
    // whatever SetActivation does.
    m_o->m_output = o + 100.0;
  }

  CNeuronNet m_net;
  CNeuron *m_a = nullptr;
  CNeuron *m_b = nullptr;
  CNeuron *m_o = nullptr;
};

TEST_F(LessonEditorNetTest, OpeningTheWindowTakesTheNamesOfTheNet) {
  // Opening the window replaces the ten default columns with the neurons of the net, and the
  // lesson still has one pattern afterwards.
  m_editor.InitWindowState();
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_EQ(lesson->GetNames().GetInputNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(lesson->GetNames().GetOutputNames(), (std::vector<std::string>{"O"}));
  EXPECT_EQ(lesson->GetSize(), 1);
  EXPECT_EQ(m_editor.GetRecordingType(), RT_ACT);
  EXPECT_TRUE(m_editor.IsWindowCreated());
  EXPECT_TRUE(m_net.IsStructureValid());
  EXPECT_EQ(m_view.updates, 1);
  EXPECT_EQ(m_view.titles, 1);
}

TEST_F(LessonEditorNetTest, UnsupervisedTeacherTurnsOutputDataOff) {
  // With an unsupervised teacher there is no output to compare with, so opening the window must
  // leave the lesson with its two inputs and no output columns.
  m_host.supervised = false;
  m_editor.InitWindowState();
  CLesson *lesson = m_editor.GetCurrentLesson();
  EXPECT_TRUE(lesson->IsOutDataDisabled());
  EXPECT_FALSE(m_editor.GetOutputDataSwitch());
  EXPECT_EQ(m_editor.GetOutputCountField(), 0);
  EXPECT_EQ(lesson->GetInputCount(), 2u);
  EXPECT_EQ(lesson->GetOutputCount(), 0u);
  EXPECT_EQ(lesson->GetSize(), 1);
}

TEST_F(LessonEditorNetTest, RecordingStoresAPatternEveryIntervalSteps) {
  m_editor.InitWindowState();
  // The pattern from opening the window is removed, so the lesson holds just what is recorded.
  m_editor.GetCurrentLesson()->Clear();
  m_editor.SetRecording(true);
  m_editor.SetRecordInterval(3);
  // A step is stored when the counter stands at a multiple of the interval. From 0 and with the
  // interval 3, steps 1 and 4 of the six are stored, with the inputs {1, -1} and {4, -4}.
  m_editor.ResetRecordStepCounter();
  for (int step = 1; step <= 6; ++step) {
    SetNetValues(step, -step, 10.0 * step);
    m_editor.RecordThinkStep();
  }
  CLesson *lesson = m_editor.GetCurrentLesson();
  ASSERT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetPattern(0)->GetInputs(), (std::vector<double>{1.0, -1.0}));
  EXPECT_EQ(lesson->GetPattern(0)->GetOutputs(), (std::vector<double>{10.0}));
  EXPECT_EQ(lesson->GetPattern(1)->GetInputs(), (std::vector<double>{4.0, -4.0}));
  // The newest recorded pattern becomes the current one.
  EXPECT_EQ(lesson->GetCurrentPattern(), 1);

  // Recording outputs stores the output values.
  m_editor.SetRecordingType(RT_OUT);
  // The reset makes the very next step due, wherever the counter stood.
  m_editor.ResetRecordStepCounter();
  SetNetValues(7.0, 8.0, 9.0);
  m_editor.RecordThinkStep();
  ASSERT_EQ(lesson->GetSize(), 3);
  // The output neuron has the activation 9 and the output 9 + 100, so 109 shows that the recording
  // type was followed.
  EXPECT_EQ(lesson->GetPattern(2)->GetOutputs(), (std::vector<double>{109.0}));

  // Switched off, nothing is recorded.
  m_editor.SetRecording(false);
  // The next step is due again, so just the switched-off recording can keep the pattern out.
  m_editor.ResetRecordStepCounter();
  m_editor.RecordThinkStep();
  EXPECT_EQ(lesson->GetSize(), 3);
}

TEST_F(LessonEditorNetTest, RecordingGoesToTheRecordToLesson) {
  m_editor.InitWindowState();
  m_editor.SetLessonCount(2, false);
  CLesson *second = m_editor.GetLesson(2);
  // With a net in the document a new lesson takes its names. Without one it has no columns.
  EXPECT_EQ(second->GetNames().GetInputNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(second->IsOutDataDisabled());
  m_editor.SetRecordToLessonNumber(2);
  m_editor.SetRecording(true);
  m_editor.RecordThinkStep();
  // The new lesson began without patterns, so this one is the recorded one. The current lesson
  // keeps its single pattern, which shows that recording does not follow the selection.
  EXPECT_EQ(second->GetSize(), 1);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 1);
}

TEST_F(LessonEditorNetTest, AddPatternFromNetRemovesAPatternThatDoesNotFit) {
  CLesson *lesson = m_editor.GetCurrentLesson(); // In 1 .. In 10: not in the net
  lesson->SetCurrentPattern(0);
  // The new pattern cannot be filled, as the columns have no matching neurons. It has to be
  // removed again and the selection put back, or an empty pattern would stay in the lesson.
  EXPECT_FALSE(m_editor.AddPatternFromNet(nullptr, false));
  EXPECT_EQ(lesson->GetSize(), 1);
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);

  // Taking the names from the net makes the columns fit, and the same call then succeeds.
  ASSERT_TRUE(m_editor.NamesFromNet(nullptr));
  SetNetValues(1.0, 2.0, 3.0);
  EXPECT_TRUE(m_editor.AddPatternFromNet(nullptr, false));
  EXPECT_EQ(lesson->GetSize(), 2);
  EXPECT_EQ(lesson->GetCurrentPattern(), 1);
  EXPECT_EQ(lesson->GetPattern(1)->GetInputs(), (std::vector<double>{1.0, 2.0}));
}

TEST_F(LessonEditorNetTest, PatternFromNetFillsTheCurrentPatternOrReports) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_editor.PatternFromNet(nullptr, true));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Lesson not in correct format for net!");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Net Analysis Result");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);

  ASSERT_TRUE(m_editor.NamesFromNet(nullptr));
  CLesson *lesson = m_editor.GetCurrentLesson();
  // Without any pattern there is no current one to fill, so the call has to create it first.
  lesson->Clear();
  SetNetValues(5.0, 6.0, 7.0);
  EXPECT_TRUE(m_editor.PatternFromNet(nullptr, true));
  ASSERT_EQ(lesson->GetSize(), 1);
  EXPECT_EQ(lesson->GetPattern(0)->GetOutputs(), (std::vector<double>{7.0}));
  EXPECT_EQ(ui.GetWaitCursorCount(), 2);
}

TEST_F(LessonEditorNetTest, DuplicateNamesSelectTheNeuronsAndWarn) {
  CNeuron *second = Add(NT_INPUT, "A", 300, 100);
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_editor.NamesFromNet(nullptr));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Input neurons with duplicate names detected!");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Net Analysis Warning");
  // The two input neurons named "A" are expected, and neither B nor O.
  std::vector<CNeuron *> expected = {m_a, second};
  std::vector<CNeuron *> selected = m_host.selected;
  // Both lists are sorted because the order in which the neurons are selected does not matter
  // here.
  std::sort(expected.begin(), expected.end());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, expected);
  // The names are refused as a whole, so the lesson keeps its ten default columns.
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetInputCount(), 10u);

  // Now inputs and outputs both have duplicates, and one box with a combined text replaces two
  // separate ones.
  Add(NT_OUTPUT, "O", 300, 500);
  ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_editor.NamesFromNet(nullptr));
  EXPECT_EQ(ui.GetBoxes()[1].text, "Input and output neurons with duplicate names detected!");
}

TEST_F(LessonEditorNetTest, NewLessonsFromTheCurrentOneBindTheirOwnNames) {
  // A new lesson takes the net's names (A, B / O, P) and is bound to the
  // net; the split and the loaded copy then take the current lesson's names
  // (B, A / P, O), the averaged lesson its output names (P, O). Column "B"
  // must then feed neuron B, not A.
  CNeuron *p = Add(NT_OUTPUT, "P", 200, 500);
  // The reference is used again after lessons have been added, so a growing list must not move the
  // lesson objects.
  CLesson &current = *m_editor.GetCurrentLesson();
  current.Clear();
  current.SetInputCount(2);
  current.SetOutputCount(2);
  // Inputs and outputs are both in the reverse of the net's order. With the same order a binding
  // by position would give the right neurons by chance.
  current.GetNames().SetInputName(0, "B");
  current.GetNames().SetInputName(1, "A");
  current.GetNames().SetOutputName(0, "P");
  current.GetNames().SetOutputName(1, "O");
  current.SetSize(8);
  // The lesson was changed directly, so the count fields of the editor are set to match it.
  m_editor.SetInputCountField(2);
  m_editor.SetOutputCountField(2);

  struct Case {
    const char *what;
    // The lesson is made when the loop reaches the case and not when the table is built, so the
    // three do not disturb one another's lesson numbers.
    std::function<CLesson *()> make;
    std::vector<CNeuron *> inputs, outputs;
  } cases[] = {
      {"split",
       [&] {
         EXPECT_TRUE(SplitLessonOrdered(m_editor, 25));
         return m_editor.GetLesson(m_editor.GetLessonCount());
       },
       {m_b, m_a},
       {p, m_o}},
      {"averaged",
       [&] {
         int index = -1;
         EXPECT_TRUE(CreateInputAverageLesson(m_editor, index, 2));
         // The call returns an index from 0, while lessons are numbered from 1.
         return m_editor.GetLesson(index + 1);
       },
       {m_a, m_b},
       {p, m_o}},
      {"loaded",
       [&] {
         const int n = m_editor.GetLessonCount() + 1;
         // LoadLesson accepts existing numbers only, so the lesson is created first. At that
         // moment it has the names of the net, which the load then replaces.
         m_editor.SetLessonCount(n, false);
         EXPECT_TRUE(m_editor.LoadLesson(&current, n));
         return m_editor.GetLesson(n);
       },
       {m_b, m_a},
       {p, m_o}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CLesson *lesson = c.make();
    ASSERT_NE(lesson, nullptr);
    uint32_t flags = 0;
    ASSERT_TRUE(lesson->SyncWithNet(&m_net, flags, nullptr, LSM_KEEP, LSS_ALL));
    // A lesson that kept the binding from its creation would still give A before B here, although
    // its columns are named B and A.
    EXPECT_EQ(lesson->GetInputNeurons(), c.inputs);
    EXPECT_EQ(lesson->GetOutputNeurons(), c.outputs);
  }
}

TEST_F(LessonEditorNetTest, DeletedLessonsLeaveNoActiveLessonBehind) {
  m_editor.SetLessonCount(2, false);
  uint32_t flags = 0;
  // Binding lesson 2 makes it the active lesson of the net, so the net now holds a pointer to an
  // object the editor owns.
  ASSERT_TRUE(m_editor.GetLesson(2)->SyncWithNet(&m_net, flags, nullptr, LSM_BY_NAME, LSS_ALL));
  EXPECT_EQ(m_net.m_activeLesson, m_editor.GetLesson(2));
  // Deleting the lesson has to clear that pointer as well, or the net would be left with the
  // address of a destroyed object.
  m_editor.SetLessonCount(1, false);
  EXPECT_EQ(m_net.m_activeLesson, nullptr);
  m_net.ResetStructure(false, false); // must not touch the deleted lesson
}

TEST_F(LessonEditorNetTest, UnsyncAllLessonsDropsEveryBinding) {
  m_editor.SetLessonCount(3, false);
  uint32_t flags = 0;
  // Lesson 1 is left out of the binding but checked afterwards, so the call also has to cope with
  // a lesson that was not bound.
  for (int n = 2; n <= 3; ++n)
    ASSERT_TRUE(m_editor.GetLesson(n)->SyncWithNet(&m_net, flags, nullptr, LSM_BY_NAME, LSS_ALL));
  m_editor.UnsyncAllLessons();
  for (int n = 1; n <= 3; ++n)
    EXPECT_FALSE(m_editor.GetLesson(n)->IsSyncedWith(&m_net)) << n;
}

} // namespace

//===----------------------------------------------------------------------===//
// Questions and the editor's lock
//===----------------------------------------------------------------------===//

/// A user who, whenever a box or a question is open, has another thread
/// (a run, a repaint) try to take the editor's lock.
class CLockProbingUi : public CScriptedUiService {
public:
  // Keeps a reference, so the lock has to live longer than this object.
  explicit CLockProbingUi(CLessonEditorLock &lock) : m_lock(lock) {}

  // Each override probes first and then passes the call on to the scripted service, which gives
  // the queued answer. The probe therefore runs at the point where a user would be looking at the
  // question.
  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override {
    Probe("box \"" + text + "\"");
    return CScriptedUiService::MessageBox(text, caption, type);
  }
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override {
    Probe("password question");
    return CScriptedUiService::InputPassword(purpose);
  }
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override {
    Probe("open chooser");
    return CScriptedUiService::ChooseOpenFile(options);
  }
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override {
    Probe("save chooser");
    return CScriptedUiService::ChooseSaveFile(options);
  }

  /// The questions asked, and those asked while the other thread could not
  /// take the lock.
  std::vector<std::string> m_asked;
  // A question is listed here in addition to m_asked, so an empty list means that the lock was
  // free each time.
  std::vector<std::string> m_blocked;

private:
  void Probe(const std::string &what) {
    bool taken = false;
    // The attempt has to come from another thread. On the calling thread, a lock that its owner
    // may take again would look free although it is held.
    std::thread other([this, &taken] {
      // TryLock does not wait. A waiting call would hang here if the lock is held, since the
      // asking thread is itself waiting in join.
      if (m_lock.TryLock()) {
        taken = true;
        m_lock.Unlock();
      }
    });
    // After join the other thread has finished, so the flag can be read without further
    // protection.
    other.join();
    m_asked.push_back(what);
    if (!taken)
      m_blocked.push_back(what);
  }

  CLessonEditorLock &m_lock;
};

TEST_F(LessonEditorNetTest, QuestionsComeWhileAnotherThreadCanTakeTheLock) {
  Add(NT_INPUT, "A", 300, 100); // a second "A": the duplicate-names box
  auto secret = SmallLesson();
  const std::string encrypted = SaveFile(*secret, "secret.kvl", "right");
  const std::string damaged = m_folder.Path("damaged.kvl");
  // Three bytes are not even enough for the four-byte tag at the start of a lesson file.
  WriteFileBytes(damaged, Bytes{1, 2, 3});
  struct SCase {
    const char *what;
    std::function<void(CScriptedUiService &)> answers;
    std::function<void(CLessonEditor &)> action;
    // Boxes count as questions too: a wrong password gives the password question and the box about
    // it, so 2.
    size_t questions;
  };
  // The cases run in this order on one editor, so each starts with the lesson the one before has
  // left. In the window case the caller already holds the lock when the names are taken, and it
  // has to be free during the box all the same.
  const SCase cases[] = {
      {"names from the net", [](CScriptedUiService &ui) { ui.QueueAnswer(IDOK); },
       [](CLessonEditor &e) { e.NamesFromNet(nullptr); }, 1},
      {"names from the net while opening the window (lock held around it)",
       [](CScriptedUiService &ui) { ui.QueueAnswer(IDOK); },
       [](CLessonEditor &e) { e.InitWindowState(); }, 1},
      {"a pattern that does not fit the net",
       [](CScriptedUiService &ui) { ui.QueueAnswer(IDOK); },
       [](CLessonEditor &e) { e.PatternFromNet(nullptr, true); }, 1},
      {"the password of a lesson file",
       [](CScriptedUiService &ui) { ui.QueuePassword(SPasswordEntry{"right", false}); },
       [&](CLessonEditor &e) { EXPECT_TRUE(e.LoadLessonFile(encrypted)); }, 1},
      {"a wrong password",
       [](CScriptedUiService &ui) {
         // The password is asked for first and the box follows, so both answers have to be there
         // before the action starts.
         ui.QueuePassword(SPasswordEntry{"wrong", false});
         ui.QueueAnswer(IDOK);
       },
       [&](CLessonEditor &e) { EXPECT_FALSE(e.AppendLessonFile(encrypted)); }, 2},
      {"loading through the chooser",
       [&](CScriptedUiService &ui) {
         ui.QueueFile(encrypted);
         ui.QueuePassword(SPasswordEntry{"right", false});
       },
       [](CLessonEditor &e) { e.LoadCurrentLesson(); }, 2},
      {"a damaged file through the chooser",
       [&](CScriptedUiService &ui) {
         ui.QueueFile(damaged);
         ui.QueueAnswer(IDOK);
       },
       [](CLessonEditor &e) { e.LoadCurrentLesson(); }, 2},
      {"saving under a new name",
       [&](CScriptedUiService &ui) { ui.QueueFile(m_folder.Path("saved.kvl")); },
       [](CLessonEditor &e) { EXPECT_TRUE(e.SaveLessonNumberAs(1)); }, 1},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A new service for each case starts with empty lists and without leftover answers.
    CLockProbingUi ui(m_editor.GetLock());
    c.answers(ui);
    c.action(m_editor);
    // Without this count a case that asked nothing would pass, because then nothing could have
    // been blocked.
    EXPECT_EQ(ui.m_asked.size(), c.questions);
    // front() is evaluated just when the check fails, and then the list has at least one entry.
    EXPECT_TRUE(ui.m_blocked.empty()) << ui.m_blocked.front();
  }
}
