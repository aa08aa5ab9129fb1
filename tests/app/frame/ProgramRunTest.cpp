// The built program, started offscreen in a temporary home: it shows its
// main window, ends when asked and leaves a complete Settings.cfg; it checks
// ("/C") and runs ("/S") scripts of the command line, its start-up script
// and remote requests, answering in the result file; a debugger program
// reaches it over the debugger link's socket.

#include "ProgramRunFixture.h"
#include "core/NeuronNet.h"
#include "document/io/NetFile.h"
#include "XSession.h"
#include "scripting/DebuggerLinkTestSupport.h"
#include "support/CompilerBreakers.h"
#include "support/NetBuilder.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace {

using debuglinktest::CDebuggerProgram;
using debuglinktest::SMessage;

using programrun::kHangSeconds;
using programrun::kUnattendedSeconds;
using programrun::ProgramRunTest;

TEST_F(ProgramRunTest, StartsShowsItsWindowAndEndsWithCompleteSettings) {
  pid_t pid = Start({});
  ASSERT_TRUE(WaitForMainWindow(pid));
  ::kill(pid, SIGTERM); // closes the main window
  EXPECT_EQ(WaitForExit(pid), 0);
  std::vector<uint8_t> written = ReadFileBytes(SettingsFile());
  ASSERT_FALSE(written.empty());
  // Complete: it reads to its end and writes back the same bytes.
  SAppFolders folders;
  WriteFileBytes(folders.UserFile(), written);
  ASSERT_TRUE(folders.app.LoadSettings());
  ASSERT_TRUE(folders.app.SaveSettings());
  EXPECT_EQ(ReadFileBytes(folders.UserFile()), written);
  ResetSettingsGlobals();
}

TEST_F(ProgramRunTest, CompileOnlyWithErrorsWritesThemAndEnds) {
  const std::string check = Script("check.as", "void main()\n{\n  int x = ;\n}\n");
  pid_t pid = Start({"net.kvn", "/C", check});
  EXPECT_EQ(WaitForExit(pid), 1);
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 16), "Error\r\n\r\nStart:\t") << result;
  EXPECT_NE(result.find("\r\nEnd:\t"), std::string::npos) << result;
  EXPECT_NE(result.find("\r\n\r\nKelvanor Script Engine Message:\r\n\r\n" + check +
                        " :\r\n\r\nError(s) during compilation!\r\n"),
            std::string::npos)
      << result;
  EXPECT_NE(result.find(check + " (3, 11) : ERR  : "), std::string::npos) << result;
  EXPECT_EQ(result.find("\n\n"), std::string::npos) << "every line ends in CR LF";
}

TEST_F(ProgramRunTest, CompileOnlyOfACleanScriptWritesOk) {
  pid_t pid = Start({"/c", "\"" + Script("check.as", "void main() {}\n") + "\""});
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
}

TEST_F(ProgramRunTest, AQueuedScriptThatThrowsWritesErrorAndClosesTheProgram) {
  pid_t pid = Start({"/S", Script("run.as", "void main()\n{\n  array<int> a;\n  a[2] = 1;\n}\n")});
  EXPECT_EQ(WaitForExit(pid), 1) << "a failed run ends with status 1";
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result;
  EXPECT_NE(result.find("Exception occurred during script execution!"), std::string::npos) << result;
  EXPECT_FALSE(ReadFileBytes(SettingsFile()).empty());
}

TEST_F(ProgramRunTest, AQueuedScriptThatCannotBeFoundClosesTheProgram) {
  pid_t pid = Start({"/S", Working() + "/missing.as"});
  EXPECT_EQ(WaitForExit(pid), 1);
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
}

/// A script the compiler cannot take, checked ("/C") or run ("/S").
struct SBreakerRun {
  compilerbreakers::SBreaker breaker;
  const char *mode;
};

void PrintTo(const SBreakerRun &run, std::ostream *os) {
  *os << run.breaker.name << ' ' << run.mode;
}

std::vector<SBreakerRun> BreakerRuns() {
  std::vector<SBreakerRun> runs;
  for (const compilerbreakers::SBreaker &breaker : compilerbreakers::Breakers())
    for (const char *mode : {"/C", "/S"})
      runs.push_back({breaker, mode});
  return runs;
}

class ProgramBreakerTest : public ProgramRunTest,
                           public ::testing::WithParamInterface<SBreakerRun> {};

TEST_P(ProgramBreakerTest, EndsWithinTenSecondsWithTheErrorAndItsReason) {
  const SBreakerRun &c = GetParam();
  const std::string path = Script("breaker.as", c.breaker.script);
  // Ten seconds of processor time: on a busy machine the wall clock tells
  // only a run that hangs.
  const SRunEnd end = WaitForRunEnd(Start({c.mode, path}), kHangSeconds);
  EXPECT_GE(end.status, 0) << "the program ended on a signal or did not end within "
                           << kHangSeconds << " s";
  EXPECT_LT(end.processorSeconds, kUnattendedSeconds) << "processor time of the run";
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result.substr(0, 2000);
  EXPECT_NE(result.find("Error(s) during compilation!"), std::string::npos)
      << result.substr(0, 2000);
  EXPECT_NE(result.find(c.breaker.reason), std::string::npos) << result.substr(0, 2000);
  EXPECT_NE(result.find(path + " ("), std::string::npos) << "a compiler line with the reason";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ProgramBreakerTest, ::testing::ValuesIn(BreakerRuns()),
    [](const ::testing::TestParamInfo<SBreakerRun> &param) {
      return param.param.breaker.name + (param.param.mode[1] == 'C' ? "Checked" : "Run");
    });

TEST_F(ProgramRunTest, RelativePathsOfTheCommandLineAreTakenFromTheStartingFolder) {
  // A folder other than the working folder, with a net and two scripts.
  const std::string start = m_home.Path() + "/project";
  std::filesystem::create_directories(start + "/nets");
  std::filesystem::create_directories(start + "/scripts");
  CNeuronNet net;
  ASSERT_EQ(WriteNetFile(start + "/nets/n1m.kvn", net, CGrid(), {}), ENetFileResult::ok);
  std::ofstream(start + "/scripts/run.as", std::ios::binary) << "void main() { ExitKelvanor(); }\n";
  std::ofstream(start + "/scripts/check.as", std::ios::binary) << "void main() {}\n";
  struct SCase {
    std::vector<std::string> arguments;
  };
  for (const SCase &c : {SCase{{"nets/n1m.kvn", "/S", "scripts/run.as"}},
                         SCase{{"nets/n1m.kvn", "/C", "scripts/check.as"}},
                         SCase{{"/C", "\"scripts/check.as\""}}}) {
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments.back());
    std::filesystem::remove(Working() + "/scrend.txt");
    EXPECT_EQ(WaitForUnattendedExit(Start(c.arguments, {}, start)), 0);
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, 4), "OK\r\n") << result;
  }
}

TEST_F(ProgramRunTest, ANetThatCannotBeOpenedIsNotedAndTheUnattendedRunGoesOn) {
  // A net of two inputs, what is no net, and what is no file (also a link
  // to itself).
  const std::string nets = m_home.Path() + "/nets";
  std::filesystem::create_directories(nets);
  CNeuronNet net;
  CNetBuilder(net).Neuron(NT_INPUT, "a", CPoint(100, 100));
  CNetBuilder(net).Neuron(NT_INPUT, "b", CPoint(300, 100));
  ASSERT_EQ(WriteNetFile(nets + "/two.kvn", net, CGrid(), {}), ENetFileResult::ok);
  std::ofstream(nets + "/text.kvn", std::ios::binary) << "this is no net\n";
  ASSERT_EQ(::mkfifo((nets + "/fifo.kvn").c_str(), 0600), 0);
  std::filesystem::create_symlink("loop.kvn", nets + "/loop.kvn");
  const std::string script =
      Script("count.as", "void main() { Trace(\"inputs \" + GetInputCount() + \"\\n\"); "
                         "MakeDir(\"" + m_home.Path() + "/ran\"); ExitKelvanor(); }\n");
  struct SCase {
    std::string net;
    const char *inputs; ///< what the script found
    const char *note;   ///< what the result file says of the net ("" nothing)
  };
  const SCase cases[] = {
      {nets + "/missing.kvn", "inputs 0", "Unable to open net file"},
      {nets + "/text.kvn", "inputs 0", "The file is not a net file"},
      {nets + "/fifo.kvn", "inputs 0", "Unable to open net file"},
      {nets + "/loop.kvn", "inputs 0", "Too many levels of symbolic links"},
      // Quotes around the net file's name are no part of it.
      {"\"" + nets + "/two.kvn\"", "inputs 2", ""},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.net);
    std::filesystem::remove(Working() + "/scrend.txt");
    std::filesystem::remove(m_home.Path() + "/ran");
    EXPECT_EQ(WaitForUnattendedExit(Start({c.net, "/S", script})), 0);
    EXPECT_TRUE(std::filesystem::exists(m_home.Path() + "/ran")) << "the script ran";
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, 4), "OK\r\n") << result;
    if (*c.note) {
      EXPECT_NE(result.find("was not shown; answered OK"), std::string::npos) << result;
      EXPECT_NE(result.find(c.note), std::string::npos) << result;
    } else {
      EXPECT_EQ(result.find("was not shown"), std::string::npos) << result;
    }
  }
}

TEST_F(ProgramRunTest, AQueuedScriptThatRunsCleanlyLeavesTheProgramOpen) {
  pid_t pid = Start({"/S", Script("run.as", "void main() {}\n")});
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "still running";
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
}

TEST_F(ProgramRunTest, AnOutputWhoseReaderHasGoneDoesNotEndTheProgram) {
  // As `Kelvanor ... /S run.as 2>&1 | true`: the standard error is a pipe
  // nobody reads.
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  m_standardError = ends[1];
  const pid_t pid = Start({"/S", Script("run.as", "void main() { Trace('ran'); }\n")});
  m_standardError = -1;
  ::close(ends[1]);
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n") << Result();
  // A write to it fails rather than ending the program.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  uint64_t ignored = 0;
  while (std::getline(status, line))
    if (line.rfind("SigIgn:", 0) == 0)
      ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_NE(ignored & (uint64_t(1) << (SIGPIPE - 1)), 0u);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
}

TEST_F(ProgramRunTest, TheStartupScriptRunsAfterStart) {
  WriteSettings(Script("startup.as", "void main() {}\n"), false);
  pid_t pid = Start({});
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
}

TEST_F(ProgramRunTest, ARemoteRequestRunsAndIsAnswered) {
  WriteSettings(std::string(), true);
  Script("test.as", "void main() {}\n");
  pid_t pid = Start({});
  ASSERT_TRUE(WaitForMainWindow(pid));
  {
    std::ofstream request(Working() + "/scrstart.txt.tmp", std::ios::binary);
    request << "\r\n\r\n\t test.as \r\n";
  }
  std::filesystem::rename(Working() + "/scrstart.txt.tmp", Working() + "/scrstart.txt");
  ASSERT_TRUE(WaitForResult());
  EXPECT_FALSE(std::filesystem::exists(Working() + "/scrstart.txt"));
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 13), "OK\r\n\r\nStart:\t") << result;
  EXPECT_EQ(result.substr(result.size() - 2), "\r\n");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
}

//===----------------------------------------------------------------------===//
// Unattended runs on a new user's account end by themselves
//===----------------------------------------------------------------------===//

/// A script's functions: Build builds a 2-1 net, the XOR lesson for it
/// (which such a net never learns: a run goes on until it is stopped) and
/// selects the RPROP teacher; Teaching fails the run (an exception) unless a
/// teach run is going on.
const std::string kTeachableNet =
    "void Build() { AddInput(100, 100, \"a\"); AddInput(300, 100, \"b\"); "
    "AddOutput(200, 300, \"x\"); SelectInput(false); ExtraSelection(); SelectOutput(false); "
    "ConnectFromExtra(); NamesFromNet(); SetLessonSize(4); for (uint p = 0; p < 4; ++p) { "
    "SelectPattern(p + 1); SetPatternInput(1, p & 1); SetPatternInput(2, p >> 1); "
    "SetPatternOutput(1, (p & 1) ^ (p >> 1)); } SelectTeacher(\"RPROP\"); }\n"
    "void Teaching() { if (!IsTeaching()) { array<int> none; none[0] = 0; } }\n";


struct SUnattendedCase {
  const char *name;
  std::string script;
  int status;            ///< the program's exit status
  const char *firstLine; ///< of the result file
  const char *says;      ///< a text the result file holds
};

const SUnattendedCase kUnattendedCases[] = {
    {"succeeds and exits", "void main() { Trace(\"done\\n\"); ExitKelvanor(); }", 0, "OK", "Start:\t"},
    {"fails with a modified net",
     "void main() { AddInput(100, 100, \"in\"); array<int> a; a[2] = 1; }", 1, "Error",
     "Exception occurred during script execution!"},
    {"fails at build", "void main() { int x = ; }", 1, "Error", "Error(s) during compilation!"},
    {"recurses without end", "int Deeper(int d) { return Deeper(d + 1) + 1; }\nvoid main() { Deeper(0); }",
     1, "Error", "Stack overflow"},
    {"exits during a think run",
     "void main() { AddInput(100, 100, \"in\"); AddOutput(300, 100, \"out\"); StartThink(); "
     "ExitKelvanor(); }",
     0, "OK", "User Abort"},
    {"exits during a teach run",
     kTeachableNet + "void main() { Build(); StartTeaching(); Teaching(); ExitKelvanor(); }", 0,
     "OK", "User Abort"},
    {"exits during a teach run of 50 steps",
     kTeachableNet + "void main() { Build(); TeachStep(50); Teaching(); ExitKelvanor(); }", 0,
     "OK", "User Abort"},
    {"opens a net during a think run",
     "void main() { AddInput(100, 100, \"in\"); StartThink(); OpenNet(\"other.kvn\"); }", 1, "Error",
     "Think Process is in progress!"},
};

TEST_F(ProgramRunTest, UnattendedRunsOnAFreshHomeEndByThemselves) {
  for (const SUnattendedCase &c : kUnattendedCases) {
    SCOPED_TRACE(c.name);
    MakeHomeFresh();
    std::filesystem::remove_all(m_home.Path() + "/data");
    const std::string script = m_home.Path() + "/run.as";
    std::ofstream(script, std::ios::binary) << c.script;
    const pid_t pid = Start({"/S", script});
    EXPECT_EQ(WaitForUnattendedExit(pid), c.status);
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, result.find('\r')), c.firstLine) << result;
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
    EXPECT_EQ(result.find("\r\r"), std::string::npos) << "no doubled CR: " << result;
    EXPECT_NE(result.find("the folder \"" + Working() + "\" did not exist; it was created"),
              std::string::npos)
        << result;
  }
}

TEST_F(ProgramRunTest, AStoredMultithreadingSwitchAsksNothingInTheNextUnattendedRun) {
  MakeHomeFresh();
  const std::string first = m_home.Path() + "/first.as";
  std::ofstream(first, std::ios::binary) << "void main() { EnableMultithreading(true, false); ExitKelvanor(); }";
  ASSERT_EQ(WaitForUnattendedExit(Start({"/S", first})), 0);
  const std::string second = m_home.Path() + "/second.as";
  std::ofstream(second, std::ios::binary) << "void main() { ExitKelvanor(); }";
  ASSERT_EQ(WaitForUnattendedExit(Start({"/S", second})), 0);
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 4), "OK\r\n") << result;
  EXPECT_NE(result.find("\"Multithreading disabled\" was not shown; answered No"), std::string::npos)
      << result;
}

TEST_F(ProgramRunTest, CompileOnlyOnAFreshHomeWritesTheResultFile) {
  MakeHomeFresh();
  const std::string script = m_home.Path() + "/check.as";
  std::ofstream(script, std::ios::binary) << "void main() {}\n";
  EXPECT_EQ(WaitForUnattendedExit(Start({"/C", script})), 0);
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
}

TEST_F(ProgramRunTest, TerminationDuringAnUnattendedRunWritesErrorTerminated) {
  // With and without a handler of aborts: the program ends, and the run
  // failed either way. The terminal of a run that closes (SIGHUP) ends it
  // as a kill (SIGTERM) or ^C does: in order, with its settings.
  struct SCase {
    int signal;
    const char *handler;
  };
  for (const SCase &c : {SCase{SIGTERM, ""},
                         SCase{SIGTERM, "void OnAbortScript() { while (true) Sleep(10); }"},
                         SCase{SIGINT, ""}, SCase{SIGHUP, ""}}) {
    const char *handler = c.handler;
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + handler);
    std::filesystem::remove(SettingsFile());
    const std::string started = Working() + "/started";
    std::filesystem::remove(started);
    const std::string script =
        Script("endless.as", "void main() { MakeDir(\"" + started + "\"); while (true) Sleep(10); }\n" +
                                 handler);
    const pid_t pid = Start({"/S", script});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); }))
        << "the script did not start";
    ::kill(pid, c.signal);
    EXPECT_EQ(WaitForExit(pid), 1) << "the unattended run failed";
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result;
    EXPECT_NE(result.find("terminated"), std::string::npos) << result;
    EXPECT_FALSE(ReadFileBytes(SettingsFile()).empty()) << "the settings are written";
  }
}

TEST_F(ProgramRunTest, AProfileThatIsNoRegularFileIsNeitherReadNorWritten) {
  // The program's profile as a FIFO that nobody writes (its open would wait
  // for ever), and the organisation's as a folder.
  const std::string company = m_home.Path() + "/config/Dorvik ANN Software Project";
  std::filesystem::create_directories(company);
  ASSERT_EQ(::mkfifo((company + "/Kelvanor.conf").c_str(), 0600), 0);
  std::filesystem::create_directories(company + ".conf");
  const std::string script = Script("run.as", "void main() { ExitKelvanor(); }\n");
  EXPECT_EQ(WaitForUnattendedExit(Start({"/S", script})), 0);
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n") << Result();
  struct stat info {};
  ASSERT_EQ(::lstat((company + "/Kelvanor.conf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO is still there";
  EXPECT_FALSE(ReadFileBytes(SettingsFile()).empty()) << "the program's own settings are written";
}

//===----------------------------------------------------------------------===//
// On an X server with a window manager
//===----------------------------------------------------------------------===//

/// The program on Xvfb with openbox: there its tool windows are real
/// top-level windows of the window manager.
class ProgramOnXTest : public ProgramRunTest {
protected:
  void SetUp() override {
    std::string why;
    if (!m_x.Start(why))
      GTEST_SKIP() << "no X server with a window manager: " << why;
    m_display = m_x.Display();
  }

  /// Starts \p count programs with the script \p body as "/S".
  std::vector<pid_t> StartWithScript(int count, const std::string &body) {
    const std::string script = Script("windows.as", "void main()\n{\n" + body + "}\n");
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i)
      pids.push_back(Start({"/S", script}));
    return pids;
  }

  /// Waits (about 40 s at most: the programs start side by side on a busy
  /// machine) until \p pid shows its main window, the trace window and both
  /// error viewers; the main window's id, or 0.
  uint32_t WaitForToolWindows(pid_t pid) {
    for (int i = 0; i < 4000; ++i) {
      const std::vector<CXSession::SWindow> windows = m_x.WindowsOf(pid);
      uint32_t mainWindow = 0;
      for (const CXSession::SWindow &window : windows)
        if (window.title.ends_with(" - Kelvanor"))
          mainWindow = window.id;
      if (mainWindow != 0 && windows.size() >= 4)
        return mainWindow;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  CXSession m_x;
};

/// Opens the trace window and both error viewers.
constexpr const char *kOpenToolWindows =
    "  Trace(\"x\\n\");\n  ShowErrorViewer(true);\n  ShowPatternErrorViewer(true);\n";
/// Programs started side by side, and rounds of them.
constexpr int kSideBySide = 4;
constexpr int kRounds = 5;

TEST_F(ProgramOnXTest, ClosingTheMainWindowEndsTheProgramWhateverWindowsAreOpen) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<pid_t> pids = StartWithScript(kSideBySide, kOpenToolWindows);
    for (pid_t pid : pids) {
      const uint32_t mainWindow = WaitForToolWindows(pid);
      ASSERT_NE(mainWindow, 0u) << "the windows did not open";
      m_x.Close(mainWindow);
    }
    for (pid_t pid : pids)
      EXPECT_EQ(WaitForExit(pid), 0) << "the program did not end when its main window closed";
  }
}

// The user at the machine closes the main window while a script that nobody
// watches ("/S") waits: the program ends, and the run's result file says the
// user ended it.
TEST_F(ProgramOnXTest, ClosingTheWindowDuringAnUnattendedRunEndsItAsTheUsersAbort) {
  const pid_t pid = StartWithScript(1, std::string(kOpenToolWindows) + "  Sleep(4294967295);\n")[0];
  const uint32_t mainWindow = WaitForToolWindows(pid);
  ASSERT_NE(mainWindow, 0u) << "the windows did not open";
  m_x.Close(mainWindow);
  EXPECT_EQ(WaitForExit(pid), 0);
  ASSERT_TRUE(WaitForResult());
  const std::string result = Result();
  EXPECT_EQ(result.rfind("OK\r\n", 0), 0u) << result;
  EXPECT_NE(result.find("User Abort"), std::string::npos) << result;
  EXPECT_NE(result.find("The program was closed while the script ran"), std::string::npos) << result;
}

TEST_F(ProgramOnXTest, ExitKelvanorEndsTheProgramWhateverWindowsAreOpen) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<pid_t> pids =
        StartWithScript(kSideBySide, std::string(kOpenToolWindows) + "  ExitKelvanor();\n");
    // The start takes most of this; a program that does not end waits for
    // ever.
    for (pid_t pid : pids)
      EXPECT_EQ(WaitForExit(pid), 0) << "ExitKelvanor did not end the program";
  }
}

// The program listens for the debugger program on a private socket; a
// debugger program runs a script, which halts at its first line; while it
// is connected a second one is refused; when it goes away with the script
// halted, the run is aborted and debugging is off for the next one.
TEST_F(ProgramRunTest, ADebuggerProgramDebugsARunAndLeavingAbortsIt) {
  const std::string script = Script("debugged.as", "void main()\n{\n  int a = 1;\n  a = 2;\n}\n");
  pid_t pid = Start({});
  ASSERT_TRUE(WaitForMainWindow(pid));
  const std::string socket = m_home.Path() + "/runtime/KelvanorScriptDebugger";
  // The socket file appears at bind(); once a client gets in, the server
  // has given it its mode and listens.
  CDebuggerProgram first;
  ASSERT_TRUE(linktest::WaitFor([&] { return first.Connect(socket); }));
  struct stat info {};
  ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  CMessageChannel pump;
  auto until = [&pump](CDebuggerProgram &debugger, uint16_t code) {
    for (int i = 0; i < 20; ++i) {
      std::optional<SMessage> message = debugger.Next(pump);
      if (!message)
        break;
      if (message->code == code)
        return *message;
    }
    ADD_FAILURE() << "no message " << code;
    return SMessage{};
  };
  {
    first.Send(RDC_HELLO);
    SMessage identity = until(first, RKC_IDENTITY);
    EXPECT_EQ(identity.Text(), "Kelvanor V15.01.00.00");
    EXPECT_EQ(identity.args.words, std::vector<uint16_t>{1});
    first.SendEnable(1);
    first.SendText(RDC_RUN_SCRIPT, script);
    EXPECT_EQ(until(first, RKC_SESSION_STARTED).Text(), script);
    SMessage halt = until(first, RKC_HALTED_AT);
    EXPECT_EQ(halt.Text(), script);
    EXPECT_EQ(halt.Long(), 3u);
    first.Send(RDC_QUERY_STATE);
    EXPECT_EQ(until(first, RKC_STATE).args.bytes, (std::vector<uint8_t>{1, 1, 1}));

    CDebuggerProgram second;
    EXPECT_FALSE(second.Connect(socket)) << "one debugger program at a time";
    first.Close();
  }

  CDebuggerProgram next;
  ASSERT_TRUE(linktest::WaitFor([&] { return next.Connect(socket); }));
  std::vector<uint8_t> state;
  ASSERT_TRUE(linktest::WaitFor([&] {
    next.Send(RDC_QUERY_STATE);
    state = until(next, RKC_STATE).args.bytes;
    return state == std::vector<uint8_t>{0, 0, 0};
  })) << "the run was aborted and debugging switched off";
  next.Close();

  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket goes with the program";
}

} // namespace
