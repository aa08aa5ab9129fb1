//===- DebuggerAppTest.cpp - The script debugger program ------------------===//
//
// The application object with its main window (offscreen), its data folder
// and runtime folder of the test's own, a scripted user and, where a test
// needs one, a scripted main program on the real socket.
//
//===----------------------------------------------------------------------===//

#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "support/HangBound.h"

#include "debugger/frame/DebuggerProfile.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/link/DebuggerLink.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "platform/MessageChannel.h"
#include "support/RuntimeFolder.h"
#include "support/ScriptedUiService.h"
#include "support/TempFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"
#include "tests/debugger/ScriptedMainProgram.h"
#include "tests/qtsupport/ChildWidget.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace dbgtest;
namespace fs = std::filesystem;

// Runs the whole debugger application as a user would and looks at its documents, panes, message
// boxes and settings file. A test prepares files and queued answers, calls Start(), then runs
// commands through the application or the menu actions. Answers must be queued before the step
// that asks for them. Where a link is needed, m_main plays the main program, and WaitFor() keeps
// the event loop going until its effects reach the window. The last test checks the stored profile
// values alone, without the fixture.
class DebuggerAppTest : public ::testing::Test {
protected:
  DebuggerAppTest()
      : m_dataHome("XDG_DATA_HOME", m_temp.Path() + "/data"),
        m_oldFolder(fs::current_path()) {
    // This global outlives each test, and loading settings can switch it on, so it is set back
    // before the next start.
    g_showLineNumbers = false;
  }
  ~DebuggerAppTest() override {
    // The application goes first, while the folder it ran in is still current and the scripted
    // services it uses still exist.
    m_app.reset();
    fs::current_path(m_oldFolder);
  }

  /// Starts the program with \p arguments.
  bool Start(const std::vector<std::string> &arguments = {}) {
    // The new application is built before the assignment destroys the old one, so a second Start()
    // in a test has both alive for a moment. m_app stays set even when InitInstance fails.
    m_app = std::make_unique<CKelvanorScriptDebuggerApp>();
    return m_app->InitInstance(arguments);
  }
  /// Runs the event loop until \p condition holds (or \p seconds passed).
  bool WaitFor(const std::function<bool()> &condition, double seconds = kHangBoundSeconds) {
    // Events are processed between checks; without that, Qt timers and queued events would not run
    // and the window would never change during the wait.
    return WaitUntil(condition, seconds, [] { QApplication::processEvents(); });
  }
  // Needs a Start() before it, since m_app is null until then.
  CMainFrame &Frame() { return *m_app->GetMainFrame(); }
  std::string SettingsPath() const {
    // Lies below the XDG_DATA_HOME that the constructor sets, so a test can put a settings file
    // here before the program starts and read back what it wrote.
    return m_temp.Path() + "/data/KelvanorScriptDebugger/Config/Settings.cfg";
  }

  // Must stay declared before m_dataHome, whose initialiser uses this folder's path: members are
  // initialised in declaration order.
  CTempFolder m_temp;
  CEnvironmentVariable m_dataHome;
  fs::path m_oldFolder;
  CRuntimeFolder m_runtime;
  CScriptedUiService m_ui;
  CScriptedMainProgram m_main;
  std::unique_ptr<CKelvanorScriptDebuggerApp> m_app;
};

TEST_F(DebuggerAppTest, OpensTheScriptOfTheCommandLineWhereTheUserIs) {
  const fs::path work = fs::path(m_temp.Path()) / "work";
  fs::create_directories(work);
  std::ofstream(work / "rel.as") << "void main() {}\n";
  // The relative argument "rel.as" is resolved against this folder; the document and the recent
  // list must hold the absolute path.
  fs::current_path(work);

  ASSERT_TRUE(Start({"rel.as"}));
  ASSERT_EQ(m_app->Documents().size(), 1u);
  EXPECT_EQ(m_app->Documents()[0]->GetPathName(), (work / "rel.as").string());
  EXPECT_EQ(m_app->Documents()[0]->GetText(), "void main() {}\n");
  // The data folders are made, not entered.
  EXPECT_EQ(fs::current_path(), work);
  EXPECT_TRUE(fs::is_directory(m_temp.Path() + "/data/KelvanorScriptDebugger/Config"));
  EXPECT_EQ(LoadRecentScripts().front(), (work / "rel.as").string());
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_EQ(Frame().windowTitle(), "rel.as - Kelvanor Script Debugger");
}

TEST_F(DebuggerAppTest, WithoutAScriptANewOneIsMadeAndAMissingOneEndsTheStart) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(m_app->Documents().size(), 1u);
  EXPECT_EQ(m_app->Documents()[0]->GetTitle(), "Kelvanor Script1");
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kNew));
  EXPECT_EQ(m_app->Documents()[1]->GetTitle(), "Kelvanor Script2");

  // The error box opens inside Start(), so its answer has to be waiting already.
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Start({m_temp.Path() + "/missing.as"}));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_NE(m_ui.GetBoxes()[0].text.find("missing.as"), std::string::npos);
}

TEST_F(DebuggerAppTest, OpenAsksForAScriptFile) {
  ASSERT_TRUE(Start());
  const std::string path = m_temp.Path() + "/chosen.as";
  std::ofstream(path) << "// chosen";
  m_ui.QueueFile(path);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kOpen));
  ASSERT_EQ(m_app->Documents().size(), 2u);
  EXPECT_EQ(m_app->Documents()[1]->GetText(), "// chosen");
  // An empty answer stands for a cancelled file dialog: the command still counts as carried out,
  // but no document is added.
  m_ui.QueueFile(std::nullopt);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kOpen));
  EXPECT_EQ(m_app->Documents().size(), 2u);
  // The recent file is open: its window becomes the active one.
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kNew));
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kRecentFirst));
  // The three are the script made at the start, chosen.as and the new one. A fourth would mean
  // that the recent file had been opened twice.
  EXPECT_EQ(m_app->Documents().size(), 3u);
  EXPECT_EQ(&m_app->GetMainFrame()->ActiveView()->GetDocument(), m_app->Documents()[1]);
}

TEST_F(DebuggerAppTest, SettingsAreReadAtStartAndWrittenWhenTheWindowCloses) {
  // The program has not run yet, so its Config folder has to be made here.
  fs::create_directories(fs::path(SettingsPath()).parent_path());
  SDebuggerSettings stored;
  // The values differ from what an unread file would leave: line numbers are off in the fixture
  // and auto-enable is on by default.
  stored.showLineNumbers = true;
  stored.pipeHost = "buildserver";
  stored.watchNames = {"a", "b"};
  stored.autoEnable = false;
  ASSERT_TRUE(SaveDebuggerSettings(SettingsPath(), stored));

  ASSERT_TRUE(Start());
  EXPECT_TRUE(g_showLineNumbers);
  EXPECT_EQ(m_app->Link().PipeClient().GetHost(), "buildserver");
  EXPECT_FALSE(m_app->Link().State().GetAutoEnable());
  EXPECT_EQ(m_app->GetWatchNames(), stored.watchNames);
  EXPECT_FALSE(Frame().Action(dbgcmd::kAutoEnable)->isChecked());

  Frame().Action(dbgcmd::kAutoEnable)->trigger();
  EXPECT_TRUE(m_app->Link().State().GetAutoEnable());
  EXPECT_TRUE(Frame().Action(dbgcmd::kAutoEnable)->isChecked());
  // The file is read straight after close() with no wait, so it must be complete by the time
  // close() returns.
  Frame().close();
  SDebuggerSettings written;
  ASSERT_TRUE(LoadDebuggerSettings(SettingsPath(), written));
  // Only the triggered setting differs from what was stored, and comparing the whole structure
  // shows whether any other value was lost on the way.
  stored.autoEnable = true;
  EXPECT_EQ(written, stored);
}

TEST_F(DebuggerAppTest, AChangedSettingIsWrittenWithoutTheWindowClosing) {
  ASSERT_TRUE(Start());
  Frame().Action(dbgcmd::kAutoEnable)->trigger();
  Frame().OutputPane().SetWatchNames({"counter"});
  // Read after the trigger, so the expected value is right whichever way the toggle went.
  const bool autoEnable = m_app->Link().State().GetAutoEnable();
  // The timer writes the file; the program is never closed.
  SDebuggerSettings written;
  ASSERT_TRUE(WaitFor([&] {
    // Each try starts from fresh defaults, so values left by an earlier partial read cannot
    // satisfy the condition.
    written = SDebuggerSettings();
    return LoadDebuggerSettings(SettingsPath(), written) && written.autoEnable == autoEnable &&
           written.watchNames == std::vector<std::string>{"counter"};
  })) << "the changed settings were not written while the program ran";
  // Unchanged settings are not written again.
  const auto stamp = fs::last_write_time(SettingsPath());
  // Having nothing to write counts as success; the unchanged file time below shows that the file
  // was left alone.
  EXPECT_TRUE(m_app->SaveSettingsWhenChanged());
  EXPECT_EQ(fs::last_write_time(SettingsPath()), stamp);
}

TEST_F(DebuggerAppTest, ADamagedSettingsFileKeepsWhatWasRead) {
  fs::create_directories(fs::path(SettingsPath()).parent_path());
  // The length is given explicitly because the data contains zero bytes, at the first of which a
  // plain C string would end.
  std::ofstream(SettingsPath(), std::ios::binary)
      << std::string("\x03\x00\x00\x00\x01\x02pc\x05\x00", 10);
  // A file that breaks off does not stop the start. Line numbers and the host come from the part
  // that was read; the watch names stay empty and auto-enable stays on.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(g_showLineNumbers);
  EXPECT_EQ(m_app->Link().PipeClient().GetHost(), "pc");
  EXPECT_TRUE(m_app->GetWatchNames().empty());
  EXPECT_TRUE(m_app->Link().State().GetAutoEnable());
}

TEST_F(DebuggerAppTest, TheApplicationsCommandsAreInTheMenus) {
  ASSERT_TRUE(Start());
  for (int id : {dbgcmd::kNew, dbgcmd::kOpen, dbgcmd::kPrintSetup, dbgcmd::kExit, dbgcmd::kAbout,
                 dbgcmd::kSetupConnection, dbgcmd::kLaunchKelvanor, dbgcmd::kAutoEnable,
                 dbgcmd::kEnableDebugger}) {
    SCOPED_TRACE(id);
    QAction *action = Frame().Action(id);
    ASSERT_NE(action, nullptr);
    bool inMenu = false;
    // A QAction lists every object it was added to. The cast gives null for anything but a menu,
    // so a command found only on the tool bar fails.
    for (QObject *owner : action->associatedObjects())
      inMenu = inMenu || qobject_cast<QMenu *>(owner);
    EXPECT_TRUE(inMenu);
    // The action's state must agree with the application's own answer, whichever it is for this
    // command.
    EXPECT_EQ(action->isEnabled(), m_app->GetCommandState(id).enabled);
  }
  EXPECT_TRUE(Frame().Action(dbgcmd::kAutoEnable)->isChecked());
  EXPECT_FALSE(Frame().Action(dbgcmd::kEnableDebugger)->isEnabled());
  EXPECT_EQ(Frame().ConnectionPane()->text(), "No Connection");
  EXPECT_FALSE(Frame().ConnectionPane()->isEnabled());
  // A disabled command is not carried out.
  EXPECT_FALSE(m_app->RunCommand(dbgcmd::kEnableDebugger));
  // The wish to enable is unchanged, so the refused command had no effect on the link's state.
  EXPECT_FALSE(m_app->Link().State().GetCopy().enableWanted);
  // With KV_GRAB_DIR set, a picture of the window is saved in that folder; otherwise this step
  // does nothing.
  if (const char *folder = std::getenv("KV_GRAB_DIR"))
    Frame().grab().save(QString::fromUtf8(folder) + "/DebuggerMainFrame.png");
}

TEST_F(DebuggerAppTest, WhileConnectedLaunchIsOffAndEnableDebuggerFollowsTheMainProgram) {
  m_main.AnswerAsMainProgram("Kelvanor V15.01");
  ASSERT_TRUE(m_main.Start());
  ASSERT_TRUE(Start());
  // The connection, the switch to debugging and the program's name reach the window at different
  // moments, so each has its own wait.
  ASSERT_TRUE(WaitFor([this] { return Frame().ConnectionPane()->isEnabled(); }));
  ASSERT_TRUE(WaitFor([this] { return m_main.IsDebugging(); }));
  ASSERT_TRUE(WaitFor([this] {
    return Frame().ConnectionPane()->text() == "Connected: Kelvanor V15.01: OK";
  }));
  EXPECT_FALSE(m_app->GetCommandState(dbgcmd::kLaunchKelvanor).enabled);
  EXPECT_FALSE(Frame().Action(dbgcmd::kLaunchKelvanor)->isEnabled());
  EXPECT_FALSE(m_app->RunCommand(dbgcmd::kLaunchKelvanor));
  // The poll brings the reported state: debugging on.
  ASSERT_TRUE(WaitFor([this] { return Frame().Action(dbgcmd::kEnableDebugger)->isChecked(); }));
  EXPECT_TRUE(Frame().Action(dbgcmd::kEnableDebugger)->isEnabled());

  // "Enable Debugger" switches it off at the main program.
  Frame().Action(dbgcmd::kEnableDebugger)->trigger();
  // First the main program switches off, then its reported state clears the check mark; the two
  // waits follow that order.
  ASSERT_TRUE(WaitFor([this] { return !m_main.IsDebugging(); }));
  ASSERT_TRUE(WaitFor([this] { return !Frame().Action(dbgcmd::kEnableDebugger)->isChecked(); }));

  // A halt brings the minimised window back (the script, not to be found,
  // gives the open error).
  m_ui.QueueAnswer(IDOK);
  Frame().showMinimized();
  // The minimising has to be seen first. Otherwise the wait after the halt could succeed at once,
  // without the halt having done anything.
  ASSERT_TRUE(WaitFor([this] { return Frame().isMinimized(); }));
  m_main.Send(CMainMessage(RKC_HALTED_AT).Str("/a.as").Long(3).Long(0).Take());
  EXPECT_TRUE(WaitFor([this] { return !Frame().isMinimized(); }));

  // The main program ends: the pane says so and launching is offered again.
  m_main.Stop();
  ASSERT_TRUE(WaitFor([this] { return Frame().ConnectionPane()->text() == "No Connection"; }));
  EXPECT_TRUE(Frame().Action(dbgcmd::kLaunchKelvanor)->isEnabled());
}

// Whether the main program debugs scripts shows plainly: a check mark in the
// Debug menu (not only a frame round the image) and the status bar.
TEST_F(DebuggerAppTest, TheDebuggingStateShowsInTheMenuAndTheStatusBar) {
  m_main.AnswerAsMainProgram("Kelvanor V15.01");
  ASSERT_TRUE(m_main.Start());
  ASSERT_TRUE(Start());
  QAction *enable = Frame().Action(dbgcmd::kEnableDebugger);
  EXPECT_FALSE(enable->isIconVisibleInMenu()) << "the menu shows the check mark";
  EXPECT_FALSE(enable->icon().isNull()) << "the tool bar keeps the image";
  // An explicit limit of five seconds replaces the default bound, so a state that shows up later
  // than that fails the test.
  ASSERT_TRUE(WaitFor([&] { return enable->isChecked(); }, 5));
  ASSERT_TRUE(WaitFor([this] { return Frame().DebuggingPane()->text() == "Debugging On"; }));
  // isVisibleTo asks whether the pane would show whenever the frame does, so the answer does not
  // depend on the frame's own visibility.
  EXPECT_TRUE(Frame().DebuggingPane()->isVisibleTo(&Frame()));

  // A click switches it off: the next run would pass every breakpoint.
  enable->trigger();
  ASSERT_TRUE(WaitFor([this] { return Frame().DebuggingPane()->text() == "Debugging Off"; }, 3));
  // Neither this nor the next check waits: once the pane says "Debugging Off", the check mark and
  // the main program must already agree.
  EXPECT_FALSE(enable->isChecked());
  EXPECT_FALSE(m_main.IsDebugging());

  m_main.Stop();
  // Without a connection the pane is hidden altogether rather than showing the last known state.
  ASSERT_TRUE(WaitFor([this] { return !Frame().DebuggingPane()->isVisibleTo(&Frame()); }));
}

// A second debugger program finds the main program taken by the first: it
// says so instead of a bare "No Connection", and connects once the first
// has gone.
TEST_F(DebuggerAppTest, ASecondDebuggerProgramSaysAnotherHoldsTheLink) {
  m_main.AnswerAsMainProgram("Kelvanor V15.01");
  ASSERT_TRUE(m_main.Start());
  // Declared before the link that is built on it, so it is destroyed after the link.
  CMessageChannel firstWindow;
  CDebuggerLink first(firstWindow);
  ASSERT_TRUE(first.Start());
  // Both ends must report the connection before the application starts; otherwise the application
  // could take the link first and the roles would be swapped.
  ASSERT_TRUE(WaitFor([&] { return first.IsConnected() && m_main.IsConnected(); }));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitFor([this] {
    return Frame().ConnectionPane()->text() ==
           "No Connection: Kelvanor is connected to another debugger program";
  }));
  EXPECT_FALSE(Frame().ConnectionPane()->isEnabled());
  EXPECT_FALSE(Frame().Action(dbgcmd::kEnableDebugger)->isEnabled());

  // No command is given after this, so the application has to keep trying and connect on its own
  // once the link is free.
  first.Stop();
  ASSERT_TRUE(WaitFor([this] {
    return Frame().ConnectionPane()->text() == "Connected: Kelvanor V15.01: OK";
  }));
}

TEST_F(DebuggerAppTest, LaunchStartsTheMainProgramBesideItAndTellsAFailure) {
  ASSERT_TRUE(Start());
  const std::string folder = m_temp.Path() + "/bin";
  fs::create_directories(folder);
  const std::string marker = m_temp.Path() + "/started";
  const std::string standIn = WriteKelvanorStandIn(folder, marker);
  m_app->FindFolders(folder);
  ASSERT_EQ(m_app->GetFolders().kelvanorFolder, folder);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLaunchKelvanor));
  // The launched program runs on its own, so its marker may appear only after the command has
  // returned.
  EXPECT_TRUE(WaitUntil([&] { return StandInRan(marker); }));
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  // The folder found earlier is still remembered, so the launch is tried and fails. RunCommand
  // returns true all the same; the failure shows only in the box.
  fs::remove(standIn);
  m_ui.QueueAnswer(IDOK);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLaunchKelvanor));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to launch Kelvanor!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);

  // Without a main program nothing happens.
  m_app->FindFolders(m_temp.Path() + "/nowhere");
  // The search may still find a main program elsewhere on this computer. Launching would then
  // start it for real, so this part runs only when none was found.
  if (m_app->GetFolders().kelvanorFolder.empty()) {
    ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLaunchKelvanor));
    // The one box is still the error from the failed launch above.
    EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
  }
}

TEST_F(DebuggerAppTest, SetupConnectionSetsTheHost) {
  ASSERT_TRUE(Start());
  m_app->Link().PipeClient().SetHost("buildserver");
  // The answer is set up before the command, because the dialog opens while RunCommand is running.
  // Rejecting it must leave the host as it was.
  AnswerNextDialog([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kSetupConnection));
  EXPECT_EQ(m_app->Link().PipeClient().GetHost(), "buildserver");
  AnswerNextDialog([](QWidget *dialog) {
    Child<QRadioButton>(dialog, "thisComputer")->click();
    static_cast<QDialog *>(dialog)->accept();
  });
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kSetupConnection));
  EXPECT_EQ(m_app->Link().PipeClient().GetHost(), "");
}

TEST_F(DebuggerAppTest, AboutAndPrintSetupOpenTheirDialogs) {
  ASSERT_TRUE(Start());
  QString title;
  AnswerNextDialog([&title](QWidget *dialog) {
    // The title is copied while the dialog is open, as the widget may be gone once the command
    // returns.
    title = dialog->windowTitle();
    static_cast<QDialog *>(dialog)->accept();
  });
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kAbout));
  EXPECT_EQ(title, "About KelvanorScriptDebugger");
  bool printSetupShown = false;
  AnswerNextDialog([&printSetupShown](QWidget *dialog) {
    // Set only from inside the dialog's answer, so it proves that a dialog really opened.
    printSetupShown = true;
    static_cast<QDialog *>(dialog)->reject();
  });
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kPrintSetup));
  EXPECT_TRUE(printSetupShown);
}

TEST(DebuggerProfileTest, RecentScriptsAndTheLook) {
  // Removes a value left by an earlier run, so that the next line sees the default.
  OpenDebuggerProfile()->remove(g_applicationLookValue);
  EXPECT_EQ(LoadApplicationLook(), 214);
  StoreApplicationLook(219);
  EXPECT_EQ(LoadApplicationLook(), 219);
  for (int i = 0; i < 10; ++i)
    AddToRecentScripts("/s/" + std::to_string(i) + ".as");
  // The list holds eight entries, newest first: after the loop, 9 down to 2. Adding 5 again moves
  // it to the front, giving 5, 9, 8, 7, 6, 4, 3, 2. If it were added as a duplicate, 2 would drop
  // out and the last entry would be 3.
  AddToRecentScripts("/s/5.as");
  const std::vector<std::string> recent = LoadRecentScripts();
  ASSERT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent[0], "/s/5.as");
  EXPECT_EQ(recent[1], "/s/9.as");
  EXPECT_EQ(recent[7], "/s/2.as");
}

} // namespace
