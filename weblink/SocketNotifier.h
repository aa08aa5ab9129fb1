//===- SocketNotifier.h - Socket readiness on the GUI thread ----*- C++ -*-===//
//
// WebLink's sockets are non-blocking; what they are ready for reaches the
// GUI thread through this port. The program implements it with its event
// loop's socket notifiers; tests and helper programs use CPollPump, which
// polls when they ask it to. Every call of the port, and every call it makes
// back, happens on the GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>

/// What a watched socket is told.
class ISocketEventSink {
public:
  virtual ~ISocketEventSink() = default;
  /// The socket can be read (data, end of stream or an error waits).
  virtual void OnSocketReadable() = 0;
  /// The socket can be written (or a connect completed or failed).
  virtual void OnSocketWritable() = 0;
};

/// The GUI thread's watch over sockets.
class ISocketNotifierHost {
public:
  virtual ~ISocketNotifierHost() = default;
  /// Watches \p fd for reading, and for writing when \p write, telling
  /// \p sink. A second call for one descriptor replaces the first.
  virtual void Watch(int fd, ISocketEventSink *sink, bool write) = 0;
  /// Switches the write watch of a watched \p fd on or off.
  virtual void SetWriteInterest(int fd, bool write) = 0;
  /// Switches the read watch of a watched \p fd on or off (it is on after
  /// Watch).
  virtual void SetReadInterest(int fd, bool read) = 0;
  /// Stops watching \p fd; its sink is not called again.
  virtual void Unwatch(int fd) = 0;
};

namespace kv_detail {
inline std::atomic<ISocketNotifierHost *> g_socketNotifierHost{nullptr};
} // namespace kv_detail

/// The installed notifier host, or null when none is installed (WebLink then
/// cannot be switched on).
inline ISocketNotifierHost *GetSocketNotifierHost() {
  return kv_detail::g_socketNotifierHost.load(std::memory_order_acquire);
}

/// Installs \p host (not owned), or none for null. \returns the one before.
inline ISocketNotifierHost *SetSocketNotifierHost(ISocketNotifierHost *host) {
  return kv_detail::g_socketNotifierHost.exchange(host, std::memory_order_acq_rel);
}
