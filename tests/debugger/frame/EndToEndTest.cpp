//===- EndToEndTest.cpp - The debugger against the real main program ------===//
//
// The built Kelvanor runs offscreen in a home of the test's own; the
// debugger program (its application object with its windows, offscreen)
// connects to it over the real socket and is driven with its keys: F9 sets
// a breakpoint, F5 starts the script (which halts at its first line) and
// continues to the breakpoint, the Watch tab shows a variable's value, F10
// steps and Stop ends the run.
//
//===----------------------------------------------------------------------===//

#include "debugger/editor/CustomEditCtrl.h"
#include "support/HangBound.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/output/WatchList.h"
#include "debugger/shell/DebuggerConstants.h"
#include "support/RuntimeFolder.h"
#include "support/TempFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

using namespace dbgtest;

/// The built main program, started offscreen in \p home with the runtime
/// folder \p runtime; ended (SIGTERM, then SIGKILL) when the object goes.
class CKelvanorProcess {
public:
  CKelvanorProcess(const std::string &home, const std::string &runtime) {
    std::filesystem::create_directories(home + "/Documents/Kelvanor");
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                    "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen",
                                    "PATH=/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char *value = std::getenv(name))
        env.push_back(std::string(name) + "=" + value);
    std::string program = KV_KELVANOR_PROGRAM;
    std::vector<char *> argv = {program.data(), nullptr};
    std::vector<char *> envp;
    for (std::string &entry : env)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
      m_pid = -1;
  }
  ~CKelvanorProcess() {
    if (m_pid > 0 && Stop() < 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  bool Started() const { return m_pid > 0; }
  /// Ends the program as the desktop does; its exit status, or -1 when it
  /// did not end within about 20 s.
  int Stop() {
    if (m_pid <= 0)
      return -1;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

private:
  pid_t m_pid = -1;
};

class EndToEndTest : public ::testing::Test {
protected:
  EndToEndTest() : m_dataHome("XDG_DATA_HOME", m_temp.Path() + "/debugger-data") {
    g_showLineNumbers = false;
  }
  ~EndToEndTest() override { m_app.reset(); }

  bool WaitFor(const std::function<bool()> &condition, double seconds = kHangBoundSeconds) {
    return WaitUntil(condition, seconds, [] { QApplication::processEvents(); });
  }
  CKelvanorScriptDebuggerView &View() { return *m_app->GetMainFrame()->ActiveView(); }
  CCustomEditCtrl &Editor() { return View().Editor(); }
  /// Presses \p key in the script's editor as a user does; with a
  /// \p command, once the window has enabled that command (the window
  /// updates its commands a moment after the link's state changes).
  void Press(Qt::Key key, int command = 0) {
    if (command != 0) {
      QAction *action = m_app->GetMainFrame()->Action(command);
      ASSERT_TRUE(WaitFor([action] { return action->isEnabled(); })) << "command " << command;
    }
    m_app->GetMainFrame()->activateWindow();
    Editor().setFocus();
    QTest::keyClick(&Editor(), key);
    QApplication::processEvents();
  }
  std::vector<int> CurrentLine() { return Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine); }
  SDebuggerCommandInputs State() { return m_app->GetCommandInputs(); }

  CTempFolder m_temp;
  CEnvironmentVariable m_dataHome;
  CRuntimeFolder m_runtime;
  std::unique_ptr<CKelvanorScriptDebuggerApp> m_app;
};

TEST_F(EndToEndTest, BreakpointHaltWatchStepAndStopWithTheRealMainProgram) {
  const std::string script = m_temp.Path() + "/counter.as";
  std::ofstream(script, std::ios::binary)
      << "void main()\n{\n  int counter = 1;\n  counter = counter + 41;\n  counter = 7;\n}\n";
  CKelvanorProcess kelvanor(m_temp.Path() + "/home", m_runtime.Path().string());
  ASSERT_TRUE(kelvanor.Started());

  m_app = std::make_unique<CKelvanorScriptDebuggerApp>();
  ASSERT_TRUE(m_app->InitInstance({script}));
  CMainFrame &frame = *m_app->GetMainFrame();
  frame.OutputPane().SetWatchNames({"counter"});
  // The debugger connects and switches debugging on by itself.
  ASSERT_TRUE(WaitFor([this] { return State().connected && State().debuggingEnabled; }, 30));
  EXPECT_TRUE(WaitFor([&frame] {
    return frame.ConnectionPane()->text().toStdString().find("Connected: Kelvanor") !=
           std::string::npos;
  })) << frame.ConnectionPane()->text().toStdString();

  // F9 on "counter = counter + 41;" (script line 4).
  Editor().SetCaretOffset(Editor().GetLineStart(3));
  Press(Qt::Key_F9);
  EXPECT_EQ(View().BreakpointLines(), std::vector<int>{3});

  // F5 starts the run, which halts at its first line; F5 again runs to the
  // breakpoint.
  Press(Qt::Key_F5, dbgcmd::kRunContinue);
  ASSERT_TRUE(WaitFor([this] { return State().halted && CurrentLine() == std::vector<int>{2}; }));
  Press(Qt::Key_F5, dbgcmd::kRunContinue);
  ASSERT_TRUE(WaitFor([this] { return State().halted && CurrentLine() == std::vector<int>{3}; }));
  EXPECT_EQ(View().BreakpointLines(), std::vector<int>{3}) << "the breakpoint stays marked";

  // The Watch tab shows the variable's value at the halt.
  CWatchList &watch = frame.OutputPane().WatchList();
  ASSERT_TRUE(WaitFor([&watch] { return watch.ValueText(0) == "1"; }));

  // F10 steps over the line; the value changes and shows red.
  Press(Qt::Key_F10, dbgcmd::kStepOver);
  ASSERT_TRUE(WaitFor([this] { return State().halted && CurrentLine() == std::vector<int>{4}; }));
  ASSERT_TRUE(WaitFor([&watch] { return watch.ValueText(0) == "42"; }));
  EXPECT_EQ(watch.ValueColour(0), EWatchColour::red);

  // Stop ends the run: no current line, nothing running.
  ASSERT_TRUE(frame.Action(dbgcmd::kStop)->isEnabled());
  frame.Action(dbgcmd::kStop)->trigger();
  ASSERT_TRUE(WaitFor([this] { return !State().running && CurrentLine().empty(); }));
  // The link's state changes first; the buttons follow when the window
  // takes the end of the session.
  EXPECT_TRUE(WaitFor([&frame] { return frame.Action(dbgcmd::kRunContinue)->isEnabled(); }));

  m_app.reset();
  EXPECT_EQ(kelvanor.Stop(), 0);
}

// "Enable Debugger" switched off and on during a run starts a new session:
// the debugger program sends its breakpoints for it, and the run halts at
// the breakpoint again. The script loops until the test lets it go on, so
// the new session's halt is in the loop and only the breakpoint can halt
// it after the loop, however the processes are scheduled.
TEST_F(EndToEndTest, BreakpointsStillHaltAfterEnableDebuggerIsSwitchedOffAndOn) {
  const std::string script = m_temp.Path() + "/loop.as";
  const std::string go = m_temp.Path() + "/go";
  std::ofstream(script, std::ios::binary) << "void main()\n{\n  int counter = 0;\n"
                                             "  while (!DeleteFile(\"" << go << "\"))\n  {\n"
                                             "    Sleep(10);\n    counter = counter + 1;\n  }\n"
                                             "  counter = -1;\n}\n";
  CKelvanorProcess kelvanor(m_temp.Path() + "/home", m_runtime.Path().string());
  ASSERT_TRUE(kelvanor.Started());
  m_app = std::make_unique<CKelvanorScriptDebuggerApp>();
  ASSERT_TRUE(m_app->InitInstance({script}));
  CMainFrame &frame = *m_app->GetMainFrame();
  ASSERT_TRUE(WaitFor([this] { return State().connected && State().debuggingEnabled; }, 30));

  // F9 on "counter = -1;" (script line 9), F5: the first halt.
  Editor().SetCaretOffset(Editor().GetLineStart(8));
  Press(Qt::Key_F9);
  Press(Qt::Key_F5, dbgcmd::kRunContinue);
  ASSERT_TRUE(WaitFor([this] { return State().halted && CurrentLine() == std::vector<int>{2}; }));

  // Off: the script runs on. On again: a new session, which halts in the
  // loop.
  frame.Action(dbgcmd::kEnableDebugger)->trigger();
  ASSERT_TRUE(WaitFor([this] { return !State().debuggingEnabled && !State().halted; }));
  frame.Action(dbgcmd::kEnableDebugger)->trigger();
  ASSERT_TRUE(WaitFor([this] { return State().debuggingEnabled && State().halted; }));
  // F5 goes on; once the loop ends, the breakpoint, which the main program
  // knows again, halts the run.
  Press(Qt::Key_F5, dbgcmd::kRunContinue);
  std::ofstream(go, std::ios::binary) << "go\n";
  ASSERT_TRUE(WaitFor([this] { return State().halted && CurrentLine() == std::vector<int>{8}; }))
      << "the breakpoint did not halt the run after the switch: halted " << State().halted
      << " running " << State().running << " marker " << (CurrentLine().empty() ? -1 : CurrentLine()[0])
      << " go file left " << std::filesystem::exists(go);

  frame.Action(dbgcmd::kStop)->trigger();
  ASSERT_TRUE(WaitFor([this] { return !State().running; }));
  m_app.reset();
  EXPECT_EQ(kelvanor.Stop(), 0);
}

} // namespace
