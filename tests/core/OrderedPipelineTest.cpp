#include "core/OrderedPipeline.h"

#include "core/MultiThreadedObListProcessor.h"
#include "core/ObjectProcessor.h"
#include "platform/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

/// 0, computed from \p value so that the work that made it stays.
size_t DependOn(size_t value) {
  asm volatile("" : : "r"(value));
  return 0;
}

/// Hands the pipeline's shares of a pool run to the pipeline.
class CPipelineProcessor : public IObjectProcessor {
public:
  int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t kind) override {
    if (kind == COrderedPipeline::kPassKind)
      COrderedPipeline::ProcessShare(element);
    return 0;
  }
};

/// A pool of \p threads threads whose processor runs pipeline shares.
struct SPipelinePool {
  CPipelineProcessor processor;
  CMultiThreadedObListProcessor pool;
  explicit SPipelinePool(int threads) {
    pool.SetThreadCount(threads);
    pool.SetProcessor(&processor);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
  }
  ~SPipelinePool() { pool.StopWorkers(); }
};

/// Jobs that record where and in which order their steps ran: Begin writes
/// the job's number into its slot, Work squares it into the slot's result,
/// End checks that its own slot and the one of the job before still hold
/// what their jobs left, and may throw at one job.
class CRecordingJobs : public COrderedPipeline::IJobs {
public:
  CRecordingJobs(size_t slots, std::thread::id caller) : m_slots(slots), m_caller(caller) {}

  void Begin(size_t job, size_t slot) override {
    if (std::this_thread::get_id() != m_caller)
      m_wrongThread = true;
    if (job == m_beginThrowAt)
      throw std::runtime_error("begin " + std::to_string(job));
    if (job != m_begun++)
      m_outOfOrder = true;
    m_slots[slot].job = job;
  }
  void Work(size_t job, size_t slot) noexcept override {
    SSlot &s = m_slots[slot];
    if (s.job != job)
      m_workBeforeBegin = true;
    // Some work, so that several jobs are in hand at once.
    size_t value = job;
    for (int i = 0; i < 2000; ++i)
      value = value * 2862933555777941757ULL + 3037000493ULL;
    s.result = job * job + DependOn(value);
    if (std::this_thread::get_id() != m_caller)
      m_workedElsewhere = true;
    else if (m_callerAwaitsWorkers)
      AwaitWorkers();
  }
  void End(size_t job, size_t slot) override {
    if (std::this_thread::get_id() != m_caller)
      m_wrongThread = true;
    if (job != m_ended++)
      m_outOfOrder = true;
    if (m_slots[slot].job != job || m_slots[slot].result != job * job)
      m_slotLost = true;
    if (job > 0) {
      const SSlot &before = m_slots[(job - 1) % m_slots.size()];
      if (before.job != job - 1 || before.result != (job - 1) * (job - 1))
        m_slotLost = true;
    }
    if (job == m_throwAt)
      throw std::runtime_error("end " + std::to_string(job));
  }

  /// Holds the caller until a worker has worked on a job (60 s at most).
  void AwaitWorkers() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_workedElsewhere.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }

  struct SSlot {
    size_t job = ~size_t(0);
    size_t result = ~size_t(0);
  };
  std::vector<SSlot> m_slots;
  std::thread::id m_caller;
  size_t m_begun = 0, m_ended = 0;
  size_t m_throwAt = ~size_t(0), m_beginThrowAt = ~size_t(0);
  bool m_wrongThread = false, m_outOfOrder = false, m_slotLost = false;
  bool m_callerAwaitsWorkers = false;
  std::atomic<bool> m_workBeforeBegin{false}, m_workedElsewhere{false};
};

TEST(OrderedPipeline, BeginsAndEndsInOrderOnTheCallerAndWorksAnywhere) {
  struct SCase {
    int threads;
    size_t slots;
    size_t jobs;
  };
  const SCase cases[] = {{1, 2, 5}, {2, 2, 40}, {2, 5, 40}, {3, 7, 101}, {4, 9, 300},
                         {8, 17, 300}, {8, 3, 50}, {4, 9, 1}, {4, 9, 0}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.slots) +
                 " slots, " + std::to_string(c.jobs) + " jobs");
    SPipelinePool pool(c.threads);
    CRecordingJobs jobs(c.slots, std::this_thread::get_id());
    COrderedPipeline::Run(pool.pool, c.jobs, c.slots, c.threads, jobs);
    EXPECT_EQ(jobs.m_begun, c.jobs);
    EXPECT_EQ(jobs.m_ended, c.jobs);
    EXPECT_FALSE(jobs.m_wrongThread);
    EXPECT_FALSE(jobs.m_outOfOrder);
    EXPECT_FALSE(jobs.m_slotLost);
    EXPECT_FALSE(jobs.m_workBeforeBegin.load());
  }
}

TEST(OrderedPipeline, WorkRunsOnThePoolsThreads) {
  // The caller begins every job its slots allow before it works on one, and
  // then takes only a begun job nobody has taken, so begun jobs are left for
  // the workers whenever it works. Its work here holds it until a worker has
  // worked on a job: the run only ends in time if the workers take part,
  // however the system happens to schedule the threads (one core included).
  SPipelinePool pool(4);
  CRecordingJobs jobs(9, std::this_thread::get_id());
  jobs.m_callerAwaitsWorkers = true;
  COrderedPipeline::Run(pool.pool, 400, 9, 4, jobs);
  EXPECT_TRUE(jobs.m_workedElsewhere.load()) << "no worker took a job within 60 s";
  EXPECT_EQ(jobs.m_ended, 400u);
}

TEST(OrderedPipeline, AnExceptionFromBeginReachesTheCallerAfterTheJobsBefore) {
  SPipelinePool pool(4);
  CRecordingJobs jobs(9, std::this_thread::get_id());
  jobs.m_beginThrowAt = 64;
  EXPECT_THROW(COrderedPipeline::Run(pool.pool, 200, 9, 4, jobs), std::runtime_error);
  EXPECT_EQ(jobs.m_begun, 64u);
  EXPECT_EQ(jobs.m_ended, 64u);
  EXPECT_FALSE(jobs.m_slotLost);
  CRecordingJobs next(9, std::this_thread::get_id());
  COrderedPipeline::Run(pool.pool, 50, 9, 4, next);
  EXPECT_EQ(next.m_ended, 50u);
}

TEST(OrderedPipeline, AnExceptionFromEndStopsTheRunAndReachesTheCaller) {
  SPipelinePool pool(4);
  CRecordingJobs jobs(9, std::this_thread::get_id());
  jobs.m_throwAt = 37;
  EXPECT_THROW(COrderedPipeline::Run(pool.pool, 200, 9, 4, jobs), std::runtime_error);
  // Nothing ended after the throw, and nothing began more than a slot round
  // ahead of it.
  EXPECT_EQ(jobs.m_ended, 38u);
  EXPECT_LE(jobs.m_begun, 38u + 9u);
  // The pool runs the next pipeline as usual.
  CRecordingJobs next(9, std::this_thread::get_id());
  COrderedPipeline::Run(pool.pool, 100, 9, 4, next);
  EXPECT_EQ(next.m_ended, 100u);
  EXPECT_FALSE(next.m_slotLost);
}

} // namespace
