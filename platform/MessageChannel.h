//===- MessageChannel.h - Messages to a GUI-thread receiver -----*- C++ -*-===//
//
// CMessageChannel carries messages from any thread to one receiver (a window
// of the program, or a test) that handles them in posting order on its own
// thread. Posting never waits for the receiver. The program attaches a
// handler and a wake hook that asks its event loop to call Pump; tests and
// the shared library call Pump themselves.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Sync.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

/// Base of the objects that travel with a message. The channel owns a posted
/// payload and deletes it after the handler has run (or when the message is
/// dropped); a handler that keeps it moves it out of the message.
class CMessagePayload {
public:
  virtual ~CMessagePayload();
};

/// A payload holding one value (a path, a record, ...).
template <class T> class TMessageValue : public CMessagePayload {
public:
  explicit TMessageValue(T value) : m_value(std::move(value)) {}
  T m_value;
};

/// One posted message: an identifier (see AppMessages.h), two integers and an
/// optional owned payload.
struct SAppMessage {
  unsigned id = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
  std::unique_ptr<CMessagePayload> payload;

  /// The payload as a T, or null when there is none or it is of another kind.
  template <class T> T *PayloadAs() const { return dynamic_cast<T *>(payload.get()); }
};

/// How a post that waits for the receiver's acknowledgement ended.
enum class EAckResult {
  acknowledged, ///< the acknowledgement event was set in time
  timedOut,     ///< the time-out passed first
  notDelivered, ///< no receiver, a full queue, or the receiver left meanwhile
};

/// A queue of messages from any thread to one receiver.
///
/// Post, HasReceiver, GetPendingCount and PostAndWait may be called from any
/// thread. Attach, Detach, Pump and PumpUntil belong to the receiving thread.
class CMessageChannel {
public:
  /// Handles one message on the receiving thread.
  using Handler = std::function<void(SAppMessage &)>;
  /// Asks the receiving thread's event loop to call Pump soon. Called on the
  /// posting thread after every accepted post; must return quickly and must
  /// not wait for the receiving thread.
  using WakeHook = std::function<void()>;

  /// Messages held at most before posts are refused (a receiver that stopped
  /// pumping must not make the queue grow without bound).
  static constexpr size_t defaultCapacity = 10000;

  explicit CMessageChannel(size_t capacity = defaultCapacity);
  ~CMessageChannel();

  CMessageChannel(const CMessageChannel &) = delete;
  CMessageChannel &operator=(const CMessageChannel &) = delete;

  /// Queues a message for the receiver and calls the wake hook. Never waits
  /// for the receiver. Returns false, and deletes the payload, when no
  /// receiver is attached or the queue is full.
  bool Post(SAppMessage message);
  bool Post(unsigned id, intptr_t wParam = 0, intptr_t lParam = 0,
            std::unique_ptr<CMessagePayload> payload = nullptr);

  /// Makes the calling thread the receiver: \p handler gets every message that
  /// Pump delivers; \p wake (optional) is called after each post. Replaces a
  /// previous receiver.
  void Attach(Handler handler, WakeHook wake = {});

  /// Removes the receiver: pending messages are dropped (their payloads
  /// deleted), later posts are refused, and posters waiting in PostAndWait
  /// return notDelivered. Once Detach returns the wake hook is not called again.
  void Detach();

  /// Answers whether a receiver is attached.
  bool HasReceiver() const;

  /// Answers whether a receiver is attached and the calling thread is its
  /// thread (the one that may Pump).
  bool IsReceiverThread() const;

  /// Number of messages waiting to be delivered.
  size_t GetPendingCount() const;

  /// Delivers pending messages in posting order to the handler, on the
  /// calling thread: at most as many as were pending when it was called, so a
  /// handler that posts cannot keep it busy forever (the rest wait for the
  /// next Pump). May be called again from inside a handler (a nested event
  /// loop) without disturbing the order. Returns the number delivered; 0
  /// without a receiver. An exception from the handler propagates; the
  /// message that raised it is gone, the rest stay queued.
  size_t Pump();

  /// Pumps until \p done answers true or \p timeoutMs milliseconds have passed
  /// (INFINITE: no time-out), sleeping while nothing is posted. Answers
  /// whether \p done became true.
  bool PumpUntil(const std::function<bool()> &done, unsigned timeoutMs);

  /// Posts \p message and waits up to \p timeoutMs milliseconds until the
  /// receiver sets \p ack (cleared first when \p resetAck). Never deadlocks:
  /// without a receiver it returns notDelivered at once, a receiver that
  /// detaches meanwhile ends the wait, and on the receiving thread itself the
  /// message is pumped instead of waited for.
  EAckResult PostAndWait(SAppMessage message, CEvent &ack, unsigned timeoutMs,
                         bool resetAck = true);

  /// The process-wide channel to the main program's view (the document's
  /// first view).
  static CMessageChannel &Default();

private:
  /// Queues \p message. Fills \p session with the current receiver's session
  /// event and \p onReceiverThread with whether the caller is the receiving
  /// thread. False when the message was refused (it stays in \p message).
  bool Enqueue(SAppMessage &message, std::shared_ptr<CEvent> *session, bool *onReceiverThread);
  /// Calls the wake hook, if any.
  void Wake();

  const size_t m_capacity;

  mutable std::mutex m_mutex;         // guards everything below but the wake hook
  std::condition_variable m_posted;   // signalled on each post (for PumpUntil)
  std::deque<SAppMessage> m_queue;
  std::shared_ptr<Handler> m_handler; // null while no receiver is attached
  std::thread::id m_receiverThread;
  /// Set when the receiver detaches, so that a poster waiting for an
  /// acknowledgement learns that its receiver left; created by the first
  /// Attach after a Detach (a replaced receiver keeps it).
  std::shared_ptr<CEvent> m_session;

  std::recursive_mutex m_wakeMutex;   // held while the wake hook runs
  WakeHook m_wake;
};
