//===- MultiThreadedObListProcessor.cpp - Worker pool over a list ---------===//
//
// How a run goes: Process publishes the run (list, processor, arguments),
// clears the stop flag, and offers the run to each worker it needs (its done
// flag becomes kRunOffered); a worker that has parked (set its pause flag)
// also gets its pause flag cleared and its wake-up event set. A worker joins
// by turning kRunOffered into kRunJoined. Every thread of the run then takes
// indices from the list's next index (one at a time for short lists, small
// blocks for long ones), or in a run in shares works off its own share, until
// the snapshot is used up or a stopping result sets the stop flag. A worker
// that finishes sets its done flag to kRunFinished.
//
// When the caller has done its part it withdraws the offer from every worker
// that has not joined yet (kRunOffered to kRunFinished) and, in a run in
// fixed shares, does that worker's share itself; a run thus never waits for
// a worker that the system has not scheduled. In a balanced run every thread
// goes on, after its own share, with the elements the other shares have not
// handed out yet (each share hands its elements out through a cursor of its
// own, one at a time), so when the caller is done nothing is left: it
// withdraws the offers at once. It waits only for the workers that joined,
// and returns when they have finished.
//
// A worker that has finished watches its done flag for a short while, so the
// passes of a think step or of a pattern block, which follow each other
// within microseconds, reach it without a system call on either side: it
// spins with the processor's pause hint, as a wake-up from sleep costs tens
// of microseconds on a virtual machine. Only when the watch times out does a
// worker set its pause flag and sleep on its wake-up event. Parking and
// waking are ordered by sequentially consistent accesses: the worker sets
// its pause flag and then looks at its done flag once more; the caller
// offers the run to every worker and then looks at the pause flags. One of
// the two sees the other's store, so a run never waits for a sleeping
// worker. Workers exist only while a run (think or teach) is active.
//
// The caller waits for the workers that joined a run the same way: it spins
// for a short while and then sleeps on the worker's done flag (an atomic
// wait, a futex), and the worker that finishes wakes it. A worker the system
// has taken off its processor (a machine busy with other programs) so holds
// up the run, but the waiting threads burn no processor time meanwhile,
// which the held-up worker, or the programs it waits for, may have. The
// caller's sleep is ordered like the workers' parking: it marks itself
// asleep and then looks at the done flag once more; a finishing worker
// stores its done flag and then looks at the mark.
//
// A worker may run its step without a run for it (a wake-up left over in its
// event from an earlier run): its done flag is then still set and it parks
// again. The done flag, not the wake-up, says whether there is work, so a
// wake-up is never lost and never counted twice.
//
//===----------------------------------------------------------------------===//

#include "core/MultiThreadedObListProcessor.h"

#include "core/ObListThreadSafeRead.h"
#include "core/ObjectProcessor.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

KV_IMPLEMENT_DYNAMIC(CMultiThreadedObListProcessor, CObject)

namespace {

/// How long a worker watches for the next run after its last one before it
/// sleeps: above what a wake-up from sleep costs (50 - 170 us on a virtual
/// machine), so that the runs of a pattern block and the short serial work
/// between two of them (a teacher's error terms, the reading of a block's
/// outputs) reach a watching worker; a pool whose user does not come back
/// that soon has gone idle or is held up, and its workers sleep rather
/// than take a processor others may need.
constexpr auto kWorkerWatchTime = std::chrono::microseconds(150);
/// Pause hints between two looks at the clock while watching or waiting.
constexpr unsigned kWatchRoundsPerClockLook = 64;
/// How long the caller, done with its part of a run, lets a worker take up
/// the run before it withdraws the offer: long enough for a watching worker,
/// short against a worker that the system has not scheduled.
constexpr auto kJoinGraceTime = std::chrono::microseconds(20);
/// How long the caller waits for workers that joined the run with pause
/// hints before it sleeps until they finish: the rest of a share that a
/// running worker has in hand mostly takes less.
constexpr auto kWaitSpinTime = std::chrono::microseconds(100);

/// The most indices one thread takes at once.
constexpr int32_t kMaxGrain = 16;
/// About this many takes per thread and run keep the threads busy to the end
/// of a run even when elements differ in cost.
constexpr int32_t kTakesPerThread = 16;

/// How many indices a thread takes at once in a run over \p count elements
/// on \p threads threads: single elements for short lists, small blocks for
/// long ones so that the threads do not all contend for the shared index.
int32_t ChooseGrain(int32_t count, int threads) {
  return std::clamp<int32_t>(count / (threads * kTakesPerThread), 1, kMaxGrain);
}

} // namespace

CMultiThreadedObListProcessor::CMultiThreadedObListProcessor() = default;

CMultiThreadedObListProcessor::~CMultiThreadedObListProcessor() {
  StopAllWorkers();
  m_running = false;
}

void CMultiThreadedObListProcessor::SetProcessor(IObjectProcessor *processor) {
  std::lock_guard<CCriticalSection> lock(m_lock);
  m_processor.store(processor, std::memory_order_release);
}

void CMultiThreadedObListProcessor::SetContinueValue(int64_t value) {
  std::lock_guard<CCriticalSection> lock(m_lock);
  m_continueValue.store(value, std::memory_order_release);
}

void CMultiThreadedObListProcessor::SetThreadCount(int threadCount) {
  const size_t workerCount = static_cast<size_t>(std::max(threadCount, 1) - 1);
  if (m_sized && m_workers.size() == workerCount)
    return;

  StopAllWorkers();
  m_running = false;

  if (m_workers.size() > workerCount)
    m_workers.resize(workerCount);
  while (m_workers.size() < workerCount) {
    auto worker = std::make_unique<CWorkerThread>();
    worker->m_callback = &CMultiThreadedObListProcessor::WorkerStep;
    worker->m_context = this;
    worker->m_index = static_cast<int32_t>(m_workers.size());
    // Worker i keeps to processor i + 1, so that a run in shares finds its
    // data in the same cache every time. The calling thread is not placed:
    // it belongs to the program (or to the program that loaded the library)
    // and keeps running, and creating threads, after the pool is done.
    worker->m_idealProcessor = worker->m_index + 1;
    // The watch for the next run is WatchForRun's: a parked worker sleeps.
    worker->m_pauseSpinMicroseconds = 0;
    m_workers.push_back(std::move(worker));
  }
  m_doneFlags = std::make_unique<SDoneFlag[]>(workerCount);
  m_cursors = std::make_unique<SShareCursor[]>(workerCount + 1);
  m_sized = true;
}

void CMultiThreadedObListProcessor::StartWorkers(int priority) {
  if (IsRunning())
    return;
  m_running.store(true, std::memory_order_release);
  for (auto &worker : m_workers) {
    if (worker->IsIdle() && worker->OnStart())
      worker->Start(priority);
  }
}

void CMultiThreadedObListProcessor::StopWorkers() {
  if (!IsRunning())
    return;
  StopAllWorkers();
  m_running.store(false, std::memory_order_release);
}

void CMultiThreadedObListProcessor::StopAllWorkers() {
  for (auto &worker : m_workers) {
    worker->m_stopRequest = true;
    worker->m_pause = false;
    if (worker->m_suspended)
      worker->ResumeAndStop();
    else
      worker->Stop();
  }
}

int64_t CMultiThreadedObListProcessor::Process(CObListThreadSafeRead *list,
                                               CGraphObjList *collected, int64_t kind,
                                               int threadCount) {
  return Run(list, collected, kind, threadCount, SM_TAKE);
}

int64_t CMultiThreadedObListProcessor::ProcessInShares(CObListThreadSafeRead *list,
                                                       CGraphObjList *collected, int64_t kind,
                                                       int threadCount) {
  return Run(list, collected, kind, threadCount, SM_SHARES);
}

int64_t CMultiThreadedObListProcessor::ProcessBalanced(CObListThreadSafeRead *list,
                                                       CGraphObjList *collected, int64_t kind,
                                                       int threadCount) {
  return Run(list, collected, kind, threadCount, SM_BALANCED);
}

int64_t CMultiThreadedObListProcessor::Run(CObListThreadSafeRead *list, CGraphObjList *collected,
                                           int64_t kind, int threadCount, EShareMode mode) {
  IObjectProcessor *processor = GetProcessor();
  const int64_t continueValue = GetContinueValue();
  m_runResult = continueValue;
  if (!list || list->GetSnapshotCount() == 0 || !processor)
    return continueValue;

  m_currentList = list;
  m_collectedList = collected;
  m_kindValue = kind;
  list->ResetNextIndex();

  const int32_t count = list->GetSnapshotCount();
  int threads = threadCount > 0 ? std::min(threadCount, GetThreadCount()) : GetThreadCount();
  threads = std::min<int>(threads, count);
  if (threads <= 1)
    return ProcessInOrder(*list, *processor, collected, kind, continueValue);

  StartWorkers(kThreadPriorityNormal);
  m_handOvers.fetch_add(1, std::memory_order_relaxed);

  m_runProcessor = processor;
  m_runContinueValue = continueValue;
  m_grain = ChooseGrain(count, threads);
  m_mode = mode;
  m_shareCount = threads;
  if (mode != SM_TAKE)
    m_workerShares.fetch_add(uint64_t(count - count / threads), std::memory_order_relaxed);
  if (mode == SM_BALANCED)
    for (int s = 0; s < threads; ++s)
      m_cursors[s].m_next.store(int32_t(int64_t(count) * s / threads), std::memory_order_relaxed);
  m_stop.store(0, std::memory_order_relaxed);

  // Offer the run to the first threads - 1 workers and wake the sleeping
  // ones. A worker whose thread could not be started never joins: the offer
  // is withdrawn below.
  const int wake = threads - 1;
  for (int i = 0; i < wake; ++i)
    m_doneFlags[i].m_done.store(kRunOffered, std::memory_order_seq_cst);
  // Sequentially consistent, paired with the worker's parking in WorkerStep:
  // either it sees the offer or the pause flag it set is seen here, and the
  // sleeping worker is woken.
  for (int i = 0; i < wake; ++i) {
    CWorkerThread &worker = *m_workers[static_cast<size_t>(i)];
    if (worker.m_pause.load(std::memory_order_seq_cst) && !worker.IsIdle()) {
      worker.m_pause.store(false, std::memory_order_seq_cst);
      worker.m_wakeEvent.Set();
    }
  }

  TakeAndProcessGuarded(0);
  WithdrawOrWaitForWorkers(wake);
  if (m_runError) {
    std::exception_ptr error = std::move(m_runError);
    m_runError = nullptr;
    std::rethrow_exception(error);
  }
  return m_runResult;
}

int64_t CMultiThreadedObListProcessor::ProcessInOrder(const CObListThreadSafeRead &list,
                                                      IObjectProcessor &processor,
                                                      CGraphObjList *collected, int64_t kind,
                                                      int64_t continueValue) {
  CObject *const *slots = list.GetSnapshot();
  const int32_t count = list.GetSnapshotCount();
  for (int32_t i = 0; i < count && slots[i]; ++i) {
    int64_t result = processor.ProcessObject(slots[i], collected, kind);
    if (result != continueValue) {
      m_runResult = result;
      break;
    }
  }
  return m_runResult;
}

void CMultiThreadedObListProcessor::TakeAndProcess() {
  CObListThreadSafeRead &list = *m_currentList;
  CObject *const *slots = list.GetSnapshot();
  const int32_t count = list.GetSnapshotCount();
  const int32_t grain = m_grain;
  IObjectProcessor &processor = *m_runProcessor;
  CGraphObjList *collected = m_collectedList;
  const int64_t kind = m_kindValue;
  const int64_t continueValue = m_runContinueValue;

  while (m_stop.load(std::memory_order_relaxed) == 0) {
    const int32_t first = list.TakeNextIndices(grain);
    if (first < 0 || first >= count) {
      m_stop.fetch_or(kNoMoreIndices, std::memory_order_relaxed);
      return;
    }
    const int32_t last = std::min(count - first, grain) + first;
    for (int32_t i = first; i < last; ++i) {
      // A block is worked off to its end unless the run was stopped: only
      // the element in hand counts as taken then.
      if (i != first && (m_stop.load(std::memory_order_relaxed) & kRunStopped) != 0)
        return;
      if (!ProcessElement(slots[i], processor, collected, kind, continueValue))
        return;
    }
  }
}

bool CMultiThreadedObListProcessor::ProcessElement(CObject *element, IObjectProcessor &processor,
                                                   CGraphObjList *collected, int64_t kind,
                                                   int64_t continueValue) {
  if (!element) {
    m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
    return false;
  }
  int64_t result = processor.ProcessObject(element, collected, kind);
  if (result != continueValue)
    RecordStop(result);
  return true;
}

void CMultiThreadedObListProcessor::ProcessShare(int share) {
  if (m_mode == SM_BALANCED) {
    // The caller's own share is share 0.
    const bool caller = share == 0;
    uint64_t taken = 0;
    for (int k = 0; k < m_shareCount; ++k)
      if (!TakeFromShare((share + k) % m_shareCount, caller && k != 0, taken))
        break;
    if (taken != 0)
      m_callerTaken.fetch_add(taken, std::memory_order_relaxed);
    return;
  }
  CObListThreadSafeRead &list = *m_currentList;
  CObject *const *slots = list.GetSnapshot();
  const int64_t count = list.GetSnapshotCount();
  const int64_t shares = m_shareCount;
  IObjectProcessor &processor = *m_runProcessor;
  CGraphObjList *collected = m_collectedList;
  const int64_t kind = m_kindValue;
  const int64_t continueValue = m_runContinueValue;

  const auto first = static_cast<int32_t>(count * share / shares);
  const auto last = static_cast<int32_t>(count * (share + 1) / shares);
  for (int32_t i = first; i < last; ++i) {
    if ((m_stop.load(std::memory_order_relaxed) & kRunStopped) != 0)
      return;
    if (!ProcessElement(slots[i], processor, collected, kind, continueValue))
      return;
  }
}

bool CMultiThreadedObListProcessor::TakeFromShare(int share, bool callerTakes, uint64_t &taken) {
  CObListThreadSafeRead &list = *m_currentList;
  CObject *const *slots = list.GetSnapshot();
  const int64_t count = list.GetSnapshotCount();
  const auto last = static_cast<int32_t>(count * (share + 1) / m_shareCount);
  IObjectProcessor &processor = *m_runProcessor;
  std::atomic<int32_t> &next = m_cursors[share].m_next;
  for (;;) {
    if ((m_stop.load(std::memory_order_relaxed) & kRunStopped) != 0)
      return false;
    // Only a share's cursor hands out its elements: each goes to one thread.
    const int32_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= last)
      return true;
    if (!ProcessElement(slots[i], processor, m_collectedList, m_kindValue, m_runContinueValue))
      return false;
    if (callerTakes)
      ++taken;
  }
}

void CMultiThreadedObListProcessor::TakeAndProcessGuarded(int share) {
  const auto start = std::chrono::steady_clock::now();
  try {
    if (m_mode != SM_TAKE)
      ProcessShare(share);
    else
      TakeAndProcess();
  } catch (...) {
    std::lock_guard<CCriticalSection> lock(m_lock);
    if (!m_runError)
      m_runError = std::current_exception();
    m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
  }
  const auto spent = std::chrono::steady_clock::now() - start;
  m_shareNanoseconds.fetch_add(
      uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count()),
      std::memory_order_relaxed);
}

void CMultiThreadedObListProcessor::RecordStop(int64_t result) {
  std::lock_guard<CCriticalSection> lock(m_lock);
  if (m_runResult == m_runContinueValue) {
    m_runResult = result;
    m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
  }
}

void CMultiThreadedObListProcessor::WithdrawOrWaitForWorkers(int count) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + kJoinGraceTime;
  const Clock::time_point spinEnd = start + kWaitSpinTime;
  // In a balanced run the caller has taken what was left of every share: a
  // worker that has not taken the run up has nothing to do.
  bool late = m_mode == SM_BALANCED, spun = false;
  Clock::time_point spinStopped = start;
  for (int i = 0; i < count; ++i) {
    std::atomic<uint32_t> &done = m_doneFlags[i].m_done;
    for (unsigned round = 1;; ++round) {
      uint32_t state = done.load(std::memory_order_acquire);
      if (state == kRunFinished)
        break;
      if (state == kRunOffered && late &&
          done.compare_exchange_strong(state, kRunFinished, std::memory_order_acq_rel)) {
        // In fixed shares the worker's share is left: do it here.
        if (m_mode == SM_SHARES) {
          const int64_t elements = m_currentList->GetSnapshotCount();
          m_callerTaken.fetch_add(uint64_t(elements * (i + 2) / m_shareCount -
                                           elements * (i + 1) / m_shareCount),
                                  std::memory_order_relaxed);
          TakeAndProcessGuarded(i + 1);
        }
        break;
      }
      if (state == kRunJoined && spun) {
        SleepUntilFinished(done);
        continue;
      }
      CpuRelax();
      if (round % kWatchRoundsPerClockLook == 0 && !spun) {
        const Clock::time_point now = Clock::now();
        late = now >= deadline;
        spun = now >= spinEnd;
        spinStopped = now;
      }
    }
  }
  if (spinStopped != start)
    m_waitSpinNanoseconds.fetch_add(uint64_t(std::chrono::nanoseconds(spinStopped - start).count()),
                                    std::memory_order_relaxed);
}

void CMultiThreadedObListProcessor::SleepUntilFinished(std::atomic<uint32_t> &done) {
  // Marked asleep, then the flag once more: a worker that finishes stores
  // its flag, then reads the mark (WorkerStep), so one of the two sees the
  // other's store and the sleep never misses the end.
  m_callerAsleep.store(true, std::memory_order_seq_cst);
  if (done.load(std::memory_order_seq_cst) == kRunJoined)
    done.wait(kRunJoined, std::memory_order_acquire);
  m_callerAsleep.store(false, std::memory_order_relaxed);
}

bool CMultiThreadedObListProcessor::WatchForRun(SDoneFlag &flag, const CWorkerThread &worker) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + kWorkerWatchTime;
  for (unsigned round = 1;; ++round) {
    if (flag.m_done.load(std::memory_order_acquire) == kRunOffered ||
        worker.m_stopRequest.load(std::memory_order_relaxed))
      break;
    CpuRelax();
    if (round % kWatchRoundsPerClockLook != 0)
      continue;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      flag.AddSpin(now - start);
      return false;
    }
  }
  flag.AddSpin(Clock::now() - start);
  return true;
}

bool CMultiThreadedObListProcessor::WorkerStep(CWorkerThread *worker) {
  auto *pool = static_cast<CMultiThreadedObListProcessor *>(worker->m_context);
  SDoneFlag &flag = pool->m_doneFlags[worker->m_index];
  std::atomic<uint32_t> &done = flag.m_done;

  uint32_t offered = kRunOffered;
  if (done.load(std::memory_order_acquire) == kRunOffered &&
      done.compare_exchange_strong(offered, kRunJoined, std::memory_order_acq_rel)) {
    pool->TakeAndProcessGuarded(worker->m_index + 1);
    // Sequentially consistent, paired with SleepUntilFinished: a caller
    // that went to sleep before this store is seen asleep and woken.
    done.store(kRunFinished, std::memory_order_seq_cst);
    if (pool->m_callerAsleep.load(std::memory_order_seq_cst))
      done.notify_one();
    return true;
  }
  // Nothing to do: watch for the next run, then park. A run that began
  // meanwhile has either made its offer already (seen below: go on at once)
  // or sees the pause flag and clears it after this store.
  if (WatchForRun(flag, *worker))
    return true;
  worker->m_pause.store(true, std::memory_order_seq_cst);
  if (done.load(std::memory_order_seq_cst) == kRunOffered)
    worker->m_pause.store(false, std::memory_order_relaxed);
  return true;
}

uint64_t CMultiThreadedObListProcessor::GetWaitSpinNanoseconds() const {
  uint64_t total = m_waitSpinNanoseconds.load(std::memory_order_relaxed);
  for (size_t i = 0; i < m_workers.size(); ++i)
    total += m_doneFlags[i].m_spinNanoseconds.load(std::memory_order_relaxed);
  return total;
}

CMultiThreadedObListProcessor &GetThinkLayerPool() {
  static CMultiThreadedObListProcessor pool;
  return pool;
}

CMultiThreadedObListProcessor &GetTeachNeuronPool() {
  static CMultiThreadedObListProcessor pool;
  return pool;
}

CMultiThreadedObListProcessor &GetLessonPool() {
  static CMultiThreadedObListProcessor pool;
  return pool;
}
