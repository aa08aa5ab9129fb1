//===- ScriptedMainProgram.cpp - A main program that follows a script -----===//

#include "tests/debugger/ScriptedMainProgram.h"

namespace dbgtest {

namespace {

/// Reads a message of the debugger program.
class CDebuggerMessageReader : public CRemoteCmdIncoming {
public:
  using CRemoteCmdIncoming::CRemoteCmdIncoming;
  // Fails unless each step holds in turn: the frame carries the debugger's direction, a code can
  // be read, that code has a signature, the arguments match it, and no byte is left over. The
  // reader's fields are meaningful only after this returned true.
  bool Decode() override {
    uint16_t direction = 0;
    if (!PeekDirection(m_frame, direction) || direction != RDL_DIR_DEBUGGER || !GetU16(code))
      return false;
    const char *signature = RemoteDebuggerCmdSignature(code);
    return signature && ReadArguments(signature, arguments) && IsAtEnd();
  }
  uint16_t code = 0;
  SRemoteArguments arguments;
};

} // namespace

CScriptedMainProgram::CScriptedMainProgram() {
  m_server.SetPipeName(kDebuggerPipeName);
  m_layer.SetLink(&m_server);
  m_layer.SetFrameEvent(&m_frameEvent);
  m_layer.SetLinkStateEvent(&m_stateEvent);
}

CScriptedMainProgram::~CScriptedMainProgram() { Stop(); }

bool CScriptedMainProgram::Start() {
  if (!m_layer.StartLink())
    return false;
  // A stop signal still set from an earlier run would end the new thread at its first wait.
  m_stopEvent.Reset();
  m_receiver = std::thread([this] { Receive(); });
  return true;
}

void CScriptedMainProgram::Stop() {
  // Joining first means the receiver no longer uses the layer when it is stopped. The joinable
  // check lets the destructor call this again after a test has already stopped the program.
  if (m_receiver.joinable()) {
    m_stopEvent.Set();
    m_receiver.join();
  }
  m_layer.Stop(); // closes the server
}

void CScriptedMainProgram::SetResponder(Responder responder) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_responder = std::move(responder);
}

void CScriptedMainProgram::AnswerAsMainProgram(const std::string &identity) {
  // The identity is captured by value because the responder outlives this call. It runs on the
  // receiver thread, while tests read and set the debugging switch from their own, hence the
  // atomic.
  SetResponder([this, identity](const SReceived &message) -> std::vector<Bytes> {
    switch (message.code) {
    case RDC_HELLO:
      return {IdentityMessage(identity)};
    case RDC_QUERY_STATE:
      return {StateMessage(m_debugging.load(), false, false)};
    case RDC_ENABLE:
      m_debugging.store(message.arguments.bytes.at(0) != 0);
      return {};
    default:
      return {};
    }
  });
}

bool CScriptedMainProgram::Send(Bytes message) {
  if (!m_layer.IsLinkConnected())
    return false;
  return m_layer.QueueMessage(std::move(message));
}

std::vector<SReceived> CScriptedMainProgram::Received() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_received;
}

std::vector<uint16_t> CScriptedMainProgram::ReceivedCodes() const {
  std::vector<uint16_t> codes;
  // Received() locks and returns a copy, so the loop runs without the mutex.
  for (const SReceived &message : Received())
    codes.push_back(message.code);
  return codes;
}

size_t CScriptedMainProgram::ReceivedCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_received.size();
}

void CScriptedMainProgram::ClearReceived() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_received.clear();
}

void CScriptedMainProgram::Receive() {
  CEvent *events[] = {&m_stopEvent, &m_frameEvent, &m_stateEvent};
  for (;;) {
    const int which = CEvent::WaitForAny(events);
    if (which == 0)
      return;
    // Index 1 is the frame event. A link state change (index 2) only wakes the loop, which then
    // waits again.
    if (which != 1)
      continue;
    // The auto-reset event can wake the thread once for several frames, so each wake takes all
    // those counted here.
    const size_t count = m_layer.GetReceivedCount();
    for (size_t i = 0; i < count; ++i) {
      std::optional<Bytes> frame = m_layer.TakeReceivedFrame();
      if (!frame)
        break;
      CDebuggerMessageReader reader(*frame);
      if (!reader.Decode()) {
        ++m_malformed;
        continue;
      }
      SReceived message{reader.code, reader.arguments, *frame};
      Responder responder;
      {
        // The message is recorded before any answer goes out, so a test that sees the answer also
        // finds the message. The responder is copied and called after the lock is released, since
        // one that calls Received() or SetResponder() would otherwise deadlock on this mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_received.push_back(message);
        responder = m_responder;
      }
      if (responder)
        for (Bytes &answer : responder(message))
          Send(std::move(answer));
    }
  }
}

} // namespace dbgtest
