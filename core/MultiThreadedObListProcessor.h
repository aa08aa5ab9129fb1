//===- MultiThreadedObListProcessor.h - Worker pool over a list -*- C++ -*-===//
//
// CMultiThreadedObListProcessor hands the elements of one list to an
// IObjectProcessor on several threads at once: its worker threads and the
// calling thread, which is one of the workers. Elements are taken from the
// list's read snapshot through the list's shared next index, so each element
// goes to exactly one thread and no lock is taken per element; a run in
// shares instead gives every thread a fixed contiguous part of the list, and
// a balanced run lets a thread that is done with its part take over what the
// others have not begun. The first result that differs from the continue
// value stops the run and is returned.
//
// The process keeps three pools: one for the think passes, one for teaching
// neuron by neuron and one for teaching lesson chunks. A pool's user sizes
// it, sets its processor and continue value, starts its workers at the start
// of a run and stops them at the end; between two runs the workers spin
// watching for the next run for a short while and then sleep, and a caller
// waiting for its workers to finish a run does the same. The
// runs, the sizing and the starting and stopping of the workers are called
// by one thread at a time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "platform/Object.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class CObListThreadSafeRead;
class IObjectProcessor;

/// A pool of worker threads that processes the elements of one list.
class CMultiThreadedObListProcessor : public CObject {
  KV_DECLARE_DYNAMIC(CMultiThreadedObListProcessor)

public:
  /// A pool without workers (one thread: the caller), not running, no
  /// processor, continue value 0.
  CMultiThreadedObListProcessor();
  /// Stops the workers and deletes them.
  ~CMultiThreadedObListProcessor() override;

  CMultiThreadedObListProcessor(const CMultiThreadedObListProcessor &) = delete;
  CMultiThreadedObListProcessor &operator=(const CMultiThreadedObListProcessor &) = delete;

  /// Sizes the pool for \p threadCount threads, the caller included (values
  /// below 1 count as 1; 1 means no workers). Nothing happens when the pool
  /// has that size already. Otherwise the workers are stopped (the pool is
  /// then not running), missing workers are created and surplus ones deleted.
  /// Worker i runs on processor i + 1 where the system allows it
  /// (PlaceThreadOnProcessor); the calling thread is left where it runs.
  void SetThreadCount(int threadCount);
  /// The number of threads a run may use: the workers plus the caller.
  int GetThreadCount() const { return static_cast<int>(m_workers.size()) + 1; }

  /// Starts every idle worker (whose OnStart agrees) at \p priority and marks
  /// the pool running; nothing while it is running.
  void StartWorkers(int priority);
  /// Stops every worker (waking and joining its thread) and marks the pool
  /// not running; nothing while it is not running.
  void StopWorkers();
  /// Whether the workers have been started.
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  /// The runs handed to workers so far (runs on more than one thread).
  uint64_t GetHandOverCount() const { return m_handOvers.load(std::memory_order_relaxed); }
  /// The elements of the workers' shares of the runs in shares so far.
  uint64_t GetWorkerShareCount() const { return m_workerShares.load(std::memory_order_relaxed); }
  /// Of those, the elements the calling thread processed: a worker that did
  /// not take up a run in time leaves its share to the caller (see
  /// ProcessInShares and ProcessBalanced).
  uint64_t GetCallerTakenCount() const { return m_callerTaken.load(std::memory_order_relaxed); }
  /// The time every thread of the runs handed to workers spent in the runs'
  /// elements so far, added up over the threads, in nanoseconds: against
  /// the time the same work takes one thread, what sharing it out costs.
  uint64_t GetShareNanoseconds() const { return m_shareNanoseconds.load(std::memory_order_relaxed); }
  /// The time the pool's threads spent spinning so far, in nanoseconds: the
  /// caller waiting for workers and the workers watching for the next run,
  /// before they sleep. At most the processor time their waits took (a
  /// sleeping thread takes none).
  uint64_t GetWaitSpinNanoseconds() const;

  /// Makes \p processor the processor of the following runs (not owned).
  /// Takes the pool lock.
  void SetProcessor(IObjectProcessor *processor);
  IObjectProcessor *GetProcessor() const { return m_processor.load(std::memory_order_acquire); }
  /// Makes \p value the result meaning "go on" for the following runs.
  /// Takes the pool lock.
  void SetContinueValue(int64_t value);
  int64_t GetContinueValue() const { return m_continueValue.load(std::memory_order_acquire); }
  /// The pool lock: guards the run result and the stop decision; users set
  /// the processor and the continue value under it.
  CCriticalSection &GetLock() { return m_lock; }

  /// Processes the snapshot of \p list: calls the processor's ProcessObject
  /// (element, \p collected, \p kind) for its elements until one returns a
  /// value other than the continue value. Returns that first value, else the
  /// continue value. An absent or empty snapshot, or no processor, returns
  /// the continue value at once without touching the workers.
  ///
  /// The run uses \p threadCount threads (values below 1: the pool's count;
  /// never more than the pool's count nor than the list has elements). With
  /// one thread the caller processes the elements in order and stops at the
  /// first stopping result or at an empty slot. With more it starts the
  /// workers when they are not running, wakes as many as needed and takes
  /// elements itself; an element once taken is processed even when another
  /// thread stops the run meanwhile. A woken worker that has not taken up the
  /// run some microseconds after the caller ran out of elements is left out
  /// of it. Process returns only when every worker that took up the run has
  /// finished, so runs never overlap.
  ///
  /// An exception that ProcessObject raises on any thread stops the run like
  /// a stopping result; once every woken worker has finished, Process raises
  /// the first such exception in the calling thread.
  int64_t Process(CObListThreadSafeRead *list, CGraphObjList *collected, int64_t kind,
                  int threadCount);

  /// Processes the snapshot of \p list like Process, but in fixed shares:
  /// with n threads the snapshot is cut into n contiguous shares of nearly
  /// equal length (the first count % n shares hold one element more); the
  /// calling thread processes share 0 and worker i share i + 1, each in list
  /// order. A thread thus gets the same elements in every run over the same
  /// list on the same number of threads, and the data they touch stays in
  /// the cache of the core it runs on. Results, empty slots, stopping and
  /// exceptions as in Process: a stopping result ends every share before its
  /// next element.
  int64_t ProcessInShares(CObListThreadSafeRead *list, CGraphObjList *collected, int64_t kind,
                          int threadCount);

  /// Processes the snapshot of \p list in the shares of ProcessInShares,
  /// each thread beginning with its own share in list order; a thread that
  /// has finished its share goes on with the elements not yet taken of the
  /// other shares, taking each share's elements in list order. Every element
  /// is still processed exactly once, but not always by the share's thread:
  /// for elements whose processing does not depend on the thread. A thread
  /// the system runs late, or slower than the others, so holds up the run
  /// only with the element in its hands: the caller, done with every share,
  /// withdraws the run from the workers that have not taken it up without
  /// waiting for them. Results, empty slots, stopping and exceptions as in
  /// ProcessInShares.
  int64_t ProcessBalanced(CObListThreadSafeRead *list, CGraphObjList *collected, int64_t kind,
                          int threadCount);

private:
  /// A worker's finished flag on a cache line of its own, with the time the
  /// worker spent watching for runs.
  struct alignas(64) SDoneFlag {
    /// kRunOffered while the worker may join the current run, kRunJoined
    /// while it works on it, else kRunFinished. 32 bits: the caller sleeps
    /// on it (an atomic wait).
    std::atomic<uint32_t> m_done{1};
    /// Nanoseconds the worker spun watching for a run (its own only).
    std::atomic<uint64_t> m_spinNanoseconds{0};
    void AddSpin(std::chrono::steady_clock::duration spun) {
      m_spinNanoseconds.fetch_add(uint64_t(std::chrono::nanoseconds(spun).count()),
                                  std::memory_order_relaxed);
    }
  };
  /// Values of SDoneFlag::m_done.
  static constexpr uint32_t kRunOffered = 0;
  static constexpr uint32_t kRunFinished = 1;
  static constexpr uint32_t kRunJoined = 2;

  /// The workers' unit of work (the callback of every worker).
  static bool WorkerStep(CWorkerThread *worker);
  /// Watches \p flag for a new run for a short while, with pause hints.
  /// \returns true when a run came or a stop was requested, false when the
  /// watch timed out.
  static bool WatchForRun(SDoneFlag &flag, const CWorkerThread &worker);
  /// The caller sleeps until the worker of \p done, which joined the run,
  /// has finished it (or a spurious wake-up).
  void SleepUntilFinished(std::atomic<uint32_t> &done);
  /// How a run hands out its elements.
  enum EShareMode : uint8_t {
    SM_TAKE,     ///< Process: from the list's shared next index
    SM_SHARES,   ///< ProcessInShares: fixed shares
    SM_BALANCED, ///< ProcessBalanced: shares, the rest taken by whoever is done
  };
  /// Process, ProcessInShares and ProcessBalanced.
  int64_t Run(CObListThreadSafeRead *list, CGraphObjList *collected, int64_t kind,
              int threadCount, EShareMode mode);
  /// Processes the single-threaded way: the caller alone, in list order.
  int64_t ProcessInOrder(const CObListThreadSafeRead &list, IObjectProcessor &processor,
                         CGraphObjList *collected, int64_t kind, int64_t continueValue);
  /// Takes elements from the current list and processes them until the run
  /// is stopped or nothing is left; run by the caller and the woken workers.
  void TakeAndProcess();
  /// Processes share \p share of a run in shares until the run is stopped;
  /// in a balanced run then what is left of the other shares.
  void ProcessShare(int share);
  /// Processes the elements not yet taken of share \p share of a balanced
  /// run, counting those of the caller (\p callerTakes) in \p taken.
  /// \returns false when the run was stopped.
  bool TakeFromShare(int share, bool callerTakes, uint64_t &taken);
  /// TakeAndProcess, or ProcessShare(\p share) in a run in shares, that
  /// turns an exception into a stop of the run and keeps the first exception
  /// for Process to raise.
  void TakeAndProcessGuarded(int share);
  /// Records a stopping result: the first one becomes the run result; the
  /// run stops.
  void RecordStop(int64_t result);
  /// Processes one element of a run. \returns false, and ends the run, for
  /// an empty slot (the end of the snapshot).
  bool ProcessElement(CObject *element, IObjectProcessor &processor, CGraphObjList *collected,
                      int64_t kind, int64_t continueValue);
  /// Withdraws the run from the first \p count workers that have not joined
  /// it yet (doing their shares of a run in shares in the calling thread),
  /// then waits until the others have finished: a short while with pause
  /// hints, then asleep.
  void WithdrawOrWaitForWorkers(int count);
  /// Stops every worker that has a thread, whether or not the pool runs.
  void StopAllWorkers();

  std::vector<std::unique_ptr<CWorkerThread>> m_workers;
  /// One per worker; null until the pool is sized.
  std::unique_ptr<SDoneFlag[]> m_doneFlags;
  /// A balanced run's next element of one share, on a cache line of its own.
  struct alignas(64) SShareCursor {
    std::atomic<int32_t> m_next{0};
  };
  /// One per thread (share) of a balanced run; null until the pool is sized.
  std::unique_ptr<SShareCursor[]> m_cursors;
  bool m_sized = false;

  std::atomic<IObjectProcessor *> m_processor{nullptr};
  std::atomic<uint64_t> m_handOvers{0};
  std::atomic<uint64_t> m_workerShares{0};
  std::atomic<uint64_t> m_callerTaken{0};
  std::atomic<uint64_t> m_shareNanoseconds{0};
  std::atomic<int64_t> m_continueValue{0};
  std::atomic<bool> m_running{false};

  // The current run, set by Process before it wakes the workers.
  CObListThreadSafeRead *m_currentList = nullptr;
  CGraphObjList *m_collectedList = nullptr;
  int64_t m_kindValue = 0;
  IObjectProcessor *m_runProcessor = nullptr;
  int64_t m_runContinueValue = 0;
  /// How many indices a thread takes at once.
  int32_t m_grain = 1;
  /// How the current run hands out its elements.
  EShareMode m_mode = SM_TAKE;
  /// The number of shares of a run in shares.
  int32_t m_shareCount = 1;
  /// The first result that differed from the continue value, else the
  /// continue value. Written under the pool lock.
  int64_t m_runResult = 0;
  /// The first exception of the run, raised by Process. Written under the
  /// pool lock.
  std::exception_ptr m_runError;

  CCriticalSection m_lock;
  /// Bits of m_stop.
  static constexpr uint8_t kNoMoreIndices = 1; ///< no further index is to be taken
  static constexpr uint8_t kRunStopped = 2;    ///< a stopping result or an empty slot came
  /// The stop flag: 0 while the run goes on, else kNoMoreIndices, possibly
  /// with kRunStopped. Read by every thread for every element, so it sits on
  /// a cache line of its own.
  alignas(64) std::atomic<uint8_t> m_stop{kNoMoreIndices};
  /// Set while the caller sleeps in SleepUntilFinished; on a cache line of
  /// its own.
  alignas(64) std::atomic<bool> m_callerAsleep{false};
  /// Nanoseconds the caller spun waiting for workers.
  std::atomic<uint64_t> m_waitSpinNanoseconds{0};
};

/// The pool of the think passes (the net is its processor).
CMultiThreadedObListProcessor &GetThinkLayerPool();
/// The pool that teaches the neurons of one layer list (a teacher is its
/// processor).
CMultiThreadedObListProcessor &GetTeachNeuronPool();
/// The pool that teaches lesson chunks (the teacher manager is its processor).
CMultiThreadedObListProcessor &GetLessonPool();
