//===- ListeningSocket.h - The WebLink server socket ------------*- C++ -*-===//
//
// CListeningSocket listens for peers on the server address and hands every
// accepted connection to the interface. Only peers on loopback and peers
// whose address is in the user's hosts list are accepted; an empty IP text
// in the server address listens on loopback only. At most
// g_maxAcceptedConnections accepted connections are open at a time: at the
// limit, connections whose peers have closed are reaped and one that has
// not answered the greeting gives way (CExtInterface); when neither frees a
// slot, a further one is closed at once, and the program is told of the
// first refusal of each burst (refusals less than kRefusalBurstGap apart).
//
// The queue of connections waiting to be accepted is the system's longest
// (kListenBacklog): peers that connect at once wait there for the GUI
// thread instead of having their connects dropped and resent by the kernel
// a second or more later, which stalled a burst of a few dozen peers for
// seconds and let the first ones run out of their greeting time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/HostAddress.h"
#include "weblink/SocketNotifier.h"

#include <sys/socket.h>

#include <chrono>
#include <string>

class CExtInterface;

/// The listening socket (see the file comment). GUI thread.
class CListeningSocket final : public ISocketEventSink {
public:
  CListeningSocket(CExtInterface *owner, const CHostAddress &address);
  ~CListeningSocket() override;
  CListeningSocket(const CListeningSocket &) = delete;
  CListeningSocket &operator=(const CListeningSocket &) = delete;

  /// The length of the queue of connections not yet accepted (the system
  /// caps it at its own limit, net.core.somaxconn).
  static constexpr int kListenBacklog = SOMAXCONN;

  /// Creates, binds and opens the socket and watches it. False when any of
  /// that fails (GetFailure says why).
  bool Listen();
  /// Why the last Listen failed, in words for the user; empty after success.
  const std::string &GetFailure() const { return m_failure; }
  bool IsListening() const { return m_listening; }
  /// The bound port (the one the system chose for port 0).
  int GetPort() const { return m_port; }

  /// Whether a peer at \p ipAddress may connect: loopback, or an address of
  /// the hosts list.
  static bool IsPeerAllowed(const std::string &ipAddress);

  /// Refusals closer together than this belong to one burst.
  static constexpr std::chrono::seconds kRefusalBurstGap{10};

  void OnSocketReadable() override; ///< accepts what is pending
  void OnSocketWritable() override {}

private:
  /// Accepts one pending connection. \returns false when none was pending.
  bool AcceptOne();
  /// Closes \p fd from \p ipAddress, \p port: the limit is reached.
  void Refuse(int fd, const std::string &ipAddress, int port, int limit);

  CExtInterface *m_owner;
  CHostAddress m_address;
  int m_fd = -1;
  int m_port = 0;
  bool m_listening = false;
  std::string m_failure;
  bool m_refusedBefore = false;
  std::chrono::steady_clock::time_point m_lastRefusal;
};
