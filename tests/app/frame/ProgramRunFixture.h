//===- ProgramRunFixture.h - The built program run in a temporary home -*- C++ -*-===//
//
// ProgramRunTest starts the built program offscreen with HOME and the XDG
// folders in a temporary tree, waits for its window, its result file and its
// end, and measures the processor time an unattended run used.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/common/AppSettings.h"
#include "support/HangBound.h"
#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace programrun {

/// The processor time an unattended run of a short script takes at most,
/// start and end of the program included (well under a second on an idle
/// machine). A busy machine stretches the wall-clock time many times over
/// (5-14 s were seen on two processors that other work kept busy), so the
/// wall clock only tells a run that hangs: one waiting for an answer uses
/// no processor time, and one that never ends is still there after
/// kHangSeconds.
inline constexpr double kUnattendedSeconds = 10;
inline constexpr int kHangSeconds = kHangBoundSeconds;

/// A run of the program with HOME and the XDG folders in a temporary tree.
class ProgramRunTest : public ::testing::Test {
protected:
  ProgramRunTest() {
    std::filesystem::create_directories(m_home.Path() + "/Documents/Kelvanor");
    std::filesystem::create_directories(m_home.Path() + "/runtime");
    std::filesystem::permissions(m_home.Path() + "/runtime", std::filesystem::perms::owner_all);
  }
  /// A program a failed test left running ends before its home goes (it
  /// would otherwise wait for an answer about its missing working folder).
  ~ProgramRunTest() override {
    for (pid_t pid : m_running) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  /// Starts the program with \p arguments (on Qt's offscreen platform
  /// unless a display is set), in the home \p home (the test's own when
  /// empty) and in the folder \p folder when one is named.
  pid_t Start(std::vector<std::string> arguments, std::string home = std::string(),
              const std::string &folder = std::string()) {
    if (home.empty())
      home = m_home.Path();
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                    "XDG_CONFIG_HOME=" + home + "/config",
                                    "XDG_RUNTIME_DIR=" + home + "/runtime",
                                    "PATH=/usr/bin:/bin"};
    if (m_display.empty()) {
      env.push_back("QT_QPA_PLATFORM=offscreen");
    } else {
      env.push_back("QT_QPA_PLATFORM=xcb");
      env.push_back("DISPLAY=" + m_display);
    }
    // A sanitizer build's settings (suppressions and the like) reach the program too.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
      if (const char *value = std::getenv(name))
        env.push_back(std::string(name) + "=" + value);
    arguments.insert(arguments.begin(), KV_KELVANOR_PROGRAM);
    std::vector<char *> argv, envp;
    for (std::string &a : arguments)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
      ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (m_standardError >= 0)
      ::posix_spawn_file_actions_adddup2(&actions, m_standardError, STDERR_FILENO);
    // The program starts with SIGPIPE's default action, as from a shell,
    // whatever the test's own (a runner may ignore it, and the ignoring
    // would pass to the program).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, KV_KELVANOR_PROGRAM, &actions, &attributes, argv.data(),
                            envp.data()),
              0);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (pid > 0)
      m_running.push_back(pid);
    return pid;
  }

  /// The standard error of the programs Start starts, when not -1 (else
  /// the test's).
  int m_standardError = -1;

  /// Waits until \p condition holds, or kHangSeconds have passed (a hang:
  /// a sanitizer build on a busy machine starts slowly); whether it holds.
  template <class Condition> static bool WaitUntil(Condition condition) {
    return WaitUntilHangBound(condition);
  }

  /// Waits (WaitUntil) until the program has shown its main window: right
  /// after that it makes the working folder its current folder.
  bool WaitForMainWindow(pid_t pid) {
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    const std::string working = m_home.Path() + "/Documents/Kelvanor";
    return WaitUntil([&] {
      std::error_code error;
      return std::filesystem::read_symlink(cwd, error) == working;
    });
  }

  /// How an unattended run ended: its exit status (-1 when it had not ended
  /// after kHangSeconds and was killed) and the processor time it used.
  struct SRunEnd {
    int status = -1;
    double processorSeconds = 0;
  };
  /// Waits for the program's end, killing it after \p hangSeconds.
  SRunEnd WaitForRunEnd(pid_t pid, int hangSeconds) {
    std::erase(m_running, pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(hangSeconds);
    for (;;) {
      int status = 0;
      rusage usage{};
      if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
        auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                seconds(usage.ru_utime) + seconds(usage.ru_stime)};
      }
      if (std::chrono::steady_clock::now() >= deadline)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {};
  }
  /// Waits for an unattended run: it must end by itself, within
  /// kUnattendedSeconds of processor time. \returns its exit status.
  int WaitForUnattendedExit(pid_t pid) {
    const SRunEnd end = WaitForRunEnd(pid, kHangSeconds);
    EXPECT_NE(end.status, -1) << "the run did not end by itself within " << kHangSeconds << " s";
    EXPECT_LT(end.processorSeconds, kUnattendedSeconds) << "processor time of the run";
    return end.status;
  }
  /// Waits for the program's end (killing it after kHangSeconds); its exit
  /// status, -1 when it was killed or ended on a signal.
  int WaitForExit(pid_t pid) { return WaitForRunEnd(pid, kHangSeconds).status; }

  std::string SettingsFile() const {
    return m_home.Path() + "/data/Kelvanor/Config/Settings.cfg";
  }
  /// The working folder, where scripts, requests and results lie here.
  std::string Working() const { return m_home.Path() + "/Documents/Kelvanor"; }
  std::string Script(const std::string &name, const std::string &text) const {
    const std::string path = Working() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Result() const {
    const std::vector<uint8_t> bytes = ReadFileBytes(Working() + "/scrend.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  /// Waits (WaitUntil) until the result file exists.
  bool WaitForResult() const {
    return WaitUntil([this] { return std::filesystem::exists(Working() + "/scrend.txt"); });
  }
  /// Writes the program's settings file with the start-up script \p startup
  /// (none when empty) and remote scripting \p remote on the working folder.
  void WriteSettings(const std::string &startup, bool remote) const {
    SAppFolders folders;
    folders.app.m_userDataFolder = m_home.Path() + "/data/Kelvanor";
    std::filesystem::create_directories(folders.app.m_userDataFolder + "/Config");
    folders.app.m_startupScriptEnabled = !startup.empty();
    folders.app.m_startupScriptPath = startup;
    g_remoteScriptingEnabled = remote;
    SetRemoteScriptFolder(Working());
    ASSERT_TRUE(folders.app.SaveSettings());
    ResetSettingsGlobals();
  }

  /// A home as a new user's: no documents folder, no settings.
  void MakeHomeFresh() const { std::filesystem::remove_all(m_home.Path() + "/Documents"); }

  CTempFolder m_home;
  /// Programs started and not waited for yet.
  std::vector<pid_t> m_running;
  /// The X display the program shows on ("": Qt's offscreen platform).
  std::string m_display;
};

} // namespace programrun
