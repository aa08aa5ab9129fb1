//===- Sync.h - Events, recursive locks and the start gate ------*- C++ -*-===//
//
// The synchronisation objects that threads share: CEvent (a signal with auto or
// manual reset that threads wait on, alone or several at once), CCriticalSection
// (a recursive lock) and CStartGate (holds a freshly started thread until its
// owner lets it run, the way a thread created suspended waits to be resumed).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <condition_variable>
#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

/// A time-out that never ends, for CEvent::Wait and CEvent::WaitForAny.
inline constexpr unsigned INFINITE = 0xFFFFFFFFu;

/// A signal that threads wait on.
///
/// An auto-reset event releases exactly one wait per Set and is cleared by the
/// wait that it releases; setting an event that is already set changes nothing.
/// A manual-reset event stays set, releasing every wait, until Reset.
///
/// All members may be called from any thread. The event must outlive every
/// wait on it.
class CEvent {
public:
  enum EResetMode { autoReset, manualReset };

  /// Creates the event with the given reset mode, set when \p initiallySet.
  explicit CEvent(EResetMode mode = autoReset, bool initiallySet = false);
  ~CEvent();

  CEvent(const CEvent &) = delete;
  CEvent &operator=(const CEvent &) = delete;

  /// Sets the event: releases one waiter (auto reset) or all waiters
  /// (manual reset); without a waiter the event stays set.
  void Set();

  /// Clears the event.
  void Reset();

  /// Waits until the event is set or \p timeoutMs milliseconds have passed
  /// (INFINITE: no time-out; 0: only looks). Returns true when the event was
  /// set (an auto-reset event is cleared by this wait), false on time-out.
  bool Wait(unsigned timeoutMs = INFINITE);

  /// Answers whether the event is set, without clearing it.
  bool IsSet() const;

  /// Waits until one of \p events is set or \p timeoutMs milliseconds have
  /// passed. Returns the index of the set event (the lowest index when several
  /// are set; only that event is cleared when it is auto-reset), or -1 on
  /// time-out or for an empty list. Throws CInvalidArgException for a null
  /// entry.
  static int WaitForAny(std::span<CEvent *const> events, unsigned timeoutMs = INFINITE);
  static int WaitForAny(std::initializer_list<CEvent *> events, unsigned timeoutMs = INFINITE);

  bool IsManualReset() const { return m_manual; }

private:
  struct SWaiter;

  /// Takes the signal when set (clearing an auto-reset event); otherwise, when
  /// \p waiter is given, registers it to be woken by the next Set.
  bool TakeOrRegister(SWaiter *waiter);
  void Unregister(SWaiter *waiter);

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<SWaiter *> m_waiters; // multi-event waits registered on this event
  const bool m_manual;
  bool m_set;
};

/// A recursive lock: the owning thread may lock it again and must unlock it
/// as often. Works with std::lock_guard, std::unique_lock and std::scoped_lock.
class CCriticalSection {
public:
  CCriticalSection() = default;
  CCriticalSection(const CCriticalSection &) = delete;
  CCriticalSection &operator=(const CCriticalSection &) = delete;

  /// Waits until the lock is free (or already held by this thread) and takes it.
  void Lock() { m_mutex.lock(); }
  /// Releases one level of the lock; the calling thread must hold it.
  void Unlock() { m_mutex.unlock(); }
  /// Takes the lock when that is possible without waiting; answers whether it did.
  bool TryLock() { return m_mutex.try_lock(); }

  // The standard lockable interface.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

private:
  std::recursive_mutex m_mutex;
};

/// Holds a new thread at its start until the owner opens the gate (the thread
/// runs) or cancels it (the thread ends without running). Replaces creating a
/// thread suspended and resuming it. A gate is used for one start; Rearm
/// closes it again for the next one.
class CStartGate {
public:
  CStartGate() = default;
  CStartGate(const CStartGate &) = delete;
  CStartGate &operator=(const CStartGate &) = delete;

  /// Lets the waiting (or next) thread through. Has no effect once cancelled.
  void Open();
  /// Tells the waiting (or next) thread to end. Has no effect once opened.
  void Cancel();
  /// Closes the gate again for the next start.
  void Rearm();

  /// Thread side: waits until the gate is opened or cancelled. Returns true
  /// when the thread is to run, false when it is to end at once.
  bool Pass();

private:
  enum EState { closed, opened, cancelled };

  std::mutex m_mutex;
  std::condition_variable m_cv;
  EState m_state = closed;
};
