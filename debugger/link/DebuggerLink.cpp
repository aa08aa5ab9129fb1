//===- DebuggerLink.cpp - The debugger program's link to the main program -===//

#include "debugger/link/DebuggerLink.h"

#include "debugger/link/KelvanorRemote.h"
#include "debugger/link/NamedPipeClient.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debuglink/SerialLinkLayer.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"

#include <mutex>

// Builds the link's objects, joins them, and turns link changes, the user's toggle and timer ticks
// into remote commands. The dispatcher thread and the GUI thread share m_state, so its data is
// touched here only under its lock. The window hears of link changes by a posted message. m_state
// is declared before m_remote, which refers to it and so is destroyed first.
CDebuggerLink::CDebuggerLink(CMessageChannel &frame)
    : m_frame(frame), m_pipeClient(std::make_unique<CNamedPipeClient>()),
      m_linkLayer(std::make_unique<CSerialLinkLayer>(CSerialLinkLayer::kDebuggerReceiveLimit,
                                                     CSerialLinkLayer::kDebuggerSendReserve)),
      m_remote(std::make_unique<CKelvanorRemote>(m_state, frame)) {
  m_pipeClient->SetHost(g_pipeHostDefault);
  m_pipeClient->SetPipeName(g_pipeName);
  m_linkLayer->SetLink(m_pipeClient.get());
  m_remote->SetLinkLayer(m_linkLayer.get());
  m_linkLayer->SetFrameEvent(&m_remote->GetFrameEvent());
  m_linkLayer->SetLinkStateEvent(&m_remote->GetLinkStateEvent());
  m_remote->SetLinkStateCallback([this](bool connected) { OnLinkStateChanged(connected); });
}

CDebuggerLink::~CDebuggerLink() { Stop(); }

bool CDebuggerLink::Start() {
  // A repeated call while the dispatcher is not idle changes nothing and reports success.
  if (!m_remote->IsIdle())
    return true;
  return m_remote->OnStart() && m_remote->Start();
}

void CDebuggerLink::Stop() {
  // The destructor calls Stop again after an explicit Stop, so each step has to bear being
  // repeated.
  m_remote->Stop(); // its exit hook stops the layer
  m_linkLayer->Stop(); // its exit hook closes the client
  m_pipeClient->Close();
}

bool CDebuggerLink::IsConnected() const { return m_remote->IsConnected(); }

void CDebuggerLink::OnLinkStateChanged(bool connected) {
  {
    std::lock_guard<CCriticalSection> guard(m_state.GetLock());
    SDebuggerLinkData &data = m_state.Data();
    // Going up or down both reset the wish, so a toggle made by hand lasts only until the next
    // link change.
    data.enableWanted = m_state.GetAutoEnable();
    if (connected) {
      m_remote->SendCommand(RDC_HELLO);
    } else {
      data.debuggingEnabled = false;
      data.scriptRunning = false;
      data.scriptHalted = false;
    }
  }
  // Posted after the lock is released, with the new state already stored for whoever handles the
  // message.
  m_frame.Post(WM_APP_DBG_LINK_STATE);
}

void CDebuggerLink::OnEnableDebugger() {
  std::lock_guard<CCriticalSection> guard(m_state.GetLock());
  SDebuggerLinkData &data = m_state.Data();
  data.enableWanted = !data.enableWanted;
  // With wish and state both off, the toggle makes the wish on, they differ, and both commands go
  // out. If the state already equals the new wish, nothing is sent.
  if (IsConnected() && data.debuggingEnabled != data.enableWanted) {
    m_remote->SendEnable(data.enableWanted);
    m_remote->SendQueryState();
  }
}

void CDebuggerLink::PollState() {
  bool poll = false;
  {
    std::lock_guard<CCriticalSection> guard(m_state.GetLock());
    SDebuggerLinkData &data = m_state.Data();
    if (!IsConnected())
      data.pollState = false;
    // The flag is copied so that the query is sent without holding the lock.
    poll = data.pollState;
  }
  if (poll)
    m_remote->SendQueryState();
}
