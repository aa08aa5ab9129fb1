// A started program of its own: exit codes, a signal through the pidfd, the
// wait, and that the launcher's reaping leaves it alone.

#include "platform/ChildProcess.h"

#include "platform/LaunchProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

std::unique_ptr<CChildProcess> StartShell(const std::string &command) {
  auto child = std::make_unique<CChildProcess>();
  // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
  // argument list includes the program's own name as its first entry.
  EXPECT_TRUE(child->Start("sh", {"sh", "-c", command}));
  return child;
}

TEST(ChildProcessTest, ExitCodesOfEndedPrograms) {
  struct SCase {
    const char *command;
    // A program ended by a signal reports 128 plus the signal number: the shell that sends itself
    // TERM gives 143.
    int code;
  } const cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + 15}};
  for (const SCase &c : cases) {
    auto child = StartShell(c.command);
    ASSERT_TRUE(child->WaitForExit(5000)) << c.command;
    // -7 lies outside the expected codes, so a code that was never written would show.
    int code = -7;
    ASSERT_TRUE(child->GetExitCode(code)) << c.command;
    EXPECT_EQ(code, c.code) << c.command;
    EXPECT_FALSE(child->IsRunning());
    EXPECT_FALSE(child->Signal(SIGKILL)) << "an ended program is signalled no more";
  }
}

TEST(ChildProcessTest, ARunningProgramHasNoExitCodeUntilItIsKilled) {
  // With exec the sleep takes over the shell's process, so SIGKILL reaches it directly and leaves
  // no orphan.
  auto child = StartShell("exec sleep 30");
  int code = -7;
  EXPECT_TRUE(child->IsRunning());
  EXPECT_FALSE(child->GetExitCode(code));
  EXPECT_EQ(code, -7);
  EXPECT_FALSE(child->WaitForExit(20));
  // The launcher's reaping of the programs it started does not collect it.
  ReapLaunchedPrograms();
  EXPECT_TRUE(child->IsRunning());

  ASSERT_TRUE(child->Signal(SIGKILL));
  ASSERT_TRUE(child->WaitForExit(5000));
  EXPECT_TRUE(child->EndedBySignal(SIGKILL));
  ASSERT_TRUE(child->GetExitCode(code));
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(ChildProcessTest, AProgramThatCannotStartGivesNoProcess) {
  CChildProcess child;
  EXPECT_FALSE(child.Start("kv-no-such-program-anywhere", {"kv-no-such-program-anywhere"}));
  EXPECT_FALSE(child.IsRunning());
  int code = -7;
  EXPECT_FALSE(child.GetExitCode(code));
  // With no process there is nothing to wait for, so even a zero timeout succeeds.
  EXPECT_TRUE(child.WaitForExit(0));
  EXPECT_EQ(child.GetId(), -1);

  CChildProcess started;
  ASSERT_TRUE(started.Start("true", {"true"}));
  // Refused whether or not the first program has already ended by now.
  EXPECT_FALSE(started.Start("true", {"true"})) << "one process per object";
  EXPECT_TRUE(started.WaitForExit(5000));
}

} // namespace
