//===- SerialLinkLayer.cpp - Messages over a byte link --------------------===//

#include "debuglink/SerialLinkLayer.h"

#include "debuglink/NonBlockingSerialLink.h"

#include <mutex>

CSerialLinkLayer::CSerialLinkLayer(uint32_t receiveLimit, uint32_t sendReserve)
    : m_receiveLimit(receiveLimit), m_sendReserve(sendReserve), m_parser(receiveLimit) {
  m_readChunk.reserve(size_t(receiveLimit) + 4);
  m_sendFrame.reserve(size_t(sendReserve) + 4);
  m_sendWorker.m_callback = &CSerialLinkLayer::SendThreadProc;
  m_sendWorker.m_context = this;
}

CSerialLinkLayer::~CSerialLinkLayer() {
  // The receive worker's exit hook runs overrides of this class: stop it
  // while they exist.
  Stop();
  m_sendWorker.Stop();
  DiscardSending();
  ResetReceiver();
}

void CSerialLinkLayer::SetLink(CNonBlockingSerialLink *link) {
  m_link = link;
  if (m_link) {
    m_link->m_dataEvent = &m_dataEvent;
    m_link->m_linkStateEvent = m_linkStateEvent;
    m_link->m_sendRoomEvent = &m_sendRoomEvent;
  }
}

void CSerialLinkLayer::SetLinkStateEvent(CEvent *event) {
  m_linkStateEvent = event;
  if (m_link)
    m_link->m_linkStateEvent = event;
}

bool CSerialLinkLayer::OnStart() {
  if (!m_link || !m_link->Open())
    return false;
  if (!m_sendWorker.IsIdle())
    return true;
  if (m_sendWorker.OnStart() && m_sendWorker.Start())
    return true;
  m_link->Close();
  return false;
}

bool CSerialLinkLayer::StartLink() {
  if (IsRunning())
    return true;
  if (!OnStart())
    return false;
  if (Start())
    return true;
  m_sendWorker.Stop();
  m_link->Close();
  DiscardSending();
  return false;
}

bool CSerialLinkLayer::IsLinkConnected() const {
  return IsRunning() && m_link && m_link->IsConnected();
}

unsigned CSerialLinkLayer::GetEndedConnections() const {
  return m_link ? m_link->GetEndedConnections() : 0;
}

//===----------------------------------------------------------------------===//
// Queues
//===----------------------------------------------------------------------===//

unsigned CSerialLinkLayer::CurrentConnection() const {
  return m_link ? m_link->GetEndedConnections() : 0;
}

bool CSerialLinkLayer::QueueMessage(std::vector<uint8_t> &&message) {
  return Queue(std::move(message), CurrentConnection());
}

bool CSerialLinkLayer::QueueWhileConnected(std::vector<uint8_t> &&message) {
  return QueueForConnection(std::move(message), CurrentConnection());
}

bool CSerialLinkLayer::QueueForConnection(std::vector<uint8_t> &&message, unsigned connection) {
  // The connection is read before it is asked whether it stands: one that
  // ends in between has a newer count, and the message is discarded unsent.
  if (connection != CurrentConnection() || !IsLinkConnected())
    return false;
  return Queue(std::move(message), connection);
}

bool CSerialLinkLayer::Queue(std::vector<uint8_t> &&message, unsigned connection) {
  {
    std::lock_guard<CCriticalSection> guard(m_lock);
    if (!IsRunning() || message.empty())
      return false;
    const size_t held = m_queuedBytes + m_queuedCount * kMessageOverhead;
    if (held + message.size() + kMessageOverhead <= m_sendQueueLimit.load()) {
      m_queuedBytes += message.size();
      ++m_queuedCount;
      m_sendQueue.push_back({std::move(message), connection});
      m_sendEvent.Set();
      return true;
    }
    // The other side does not read what it is sent: its queue goes, and
    // the connection with it (the rest of a frame half written goes when
    // the send worker sees the end).
    std::deque<SQueued>().swap(m_sendQueue);
    m_queuedBytes = 0;
    m_queuedCount = 0;
  }
  message.clear();
  message.shrink_to_fit();
  ++m_cutConnections;
  if (m_link)
    m_link->DropConnection();
  m_cutEvent.Set(); // the send worker drops the rest of its frame at once
  return false;
}

size_t CSerialLinkLayer::GetQueuedBytes() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_queuedBytes;
}

void CSerialLinkLayer::SetSendQueueLimit(size_t bytes) { m_sendQueueLimit.store(bytes); }

size_t CSerialLinkLayer::GetReceivedCount() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_received.size();
}

std::optional<std::vector<uint8_t>> CSerialLinkLayer::TakeReceivedFrame(unsigned *connection) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (m_received.empty())
    return std::nullopt;
  std::vector<uint8_t> frame = std::move(m_received.front().first);
  if (connection)
    *connection = m_received.front().second;
  m_received.pop_front();
  m_receivedBytes -= frame.size() + kMessageOverhead;
  m_receiveRoomEvent.Set();
  return frame;
}

//===----------------------------------------------------------------------===//
// Receiving
//===----------------------------------------------------------------------===//

bool CSerialLinkLayer::DoWork() {
  CEvent *events[] = {&m_dataEvent, &m_wakeEvent};
  const int fired = CEvent::WaitForAny(events);
  if (fired != 0 || m_stopRequest.load() || !m_link)
    return true;
  if (ReceivedListFull()) {
    // A consumer that does not keep up holds the link back, not the memory:
    // the bytes wait in the link (whose own buffer is bounded).
    CEvent *room[] = {&m_receiveRoomEvent, &m_wakeEvent};
    CEvent::WaitForAny(room, kRetryMs);
    m_dataEvent.Set();
    return true;
  }
  m_readChunk.clear();
  const size_t count = m_link->Read(m_readChunk, m_readChunk.capacity());
  // The link drops what an ended connection left unread, so the bytes are
  // the connection's that stands after the read (a connection that ended
  // since keeps the answers to them from the next one).
  const unsigned connection = CurrentConnection();
  if (connection != m_receiveConnection) {
    // A frame that the last connection left half done is not finished by
    // the next one.
    m_receiveConnection = connection;
    m_parser.Reset();
  }
  ParseReceived(m_readChunk.data(), count);
  // A link that holds more than one chunk gets another pass at once.
  if (m_link->GetBytesAvailable() > 0)
    m_dataEvent.Set();
  return true;
}

void CSerialLinkLayer::ParseReceived(const uint8_t *data, size_t length) {
  size_t position = 0;
  while (m_parser.FeedUntilFrame(data, length, &position)) {
    {
      std::lock_guard<CCriticalSection> guard(m_lock);
      m_received.emplace_back(m_parser.GetBody(), m_receiveConnection);
      m_receivedBytes += m_received.back().first.size() + kMessageOverhead;
    }
    // After the frame is in the list, so that a woken consumer finds it.
    if (m_frameEvent)
      m_frameEvent->Set();
  }
}

bool CSerialLinkLayer::ReceivedListFull() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_receivedBytes >= kReceivedListLimit;
}

void CSerialLinkLayer::ResetReceiver() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  decltype(m_received)().swap(m_received);
  m_receivedBytes = 0;
  m_readChunk.clear();
  m_parser.Reset();
}

void CSerialLinkLayer::OnThreadExit() {
  m_sendWorker.Stop();
  if (m_link)
    m_link->Close();
  DiscardSending();
  ResetReceiver();
}

//===----------------------------------------------------------------------===//
// Sending
//===----------------------------------------------------------------------===//

void CSerialLinkLayer::DiscardSending() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  std::deque<SQueued>().swap(m_sendQueue);
  m_queuedBytes = 0;
  m_queuedCount = 0;
  m_sendFrame.clear();
  m_sendOffset = 0;
}

bool CSerialLinkLayer::BuildNextFrame() {
  // Messages for a connection that has ended are discarded unsent.
  std::lock_guard<CCriticalSection> guard(m_lock);
  const unsigned current = CurrentConnection();
  m_sendFrame.clear();
  m_sendOffset = 0;
  while (!m_sendQueue.empty() && m_sendFrame.empty()) {
    SQueued queued = std::move(m_sendQueue.front());
    m_sendQueue.pop_front();
    m_queuedBytes -= queued.bytes.size();
    --m_queuedCount;
    if (queued.connection != current || queued.bytes.empty())
      continue;
    DleAppendFrame(queued.bytes.data(), queued.bytes.size(), m_sendFrame);
    m_sendConnection = queued.connection;
  }
  if (m_sendQueue.empty())
    std::deque<SQueued>().swap(m_sendQueue); // a long queue's blocks go back
  return !m_sendFrame.empty();
}

bool CSerialLinkLayer::SendThreadProc(CWorkerThread *worker) {
  auto *layer = static_cast<CSerialLinkLayer *>(worker->m_context);
  return layer && layer->SendPass();
}

bool CSerialLinkLayer::SendStopping() const {
  return m_stopRequest.load() || m_sendWorker.m_stopRequest.load();
}

bool CSerialLinkLayer::SendPass() {
  bool haveFrame = m_sendOffset < m_sendFrame.size() || BuildNextFrame();
  while (haveFrame && !SendStopping()) {
    if (m_sendConnection != CurrentConnection()) {
      // Its connection ended: the rest of the frame is not for the next one.
      haveFrame = BuildNextFrame();
      continue;
    }
    const size_t rest = m_sendFrame.size() - m_sendOffset;
    m_sendOffset += m_link->Write(m_sendFrame, m_sendOffset, rest);
    if (m_sendOffset < m_sendFrame.size()) {
      // The link's buffer is full (the rest goes as soon as it has room) or
      // it is not connected (tried again after a while); a stop ends the
      // wait, and a cut connection (QueueMessage) is seen at once.
      CEvent *events[] = {&m_sendRoomEvent, &m_sendWorker.m_wakeEvent, &m_cutEvent};
      CEvent::WaitForAny(events, kRetryMs);
      continue;
    }
    haveFrame = BuildNextFrame();
  }
  if (!SendStopping()) {
    CEvent *events[] = {&m_sendEvent, &m_sendWorker.m_wakeEvent};
    CEvent::WaitForAny(events);
  }
  return true;
}
