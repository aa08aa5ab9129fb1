//===- DebuggerFoldersTest.cpp - The script debugger's folders and launch -===//

#include "debugger/shell/DebuggerFolders.h"

#include "debugger/shell/KelvanorLaunch.h"
#include "support/TempFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using namespace dbgtest;
namespace fs = std::filesystem;

// The folder comes from an absolute XDG_DATA_HOME, else from HOME, else it is the program's own
// folder. User and common data share one folder in all four cases.
TEST(DebuggerFoldersTest, DataFoldersFollowTheDesktopsRules) {
  CTempFolder temp;
  const std::string program = temp.Path() + "/bin";
  struct SCase {
    const char *name;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::string expected;
  };
  // The first case ends its data home in a slash and expects no doubled one. In the second,
  // "rel/data" is relative and therefore ignored, so the result is built from HOME.
  const SCase cases[] = {
      {"data home", temp.Path() + "/data/", temp.Path() + "/home",
       temp.Path() + "/data/KelvanorScriptDebugger"},
      {"relative data home", std::string("rel/data"), temp.Path() + "/home",
       temp.Path() + "/home/.local/share/KelvanorScriptDebugger"},
      {"home only", std::nullopt, temp.Path() + "/home",
       temp.Path() + "/home/.local/share/KelvanorScriptDebugger"},
      {"neither", std::nullopt, std::nullopt, program},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables have to be in place before FindDebuggerFolders is called, as it takes the
    // folders from the environment.
    CEnvironmentVariable dataHome("XDG_DATA_HOME", c.dataHome);
    CEnvironmentVariable home("HOME", c.home);
    const SDebuggerFolders folders = FindDebuggerFolders(program);
    EXPECT_EQ(folders.programFolder, program);
    EXPECT_EQ(folders.userDataFolder, c.expected);
    EXPECT_EQ(folders.commonDataFolder, c.expected);
    EXPECT_EQ(folders.SettingsPath(), c.expected + "/Config/Settings.cfg");
  }
}

// Neither "a" nor "a/b" exists beforehand, so missing parents have to be made too. The working
// folder must stay the same, or relative paths elsewhere in the process would change their
// meaning.
TEST(DebuggerFoldersTest, FoldersAreMadeButNotEntered) {
  CTempFolder temp;
  CEnvironmentVariable dataHome("XDG_DATA_HOME", temp.Path() + "/a/b");
  const fs::path before = fs::current_path();
  const SDebuggerFolders folders = FindDebuggerFolders(temp.Path());
  CreateDebuggerFolders(folders);
  EXPECT_TRUE(fs::is_directory(folders.userDataFolder));
  // SaveDebuggerSettings does not make this folder, so it has to exist before the first save.
  EXPECT_TRUE(fs::is_directory(folders.ConfigFolder()));
  EXPECT_EQ(fs::current_path(), before);
}

// The steps build on each other: found nowhere, then on the PATH, then beside the program, which
// wins, and on the PATH again once the near file cannot run.
TEST(DebuggerFoldersTest, TheMainProgramIsFoundBesideThisOneElseOnThePath) {
  CTempFolder temp;
  const std::string beside = temp.Path() + "/bin";
  const std::string onPath = temp.Path() + "/path";
  fs::create_directories(beside);
  fs::create_directories(onPath);
  // The search has to get past a missing folder and an empty entry before it reaches the real one.
  CEnvironmentVariable path("PATH", "/nonexistent::" + onPath);
  EXPECT_EQ(FindDebuggerFolders(beside).kelvanorFolder, "");
  WriteKelvanorStandIn(onPath, temp.Path() + "/unused");
  EXPECT_EQ(FindDebuggerFolders(beside).kelvanorFolder, onPath);
  WriteKelvanorStandIn(beside, temp.Path() + "/unused");
  EXPECT_EQ(FindDebuggerFolders(beside).kelvanorFolder, beside);
  // A file that cannot run does not count.
  WriteKelvanorStandIn(beside, temp.Path() + "/unused", false);
  EXPECT_EQ(FindDebuggerFolders(beside).kelvanorFolder, onPath);
}

TEST(KelvanorLaunchTest, TheStandInBesideTheProgramIsStarted) {
  CTempFolder temp;
  const std::string marker = temp.Path() + "/marker";
  // A path of more than 1000 characters is no obstacle.
  std::string folder = temp.Path();
  // Five parts of 221 characters with their slash add 1105 to the path. Each name stays below the
  // usual limit of 255 for one file name.
  for (char part : std::string("kelva"))
    folder += "/" + std::string(220, part);
  ASSERT_GT(folder.size(), 1000u);
  fs::create_directories(folder);
  WriteKelvanorStandIn(folder, marker);
  ASSERT_EQ(FindDebuggerFolders(folder).kelvanorFolder, folder);
  EXPECT_EQ(KelvanorProgramPath(folder), folder + "/Kelvanor");
  EXPECT_EQ(LaunchKelvanor(folder), ELaunchResult::started);
  // The launch may return before the new process has done its work, so the marker is polled for
  // and not checked once.
  EXPECT_TRUE(WaitUntil([&] { return StandInRan(marker); }));
}

// An empty folder means there is nothing to start and gives noProgram. A folder whose program
// cannot run or does not exist gives failed.
TEST(KelvanorLaunchTest, NothingToStartAndFailuresAreTold) {
  CTempFolder temp;
  EXPECT_EQ(KelvanorProgramPath(""), "");
  EXPECT_EQ(LaunchKelvanor(""), ELaunchResult::noProgram);
  WriteKelvanorStandIn(temp.Path(), temp.Path() + "/marker", false);
  EXPECT_EQ(LaunchKelvanor(temp.Path()), ELaunchResult::failed);
  EXPECT_EQ(LaunchKelvanor(temp.Path() + "/missing"), ELaunchResult::failed);
}

} // namespace
