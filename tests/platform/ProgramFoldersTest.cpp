//===- ProgramFoldersTest.cpp - Program folders and starting programs -----===//

#include "platform/LaunchProcess.h"
#include "support/HangBound.h"
#include "platform/ProgramFolders.h"

#include "support/EnvironmentVariable.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Writes an executable shell script. The stream is a temporary, so the file is flushed and closed
// before chmod runs; Linux refuses to execute a file that is still open for writing. The chmod is
// needed because a file made by ofstream gets no execute bits.
void WriteScript(const std::string &path, const std::string &body, mode_t mode = 0755) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), mode);
}

TEST(ProgramFoldersTest, TheUserDataHome) {
  {
    CEnvironmentVariable data("XDG_DATA_HOME", "/data/home//");
    EXPECT_EQ(GetUserDataHome(), "/data/home");
  }
  {
    // A relative XDG_DATA_HOME counts as unset, so the answer is built from HOME, with its
    // trailing slash dropped.
    CEnvironmentVariable data("XDG_DATA_HOME", "relative");
    CEnvironmentVariable home("HOME", "/home/user/");
    EXPECT_EQ(GetUserDataHome(), "/home/user/.local/share");
  }
  {
    // With neither variable to go by, the answer is empty and not a path such as "/.local/share".
    CEnvironmentVariable data("XDG_DATA_HOME", std::nullopt);
    CEnvironmentVariable home("HOME", std::nullopt);
    EXPECT_EQ(GetUserDataHome(), "");
  }
  EXPECT_TRUE(fs::is_directory(GetProgramFolder()));
}

TEST(ProgramFoldersTest, TheOtherProgramBesideThisOneElseOnThePath) {
  CTempFolder temp;
  const std::string own = temp.Path() + "/own";
  const std::string path = temp.Path() + "/path";
  fs::create_directories(own);
  fs::create_directories(path);
  // PATH names only the temporary folder, so programs installed on the machine cannot change the
  // result.
  CEnvironmentVariable search("PATH", path);
  EXPECT_EQ(FindProgramFolder(own, "Other"), "");
  // An empty name finds nothing, although the folders themselves exist.
  EXPECT_EQ(FindProgramFolder(own, ""), "");
  WriteScript(path + "/Other", "exit 0");
  EXPECT_EQ(FindProgramFolder(own, "Other"), path);
  WriteScript(own + "/Other", "exit 0");
  EXPECT_EQ(FindProgramFolder(own, "Other"), own);
  // Without an own folder only PATH is searched, even though own/Other exists by now.
  EXPECT_EQ(FindProgramFolder("", "Other"), path);
  EXPECT_EQ(ProgramPathIn(own, "Other"), own + "/Other");
  EXPECT_EQ(ProgramPathIn(own + "/", "Other"), own + "/Other");
  EXPECT_EQ(ProgramPathIn("", "Other"), "");
}

TEST(ProgramFoldersTest, InstalledDocumentationLiesBesideTheProgram) {
  CTempFolder temp;
  fs::create_directories(temp.Path() + "/bin");
  EXPECT_EQ(InstalledDocumentation(temp.Path() + "/bin"), "");
  EXPECT_EQ(InstalledDocumentation(""), "");
  fs::create_directories(temp.Path() + "/share/doc/kelvanor");
  std::ofstream(temp.Path() + "/share/doc/kelvanor/README.md") << "# Kelvanor\n";
  // The expected path is resolved too, since the temporary folder may be reached through a
  // symbolic link.
  EXPECT_EQ(InstalledDocumentation(temp.Path() + "/bin"),
            fs::weakly_canonical(temp.Path() + "/share/doc/kelvanor/README.md").string());
}

TEST(LaunchProcessTest, ProgramsStartWithTheirArgumentsAndAreReaped) {
  CTempFolder temp;
  const std::string program = temp.Path() + "/write";
  // The shell's printf repeats its format for each argument, so "a b", "$HOME;|" and "" become "a
  // b|", "$HOME;||" and "|". The empty argument thus still leaves a trace.
  WriteScript(program, "printf '%s|' \"$@\" > \"$0.out\"");
  const pid_t pid = SpawnProgram(program, {program, "a b", "$HOME;|", ""});
  ASSERT_GT(pid, 0);
  std::string text;
  // The script runs on its own, and its redirection creates the file before printf fills it. The
  // wait is therefore for text, not for the file.
  WaitUntilHangBound([&] {
    std::ifstream in(program + ".out");
    std::getline(in, text);
    return !text.empty();
  });
  EXPECT_EQ(text, "a b|$HOME;|||");
  // The output can appear before the script has ended, so reaping is repeated until no launched
  // program is left.
  WaitUntilHangBound([] { return ReapLaunchedPrograms() == 0; });
  EXPECT_EQ(ReapLaunchedPrograms(), 0u);

  EXPECT_EQ(SpawnProgram("", {"x"}), -1);
  // The length 3 keeps the NUL inside the string. Passed on as a C string, the argument would end
  // after "a", so the start is refused.
  EXPECT_EQ(SpawnProgram(program, {program, std::string("a\0b", 3)}), -1);
  EXPECT_EQ(SpawnProgram(temp.Path() + "/missing", {"missing"}), -1);
  EXPECT_EQ(FindExecutable(program), program);
  EXPECT_EQ(FindExecutable(""), "");
}

//===----------------------------------------------------------------------===//
// Opening documents and addresses
//===----------------------------------------------------------------------===//

TEST(DesktopOpenTest, TargetIsOneArgument) {
  EXPECT_EQ(GetOpenArguments("https://example.org/a b;c"),
            (std::vector<std::string>{"xdg-open", "https://example.org/a b;c"}));
  // The "./" keeps the opener from reading a target with a leading dash as an option.
  EXPECT_EQ(GetOpenArguments("-help"), (std::vector<std::string>{"xdg-open", "./-help"}));
  EXPECT_EQ(OpenWithDesktop(""), -1);
  EXPECT_EQ(OpenWithDesktop(std::string("a\0b", 3)), -1);
}

TEST(DesktopOpenTest, NoShellReadsTheTarget) {
  // "touch" as the opener shows the argument the opener receives: a file
  // named exactly as the target, spaces, ';' and '$' included.
  CTempFolder temp;
  const std::string target = temp.Path() + "/a b;touch $HOME_x";
  ASSERT_GT(OpenWithDesktop(target, "touch"), 0);
  WaitUntilHangBound([&] { return std::filesystem::exists(target); });
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/a b"));
  // The target exists here; the call fails because the opener cannot be found.
  EXPECT_EQ(OpenWithDesktop(target, "no-such-opener-kelvanor"), -1);
}

} // namespace
