// The program's arguments: which net file they open and which script they
// run or check.

#include "app/frame/StartupCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SArgumentsCase {
  std::vector<std::string> arguments;
  const char *netFile;
  const char *script;
  bool compileOnly;
};

TEST(StartupCommandLineTest, ArgumentsNameTheNetFileAndTheScript) {
  const std::string here = "/home/user/work";
  const SArgumentsCase cases[] = {
      {{}, "", "", false},
      // Absolute paths with "/s" and "/c" in them are net files, whole.
      {{"/srv/nets/a.kvn"}, "/srv/nets/a.kvn", "", false},
      {{"/home/c/net.kvn"}, "/home/c/net.kvn", "", false},
      {{"/home/user/scripts/net.kvn"}, "/home/user/scripts/net.kvn", "", false},
      {{"/data/S/C/-s/x.kvn"}, "/data/S/C/-s/x.kvn", "", false},
      // Blanks belong to the one argument.
      {{"/home/user/my nets/a b.kvn"}, "/home/user/my nets/a b.kvn", "", false},
      // A relative path is relative to the folder the program started in.
      {{"net.kvn"}, "/home/user/work/net.kvn", "", false},
      {{"sub/c/net.kvn"}, "/home/user/work/sub/c/net.kvn", "", false},
      {{"../s net.kvn"}, "/home/user/work/../s net.kvn", "", false},
      // The switches, as arguments of their own, in either case and form.
      {{"net.kvn", "/S", "run.as"}, "/home/user/work/net.kvn", "/home/user/work/run.as", false},
      {{"net.kvn", "/s", "/srv/scripts/run.as"}, "/home/user/work/net.kvn", "/srv/scripts/run.as", false},
      {{"/S", "script"}, "", "/home/user/work/script", false},
      {{"/C", "script"}, "", "/home/user/work/script", true},
      {{"/c", "/home/c/check.as"}, "", "/home/c/check.as", true},
      {{"-S", "run.as"}, "", "/home/user/work/run.as", false},
      {{"-c", "check.as"}, "", "/home/user/work/check.as", true},
      // A relative script, as a relative net file, from the starting folder.
      {{"nets/n1m.kvn", "/S", "scripts/run.as"}, "/home/user/work/nets/n1m.kvn",
       "/home/user/work/scripts/run.as", false},
      {{"/C", "../scripts/check.as"}, "", "/home/user/work/../scripts/check.as", true},
      // Quotes go before the path is looked at.
      {{"/S", "\"/srv/scripts/run.as\""}, "", "/srv/scripts/run.as", false},
      {{"/S", "\"scripts/my run.as\""}, "", "/home/user/work/scripts/my run.as", false},
      {{"/srv/a.kvn", "-s", "/srv/b.as"}, "/srv/a.kvn", "/srv/b.as", false},
      // A leading and a trailing quote of the net file are no part of it.
      {{"\"/srv/nets/a.kvn\"", "/S", "run.as"}, "/srv/nets/a.kvn", "/home/user/work/run.as",
       false},
      {{"\"my nets/a b.kvn\""}, "/home/user/work/my nets/a b.kvn", "", false},
      {{"\"/srv/a.kvn"}, "/srv/a.kvn", "", false},
      // A script named in several arguments is joined with blanks.
      {{"/S", "my", "script.as"}, "", "/home/user/work/my script.as", false},
      {{"/S", "/home/user/my script.as"}, "", "/home/user/my script.as", false},
      // The first switch counts; what follows it is the script.
      {{"/C", "a.as", "/S", "b.as"}, "", "/home/user/work/a.as /S b.as", true},
      // A switch with nothing after it names no script.
      {{"/srv/a.kvn", "/S"}, "/srv/a.kvn", "", false},
      // Longer arguments or other letters are no switches.
      {{"/Sx"}, "/Sx", "", false},
      {{"-x"}, "/home/user/work/-x", "", false},
  };
  for (const SArgumentsCase &c : cases) {
    std::string trace;
    for (const std::string &argument : c.arguments)
      trace += "[" + argument + "] ";
    SCOPED_TRACE(trace);
    SStartupCommand command = ParseStartupArguments(c.arguments, here);
    EXPECT_EQ(command.netFile, c.netFile);
    EXPECT_EQ(command.script, c.script);
    EXPECT_EQ(command.compileOnly, c.compileOnly);
  }
}

TEST(StartupCommandLineTest, WithoutAFolderARelativePathStays) {
  const SStartupCommand command = ParseStartupArguments({"net.kvn", "/S", "run.as"}, "");
  EXPECT_EQ(command.netFile, "net.kvn");
  EXPECT_EQ(command.script, "run.as");
}

TEST(StartupCommandLineTest, RemovesQuotes) {
  EXPECT_EQ(RemoveDoubleQuotes("\"my \"script\".as\""), "my script.as");
}

} // namespace
