//===- RemoteDebugger.cpp - The main program's end of the debugger link ---===//

#include "scripting/RemoteDebugger.h"

#include "core/Constants.h"
#include "debuglink/NonBlockingSerialLink.h"
#include "debuglink/SerialLinkLayer.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptFormatters.h"
#include "scripting/ScriptEngine.h"
#include "training/TeachRunState.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

std::string GetRemoteIdentityText() { return std::string(g_programTitle); }

namespace {

/// While the dispatcher carries out a command: the connection it came over,
/// which its answers go to.
thread_local std::optional<unsigned> t_replyConnection;

/// \p text cut (see BoundDebuggerText) so that a message whose other parts
/// take \p used bytes, with the text's closing NUL, still fits what the
/// debugger program takes: a longer message would be dropped there whole.
std::string FitMessageText(const std::string &text, size_t used) {
  const size_t limit = CSerialLinkLayer::kDebuggerReceiveLimit;
  std::string fitted(text.c_str()); // the message ends the text at a NUL
  BoundDebuggerText(fitted, used + 1 < limit ? limit - used - 1 : 0);
  return fitted;
}

} // namespace

//===----------------------------------------------------------------------===//
// Received commands
//===----------------------------------------------------------------------===//

bool CRemoteDebuggerCmd::Decode() {
  uint16_t direction = 0;
  if (!PeekDirection(m_frame, direction) || direction != RDL_DIR_DEBUGGER)
    return false;
  m_position = 2;
  uint16_t code = RDC_COUNT;
  if (!GetU16(code) || code >= RDC_COUNT)
    return false;
  SRemoteArguments args;
  if (!ReadArguments(RemoteDebuggerCmdSignature(code), args) || !IsAtEnd())
    return false;
  m_code = code;
  m_args = std::move(args);
  return true;
}

bool CRemoteDebuggerCmd::Execute() {
  CRemoteDebugger *d = m_dispatcher;
  if (!d || !d->m_engine || !d->m_host || m_code >= RDC_COUNT)
    return false;
  CScriptEngine &engine = *d->m_engine;
  CKVScriptDebugger &host = *d->m_host;
  const bool debugging = d->IsRunningAndDebugging();
  const bool scriptIdle = g_scriptIdle.load();
  switch (m_code) {
  case RDC_HELLO:
    d->SendIdentity();
    break;
  case RDC_IDENTITY:
    break;
  case RDC_QUERY_STATE:
    d->SendState();
    break;
  case RDC_ENABLE:
    engine.EnableDebugging(m_args.bytes[0] != 0);
    break;
  case RDC_CONTINUE:
    if (debugging)
      host.Continue();
    break;
  case RDC_BREAK:
    if (debugging)
      host.BreakAtNextLine();
    break;
  case RDC_STEP_INTO:
    if (debugging)
      host.PostCommand(CKVScriptDebugger::CMD_STEP_INTO);
    break;
  case RDC_STEP_OUT:
    if (debugging)
      host.PostCommand(CKVScriptDebugger::CMD_STEP_OUT);
    break;
  case RDC_STEP_OVER:
    if (debugging)
      host.PostCommand(CKVScriptDebugger::CMD_STEP_OVER);
    break;
  case RDC_RUN_SCRIPT:
    if (scriptIdle && engine.IsDebuggingEnabled())
      d->PostToView(WM_APP_DEBUGGER_RUN, m_args.strings[0]);
    break;
  case RDC_STOP:
    if (debugging)
      engine.AbortScript(SAR_USER, "Script aborted via remote debugger");
    break;
  case RDC_ADD_BREAKPOINT:
    host.AddFileBreakPoint(m_args.strings[0], int(m_args.longs[0]));
    break;
  case RDC_REMOVE_BREAKPOINT:
    host.RemoveFileBreakPoint(m_args.strings[0], int(m_args.longs[0]));
    break;
  case RDC_EVALUATE:
    if (debugging)
      host.RequestValue(m_args.strings[0], m_args.bytes[0]);
    break;
  case RDC_COMPILE_SCRIPT:
    if (scriptIdle)
      d->PostToView(WM_APP_DEBUGGER_COMPILE, m_args.strings[0]);
    break;
  case RDC_REMOVE_ALL_BREAKPOINTS:
    host.RemoveAllBreakPoints();
    break;
  default:
    break;
  }
  return false;
}

CRemoteKelvanorCmd CRemoteKelvanorCmd::BuildValue(const std::string &expression, uint8_t tag,
                                                  bool found, const std::string &value) {
  CRemoteKelvanorCmd message(RKC_VALUE);
  message.PutString(expression);
  message.PutByte(tag);
  message.PutByte(found ? 1 : 0);
  message.PutString(FitMessageText(value, message.GetMessage().size()));
  return message;
}

//===----------------------------------------------------------------------===//
// The dispatcher
//===----------------------------------------------------------------------===//

CRemoteDebugger::CRemoteDebugger() = default;

CRemoteDebugger::~CRemoteDebugger() { Stop(); }

bool CRemoteDebugger::StartLink() {
  if (!IsIdle())
    return true;
  if (!OnStart())
    return false;
  m_endedConnectionsSeen = m_layer->GetEndedConnections();
  if (Start())
    return true;
  m_layer->Stop();
  return false;
}

bool CRemoteDebugger::OnStart() { return m_layer && m_layer->StartLink(); }

void CRemoteDebugger::OnThreadExit() {
  if (m_layer)
    m_layer->Stop();
}

bool CRemoteDebugger::IsConnected() const { return m_layer && m_layer->IsLinkConnected(); }

bool CRemoteDebugger::DoWork() {
  CEvent *events[] = {&m_stateEvent, &m_frameEvent, &m_wakeEvent};
  // When several are set, a connection change comes first, then frames.
  switch (CEvent::WaitForAny(events)) {
  case 0:
    ReportLinkState();
    break;
  case 1:
    DispatchFrames();
    break;
  default:
    break;
  }
  return true;
}

void CRemoteDebugger::ReportLinkState() {
  // The state event only says that something changed: by now the debugger
  // program may have left and the next one connected, and its leaving must
  // still reach the host (it aborts a run left halted). Each look reports
  // the ends counted since the last one, then the connection as it is now.
  const bool connected = IsConnected();
  const unsigned ended = m_layer ? m_layer->GetEndedConnections() : 0;
  const bool oneEnded = ended != m_endedConnectionsSeen;
  m_endedConnectionsSeen = ended;
  if (!m_callback)
    return;
  if (oneEnded && connected)
    m_callback(m_userData, false);
  m_callback(m_userData, connected);
}

void CRemoteDebugger::DispatchFrames() {
  if (!m_layer)
    return;
  const size_t count = m_layer->GetReceivedCount();
  for (size_t i = 0; i < count && !m_stopRequest.load(); ++i) {
    unsigned connection = 0;
    std::optional<std::vector<uint8_t>> frame = m_layer->TakeReceivedFrame(&connection);
    if (!frame)
      break;
    CRemoteDebuggerCmd command(*frame, this);
    if (!command.Decode())
      continue;
    // Its answers go to the debugger program that sent it, or nowhere.
    t_replyConnection = connection;
    command.Execute();
    t_replyConnection.reset();
  }
}

bool CRemoteDebugger::IsRunningAndDebugging() const {
  return m_engine && !g_scriptIdle.load() && m_engine->IsDebuggingEnabled();
}

void CRemoteDebugger::PostToView(unsigned id, const std::string &path) {
  CMessageChannel &channel = m_channel ? *m_channel : CMessageChannel::Default();
  channel.Post(id, 0, 0, std::make_unique<TMessageValue<std::string>>(path));
}

void CRemoteDebugger::GetState(uint8_t state[3], bool halted) const {
  const bool enabled = m_engine && m_engine->IsDebuggingEnabled();
  const bool running = !g_scriptIdle.load();
  state[0] = enabled ? 1 : 0;
  state[1] = running ? 1 : 0;
  state[2] = enabled && running && halted ? 1 : 0;
}

//===----------------------------------------------------------------------===//
// Senders
//===----------------------------------------------------------------------===//

void CRemoteDebugger::HandOver(CRemoteCmdOutgoing &&message) {
  std::lock_guard<CCriticalSection> guard(m_sendLock);
  // Without a debugger program the message is lost: nothing is kept for
  // the next one, and an answer goes to the program that asked or nowhere.
  if (!m_layer)
    return;
  if (t_replyConnection)
    m_layer->QueueForConnection(message.TakeMessage(), *t_replyConnection);
  else
    m_layer->QueueWhileConnected(message.TakeMessage());
}

void CRemoteDebugger::SendIdentity() {
  CRemoteKelvanorCmd message(RKC_IDENTITY);
  message.PutString(GetRemoteIdentityText());
  message.PutU16(kRemoteLinkVersion);
  HandOver(std::move(message));
}

void CRemoteDebugger::SendState() {
  auto send = [this](bool halted) {
    uint8_t state[3];
    GetState(state, halted);
    CRemoteKelvanorCmd message(RKC_STATE);
    message.PutU16(3);
    for (uint8_t flag : state)
      message.PutByte(flag);
    HandOver(std::move(message));
  };
  // Read and sent where the script thread announces its halts and resumes:
  // a state read before a halt and sent after it would tell the debugger
  // program the halted script runs, and its Continue would be dropped.
  if (m_host)
    m_host->WithHaltState(send);
  else
    send(false);
}

void CRemoteDebugger::SendSessionStarted(const std::string &scriptPath) {
  CRemoteKelvanorCmd message(RKC_SESSION_STARTED);
  message.PutString(scriptPath);
  HandOver(std::move(message));
}

void CRemoteDebugger::SendResumed() { HandOver(CRemoteKelvanorCmd(RKC_RESUMED)); }

void CRemoteDebugger::SendHaltedAt(const std::string &section, uint32_t line) {
  CRemoteKelvanorCmd message(RKC_HALTED_AT);
  message.PutString(section);
  message.PutU32(line);
  message.PutU32(0);
  HandOver(std::move(message));
}

void CRemoteDebugger::SendSessionEnded() { HandOver(CRemoteKelvanorCmd(RKC_SESSION_ENDED)); }

void CRemoteDebugger::SendBreakpointAdded(const std::string &section, uint32_t line) {
  CRemoteKelvanorCmd message(RKC_BREAKPOINT_ADDED);
  message.PutString(section);
  message.PutU32(line);
  HandOver(std::move(message));
}

void CRemoteDebugger::SendBreakpointRemoved(const std::string &section, uint32_t line) {
  CRemoteKelvanorCmd message(RKC_BREAKPOINT_REMOVED);
  message.PutString(section);
  message.PutU32(line);
  HandOver(std::move(message));
}

void CRemoteDebugger::SendBreakpointMoved(const std::string &section, uint32_t oldLine, uint32_t newLine) {
  CRemoteKelvanorCmd message(RKC_BREAKPOINT_MOVED);
  message.PutString(section);
  message.PutU32(oldLine);
  message.PutU32(newLine);
  HandOver(std::move(message));
}

namespace {

CRemoteKelvanorCmd TraceMessage(const std::string &text) {
  CRemoteKelvanorCmd message(RKC_TRACE);
  message.PutString(FitMessageText(text, message.GetMessage().size()));
  return message;
}

} // namespace

void CRemoteDebugger::SendTrace(const std::string &text) {
  std::lock_guard<CCriticalSection> guard(m_sendLock);
  if (!m_layer || !m_layer->IsLinkConnected()) {
    m_droppedTraceLines = 0; // the next debugger program starts afresh
    return;
  }
  // A debugger program that does not keep up must not make the main
  // program hold ever more of its trace: past the bound lines are dropped,
  // and the next line that goes says how many.
  if (m_layer->GetQueuedBytes() >= kTraceQueueLimit) {
    ++m_droppedTraceLines;
    return;
  }
  if (m_droppedTraceLines > 0) {
    m_layer->QueueWhileConnected(
        TraceMessage("[" + std::to_string(m_droppedTraceLines) +
                     " trace lines dropped: the debugger did not read them in time]")
            .TakeMessage());
    m_droppedTraceLines = 0;
  }
  m_layer->QueueWhileConnected(TraceMessage(text).TakeMessage());
}

void CRemoteDebugger::SendValue(const std::string &expression, uint8_t tag, bool found,
                                const std::string &value) {
  HandOver(CRemoteKelvanorCmd::BuildValue(expression, tag, found, value));
}

void CRemoteDebugger::SendOutput(const std::string &text) {
  CRemoteKelvanorCmd message(RKC_OUTPUT);
  message.PutString(FitMessageText(text, message.GetMessage().size()));
  HandOver(std::move(message));
}
