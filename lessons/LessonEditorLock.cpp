//===- LessonEditorLock.cpp - The lesson editor's lock ---------------------===//

#include "lessons/LessonEditorLock.h"

#include <utility>

void CLessonEditorLock::Lock() {
  m_mutex.Lock();
  // Changed only under the mutex, so m_depth needs no atomic.
  ++m_depth;
}

bool CLessonEditorLock::TryLock() {
  if (!m_mutex.TryLock())
    return false;
  ++m_depth;
  return true;
}

void CLessonEditorLock::Unlock() {
  std::vector<std::function<void()>> deferred;
  // Taken before the release, because afterwards another thread may already be filling m_deferred.
  if (--m_depth == 0)
    deferred.swap(m_deferred);
  m_mutex.Unlock();
  for (const std::function<void()> &work : deferred)
    work();
}

void CLessonEditorLock::Defer(std::function<void()> work) {
  // Takes no lock itself; a caller not holding it would race with Unlock's swap.
  m_deferred.push_back(std::move(work));
}
