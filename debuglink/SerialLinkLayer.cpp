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

bool CSerialLinkLayer::QueueMessage(std::vector<uint8_t> &&message) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (!IsRunning() || message.empty())
    return false;
  m_queuedBytes += message.size();
  m_sendQueue.push_back(std::move(message));
  m_sendEvent.Set();
  return true;
}

size_t CSerialLinkLayer::GetQueuedBytes() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_queuedBytes;
}

size_t CSerialLinkLayer::GetReceivedCount() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_received.size();
}

std::optional<std::vector<uint8_t>> CSerialLinkLayer::TakeReceivedFrame() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (m_received.empty())
    return std::nullopt;
  std::vector<uint8_t> frame = std::move(m_received.front());
  m_received.pop_front();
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
  m_readChunk.clear();
  const size_t count = m_link->Read(m_readChunk, m_readChunk.capacity());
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
      m_received.push_back(m_parser.GetBody());
    }
    // After the frame is in the list, so that a woken consumer finds it.
    if (m_frameEvent)
      m_frameEvent->Set();
  }
}

void CSerialLinkLayer::ResetReceiver() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  m_received.clear();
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
  m_sendQueue.clear();
  m_queuedBytes = 0;
  m_sendFrame.clear();
  m_sendOffset = 0;
}

bool CSerialLinkLayer::BuildNextFrame() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  m_sendFrame.clear();
  m_sendOffset = 0;
  if (!m_sendQueue.empty()) {
    std::vector<uint8_t> message = std::move(m_sendQueue.front());
    m_sendQueue.pop_front();
    m_queuedBytes -= message.size();
    if (!message.empty())
      DleAppendFrame(message.data(), message.size(), m_sendFrame);
  }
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
    const size_t rest = m_sendFrame.size() - m_sendOffset;
    m_sendOffset += m_link->Write(m_sendFrame, m_sendOffset, rest);
    if (m_sendOffset < m_sendFrame.size()) {
      // The link's buffer is full (the rest goes as soon as it has room) or
      // it is not connected (tried again after a while); a stop ends the
      // wait.
      CEvent *events[] = {&m_sendRoomEvent, &m_sendWorker.m_wakeEvent};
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
