//===- NamedPipeClient.cpp - The debugger program's end of the link -------===//

#include "debugger/link/NamedPipeClient.h"

#include "debuglink/DebuggerPipePath.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

CNamedPipeClient::CNamedPipeClient() = default;

CNamedPipeClient::~CNamedPipeClient() { Close(); }

bool CNamedPipeClient::Open() {
  if (!IsIdle())
    return true;
  if (!OnStart())
    return false;
  return Start();
}

void CNamedPipeClient::Close() {
  m_stopRequest.store(true);
  Stop(); // wakes the waits below through the worker's wake-up event
  if (m_state.load() != NPC_OPEN || m_connectedFd >= 0) // the exit hook never ran
    OnThreadExit();
}

void CNamedPipeClient::SetHost(const std::string &host) {
  std::lock_guard<std::mutex> guard(m_hostLock);
  m_host = host;
}

std::string CNamedPipeClient::GetHost() const {
  std::lock_guard<std::mutex> guard(m_hostLock);
  return m_host;
}

std::string CNamedPipeClient::GetSocketPath() const {
  return GetDebuggerPipePath(GetPipeName());
}

//===----------------------------------------------------------------------===//
// The state machine
//===----------------------------------------------------------------------===//

bool CNamedPipeClient::OnStart() {
  m_state.store(NPC_OPEN);
  m_linkDownEvent.Reset();
  return true;
}

bool CNamedPipeClient::DoWork() {
  switch (m_state.load()) {
  case NPC_OPEN:
    OpenStep();
    return true;
  case NPC_START:
    StartStep();
    return true;
  case NPC_CONNECTED: {
    CEvent *events[] = {&m_linkDownEvent, &m_wakeEvent};
    CEvent::WaitForAny(events);
    return true;
  }
  case NPC_CLOSE:
    CloseStep();
    return true;
  default:
    return false;
  }
}

int CNamedPipeClient::Connect(bool &busy) const {
  busy = false;
  const std::string folder = GetDebuggerPipeFolder();
  const std::string path = folder + "/" + GetPipeName();
  sockaddr_un address{};
  // A folder someone else made (or a link planted in /tmp) is not used.
  if (path.size() >= sizeof(address.sun_path) || !PrepareDebuggerPipeFolder(folder))
    return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // A socket left by an ended main program refuses too; a running one
    // holds its name.
    busy = (errno == ECONNREFUSED || errno == EAGAIN) && IsDebuggerPipeNameHeld(path);
    ::close(fd);
    return -1;
  }
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void CNamedPipeClient::WaitBeforeRetry() {
  if (!m_stopRequest.load())
    m_wakeEvent.Wait(kRetryMs);
}

void CNamedPipeClient::OpenStep() {
  // No main program yet, its socket busy with another debugger, or not
  // ours: try again in a second.
  bool busy = false;
  const int fd = Connect(busy);
  m_heldByAnother.store(busy);
  if (fd < 0) {
    WaitBeforeRetry();
    return;
  }
  m_connectedFd = fd;
  m_state.store(NPC_START);
}

void CNamedPipeClient::StartStep() {
  const int fd = std::exchange(m_connectedFd, -1);
  if (!StartTransfer(fd)) { // the socket is closed then
    m_state.store(NPC_OPEN);
    WaitBeforeRetry();
    return;
  }
  // A server that left at once has made the state 3 meanwhile.
  int expected = NPC_START;
  if (m_state.compare_exchange_strong(expected, NPC_CONNECTED)) {
    m_announced = true;
    SignalLinkState();
  }
}

void CNamedPipeClient::CloseStep() {
  StopTransfer();
  m_linkDownEvent.Reset();
  m_state.store(NPC_OPEN);
  if (std::exchange(m_announced, false))
    SignalConnectionEnded();
}

void CNamedPipeClient::OnTransferFailed() {
  int state = m_state.load();
  while (state == NPC_START || state == NPC_CONNECTED) {
    if (m_state.compare_exchange_weak(state, NPC_CLOSE)) {
      m_linkDownEvent.Set();
      return;
    }
  }
}

void CNamedPipeClient::OnThreadExit() {
  m_state.store(NPC_END);
  StopTransfer();
  if (m_connectedFd >= 0) {
    ::close(m_connectedFd);
    m_connectedFd = -1;
  }
  m_announced = false;
  m_linkDownEvent.Reset();
  m_state.store(NPC_OPEN);
}
