//===- QtSocketNotifier.h - Socket readiness from Qt's event loop -*- C++ -*-===//
//
// CQtSocketNotifierHost is the program's socket notifier host: every watched
// socket gets a QSocketNotifier for reading and one for writing, owned by
// the host, and Qt's event loop tells the socket's sink on the GUI thread.
// A sink may stop watching (or delete the socket) while it is being told.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/SocketNotifier.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

class QSocketNotifier;

/// WebLink's sockets watched by Qt's event loop (see the file comment).
class CQtSocketNotifierHost final : public QObject, public ISocketNotifierHost {
  Q_OBJECT

public:
  explicit CQtSocketNotifierHost(QObject *parent = nullptr);
  ~CQtSocketNotifierHost() override;

  void Watch(int fd, ISocketEventSink *sink, bool write) override;
  void SetWriteInterest(int fd, bool write) override;
  void SetReadInterest(int fd, bool read) override;
  void Unwatch(int fd) override;

  /// Number of watched sockets.
  size_t GetWatchCount() const { return m_watches.size(); }

private:
  struct SWatch {
    ISocketEventSink *sink = nullptr;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
    uint64_t generation = 0;
  };
  /// Tells the sink of \p fd, when the watch of \p generation still stands.
  void Tell(int fd, uint64_t generation, bool writable);

  std::map<int, SWatch> m_watches;
  uint64_t m_nextGeneration = 1;
};
