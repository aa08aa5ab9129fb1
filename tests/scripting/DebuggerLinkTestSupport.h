//===- DebuggerLinkTestSupport.h - The debugger program, played by a test -*- C++ -*-===//
//
// The debugger link tests run the main program's side for real: a script
// engine host (ScriptHostTest) with a script debugger host whose socket
// server listens in the test's own runtime folder. The test plays the
// debugger program over a real socket with its own frame layer of the
// debugger program's sizes (CDebuggerProgram): it sends commands and reads
// the main program's messages in order.
//
// The test's thread is the GUI thread: while it waits for a message it pumps
// the host's channel, where the debugger host's run and compile requests
// (WM_APP_DEBUGGER_RUN, WM_APP_DEBUGGER_COMPILE) arrive.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/LinkTestSupport.h"
#include "debuglink/RemoteCmd.h"
#include "debuglink/SerialLinkLayer.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptTestSupport.h"
#include "support/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace debuglinktest {

using linktest::Bytes;

/// One message of the main program, decoded.
struct SMessage {
  uint16_t code = RKC_COUNT;
  SRemoteArguments args;
  std::string Text(size_t i = 0) const { return i < args.strings.size() ? args.strings[i] : std::string(); }
  uint32_t Long(size_t i = 0) const { return i < args.longs.size() ? args.longs[i] : 0; }
};

/// Decodes a frame of the main program: nothing when it breaks the rules.
inline std::optional<SMessage> DecodeMainMessage(const Bytes &frame) {
  class CReader : public CRemoteCmdIncoming {
  public:
    using CRemoteCmdIncoming::CRemoteCmdIncoming;
    bool Decode() override {
      uint16_t direction = 0;
      if (!PeekDirection(m_frame, direction) || direction != RDL_DIR_MAIN || !GetU16(message.code))
        return false;
      return ReadArguments(RemoteKelvanorCmdSignature(message.code), message.args) && IsAtEnd();
    }
    SMessage message;
  };
  CReader reader(frame);
  if (!reader.Decode())
    return std::nullopt;
  return reader.message;
}

/// A command of the debugger program.
inline CRemoteCmdOutgoing Command(ERemoteDebuggerCmd code) { return CRemoteCmdOutgoing(RDL_DIR_DEBUGGER, code); }

/// The debugger program as the test plays it.
class CDebuggerProgram {
public:
  ~CDebuggerProgram() { Close(); }

  /// Connects to the socket at \p path; false when refused.
  bool Connect(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
      ::close(fd);
      return false;
    }
    m_link = std::make_unique<linktest::CSocketPairLink>(fd);
    m_layer = std::make_unique<CSerialLinkLayer>(CSerialLinkLayer::kDebuggerReceiveLimit,
                                                 CSerialLinkLayer::kDebuggerSendReserve);
    m_layer->SetLink(m_link.get());
    m_layer->SetFrameEvent(&m_frames);
    m_layer->SetLinkStateEvent(&m_state);
    return m_layer->StartLink();
  }
  /// Closes the connection (the program ends or goes away).
  void Close() {
    m_layer.reset();
    m_link.reset();
  }
  bool IsConnected() const { return m_link && m_link->IsConnected(); }

  /// Sends the bytes of one message as they are.
  void SendRaw(Bytes message) { ASSERT_TRUE(m_layer && m_layer->QueueMessage(std::move(message))); }
  void Send(CRemoteCmdOutgoing &&command) { SendRaw(command.TakeMessage()); }
  void Send(ERemoteDebuggerCmd code) { Send(Command(code)); }
  void SendText(ERemoteDebuggerCmd code, const std::string &text) {
    CRemoteCmdOutgoing command = Command(code);
    command.PutString(text);
    Send(std::move(command));
  }
  void SendBreakpoint(ERemoteDebuggerCmd code, const std::string &section, uint32_t line) {
    CRemoteCmdOutgoing command = Command(code);
    command.PutString(section);
    command.PutU32(line);
    Send(std::move(command));
  }
  void SendEnable(uint8_t on) {
    CRemoteCmdOutgoing command = Command(RDC_ENABLE);
    command.PutByte(on);
    Send(std::move(command));
  }
  void SendEvaluate(const std::string &expression, uint8_t tag) {
    CRemoteCmdOutgoing command = Command(RDC_EVALUATE);
    command.PutString(expression);
    command.PutByte(tag);
    Send(std::move(command));
  }

  /// The next message, waiting up to \p timeoutMs while \p pump runs;
  /// frames that break the rules are reported as a test failure.
  std::optional<SMessage> Next(CMessageChannel &pump, unsigned timeoutMs = 30000) {
    if (m_received.empty()) {
      pump.PumpUntil(
          [this] {
            while (auto frame = m_layer->TakeReceivedFrame())
              m_received.push_back(std::move(*frame));
            return !m_received.empty();
          },
          timeoutMs);
    }
    if (m_received.empty())
      return std::nullopt;
    const Bytes frame = m_received.front();
    m_received.erase(m_received.begin());
    auto message = DecodeMainMessage(frame);
    EXPECT_TRUE(message.has_value()) << "a malformed frame from the main program";
    return message;
  }

private:
  std::unique_ptr<linktest::CSocketPairLink> m_link;
  std::unique_ptr<CSerialLinkLayer> m_layer;
  CEvent m_frames{CEvent::autoReset};
  CEvent m_state{CEvent::autoReset};
  std::vector<Bytes> m_received;
};

/// A script host with a debugger host on a link of its own, and the
/// debugger program connected to it.
class DebuggerLinkTest : public scripttest::ScriptHostTest {
protected:
  DebuggerLinkTest() {
    m_channel.Attach([this](SAppMessage &message) { OnLinkMessage(message); });
    m_debugger = std::make_unique<CKVScriptDebugger>(*m_host, "TestDebugger");
    m_debugger->SetChannel(&m_channel);
    m_host->SetDebugHooks(m_debugger.get());
  }
  ~DebuggerLinkTest() override {
    // The run ends before the host that debugs it.
    m_program.Close();
    m_host->StopThread();
    m_debugger->StopLink();
    m_host->SetDebugHooks(nullptr);
  }

  void SetUp() override {
    ASSERT_TRUE(Initialize());
    ASSERT_TRUE(m_debugger->StartLink());
    ASSERT_TRUE(m_program.Connect(SocketPath()));
    ASSERT_TRUE(linktest::WaitFor([this] { return m_debugger->IsConnected(); }));
  }

  std::string SocketPath() const { return (m_runtime.Path() / "TestDebugger").string(); }

  /// The next message of the main program; a failure when none comes.
  SMessage Next(unsigned timeoutMs = 30000) {
    auto message = m_program.Next(m_channel, timeoutMs);
    EXPECT_TRUE(message.has_value()) << "no message from the main program";
    return message.value_or(SMessage{});
  }
  /// Expects the next message to be \p code and returns it.
  SMessage Expect(uint16_t code) {
    SMessage message = Next();
    EXPECT_EQ(message.code, code);
    return message;
  }
  /// Expects no message within \p ms: the state answer comes next.
  void ExpectNothingBefore(const char *what) {
    m_program.Send(RDC_QUERY_STATE);
    EXPECT_EQ(Next().code, RKC_STATE) << "something came before the state answer: " << what;
  }
  /// The state the main program reports.
  std::vector<uint8_t> QueryState() {
    m_program.Send(RDC_QUERY_STATE);
    SMessage state = Expect(RKC_STATE);
    EXPECT_EQ(state.args.words, std::vector<uint16_t>{3});
    return state.args.bytes;
  }
  /// Switches debugging on and waits until the main program reports it.
  void EnableDebugging() {
    m_program.SendEnable(1);
    EXPECT_EQ(QueryState()[0], 1);
  }
  /// Writes \p text as a script and asks the main program to run it: the
  /// session starts and the run halts at its first line, \p firstLine.
  std::string RunDebugged(const std::string &text, int firstLine, const std::string &name = "debugged.as") {
    const std::string path = WriteScript(name, text);
    m_program.SendText(RDC_RUN_SCRIPT, path);
    EXPECT_EQ(Expect(RKC_SESSION_STARTED).Text(), path);
    ExpectHalt(path, firstLine);
    return path;
  }
  /// Expects the next message to be a halt at \p line of \p section.
  void ExpectHalt(const std::string &section, int line) {
    SMessage halt = Expect(RKC_HALTED_AT);
    EXPECT_EQ(halt.Text(), section);
    EXPECT_EQ(halt.args.longs, (std::vector<uint32_t>{uint32_t(line), 0}));
  }
  /// Evaluates \p expression: found flag and value text.
  std::pair<uint8_t, std::string> Evaluate(const std::string &expression, uint8_t tag = 0) {
    m_program.SendEvaluate(expression, tag);
    SMessage value = Expect(RKC_VALUE);
    EXPECT_EQ(value.Text(0), expression);
    EXPECT_EQ(value.args.bytes.size(), 2u);
    if (value.args.bytes.size() != 2)
      return {0, ""};
    EXPECT_EQ(value.args.bytes[0], tag);
    return {value.args.bytes[1], value.Text(1)};
  }
  /// Lets the halted script run on with \p code and expects RKC_RESUMED.
  void Resume(ERemoteDebuggerCmd code) {
    m_program.Send(code);
    Expect(RKC_RESUMED);
  }

  void OnLinkMessage(SAppMessage &message) {
    switch (message.id) {
    case WM_APP_DEBUGGER_RUN:
      if (auto *path = message.PayloadAs<TMessageValue<std::string>>()) {
        m_runRequests.push_back(path->m_value);
        m_host->SelectScriptFile(path->m_value);
        m_finishedBefore = m_finished.size();
        m_host->ExecuteScript(true);
      }
      return;
    case WM_APP_DEBUGGER_COMPILE:
      if (auto *path = message.PayloadAs<TMessageValue<std::string>>())
        m_compileRequests.push_back(path->m_value);
      return;
    case WM_APP_DEBUGGER_BREAK:
      ++m_breakNotices;
      return;
    case WM_APP_DEBUGGER_CONTINUE:
      ++m_continueNotices;
      return;
    default:
      OnMessage(message);
    }
  }

  CRuntimeFolder m_runtime;
  std::unique_ptr<CKVScriptDebugger> m_debugger;
  CDebuggerProgram m_program;
  std::vector<std::string> m_runRequests;
  std::vector<std::string> m_compileRequests;
  int m_breakNotices = 0;
  int m_continueNotices = 0;
};

} // namespace debuglinktest
