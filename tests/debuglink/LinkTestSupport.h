//===- LinkTestSupport.h - Byte links for the debugger link's tests -*- C++ -*-===//
//
// CMemoryLink: a byte link in memory whose received bytes the test hands in
// chunk by chunk (each Read returns at most one chunk, so a test decides how
// the bytes are split over reads) and whose written bytes pile up in a wire
// the test reads; it can be disconnected, can take only a few bytes per
// Write (or a few in all), and counts the connections the test ends.
//
// CSocketPairLink: the socket ends' byte pump (CNamedPipe) over one end of a
// socket pair, connected from Open until Close or until the other end goes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/NamedPipe.h"
#include "support/HangBound.h"
#include "debuglink/NonBlockingSerialLink.h"
#include "platform/DleFraming.h"
#include "platform/Sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace linktest {

using Bytes = std::vector<uint8_t>;

/// Waits up to \p seconds (by default until a hang is certain) for
/// \p condition; answers whether it came true.
inline bool WaitFor(const std::function<bool()> &condition, int seconds = kHangBoundSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// The frame of \p body.
inline Bytes Frame(const Bytes &body) {
  Bytes out;
  DleAppendFrame(body.data(), body.size(), out);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

/// A byte link in memory (see the file comment).
class CMemoryLink : public CNonBlockingSerialLink {
public:
  bool Open() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_opens;
    return m_openResult;
  }
  void Close() override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_closes;
  }
  bool IsConnected() const override { return m_connected.load(); }
  size_t GetBytesAvailable() const override {
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t count = 0;
    for (const Bytes &chunk : m_chunks)
      count += chunk.size();
    return count;
  }
  size_t Read(std::vector<uint8_t> &dest, size_t max) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_chunks.empty())
      return 0;
    Bytes &chunk = m_chunks.front();
    const size_t count = std::min({max, dest.capacity() - dest.size(), chunk.size()});
    dest.insert(dest.end(), chunk.begin(), chunk.begin() + ptrdiff_t(count));
    chunk.erase(chunk.begin(), chunk.begin() + ptrdiff_t(count));
    if (chunk.empty())
      m_chunks.pop_front();
    ++m_reads;
    return count;
  }
  size_t Write(const std::vector<uint8_t> &src, size_t offset, size_t count) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_writeCalls;
    if (!m_connected.load())
      return 0;
    count = std::min({count, m_writeLimit, m_writeBudget});
    m_writeBudget -= count;
    m_wire.insert(m_wire.end(), src.begin() + ptrdiff_t(offset),
                  src.begin() + ptrdiff_t(offset + count));
    return count;
  }

  /// Hands \p bytes to the layer as one read.
  void Receive(const Bytes &bytes) {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_chunks.push_back(bytes);
    }
    if (m_dataEvent)
      m_dataEvent->Set();
  }
  /// Hands each of \p chunks to the layer as a read of its own.
  void ReceiveChunks(const std::vector<Bytes> &chunks) {
    for (const Bytes &chunk : chunks)
      Receive(chunk);
  }
  Bytes Wire() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_wire;
  }
  int WriteCalls() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_writeCalls;
  }
  int Opens() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_opens;
  }
  int Closes() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_closes;
  }
  void SetConnected(bool connected) { m_connected.store(connected); }
  unsigned GetEndedConnections() const override { return m_ended.load(); }
  /// Ends the connection; the next one stands at once.
  void EndConnection() { ++m_ended; }
  void DropConnection() override {
    ++m_drops;
    EndConnection();
  }
  int Drops() const { return m_drops.load(); }
  /// The bytes Write takes from now on, in all.
  void SetWriteBudget(size_t bytes) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_writeBudget = bytes;
  }
  void SetWriteLimit(size_t limit) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_writeLimit = limit;
  }
  void SetOpenResult(bool result) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_openResult = result;
  }

private:
  mutable std::mutex m_mutex;
  std::deque<Bytes> m_chunks;
  Bytes m_wire;
  std::atomic<bool> m_connected{true};
  size_t m_writeLimit = SIZE_MAX;
  size_t m_writeBudget = SIZE_MAX;
  std::atomic<unsigned> m_ended{0};
  std::atomic<int> m_drops{0};
  bool m_openResult = true;
  int m_opens = 0;
  int m_closes = 0;
  int m_reads = 0;
  int m_writeCalls = 0;
};

/// The socket ends' byte pump over one end of a socket pair.
class CSocketPairLink : public CNamedPipe {
public:
  explicit CSocketPairLink(int fd) : m_fdToOpen(fd) {}
  ~CSocketPairLink() override { Close(); }

  bool Open() override {
    if (m_connected.load())
      return true;
    if (m_fdToOpen < 0 || !StartTransfer(m_fdToOpen))
      return false;
    m_fdToOpen = -1;
    m_connected.store(true);
    SignalLinkState();
    return true;
  }
  void Close() override {
    const bool was = m_connected.exchange(false);
    StopTransfer();
    if (was)
      SignalLinkState();
  }
  bool IsConnected() const override { return m_connected.load(); }

protected:
  void OnTransferFailed() override {
    if (m_connected.exchange(false))
      SignalLinkState();
  }

private:
  int m_fdToOpen;
  std::atomic<bool> m_connected{false};
};

/// A connected pair of stream sockets.
struct SSocketPair {
  SSocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      fds[0] = fds[1] = -1;
  }
  int fds[2];
};

} // namespace linktest
