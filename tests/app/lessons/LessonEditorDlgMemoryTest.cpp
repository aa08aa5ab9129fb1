// The lesson editor window when memory or the disk runs short: a command
// that cannot get its memory ends with "Insufficient Memory!" and leaves the
// lesson as it was, the window goes on, and a save or export that fails
// says why.

#include "tests/app/AppTestSupport.h"

#include "app/lessons/LessonEditorDlg.h"
#include "document/RunControlSupport.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/AllocationFault.h"
#include "support/FileSizeLimit.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace doctest;

namespace {

class LessonEditorDlgMemoryTest : public RunControlTest {
protected:
  LessonEditorDlgMemoryTest() {
    m_dlg = std::make_unique<CLessonEditorDlg>(Editor(), &Doc());
    m_dlg->m_showHint = [](int) {};
    m_dlg->InitWindow();
    m_dlg->show();
  }
  ~LessonEditorDlgMemoryTest() override { m_dlg.reset(); }

  CLessonEditor &Editor() { return Doc().LessonEditor(); }
  CLesson &Current() { return *Editor().GetCurrentLesson(); }
  template <class T> T *Child(const char *name) {
    T *child = m_dlg->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  /// The current lesson's record as its file holds it.
  std::vector<uint8_t> Record() {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    Current().Serialize(ar);
    ar.Close();
    return file.GetData();
  }
  /// Types \p count into the input count field and clicks its Apply.
  void ApplyInputs(const char *count) {
    Child<QLineEdit>("inputCount")->setText(count);
    Child<QPushButton>("applyInputs")->click();
  }

  std::unique_ptr<CLessonEditorDlg> m_dlg;
};

TEST_F(LessonEditorDlgMemoryTest, ACountChangeThatRunsOutOfMemoryEndsWithTheBoxAndChangesNothing) {
  runtest::FillLesson(Current(), 20, 2, 300);
  Current().SetCurrentPattern(0);
  m_dlg->UpdateView();
  const std::vector<uint8_t> before = Record();

  // The room for 2000 inputs runs out half way through the patterns.
  m_ui.QueueAnswer(IDOK);
  {
    CAllocationFault fault(150, 2000 * sizeof(double), true);
    ApplyInputs("2000");
  }
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Insufficient Memory!");
  EXPECT_EQ(Record(), before);
  EXPECT_EQ(Current().GetInputCount(), 20u);
  EXPECT_EQ(Child<QLineEdit>("inputCount")->text(), "20");

  // The window goes on: with the memory there, the same command works.
  ApplyInputs("2000");
  EXPECT_EQ(Current().GetPattern(299)->GetInputCount(), 2000u);
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
}

TEST_F(LessonEditorDlgMemoryTest, ASaveThatFailsSaysWhyAndKeepsTheOldFile) {
  runtest::FillLesson(Current(), 20, 2, 300);
  m_dlg->UpdateView();
  QAction *save = m_dlg->GetMenuAction(CLessonEditorDlg::ID_SAVE_LESSON);
  ASSERT_NE(save, nullptr);

  // A folder that is not there.
  const std::string missing = (m_folder / "missing" / "lesson.kvl").string();
  Current().SetFilePath(missing);
  m_ui.QueueAnswer(IDOK);
  save->trigger();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to save lesson file " + missing +
                                         " : file not found (No such file or directory)");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");

  // A disk that fills up half way: the old file stays as it was.
  const std::string path = (m_folder / "lesson.kvl").string();
  Current().SetFilePath(path);
  save->trigger();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u); // saved without a word
  std::ifstream saved(path, std::ios::binary);
  const std::string old((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  Current().GetPattern(5)->SetInput(0, 42.0); // not the pattern the window shows
  m_ui.QueueAnswer(IDOK);
  {
    CFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.IsActive());
    save->trigger();
  }
  ASSERT_EQ(m_ui.GetBoxes().size(), 2u);
  EXPECT_EQ(m_ui.GetBoxes()[1].text,
            "Unable to save lesson file " + path + " : file error (File too large)");
  std::ifstream kept(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
            old);
  EXPECT_TRUE(Editor().IsLessonModified(1));

  // Save All Lessons says so too, and stops there.
  Editor().SetLessonCount(2, false);
  Editor().GetLesson(2)->SetFilePath((m_folder / "second.kvl").string());
  Current().SetFilePath(missing);
  m_ui.QueueAnswer(IDOK);
  m_dlg->GetMenuAction(CLessonEditorDlg::ID_SAVE_ALL_LESSONS)->trigger();
  ASSERT_EQ(m_ui.GetBoxes().size(), 3u);
  EXPECT_EQ(m_ui.GetBoxes()[2].text, "Unable to save lesson file " + missing +
                                         " : file not found (No such file or directory)");
  EXPECT_FALSE(std::filesystem::exists(m_folder / "second.kvl"));
}

TEST_F(LessonEditorDlgMemoryTest, AFailedCsvExportNamesItsReason) {
  runtest::FillLesson(Current(), 2, 1, 3);
  m_dlg->UpdateView();
  const std::string missing = (m_folder / "missing" / "lesson.csv").string();
  m_ui.QueueFile(missing);
  AnswerNextDialog([](QWidget *dialog) { dialog->findChild<QPushButton *>("ok")->click(); });
  m_ui.QueueAnswer(IDOK);
  m_dlg->OnExportLesson();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unknown Error!\r\n\r\nThe file could not be created: file "
                                     "not found (No such file or directory)");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error on writing file");
}

} // namespace
