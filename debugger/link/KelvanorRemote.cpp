//===- KelvanorRemote.cpp - The debugger program's link dispatcher --------===//

#include "debugger/link/KelvanorRemote.h"

#include "debugger/link/RemoteKelvanorCmd.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debuglink/SerialLinkLayer.h"

// Runs the debugger program's side of the link in both directions. Incoming, the thread wakes on
// an event, takes the waiting frames and has a CRemoteKelvanorCmd decode and execute each one,
// which updates the shared link state and may call back into the encoders here. Outgoing, an
// encoder fills a message in wire order and passes it to Send, where the connection is checked.
// The layer and the callbacks have to be set before the thread starts.
CKelvanorRemote::CKelvanorRemote(CDebuggerLinkState &state, CMessageChannel &frame)
    : m_state(state), m_frame(frame) {}

// Stop while the overrides and the events still exist: a thread left to the base destructor would
// run on after both are gone.
CKelvanorRemote::~CKelvanorRemote() { Stop(); }

bool CKelvanorRemote::IsConnected() const { return m_layer && m_layer->IsLinkConnected(); }

void CKelvanorRemote::RaiseWindow() {
  // Execute calls this with the state lock held, so the callback must not wait for a thread that
  // needs that lock.
  if (m_raiseWindow)
    m_raiseWindow();
}

//===----------------------------------------------------------------------===//
// The thread
//===----------------------------------------------------------------------===//

bool CKelvanorRemote::OnStart() {
  if (!m_layer)
    return false;
  return m_layer->IsRunning() || m_layer->StartLink();
}

bool CKelvanorRemote::DoWork() {
  // The result is an index into this array, so the case numbers below must follow its order.
  CEvent *events[] = {&m_linkStateEvent, &m_frameEvent, &m_wakeEvent};
  switch (CEvent::WaitForAny(events)) {
  case 0:
    if (m_onLinkState)
      m_onLinkState(IsConnected());
    break;
  case 1:
    DispatchFrames();
    break;
  default: // the stop
    break;
  }
  return true;
}

void CKelvanorRemote::OnThreadExit() {
  if (m_layer)
    m_layer->Stop();
}

void CKelvanorRemote::DispatchFrames() {
  if (!m_layer)
    return;
  // Only the frames already waiting are taken. With 3 waiting and 2 arriving meanwhile, this pass
  // handles 3; the arrivals set the frame event again and get a later pass, after any link change.
  const size_t count = m_layer->GetReceivedCount();
  for (size_t i = 0; i < count; ++i) {
    std::optional<std::vector<uint8_t>> frame = m_layer->TakeReceivedFrame();
    if (!frame)
      break;
    uint16_t direction = 0;
    if (!CRemoteCmdIncoming::PeekDirection(*frame, direction) || direction != RDL_DIR_MAIN)
      continue; // not a message of the main program
    CRemoteKelvanorCmd command(*frame, *this);
    if (command.Decode())
      command.Execute();
  }
}

//===----------------------------------------------------------------------===//
// Encoders
//===----------------------------------------------------------------------===//

void CKelvanorRemote::Send(CRemoteCmdOutgoing &message) {
  // Covers a missing layer too: IsConnected is false without one, so m_layer is not null below.
  if (!IsConnected())
    return;
  // Only for the connection that stands; refused: the message is dropped.
  m_layer->QueueWhileConnected(message.TakeMessage());
}

void CKelvanorRemote::SendCommand(ERemoteDebuggerCmd code) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, code);
  Send(message);
}

void CKelvanorRemote::SendIdentity() {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_IDENTITY);
  message.PutString(g_versionText);
  message.PutU16(kRemoteLinkVersion);
  Send(message);
}

void CKelvanorRemote::SendQueryState() { SendCommand(RDC_QUERY_STATE); }

void CKelvanorRemote::SendEnable(bool on) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_ENABLE);
  message.PutByte(on ? 1 : 0);
  Send(message);
}

void CKelvanorRemote::SendAddBreakpoint(const std::string &section, uint32_t line) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_ADD_BREAKPOINT);
  message.PutString(section);
  message.PutU32(line);
  Send(message);
}

void CKelvanorRemote::SendRemoveBreakpoint(const std::string &section, uint32_t line) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_REMOVE_BREAKPOINT);
  message.PutString(section);
  message.PutU32(line);
  Send(message);
}

void CKelvanorRemote::SendEvaluate(const std::string &name, uint8_t tag) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_EVALUATE);
  message.PutString(name);
  // Uses the numbers of SWatchValue::tag: 0 for the watch grid, 1 for a tool tip.
  message.PutByte(tag);
  Send(message);
}

void CKelvanorRemote::SendCompileScript(const std::string &path) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_COMPILE_SCRIPT);
  message.PutString(path);
  Send(message);
}

void CKelvanorRemote::SendRunScript(const std::string &path) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_RUN_SCRIPT);
  message.PutString(path);
  Send(message);
}

void CKelvanorRemote::SendRemoveAllBreakpoints() { SendCommand(RDC_REMOVE_ALL_BREAKPOINTS); }
