//===- MessageChannel.cpp - Messages to a GUI-thread receiver -------------===//

#include "platform/MessageChannel.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

/// How long PumpUntil sleeps at most before it asks its predicate again, for
/// predicates that turn true without a post (an event set by another thread).
constexpr auto pumpSlice = std::chrono::milliseconds(10);

} // namespace

CMessagePayload::~CMessagePayload() = default;

CMessageChannel::CMessageChannel(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {}

CMessageChannel::~CMessageChannel() { Detach(); }

bool CMessageChannel::Enqueue(SAppMessage &message, std::shared_ptr<CEvent> *session,
                              bool *onReceiverThread) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_handler || m_queue.size() >= m_capacity)
    return false;
  m_queue.push_back(std::move(message));
  if (session)
    *session = m_session;
  if (onReceiverThread)
    *onReceiverThread = m_receiverThread == std::this_thread::get_id();
  m_posted.notify_all();
  return true;
}

void CMessageChannel::Wake() {
  std::lock_guard<std::recursive_mutex> lock(m_wakeMutex);
  if (m_wake)
    m_wake();
}

bool CMessageChannel::Post(SAppMessage message) {
  // A refused message (and its payload) is deleted when `message` goes out of
  // scope, outside the lock.
  if (!Enqueue(message, nullptr, nullptr))
    return false;
  Wake();
  return true;
}

bool CMessageChannel::Post(unsigned id, intptr_t wParam, intptr_t lParam,
                           std::unique_ptr<CMessagePayload> payload) {
  return Post(SAppMessage{id, wParam, lParam, std::move(payload)});
}

void CMessageChannel::Attach(Handler handler, WakeHook wake) {
  if (!handler)
    throw CInvalidArgException("CMessageChannel::Attach: empty handler");
  auto shared = std::make_shared<Handler>(std::move(handler));
  {
    std::lock_guard<std::recursive_mutex> lock(m_wakeMutex);
    m_wake = std::move(wake);
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handler = std::move(shared);
  m_receiverThread = std::this_thread::get_id();
  // A replaced receiver hands its queue and its waiting posters to the new one.
  if (!m_session)
    m_session = std::make_shared<CEvent>(CEvent::manualReset, false);
}

void CMessageChannel::Detach() {
  {
    // Waits for wake hooks running on other threads.
    std::lock_guard<std::recursive_mutex> lock(m_wakeMutex);
    m_wake = nullptr;
  }
  std::deque<SAppMessage> dropped;
  std::shared_ptr<CEvent> session;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dropped.swap(m_queue);
    m_handler.reset();
    m_receiverThread = std::thread::id();
    session = std::move(m_session);
  }
  if (session)
    session->Set();
  // The dropped messages and their payloads are deleted here, outside the lock.
}

bool CMessageChannel::HasReceiver() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handler != nullptr;
}

bool CMessageChannel::IsReceiverThread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handler != nullptr && m_receiverThread == std::this_thread::get_id();
}

size_t CMessageChannel::GetPendingCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_queue.size();
}

size_t CMessageChannel::Pump() {
  size_t limit;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    limit = m_queue.size();
  }
  size_t delivered = 0;
  while (delivered < limit) {
    SAppMessage message;
    std::shared_ptr<Handler> handler;
    {
      // One message at a time, so that a nested Pump continues in order.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_queue.empty() || !m_handler)
        break;
      message = std::move(m_queue.front());
      m_queue.pop_front();
      handler = m_handler;
    }
    ++delivered;
    (*handler)(message);
  }
  return delivered;
}

bool CMessageChannel::PumpUntil(const std::function<bool()> &done, unsigned timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    if (done())
      return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_handler && !m_queue.empty())
      continue;
    auto now = Clock::now();
    if (timeoutMs != INFINITE && now >= deadline)
      break;
    auto wakeAt = now + pumpSlice;
    if (timeoutMs != INFINITE)
      wakeAt = std::min(wakeAt, deadline);
    m_posted.wait_until(lock, wakeAt, [this] { return m_handler && !m_queue.empty(); });
  }
  Pump();
  return done();
}

EAckResult CMessageChannel::PostAndWait(SAppMessage message, CEvent &ack, unsigned timeoutMs,
                                        bool resetAck) {
  if (resetAck)
    ack.Reset();
  std::shared_ptr<CEvent> session;
  bool onReceiverThread = false;
  if (!Enqueue(message, &session, &onReceiverThread))
    return EAckResult::notDelivered;
  Wake();

  if (onReceiverThread) {
    // Waiting here would wait for ourselves: deliver the message instead.
    Pump();
    return ack.Wait(0) ? EAckResult::acknowledged : EAckResult::timedOut;
  }
  switch (CEvent::WaitForAny({&ack, session.get()}, timeoutMs)) {
  case 0:
    return EAckResult::acknowledged;
  case 1:
    return EAckResult::notDelivered;
  default:
    return EAckResult::timedOut;
  }
}

CMessageChannel &CMessageChannel::Default() {
  static CMessageChannel channel;
  return channel;
}
