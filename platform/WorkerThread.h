//===- WorkerThread.h - The restartable worker thread -----------*- C++ -*-===//
//
// CWorkerThread is the thread base of every background worker: it runs one
// unit of work on its own thread again and again (a callback set by its owner,
// or its virtual DoWork) until the work returns false or a stop is requested.
// Between two units it may wait on its wake-up event: without a time limit
// while paused, otherwise for its wait time. A worker can be started again
// after its thread ended; each start runs a new thread.
//
// Owners set the callback, context, index, wait time, external event and the
// pause flag directly. A pool parks a worker by setting its pause flag from
// inside the callback and wakes it by clearing the flag and setting the
// wake-up event.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CArchive;

/// Thread priorities that owners hand to CWorkerThread::Start. Every thread
/// here runs at the system's normal priority whatever is asked.
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityHighest = 2;

/// Tells the processor that the calling thread spins in a wait loop (the
/// pause hint); threads that briefly watch a flag call it between looks.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

/// Places the calling thread on one processor (thread affinity): number
/// \p index, counted from 0, of the processors the process could run on when
/// it was loaded, wrapped around their count. Returns false, and leaves the
/// thread where it may run, when \p index is negative, when there is only one
/// processor to choose from, or when the system refuses (a container or
/// cpuset that no longer allows that processor).
bool PlaceThreadOnProcessor(int index);

/// While it lives, the thread that made it runs on processor \p index (see
/// PlaceThreadOnProcessor); afterwards again on the processors it could run
/// on before. A thread that drives a pool's workers, which sit on
/// processors 1 and up, so keeps processor 0 to itself instead of sharing a
/// worker's.
class CScopedThreadPlacement {
public:
  explicit CScopedThreadPlacement(int index);
  ~CScopedThreadPlacement();
  CScopedThreadPlacement(const CScopedThreadPlacement &) = delete;
  CScopedThreadPlacement &operator=(const CScopedThreadPlacement &) = delete;

private:
  /// The thread's processors before (a cpu_set_t), when it was placed.
  std::unique_ptr<unsigned char[]> m_saved;
};

/// A restartable thread that repeats one unit of work. See the file comment.
class CWorkerThread : public CObject {
  KV_DECLARE_DYNAMIC(CWorkerThread)

public:
  /// The unit of work an owner sets in place of DoWork: called with the
  /// worker on the worker's thread; returns false to end the thread.
  using Callback = bool (*)(CWorkerThread *worker);

  /// An idle worker: no thread, not stopped, not paused, not suspended, no
  /// callback, wait time 0. Its ID is the next value of a process-wide
  /// counter that starts at 0.
  CWorkerThread();
  /// Stops a running thread (see Stop). A derived worker whose thread calls
  /// its overrides must stop the thread in its own destructor.
  ~CWorkerThread() override;

  CWorkerThread(const CWorkerThread &) = delete;
  CWorkerThread &operator=(const CWorkerThread &) = delete;

  /// A worker stores nothing.
  void Serialize(CArchive &ar) override;

  /// The unit of work when no callback is set; called on the worker's thread.
  /// Returns false to end the thread. Base: sleeps 100 ms, returns true.
  virtual bool DoWork();
  /// Start hook: a derived worker prepares its resources here; owners start
  /// the worker only when it returns true. Base: true.
  virtual bool OnStart();
  /// Exit hook, called on the worker's thread after its loop ended. It may
  /// stop other workers but not its own. Base: nothing.
  virtual void OnThreadExit();

  /// Starts a new thread. Clears the stop request and the pause flag first;
  /// then returns false when the worker is running. A finished thread still
  /// held is joined and released; the wake-up event and the external event
  /// are reset; the new thread is created held at its start gate and let go.
  /// \p priority is accepted for the owners' sake and has no effect.
  /// Returns false when the thread cannot be created (the worker stays idle).
  bool Start(int priority = kThreadPriorityNormal);

  /// Stops the thread: sets the stop request, clears the pause flag, sets the
  /// wake-up event (twice) and the external event, waits for the thread
  /// without a time limit and releases it. Nothing when no thread is held.
  /// Must not be called on the worker's own thread; there it only requests
  /// the stop and returns.
  void Stop();

  /// Stops a worker whose owner holds its thread suspended: sets the stop
  /// request, clears the pause flag, lets a suspended thread run (clearing
  /// the suspended flag) and then stops it as Stop does.
  void ResumeAndStop();

  /// Whether no thread runs (the not-running flag).
  bool IsIdle() const { return m_notRunning.load(std::memory_order_acquire); }
  /// The worker's process-wide ID.
  int32_t GetID() const { return m_id; }

  /// Stop request: the loop ends at its next check.
  std::atomic<bool> m_stopRequest{false};
  /// True while no thread runs: false from Start (and from the thread's
  /// first instruction) until the thread body ends.
  std::atomic<bool> m_notRunning{true};
  /// Called in place of DoWork when set. Set it while the worker is idle.
  Callback m_callback = nullptr;
  /// Waited on between two units of work; set by Stop and by owners that
  /// wake a paused worker.
  CEvent m_wakeEvent{CEvent::autoReset};
  /// Milliseconds to wait on the wake-up event between two units when not
  /// paused; 0 runs them back to back.
  std::atomic<uint32_t> m_waitTime{0};
  /// Position of the worker in its owner (a pool stores the worker's index).
  int32_t m_index = 0;
  /// The processor a new thread is placed on when it starts
  /// (PlaceThreadOnProcessor); -1 leaves it to the system. Set it while the
  /// worker is idle.
  int32_t m_idealProcessor = -1;
  /// The object the callback works for (set by the owner).
  void *m_context = nullptr;
  /// Optional owner event: set by Stop, reset by Start. Not owned.
  CEvent *m_externalEvent = nullptr;
  /// The owner holds the thread suspended; ResumeAndStop lets it run first.
  std::atomic<bool> m_suspended{false};
  /// Wait on the wake-up event without a time limit between two units.
  std::atomic<bool> m_pause{false};
  /// Microseconds a paused worker watches its pause flag before it sleeps on
  /// the wake-up event; owners that wake their workers many times a second
  /// set it to cut the wake-up latency. 0: sleep at once.
  uint32_t m_pauseSpinMicroseconds = 0;

private:
  /// The thread body: the loop of units of work and waits.
  void Run();
  /// Waits while paused: watches the pause flag for the spin time, then
  /// sleeps on the wake-up event.
  void WaitWhilePaused();
  /// Joins and releases the thread object held.
  void ReleaseThread();

  /// The running or finished thread; null when none is held.
  std::unique_ptr<std::thread> m_thread;
  /// Holds a new thread until Start has finished setting it up.
  CStartGate m_startGate;
  const int32_t m_id;
};
