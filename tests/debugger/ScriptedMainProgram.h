//===- ScriptedMainProgram.h - A main program that follows a script -*- C++ -*-===//
//
// CScriptedMainProgram plays the main program on the real debugger socket:
// the main program's socket server (CNamedPipeServer) under its frame layer
// (CSerialLinkLayer with the main program's sizes). It records every message
// the debugger program sends and answers each through a responder the test
// sets; it can also send any message (well formed or not) on its own, and be
// stopped and started again like a main program that ends and comes back.
//
// The socket lies in the runtime folder the test points XDG_RUNTIME_DIR at
// (support/RuntimeFolder.h).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/NamedPipeServer.h"
#include "debuglink/RemoteCmd.h"
#include "debuglink/SerialLinkLayer.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dbgtest {

using Bytes = std::vector<uint8_t>;

/// One message the debugger program sent: its code and its arguments.
struct SReceived {
  uint16_t code = 0;
  SRemoteArguments arguments;
  /// The whole message as it arrived.
  Bytes bytes;
};

/// Builds a message of the main program.
class CMainMessage {
public:
  explicit CMainMessage(uint16_t code) : m_out(RDL_DIR_MAIN, code) {}
  CMainMessage &Str(const std::string &text) {
    m_out.PutString(text);
    return *this;
  }
  CMainMessage &Byte(uint8_t value) {
    m_out.PutByte(value);
    return *this;
  }
  CMainMessage &Word(uint16_t value) {
    m_out.PutU16(value);
    return *this;
  }
  CMainMessage &Long(uint32_t value) {
    m_out.PutU32(value);
    return *this;
  }
  Bytes Take() { return m_out.TakeMessage(); }

private:
  CRemoteCmdOutgoing m_out;
};

/// RKC_STATE with three flags.
inline Bytes StateMessage(bool enabled, bool running, bool halted) {
  return CMainMessage(RKC_STATE).Word(3).Byte(enabled).Byte(running).Byte(halted).Take();
}

/// RKC_IDENTITY with status 1.
inline Bytes IdentityMessage(const std::string &identity) {
  return CMainMessage(RKC_IDENTITY).Str(identity).Word(1).Take();
}

/// The main program's end of the link, scripted (see the file comment).
class CScriptedMainProgram {
public:
  /// What to send back for a received message (empty: nothing).
  using Responder = std::function<std::vector<Bytes>(const SReceived &message)>;

  CScriptedMainProgram();
  ~CScriptedMainProgram();

  /// Opens the socket and starts receiving. False when the socket cannot
  /// be opened.
  bool Start();
  /// Closes the socket (the debugger program sees the link go down).
  void Stop();

  void SetResponder(Responder responder);
  /// Answers as a main program whose script debugging is off until an
  /// RDC_ENABLE 1 arrives: RDC_HELLO gets RKC_IDENTITY (\p identity),
  /// RDC_QUERY_STATE gets RKC_STATE, RDC_ENABLE switches debugging.
  void AnswerAsMainProgram(const std::string &identity);

  /// Whether the scripted main program's debugging is on (for
  /// AnswerAsMainProgram).
  void SetDebugging(bool on) { m_debugging.store(on); }
  bool IsDebugging() const { return m_debugging.load(); }

  /// Sends \p message as one frame (only while a debugger is connected).
  bool Send(Bytes message);

  bool IsConnected() const { return m_layer.IsLinkConnected(); }
  /// The messages received so far, in order.
  std::vector<SReceived> Received() const;
  /// Their codes.
  std::vector<uint16_t> ReceivedCodes() const;
  size_t ReceivedCount() const;
  void ClearReceived();
  /// Frames the debugger program sent that were no valid message of its own.
  int MalformedCount() const { return m_malformed.load(); }

private:
  void Receive();

  CNamedPipeServer m_server;
  CSerialLinkLayer m_layer{CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve};
  CEvent m_frameEvent{CEvent::autoReset};
  CEvent m_stateEvent{CEvent::autoReset};
  CEvent m_stopEvent{CEvent::autoReset};
  std::thread m_receiver;
  mutable std::mutex m_mutex;
  std::vector<SReceived> m_received;
  Responder m_responder;
  std::atomic<int> m_malformed{0};
  /// The scripted main program's debugging switch (AnswerAsMainProgram).
  std::atomic<bool> m_debugging{false};
};

} // namespace dbgtest
