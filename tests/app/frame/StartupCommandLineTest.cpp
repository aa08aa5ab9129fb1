// The program's command line: where "/S" and "/C" split it.

#include "app/frame/StartupCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct SCommandCase {
  const char *line;
  const char *netFile;
  const char *script;
  bool compileOnly;
};

TEST(StartupCommandLineTest, SplitsAsTheTableSays) {
  const SCommandCase cases[] = {
      {"net.kvn /S script.as", "net.kvn", "script.as", false},
      {"net.kvn /c script.as", "net.kvn", "script.as", true},
      {"  \tnet.kvn\t  ", "net.kvn", "", false},
      {"\"my net.kvn\" /S \"my script.as\"", "\"my net.kvn\"", "\"my script.as\"", false},
      // A switch with nothing after it: the whole line is the net file.
      {"net.kvn /S", "net.kvn /S", "", false},
      {"net.kvn /S ", "net.kvn /S", "", false},
      // The switches match inside a path.
      {"/home/user/scripts/net.kvn", "/home/user", "cripts/net.kvn", false},
      {"/home/c/net.kvn", "/home", "/net.kvn", true},
      // "/C" is tested before "/S" at each position; the first hit wins.
      {"a/sb/cd", "a", "b/cd", false},
      {"x", "x", "", false},
      {"/S", "/S", "", false},
      {"ab/", "ab/", "", false},
      {"/sx", "", "x", false},
      {"", "", "", false},
  };
  for (const SCommandCase &c : cases) {
    SCOPED_TRACE(c.line);
    SStartupCommand command = ParseStartupCommandLine(c.line);
    EXPECT_EQ(command.netFile, c.netFile);
    EXPECT_EQ(command.script, c.script);
    EXPECT_EQ(command.compileOnly, c.compileOnly);
  }
}

TEST(StartupCommandLineTest, CleansTheLineInPlace) {
  std::string script = "old";
  std::string line = "\t net.kvn /s  run.as \t";
  std::string netFile;
  bool compileOnly = true;
  ParseStartupCommandLine(script, line, netFile, compileOnly);
  EXPECT_EQ(line, "net.kvn /s  run.as");
  EXPECT_EQ(script, "run.as");
  EXPECT_FALSE(compileOnly);
}

TEST(StartupCommandLineTest, JoinsArgumentsAndRemovesQuotes) {
  EXPECT_EQ(JoinCommandLine({"a b.kvn", "/S", "c.as"}), "a b.kvn /S c.as");
  EXPECT_EQ(RemoveDoubleQuotes("\"my \"script\".as\""), "my script.as");
}

} // namespace
