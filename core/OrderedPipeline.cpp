//===- OrderedPipeline.cpp - Jobs begun and ended in order on a pool ------===//
//
// The shared state of a run: a claim counter that hands out job numbers in
// order, and per slot the number (plus one) of the job last begun in it and
// of the job last worked on in it, each on a cache line of its own. Begin
// publishes its slot with a release store of the job's number; the worker
// that took the job spins until it sees it. Work publishes the same way, and
// the caller ends a job once it sees it done.
//
// The caller first begins every job it may (up to slots - 1 ahead of the
// oldest job not yet ended), then ends what is done, beginning the next job
// as soon as an end frees its slot, and only when neither is possible takes
// a begun job that no worker has taken, so the workers always find begun
// jobs while the caller works on one.
//
//===----------------------------------------------------------------------===//

#include "core/OrderedPipeline.h"

#include "core/MultiThreadedObListProcessor.h"
#include "core/ObListThreadSafeRead.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace {

/// Looks with pause hints only before a waiting thread starts yielding now
/// and then (more threads to run than cores).
constexpr unsigned kSpinsBeforeYield = 4096;
/// Pause hints between two yields after that.
constexpr unsigned kSpinsPerYield = 64;

/// A job number plus one (0: none yet) on a cache line of its own.
struct alignas(64) SSlotMark {
  std::atomic<size_t> job{0};
};

/// Waits, spinning, yielding after a while.
class CSpinWait {
public:
  void operator()() {
    CpuRelax();
    if (++m_spins > kSpinsBeforeYield && m_spins % kSpinsPerYield == 0)
      std::this_thread::yield();
  }
  void Reset() { m_spins = 0; }

private:
  unsigned m_spins = 0;
};

/// The state of one run.
struct SPipelineRun {
  COrderedPipeline::IJobs *jobs = nullptr;
  size_t count = 0;
  size_t slots = 0;
  std::unique_ptr<SSlotMark[]> begun;
  std::unique_ptr<SSlotMark[]> worked;
  alignas(64) std::atomic<size_t> claim{0};
  alignas(64) std::atomic<bool> abort{false};

  void WorkOn(size_t job) {
    const size_t slot = job % slots;
    jobs->Work(job, slot);
    worked[slot].job.store(job + 1, std::memory_order_release);
  }
  void Drive();
  void Help();
};

/// One share of a run: the caller's (share 0) or a helper's.
struct SPipelineShare : CObject {
  SPipelineRun *run = nullptr;
  bool drives = false;
};

/// Sets the abort flag when the driver leaves, also by an exception, so
/// that no helper waits for a job that will not begin.
struct SAbortOnExit {
  SPipelineRun &run;
  ~SAbortOnExit() { run.abort.store(true, std::memory_order_release); }
};

void SPipelineRun::Drive() {
  SAbortOnExit guard{*this};
  size_t next = 0, ended = 0, last = count;
  // An exception from Begin: raised once the jobs begun before have ended.
  std::exception_ptr failed;
  CSpinWait wait;
  while (ended < last) {
    bool progress = false;
    while (next < last && next + 1 < ended + slots) {
      try {
        jobs->Begin(next, next % slots);
      } catch (...) {
        failed = std::current_exception();
        last = next;
        break;
      }
      begun[next % slots].job.store(next + 1, std::memory_order_release);
      ++next;
      progress = true;
    }
    while (ended < next && worked[ended % slots].job.load(std::memory_order_acquire) == ended + 1) {
      jobs->End(ended, ended % slots);
      ++ended;
      progress = true;
      // A slot is free again: begin its job before ending more, as a worker
      // may be waiting for it.
      if (next < last && next + 1 < ended + slots)
        break;
    }
    if (progress) {
      wait.Reset();
      continue;
    }
    size_t free = claim.load(std::memory_order_relaxed);
    if (free < next && claim.compare_exchange_strong(free, free + 1, std::memory_order_acquire)) {
      WorkOn(free);
      wait.Reset();
      continue;
    }
    wait();
  }
  if (failed)
    std::rethrow_exception(failed);
}

void SPipelineRun::Help() {
  CSpinWait wait;
  for (;;) {
    const size_t job = claim.fetch_add(1, std::memory_order_acquire);
    if (job >= count)
      return;
    const SSlotMark &mark = begun[job % slots];
    wait.Reset();
    while (mark.job.load(std::memory_order_acquire) != job + 1) {
      if (abort.load(std::memory_order_acquire))
        return;
      wait();
    }
    WorkOn(job);
  }
}

} // namespace

void COrderedPipeline::Run(CMultiThreadedObListProcessor &pool, size_t count, size_t slots,
                           int threads, IJobs &jobs) {
  if (count == 0)
    return;
  SPipelineRun run;
  run.jobs = &jobs;
  run.count = count;
  run.slots = std::max<size_t>(slots, 2);
  run.begun = std::make_unique<SSlotMark[]>(run.slots);
  run.worked = std::make_unique<SSlotMark[]>(run.slots);
  threads = std::max(1, std::min(threads, pool.GetThreadCount()));
  if (threads == 1) {
    run.Drive();
    return;
  }
  std::vector<SPipelineShare> shares(static_cast<size_t>(threads));
  CObListThreadSafeRead list;
  for (size_t i = 0; i < shares.size(); ++i) {
    shares[i].run = &run;
    shares[i].drives = i == 0;
    list.AddTail(&shares[i]);
  }
  list.UpdateSnapshot();
  // The workers sit on processors 1 and up; the caller, busy the whole run,
  // takes processor 0 rather than share one of theirs.
  CScopedThreadPlacement placement(0);
  pool.ProcessInShares(&list, nullptr, kPassKind, threads);
}

void COrderedPipeline::ProcessShare(CObject *element) {
  auto *share = static_cast<SPipelineShare *>(element);
  if (share->drives)
    share->run->Drive();
  else
    share->run->Help();
}
