//===- LessonEditorLock.h - The lesson editor's lock -------------*- C++ -*-===//
//
// The lesson editor's recursive lock, which also keeps back the message boxes
// the editor raises while it is held. A box shown under the lock would keep
// every thread that needs the lessons (a think or teach run, a repaint of the
// pattern error viewer) waiting until the user closes it; so the editor hands
// such a box to Defer, and the lock shows it as soon as its holder releases
// the outermost level.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Sync.h"

#include <functional>
#include <vector>

/// A recursive lock that runs deferred work after its outermost release.
class CLessonEditorLock {
public:
  CLessonEditorLock() = default;
  CLessonEditorLock(const CLessonEditorLock &) = delete;
  CLessonEditorLock &operator=(const CLessonEditorLock &) = delete;

  /// Waits until the lock is free (or already held by this thread) and takes
  /// it.
  void Lock();
  /// Releases one level; after the outermost level the work handed to Defer
  /// meanwhile runs on this thread, in order, without the lock.
  void Unlock();
  /// Takes the lock when that is possible without waiting.
  bool TryLock();

  /// Keeps \p work to run after the outermost release. The calling thread
  /// must hold the lock.
  void Defer(std::function<void()> work);

  // The standard lockable interface.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  bool try_lock() { return TryLock(); }

private:
  CCriticalSection m_mutex;
  /// Levels the holding thread has taken (only the holder changes it).
  int m_depth = 0;
  std::vector<std::function<void()>> m_deferred;
};
