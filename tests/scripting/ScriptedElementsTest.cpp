// The scripted-elements record, and the scripted elements compiled and
// called on the real engine: a file with only one function, the output
// number, the globals, the report of a failed compilation, the refusal
// during a run, the settings dialog's OK, and the stop of a function that
// never returns and the bound of the calling thread's calls.

#include "scripting/ScriptedElements.h"

#include "ScriptRunSupport.h"
#include "support/CompilerBreakers.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "scripting/ScriptEngine.h"
#include "scripting/StringHistory.h"
#include "support/ByteBuilder.h"
#include "support/HangBound.h"
#include "support/TempFolder.h"
#include "training/NetErrorFunction.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

/// \p elements (path "before", enabled \p enabledBefore) after reading
/// \p bytes.
void Read(CScriptedElements &elements, const std::vector<uint8_t> &bytes, bool enabledBefore) {
  elements.m_path = "before";
  elements.m_enabled = enabledBefore;
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  elements.Serialize(ar);
}

TEST(ScriptedElementsTest, RecordRoundTrips) {
  CScriptedElements elements;
  elements.m_path = "/s/elements.as";
  elements.m_enabled = true;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    elements.Serialize(ar);
  }
  ByteBuilder expected;
  expected.I32(1).Str("/s/elements.as").I32(1);
  EXPECT_EQ(file.GetData(), expected.Get());
  CScriptedElements read;
  Read(read, file.GetData(), false);
  EXPECT_EQ(read.m_path, "/s/elements.as");
  EXPECT_TRUE(read.m_enabled);
}

TEST(ScriptedElementsTest, OtherVersionsAndShortRecordsAreAbsorbed) {
  ByteBuilder version2;
  version2.I32(2).Str("/x").I32(1);
  CScriptedElements read;
  Read(read, version2.Get(), true);
  EXPECT_EQ(read.m_path, "");
  EXPECT_TRUE(read.m_enabled); // unchanged

  ByteBuilder shortRecord;
  shortRecord.I32(1).Str("/x");
  Read(read, shortRecord.Get(), true);
  EXPECT_EQ(read.m_path, "");
  EXPECT_FALSE(read.m_enabled);
}

TEST(ScriptedElementsTest, NothingCompilesWithoutAScriptEngine) {
  CScriptedElements elements;
  elements.m_enabled = true;
  elements.m_path = "/x.as";
  EXPECT_FALSE(CompileScriptedElements(elements));
}

} // namespace

//===----------------------------------------------------------------------===//
// Compiling and calling on the real engine
//===----------------------------------------------------------------------===//

namespace {

/// A script engine host with the program's script API, and scripted
/// elements of their own on it (the process-wide object is left alone).
class ScriptedElementsEngineTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(m_host.Initialize()) << m_host.GetRegistrationError();
    m_elements.SetHost(&m_host);
    m_elements.SetWindows(&m_windows);
    m_elements.m_enabled = true;
  }
  void TearDown() override { m_elements.SetHost(nullptr); }

  /// Writes \p text as the file \p name and makes it the elements' file.
  void UseFile(const std::string &name, const std::string &text) {
    m_elements.m_path = m_folder.Path() + "/" + name;
    std::ofstream(m_elements.m_path) << text;
  }

  CTempFolder m_folder;
  CStringHistory m_history;
  CScriptEngine m_host{m_history};
  scriptrun::CRecordingWindows m_windows;
  CScriptedElements m_elements;
};

constexpr const char *kNetErrorOnly = "double CalculateNetError(double errorSum, uint summandCount)\n"
                                      "{\n  return errorSum / summandCount + 0.5;\n}\n";

TEST_F(ScriptedElementsEngineTest, AFileWithOnlyTheNetErrorCompilesAndOnlyThatCallWorks) {
  UseFile("elements.as", kNetErrorOnly);
  ASSERT_TRUE(CompileScriptedElements(m_elements)) << m_elements.GetMessageText();
  EXPECT_EQ(m_elements.GetMessageText(), "\n0 Error(s).\r\n0 Warning(s):\r\n\r\n");
  EXPECT_TRUE(m_elements.HasNetErrorFunction());
  EXPECT_FALSE(m_elements.HasSummandFunction());
  double result = -7.0;
  EXPECT_FALSE(m_elements.CallSummand(0.5, 1.0, 1, result));
  EXPECT_EQ(result, -7.0);
  ASSERT_TRUE(m_elements.CallNetError(3.0, 2, result));
  EXPECT_EQ(result, 2.0);

  // The net error function reaches them through the port.
  IScriptedElementsPort *previous = SetScriptedElementsPort(&m_elements);
  CNetErrorFunction function;
  function.m_summandKind.store(PATT_SUM_USR);
  function.m_netErrorFunc.store(NET_ERR_USR);
  double summand = 0.0;
  EXPECT_FALSE(function.CalculateSummand(0.5, 1.0, 0, summand));
  double netError = 0.0;
  EXPECT_TRUE(function.CalculateNetError(4.0, 4, netError));
  EXPECT_EQ(netError, 1.5);
  // Switched off, nothing is called.
  m_elements.m_enabled = false;
  EXPECT_FALSE(function.CalculateNetError(4.0, 4, netError));
  SetScriptedElementsPort(previous);
  EXPECT_TRUE(m_windows.m_trace.empty()) << "nothing to report";
}

TEST_F(ScriptedElementsEngineTest, TheSummandGetsTheOutputNumberFromOneAndGlobalsLastUntilTheNextCompile) {
  UseFile("elements.as",
          "int calls = 0;\n"
          "double CalculateNetErrorSummand(double activation, double targetActivation, uint outNeuronNum)\n"
          "{\n  ++calls;\n  return outNeuronNum * 1000 + calls + activation - targetActivation;\n}\n");
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  IScriptedElementsPort *previous = SetScriptedElementsPort(&m_elements);
  CNetErrorFunction function;
  function.m_summandKind.store(PATT_SUM_USR);
  double summand = 0.0;
  ASSERT_TRUE(function.CalculateSummand(0.75, 0.25, 0, summand));
  EXPECT_EQ(summand, 1001.5);
  ASSERT_TRUE(function.CalculateSummand(0.75, 0.25, 2, summand));
  EXPECT_EQ(summand, 3002.5);
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  ASSERT_TRUE(function.CalculateSummand(0.75, 0.25, 0, summand));
  EXPECT_EQ(summand, 1001.5) << "a new compilation starts the globals afresh";
  SetScriptedElementsPort(previous);
}

TEST_F(ScriptedElementsEngineTest, AFailedCompileReportsOnlyItsOwnMessagesAndBindsNothing) {
  UseFile("elements.as", kNetErrorOnly);
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  UseFile("broken.as", "double CalculateNetError(double errorSum, uint summandCount)\n"
                       "{\n  return undefinedName;\n}\n");
  EXPECT_FALSE(CompileScriptedElements(m_elements));
  EXPECT_FALSE(m_elements.HasNetErrorFunction()) << "a failed compilation binds nothing";
  const std::string first = m_elements.GetMessageText();
  EXPECT_NE(first.find("broken.as"), std::string::npos) << first;
  EXPECT_NE(first.find("1 Error(s).\r\n0 Warning(s):\r\n\r\n"), std::string::npos) << first;
  EXPECT_EQ(m_windows.m_trace, "Errors in compiling scripted elements:\n" + first + "\n");
  EXPECT_EQ(m_windows.m_shown, 1);

  // A second failure holds its own messages only.
  EXPECT_FALSE(CompileScriptedElements(m_elements));
  EXPECT_EQ(m_elements.GetMessageText(), first);
  EXPECT_EQ(m_windows.m_trace, "Errors in compiling scripted elements:\n" + first + "\n")
      << "the trace window is emptied first";

  // A file that cannot be read does not compile either.
  m_elements.m_path = m_folder.Path() + "/missing.as";
  EXPECT_FALSE(m_elements.Compile());
  CScriptedElements withoutEngine;
  withoutEngine.m_path = m_folder.Path() + "/elements.as";
  EXPECT_FALSE(withoutEngine.Compile());
}

/// Files the script compiler cannot take fail to compile with the reason,
/// bind nothing, and the program goes on with an engine that compiles.
TEST_F(ScriptedElementsEngineTest, AFileTheCompilerCannotTakeIsRefusedWithTheReason) {
  m_host.SetBuildTimeLimit(std::chrono::milliseconds(1500));
  struct SCase {
    const char *name;
    std::string text;
    const char *reason;
  };
  const std::string deep = std::string(300000, '(') + "1" + std::string(300000, ')');
  const SCase cases[] = {
      {"deep",
       "double CalculateNetErrorSummand(double activation, double targetActivation, uint n)\n"
       "{\n  return " + deep + ";\n}\n",
       "crashed"},
      {"templates", compilerbreakers::NestedArrays(30), "took longer than"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    UseFile(std::string(c.name) + ".as", c.text);
    EXPECT_FALSE(CompileScriptedElements(m_elements));
    EXPECT_FALSE(m_elements.HasSummandFunction());
    const std::string text = m_elements.GetMessageText();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("1 Error(s)."), std::string::npos) << text.substr(0, 2000);
  }
  UseFile("elements.as", kNetErrorOnly);
  EXPECT_TRUE(CompileScriptedElements(m_elements)) << m_elements.GetMessageText();
  EXPECT_TRUE(m_elements.HasNetErrorFunction());
}

TEST_F(ScriptedElementsEngineTest, CompilingIsRefusedWhileARunIsActive) {
  UseFile("elements.as", kNetErrorOnly);
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  g_teachDisabled.store(false);
  g_teachThreadIdle.store(false);
  EXPECT_FALSE(m_elements.Compile());
  EXPECT_EQ(ApplyScriptedElementsSettings(m_elements, "/other.as", false),
            EScriptedElementsApply::refused);
  g_teachThreadIdle.store(true);
  g_teachDisabled.store(true);
  EXPECT_EQ(m_elements.GetMessageText(), CScriptedElements::kRunActiveText);
  EXPECT_TRUE(m_elements.HasNetErrorFunction()) << "the running calls keep their function";
  EXPECT_TRUE(m_elements.m_enabled);
  double result = 0.0;
  EXPECT_TRUE(m_elements.CallNetError(1.0, 1, result));
}

TEST_F(ScriptedElementsEngineTest, TheSettingsOkTakesPathAndSwitchAndCompilesWhenSwitchedOn) {
  UseFile("elements.as", kNetErrorOnly);
  const std::string good = m_elements.m_path;
  UseFile("broken.as", "not a script");
  const std::string broken = m_elements.m_path;
  m_elements.m_enabled = false;

  EXPECT_EQ(ApplyScriptedElementsSettings(m_elements, broken, false), EScriptedElementsApply::applied);
  EXPECT_EQ(m_elements.m_path, broken);
  EXPECT_FALSE(m_elements.m_enabled);
  EXPECT_TRUE(m_windows.m_trace.empty()) << "nothing compiled while switched off";

  EXPECT_EQ(ApplyScriptedElementsSettings(m_elements, broken, true),
            EScriptedElementsApply::compileFailed);
  EXPECT_TRUE(m_elements.m_enabled) << "the switch is taken even when the file does not compile";

  EXPECT_EQ(ApplyScriptedElementsSettings(m_elements, good, true), EScriptedElementsApply::applied);
  EXPECT_TRUE(m_elements.HasNetErrorFunction());
}

TEST_F(ScriptedElementsEngineTest, AStopAbortsAFunctionThatNeverReturnsAfterItsGrace) {
  UseFile("elements.as", "double CalculateNetError(double errorSum, uint summandCount)\n"
                         "{\n  if (summandCount == 0) while (true) {}\n  return 1;\n}\n");
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  std::atomic<bool> done{false};
  bool called = true;
  std::thread caller([&] {
    double result = 0.0;
    called = m_elements.CallNetError(0.0, 0, result);
    done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load()) << "it never returns by itself";
  const auto stop = std::chrono::steady_clock::now();
  m_elements.StopRunningCalls();
  caller.join();
  const auto took = std::chrono::steady_clock::now() - stop;
  EXPECT_FALSE(called) << "an aborted call fails";
  EXPECT_GE(took, std::chrono::milliseconds(CScriptedElements::kStopGraceMs - 50));
  EXPECT_LT(took, std::chrono::milliseconds(CScriptedElements::kStopGraceMs + 2000));

  // Until the stopped run is over, every later call fails at once: an
  // evaluation or a teach epoch that calls the function again and again
  // does not start the wait anew.
  double result = 0.0;
  const auto next = std::chrono::steady_clock::now();
  EXPECT_FALSE(m_elements.CallNetError(0.0, 0, result));
  EXPECT_FALSE(m_elements.CallNetError(1.0, 1, result));
  EXPECT_LT(std::chrono::steady_clock::now() - next, std::chrono::milliseconds(500));

  // Calls of the next run run as usual, on any thread.
  m_elements.ResumeCalls();
  std::thread later([&] { called = m_elements.CallNetError(1.0, 1, result); });
  later.join();
  EXPECT_TRUE(called);
  EXPECT_EQ(result, 1.0);
}

TEST_F(ScriptedElementsEngineTest, AStopWithoutARunningCallStillBoundsTheCallsThatFollow) {
  // The stop may come before the function is entered (a termination signal
  // while the net error is being evaluated): the calls after it end too.
  UseFile("elements.as", "double CalculateNetError(double errorSum, uint summandCount)\n"
                         "{\n  while (true) {}\n  return 1;\n}\n");
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  m_elements.StopRunningCalls();
  const auto start = std::chrono::steady_clock::now();
  double result = 0.0;
  for (int call = 0; call < 3; ++call)
    EXPECT_FALSE(m_elements.CallNetError(0.0, 0, result));
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(CScriptedElements::kStopGraceMs + 2000));
  ASSERT_TRUE(CompileScriptedElements(m_elements)) << "a compilation starts afresh";
  std::atomic<bool> done{false};
  std::thread caller([&] {
    double r = 0.0;
    m_elements.CallNetError(0.0, 0, r);
    done.store(true);
  });
  // The old stop's grace is long over: a pending stop would end it at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(done.load()) << "no stop is pending after the compilation";
  m_elements.StopRunningCalls();
  caller.join();
}

TEST_F(ScriptedElementsEngineTest, TheBoundOfTheCallingThreadAbortsAFunctionThatNeverReturns) {
  // The window's thread evaluates the net error with its calls bounded: a
  // function that never returns is aborted there without any stop, and the
  // thread's later calls fail at once; other threads' calls are not bounded.
  UseFile("elements.as", "double CalculateNetError(double errorSum, uint summandCount)\n"
                         "{\n  if (summandCount == 0) while (true) {}\n  return 1;\n}\n");
  ASSERT_TRUE(CompileScriptedElements(m_elements));
  constexpr unsigned kBoundMs = 100;
  bool called = true;
  bool cutShort = false;
  bool laterCalled = true;
  std::thread window([&] {
    m_elements.BoundCallsOfThisThread(kBoundMs);
    double result = 0.0;
    called = m_elements.CallNetError(0.0, 0, result);
    cutShort = m_elements.WasCallOfThisThreadCutShort();
    laterCalled = m_elements.CallNetError(1.0, 1, result);
    m_elements.BoundCallsOfThisThread(0);
  });
  // A hang here is what the bound prevents: the test's own stop ends it
  // after the hang bound, so that it fails instead of waiting for ever.
  std::atomic<bool> joined{false};
  std::thread guard([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (!joined.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!joined.load())
      m_elements.StopRunningCalls();
  });
  window.join();
  joined.store(true);
  guard.join();
  EXPECT_FALSE(called) << "an aborted call fails";
  EXPECT_TRUE(cutShort) << "the bound, not a stop, aborted the call";
  EXPECT_FALSE(laterCalled) << "the thread's later calls fail at once";
  m_elements.ResumeCalls();

  // Set on the installed port, the bound holds for the object's life only.
  IScriptedElementsPort *previous = SetScriptedElementsPort(&m_elements);
  {
    const CScriptedCallBound bound(kBoundMs);
    double result = 0.0;
    EXPECT_TRUE(m_elements.CallNetError(1.0, 1, result)) << "a call that returns is not touched";
    EXPECT_FALSE(bound.CutShort());
  }
  EXPECT_FALSE(m_elements.WasCallOfThisThreadCutShort());
  SetScriptedElementsPort(previous);

  // Without a bound (another thread, or this one after it), a call that
  // returns runs as usual, and one that does not waits for a stop.
  std::atomic<bool> done{false};
  std::thread other([&] {
    double result = 0.0;
    called = m_elements.CallNetError(0.0, 0, result);
    done.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kBoundMs));
  EXPECT_FALSE(done.load()) << "a thread without a bound has its call aborted only by a stop";
  m_elements.StopRunningCalls();
  other.join();
  EXPECT_FALSE(called);
}

} // namespace
