//===- Sync.cpp - Events, recursive locks and the start gate --------------===//

#include "platform/Sync.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so changes to the system time neither shorten nor stretch a wait.
Clock::time_point DeadlineAfter(unsigned timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

/// One thread waiting for any of several events; each of those events holds a
/// pointer to it while the thread sleeps and wakes it on Set.
struct CEvent::SWaiter {
  std::mutex mutex;
  std::condition_variable cv;
  // Guarded by mutex; remembers a Set that arrives before the thread has gone to sleep.
  bool woken = false;
};

CEvent::CEvent(EResetMode mode, bool initiallySet)
    : m_manual(mode == manualReset), m_set(initiallySet) {}

CEvent::~CEvent() = default;

void CEvent::Set() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = true;
  if (m_manual)
    m_cv.notify_all();
  else
    m_cv.notify_one();
  // Multi-event waiters look again themselves; whoever comes first takes an
  // auto-reset signal.
  for (SWaiter *waiter : m_waiters) {
    // Locks are taken in the order event, then waiter. Holding the event's mutex here also keeps
    // Unregister from finishing, so the waiter cannot go out of scope while it is being woken.
    std::lock_guard<std::mutex> waiterLock(waiter->mutex);
    waiter->woken = true;
    waiter->cv.notify_one();
  }
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_set = false;
}

bool CEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_set;
}

bool CEvent::Wait(unsigned timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto isSet = [this] { return m_set; };
  if (timeoutMs == INFINITE)
    m_cv.wait(lock, isSet);
  else if (!m_cv.wait_until(lock, DeadlineAfter(timeoutMs), isSet))
    return false;
  // Still under the lock, so no other wait can take the same signal.
  if (!m_manual)
    m_set = false;
  return true;
}

// Looking and registering under one lock leaves no gap: a Set comes either before and is seen
// here, or after and finds the waiter in the list. When the signal is taken, nothing is
// registered.
bool CEvent::TakeOrRegister(SWaiter *waiter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_set) {
    if (!m_manual)
      m_set = false;
    return true;
  }
  if (waiter)
    m_waiters.push_back(waiter);
  return false;
}

void CEvent::Unregister(SWaiter *waiter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Removes one entry per call, which matches an event listed twice and so registered twice.
  auto it = std::find(m_waiters.begin(), m_waiters.end(), waiter);
  if (it != m_waiters.end())
    m_waiters.erase(it);
}

int CEvent::WaitForAny(std::span<CEvent *const> events, unsigned timeoutMs) {
  if (std::find(events.begin(), events.end(), nullptr) != events.end())
    throw CInvalidArgException("CEvent::WaitForAny: null event");
  if (events.empty())
    return -1;

  // The deadline is fixed once, so rescans do not extend the wait; with INFINITE it is never used.
  const auto deadline = DeadlineAfter(timeoutMs == INFINITE ? 0 : timeoutMs);
  SWaiter waiter;
  for (;;) {
    {
      // No event holds the waiter at this point. A flag left over from the previous round would
      // end the next sleep at once.
      std::lock_guard<std::mutex> lock(waiter.mutex);
      waiter.woken = false;
    }
    // Take the first set event in list order; register with the others so
    // that a Set between this scan and the sleep below is not missed.
    int taken = -1;
    // Counts the events holding the waiter: if the third of four is set, taken and registered are
    // both 2 and only the first two are unregistered.
    size_t registered = 0;
    for (; registered < events.size(); ++registered) {
      if (events[registered]->TakeOrRegister(&waiter)) {
        taken = static_cast<int>(registered);
        break;
      }
    }

    bool timedOut = false;
    if (taken < 0) {
      std::unique_lock<std::mutex> lock(waiter.mutex);
      auto woken = [&waiter] { return waiter.woken; };
      if (timeoutMs == INFINITE)
        waiter.cv.wait(lock, woken);
      else
        timedOut = !waiter.cv.wait_until(lock, deadline, woken);
    }

    for (size_t i = 0; i < registered; ++i)
      events[i]->Unregister(&waiter);

    // With neither result, another thread took the signal first, so the loop scans again.
    if (taken >= 0)
      return taken;
    if (timedOut)
      return -1;
  }
}

int CEvent::WaitForAny(std::initializer_list<CEvent *> events, unsigned timeoutMs) {
  return WaitForAny(std::span<CEvent *const>(events.begin(), events.size()), timeoutMs);
}

void CStartGate::Open() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The first decision stands: a later Open or Cancel changes nothing until Rearm.
  if (m_state != closed)
    return;
  m_state = opened;
  m_cv.notify_all();
}

void CStartGate::Cancel() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_state != closed)
    return;
  m_state = cancelled;
  m_cv.notify_all();
}

// Call it only once the thread has returned from Pass; a thread still waking up there would find
// the gate closed and go on waiting.
void CStartGate::Rearm() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_state = closed;
}

// Returns at once if the decision came first, and leaves the state unchanged.
bool CStartGate::Pass() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_state != closed; });
  return m_state == opened;
}
