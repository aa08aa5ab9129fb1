//===- PollPump.h - Socket readiness by poll() ------------------*- C++ -*-===//
//
// CPollPump is the socket notifier host of programs without an event loop
// (the tests and their peer helper): the thread that owns it calls Pump,
// which waits with poll() and tells the sinks of the ready sockets.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/SocketNotifier.h"

#include <cstdint>
#include <functional>
#include <map>

/// A poll()-based socket notifier host, used by one thread.
class CPollPump final : public ISocketNotifierHost {
public:
  void Watch(int fd, ISocketEventSink *sink, bool write) override;
  void SetWriteInterest(int fd, bool write) override;
  void SetReadInterest(int fd, bool read) override;
  void Unwatch(int fd) override;

  /// Waits up to \p timeoutMs milliseconds for a watched socket to become
  /// ready and tells the sinks of every ready one. \returns the number of
  /// notifications given.
  int Pump(int timeoutMs);
  /// Pumps until \p done answers true or \p timeoutMs milliseconds passed.
  /// \returns whether \p done became true.
  bool PumpUntil(const std::function<bool()> &done, int timeoutMs);

  /// Number of watched sockets.
  size_t GetWatchCount() const { return m_watches.size(); }

private:
  struct SWatch {
    ISocketEventSink *sink;
    bool write;
    bool read;
    uint64_t generation; ///< tells a new watch of a reused descriptor apart
  };
  std::map<int, SWatch> m_watches;
  uint64_t m_nextGeneration = 1;
};
