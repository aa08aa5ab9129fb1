//===- NamedPipeServer.cpp - The main program's end of the debugger link --===//

#include "debuglink/NamedPipeServer.h"

#include "debuglink/DebuggerPipePath.h"
#include "debuglink/RemoteCmd.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

CNamedPipeServer::CNamedPipeServer() = default;

CNamedPipeServer::~CNamedPipeServer() { Close(); }

bool CNamedPipeServer::Open() {
  if (!IsIdle())
    return true;
  if (!OnStart())
    return false;
  if (Start())
    return true;
  OnThreadExit();
  return false;
}

void CNamedPipeServer::Close() {
  if (IsIdle() && m_state.load() == NPS_NONE)
    return;
  m_stopRequest.store(true);
  SignalWake();
  Stop();
  if (m_state.load() != NPS_NONE) // the thread never ran its exit hook
    OnThreadExit();
}

//===----------------------------------------------------------------------===//
// The socket and its name
//===----------------------------------------------------------------------===//

bool CNamedPipeServer::OnStart() {
  m_state.store(NPS_NONE);
  ClearWake();
  const std::string folder = GetDebuggerPipeFolder();
  const std::string path = folder + "/" + GetPipeName();
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path) || !PrepareDebuggerPipeFolder(folder))
    return false;

  // The name belongs to whoever holds the lock; a second program fails here
  // and leaves the first one's socket alone.
  m_lockFd = HoldDebuggerPipeName(path);
  if (m_lockFd < 0)
    return false;
  m_socketPath = path;
  if (!Listen()) {
    ReleaseName();
    return false;
  }
  m_state.store(NPS_LISTENING);
  return true;
}

bool CNamedPipeServer::Listen() {
  // A socket file left by an ended program (we hold the name now).
  ::unlink(m_socketPath.c_str());
  m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listenFd < 0)
    return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
  // Nobody can connect before listen(), so the mode is right by then.
  if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
      ::chmod(m_socketPath.c_str(), 0600) != 0 || ::listen(m_listenFd, 1) != 0) {
    CloseListener();
    return false;
  }
  return true;
}

void CNamedPipeServer::CloseListener() {
  if (m_listenFd >= 0) {
    ::close(m_listenFd);
    m_listenFd = -1;
  }
}

void CNamedPipeServer::ReleaseName() {
  CloseListener();
  if (!m_socketPath.empty())
    ::unlink(m_socketPath.c_str());
  m_socketPath.clear();
  if (m_lockFd >= 0) {
    ::close(m_lockFd); // releases the lock
    m_lockFd = -1;
  }
}

//===----------------------------------------------------------------------===//
// The state machine
//===----------------------------------------------------------------------===//

bool CNamedPipeServer::DoWork() {
  switch (m_state.load()) {
  case NPS_LISTENING:
    AcceptStep();
    return true;

  case NPS_CONNECTED:
    if (!HasReceived()) {
      WatchSilentClient();
      return true;
    }
    [[fallthrough]];
  case NPS_NONE: {
    CEvent *events[] = {&m_disconnectEvent, &m_wakeEvent};
    CEvent::WaitForAny(events);
    return true;
  }

  case NPS_BROKEN:
    StopTransfer();
    if (std::exchange(m_announced, false))
      SignalConnectionEnded();
    // Back to listening for the next client; without a socket to listen on
    // the link stays down.
    m_state.store(Listen() ? NPS_LISTENING : NPS_ENDING);
    return true;

  default:
    return false;
  }
}

bool CNamedPipeServer::IsValidMessage(const std::vector<uint8_t> &body) const {
  return IsWholeDebuggerMessage(body);
}

void CNamedPipeServer::WatchSilentClient() {
  using namespace std::chrono;
  const auto waited = duration_cast<milliseconds>(steady_clock::now() - m_acceptedAt).count();
  if (waited >= m_silentClientMs) {
    if (!HasReceived())
      DropConnection(); // the state becomes 4, as for a broken connection
    return;
  }
  // A disconnection (the state is 4 then) or the stop ends the wait early;
  // the first byte does not, and is seen when the time is up.
  CEvent *events[] = {&m_disconnectEvent, &m_wakeEvent};
  CEvent::WaitForAny(events, unsigned(m_silentClientMs - waited));
}

void CNamedPipeServer::AcceptStep() {
  if (m_listenFd < 0 && !Listen()) {
    m_state.store(NPS_ENDING);
    return;
  }
  if (!WaitReadable(m_listenFd, -1))
    return; // woken for the stop
  const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED)
      m_state.store(NPS_ENDING);
    return;
  }
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(fd); // only the user's own debugger may connect
    return;
  }
  // One client at a time: a second one is refused, not queued.
  CloseListener();
  m_state.store(NPS_ACCEPTED);
  m_acceptedAt = std::chrono::steady_clock::now();
  // Connected before the reader takes the first byte: a client speaks at
  // once, and the answer to it must not be dropped as sent to nobody.
  // What the user writes meanwhile waits in the send FIFO for the writer.
  m_state.store(NPS_CONNECTED);
  if (!StartTransfer(fd)) {
    m_state.store(NPS_ENDING);
    return;
  }
  m_announced = true;
  SignalLinkState();
}

void CNamedPipeServer::OnTransferFailed() {
  int state = m_state.load();
  while (state == NPS_ACCEPTED || state == NPS_CONNECTED) {
    if (m_state.compare_exchange_weak(state, NPS_BROKEN)) {
      m_disconnectEvent.Set();
      return;
    }
  }
}

void CNamedPipeServer::OnThreadExit() {
  m_state.store(NPS_ENDING);
  StopTransfer();
  ReleaseName();
  m_disconnectEvent.Reset();
  m_state.store(NPS_NONE);
  // A connection that ends with the server is a disconnection too.
  if (std::exchange(m_announced, false))
    SignalConnectionEnded();
}
