// The lesson editor window when memory runs short: a command that cannot
// get its memory ends with "Insufficient Memory!" and leaves the lesson as
// it was, and the window goes on.

#include "tests/app/AppTestSupport.h"

#include "app/lessons/LessonEditorDlg.h"
#include "document/RunControlSupport.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/AllocationFault.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>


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

} // namespace
