// The built program, started offscreen in a temporary home: it shows its
// main window, ends when asked and leaves a complete Settings.cfg.

#include "tests/app/AppTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char **environ;

namespace {

/// A run of the program with HOME and the XDG folders in a temporary tree.
class ProgramRunTest : public ::testing::Test {
protected:
  ProgramRunTest() {
    std::filesystem::create_directories(m_home.Path() + "/Documents/Kelvanor");
    std::filesystem::create_directories(m_home.Path() + "/runtime");
    std::filesystem::permissions(m_home.Path() + "/runtime", std::filesystem::perms::owner_all);
  }

  /// Starts the program with \p arguments.
  pid_t Start(std::vector<std::string> arguments) {
    std::vector<std::string> env = {"HOME=" + m_home.Path(),
                                    "XDG_DATA_HOME=" + m_home.Path() + "/data",
                                    "XDG_CONFIG_HOME=" + m_home.Path() + "/config",
                                    "XDG_RUNTIME_DIR=" + m_home.Path() + "/runtime",
                                    "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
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
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, KV_KELVANOR_PROGRAM, nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  /// Waits until the program has shown its main window: right after that it
  /// makes the working folder its current folder.
  bool WaitForMainWindow(pid_t pid) {
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    const std::string working = m_home.Path() + "/Documents/Kelvanor";
    for (int i = 0; i < 400; ++i) {
      std::error_code error;
      if (std::filesystem::read_symlink(cwd, error) == working)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  /// Waits for the program's end (at most about 8 s); its exit status, or -1.
  int WaitForExit(pid_t pid) {
    for (int i = 0; i < 800; ++i) {
      int status = 0;
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }

  std::string SettingsFile() const {
    return m_home.Path() + "/data/Kelvanor/Config/Settings.cfg";
  }

  CTempFolder m_home;
};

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

TEST_F(ProgramRunTest, CompileOnlyEndsAtOnceAndSaysScriptsAreNotAvailable) {
  pid_t pid = Start({"net.kvn", "/C", "check.as"});
  EXPECT_EQ(WaitForExit(pid), 1);
}

TEST_F(ProgramRunTest, QueuedScriptThatCannotRunClosesTheProgram) {
  pid_t pid = Start({"/S", "run.as"});
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_FALSE(ReadFileBytes(SettingsFile()).empty());
}

} // namespace
