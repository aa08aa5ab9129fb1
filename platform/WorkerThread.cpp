//===- WorkerThread.cpp - The restartable worker thread -------------------===//

#include "platform/WorkerThread.h"

#include <chrono>
#include <system_error>

#include <pthread.h>
#include <sched.h>

KV_IMPLEMENT_DYNAMIC(CWorkerThread, CObject)

namespace {

/// The ID the next worker gets.
std::atomic<int32_t> g_nextWorkerID{0};

/// The processors the process may run on, taken when it is loaded, before
/// any thread has been placed (a placed thread passes its one processor on
/// to the threads it creates).
const cpu_set_t g_loadedProcessors = [] {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0)
    CPU_ZERO(&set);
  return set;
}();

} // namespace

bool PlaceThreadOnProcessor(int index) {
  const int count = CPU_COUNT(&g_loadedProcessors);
  if (index < 0 || count < 2)
    return false;
  int wanted = index % count;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &g_loadedProcessors) || wanted-- != 0)
      continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::pthread_setaffinity_np(::pthread_self(), sizeof(one), &one) == 0;
  }
  return false;
}

CScopedThreadPlacement::CScopedThreadPlacement(int index) {
  auto saved = std::make_unique<unsigned char[]>(sizeof(cpu_set_t));
  auto *set = reinterpret_cast<cpu_set_t *>(saved.get());
  if (::pthread_getaffinity_np(::pthread_self(), sizeof(cpu_set_t), set) == 0 &&
      PlaceThreadOnProcessor(index))
    m_saved = std::move(saved);
}

CScopedThreadPlacement::~CScopedThreadPlacement() {
  if (m_saved)
    ::pthread_setaffinity_np(::pthread_self(), sizeof(cpu_set_t),
                             reinterpret_cast<const cpu_set_t *>(m_saved.get()));
}

CWorkerThread::CWorkerThread() : m_id(g_nextWorkerID.fetch_add(1)) {}

CWorkerThread::~CWorkerThread() { Stop(); }

void CWorkerThread::Serialize(CArchive & /*ar*/) {}

bool CWorkerThread::DoWork() {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

bool CWorkerThread::OnStart() { return true; }

void CWorkerThread::OnThreadExit() {}

bool CWorkerThread::Start(int /*priority*/) {
  m_stopRequest = false;
  m_pause = false;
  if (!IsIdle())
    return false;

  // A thread that ended on its own is still held: join it first. The flags
  // stay clear so that the new thread runs.
  if (m_thread) {
    m_wakeEvent.Set();
    if (m_externalEvent)
      m_externalEvent->Set();
    ReleaseThread();
  }
  m_wakeEvent.Reset();
  if (m_externalEvent)
    m_externalEvent->Reset();

  m_startGate.Rearm();
  try {
    m_thread = std::make_unique<std::thread>(&CWorkerThread::Run, this);
  } catch (const std::system_error &) {
    m_thread.reset();
    return false;
  } catch (const std::bad_alloc &) {
    m_thread.reset();
    return false;
  }
  m_notRunning = false;
  m_startGate.Open();
  return true;
}

void CWorkerThread::Stop() {
  if (!m_thread)
    return;
  m_stopRequest = true;
  m_pause = false;
  m_wakeEvent.Set();
  m_wakeEvent.Set();
  if (m_externalEvent)
    m_externalEvent->Set();
  // A thread still held at its gate ends without running.
  m_startGate.Cancel();
  if (m_thread->get_id() == std::this_thread::get_id())
    return; // the loop ends at its next check; the owner joins later
  ReleaseThread();
  // A unit that was still running may have paused the worker again.
  m_pause = false;
}

void CWorkerThread::ResumeAndStop() {
  m_stopRequest = true;
  m_pause = false;
  if (m_suspended && m_thread) {
    m_suspended = false;
    m_startGate.Open();
  }
  Stop();
}

void CWorkerThread::ReleaseThread() {
  if (m_thread->joinable())
    m_thread->join();
  m_thread.reset();
}

void CWorkerThread::Run() {
  if (!m_startGate.Pass()) {
    m_notRunning.store(true, std::memory_order_release);
    return;
  }
  m_notRunning = false;
  if (m_idealProcessor >= 0)
    PlaceThreadOnProcessor(m_idealProcessor);
  for (;;) {
    bool more = m_callback ? m_callback(this) : DoWork();
    if (!more || m_stopRequest.load(std::memory_order_acquire))
      break;
    if (m_pause.load(std::memory_order_acquire)) {
      WaitWhilePaused();
    } else if (uint32_t waitMs = m_waitTime.load(std::memory_order_relaxed)) {
      m_wakeEvent.Wait(waitMs);
    } else {
      continue;
    }
    if (m_stopRequest.load(std::memory_order_acquire))
      break;
  }
  OnThreadExit();
  m_notRunning.store(true, std::memory_order_release);
}

void CWorkerThread::WaitWhilePaused() {
  // Whoever clears the pause flag sets the wake-up event right after, so
  // the wait below returns at once when the watch saw the flag cleared; the
  // event also keeps a wake-up that came before this thread got here.
  if (m_pauseSpinMicroseconds != 0) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::microseconds(m_pauseSpinMicroseconds);
    for (unsigned round = 1; m_pause.load(std::memory_order_acquire) &&
                             !m_stopRequest.load(std::memory_order_relaxed);
         ++round) {
      CpuRelax();
      if (round % 64 == 0) {
        if (Clock::now() >= deadline)
          break;
        std::this_thread::yield();
      }
    }
  }
  m_wakeEvent.Wait(INFINITE);
}
