//===- WebLinkServices.h - What WebLink needs of the program ----*- C++ -*-===//
//
// WebLink reaches the program's document, its connection manager window and
// its hosts list only through this port, and reads the time of its request
// time-outs from the clock port below. Until the program installs its own,
// the null services serve: a document is assumed, there is no net to
// prepare, no window to refresh and no host besides loopback is trusted; the
// clock is the system's.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

class CHostAddress;

/// The program as WebLink uses it. Called on the GUI thread unless said
/// otherwise.
class IWebLinkServices {
public:
  virtual ~IWebLinkServices() = default;
  /// Whether a document exists (WebLink is switched on only then).
  virtual bool HasDocument() { return true; }
  /// Runs the current net's structure analysis when it is not valid.
  virtual void PrepareNet() {}
  /// Rebuilds the connection manager's list when that window exists.
  virtual void RefreshConnectionManager() {}
  /// Whether \p ipAddress is the address of an entry of the user's hosts
  /// list; incoming connections from such hosts are accepted besides
  /// loopback ones.
  virtual bool IsKnownHost(const std::string &ipAddress) {
    (void)ipAddress;
    return false;
  }
  /// A peer's run notice arrived (WL_TEACH_STARTED .. WL_THINK_START, types
  /// 7 to 11). Called under the WebLink locks: the program only queues it
  /// and acts on it later on the GUI thread.
  virtual void OnPeerRunNotice(uint8_t type) { (void)type; }
  /// The listening socket closed a connection from \p ipAddress, \p port at
  /// once: \p limit accepted connections are open. Told for the first
  /// refusal of a burst only.
  virtual void OnConnectionRefused(const std::string &ipAddress, int port, int limit) {
    (void)ipAddress;
    (void)port;
    (void)limit;
  }
  /// The peer at \p host, which calls itself \p peerText (empty when it
  /// has not said), let a whole WebLink wait of a run run out: the runs do
  /// not wait for it until it sends again. Called on a run thread with no
  /// WebLink lock held: the program only queues the notice.
  virtual void OnPeerStalled(const CHostAddress &host, const std::string &peerText) {
    (void)host;
    (void)peerText;
  }
};

/// The clock of the request time-outs: seconds since the epoch.
class IWebLinkClock {
public:
  virtual ~IWebLinkClock() = default;
  virtual int64_t NowSeconds() { return int64_t(std::time(nullptr)); }
};

namespace kv_detail {
inline std::atomic<IWebLinkServices *> g_webLinkServices{nullptr};
inline std::atomic<IWebLinkClock *> g_webLinkClock{nullptr};
} // namespace kv_detail

/// The installed services, else the null services.
inline IWebLinkServices &GetWebLinkServices() {
  static IWebLinkServices nullServices;
  IWebLinkServices *services = kv_detail::g_webLinkServices.load(std::memory_order_acquire);
  return services ? *services : nullServices;
}
/// Installs \p services (not owned), or the null services for null.
inline IWebLinkServices *SetWebLinkServices(IWebLinkServices *services) {
  return kv_detail::g_webLinkServices.exchange(services, std::memory_order_acq_rel);
}

/// The installed clock, else the system clock.
inline IWebLinkClock &GetWebLinkClock() {
  static IWebLinkClock systemClock;
  IWebLinkClock *clock = kv_detail::g_webLinkClock.load(std::memory_order_acquire);
  return clock ? *clock : systemClock;
}
/// Installs \p clock (not owned), or the system clock for null.
inline IWebLinkClock *SetWebLinkClock(IWebLinkClock *clock) {
  return kv_detail::g_webLinkClock.exchange(clock, std::memory_order_acq_rel);
}
