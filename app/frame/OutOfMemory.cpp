//===- OutOfMemory.cpp - The program's new-handler ------------------------===//

#include "app/frame/OutOfMemory.h"

#include "platform/MemoryFit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_notifierLock;
std::thread::id g_guiThread;
OutOfMemoryNotifier g_notifier;

/// The memory set aside for the box (null: not held).
std::atomic<void *> g_reserve{nullptr};

/// Set after the box was shown for an allocation of this thread: its next
/// failure gives up.
thread_local bool t_retried = false;
/// Set while the box is open (a nested failure must not open another).
std::atomic<bool> g_boxOpen{false};

/// Frees the reserve; false when none was held.
bool ReleaseReserve() {
  void *reserve = g_reserve.exchange(nullptr);
  std::free(reserve);
  return reserve != nullptr;
}

} // namespace

void SetOutOfMemoryNotifier(std::thread::id guiThread, OutOfMemoryNotifier notifier) {
  std::lock_guard<std::mutex> lock(g_notifierLock);
  g_guiThread = guiThread;
  g_notifier = std::move(notifier);
}

bool RestoreOutOfMemoryReserve() {
  if (g_reserve.load())
    return true;
  void *reserve = std::malloc(g_outOfMemoryReserveSize);
  if (!reserve)
    return false;
  // Touched, so that the pages are the program's and not a promise.
  std::memset(reserve, 0, g_outOfMemoryReserveSize);
  void *expected = nullptr;
  if (!g_reserve.compare_exchange_strong(expected, reserve))
    std::free(reserve);
  return true;
}

bool HasOutOfMemoryReserve() { return g_reserve.load() != nullptr; }

void OnOutOfMemory() {
  if (t_retried) {
    t_retried = false;
    throw CToldOutOfMemory();
  }
  OutOfMemoryNotifier notifier;
  {
    std::lock_guard<std::mutex> lock(g_notifierLock);
    if (g_guiThread == std::this_thread::get_id())
      notifier = g_notifier;
  }
  if (!notifier || g_boxOpen.exchange(true))
    throw std::bad_alloc();
  // Without a reserve the box could not be drawn: a failure inside it would
  // have to leave through the event loop.
  if (!ReleaseReserve()) {
    g_boxOpen = false;
    throw std::bad_alloc();
  }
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

std::new_handler InstallOutOfMemoryHandler() {
  RestoreOutOfMemoryReserve();
  return std::set_new_handler(&OnOutOfMemory);
}
