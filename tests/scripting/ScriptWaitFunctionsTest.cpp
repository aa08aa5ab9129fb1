// The script-thread functions for waiting, time, other programs and the run
// state, on the real engine with the document's runs and the dispatcher: the
// waits end on the completion event, programs start without a shell and are
// reached only through their handles, TimeToString refuses negative times.

#include "ScriptCommandSupport.h"
#include "support/HangBound.h"

#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptAppHandles.h"
#include "scripting/ScriptWaitFunctions.h"

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace {

using scriptcmd::ScriptCommandTest;

// These tests run short scripts through the engine and compare what the scripts traced with what
// the functions should have returned. RunBody wraps plain statements in a main and adds T, whose
// closing ";" is what Traces later splits at, so body and expected list must be read side by side.
// The abort test uses Start instead, because it has to act while its script is still waiting. The
// last test calls the time formatting directly, without an engine.
class ScriptWaitFunctionsTest : public ScriptCommandTest {
protected:
  /// Runs \p body as main's body; T(text) traces text and ";".
  int RunBody(const std::string &body) {
    return Run("void T(const string &in s) { Trace(s + \";\"); }\nvoid main()\n{\n" + body +
               "\n}\n");
  }
  /// The traced texts, split at ";".
  std::vector<std::string> Traces() const {
    std::vector<std::string> parts;
    std::string part;
    // Newlines are dropped and text after the last ";" is not returned: "a;\nb;c" gives "a" and
    // "b".
    for (char ch : RunTrace()) {
      if (ch == ';') {
        parts.push_back(part);
        part.clear();
      } else if (ch != '\n') {
        part += ch;
      }
    }
    return parts;
  }
};

TEST_F(ScriptWaitFunctionsTest, WaitsWithoutARunReturnAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunBody(R"(
  SleepExec();
  T("" + SleepExec(0) + " " + SleepExec(100000));
  T("" + IsTeaching() + " " + IsThinking() + " " + GetLastTeachResult());
  Sleep(30);
  T("" + IsTimerExpired());
  StartTimer(20);
  T("" + IsTimerExpired());
  Sleep(300);
  T("" + IsTimerExpired());)"),
            SR_OK);
  const auto passed = std::chrono::steady_clock::now() - start;
  // Both SleepExec calls, with no time and with a long one, return true as no run is active. The
  // timer reads false before it is started and right after, then true, since the 300 ms sleep
  // outlasts its 20 ms.
  EXPECT_EQ(Traces(), (std::vector<std::string>{"true true", "false false 0", "false", "false", "true"}));
  // 330 is the sum of the two sleeps, 30 + 300; StartTimer itself does not wait.
  EXPECT_GE(passed, std::chrono::milliseconds(330)) << "Sleep waits its time";
  EXPECT_LT(passed, std::chrono::milliseconds(3000));
}

TEST_F(ScriptWaitFunctionsTest, TimesAreTextsAndANegativeTimeIsAScriptException) {
  // Taken before the script starts, so that its Now() must lie between this value and the clock
  // read after the run.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(RunBody(R"(
  int now = Now();
  T("" + now);
  string s;
  TimeToString(now, s);
  T(s);
  TimeToString(0, s);
  T(s);)"),
            SR_OK);
  const std::vector<std::string> traces = Traces();
  ASSERT_EQ(traces.size(), 3u);
  const long now = std::stol(traces[0]);
  EXPECT_GE(now, long(before));
  EXPECT_LE(now, long(std::time(nullptr)));
  // Only the shape is checked here, as in "05 Jan 2024, 13:07:09"; the value is compared with
  // FormatScriptTime below.
  EXPECT_TRUE(std::regex_match(traces[1], std::regex(R"(\d\d [A-Z][a-z][a-z] \d{4}, \d\d:\d\d:\d\d)")))
      << traces[1];
  EXPECT_EQ(traces[1], FormatScriptTime(now));
  EXPECT_EQ(traces[2], FormatScriptTime(0));

  // Empties the first run's texts, which would otherwise make the checks on the second run fail.
  m_windows.m_trace.clear();
  ASSERT_EQ(RunBody("string s = \"kept\";\nTimeToString(-1, s);\nT(\"went on\");"), SR_EXCEPTION);
  EXPECT_TRUE(Traces().empty());
  EXPECT_NE(m_windows.m_trace.find("EXCEPTION : Invalid argument"), std::string::npos)
      << m_windows.m_trace;
}

TEST_F(ScriptWaitFunctionsTest, ProgramsRunWithoutAShellAndTheirHandlesGiveExitCodes) {
  // The first program ends with 3, so terminating it afterwards gives false. For the running one
  // GetAppExitCode returns false yet sets code to 259; code is zeroed before to show that. After
  // TerminateApp(s, 7) the script waits for the exit before it reads the 7.
  ASSERT_EQ(RunBody(R"(
  uint64 h = StartApp("sh", "-c \"exit 3\"");
  T("" + (h != 0));
  SleepAppExit(h);
  uint code = 0;
  T("" + GetAppExitCode(h, code) + " " + code + " " + IsAppRunning(h));
  T("" + TerminateApp(h, 7));

  uint64 s = StartApp("sleep", "5");
  code = 0;
  T("" + GetAppExitCode(s, code) + " " + code + " " + IsAppRunning(s));
  T("" + SleepAppExit(s, 0) + " " + SleepAppExit(s, 30));
  T("" + TerminateApp(s, 7));
  SleepAppExit(s);
  T("" + GetAppExitCode(s, code) + " " + code + " " + IsAppRunning(s) + " " + SleepAppExit(s, 0));

  // The arguments form a vector: the quoted text is one argument, $0 the next.
  uint64 a = StartApp("sh", "-c \"exit $0\" 4");
  SleepAppExit(a);
  GetAppExitCode(a, code);
  T("" + code);

  code = 99;
  T("" + StartApp("kv-no-such-program", "") + " " + IsAppRunning(0) + " " +
    GetAppExitCode(0, code) + " " + TerminateApp(0, 1) + " " + SleepAppExit(0, 1000) + " " +
    IsAppRunning(123456789) + " " + TerminateApp(123456789, 1) + " " +
    SleepAppExit(123456789, 1000));)"),
            SR_OK);
  // SleepAppExit is true for a program that has ended, false for a handle
  // that names none.
  EXPECT_EQ(Traces(), (std::vector<std::string>{
                          "true", "true 3 false", "false", "false 259 true", "false false", "true",
                          "true 7 false true", "4", "0 false false false false false false false"}));
}

TEST_F(ScriptWaitFunctionsTest, AnAbortEndsTheWaitForAProgram) {
  ASSERT_TRUE(Start(R"(void main()
{
  uint64 s = StartApp("sleep", "30");
  Trace("" + s);
  SleepAppExit(s);
  Trace("went on");
}
)"));
  // The script traces the handle just before it waits, so a non-empty trace means that the program
  // has been started.
  ASSERT_TRUE(PumpUntil([this] { return !RunTrace().empty(); }));
  const uint64_t handle = std::stoull(RunTrace());
  EXPECT_TRUE(GetScriptAppHandles().IsRunning(handle));
  // Gives the script time to get from Trace into SleepAppExit; an abort before that would not test
  // the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  m_engine->AbortScript(SAR_USER, std::string());
  ASSERT_TRUE(WaitForEnd());
  // Far less than the program's 30 seconds, so the abort and not the program's exit ended the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(m_results.back(), SR_USER_ABORT);
  EXPECT_EQ(m_windows.m_trace.find("went on"), std::string::npos);
  // The program runs on; only its handle reaches it.
  EXPECT_TRUE(GetScriptAppHandles().IsRunning(handle));
  EXPECT_TRUE(GetScriptAppHandles().Terminate(handle, 1));
  EXPECT_TRUE(GetScriptAppHandles().WaitForExit(handle, kHangBoundMs));
}

TEST(ScriptTimeTextTest, NegativeTimesAreRefused) {
  std::string text = "kept";
  EXPECT_FALSE(FormatTimeForScript(-1, text));
  // A refused time leaves the caller's text alone. The script test cannot show this, as the
  // exception ends the script before s could be traced.
  EXPECT_EQ(text, "kept");
  EXPECT_TRUE(FormatTimeForScript(0, text));
  EXPECT_EQ(text, FormatScriptTime(0));
}

} // namespace
