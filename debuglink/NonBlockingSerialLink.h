//===- NonBlockingSerialLink.h - A byte link that never blocks --*- C++ -*-===//
//
// CNonBlockingSerialLink is the byte link under the debugger link's frame
// layer (CSerialLinkLayer): the main program's socket server and the
// debugger program's socket client implement it, and tests put it over a
// socket pair. The layer pushes bytes into it and pulls bytes out of it; the
// link never blocks its caller and wakes its user through events: bytes
// arrived, the connection changed, room freed in the send buffer.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CEvent;

/// A non-blocking byte link (see the file comment).
class CNonBlockingSerialLink {
public:
  virtual ~CNonBlockingSerialLink() = default;

  /// Starts the link's machinery. False when it cannot start.
  virtual bool Open() = 0;
  /// Stops it; waits for its threads.
  virtual void Close() = 0;
  /// Whether bytes can flow now.
  virtual bool IsConnected() const = 0;
  /// The number of received bytes waiting to be read.
  virtual size_t GetBytesAvailable() const = 0;
  /// Appends up to \p max waiting bytes to \p dest, never more than its
  /// spare capacity (the vector's storage never grows). Returns the number
  /// appended.
  virtual size_t Read(std::vector<uint8_t> &dest, size_t max) = 0;
  /// Takes up to \p count bytes of \p src from \p offset on, as many as fit
  /// now; 0 when not connected. Never blocks. Returns the number taken.
  virtual size_t Write(const std::vector<uint8_t> &src, size_t offset, size_t count) = 0;
  /// How many connections have ended since the link was made. A link counts
  /// each end before its state event announces it, so that a user who
  /// handles the event only after the next connection has come up still
  /// learns that one ended. A link without connections of its own answers 0.
  virtual unsigned GetEndedConnections() const { return 0; }
  /// Ends the current connection as if the other side had closed it (a link
  /// that serves clients then waits for the next one). Nothing without a
  /// connection, or for a link that cannot do it. Any thread.
  virtual void DropConnection() {}

  /// Set by the link after it stored received bytes (not owned; may be null).
  /// Set it before Open.
  CEvent *m_dataEvent = nullptr;
  /// Set by the link when its connection comes up and when it goes down (not
  /// owned; may be null). Set it before Open.
  CEvent *m_linkStateEvent = nullptr;
  /// Set by the link when bytes left its send buffer, so that a writer that
  /// found it full tries again (not owned; may be null). Set it before Open.
  CEvent *m_sendRoomEvent = nullptr;
};
