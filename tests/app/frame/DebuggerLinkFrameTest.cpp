// The debugger link in the wired main window: "Launch Script Debugger" is
// greyed while a debugger program is connected, and the debugger program's
// compile and run requests reach the document's script runs through the
// view's messages, with their reports sent back; a debugged script's trace
// texts reach it too. The test plays the debugger program over the real
// socket.

#include "app/common/CommandIds.h"
#include "qtcommon/MessagePump.h"
#include "scripting/DebuggerLinkTestSupport.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptEngine.h"
#include "support/RuntimeFolder.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using debuglinktest::CDebuggerProgram;
using debuglinktest::SMessage;

class DebuggerLinkFrameTest : public ::testing::Test {
protected:
  DebuggerLinkFrameTest() {
    GetScriptEngine().SetDebugHooks(&GetScriptDebugger());
    GetScriptEngine().Initialize();
    m_wired.folders.app.m_debuggerFolder = m_wired.folders.temp.Path();
    m_pump = std::make_unique<CMessagePump>(m_wired.doc.GetChannel(),
                                            [this](SAppMessage &m) { m_wired.frame->HandleMessage(m); });
  }
  ~DebuggerLinkFrameTest() override {
    m_program.Close();
    if (!g_scriptIdle.load())
      GetScriptEngine().AbortScript(SAR_USER, std::string());
    GetScriptDebugger().StopLink();
    GetScriptEngine().EnableDebugging(false);
    m_wired.wiring.reset();
    m_pump.reset();
  }

  void SetUp() override { ASSERT_TRUE(GetScriptDebugger().StartLink()); }

  std::string Write(const std::string &name, const std::string &text) {
    const std::string path = m_wired.folders.temp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  bool LaunchEnabled() { return m_wired.frame->Router().Update(cmd::kLaunchScriptDebugger).enabled; }
  /// The next messages of the main program until one with \p code came
  /// (those before it are kept in \p seen).
  SMessage Until(uint16_t code, std::vector<SMessage> *seen = nullptr) {
    for (int i = 0; i < 20; ++i) {
      auto message = m_program.Next(m_wired.doc.GetChannel());
      if (!message)
        break;
      if (message->code == code)
        return *message;
      if (seen)
        seen->push_back(*message);
    }
    ADD_FAILURE() << "no message " << code;
    return SMessage{};
  }

  CRuntimeFolder m_runtime;
  SWiredFrame m_wired;
  std::unique_ptr<CMessagePump> m_pump;
  CDebuggerProgram m_program;
};

TEST_F(DebuggerLinkFrameTest, LaunchIsGreyedWhileConnectedAndRequestsComeBackWithReports) {
  EXPECT_TRUE(LaunchEnabled());
  const std::string socket = GetDebuggerPipePath(kDebuggerPipeName);
  EXPECT_EQ(socket, (m_runtime.Path() / kDebuggerPipeName).string());
  ASSERT_TRUE(m_program.Connect(socket));
  ASSERT_TRUE(linktest::WaitFor([] { return GetScriptDebugger().IsConnected(); }));
  EXPECT_FALSE(LaunchEnabled());

  // Compile: the report comes back as one output with line feeds only.
  const std::string path = Write("debugged.as", "void main()\n{\n  int a = 1;\n  Trace(\"hello\");\n}\n");
  m_program.SendText(RDC_COMPILE_SCRIPT, path);
  const std::string report = Until(RKC_OUTPUT).Text();
  EXPECT_EQ(report.rfind("Compiling Script:\n" + path + "\n0 Error(s).\n", 0), 0u) << report;
  EXPECT_EQ(report.find('\r'), std::string::npos) << report;

  // Run with debugging on: the session starts, the start report (one
  // output) comes before the run halts at its first line, continue ends the
  // session.
  m_program.SendEnable(1);
  m_program.SendText(RDC_RUN_SCRIPT, path);
  std::vector<SMessage> seen;
  SMessage halt = Until(RKC_HALTED_AT, &seen);
  EXPECT_EQ(halt.Text(), path);
  EXPECT_EQ(halt.Long(), 3u);
  std::vector<uint16_t> before;
  for (const SMessage &message : seen)
    if (message.code != RKC_STATE)
      before.push_back(message.code);
  EXPECT_EQ(before, (std::vector<uint16_t>{RKC_SESSION_STARTED, RKC_OUTPUT}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].Text(), path);
  for (const SMessage &message : seen)
    if (message.code == RKC_OUTPUT) {
      EXPECT_EQ(message.Text().rfind("Compiling and Starting Script:\n" + path + "\n", 0), 0u);
      EXPECT_NE(message.Text().find("Script has been started successfully!\n\n"), std::string::npos);
    }
  seen.clear();
  m_program.Send(RDC_CONTINUE);
  Until(RKC_SESSION_ENDED, &seen);
  // The script's trace text reaches the debugger program too.
  int traces = 0;
  for (const SMessage &message : seen)
    traces += message.code == RKC_TRACE && message.Text() == "hello";
  EXPECT_EQ(traces, 1);

  // The debugger program leaves: the command is offered again.
  m_program.Close();
  ASSERT_TRUE(linktest::WaitFor([] { return !GetScriptDebugger().IsConnected(); }));
  EXPECT_TRUE(LaunchEnabled());
}

} // namespace
