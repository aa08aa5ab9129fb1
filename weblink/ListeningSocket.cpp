//===- ListeningSocket.cpp - The WebLink server socket --------------------===//

#include "weblink/ListeningSocket.h"

#include "platform/DleFraming.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"
#include "weblink/WebLinkProtocol.h"
#include "weblink/WebLinkServices.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <memory>
#include <vector>

CListeningSocket::CListeningSocket(CExtInterface *owner, const CHostAddress &address)
    : m_owner(owner), m_address(address) {}

CListeningSocket::~CListeningSocket() {
  if (m_fd < 0)
    return;
  if (ISocketNotifierHost *host = GetSocketNotifierHost())
    host->Unwatch(m_fd);
  ::close(m_fd);
}

namespace {

/// Why the server socket at \p ip, \p port could not be opened, from the
/// system's error \p error.
std::string ListenFailure(const std::string &ip, int port, int error) {
  const std::string where = "port " + std::to_string(port) + " of " + ip;
  switch (error) {
  case EADDRINUSE:
    return "The server port is taken: another program listens at " + where + ".";
  case EADDRNOTAVAIL:
    return "The server address " + ip + " cannot be used: it is not an address of this computer.";
  case EACCES:
    return "The server port " + std::to_string(port) +
           " cannot be used: ports below 1024 need administrator rights.";
  default:
    return "The server socket at " + where + " cannot be opened: " + std::strerror(error) + ".";
  }
}

} // namespace

bool CListeningSocket::Listen() {
  if (m_listening)
    return true;
  m_failure.clear();
  ISocketNotifierHost *host = GetSocketNotifierHost();
  if (!host) {
    m_failure = "No socket watcher is installed.";
    return false;
  }
  if (m_address.m_port < 0 || m_address.m_port > 65535) {
    m_failure = "The server port " + std::to_string(m_address.m_port) + " is not a port number.";
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(m_address.m_port));
  // No address named: this instance listens on loopback only. The user
  // names an address to be reachable from other machines.
  const std::string ip = m_address.m_ipAddress.empty() ? "127.0.0.1" : m_address.m_ipAddress;
  if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) {
    m_failure = "The server address " + ip + " cannot be used: it is not an IPv4 address.";
    return false;
  }

  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    m_failure = ListenFailure(ip, m_address.m_port, errno);
    return false;
  }
  const int on = 1;
  ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t size = sizeof address;
  if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(m_fd, kListenBacklog) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
    m_failure = ListenFailure(ip, m_address.m_port, errno);
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_listening = true;
  host->Watch(m_fd, this, false);
  return true;
}

bool CListeningSocket::IsPeerAllowed(const std::string &ipAddress) {
  in_addr address{};
  if (::inet_pton(AF_INET, ipAddress.c_str(), &address) == 1 &&
      (ntohl(address.s_addr) >> 24) == 127)
    return true;
  return GetWebLinkServices().IsKnownHost(ipAddress);
}

void CListeningSocket::OnSocketReadable() {
  // A burst of peers is taken in one go.
  while (AcceptOne()) {
  }
}

bool CListeningSocket::AcceptOne() {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  const int fd = ::accept4(m_fd, reinterpret_cast<sockaddr *>(&peer), &size,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0)
    return errno == EINTR || errno == ECONNABORTED;
  char text[INET_ADDRSTRLEN] = {};
  if (peer.sin_family != AF_INET || !::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) ||
      !IsPeerAllowed(text) || !m_owner) {
    ::close(fd);
    return true;
  }
  const int limit = g_maxAcceptedConnections.load();
  // Peers that closed meanwhile (a program restarted) give their slots
  // back, and else a peer that has not spoken gives way, before anyone is
  // refused.
  if (m_owner->CountAcceptedClients() >= limit && m_owner->ReapClosedPeers() == 0)
    m_owner->EvictSilentPeer();
  if (m_owner->CountAcceptedClients() >= limit) {
    Refuse(fd, text, ntohs(peer.sin_port), limit);
    return true;
  }
  auto client = std::make_unique<CKelvanorClient>(m_owner, CHostAddress{});
  client->Accept(fd, CHostAddress(text, ntohs(peer.sin_port), "?"));
  if (!m_owner->AddIncomingClient(client.get())) {
    client->Shutdown(); // never registered: nobody is told
    return true;        // deleted with its socket
  }
  client.release();
  return true;
}

void CListeningSocket::Refuse(int fd, const std::string &ipAddress, int port, int limit) {
  // A peer of this program can tell the user why (WL_LIMIT_REACHED); the
  // frame is small enough for any socket's buffer.
  uint8_t body[6] = {weblink::WL_KIND_SERVER, weblink::WL_LIMIT_REACHED};
  weblink::PutLe32(body + 2, uint32_t(limit));
  std::vector<uint8_t> frame;
  DleAppendFrame(body, sizeof body, frame);
  [[maybe_unused]] const ssize_t sent =
      ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  // The frame and the end go out in order; what the peer sent first is
  // read away, so that the close does not reset the connection under it.
  ::shutdown(fd, SHUT_WR);
  uint8_t unread[512];
  for (int i = 0; i < 16 && ::recv(fd, unread, sizeof unread, MSG_DONTWAIT) > 0; ++i) {
  }
  ::close(fd);
  m_owner->CountRefusal();
  const auto now = std::chrono::steady_clock::now();
  const bool newBurst = !m_refusedBefore || now - m_lastRefusal >= kRefusalBurstGap;
  m_refusedBefore = true;
  m_lastRefusal = now;
  if (newBurst)
    GetWebLinkServices().OnConnectionRefused(ipAddress, port, limit);
}
