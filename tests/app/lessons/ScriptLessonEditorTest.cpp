// Scripts drive the lesson editor window of the wired main window on the
// real engine: the window opens for the first lesson command and shows what
// the commands did, also what they did while its updating was switched off;
// a refused command ends the script without a box.

#include "qtcommon/MessagePump.h"
#include "support/HangBound.h"
#include "app/frame/ViewerWindows.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/StringHistory.h"
#include "support/ScriptedUiService.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test runs one script through the wired frame and then reads the outcome from two places:
// the trace window's text and the lesson editor's child widgets, looked up by object name. Run
// writes the script file, starts it and waits with Qt's event loop turning until the engine is
// idle and its closing message is in the trace. The pump passes messages from the document's
// channel to the frame, and m_ui records message boxes, so that a test can assert there were none.
class ScriptLessonEditorTest : public ::testing::Test {
protected:
  ScriptLessonEditorTest() {
    GetScriptEngine().Initialize();
    m_folder = m_wired.folders.temp.Path() + "/scripts";
    fs::create_directories(m_folder);
    m_pump = std::make_unique<CMessagePump>(
        m_wired.doc.GetChannel(), [this](SAppMessage &m) { m_wired.frame->HandleMessage(m); });
    m_wired.frame->show();
  }
  ~ScriptLessonEditorTest() override {
    // A script can still be running here, for instance after the wait in Run timed out; it is
    // ended before the objects it works with go away.
    if (!g_scriptIdle.load())
      GetScriptEngine().AbortScript(SAR_USER, std::string());
    // The wiring goes before the pump, and both go while m_wired still holds the frame, because
    // the pump's handler calls into that frame.
    m_wired.wiring.reset();
    m_pump.reset();
  }

  /// Runs \p body as main's body through the script runs of the frame and
  /// waits for its end; the trace window's text.
  std::string Run(const std::string &body) {
    const std::string path = m_folder + "/lessons.as";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the script runs open it.
    std::ofstream(path, std::ios::binary) << "void main()\n{\n" << body << "\n}\n";
    EXPECT_TRUE(m_wired.wiring->ScriptRuns().ExecuteScript(path));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
          // Idle alone is not enough: the flag says nothing about whether the closing message has
          // reached the trace window yet.
          return g_scriptIdle.load() &&
                 TraceText().find("Kelvanor Script Engine Message") != std::string::npos;
        },
        kHangBoundMs));
    return TraceText();
  }
  std::string TraceText() {
    // Run polls this while the window may not exist yet; the empty text then simply fails the
    // search.
    CTraceDlg *trace = m_wired.wiring->ScriptWindows().GetTraceWindow();
    return trace ? trace->Text() : std::string();
  }
  QWidget *Window() { return m_wired.wiring->Viewers().GetLessonEditorWindow(); }
  template <class T> T *Child(const char *name) {
    T *child = Window() ? Window()->findChild<T *>(name) : nullptr;
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  std::string Cell(const char *grid, int row, int column) {
    QTableWidgetItem *item = Child<QTableWidget>(grid)->item(row, column);
    return item ? item->text().toStdString() : std::string();
  }

  // Declared before m_wired, so it exists before the frame is built and is destroyed after it.
  CScriptedUiService m_ui;
  SWiredFrame m_wired;
  std::string m_folder;
  std::unique_ptr<CMessagePump> m_pump;
};

TEST_F(ScriptLessonEditorTest, TheWindowShowsWhatTheCommandsDid) {
  ASSERT_EQ(Window(), nullptr);
  const std::string trace = Run(R"(
  SetLessonCount(2);
  SelectLesson(2);
  SetLessonInputCount(3);
  SetLessonOutputCount(1);
  SetLessonSize(2);
  SetLessonInputName(1, "alpha");
  SelectPattern(2);
  SetPatternInput(2, 4.5);
  SetPatternOutput(1, -1.25);
  SetLessonName("from a script");
  EnableLessonEditorUpdate(false);
  SetPatternInput(3, 6.25);
  SetLessonOutputName(1, "omega");
  EnableLessonEditorUpdate(true);
)");
  EXPECT_NE(trace.find("No Errors."), std::string::npos) << trace;
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Cell("inputGrid", 0, 0), "alpha");
  // Script numbers start at 1, grid columns at 0, and row 0 holds the names. Input 2 of the
  // selected pattern is therefore row 1, column 1.
  EXPECT_EQ(Cell("inputGrid", 1, 1), "4.5");
  EXPECT_EQ(Cell("inputGrid", 1, 2), "6.25");
  EXPECT_EQ(Cell("outputGrid", 0, 0), "omega");
  EXPECT_EQ(Cell("outputGrid", 1, 0), "-1.25");
  EXPECT_EQ(Child<QLineEdit>("lessonName")->text(), "from a script");
  EXPECT_EQ(Child<QLineEdit>("patternNumber")->text(), "2");
  EXPECT_EQ(Child<QLabel>("currentLessonText")->text(), "2");
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  // Optional: a path in this environment variable saves a picture of the window; the test's result
  // does not depend on it.
  const char *picture = std::getenv("KV_SCRIPT_LESSON_EDITOR_PNG");
  if (picture)
    Window()->grab().save(picture);
}

TEST_F(ScriptLessonEditorTest, ARefusedCommandEndsTheScriptWithoutABox) {
  const std::string trace = Run("SelectLesson(3);\nTrace(\"not reached\");");
  EXPECT_NE(trace.find("Details: Access to active lesson: The requested lesson number 3 is not "
                       "available!\r\nNumber of lessons in Lesson Editor: 1\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("not reached"), std::string::npos);
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  ASSERT_NE(Window(), nullptr) << "the command showed the lesson editor first";
}

} // namespace
