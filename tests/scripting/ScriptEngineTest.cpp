// Script runs on the real engine: results, reports, aborts, suspension, the
// busy flag, the script thread's waits, and runs with no view to take the
// messages.

#include "ScriptTestSupport.h"
#include "support/HangBound.h"

#include "document/KelvanorDoc.h"
#include "platform/Exceptions.h"
#include "platform/TerminationRequest.h"
#include "support/CompilerBreakers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using scripttest::g_sleepCount;
using scripttest::ScriptHostTest;

/// What the test does once the script has reached its wait.
enum class EAction {
  none,       ///< nothing: the script ends on its own
  abortUser,  ///< a user abort with detail "first" while Sleep waits
  abortTwice, ///< that, then a command-error abort "second" in the handler's Sleep
};

/// Stands for the exception report of the test script in SRunCase::details.
const char *const kExceptionDetails = "\x01";

struct SRunCase {
  const char *name;
  const char *script;
  EAction action;
  int result;
  const char *position; ///< " (line, column)" of the abort (the line that ran), or ""
  const char *details;  ///< the report's details; kExceptionDetails: the exception report
  std::vector<std::string> traces;
};

class ScriptRunTest : public ScriptHostTest, public ::testing::WithParamInterface<SRunCase> {};

// Starts the script, steps in with the case's aborts once its waits are reached, then compares the
// result, the traces and the report. The fixture's Start, PumpUntil and WaitForEnd do the message
// handling, so the body has to call them in this order.
TEST_P(ScriptRunTest, EndsWithItsCodeAndReport) {
  const SRunCase &c = GetParam();
  ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  EXPECT_TRUE(g_scriptIdle.load());
  ASSERT_TRUE(Start(c.script)) << m_host->GetMessageText();
  // Every script here waits for the GUI thread before it can end (the
  // program's Trace does not wait: TraceNow does).
  EXPECT_FALSE(g_scriptIdle.load());

  // The abort has to wait for the counter. Sent earlier, it could stop main before its Sleep, and
  // both the position and the traces would differ: "AbortedInAWaitWithoutHandler" expects "waits"
  // to be traced and the position (4, 3), which is the Sleep line.
  if (c.action != EAction::none) {
    ASSERT_TRUE(PumpUntil([] { return g_sleepCount.load() == 1; }));
    m_host->AbortScript(SAR_USER, "first");
  }
  // The counter runs on from main into the abort handler, so 2 means that the handler is in its
  // own Sleep. The second abort decides the result (SR_COMMAND_ABORT) and the position (8, 3),
  // while the report keeps the detail of the first one.
  if (c.action == EAction::abortTwice) {
    ASSERT_TRUE(PumpUntil([] { return g_sleepCount.load() == 2; }));
    m_host->AbortScript(SAR_COMMAND_ERROR, "second");
  }

  // The code that the wait answers and the code that the host keeps must agree. A single entry in
  // m_finished means the end was announced once. The idle flag has to be set by the time of that
  // announcement, but not while a command is being handled.
  EXPECT_EQ(WaitForEnd(), c.result);
  EXPECT_EQ(m_host->GetRunResult(), c.result);
  EXPECT_EQ(m_finished.size(), 1u);
  EXPECT_TRUE(m_idleAtFinish);
  EXPECT_FALSE(m_idleAtCommand);
  EXPECT_EQ(m_traces, c.traces);

  // The exception report contains the script's path, which is not known when the table of cases is
  // built, so the table holds a marker and the text is made here. The place (6, 3) is the line
  // "a.x = 1;" of "ThrowsOnANullHandle", so another throwing script would need its own position.
  std::string details = c.details;
  if (details == kExceptionDetails)
    details = "\nFunction: void main()\n" + m_path + " (6, 3) : EXCEPTION : Null pointer access\n";
  EXPECT_EQ(m_host->GetResultText(),
            Report(c.position, CScriptEngine::GetResultCodeText(c.result), details));
  // rfind with start 0 finds the text only at the very beginning, so it works as a "starts with"
  // test. Comparing the two truth values checks both directions: an exception has the function
  // header in front, and every other result lacks it there.
  EXPECT_EQ(m_host->GetDetails().rfind("\nFunction: void main()\n", 0) == 0,
            c.result == SR_EXCEPTION);
  m_host->Reset();
  EXPECT_TRUE(g_scriptIdle.load());
}

// Sleep(4294967295) takes the largest 32-bit unsigned value, so those scripts end through the
// abort and not because their wait ran out. The case names become parts of the test names and
// therefore have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRunTest,
    ::testing::Values(
        SRunCase{"Returns",
                 "void main()\n"
                 "{\n"
                 "  TraceNow(\"hello\");\n"
                 "}\n",
                 EAction::none, SR_OK, "", "", {"hello"}},
        SRunCase{"ThrowsOnANullHandle",
                 "class A { int x; }\n"
                 "void main()\n"
                 "{\n"
                 "  A@ a;\n"
                 "  TraceNow(\"before\");\n"
                 "  a.x = 1;\n"
                 "  Trace(\"not reached\");\n"
                 "}\n",
                 EAction::none, SR_EXCEPTION, "", kExceptionDetails, {"before"}},
        SRunCase{"FailedCommandRunsTheAbortHandler",
                 "void main()\n"
                 "{\n"
                 "  MessageBox(\"no file\");\n"
                 "  Trace(\"not reached\");\n"
                 "}\n"
                 "void OnAbortScript()\n"
                 "{\n"
                 "  Trace(\"handler\");\n"
                 "}\n",
                 EAction::none, SR_COMMAND_ABORT, " (3, 3)", "MessageBox: no file", {"handler"}},
        SRunCase{"FailedCommandWithoutHandler",
                 "void main()\n"
                 "{\n"
                 "  MessageBox(\"no file\");\n"
                 "  Trace(\"not reached\");\n"
                 "}\n",
                 EAction::none, SR_COMMAND_ABORT, " (3, 3)", "MessageBox: no file", {}},
        SRunCase{"AbortedInAWaitWithoutHandler",
                 "void main()\n"
                 "{\n"
                 "  Trace(\"waits\");\n"
                 "  Sleep(4294967295);\n"
                 "  Trace(\"not reached\");\n"
                 "}\n",
                 EAction::abortUser, SR_USER_ABORT, " (4, 3)", "first", {"waits"}},
        SRunCase{"AbortedInAWaitWithHandler",
                 "void main()\n"
                 "{\n"
                 "  Sleep(4294967295);\n"
                 "  Trace(\"not reached\");\n"
                 "}\n"
                 "void OnAbortScript()\n"
                 "{\n"
                 "  Trace(\"handler\");\n"
                 "  Trace(\"to its end\");\n"
                 "}\n",
                 EAction::abortUser, SR_USER_ABORT, " (3, 3)", "first",
                 {"handler", "to its end"}},
        SRunCase{"AbortedTwice",
                 "void main()\n"
                 "{\n"
                 "  Sleep(4294967295);\n"
                 "}\n"
                 "void OnAbortScript()\n"
                 "{\n"
                 "  Trace(\"handler\");\n"
                 "  Sleep(4294967295);\n"
                 "  Trace(\"not reached\");\n"
                 "}\n",
                 EAction::abortTwice, SR_COMMAND_ABORT, " (8, 3)", "first", {"handler"}},
        SRunCase{"AbortsItself",
                 "void main()\n"
                 "{\n"
                 "  AbortScript();\n"
                 "  Trace(\"not reached\");\n"
                 "}\n",
                 EAction::none, SR_USER_ABORT, " (3, 3)", "", {}}),
    [](const ::testing::TestParamInfo<SRunCase> &param) { return std::string(param.param.name); });

/// A script that keeps the script thread busy without waiting.
const char *const kBusyScript = "void main()\n"
                                "{\n"
                                "  int i = 0;\n"
                                "  while (i >= 0)\n"
                                "    i = (i + 1) % 1000;\n"
                                "}\n";

// Base for the tests that need an initialised engine. If Initialize fails, the fatal assertion in
// SetUp keeps the test body from running. The parameterised suites that derive from ScriptHostTest
// directly have to call Initialize themselves.
class ScriptEngineTest : public ScriptHostTest {
protected:
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }
};

// A syntax check only builds the script, and a module without main builds well. The entry function
// is looked up when a run is to start, so the same file then fails with SR_NO_MAIN and one counted
// error, before the busy flag is taken or a message is posted.
TEST_F(ScriptEngineTest, MissingMainFailsTheRunButPassesTheSyntaxCheck) {
  m_path = WriteScript("nomain.as", "void other()\n{\n}\n");
  m_host->SelectScriptFile(m_path);
  EXPECT_TRUE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetRunResult(), SR_OK);

  EXPECT_FALSE(m_host->ExecuteScript(true));
  EXPECT_EQ(m_host->GetRunResult(), SR_NO_MAIN);
  EXPECT_EQ(m_host->GetErrorCount(), 1);
  EXPECT_EQ(m_host->GetResultText(), Report("", "Function void main() is missing!"));
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
}

// A script that must not build. The message is only a part of the expected text, since the full
// lines also carry the script's path.
struct SBuildCase {
  const char *name;
  const char *script; ///< null: the file does not exist
  const char *message;
};

class ScriptBuildFailureTest : public ScriptHostTest,
                               public ::testing::WithParamInterface<SBuildCase> {};

TEST_P(ScriptBuildFailureTest, GivesResult5WithTheMessageAndChangesNothing) {
  const SBuildCase &c = GetParam();
  ASSERT_TRUE(Initialize());
  // A null script leaves the file unwritten, so the path names nothing and the build has to fail
  // on opening it.
  m_path = c.script ? WriteScript("broken.as", c.script) : (m_folder / "missing.as").string();
  m_host->SelectScriptFile(m_path);
  EXPECT_FALSE(m_host->ExecuteScript(true));
  EXPECT_EQ(m_host->GetRunResult(), SR_BUILD_FAILED);
  EXPECT_GE(m_host->GetErrorCount(), 1);
  EXPECT_NE(m_host->GetMessageText().find(c.message), std::string::npos)
      << m_host->GetMessageText();
  EXPECT_EQ(m_host->GetResultText(), Report("", "Error(s) during compilation!"));
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
  // The failed run must not block a further build: the syntax check goes through the same file
  // again and ends with the same result.
  EXPECT_FALSE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetRunResult(), SR_BUILD_FAILED);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptBuildFailureTest,
    ::testing::Values(SBuildCase{"Pragma", "#pragma once\nvoid main()\n{\n}\n", "#pragma"},
                      SBuildCase{"MissingFile", nullptr, "missing.as"},
                      SBuildCase{"CompileError", "void main()\n{\n  undefined();\n}\n",
                                 " : ERR  : No matching symbol 'undefined'"}),
    [](const ::testing::TestParamInfo<SBuildCase> &param) { return std::string(param.param.name); });

/// Scripts the compiler cannot take: each build fails with the reason as
/// an error line, the program goes on, and the next script builds and runs.
class ScriptCompilerBreakerTest
    : public ScriptHostTest,
      public ::testing::WithParamInterface<compilerbreakers::SBreaker> {};

TEST_P(ScriptCompilerBreakerTest, FailsTheBuildWithTheReasonAndTheProgramGoesOn) {
  const compilerbreakers::SBreaker &c = GetParam();
  ASSERT_TRUE(Initialize());
  // Some of these scripts may keep the compiler busy for very long. The short limit makes such a
  // build end as a failure within the test's time.
  m_host->SetBuildTimeLimit(std::chrono::milliseconds(1500));
  m_path = WriteScript("breaker.as", c.script);
  m_host->SelectScriptFile(m_path);
  EXPECT_FALSE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetRunResult(), SR_BUILD_FAILED);
  EXPECT_GE(m_host->GetErrorCount(), 1);
  const std::string text = m_host->GetMessageText();
  EXPECT_NE(text.find(c.reason), std::string::npos) << text.substr(0, 2000);
  // An empty reason is found in every text, so the check above says nothing for such a case and
  // the error line is not asked for either. Where there is a reason, its line has the position (0,
  // 0), as it belongs to the whole script and not to one statement.
  if (!c.reason.empty()) {
    EXPECT_NE(text.find(m_path + " (0, 0) : ERR  : "), std::string::npos) << text;
  }
  EXPECT_FALSE(m_host->ExecuteScript(true));
  EXPECT_EQ(m_host->GetResultText(), Report("", "Error(s) during compilation!"));

  // The host is reset and used again in the same process. A build that had damaged the engine or
  // left its state behind would show here, in a plain script that no longer builds or traces.
  m_host->Reset();
  EXPECT_EQ(Run("void main()\n{\n  Trace(\"after\");\n}\n"), SR_OK) << m_host->GetMessageText();
  EXPECT_EQ(m_traces, std::vector<std::string>{"after"});
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptCompilerBreakerTest, ::testing::ValuesIn(compilerbreakers::Breakers()),
    [](const ::testing::TestParamInfo<compilerbreakers::SBreaker> &param) {
      return param.param.name;
    });

TEST_F(ScriptEngineTest, ACleanBuildGivesItsMessagesOnceAndTheModule) {
  m_path = WriteScript("warns.as", "void main()\n"
                                   "{\n"
                                   "  int a = 1.5;\n"
                                   "}\n");
  m_host->SelectScriptFile(m_path);
  EXPECT_TRUE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetWarningCount(), 1);
  EXPECT_EQ(m_host->GetErrorCount(), 0);
  // The whole text is compared, not searched, so a message given twice would fail. Column 11 is
  // where 1.5 begins in "  int a = 1.5;": two spaces, "int", a space, "a", a space, "=" and a
  // space take the first ten columns.
  EXPECT_EQ(m_host->GetMessageText(),
            m_path + " (1, 1) : INFO : Compiling void main()\n" + m_path +
                " (3, 11) : WARN : Implicit conversion of value is not exact\n");
  // With asGM_ONLY_IF_EXISTS the engine answers null instead of creating a module, so a module
  // found here was left by the build.
  AngelScript::asIScriptModule *module =
      m_host->GetEngine()->GetModule(CScriptEngine::kModuleName, AngelScript::asGM_ONLY_IF_EXISTS);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module->GetFunctionByDecl("void main()"), nullptr);
  // The mask written is the same as the one expected, so a module that passes this check is left
  // as it was.
  EXPECT_EQ(module->SetAccessMask(3), 3u); // answers the mask it had
}

TEST_F(ScriptEngineTest, CompilerMessagesAreLinesAndCounted) {
  m_path = WriteScript("messages.as", "void main()\n"
                                      "{\n"
                                      "  int a = 1.5;\n"
                                      "  undefined();\n"
                                      "}\n");
  m_host->SelectScriptFile(m_path);
  EXPECT_FALSE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetWarningCount(), 1);
  EXPECT_EQ(m_host->GetErrorCount(), 1);
  const std::string text = m_host->GetMessageText();
  EXPECT_NE(text.find(m_path + " (1, 1) : INFO : Compiling void main()\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(m_path + " (3, 11) : WARN : Implicit conversion of value is not exact\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(m_path + " (4, 3) : ERR  : No matching symbol 'undefined'\n"),
            std::string::npos)
      << text;
  // Three line ends stand for the INFO, the WARN and the ERR line checked above. A message split
  // over two lines, or a further one from a repeated build, would change the count.
  size_t lines = 0;
  for (char ch : text)
    lines += ch == '\n';
  EXPECT_EQ(lines, 3u) << text;
}

TEST_F(ScriptEngineTest, RunsAgainAfterARun) {
  const char *script = "int g = 1;\n"
                       "void main()\n"
                       "{\n"
                       "  g = g + 1;\n"
                       "  Trace(\"g=\" + g);\n"
                       "}\n";
  EXPECT_EQ(Run(script), SR_OK);
  // Reset readies the host for the next run but leaves the fixture's traces, so both runs add to
  // m_traces. A global kept from the first run would make the second trace "g=3".
  m_host->Reset();
  EXPECT_EQ(Run(script), SR_OK);
  // Globals start anew with every run.
  EXPECT_EQ(m_traces, (std::vector<std::string>{"g=2", "g=2"}));
}

TEST_F(ScriptEngineTest, ExceptionInTheAbortHandlerEndsWith7) {
  ASSERT_TRUE(Start("class A { int x; }\n"
                    "void main()\n"
                    "{\n"
                    "  Sleep(4294967295);\n"
                    "}\n"
                    "void OnAbortScript()\n"
                    "{\n"
                    "  A@ a;\n"
                    "  a.x = 1;\n"
                    "}\n"));
  ASSERT_TRUE(PumpUntil([] { return g_sleepCount.load() == 1; }));
  m_host->AbortScript(SAR_USER, "stop");
  // The abort alone would give SR_USER_ABORT, but an exception in the handler replaces that
  // result. The report starts with its own line break, which is what separates it from "stop". The
  // line "a.x = 1;" is the ninth of the script.
  EXPECT_EQ(WaitForEnd(), SR_EXCEPTION);
  // The abort's detail stays first; the exception report follows.
  EXPECT_EQ(m_host->GetDetails(), "stop\nFunction: void OnAbortScript()\n" + m_path +
                                      " (9, 3) : EXCEPTION : Null pointer access\n");
}

// Checks the limit from both sides. Depth(50000) calls itself down to 0, which makes 50001 nested
// calls, and adds 1 on the way back for each level but the last, so it traces 50000. Lowering the
// call stack's limit below that depth breaks the first half.
TEST_F(ScriptEngineTest, RunawayRecursionEndsWithStackOverflowAndDeepRecursionRuns) {
  // Deep, but within the limit: it runs to its end.
  EXPECT_EQ(Run("int Depth(int d) { return d == 0 ? 0 : Depth(d - 1) + 1; }\n"
                "void main()\n"
                "{\n"
                "  Trace(\"\" + Depth(50000));\n"
                "}\n"),
            SR_OK)
      << m_host->GetDetails();
  EXPECT_EQ(m_traces, std::vector<std::string>{"50000"});
  m_host->Reset();
  // Without an end: the call stack's limit ends it (before the limit, the
  // engine would grow the stack for minutes).
  EXPECT_EQ(Run("int Deeper(int d) { return Deeper(d + 1) + 1; }\n"
                "void main()\n"
                "{\n"
                "  Deeper(0);\n"
                "}\n"),
            SR_EXCEPTION);
  EXPECT_NE(m_host->GetDetails().find(" : EXCEPTION : Stack overflow"), std::string::npos)
      << m_host->GetDetails();
}

// values has one element, so reading index 3 throws while the globals are set up. That happens
// before main is called, so the run ends as an exception with no trace, and the details name the
// variable whose initialiser failed.
TEST_F(ScriptEngineTest, FailingGlobalInitialiserEndsTheRunBeforeMain) {
  EXPECT_EQ(Run("array<int> values = {1};\n"
                "int g = values[3];\n"
                "void main()\n"
                "{\n"
                "  Trace(\"ran\");\n"
                "}\n"),
            SR_EXCEPTION);
  EXPECT_TRUE(m_traces.empty());
  EXPECT_NE(m_host->GetDetails().find("Failed to initialize global variable 'g'"), std::string::npos) << m_host->GetDetails();
}

TEST_F(ScriptEngineTest, SuspendHaltsAtTheNextStatementAndExecuteResumesWithoutBuilding) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  Trace(\"1\");\n"
                    "  SuspendScript();\n"
                    "  Trace(\"2\");\n"
                    "  Trace(\"3\");\n"
                    "}\n"));
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsUserSuspended(); }));
  // Trace does not wait for the GUI thread, so its message may still be queued when the script is
  // already paused. Pumping once more delivers it, and would also deliver a "2" if the script had
  // run past the suspension.
  m_channel.Pump();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"1"}));
  EXPECT_FALSE(g_scriptIdle.load());

  // A broken file does not matter: a paused run is resumed, not built.
  WriteScript("test.as", "this does not compile");
  // The text is kept for comparison after the run. A build of the broken file would add compiler
  // messages and count errors, so unchanged text and a count of 0 show that the paused run was
  // simply continued.
  const std::string messages = m_host->GetMessageText();
  EXPECT_TRUE(m_host->ExecuteScript(true));
  EXPECT_FALSE(m_host->IsUserSuspended());
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(m_traces, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(m_host->GetMessageText(), messages);
  EXPECT_EQ(m_host->GetErrorCount(), 0);
}

// The busy script makes no calls at all, so the suspension has to be noticed between its
// statements and not in a wait. The second suspend shows that the script really ran on after the
// resume.
TEST_F(ScriptEngineTest, SuspendFromTheGuiPausesABusyScriptAndResumeGoesOn) {
  ASSERT_TRUE(Start(kBusyScript));
  m_host->SuspendScript();
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsUserSuspended(); }));
  m_host->ResumeScript();
  EXPECT_FALSE(m_host->IsUserSuspended());
  m_host->SuspendScript();
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsUserSuspended(); }));
  // The abort comes while the script is paused and has to end it without a resume first. Which
  // line of the loop it was on depends on timing, so only a line above 0 is asked for.
  m_host->AbortScript(SAR_USER, std::string());
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_FALSE(m_host->IsUserSuspended());
  EXPECT_GT(m_host->GetAbortLine(), 0);
}

// The run's report names where the abort took effect: the line that ran,
// in the file it belongs to, also for an included file, and for an abort
// during a wait (Sleep) the line of the call, not the one after it.
TEST_F(ScriptEngineTest, TheAbortPositionIsTheLineThatRanInItsOwnFile) {
  struct SCase {
    const char *name;
    bool included;
    int line;
  };
  for (const SCase &c : {SCase{"in the main file", false, 4}, SCase{"in an included file", true, 5}}) {
    SCOPED_TRACE(c.name);
    const std::string included =
        WriteScript("inc2.as", "void Wait()\n{\n  int a = 1;\n  a = 2;\n  Sleep(4294967295);\n  a = 3;\n}\n");
    const std::string text = c.included
                                 ? "#include \"inc2.as\"\nvoid main()\n{\n  Wait();\n  int b = 1;\n}\n"
                                 : "void main()\n{\n  int b = 1;\n  Sleep(4294967295);\n  b = 2;\n}\n";
    // The counter is shared by both passes. Left at 1 from the first, it would satisfy the wait
    // below at once, and the abort could hit the second script before it reached its Sleep.
    g_sleepCount.store(0);
    ASSERT_TRUE(Start(text, "incabort.as"));
    ASSERT_TRUE(PumpUntil([] { return g_sleepCount.load() == 1; }));
    m_host->AbortScript(SAR_USER, "stopped");
    EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
    EXPECT_EQ(m_host->GetAbortLine(), c.line);
    // WriteScript gives the path of the included file and m_path is the script that was started;
    // the report has to name the one that holds the Sleep.
    const std::string file = c.included ? included : m_path;
    const std::string report = m_host->GetResultText();
    EXPECT_NE(report.find(file + " (" + std::to_string(c.line) + ", 3)"), std::string::npos) << report;
    m_host->Reset();
  }
}

TEST_F(ScriptEngineTest, RunEndNoticeWakesOnlyAWaitingScript) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  SleepExec();\n"
                    "  Trace(\"woken\");\n"
                    "  SleepExec();\n"
                    "  Trace(\"suspended\");\n"
                    "}\n"));
  // The notice is sent only once the script is seen waiting, since a notice that comes earlier
  // wakes nothing and the script would then stay in its wait.
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsWaitingForRunEnd(); }));
  m_host->NotifyRunIdle();
  // Seeing "woken" proves that the first wait is over. Only after that does a waiting script mean
  // the second SleepExec.
  ASSERT_TRUE(PumpUntil([this] { return m_traces.size() == 1; }));
  EXPECT_EQ(m_traces[0], "woken");

  // The second wait ends on a suspend request; the script then pauses
  // before its next statement.
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsWaitingForRunEnd(); }));
  m_host->SuspendScript();
  ASSERT_TRUE(PumpUntil([this] { return m_host->IsUserSuspended(); }));
  // A count still at 1 shows that the suspended script did not go on to its last Trace, although
  // its wait has already ended.
  EXPECT_EQ(m_traces.size(), 1u);
  m_host->ResumeScript();
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(m_traces.back(), "suspended");
}

// A refused call must leave the run as it is: no message is added, the result stays SR_OK and the
// busy flag stays set. The last abort then shows that the run can still be controlled.
TEST_F(ScriptEngineTest, StartAndSyntaxCheckAreRefusedWhileARunGoesOn) {
  ASSERT_TRUE(Start(kBusyScript));
  const std::string messages = m_host->GetMessageText();
  EXPECT_FALSE(m_host->StartThread());
  EXPECT_FALSE(m_host->CheckSyntax());
  EXPECT_EQ(m_host->GetMessageText(), messages);
  EXPECT_EQ(m_host->GetRunResult(), SR_OK);
  EXPECT_FALSE(g_scriptIdle.load());
  m_host->AbortScript(SAR_USER, std::string());
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
}

// With no run to end, the abort's reason and detail are dropped. If they were kept, they would
// show up as the host's result although nothing had run.
TEST_F(ScriptEngineTest, AbortWithoutARunChangesNothing) {
  m_host->AbortScript(SAR_COMMAND_ERROR, "ignored");
  EXPECT_EQ(m_host->GetRunResult(), SR_OK);
  EXPECT_EQ(m_host->GetDetails(), "");
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
}

TEST_F(ScriptEngineTest, DocumentErrorsReachTheRunThroughTheAbortHandler) {
  // Initialize installed the handler through which the document's error
  // reports end a run; put it back after looking at it.
  ScriptAbortHandler installed = SetScriptAbortHandler(ScriptAbortHandler());
  SetScriptAbortHandler(installed);
  ASSERT_TRUE(installed);
  ASSERT_TRUE(Start(kBusyScript));
  // Calling the handler directly takes the way of a document's error report. The busy script waits
  // for no command, so the abort has to reach it between two statements, and the text arrives
  // unchanged as the run's details.
  installed(SAR_COMMAND_ERROR, "Unable to open net: No file name specified!");
  EXPECT_EQ(WaitForEnd(), SR_COMMAND_ABORT);
  EXPECT_EQ(m_host->GetDetails(), "Unable to open net: No file name specified!");
}

TEST_F(ScriptEngineTest, RunsEndWhenNoViewTakesMessages) {
  m_channel.Detach();
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  Trace(\"nobody reads this\");\n"
                    "  MessageBox(\"hold\");\n"
                    "}\n"));
  // This waits without pumping, as no view is attached that could take a message. The Trace before
  // the command is lost without ending the run, because the script does not depend on its being
  // handled.
  EXPECT_TRUE(scripttest::WaitFor([] { return g_scriptIdle.load(); }));
  // Nobody would run the command: the run ends at the first one.
  EXPECT_EQ(m_host->GetRunResult(), SR_COMMAND_ABORT);
  EXPECT_EQ(m_host->GetDetails(), CScriptEngine::kPostRefusedText);

  // Stopping a script that never waits needs no view either.
  ASSERT_TRUE(Start(kBusyScript));
  m_host->AbortScript(SAR_USER, std::string());
  // The flag is read right after the abort, with no wait in between, so AbortScript itself has to
  // see the run to its end when nobody takes messages.
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(m_host->GetRunResult(), SR_USER_ABORT);
}

TEST_F(ScriptEngineTest, AbortWhileTheGuiHoldsACommand) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  MessageBox(\"hold\");\n"
                    "  Trace(\"not reached\");\n"
                    "}\n"));
  // The fixture keeps a MessageBox with the text "hold" uncompleted, so the script stays in its
  // wait and the host still names the command as pending. The abort has to end that wait, although
  // the command itself is not completed.
  ASSERT_TRUE(PumpUntil([this] { return m_held; }));
  EXPECT_EQ(m_host->GetPendingCommand(), ScriptApiCode("void MessageBox(const string &in message)"));
  m_host->AbortScript(SAR_USER, std::string());
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_TRUE(m_traces.empty());
  // The position is the line of the command that was running.
  EXPECT_EQ(m_host->GetResultText(), Report(" (3, 3)", "User Abort"));
}

TEST_F(ScriptEngineTest, ALateCompletionDoesNotEndTheNextCommandsWait) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  MessageBox(\"hold\");\n"
                    "}\n"
                    "void OnAbortScript()\n"
                    "{\n"
                    "  TraceNow(\"first\");\n"
                    "  TraceNow(\"second\");\n"
                    "}\n"));
  ASSERT_TRUE(PumpUntil([this] { return m_held; }));
  // The abort ends the held command's wait; the abort handler posts its
  // first command.
  m_host->AbortScript(SAR_USER, std::string());
  // The queue is watched without pumping, so that the handler's first command stays in it. Pumping
  // would run the command and the script would move on to the next one.
  ASSERT_TRUE(scripttest::WaitFor([this] { return m_channel.GetPendingCount() == 1; }));
  // Only now does the held command finish on the GUI thread.
  m_host->CompleteCommand(m_heldSequence);
  // The completion carries the sequence number of the held command, not that of the one now waited
  // for. If it ended the current wait, the handler would post "second" as well and the count would
  // become 2; the pause gives it the time to do so.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_channel.GetPendingCount(), 1u); // still waiting for "first"
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
  EXPECT_EQ(m_traces, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(m_idleAtCommand);
}

TEST_F(ScriptEngineTest, ExecuteDuringACommandLeavesTheCommandsWait) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  MessageBox(\"hold\");\n"
                    "  Trace(\"after\");\n"
                    "}\n"));
  ASSERT_TRUE(PumpUntil([this] { return m_held; }));
  EXPECT_TRUE(m_host->ExecuteScript(true)); // the run goes on; nothing starts
  // If ExecuteScript had ended the command's wait, the script would post the trace "after" within
  // this pause and the queue would no longer be empty.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_channel.GetPendingCount(), 0u); // still waiting for its command
  m_host->CompleteCommand(m_heldSequence);
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(m_traces, (std::vector<std::string>{"after"}));
}

TEST_F(ScriptEngineTest, DestroyingTheHostEndsARunningScript) {
  ASSERT_TRUE(Start(kBusyScript));
  // The busy script does not end on its own, so destroying the host has to stop its thread and set
  // the flag. g_host is cleared by hand, since it would otherwise go on naming the destroyed host.
  m_host.reset();
  scripttest::g_host.store(nullptr);
  EXPECT_TRUE(g_scriptIdle.load());
}

TEST_F(ScriptEngineTest, ArgumentSlotsHoldFiveElementsPerRun) {
  // The 7 is a marker: a read that fails has to leave it untouched. The valid elements are 0 to 4.
  // Reading element 5 only answers false, while a negative index, or writing element 5, throws.
  int32_t value = 7;
  // The slots are there before the first run: the command dispatcher runs
  // commands without a script too.
  m_host->SetIntArg(0, 5);
  EXPECT_TRUE(m_host->GetIntArg(0, value));
  EXPECT_EQ(value, 5);
  EXPECT_NO_THROW(m_host->SetUIntResult(1));
  value = 7;

  EXPECT_EQ(Run("void main()\n{\n}\n"), SR_OK);
  m_host->SetIntArg(4, -3);
  EXPECT_TRUE(m_host->GetIntArg(4, value));
  EXPECT_EQ(value, -3);
  value = 7;
  EXPECT_FALSE(m_host->GetIntArg(5, value));
  EXPECT_EQ(value, 7);
  EXPECT_THROW(m_host->GetIntArg(-1, value), CInvalidArgException);
  EXPECT_THROW(m_host->SetBoolArg(5, true), CInvalidArgException);
  // A command's result goes into element 0, the same element that its first argument uses, so it
  // is read back with GetStringArg(0). An argument has to be read before the result is set.
  m_host->SetStringResult("text");
  std::string text;
  EXPECT_TRUE(m_host->GetStringArg(0, text));
  EXPECT_EQ(text, "text");
  m_host->SetUIntResult(9);
  uint32_t number = 0;
  EXPECT_TRUE(m_host->GetUIntArg(0, number));
  EXPECT_EQ(number, 9u);
}

TEST_F(ScriptEngineTest, RecentScriptsFollowSelectionAndStarts) {
  const std::string a = WriteScript("a.as", "void main()\n{\n}\n");
  const std::string b = WriteScript("b.as", "void main()\n{\n}\n");
  // Selecting an empty path clears nothing and adds nothing: the list stays empty and there is no
  // current script.
  m_host->SelectScriptFile("");
  EXPECT_EQ(m_history.GetCount(), 0);
  EXPECT_EQ(m_host->GetCurrentScript(), "");

  m_host->SelectScriptFile(a);
  m_host->SelectScriptFile(b); // b a
  EXPECT_EQ(m_history.GetInfoAt(0), "b.as");
  m_host->SelectScriptFile(a); // known: becomes current, does not move
  EXPECT_EQ(m_history.GetAt(0), b);
  EXPECT_EQ(m_host->GetCurrentScript(), a);

  // Only a start moves a known script to the front. Before it the order is b, a with a as the
  // current one; after it a is first and the current index is 0.
  EXPECT_TRUE(m_host->ExecuteScript(true)); // a starts: moves to the front
  EXPECT_EQ(WaitForEnd(), SR_OK);
  EXPECT_EQ(m_history.GetAt(0), a);
  EXPECT_EQ(m_history.GetInfoAt(0), "a.as");
  EXPECT_EQ(m_history.m_current, 0);

  // The files need not exist, as selecting does not open them. With a and b, 37 different paths
  // have been selected, the list keeps 30, and the last one, number 34, is current.
  for (int i = 0; i < 35; ++i)
    m_host->SelectScriptFile("/s/" + std::to_string(i) + ".as");
  EXPECT_EQ(m_history.GetCount(), 30);
  EXPECT_EQ(m_host->GetCurrentScript(), "/s/34.as");
}

TEST_F(ScriptEngineTest, ExecuteWithoutStartOnlyResumes) {
  m_path = WriteScript("idle.as", "void main()\n{\n}\n");
  m_host->SelectScriptFile(m_path);
  // Passing false allows a paused run to go on but not a new one to start. Nothing is paused here,
  // so the call answers false and posts nothing.
  EXPECT_FALSE(m_host->ExecuteScript(false));
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(m_channel.GetPendingCount(), 0u);
}

// The host is built without Initialize, so it has no engine. The script's file is not written
// either, yet the result is SR_NO_CONTEXT and not a failed build: the context is asked for before
// the file matters. The history is declared first and so outlives the host that refers to it.
TEST(ScriptEngineSetupTest, WithoutAnEngineEveryRunEndsWithResult2) {
  CStringHistory history;
  CScriptEngine host(history);
  const std::string path =
      (std::filesystem::temp_directory_path() / "kv_script_no_engine.as").string();
  host.SelectScriptFile(path);
  EXPECT_FALSE(host.ExecuteScript(true));
  EXPECT_EQ(host.GetRunResult(), SR_NO_CONTEXT);
  EXPECT_NE(host.GetResultText().find("Creating the script context failed"), std::string::npos);
  EXPECT_FALSE(host.CheckSyntax());
}

} // namespace

//===----------------------------------------------------------------------===//
// Script files that are no regular files, names the compiler cannot take
//===----------------------------------------------------------------------===//

namespace {

/// A FIFO "pipe.as" (nobody writes it) and a folder "folder.as" beside the
/// scripts.
class ScriptSourceKindTest : public ScriptEngineTest {
protected:
  void SetUp() override {
    ScriptEngineTest::SetUp();
    ASSERT_EQ(::mkfifo((m_folder / "pipe.as").c_str(), 0600), 0);
    std::filesystem::create_directory(m_folder / "folder.as");
  }
  /// Checks the script \p path: the build fails with \p message.
  void ExpectRefused(const std::string &path, const std::string &message) {
    SCOPED_TRACE(path);
    m_host->SelectScriptFile(path);
    // Opening a FIFO for reading blocks as long as nobody has it open for writing, so the time is
    // checked along with the message: the kind of file has to be found out before it is opened in
    // that way.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_host->CheckSyntax());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kHangBoundMs))
        << "refused, not waited for";
    EXPECT_EQ(m_host->GetRunResult(), SR_BUILD_FAILED);
    EXPECT_NE(m_host->GetMessageText().find(message), std::string::npos)
        << m_host->GetMessageText();
  }
};

} // namespace

TEST_F(ScriptSourceKindTest, AFifoOrAFolderIsNoScriptNorAnInclude) {
  const std::string pipe = (m_folder / "pipe.as").string();
  const std::string folder = (m_folder / "folder.as").string();
  const std::string notRegular =
      "Failed to open script file '" + pipe + "': not a regular file (a FIFO, a device or a socket)";
  const std::string isFolder = "Failed to open script file '" + folder + "': bad path";
  // The expected text names the file that was refused, not the script that includes it. The same
  // answer is due for an include by relative name, for one by full path, and for the script
  // itself.
  ExpectRefused(WriteScript("a.as", "#include \"pipe.as\"\nvoid main() {}\n"), notRegular);
  ExpectRefused(WriteScript("b.as", "#include \"folder.as\"\nvoid main() {}\n"), isFolder);
  ExpectRefused(WriteScript("c.as", "#include \"" + pipe + "\"\nvoid main() {}\n"), notRegular);
  ExpectRefused(pipe, notRegular);
  ExpectRefused(folder, isFolder);
  // An include still resolves against the including file, once each.
  WriteScript("lib.as", "int Twice(int x) { return 2 * x; }\n");
  std::filesystem::create_directory(m_folder / "sub");
  WriteScript("sub/inner.as", "#include \"../lib.as\"\nint Four() { return Twice(2); }\n");
  // lib.as is reached twice, directly and as "../lib.as" from the sub folder. Were the two
  // spellings not recognised as one file, Twice would be defined twice and the build would fail.
  m_host->SelectScriptFile(WriteScript(
      "d.as", "#include \"lib.as\"\n#include \"sub/inner.as\"\nvoid main() { Four(); }\n"));
  EXPECT_TRUE(m_host->CheckSyntax()) << m_host->GetMessageText();
}

TEST_F(ScriptSourceKindTest, AScriptOrIncludeLargerThanAScriptMayBeIsRefusedNamingIt) {
  // All zeros, and mostly not on the disk.
  const std::string huge = (m_folder / "zeros.as").string();
  {
    // The temporary stream is closed at the end of this statement, so the file exists, one byte
    // long, before it is resized.
    std::ofstream(huge, std::ios::binary).put('\0');
  }
  // The 64-bit type is needed, since 2 shifted by 30 is 2147483648, one more than a 32-bit int can
  // hold. The message has to give that same number; the most a script may have, 16777216 bytes, is
  // 128 times less.
  std::filesystem::resize_file(huge, uint64_t(2) << 30);
  const std::string tooLarge = "Script file '" + huge + "' is too large: 2147483648 bytes, a "
                               "script file has at most 16777216";
  ExpectRefused(huge, tooLarge);
  ExpectRefused(WriteScript("e.as", "#include \"zeros.as\"\nvoid main() {}\n"), tooLarge);
}

TEST_F(ScriptEngineTest, AClassOrEnumNameOfAHundredCharactersIsACompileError) {
  const std::string longName(100, 'N');
  const std::string shortName(99, 'S');
  // The name stands in three kinds of declaration: a plain class, a shared class with a base, and
  // an enum inside a namespace. Each has to be found and refused with the same message, in which
  // the long name is shortened.
  for (const std::string &script :
       {"class " + longName + " {}\nvoid main() {}\n",
        "shared class " + longName + " : I {}\ninterface I {}\nvoid main() {}\n",
        "namespace a {\n  enum " + longName + " { one }\n}\nvoid main() {}\n"}) {
    SCOPED_TRACE(script.substr(0, 40));
    m_host->SelectScriptFile(WriteScript("long.as", script));
    EXPECT_FALSE(m_host->CheckSyntax());
    const std::string text = m_host->GetMessageText();
    EXPECT_NE(text.find(" : ERR  : The type name 'NNNNNNNNNNNNNNNNNNNN...' has 100 characters: a "
                        "class or enum name has at most 99 characters"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("internal error"), std::string::npos) << text;
  }
  // The other side of the limit: a class of 99 characters and an enum of "E" and 98 more, also 99,
  // are accepted. The variable has the 100-character name refused above, which shows that the
  // limit applies to type names only.
  m_host->SelectScriptFile(WriteScript(
      "short.as", "class " + shortName + " {}\nenum E" + std::string(98, 'e') +
                      " { one }\nint " + longName + " = 1;\nvoid main() {}\n"));
  EXPECT_TRUE(m_host->CheckSyntax()) << m_host->GetMessageText();
}

//===----------------------------------------------------------------------===//
// A script thread stuck in a call that never returns
//===----------------------------------------------------------------------===//

namespace {

/// Whether a thread of this process waits in read() on a descriptor of
/// \p path other than \p own.
bool SomeThreadReads(const std::string &path, int own) {
  // Works in two passes over Linux's /proc. The first collects the descriptors whose link leads to
  // the path, leaving out the caller's own. The second looks for a thread that is blocked in
  // read() with one of those as its first argument.
  std::error_code error;
  std::vector<long> descriptors;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    // Each link has its own error value, because a descriptor may be closed while the folder is
    // listed. Its link then reads as an empty path, which does not match, and the search goes on.
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == path &&
        std::stol(entry.path().filename().string()) != own)
      descriptors.push_back(std::stol(entry.path().filename().string()));
  }
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "syscall");
    long number = -1;
    std::string first;
    in >> number >> first;
    // For a blocked thread the file starts with the call's number and its arguments in
    // hexadecimal; on x86-64 "0 0x7" is a read of descriptor 7. For a running thread it holds the
    // word "running", on which the extraction fails and stores 0, the number of read there. The
    // check for an empty first argument is what keeps such a thread from counting.
    if (number == SYS_read && !first.empty() &&
        std::find(descriptors.begin(), descriptors.end(), std::stol(first, nullptr, 16)) !=
            descriptors.end())
      return true;
  }
  return false;
}

} // namespace

TEST_F(ScriptEngineTest, AStopLeavesAThreadStuckInAReadBehindAfterItsTimeOut) {
  const std::string pipe = (m_folder / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The test holds the other end: the script's read waits until it closes.
  struct SWriter {
    // Owns the test's end of the pipe. The destructor closes it also when an assertion leaves the
    // test early, so the script's read can still return before the fixture is torn down. Setting
    // -1 makes a second Close do nothing.
    int fd = -1;
    ~SWriter() { Close(); }
    void Close() {
      if (fd >= 0)
        ::close(fd);
      fd = -1;
    }
  } writer{::open(pipe.c_str(), O_RDWR | O_CLOEXEC)};
  // On Linux, opening a FIFO for both reading and writing does not block, while opening it for
  // writing alone would wait for a reader. The open write side also keeps the script's read from
  // returning at once with the end of the file.
  ASSERT_GE(writer.fd, 0);
  // (A script's own file reads never wait: the test part's call does.)
  ASSERT_TRUE(Start("void main()\n{\n  WaitInRead(\"" + pipe + "\");\n}\n"))
      << m_host->GetMessageText();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends when the read is seen or after ten seconds, so the condition is asserted once
  // more below. Stopping the thread before it is in the read would test an ordinary stop.
  while (!SomeThreadReads(pipe, writer.fd) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  ASSERT_TRUE(SomeThreadReads(pipe, writer.fd)) << "the script did not reach its read";

  const auto stop = std::chrono::steady_clock::now();
  // The script cannot react while it is in the read, so the stop gives up after its 200
  // milliseconds and answers false. The bound of two seconds leaves room for a slow machine but
  // catches a stop that waits for the thread.
  EXPECT_FALSE(m_host->StopThread(200));
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(2));
  EXPECT_TRUE(m_host->HasStuckThread());
  // Once the read returns (the other end is gone) the thread ends, and a
  // stop finds it gone.
  writer.Close();
  EXPECT_TRUE(m_host->StopThread());
  EXPECT_FALSE(m_host->HasStuckThread());
  // The thread was given up for a while, but its run still has to be reported, and with the result
  // of a stop by the user.
  EXPECT_EQ(WaitForEnd(), SR_USER_ABORT);
}

//===----------------------------------------------------------------------===//
// The build's limit
//===----------------------------------------------------------------------===//

namespace {

/// The id of a child process of this process that has not ended, or 0.
pid_t FindLiveChild() {
  // Goes through the processes in /proc and answers the first one whose parent is this process. It
  // does not tell several children apart, so a caller has to make sure that the compiler is the
  // only one.
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, and the name may itself contain
    // spaces and parentheses, so the last ")" is searched for. From "812 (a) b) S 400" the rest is
    // " S 400": state S, parent 400. A process that has ended meanwhile gives empty text and is
    // passed over.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
      continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // State Z is a process that has ended but has not been waited for yet. It can no longer be
    // stopped or signalled to any effect, so it does not count as live.
    if (parent == ::getpid() && state != 'Z')
      return pid_t(std::stol(name));
  }
  return 0;
}

} // namespace

/// A big script (30,000 one-line functions, 1.6 MB) builds with the
/// program's own limit however busy the machine: the compiler's processor
/// time grows faster than the source, and so does the time a build may take.
TEST_F(ScriptEngineTest, ABigScriptBuildsWithinTheLimitForItsSize) {
  std::string text;
  for (int i = 0; i < 30000; ++i)
    text += "double f" + std::to_string(i) + "(double x) { return x * " + std::to_string(i) +
            ".5 + " + std::to_string(i) + "; }\n";
  // The call compiles only if the source was taken up to its last function. main itself does not
  // run, as only the syntax is checked.
  text += "void main() { Trace('' + f29999(1)); }\n";
  m_host->SelectScriptFile(WriteScript("big.as", text));
  EXPECT_TRUE(m_host->CheckSyntax()) << m_host->GetMessageText().substr(0, 2000);
}

TEST_F(ScriptEngineTest, ATerminationRequestCutsABuildShort) {
  // A compile that would take many seconds (and may take a minute).
  m_host->SetBuildTimeLimit(std::chrono::milliseconds(60000));
  m_host->SelectScriptFile(WriteScript("slow.as", compilerbreakers::NestedArrays(30)));
  std::atomic<bool> done{false};
  // Starts as true, so that the expected false can only come from CheckSyntax. The variable is not
  // atomic and is therefore read only after the join; the loop below looks at done instead.
  bool built = true;
  std::thread build([&] {
    built = m_host->CheckSyntax();
    done.store(true);
  });
  pid_t child = 0;
  // The compiler runs in a child process, and seeing it proves that the build is under way. The
  // loop also ends when the build is over, so that it cannot wait for a child that will not appear
  // again.
  while (!done.load() && (child = FindLiveChild()) == 0)
    std::this_thread::yield();
  const auto asked = std::chrono::steady_clock::now();
  RequestTermination();
  build.join();
  const auto took = std::chrono::steady_clock::now() - asked;
  // The request holds for the whole process, so it is taken back before the assertion, which may
  // leave the test. The thread is joined before that for the same reason: destroying a std::thread
  // that is still joinable ends the program.
  ForgetTerminationRequest();
  ASSERT_NE(child, 0) << "the build ended before it could be cut short";
  EXPECT_FALSE(built);
  // Five seconds is far below the limit of 60 set above, so a build that ran into its time limit
  // instead of obeying the request would not pass.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(m_host->GetMessageText().find("Compilation stopped: the program is ending."),
            std::string::npos)
      << m_host->GetMessageText();
}

TEST_F(ScriptEngineTest, TheBuildLimitCountsTheCompilersProcessorTimeNotTheWallClock) {
  // A script whose build takes a moment of processor time, well under the
  // limit also in a sanitizer build.
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "int f" + std::to_string(i) + "(int x) { return x + " + std::to_string(i) + "; }\n";
  text += "void main() {}\n";
  m_host->SetBuildTimeLimit(std::chrono::milliseconds(1000));
  m_host->SelectScriptFile(WriteScript("many.as", text));
  std::atomic<bool> done{false};
  bool built = false;
  std::thread build([&] {
    built = m_host->CheckSyntax();
    done.store(true);
  });
  // The compiler is held stopped for twice its limit, as a machine that
  // other work keeps busy may hold it.
  pid_t child = 0;
  while (!done.load() && (child = FindLiveChild()) == 0)
    std::this_thread::yield();
  // The check for 0 is essential: kill with the id 0 signals the whole process group, and the test
  // would stop itself.
  if (child != 0) {
    ::kill(child, SIGSTOP);
    // A stopped process uses no processor time. After these two seconds a limit of one second by
    // the wall clock would have passed, while the compiler's own time has not moved. It has to be
    // continued before the join, or the build would keep waiting for a compiler that stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ::kill(child, SIGCONT);
  }
  build.join();
  ASSERT_NE(child, 0) << "the build ended before its compiler could be held";
  EXPECT_TRUE(built) << m_host->GetMessageText();
}
