//===- OutOfMemory.cpp - The program's new-handler ------------------------===//

#include "app/frame/OutOfMemory.h"

#include <atomic>
#include <mutex>
#include <new>

namespace {

std::mutex g_notifierLock;
std::thread::id g_guiThread;
OutOfMemoryNotifier g_notifier;

/// Set after the box was shown for an allocation of this thread: its next
/// failure gives up.
thread_local bool t_retried = false;
/// Set while the box is open (a nested failure must not open another).
std::atomic<bool> g_boxOpen{false};

} // namespace

void SetOutOfMemoryNotifier(std::thread::id guiThread, OutOfMemoryNotifier notifier) {
  std::lock_guard<std::mutex> lock(g_notifierLock);
  g_guiThread = guiThread;
  g_notifier = std::move(notifier);
}

void OnOutOfMemory() {
  if (t_retried) {
    t_retried = false;
    throw std::bad_alloc();
  }
  OutOfMemoryNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(g_notifierLock);
    if (g_guiThread == std::this_thread::get_id())
      notifier = g_notifier;
  }
  if (!notifier || g_boxOpen.exchange(true))
    throw std::bad_alloc();
  t_retried = true;
  try {
    notifier();
  } catch (...) {
    g_boxOpen = false;
    t_retried = false;
    throw std::bad_alloc();
  }
  g_boxOpen = false;
}

std::new_handler InstallOutOfMemoryHandler() { return std::set_new_handler(&OnOutOfMemory); }
