// The scripted elements' settings dialog offscreen on the real engine: what
// it shows and enables, the file chooser, OK with a file that compiles, one
// that does not (the box, the dialog stays open) and during a run, Cancel;
// and "Scripted Elements..." in the wired main window.

#include "app/scripting/ScriptedElementsDlg.h"

#include "app/common/CommandIds.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptWindows.h"
#include "scripting/ScriptedElements.h"
#include "support/ScriptedUiService.h"
#include "tests/app/frame/WiredFrame.h"
#include "tests/qtsupport/QtTestSupport.h"
#include "training/TeachRunState.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "tests/qtsupport/ChildWidget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

/// The trace window, recorded.
class CTraceRecorder : public IScriptWindows {
public:
  // The flag is ignored, so m_shown counts calls, whether they ask to show the window or to hide
  // it.
  void ShowTraceWindow(bool) override { ++m_shown; }
  // Joins the pieces with nothing between them, which lets a test compare the recorded text from
  // its very first character.
  void AppendTrace(const std::string &text) override { m_trace += text; }
  void ClearTrace() override { m_trace.clear(); }
  void UpdateScriptCombo() override {}
  void EnableScreenUpdate() override {}
  std::string m_trace;
  int m_shown = 0;
};

// Each test gets its own CScriptedElements, wired to the shared script engine and to the recorder,
// so nothing here touches the object behind GetScriptedElements(). The elements hold a pointer to
// m_trace and are declared after it, which means they are destroyed first.
class ScriptedElementsDlgTest : public ::testing::Test {
protected:
  ScriptedElementsDlgTest() {
    GetScriptEngine().Initialize();
    m_elements.SetHost(&GetScriptEngine());
    m_elements.SetWindows(&m_trace);
    m_good = m_folder.Path() + "/elements.as";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a test compiles it.
    std::ofstream(m_good) << "double CalculateNetError(double sum, uint count) { return sum; }\n";
    m_broken = m_folder.Path() + "/broken.as";
    // The same function with an empty return where a double is due: the file exists and can be
    // read, so only compiling it fails.
    std::ofstream(m_broken) << "double CalculateNetError(double sum, uint count) { return ; }\n";
  }
  // Runs before the members are destroyed, so the elements let go of the engine while the recorder
  // they report to still exists.
  ~ScriptedElementsDlgTest() override { m_elements.SetHost(nullptr); }

  CTempFolder m_folder;
  CScriptedUiService m_ui;
  CTraceRecorder m_trace;
  CScriptedElements m_elements;
  std::string m_good;
  std::string m_broken;
};

TEST_F(ScriptedElementsDlgTest, ShowsTheSettingsAndTheButtonFollowsTheBox) {
  m_elements.m_path = m_good;
  m_elements.m_enabled = false;
  CScriptedElementsDlg dialog(m_elements, "/scripts");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Scripted Elements Settings");
  auto *enable = Child<QCheckBox>(&dialog, "enable");
  auto *select = Child<QPushButton>(&dialog, "select");
  auto *path = Child<QLabel>(&dialog, "path");
  EXPECT_EQ(enable->text(), "Enable Scripted Elements");
  EXPECT_EQ(select->text(), "Select Scripted Elements File...");
  EXPECT_FALSE(enable->isChecked());
  EXPECT_EQ(path->text().toStdString(), m_good);
  EXPECT_FALSE(select->isEnabled());
  EXPECT_FALSE(path->isEnabled());
  CheckWindowLook(&dialog, "231_scripted_elements_off.png");
  // The box was built unchecked from m_enabled, so this click switches it on. Button and label
  // follow at once, without OK.
  enable->click();
  EXPECT_TRUE(select->isEnabled());
  EXPECT_TRUE(path->isEnabled());
  CheckWindowLook(&dialog, "231_scripted_elements.png");
}

// Three choosers in a row: cancelled, answered with m_good, cancelled again. With no path yet, the
// first starts in the dialog's script folder with no name. The third splits the shown path into
// folder and file name, and cancelling it leaves the earlier choice shown.
TEST_F(ScriptedElementsDlgTest, TheChooserStartsAtThePathAndItsChoiceIsShown) {
  m_elements.m_enabled = true;
  m_elements.m_path.clear();
  CScriptedElementsDlg dialog(m_elements, "/scripts");
  m_ui.QueueFile(std::nullopt);
  dialog.OnSelectFile();
  m_ui.QueueFile(m_good);
  dialog.OnSelectFile();
  m_ui.QueueFile(std::nullopt);
  dialog.OnSelectFile();
  const auto questions = m_ui.GetQuestions();
  // Ends the test here on a wrong count, because the lines below index into the list.
  ASSERT_EQ(questions.size(), 3u);
  EXPECT_EQ(questions[0].caption, "Execute Script");
  EXPECT_EQ(questions[0].initialFolder, "/scripts");
  EXPECT_EQ(questions[0].initial, "");
  EXPECT_EQ(questions[2].initialFolder, m_folder.Path());
  EXPECT_EQ(questions[2].initial, "elements.as");
  EXPECT_EQ(dialog.GetShownPath(), m_good);
  EXPECT_EQ(Child<QLabel>(&dialog, "path")->text().toStdString(), m_good);
  EXPECT_EQ(m_elements.m_path, "") << "taken only by OK";
}

TEST_F(ScriptedElementsDlgTest, OkCompilesWhenSwitchedOnAndStaysOpenWhenItFails) {
  m_elements.m_enabled = false;
  m_elements.m_path = m_broken;
  {
    CScriptedElementsDlg dialog(m_elements, "/scripts");
    dialog.show();
    Child<QCheckBox>(&dialog, "enable")->click();
    // Queued before accept(), since the error box is asked and answered inside that call.
    m_ui.QueueAnswer(IDOK);
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "stays open";
    ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
    EXPECT_EQ(m_ui.GetBoxes()[0].text,
              "Unable to compile scripted elements file.\r\nSee Script Trace window for details.");
    EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
    EXPECT_EQ(m_ui.GetBoxes()[0].type, unsigned(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(m_elements.m_enabled) << "the switch is taken all the same";
    // rfind with position 0 can match only at the start, so this is a "begins with" check: 0 on a
    // match, npos otherwise.
    EXPECT_EQ(m_trace.m_trace.rfind("Errors in compiling scripted elements:\n", 0), 0u)
        << m_trace.m_trace;

    // The same dialog goes on with a good file. No box answer is queued this time, as OK is
    // expected to close it without a message.
    m_ui.QueueFile(m_good);
    dialog.OnSelectFile();
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(m_elements.m_path, m_good);
  EXPECT_TRUE(m_elements.m_enabled);
  // The path and switch alone would not show that the file was compiled; finding its
  // CalculateNetError does.
  EXPECT_TRUE(m_elements.HasNetErrorFunction());

  // Switched off, nothing is compiled and the dialog closes.
  CScriptedElementsDlg off(m_elements, "/scripts");
  off.show();
  // The first dialog left m_enabled true, so this box starts checked and the click switches it
  // off.
  Child<QCheckBox>(&off, "enable")->click();
  // The broken file makes the point: had OK compiled it, the error would have kept the dialog open
  // as above.
  m_ui.QueueFile(m_broken);
  off.OnSelectFile();
  off.accept();
  EXPECT_EQ(off.result(), QDialog::Accepted);
  EXPECT_FALSE(m_elements.m_enabled);
  EXPECT_EQ(m_elements.m_path, m_broken);
}

TEST_F(ScriptedElementsDlgTest, DuringARunOkChangesNothingAndCancelNeverDoes) {
  m_elements.m_enabled = false;
  m_elements.m_path = m_good;
  CScriptedElementsDlg dialog(m_elements, "/scripts");
  dialog.show();
  Child<QCheckBox>(&dialog, "enable")->click();
  // With both flags false the dialog takes a run to be under way. They are globals, not part of
  // the fixture.
  g_thinkDisabled.store(false);
  g_thinkThreadIdle.store(false);
  m_ui.QueueAnswer(IDOK);
  dialog.accept();
  // Set back before the first check: a failing ASSERT leaves the test at once, and later tests in
  // the process would still see a run.
  g_thinkThreadIdle.store(true);
  g_thinkDisabled.store(true);
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, kScriptedElementsBusyText);
  // Unlike after a failed compile, even the switch is not taken.
  EXPECT_FALSE(m_elements.m_enabled);
  EXPECT_FALSE(m_elements.HasNetErrorFunction());
  dialog.reject();
  EXPECT_FALSE(m_elements.m_enabled);
  EXPECT_EQ(m_elements.m_path, m_good);
}

// The main window works on the shared elements, so the test copies their switch and path first and
// puts them back once the frame is gone.
TEST(ScriptedElementsCommandTest, TheMainWindowOpensTheDialogWhenIdleAndMarksTheSwitch) {
  CScriptedElements &elements = GetScriptedElements();
  const bool enabled = elements.m_enabled;
  const std::string path = elements.m_path;
  {
    SWiredFrame wired;
    CCommandRouter &router = wired.frame->Router();
    elements.m_enabled = true;
    SCommandState state = router.Update(cmd::kScriptedElements);
    EXPECT_TRUE(state.enabled);
    // Compared with a filled optional, so a command that reports no check state at all fails as
    // well.
    EXPECT_EQ(state.checked, std::optional<bool>(true));
    elements.m_enabled = false;
    EXPECT_EQ(router.Update(cmd::kScriptedElements).checked, std::optional<bool>(false));
    g_scriptIdle.store(false);
    EXPECT_FALSE(router.Update(cmd::kScriptedElements).enabled) << "not while a script runs";
    g_scriptIdle.store(true);

    std::string title;
    // Set up before the command runs, because this callback is what closes the dialog that the
    // command opens.
    AnswerNextDialog([&title](QWidget *dialog) {
      title = dialog->windowTitle().toStdString();
      static_cast<QDialog *>(dialog)->reject();
    });
    ASSERT_TRUE(wired.frame->RunCommand(cmd::kScriptedElements));
    EXPECT_EQ(title, "Scripted Elements Settings");
  }
  elements.m_enabled = enabled;
  elements.m_path = path;
}

} // namespace
