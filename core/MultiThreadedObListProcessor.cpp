//===- MultiThreadedObListProcessor.cpp - Worker pool over a list ---------===//
//
// How a run goes: Process publishes the run (list, processor, arguments),
// clears the stop flag, and for each worker it wakes clears the worker's done
// flag, clears its pause flag and sets its wake-up event. Every thread of the
// run then takes indices from the list's next index (one at a time for short
// lists, small blocks for long ones) until the snapshot is used up or a
// stopping result sets the stop flag. A worker that finishes its
// share sets its pause flag and then its done flag; the caller returns once
// the done flags of all woken workers are set.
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
#include <mutex>
#include <thread>

KV_IMPLEMENT_DYNAMIC(CMultiThreadedObListProcessor, CObject)

namespace {

/// How long a parked worker watches for the next run before it sleeps. The
/// passes of one think step follow each other within microseconds; between
/// steps and runs the workers sleep.
constexpr uint32_t kWorkerSpinMicroseconds = 100;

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
    worker->m_pauseSpinMicroseconds = kWorkerSpinMicroseconds;
    m_workers.push_back(std::move(worker));
  }
  m_doneFlags = std::make_unique<SDoneFlag[]>(workerCount);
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

  m_runProcessor = processor;
  m_runContinueValue = continueValue;
  m_grain = ChooseGrain(count, threads);
  m_stop.store(0, std::memory_order_relaxed);

  // Wake the first threads - 1 workers. A worker whose thread could not be
  // started keeps its done flag set and is not waited for.
  const int wake = threads - 1;
  for (int i = 0; i < wake; ++i) {
    CWorkerThread &worker = *m_workers[static_cast<size_t>(i)];
    if (worker.IsIdle())
      continue;
    // Sequentially consistent, paired with the parked worker's check in
    // WorkerStep: it either sees the cleared done flag or its pause flag is
    // cleared here after it set it.
    m_doneFlags[i].m_done.store(0, std::memory_order_seq_cst);
    worker.m_pause.store(false, std::memory_order_seq_cst);
    worker.m_wakeEvent.Set();
  }

  TakeAndProcessGuarded();
  WaitForWorkers(wake);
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
      CObject *element = slots[i];
      if (!element) {
        m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
        return;
      }
      int64_t result = processor.ProcessObject(element, collected, kind);
      if (result != continueValue)
        RecordStop(result);
    }
  }
}

void CMultiThreadedObListProcessor::TakeAndProcessGuarded() {
  try {
    TakeAndProcess();
  } catch (...) {
    std::lock_guard<CCriticalSection> lock(m_lock);
    if (!m_runError)
      m_runError = std::current_exception();
    m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
  }
}

void CMultiThreadedObListProcessor::RecordStop(int64_t result) {
  std::lock_guard<CCriticalSection> lock(m_lock);
  if (m_runResult == m_runContinueValue) {
    m_runResult = result;
    m_stop.fetch_or(kNoMoreIndices | kRunStopped, std::memory_order_relaxed);
  }
}

void CMultiThreadedObListProcessor::WaitForWorkers(int count) const {
  for (int i = 0; i < count; ++i) {
    for (unsigned round = 1; m_doneFlags[i].m_done.load(std::memory_order_acquire) == 0;
         ++round) {
      if (round % 64 == 0)
        std::this_thread::yield();
      else
        CpuRelax();
    }
  }
}

bool CMultiThreadedObListProcessor::WorkerStep(CWorkerThread *worker) {
  auto *pool = static_cast<CMultiThreadedObListProcessor *>(worker->m_context);
  std::atomic<uint8_t> &done = pool->m_doneFlags[worker->m_index].m_done;

  if (done.load(std::memory_order_acquire) == 0) {
    pool->TakeAndProcessGuarded();
    // Park before reporting: once done is seen, the next run may clear the
    // pause flag, and that must not be undone here.
    worker->m_pause.store(true, std::memory_order_relaxed);
    done.store(1, std::memory_order_release);
    return true;
  }

  // Nothing to do: park. A run that began meanwhile has either cleared the
  // done flag already (seen below: go on at once) or clears the pause flag
  // after this store.
  worker->m_pause.store(true, std::memory_order_seq_cst);
  if (done.load(std::memory_order_seq_cst) == 0)
    worker->m_pause.store(false, std::memory_order_relaxed);
  return true;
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
