// The Scripting menu of the wired main window on the real engine: F5 and F7,
// the trace window, Suspend and Abort, the enable rules and marks, the
// script box choosing what F5 runs, remote scripting's switch and folder,
// and a queued script run through the view's message.

#include "app/common/AppSettings.h"
#include "app/common/QtUiService.h"
#include "support/HangBound.h"
#include "app/common/CommandIds.h"
#include "app/canvas/KelvanorView.h"
#include "qtcommon/MessagePump.h"
#include "app/scripting/ScriptWindows.h"
#include "app/scripting/TraceDlg.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/StringHistory.h"
#include "support/CompilerBreakers.h"
#include "support/FileBytes.h"
#include "support/ScriptedUiService.h"
#include "tests/qtsupport/QtTestSupport.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

constexpr const char *kBroken = "void main()\n{\n  int x = ;\n}\n";
constexpr const char *kClean = "void main()\n{\n  int x = 1;\n}\n";
// Never ends by itself, so a test that starts it has to abort it; the fixture's destructor does so
// when a test leaves early.
constexpr const char *kLoop = "void main()\n{\n  while (true) {}\n}\n";

/// The wired frame with the process's script engine, the view receiving the
/// document's messages, a scripted user and a remote folder of the test.
class ScriptMenuTest : public ::testing::Test {
protected:
  // The engine, the recent scripts, the remote folder and the remote switch are shared by the
  // whole process, so each test first puts them into a known state. The frame is shown last, when
  // folder and pump are in place.
  ScriptMenuTest() {
    char cwd[4096];
    m_cwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    GetScriptEngine().Initialize();
    CStringHistory &recent = GetRecentScripts();
    // Scripts an earlier test selected would otherwise fill the script box and upset the tests
    // that count its entries or expect no current script.
    while (recent.GetCount() > 0)
      recent.RemoveAt(0);
    m_wired.folders.app.m_scriptFolder = m_wired.folders.temp.Path() + "/Documents/Kelvanor";
    m_folder = m_wired.folders.temp.Path() + "/scripts";
    fs::create_directories(m_folder);
    ::chmod(m_folder.c_str(), 0700);
    // The folder gets mode 0700 first, whatever the umask left, because remote scripting is
    // refused for a folder others can write. The result file scrend.txt is written here too, also
    // for runs started with F5.
    SetRemoteScriptFolder(m_folder);
    g_remoteScriptingEnabled = false;
    // Messages posted to the document's channel reach the frame through this pump while events are
    // processed, so a test has to wait with QTest::qWaitFor rather than block. The handler uses
    // m_wired, so the pump must go before the frame does.
    m_pump = std::make_unique<CMessagePump>(m_wired.doc.GetChannel(),
                                            [this](SAppMessage &m) { m_wired.frame->HandleMessage(m); });
    m_wired.frame->show();
  }
  // Takes things down in order: a running script first, then the wiring, then the pump that
  // delivers to the frame, and last the process-wide remote settings, so that the next test
  // inherits neither the switch nor a folder of this test.
  ~ScriptMenuTest() override {
    // A failed ASSERT returns from the test at once and can leave an endless script running.
    if (!g_scriptIdle.load())
      GetScriptEngine().AbortScript(SAR_USER, std::string());
    m_wired.wiring.reset();
    m_pump.reset();
    g_remoteScriptingEnabled = false;
    SetRemoteScriptFolder(std::string());
    if (::chdir(m_cwd.c_str()) != 0) {
      // The next test starts where this one ended.
    }
  }

  // Replaces a file of the same name. The stream is a temporary that closes at the end of its
  // statement, so the text is complete on disk when the path is returned; binary mode keeps the
  // line ends as given.
  std::string Write(const std::string &name, const std::string &text) {
    const std::string path = m_folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  /// Makes \p path the current script, as the script box does.
  void Select(const std::string &path) {
    // The engine has to know the script before the box is refilled, or the box would still show
    // the previous choice.
    GetScriptEngine().SelectScriptFile(path);
    m_wired.wiring->RefillScriptBox();
  }
  // The key goes to the view, as when the user works in the net. It is handled before this
  // returns, so a question it raises needs its answer queued beforehand, while the end of a
  // started script still has to be waited for.
  void Key(Qt::Key key) { QTest::keyClick(m_wired.wiring->View(), key); }
  // Null until something has opened the trace window; tests use that to show that no script was
  // run or checked.
  CTraceDlg *Trace() { return m_wired.wiring->ScriptWindows().GetTraceWindow(); }
  std::string TraceText() { return Trace() ? Trace()->Text() : std::string(); }
  // Asks the router directly, so the answer is current even when the menu's actions have not been
  // updated yet.
  SCommandState State(int id) { return m_wired.frame->Router().Update(id); }
  // Processes events until the run is over and reported; false when the time bound passes first.
  bool WaitForEnd() {
    return QTest::qWaitFor([this] {
      // The idle flag alone is not enough: it is still true while a queued or remote script has
      // not started yet, so the engine's closing message must be there as well.
      return g_scriptIdle.load() && TraceText().find("Kelvanor Script Engine Message") != std::string::npos;
    }, kHangBoundMs);
  }

  std::string m_cwd;
  // Declared before the frame, so it is built earlier and destroyed later, and is there for the
  // frame's whole life.
  CScriptedUiService m_ui;
  SWiredFrame m_wired;
  std::string m_folder;
  std::unique_ptr<CMessagePump> m_pump;
};

TEST_F(ScriptMenuTest, F5OnAScriptThatDoesNotBuildShowsTheReportAndTheBox) {
  const std::string path = Write("broken.as", kBroken);
  Select(path);
  ASSERT_TRUE(State(cmd::kExecuteSelectedScript).enabled);
  // Queued before the key, because the box is opened and answered while the key press is being
  // handled.
  m_ui.QueueAnswer(IDOK);
  Key(Qt::Key_F5);
  ASSERT_NE(Trace(), nullptr);
  EXPECT_TRUE(Trace()->isVisible());
  const std::string text = TraceText();
  const std::string head = "Compiling and Starting Script:\n" + path + "\n\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The text starts behind the number of errors, which is left open. The counts end their lines in
  // CR LF, the trace window's own lines in a plain LF, hence the mixture.
  EXPECT_NE(text.find(" Error(s).\r\n0 Warning(s):\r\n\r\n\n" + path + " ("), std::string::npos) << text;
  EXPECT_NE(text.find(path + " (3, 11) : ERR  : "), std::string::npos) << text;
  // "Unable to execute script!" has 25 characters, 26 with its line end; nothing may follow it.
  EXPECT_EQ(text.substr(text.size() - 26), "Unable to execute script!\n");
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to execute script!\n\nSee Trace Window for details.");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Script execution error");
}

TEST_F(ScriptMenuTest, F5OnScriptsTheCompilerCannotTakeReportsThemAndTheProgramGoesOn) {
  for (const compilerbreakers::SBreaker &c : compilerbreakers::Breakers()) {
    if (c.name == "NestedTemplates")
      continue; // as the others, only slower (its own test runs it)
    SCOPED_TRACE(c.name);
    Select(Write("breaker.as", c.script));
    // One answer for each round, since every failed start shows its own box.
    m_ui.QueueAnswer(IDOK);
    Key(Qt::Key_F5);
    const std::string text = TraceText();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.substr(text.size() - 26), "Unable to execute script!\n");
    EXPECT_TRUE(g_scriptIdle.load());
  }
  // Still here, with an engine that builds and runs.
  const std::string path = Write("clean.as", kClean);
  Select(path);
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_NE(TraceText().find("No Errors."), std::string::npos) << TraceText();
}

TEST_F(ScriptMenuTest, F5OnACleanScriptShowsTheCountsAndTheStartedLineOnly) {
  const std::string path = Write("clean.as", kClean);
  Select(path);
  Key(Qt::Key_F5);
  const std::string started = "Compiling and Starting Script:\n" + path +
                              "\n\n0 Error(s).\r\n0 Warning(s):\r\n\r\nScript has been started successfully!\n\n";
  // Only the beginning is compared here, because the short script may already have added its
  // closing message.
  EXPECT_EQ(TraceText().substr(0, started.size()), started);
  ASSERT_TRUE(WaitForEnd());
  // The whole text is compared, so any further line, such as a compiler message between the counts
  // and the start, would fail the test.
  EXPECT_EQ(TraceText(), started + "Kelvanor Script Engine Message:\n\n" + path +
                             " :\n\nNo Errors.\n\nScript Execution Finished.\n");
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  // A run started from the keyboard leaves a result file as well, in the remote folder.
  EXPECT_EQ(ReadFileText(m_folder + "/scrend.txt").substr(0, 4), "OK\r\n");
}

TEST_F(ScriptMenuTest, SuspendIsMarkedWhilePausedAndAbortAsksFirst) {
  Select(Write("loop.as", kLoop));
  EXPECT_FALSE(State(cmd::kSuspendScript).enabled);
  EXPECT_FALSE(State(cmd::kAbortScript).enabled);
  Key(Qt::Key_F5);
  // The run counts as active as soon as the key press has been handled, so the states below can be
  // tested without waiting.
  ASSERT_FALSE(g_scriptIdle.load());
  // While it runs: no second run or check; the box of recent scripts waits.
  for (int id : {cmd::kExecuteSelectedScript, cmd::kCheckLastScriptSyntax, cmd::kExecuteScript,
                 cmd::kCheckScriptSyntax})
    EXPECT_FALSE(State(id).enabled) << id;
  // The script box is no command of the router; its enabled state changes only when the bars are
  // updated, so this is called again after the run.
  m_wired.frame->UpdateBarsAndPanes();
  EXPECT_FALSE(m_wired.frame->ScriptCombo()->isEnabled());
  EXPECT_TRUE(State(cmd::kSuspendScript).enabled);
  EXPECT_EQ(State(cmd::kSuspendScript).checked, std::optional<bool>(false));

  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kSuspendScript));
  // The script pauses some time after the command, not within it, so the mark is tested only once
  // the engine reports the pause.
  ASSERT_TRUE(QTest::qWaitFor([] { return GetScriptEngine().IsUserSuspended(); }, kHangBoundMs));
  EXPECT_EQ(State(cmd::kSuspendScript).checked, std::optional<bool>(true));
  m_wired.frame->UpdateAllCommands();
  EXPECT_TRUE(m_wired.frame->Action(cmd::kSuspendScript)->isChecked());
  // The same command resumes a paused script.
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kSuspendScript));
  EXPECT_EQ(State(cmd::kSuspendScript).checked, std::optional<bool>(false));

  m_ui.QueueAnswer(IDNO);
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kAbortScript));
  // Gives an abort sent in spite of the No time to take effect, so that the next line would notice
  // it.
  QTest::qWait(50);
  EXPECT_FALSE(g_scriptIdle.load());
  m_ui.QueueAnswer(IDYES);
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kAbortScript));
  ASSERT_TRUE(WaitForEnd());
  const std::string text = TraceText();
  EXPECT_NE(text.find("User Abort\n\nDetails: User abort through menu command\n"), std::string::npos) << text;
  // "Script Execution Finished." has 26 characters, 27 with its line end.
  EXPECT_EQ(text.substr(text.size() - 27), "Script Execution Finished.\n");
  // The first box is the abort question answered with No, which also shows that suspending and
  // resuming asked nothing.
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Do you really want to abort the running script?");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Request");
  m_wired.frame->UpdateBarsAndPanes();
  EXPECT_TRUE(m_wired.frame->ScriptCombo()->isEnabled());
}

// During a run that nobody watches (a remote request, "/S") the program's
// and the script's questions answer themselves, but the person at the
// machine can always stop it: the question that follows their own menu
// command or their own close is put to them.
TEST_F(ScriptMenuTest, ThePersonAtTheMachineIsAskedDuringAnUnattendedRun) {
  CScriptRunCommands &runs = m_wired.wiring->ScriptRuns();
  // The real dialogs replace the scripted user here, because the test is about whether a box
  // appears on the screen. Questions during an unattended run are answered by the service and
  // noted in the run's result.
  CQtUiService service(m_wired.frame.get());
  service.SetUnattended([&runs] { return runs.IsUnattendedRunActive(); },
                        [&runs](const std::string &text) { runs.NoteUnattendedAnswer(text); });
  // Declared after the service, so the former service is back in place before this one is
  // destroyed.
  const CScopedUiService installed(service);
  ASSERT_TRUE(runs.Remote().QueueScript(Write("remote.as", kLoop)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !g_scriptIdle.load(); }, kHangBoundMs));
  ASSERT_TRUE(runs.IsUnattendedRunActive());

  // The person closes the window of a modified net: asked whether to save,
  // they cancel, and everything goes on.
  m_wired.doc.SetModifiedFlag(true);
  std::string asked;
  // Has to be prepared before the close: the message box runs its own event loop, and the close
  // does not return until the box is answered.
  AnswerNextDialog([&asked](QWidget *dialog) {
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      asked = box->text().toStdString();
      box->button(QMessageBox::Cancel)->click();
    }
  });
  // As the window system closes a window (sendEvent would make it the
  // program's own close).
  QCloseEvent close;
  // A spontaneous event is one from the window system. The mark is set by hand and the event
  // passed to notify(), which keeps it.
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(m_wired.frame.get(), &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_FALSE(asked.empty()) << "the person's close was answered without asking";
  EXPECT_FALSE(g_scriptIdle.load());

  // The person chooses Abort Script Execution in the menu and says yes.
  QAction *abort = m_wired.frame->Action(cmd::kAbortScript);
  ASSERT_NE(abort, nullptr);
  // The action's enabled state is from the last update, before the script ran; a click on a
  // disabled entry would do nothing.
  m_wired.frame->UpdateAllCommands();
  ASSERT_TRUE(abort->isEnabled());
  QMenu *menu = nullptr;
  // An action can sit in a tool bar as well as in a menu, so the menu is picked out by its type.
  for (QObject *object : abort->associatedObjects())
    if (auto *m = qobject_cast<QMenu *>(object))
      menu = m;
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // If no second box appears, the text stays empty instead of showing the question about saving.
  asked.clear();
  AnswerNextDialog([&asked](QWidget *dialog) {
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
      asked = box->text().toStdString();
      box->button(QMessageBox::Yes)->click();
    }
  });
  // A real click on the entry takes the path of the person's own menu command, which is what the
  // rule depends on.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(abort).center());
  EXPECT_EQ(asked, "Do you really want to abort the running script?");
  EXPECT_TRUE(WaitForEnd()) << "the unattended run goes on after the person's abort";
  EXPECT_NE(TraceText().find("User abort through menu command"), std::string::npos) << TraceText();
  // A modified net would bring up the question about saving again at a later close.
  m_wired.doc.SetModifiedFlag(false);
}

TEST_F(ScriptMenuTest, F5AndF7NeedACurrentScript) {
  EXPECT_FALSE(State(cmd::kExecuteSelectedScript).enabled);
  EXPECT_FALSE(State(cmd::kCheckLastScriptSyntax).enabled);
  EXPECT_TRUE(State(cmd::kExecuteScript).enabled);
  EXPECT_TRUE(State(cmd::kCheckScriptSyntax).enabled);
  EXPECT_TRUE(State(cmd::kShowTraceWindow).enabled);
  Key(Qt::Key_F5);
  Key(Qt::Key_F7);
  // Both running and checking would have opened the trace window.
  EXPECT_EQ(Trace(), nullptr) << "nothing ran";
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kShowTraceWindow));
  ASSERT_NE(Trace(), nullptr);
  EXPECT_TRUE(Trace()->isVisible());
}

TEST_F(ScriptMenuTest, F7ChecksTheCurrentScript) {
  const std::string path = Write("clean.as", kClean);
  Select(path);
  Key(Qt::Key_F7);
  // A check is complete when the key press returns, so there is no wait; the text ends after the
  // counts, with no line about a start.
  EXPECT_EQ(TraceText(), "Compiling Script:\n" + path + "\n\n0 Error(s).\r\n0 Warning(s):\r\n\r\n");
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(ReadFileText(m_folder + "/scrend.txt").substr(0, 4), "OK\r\n");
}

TEST_F(ScriptMenuTest, TheScriptChosenInTheBoxIsTheOneF5Runs) {
  const std::string first = Write("first.as", kClean);
  const std::string second = Write("second.as", kClean);
  Select(first);
  Select(second);
  QComboBox *box = m_wired.frame->ScriptCombo();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->count(), 2);
  // The box shows file names without their folder, while the engine keeps the full path.
  const int index = box->findText("first.as");
  ASSERT_GE(index, 0);
  box->setCurrentIndex(index);
  // Qt emits activated() only for a choice by the user, not for setCurrentIndex(), so the test
  // emits it itself.
  Q_EMIT box->activated(index);
  EXPECT_EQ(GetScriptEngine().GetCurrentScript(), first);
  std::string tip;
  ASSERT_TRUE(m_wired.doc.GetToolTipText(cmd::kExecuteSelectedScript, tip));
  EXPECT_EQ(tip, "Execute Script: " + first);
  Key(Qt::Key_F5);
  // The heading "Compiling and Starting Script:" and its line end take 31 characters; the path
  // follows directly.
  EXPECT_EQ(TraceText().substr(0, 31 + first.size()), "Compiling and Starting Script:\n" + first);
  ASSERT_TRUE(WaitForEnd());
  // The run moved it to the front of the box.
  EXPECT_EQ(box->itemText(0), "first.as");
  EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(ScriptMenuTest, ExecuteScriptChoosesTheFileToRun) {
  const std::string path = Write("clean.as", kClean);
  m_ui.QueueFile(path);
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kExecuteScript));
  ASSERT_EQ(m_ui.GetQuestions().size(), 1u);
  EXPECT_EQ(m_ui.GetQuestions()[0].caption, "Execute Script");
  EXPECT_EQ(m_ui.GetQuestions()[0].initialFolder, m_wired.folders.app.m_scriptFolder);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(GetScriptEngine().GetCurrentScript(), path);
}

TEST_F(ScriptMenuTest, RemoteScriptingIsRefusedForAFolderOthersMayWrite) {
  ::chmod(m_folder.c_str(), 0777);
  m_ui.QueueAnswer(IDOK);
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
  EXPECT_FALSE(g_remoteScriptingEnabled.load());
  EXPECT_FALSE(GetRemoteScriptProcessor().IsPolling());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_NE(m_ui.GetBoxes()[0].text.find("can be written by other users"), std::string::npos);
  EXPECT_EQ(State(cmd::kEnableRemoteScripting).checked, std::optional<bool>(false));
  ::chmod(m_folder.c_str(), 0700);

  // The command is a switch: the refusal left it off, so this second call turns it on, and the one
  // at the end turns it off.
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
  EXPECT_TRUE(g_remoteScriptingEnabled.load());
  EXPECT_TRUE(GetRemoteScriptProcessor().IsPolling());
  EXPECT_EQ(State(cmd::kEnableRemoteScripting).checked, std::optional<bool>(true));
  // A request is run through the view's queued-script message.
  Write("test.as", kClean);
  // Blank lines, tabs and spaces around the name are dropped, and the bare name is looked up in
  // the remote folder.
  std::ofstream(m_folder + "/scrstart.txt") << "\n\t test.as \n";
  ASSERT_TRUE(WaitForEnd());
  // Waited for separately, so that the test does not depend on whether the trace or the result
  // file is finished first.
  EXPECT_TRUE(QTest::qWaitFor([this] { return fs::exists(m_folder + "/scrend.txt"); }, kHangBoundMs));
  EXPECT_FALSE(fs::exists(m_folder + "/scrstart.txt"));
  EXPECT_EQ(ReadFileText(m_folder + "/scrend.txt").substr(0, 4), "OK\r\n");

  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
  EXPECT_FALSE(g_remoteScriptingEnabled.load());
  EXPECT_FALSE(GetRemoteScriptProcessor().IsPolling()) << "returns when the thread has ended";
}

// A request file that can never be read (a FIFO) is not taken, and the
// status bar and a box that holds nothing up say why.
TEST_F(ScriptMenuTest, ARequestThatIsAFifoIsToldInTheStatusBarAndABox) {
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
  ASSERT_TRUE(GetRemoteScriptProcessor().IsPolling());
  const std::string request = m_folder + "/scrstart.txt";
  // Opening a FIFO to read blocks until somebody writes, so a poll that simply opened the request
  // would hang.
  ASSERT_EQ(::mkfifo(request.c_str(), 0600), 0);
  const QString why = "is a FIFO, not a regular file";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return m_wired.frame->statusBar()->currentMessage().contains(why); }, 5000));
  EXPECT_TRUE(
      m_wired.frame->statusBar()->currentMessage().contains(QString::fromStdString(request)));
  // Found by its object name: the notice is not modal and does not go through the scripted user,
  // so no answer is queued for it.
  auto *box = m_wired.frame->findChild<QMessageBox *>("remoteRequestNotice");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(box->text().contains(why)) << box->text().toStdString();
  // symlink_status() looks at the entry itself without opening it; the refused request is left
  // where it is.
  EXPECT_TRUE(fs::exists(fs::symlink_status(request)));
  EXPECT_TRUE(g_scriptIdle.load());
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
}

// A request whose first line is longer than a path can be is refused: it
// never becomes the current script, nor enters the script box or the
// recent scripts (which the settings file keeps).
TEST_F(ScriptMenuTest, AnOverLongRequestIsRefusedAndNotRecorded) {
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
  // With Linux's PATH_MAX of 4096 this is one line of 40960 characters without a line end.
  std::ofstream(m_folder + "/scrstart.txt", std::ios::binary) << std::string(10 * PATH_MAX, 'o');
  ASSERT_TRUE(QTest::qWaitFor([this] { return fs::exists(m_folder + "/scrend.txt"); }, 5000));
  const std::string result = ReadFileText(m_folder + "/scrend.txt");
  EXPECT_EQ(result.substr(0, 7), "Error\r\n");
  EXPECT_NE(result.find("longer than a path can be"), std::string::npos) << result;
  EXPECT_FALSE(fs::exists(m_folder + "/scrstart.txt"));
  EXPECT_EQ(GetScriptEngine().GetCurrentScript().find("oooo"), std::string::npos);
  // The constructor emptied the list, so even one entry would come from the refused request.
  EXPECT_EQ(GetRecentScripts().GetCount(), 0);
  EXPECT_EQ(m_wired.frame->ScriptCombo()->count(), 0);
  EXPECT_TRUE(m_wired.frame->isVisible()) << "a refusal does not end the program";
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kEnableRemoteScripting));
}

TEST_F(ScriptMenuTest, RemoteScriptingPathTakesTheChosenFolder) {
  // Undoes the constructor's choice, since the fallback on Cancel is tested for the case that no
  // folder is set.
  SetRemoteScriptFolder(std::string());
  m_ui.QueueFile(std::nullopt);
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kRemoteScriptingPath));
  EXPECT_EQ(GetRemoteScriptFolder(), m_wired.folders.app.m_scriptFolder)
      << "Cancel with no folder takes the script folder";
  ASSERT_EQ(m_ui.GetQuestions().size(), 1u);
  EXPECT_EQ(m_ui.GetQuestions()[0].caption, "Set Path for Remote Scripting...");
  EXPECT_EQ(m_ui.GetQuestions()[0].initial, "scrstart.txt");
  // The user picks a file, but only its folder is kept; the file itself need not exist, and here
  // it does not.
  m_ui.QueueFile(m_folder + "/scrstart.txt");
  ASSERT_TRUE(m_wired.frame->RunCommand(cmd::kRemoteScriptingPath));
  EXPECT_EQ(GetRemoteScriptFolder(), m_folder);
}

} // namespace
