//===- BriefLock.h - Locks held for moments, taken without sleeping -*- C++ -*-===//
//
// The GUI thread takes WebLink's publisher and send locks once per received
// frame and holds each for a moment; the run threads take the same locks a
// few times per step. A plain lock puts a run thread that finds one held to
// sleep, and on a busy machine its wake-up costs milliseconds: a peer that
// floods the GUI thread with frames would starve the run that way. A brief
// lock first tries again for a few microseconds, which is longer than any
// such moment, and only then sleeps.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <mutex>

/// \p Mutex (std::mutex or std::recursive_mutex) that tries for a few
/// microseconds before it sleeps (see the file comment). Lockable.
template <class Mutex> class TBriefLock {
public:
  void lock() {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (m_mutex.try_lock())
        return;
      Pause();
    }
    m_mutex.lock();
  }
  void unlock() { m_mutex.unlock(); }
  bool try_lock() { return m_mutex.try_lock(); }

private:
  /// About 20 microseconds of tries.
  static constexpr int kAttempts = 400;
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  Mutex m_mutex;
};

/// A brief lock the owning thread may take again.
using CBriefRecursiveLock = TBriefLock<std::recursive_mutex>;
/// A brief lock taken once.
using CBriefMutex = TBriefLock<std::mutex>;
