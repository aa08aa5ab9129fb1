//===- NamedPipe.cpp - Common base of the debugger link's socket ends -----===//

#include "debuglink/NamedPipe.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

CNamedPipe::CNamedPipe() {
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_reader.m_callback = &CNamedPipe::ReaderProc;
  m_reader.m_context = this;
  m_writer.m_callback = &CNamedPipe::WriterProc;
  m_writer.m_context = this;
}

CNamedPipe::~CNamedPipe() {
  StopTransfer();
  if (m_wakeFd >= 0)
    ::close(m_wakeFd);
}

//===----------------------------------------------------------------------===//
// The link's user
//===----------------------------------------------------------------------===//

size_t CNamedPipe::GetBytesAvailable() const {
  const size_t count = m_receiveFifo.GetCount();
  const uint64_t taken = m_takenTotal.load();
  const uint64_t skip = m_skipUntil.load();
  const size_t stale = skip > taken ? size_t(std::min<uint64_t>(skip - taken, count)) : 0;
  return count - stale;
}

size_t CNamedPipe::Read(std::vector<uint8_t> &dest, size_t max) {
  // The bytes of a connection that ended are not the next one's.
  const uint64_t skip = m_skipUntil.load();
  uint64_t taken = m_takenTotal.load();
  while (taken < skip) {
    uint8_t scratch[256];
    const size_t dropped =
        m_receiveFifo.Get(scratch, size_t(std::min<uint64_t>(skip - taken, sizeof(scratch))));
    if (dropped == 0)
      break;
    taken += dropped;
    m_takenTotal.store(taken);
    m_receiveRoomEvent.Set();
  }
  const size_t spare = dest.capacity() - dest.size();
  const size_t wanted = std::min({max, spare, m_receiveFifo.GetCount()});
  if (wanted == 0)
    return 0;
  const size_t start = dest.size();
  dest.resize(start + wanted); // within the capacity: no new storage
  const size_t got = m_receiveFifo.Get(dest.data() + start, wanted);
  dest.resize(start + got);
  if (got > 0) {
    m_takenTotal.fetch_add(got);
    m_receiveRoomEvent.Set(); // a reader that found the FIFO full goes on
  }
  return got;
}

size_t CNamedPipe::Write(const std::vector<uint8_t> &src, size_t offset, size_t count) {
  if (!IsConnected() || offset >= src.size())
    return 0;
  count = std::min(count, src.size() - offset);
  const size_t stored = m_sendFifo.Put(src.data() + offset, count);
  if (stored > 0)
    m_sendEvent.Set();
  return stored;
}

//===----------------------------------------------------------------------===//
// Transfer over a connected socket
//===----------------------------------------------------------------------===//

bool CNamedPipe::StartTransfer(int fd) {
  StopTransfer();
  m_fd = fd;
  m_receivedAny.store(false);
  m_messages.Reset();
  m_invalidInRow = 0;
  m_unusedBytes = 0;
  m_transferring.store(true);
  if (m_reader.Start() && m_writer.Start())
    return true;
  StopTransfer();
  return false;
}

void CNamedPipe::StopTransfer() {
  m_transferring.store(false);
  if (m_fd >= 0)
    ::shutdown(m_fd, SHUT_RDWR); // wakes a blocked read or write
  m_reader.Stop();
  m_writer.Stop();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  // Neither the reader nor the writer runs: what the connection left in the
  // FIFOs goes. The writer's side of the send FIFO is taken here; Read
  // skips the received bytes.
  while (m_sendFifo.Get(m_writeBuffer, kBufferSize) > 0) {
  }
  m_skipUntil.store(m_receivedTotal.load());
}

void CNamedPipe::DropConnection() { Fail(); }

void CNamedPipe::Fail() {
  if (m_transferring.exchange(false))
    OnTransferFailed();
}

bool CNamedPipe::ReaderProc(CWorkerThread *worker) {
  return static_cast<CNamedPipe *>(worker->m_context)->ReadStep();
}

bool CNamedPipe::WriterProc(CWorkerThread *worker) {
  return static_cast<CNamedPipe *>(worker->m_context)->WriteStep();
}

bool CNamedPipe::ReadStep() {
  if (!m_transferring.load()) {
    m_reader.m_wakeEvent.Wait(kIdlePollMs);
    return true;
  }
  const size_t room = std::min(m_receiveFifo.GetFree(), kBufferSize);
  if (room == 0) {
    // Until the user's Read frees room (or the stop); the event is set after
    // the room is there, so it is never missed.
    CEvent *events[] = {&m_receiveRoomEvent, &m_reader.m_wakeEvent};
    CEvent::WaitForAny(events, kIdlePollMs);
    return true;
  }
  const ssize_t count = ::recv(m_fd, m_readBuffer, room, 0);
  if (count > 0) {
    if (!CheckReceived(m_readBuffer, size_t(count))) {
      Fail(); // nothing it sends is of use: the connection ends
      return true;
    }
    m_receiveFifo.Put(m_readBuffer, size_t(count));
    m_receivedTotal.fetch_add(uint64_t(count));
    if (m_dataEvent)
      m_dataEvent->Set();
    return true;
  }
  if (count < 0 && errno == EINTR)
    return true;
  // The other side closed its end, or the socket failed.
  Fail();
  return true;
}

bool CNamedPipe::CheckReceived(const uint8_t *data, size_t length) {
  const bool dropsGarbage = DropsGarbage();
  if (m_receivedAny.load() && !dropsGarbage)
    return true;
  // A stray byte or a broken frame does not count as speaking.
  size_t position = 0;
  size_t usedUpTo = 0; // the end of the last valid message in these bytes
  while (m_messages.FeedUntilFrame(data, length, &position)) {
    if (!IsValidMessage(m_messages.GetBody())) {
      ++m_invalidInRow;
      continue;
    }
    m_receivedAny.store(true);
    if (!dropsGarbage)
      return true;
    m_invalidInRow = 0;
    m_unusedBytes = 0;
    usedUpTo = position;
  }
  m_unusedBytes += length - usedUpTo;
  return !dropsGarbage ||
         (m_invalidInRow < kMaxInvalidMessagesInRow && m_unusedBytes <= kMaxUnusedBytes);
}

bool CNamedPipe::WriteStep() {
  if (!m_transferring.load()) {
    m_writer.m_wakeEvent.Wait(kIdlePollMs);
    return true;
  }
  CEvent *events[] = {&m_sendEvent, &m_writer.m_wakeEvent};
  // Bytes put before this connection came up are written without a new
  // signal.
  if (m_sendFifo.GetCount() == 0 && CEvent::WaitForAny(events) != 0)
    return true;
  if (!m_transferring.load())
    return true;
  const size_t count = m_sendFifo.Get(m_writeBuffer, kBufferSize);
  if (count > 0 && m_sendRoomEvent)
    m_sendRoomEvent->Set(); // a user that found the FIFO full writes again
  size_t written = 0;
  while (written < count) {
    const ssize_t sent = ::send(m_fd, m_writeBuffer + written, count - written, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0) {
      Fail();
      return true;
    }
    written += size_t(sent);
  }
  return true;
}

//===----------------------------------------------------------------------===//
// The state machine's waits
//===----------------------------------------------------------------------===//

bool CNamedPipe::WaitReadable(int fd, int timeoutMs) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0 || (fds[1].revents & POLLIN))
      return false;
    return (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
  }
}

void CNamedPipe::SignalWake() {
  const uint64_t one = 1;
  if (m_wakeFd >= 0)
    [[maybe_unused]] ssize_t ignored = ::write(m_wakeFd, &one, sizeof(one));
}

void CNamedPipe::ClearWake() {
  uint64_t value = 0;
  if (m_wakeFd >= 0)
    [[maybe_unused]] ssize_t ignored = ::read(m_wakeFd, &value, sizeof(value));
}

void CNamedPipe::SignalConnectionEnded() {
  m_endedConnections.fetch_add(1);
  SignalLinkState();
}

void CNamedPipe::SignalLinkState() {
  if (m_linkStateEvent)
    m_linkStateEvent->Set();
}
