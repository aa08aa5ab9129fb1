//===- KelvanorClient.cpp - One WebLink TCP connection --------------------===//

#include "weblink/KelvanorClient.h"

#include "core/DocumentServices.h"

#include "core/NeuronNet.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorServer.h"
#include "weblink/Publisher.h"
#include "weblink/ReceivePacer.h"
#include "weblink/WebLinkProtocol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

using namespace weblink;

namespace {
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EINTR;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
} // namespace

CKelvanorClient::CKelvanorClient(CExtInterface *owner, const CHostAddress &host)
    : m_owner(owner), m_address(host), m_createdMs(SteadyMs()), m_lastFrameMs(SteadyMs()),
      m_parser(kMaxBody) {}

int64_t CKelvanorClient::GetSilentMs() const {
  return SteadyMs() - m_lastFrameMs.load(std::memory_order_acquire);
}

int64_t CKelvanorClient::GetAgeMs() const { return SteadyMs() - m_createdMs; }

bool CKelvanorClient::HasUnreadBytes() const {
  if (m_fd < 0)
    return false;
  pollfd watch{m_fd, POLLIN, 0};
  return ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLIN) != 0;
}

bool CKelvanorClient::HasPeerClosed() const {
  if (m_fd < 0)
    return true;
  // POLLRDHUP tells of the peer's close even while its last bytes wait.
  pollfd watch{m_fd, short(POLLIN | POLLRDHUP), 0};
  if (::poll(&watch, 1, 0) <= 0)
    return false;
  return (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

CKelvanorClient::~CKelvanorClient() {
  {
    CDeferredRedraws redraws; // posted once the lock is released
    std::lock_guard guard(m_publisherLock);
    if (IsConnected())
      NotifyPublishers(kDisconnected);
    m_connected = false;
    m_publicList.clear();
    m_externList.clear();
  }
  // Wait for a flush that another thread may still be running.
  std::lock_guard flush(m_flushLock);
  CloseSocket();
}

void CKelvanorClient::CloseSocket() {
  if (m_fd < 0)
    return;
  if (ISocketNotifierHost *host = GetSocketNotifierHost())
    host->Unwatch(m_fd);
  ::close(m_fd);
  m_fd = -1;
}

//===----------------------------------------------------------------------===//
// Opening
//===----------------------------------------------------------------------===//

bool CKelvanorClient::Connect() {
  ISocketNotifierHost *host = GetSocketNotifierHost();
  if (!host)
    return false;
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0)
    return false;
  SetNoDelay(!g_nagleEnabled.load());

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(m_address.m_port));
  int error = 0;
  if (m_address.m_port <= 0 || m_address.m_port > 65535 ||
      ::inet_pton(AF_INET, m_address.m_ipAddress.c_str(), &address.sin_addr) != 1)
    error = EINVAL;
  else if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    error = errno;

  m_connecting = true;
  host->Watch(m_fd, this, true);
  if (error == 0) {
    // Connected at once: the caller sees IsConnected and tells the
    // publishers.
    m_connecting = false;
    m_connected = true;
    m_everConnected = true;
    host->SetWriteInterest(m_fd, false);
  } else if (!WouldBlock(error)) {
    // Failed at once: reported like a later failure, on the GUI thread's
    // next round.
    m_connecting = false;
    m_connectFailed = true;
    if (m_owner)
      m_owner->Wake();
  }
  return true;
}

void CKelvanorClient::Accept(int fd, const CHostAddress &peer) {
  m_createdMs = SteadyMs();
  m_fd = fd;
  m_address = peer;
  m_accepted = true;
  m_connected = true;
  m_everConnected = true;
  SetNoDelay(!g_nagleEnabled.load());
  if (ISocketNotifierHost *host = GetSocketNotifierHost())
    host->Watch(m_fd, this, false);
}

void CKelvanorClient::SetNoDelay(bool noDelay) {
  if (m_fd < 0)
    return;
  const int on = noDelay ? 1 : 0;
  ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void CKelvanorClient::OnConnect(int error) {
  if (error != 0) {
    m_connectFailed = true;
    if (m_owner)
      m_owner->Wake();
    return;
  }
  {
    std::lock_guard guard(m_publisherLock);
    m_connected = true;
  }
  if (m_owner && !m_owner->AddIncomingClient(this)) {
    // Another registered connection has this address: this one goes, as
    // a connect that failed.
    m_connected = false;
    m_connectFailed = true;
    m_owner->Wake();
    return;
  }
  m_everConnected = true;
  NotifyPublishers(kConnected);
}

//===----------------------------------------------------------------------===//
// Publishers
//===----------------------------------------------------------------------===//

void CKelvanorClient::AddPublisher(CPublisher *publisher) {
  std::lock_guard guard(m_publisherLock);
  std::vector<CPublisher *> *list = nullptr;
  if (publisher->GetKind() == WL_KIND_PUBLIC) {
    list = &m_publicList;
    m_publicCursor = 0;
  } else if (publisher->GetKind() == WL_KIND_EXTERN) {
    list = &m_externList;
    m_externCursor = 0;
  } else {
    return;
  }
  auto it = std::lower_bound(list->begin(), list->end(), publisher->GetID(),
                             [](const CPublisher *p, uint32_t id) { return p->GetID() < id; });
  if (it != list->end() && (*it)->GetID() == publisher->GetID())
    return; // one publisher per ID
  list->insert(it, publisher);
}

void CKelvanorClient::RemovePublisher(CPublisher *publisher) {
  std::lock_guard guard(m_publisherLock);
  for (auto *list : {&m_publicList, &m_externList})
    list->erase(std::remove(list->begin(), list->end(), publisher), list->end());
  m_publicCursor = 0;
  m_externCursor = 0;
}

void CKelvanorClient::Shutdown() {
  std::lock_guard guard(m_publisherLock);
  m_connected = false;
  m_publicList.clear();
  m_externList.clear();
  m_publicCursor = 0;
  m_externCursor = 0;
}

void CKelvanorClient::NotifyPublishers(EEvent event) {
  {
    CDeferredRedraws redraws; // posted once the lock is released
    std::lock_guard guard(m_publisherLock);
    std::vector<CPublisher *> publishers = m_publicList;
    publishers.insert(publishers.end(), m_externList.begin(), m_externList.end());
    if (m_owner)
      publishers.push_back(&m_owner->GetServer());
    for (CPublisher *publisher : publishers) {
      switch (event) {
      case kConnected:
        publisher->OnConnected(this);
        break;
      case kConnectFailed:
        publisher->OnConnectFailed(this);
        break;
      case kDisconnected:
        publisher->OnDisconnected(this);
        break;
      case kCheckTimeouts:
        publisher->CheckRequestTimeouts(this);
        break;
      }
    }
  }
  if (event == kConnected)
    FlushSendBuffer();
}

void CKelvanorClient::SetPeerText(const std::string &text) {
  std::lock_guard guard(m_peerTextLock);
  m_peerText = text;
  // A peer that connected here is named by what it says it is (its port is
  // only the one its system chose), in the notices about it too.
  if (m_accepted && !text.empty())
    m_address.m_name = text;
}

CSocketInfo CKelvanorClient::GetSocketInfo() const {
  std::lock_guard guard(m_peerTextLock);
  return CSocketInfo{m_address, m_accepted, m_peerText, GetCaps(), GetSilentMs()};
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

bool CKelvanorClient::QueueFrame(const uint8_t *body, size_t length) {
  if (!IsConnected() || length == 0 || length > kMaxBody)
    return false;
  uint8_t frame[DleMaxFrameSize(kMaxBody)];
  const size_t n = DleEncodeFrame(body, length, frame, sizeof frame);
  auto room = [&] {
    std::lock_guard ring(m_ringLock);
    return kSendRingSize - m_queue.size() >= DleMaxFrameSize(length);
  };
  // A socket that refused bytes takes none until it says it can: a flood
  // of answers to a peer that does not read costs no send call each. Nor
  // does a run send the answers the GUI thread queues for a flooding peer.
  if (!room())
    FlushUnlessServed();
  std::lock_guard ring(m_ringLock);
  // Checked and written under one hold of the ring lock: a frame goes in
  // whole or not at all.
  if (kSendRingSize - m_queue.size() < n)
    return false;
  m_queue.insert(m_queue.end(), frame, frame + n);
  return true;
}

void CKelvanorClient::FlushSendBuffer() {
  // A thread that finds another one flushing leaves its bytes to it: the
  // flushing thread looks for a wish to flush once it has let go of the
  // lock, and flushes again. So a run's flush never waits for the GUI
  // thread's sending of its answers, nor the other way round.
  m_flushWanted.store(true);
  while (m_flushWanted.load()) {
    std::unique_lock flush(m_flushLock, std::try_to_lock);
    if (!flush.owns_lock())
      return;
    m_flushWanted.store(false);
    FlushLocked();
  }
}

void CKelvanorClient::FlushUnlessServed() {
  // The wish is left first: the GUI thread looks for it after it has
  // ended its batch (OnReceive), so one of the two flushes.
  m_flushWanted.store(true);
  const std::thread::id receiver = m_receiver.load();
  if ((receiver != std::thread::id() && receiver != std::this_thread::get_id()) || IsSendBlocked())
    return;
  FlushSendBuffer();
}

void CKelvanorClient::FlushLocked() {
  if (m_fd < 0)
    return;
  auto refill = [&] {
    std::lock_guard ring(m_ringLock);
    m_chunk.clear();
    m_chunk.swap(m_queue);
    m_chunkSent = 0;
    if (m_chunk.capacity() > kKeptSendStore)
      m_heldLargeStore.store(true);
    // Everything has left: a store grown by a burst goes back.
    if (m_chunk.empty() && m_queue.capacity() > kKeptSendStore) {
      m_queue = std::vector<uint8_t>();
      m_chunk = std::vector<uint8_t>();
    }
  };
  if (m_chunkSent >= m_chunk.size())
    refill();
  while (IsConnected() && m_chunkSent < m_chunk.size()) {
    const ssize_t sent = ::send(m_fd, m_chunk.data() + m_chunkSent, m_chunk.size() - m_chunkSent,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR)
        continue;
      if (WouldBlock(errno)) {
        // The rest leaves when the socket can take it again.
        if (!m_sendBlocked.exchange(true) && m_owner)
          m_owner->Wake();
        return;
      }
      MarkLost();
      return;
    }
    m_chunkSent += size_t(sent);
    if (m_chunkSent >= m_chunk.size())
      refill();
  }
  // Read first: the flag shares its line with those the runs read.
  if (m_sendBlocked.load(std::memory_order_relaxed) && m_sendBlocked.exchange(false) && m_owner)
    m_owner->Wake();
}

void CKelvanorClient::MarkLost() {
  m_lost = true;
  m_connected = false;
  if (m_owner)
    m_owner->Wake();
}

void CKelvanorClient::RequestIdleSignal(CNeuronNet *net) {
  if (std::find(m_idleSignals.begin(), m_idleSignals.end(), net) == m_idleSignals.end())
    m_idleSignals.push_back(net);
}

//===----------------------------------------------------------------------===//
// Notifications
//===----------------------------------------------------------------------===//

void CKelvanorClient::OnSocketWritable() {
  if (m_connecting) {
    m_connecting = false;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
      error = errno;
    if (ISocketNotifierHost *host = GetSocketNotifierHost())
      host->SetWriteInterest(m_fd, false);
    OnConnect(error);
    return;
  }
  FlushSendBuffer();
  // The server belongs to the interface, not to this connection's lists:
  // it is told without the publisher-list lock (it takes the WebLink lock).
  if (m_owner)
    m_owner->GetServer().OnReadyToSend(this);
}

void CKelvanorClient::OnSocketReadable() {
  if (m_connecting) {
    OnSocketWritable(); // a failed connect can show as readable first
    return;
  }
  if (IsLost() || !IsConnected() || IsFlooding())
    return;
  OnReceive();
}

void CKelvanorClient::OnReceive() {
  CReceivePacer *pacer = m_owner ? &m_owner->GetReceivePacer() : nullptr;
  const int64_t start = CReceivePacer::NowUs();
  // The share of the GUI thread's time this peer has left in the period:
  // none, and it waits for the next one.
  const int64_t allowance = pacer ? pacer->GetAllowance(this, start) : INT64_MAX;
  if (allowance <= 0)
    return;
  const int64_t deadline = allowance == INT64_MAX ? INT64_MAX : start + allowance;

  // On the stack: only the parser's partial frame, and the bytes a share
  // that ran out left, stay with the connection (the socket tells again
  // while more bytes wait).
  uint8_t buffer[kReceiveChunk];
  size_t received = 0;
  if (!m_unhandled.empty()) {
    received = std::min(m_unhandled.size(), sizeof buffer);
    std::memcpy(buffer, m_unhandled.data(), received);
    m_unhandled.erase(m_unhandled.begin(), m_unhandled.begin() + ptrdiff_t(received));
  } else {
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) {
      MarkLost(); // the peer closed
      return;
    }
    if (n < 0) {
      if (!WouldBlock(errno))
        MarkLost();
      return;
    }
    received = size_t(n);
  }

  bool answered = false;
  size_t position = 0;
  size_t usedUpTo = 0; // the end of the last frame taken in this buffer
  int64_t now = start;
  m_receiver.store(std::this_thread::get_id());
  while (m_parser.FeedUntilFrame(buffer, received, &position)) {
    now = CReceivePacer::NowUs();
    // Any frame shows the peer alive: the runs wait for it again.
    m_lastFrameMs.store(now / 1000, std::memory_order_release);
    if (m_stalled.load(std::memory_order_relaxed))
      m_stalled.store(false, std::memory_order_release);
    answered |= DispatchFrame(m_parser.GetBody());
    if (m_droppedInRow == 0) {
      m_unusedBytes = 0;
      usedUpTo = position;
    }
    if (m_droppedInRow >= kMaxDroppedFramesInRow)
      break;
    // The share is spent: the rest waits for the next period.
    if (now >= deadline && position < received) {
      m_unhandled.insert(m_unhandled.begin(), buffer + position, buffer + received);
      received = position;
      break;
    }
  }
  m_unusedBytes += position - usedUpTo;
  if (m_droppedInRow >= kMaxDroppedFramesInRow || m_unusedBytes > kMaxUnusedBytes) {
    // Nothing it sends is used: the interface closes the connection.
    m_flooding.store(true, std::memory_order_release);
    if (m_owner)
      m_owner->Wake();
  }
  if (m_unhandled.empty() && m_unhandled.capacity() > 0)
    std::vector<uint8_t>().swap(m_unhandled); // an idle connection keeps no store
  // The answers leave now, and what the runs queued meanwhile with them.
  m_receiver.store(std::thread::id());
  if (answered || m_flushWanted.load())
    FlushSendBuffer();

  // Waiters of the think step are told with every WebLink lock released.
  std::vector<CNeuronNet *> nets;
  nets.swap(m_idleSignals);
  for (CNeuronNet *net : nets)
    net->SignalWeblinkIdle();
  if (pacer) {
    const int64_t end = CReceivePacer::NowUs();
    pacer->Charge(this, end - start, end);
  }
}

CPublisher *CKelvanorClient::FindPublisher(std::vector<CPublisher *> &list, size_t &cursor,
                                           uint32_t id) {
  const size_t count = list.size();
  if (count == 0)
    return nullptr;
  if (cursor >= count)
    cursor = 0;
  // From the last one found on, wrapping round: frames in ID order cost one
  // step each.
  for (size_t step = 0; step < count; ++step) {
    const size_t at = (cursor + step) % count;
    if (list[at]->GetID() == id) {
      cursor = at;
      return list[at];
    }
  }
  return nullptr;
}

bool CKelvanorClient::DispatchFrame(const std::vector<uint8_t> &body) {
  // Counted as dropped until a publisher takes it.
  ++m_droppedInRow;
  const size_t n = body.size();
  if (n < 2)
    return false;
  CDeferredRedraws redraws; // posted once the locks are released
  const uint8_t kind = body[0];
  // The server lives as long as the interface and takes the WebLink lock
  // first: it is not reached under the publisher-list lock.
  if (kind == WL_KIND_SERVER) {
    if (!m_owner)
      return false;
    if (IsServerMessageType(body[1]))
      m_droppedInRow = 0;
    return m_owner->GetServer().HandleServerMessage(this, body.data() + 1, n - 1);
  }
  std::lock_guard guard(m_publisherLock);
  if ((kind != WL_KIND_PUBLIC && kind != WL_KIND_EXTERN) || n < 6)
    return false;
  const uint32_t id = uint32_t(GetLe32(body.data() + 1));
  // A public neuron's frame goes to this side's external neuron, and back.
  CPublisher *publisher = kind == WL_KIND_PUBLIC ? FindPublisher(m_externList, m_externCursor, id)
                                                 : FindPublisher(m_publicList, m_publicCursor, id);
  if (!publisher)
    return false;
  // The peer knows a neuron of this side: it speaks the protocol.
  m_droppedInRow = 0;
  MarkAnswered();
  return publisher->HandleMessage(this, body.data() + 5, n - 5);
}
