// Tests of the read snapshot of CObListThreadSafeRead and of the worker pool
// CMultiThreadedObListProcessor: every element once per pass on 1..8 threads,
// stopping results, the thread count rules, starting and stopping.

#include "core/MultiThreadedObListProcessor.h"
#include "core/ObListThreadSafeRead.h"
#include "core/ObjectProcessor.h"
#include "platform/Exceptions.h"

#include "support/ThreadProcessors.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// A list element that knows its position.
class CItem : public CObject {
public:
  explicit CItem(int index) : m_index(index) {}
  int m_index;
};

/// A list of \p count items that owns them.
struct SItemList {
  explicit SItemList(int count) {
    for (int i = 0; i < count; ++i) {
      items.push_back(std::make_unique<CItem>(i));
      list.AddTail(items.back().get());
    }
    list.UpdateSnapshot();
  }
  std::vector<std::unique_ptr<CItem>> items;
  CObListThreadSafeRead list;
};

/// Counts how often each element was processed, with which arguments and on
/// which threads; answers a stopping value for chosen elements.
class CCountingProcessor : public IObjectProcessor {
public:
  explicit CCountingProcessor(int count) : m_counts(static_cast<size_t>(count)) {}

  int64_t ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) override {
    const int index = static_cast<CItem *>(element)->m_index;
    m_counts[static_cast<size_t>(index)].fetch_add(1, std::memory_order_relaxed);
    if (collected != m_expectedCollected || kind != m_expectedKind)
      m_badArguments.fetch_add(1, std::memory_order_relaxed);
    if (m_record) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_threads.insert(std::this_thread::get_id());
      m_order.push_back(index);
    }
    for (const auto &[stopIndex, value] : m_stops)
      if (index == stopIndex)
        return value;
    return m_continueValue;
  }

  int Count(int index) const { return m_counts[static_cast<size_t>(index)].load(); }

  std::vector<std::atomic<int>> m_counts;
  std::atomic<int> m_badArguments{0};
  /// Note the threads and the order of the elements (takes a lock).
  bool m_record = true;
  std::mutex m_mutex;
  std::set<std::thread::id> m_threads;
  std::vector<int> m_order;
  CGraphObjList *m_expectedCollected = nullptr;
  int64_t m_expectedKind = 0;
  int64_t m_continueValue = 0;
  /// (element index, result) pairs that stop the run.
  std::vector<std::pair<int, int64_t>> m_stops;
};

/// A pool sized for a test and stopped after it.
class WorkerPoolTest : public ::testing::Test {
protected:
  void TearDown() override { m_pool.StopWorkers(); }

  CMultiThreadedObListProcessor m_pool;
};

} // namespace

//===----------------------------------------------------------------------===//
// The list and its snapshot
//===----------------------------------------------------------------------===//

TEST(ObListThreadSafeRead, SnapshotCapacityIsTheNextBlockAboveTheCount) {
  struct SCase {
    int count;
    int32_t capacity;
  };
  const SCase cases[] = {{0, 256}, {1, 256}, {255, 256}, {256, 512}, {257, 512}, {600, 768}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.count);
    SItemList items(c.count);
    EXPECT_EQ(items.list.GetSnapshotCount(), c.count);
    EXPECT_EQ(items.list.GetSnapshotCapacity(), c.capacity);
    for (int i = 0; i < c.count; ++i)
      ASSERT_EQ(items.list.GetSnapshot()[i], items.items[size_t(i)].get());
    for (int i = c.count; i < c.capacity; ++i)
      ASSERT_EQ(items.list.GetSnapshot()[i], nullptr);
  }
}

TEST(ObListThreadSafeRead, NewListHasAnEmptySnapshotOf256Slots) {
  CObListThreadSafeRead list;
  EXPECT_EQ(list.GetSnapshotCount(), 0);
  EXPECT_EQ(list.GetSnapshotCapacity(), 256);
  EXPECT_EQ(list.GetNextIndex(), 0);
}

TEST(ObListThreadSafeRead, SnapshotShrinksAndIgnoresLaterChanges) {
  SItemList items(600);
  items.list.TakeNextIndices(5);
  EXPECT_EQ(items.list.GetNextIndex(), 5);

  // Changes after the snapshot are not seen until the next update.
  items.list.RemoveAll();
  items.list.AddTail(items.items[7].get());
  EXPECT_EQ(items.list.GetSnapshotCount(), 600);
  EXPECT_EQ(items.list.GetSnapshot()[0], items.items[0].get());

  items.list.UpdateSnapshot();
  EXPECT_EQ(items.list.GetNextIndex(), 0);
  EXPECT_EQ(items.list.GetSnapshotCount(), 1);
  EXPECT_EQ(items.list.GetSnapshotCapacity(), 256);
  EXPECT_EQ(items.list.GetSnapshot()[0], items.items[7].get());
  EXPECT_EQ(items.list.GetSnapshot()[1], nullptr) << "stale slots are cleared";
}

TEST(ObListThreadSafeRead, ListOperationsKeepTheOrder) {
  SItemList items(4);
  CObListThreadSafeRead &list = items.list;
  CItem extra(99);
  list.AddHead(&extra);
  list.InsertAt(3, &extra);
  ASSERT_EQ(list.GetCount(), 6u);
  EXPECT_EQ(list.GetHead(), &extra);
  EXPECT_EQ(list.GetAt(3), &extra);
  EXPECT_EQ(list.GetTail(), items.items[3].get());
  EXPECT_EQ(list.Find(&extra), 0);
  EXPECT_TRUE(list.Remove(&extra));
  EXPECT_EQ(list.Find(&extra), 2);
  list.RemoveAt(2);
  EXPECT_EQ(list.Find(&extra), -1);
  EXPECT_FALSE(list.Remove(&extra));
  std::vector<CObject *> expected;
  for (auto &item : items.items)
    expected.push_back(item.get());
  EXPECT_EQ(list.GetElements(), expected);

  EXPECT_THROW(list.InsertAt(5, &extra), CInvalidArgException);
  EXPECT_THROW(list.RemoveAt(4), CInvalidArgException);
  EXPECT_EQ(list.GetCount(), 4u);
}

//===----------------------------------------------------------------------===//
// Processing
//===----------------------------------------------------------------------===//

TEST_F(WorkerPoolTest, EveryElementOncePerPassOnOneToEightThreads) {
  constexpr int kCount = 200;
  constexpr int kPasses = 60;
  SItemList items(kCount);
  CGraphObjList collected;
  for (int threads = 1; threads <= 8; ++threads) {
    SCOPED_TRACE(threads);
    CCountingProcessor processor(kCount);
    processor.m_record = false;
    processor.m_expectedCollected = &collected;
    m_pool.SetThreadCount(threads);
    EXPECT_EQ(m_pool.GetThreadCount(), threads);
    m_pool.SetProcessor(&processor);
    m_pool.StartWorkers(kThreadPriorityHighest);
    for (int pass = 1; pass <= kPasses; ++pass) {
      processor.m_expectedKind = pass;
      ASSERT_EQ(m_pool.Process(&items.list, &collected, pass, 0), 0);
      // The run is over: no thread processes anything of this pass later.
      for (int i = 0; i < kCount; i += 37)
        ASSERT_EQ(processor.Count(i), pass) << "element " << i;
    }
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(processor.Count(i), kPasses) << "element " << i;
    EXPECT_EQ(processor.m_badArguments, 0);
  }
}

TEST_F(WorkerPoolTest, WokenWorkersTakeElements) {
  // The thread that gets the first element waits until another thread has
  // processed an element: that can only happen when the run really has
  // several threads.
  class CWaitingProcessor : public IObjectProcessor {
  public:
    int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
      const std::thread::id self = std::this_thread::get_id();
      if (static_cast<CItem *>(element)->m_index != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.insert(self);
        return 0;
      }
      const auto deadline = std::chrono::steady_clock::now() + 2s;
      while (std::chrono::steady_clock::now() < deadline) {
        {
          std::lock_guard<std::mutex> lock(m_mutex);
          if (m_threads.size() > 1 || (m_threads.size() == 1 && !m_threads.count(self)))
            return 0;
        }
        std::this_thread::yield();
      }
      return 1;
    }
    std::mutex m_mutex;
    std::set<std::thread::id> m_threads;
  };
  SItemList items(64);
  for (int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    m_pool.SetThreadCount(threads);
    for (int round = 0; round < 5; ++round) {
      CWaitingProcessor processor;
      m_pool.SetProcessor(&processor);
      EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 0), 0);
      EXPECT_TRUE(m_pool.IsRunning()) << "Process starts the workers";
    }
  }
}

TEST_F(WorkerPoolTest, FirstStoppingResultEndsASingleThreadedRun) {
  SItemList items(50);
  CCountingProcessor processor(50);
  processor.m_stops = {{20, 7}, {30, 9}};
  m_pool.SetThreadCount(1);
  m_pool.SetProcessor(&processor);
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 0), 7);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(processor.Count(i), i <= 20 ? 1 : 0) << i;
  EXPECT_FALSE(m_pool.IsRunning()) << "one thread needs no workers";
}

TEST_F(WorkerPoolTest, StoppingResultEndsAMultiThreadedRun) {
  constexpr int kCount = 2000;
  SItemList items(kCount);
  m_pool.SetThreadCount(4);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    CCountingProcessor processor(kCount);
    processor.m_stops = {{100, 5}};
    m_pool.SetProcessor(&processor);
    ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 4), 5);
    int processed = 0;
    for (int i = 0; i < kCount; ++i) {
      ASSERT_LE(processor.Count(i), 1) << i;
      processed += processor.Count(i);
    }
    EXPECT_EQ(processor.Count(100), 1);
    EXPECT_LT(processed, kCount) << "the run ended early";

    // The next run starts afresh.
    CCountingProcessor next(kCount);
    m_pool.SetProcessor(&next);
    ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 4), 0);
    for (int i = 0; i < kCount; i += 97)
      ASSERT_EQ(next.Count(i), 1);
  }
}

TEST_F(WorkerPoolTest, OneOfSeveralStoppingResultsIsReturned) {
  constexpr int kCount = 400;
  SItemList items(kCount);
  m_pool.SetThreadCount(8);
  CCountingProcessor processor(kCount);
  for (int i = 0; i < kCount; i += 10)
    processor.m_stops.emplace_back(i, 1000 + i);
  m_pool.SetProcessor(&processor);
  for (int round = 0; round < 30; ++round) {
    int64_t result = m_pool.Process(&items.list, nullptr, 0, 0);
    ASSERT_GE(result, 1000);
    ASSERT_EQ(result % 10, 0);
    ASSERT_GE(processor.Count(int(result - 1000)), 1)
        << "the result comes from an element that was processed";
  }
}

TEST_F(WorkerPoolTest, ContinueValueIsTheUsersChoice) {
  SItemList items(100);
  CCountingProcessor processor(100);
  processor.m_continueValue = -3;
  processor.m_stops = {{60, 0}};
  m_pool.SetThreadCount(3);
  m_pool.SetProcessor(&processor);
  m_pool.SetContinueValue(-3);
  EXPECT_EQ(m_pool.GetContinueValue(), -3);
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 1), 0);
  EXPECT_EQ(processor.Count(61), 0);
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 3), 0);
  processor.m_stops.clear();
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 3), -3);
}

TEST_F(WorkerPoolTest, OneThreadRunsInTheCallersThreadInOrderUpToAnEmptySlot) {
  SItemList items(10);
  items.list.InsertAt(6, nullptr);
  items.list.UpdateSnapshot();
  CCountingProcessor processor(10);
  m_pool.SetThreadCount(4);
  m_pool.SetProcessor(&processor);
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 1), 0);
  EXPECT_EQ(processor.m_order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(processor.m_threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_FALSE(m_pool.IsRunning());

  // On several threads the empty slot ends the run as well; elements other
  // threads had taken by then are still processed, none twice.
  for (int round = 2; round <= 30; ++round) {
    ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 4), 0);
    for (int i = 0; i < 10; ++i)
      ASSERT_LE(processor.Count(i), round);
  }
}

TEST_F(WorkerPoolTest, NothingToProcessLeavesTheWorkersAlone) {
  SItemList empty(0);
  SItemList items(5);
  CCountingProcessor processor(5);
  m_pool.SetThreadCount(4);
  m_pool.SetContinueValue(11);
  m_pool.SetProcessor(&processor);
  EXPECT_EQ(m_pool.Process(nullptr, nullptr, 0, 0), 11);
  EXPECT_EQ(m_pool.Process(&empty.list, nullptr, 0, 0), 11);
  EXPECT_FALSE(m_pool.IsRunning());

  // A list whose snapshot is out of date is processed as the snapshot says.
  CObListThreadSafeRead stale;
  stale.AddTail(items.items[0].get());
  EXPECT_EQ(m_pool.Process(&stale, nullptr, 0, 0), 11);
  EXPECT_EQ(processor.Count(0), 0);

  m_pool.SetProcessor(nullptr);
  EXPECT_EQ(m_pool.Process(&items.list, nullptr, 0, 0), 11);
  EXPECT_FALSE(m_pool.IsRunning());
}

TEST_F(WorkerPoolTest, RequestedThreadsAreLimitedToThePool) {
  SItemList items(500);
  CCountingProcessor processor(500);
  m_pool.SetThreadCount(2);
  m_pool.SetProcessor(&processor);
  for (int pass = 1; pass <= 20; ++pass)
    ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 64), 0);
  EXPECT_LE(processor.m_threads.size(), 2u);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(processor.Count(i), 20);
}

TEST_F(WorkerPoolTest, ResizingAndRestartingKeepsProcessingCorrect) {
  SItemList items(257);
  CCountingProcessor processor(257);
  m_pool.SetProcessor(&processor);
  const int sizes[] = {3, 3, 8, 1, 5, 2, 6};
  int passes = 0;
  for (int size : sizes) {
    m_pool.SetThreadCount(size);
    EXPECT_EQ(m_pool.GetThreadCount(), size);
    m_pool.StartWorkers(kThreadPriorityNormal);
    EXPECT_TRUE(m_pool.IsRunning());
    for (int i = 0; i < 10; ++i, ++passes)
      ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 0), 0);
    m_pool.StopWorkers();
    EXPECT_FALSE(m_pool.IsRunning());
    ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, 0), 0) << "Process starts them again";
    ++passes;
  }
  for (int i = 0; i < 257; ++i)
    ASSERT_EQ(processor.Count(i), passes);
  m_pool.SetThreadCount(0);
  EXPECT_EQ(m_pool.GetThreadCount(), 1);
}

TEST_F(WorkerPoolTest, SettingTheSameCountKeepsTheWorkersRunning) {
  m_pool.SetThreadCount(3);
  m_pool.StartWorkers(kThreadPriorityNormal);
  m_pool.SetThreadCount(3);
  EXPECT_TRUE(m_pool.IsRunning());
  m_pool.SetThreadCount(2);
  EXPECT_FALSE(m_pool.IsRunning()) << "resizing stops the workers";
}

TEST_F(WorkerPoolTest, ExceptionOfAnyThreadReachesTheCallerAfterTheRun) {
  // Elements from 40 on throw; whichever thread meets one first, the run
  // ends, every worker finishes, and the caller gets the exception.
  class CThrowingProcessor : public IObjectProcessor {
  public:
    int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
      m_calls.fetch_add(1);
      if (static_cast<CItem *>(element)->m_index >= 40)
        throw CInvalidArgException("bad element");
      return 0;
    }
    std::atomic<int> m_calls{0};
  };
  SItemList items(1000);
  CThrowingProcessor thrower;
  CCountingProcessor counter(1000);
  m_pool.SetThreadCount(4);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    for (int round = 0; round < 10; ++round) {
      m_pool.SetProcessor(&thrower);
      EXPECT_THROW(m_pool.Process(&items.list, nullptr, 0, threads), CInvalidArgException);
      // The pool is usable again at once.
      m_pool.SetProcessor(&counter);
      ASSERT_EQ(m_pool.Process(&items.list, nullptr, 0, threads), 0);
    }
  }
  EXPECT_LT(thrower.m_calls, 20 * 1000);
  for (int i = 0; i < 1000; i += 50)
    EXPECT_EQ(counter.Count(i), 20);
}

//===----------------------------------------------------------------------===//
// Runs in shares
//===----------------------------------------------------------------------===//

namespace {
/// Notes which thread processed each element, and in which order.
class CShareRecorder : public IObjectProcessor {
public:
  explicit CShareRecorder(int count) : m_threads(size_t(count)), m_sequence(size_t(count)) {}

  int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
    const auto index = size_t(static_cast<CItem *>(element)->m_index);
    m_threads[index] = std::this_thread::get_id();
    m_sequence[index] = m_next.fetch_add(1);
    m_calls.fetch_add(1);
    return 0;
  }

  std::vector<std::thread::id> m_threads;
  std::vector<int> m_sequence; ///< global processing order
  std::atomic<int> m_next{0};
  std::atomic<int> m_calls{0};
};
} // namespace

TEST_F(WorkerPoolTest, SharesAreContiguousAndKeptByTheirThreads) {
  // Share s of n holds the elements [count * s / n, count * (s + 1) / n); one
  // thread works it off in list order. The caller does share 0, and the
  // share of a worker that did not take up the run in time (here provoked by
  // pauses long enough for the workers to fall asleep); otherwise a share
  // stays with its worker from run to run.
  const std::thread::id caller = std::this_thread::get_id();
  for (int count : {3, 8, 101}) {
    SItemList items(count);
    for (int threads : {1, 2, 3, 4, 8}) {
      SCOPED_TRACE("count " + std::to_string(count) + ", threads " + std::to_string(threads));
      m_pool.SetThreadCount(threads);
      const int shares = std::min(threads, count);
      std::vector<std::set<std::thread::id>> owners{size_t(shares)};
      for (int run = 0; run < 20; ++run) {
        if (run % 5 == 4)
          std::this_thread::sleep_for(2ms);
        CShareRecorder recorder(count);
        m_pool.SetProcessor(&recorder);
        ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, threads), 0);
        ASSERT_EQ(recorder.m_calls, count);
        for (int s = 0; s < shares; ++s) {
          const int first = count * s / shares, last = count * (s + 1) / shares;
          for (int i = first; i < last; ++i) {
            ASSERT_EQ(recorder.m_threads[size_t(i)], recorder.m_threads[size_t(first)]) << i;
            if (i > first) {
              ASSERT_GT(recorder.m_sequence[size_t(i)], recorder.m_sequence[size_t(i - 1)]) << i;
            }
          }
          if (first < last)
            owners[size_t(s)].insert(recorder.m_threads[size_t(first)]);
        }
      }
      EXPECT_EQ(owners[0], std::set<std::thread::id>{caller});
      for (int s = 1; s < shares; ++s) {
        owners[size_t(s)].erase(caller);
        EXPECT_LE(owners[size_t(s)].size(), 1u) << "share " << s << " moved between workers";
        for (int t = 1; t < s; ++t)
          EXPECT_TRUE(owners[size_t(s)].empty() || owners[size_t(s)] != owners[size_t(t)])
              << "shares " << t << " and " << s << " on one worker";
      }
    }
  }
}

namespace {
/// Notes, per element of a balanced run, its thread and when it was taken;
/// the elements of one share hold their thread up for a while.
class CBalanceRecorder : public IObjectProcessor {
public:
  CBalanceRecorder(int count, int slowFirst, int slowEnd)
      : m_threads(size_t(count)), m_sequence(size_t(count)), m_slowFirst(slowFirst),
        m_slowEnd(slowEnd) {}

  int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
    const auto index = static_cast<CItem *>(element)->m_index;
    const std::thread::id self = std::this_thread::get_id();
    m_threads[size_t(index)] = self;
    m_sequence[size_t(index)] = m_next.fetch_add(1);
    m_calls.fetch_add(1);
    if (index < m_slowFirst || index >= m_slowEnd)
      return 0;
    bool first;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      first = m_slowThreads.empty();
      m_slowThreads.insert(self);
    }
    if (!first) {
      std::this_thread::sleep_for(2ms);
      return 0;
    }
    // The first slow element holds its thread until another thread has
    // taken one of the share too (10 s at most), however late the system
    // runs the other threads.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_slowThreads.size() > 1)
          break;
      }
      std::this_thread::sleep_for(100us);
    }
    return 0;
  }

  std::vector<std::thread::id> m_threads;
  std::vector<int> m_sequence;
  std::atomic<int> m_next{0};
  std::atomic<int> m_calls{0};
  const int m_slowFirst, m_slowEnd;
  std::mutex m_mutex;
  std::set<std::thread::id> m_slowThreads;
};
} // namespace

TEST_F(WorkerPoolTest, BalancedRunsTakeOverWhatASlowShareHasNotBegun) {
  // Four shares of 10; every element of share 1 takes 2 ms, the first one
  // taken until another thread takes one too. Each element is processed
  // once, a thread's elements of one share in list order; the other
  // threads, done with their shares, take over most of share 1.
  constexpr int kCount = 40, kThreads = 4;
  SItemList items(kCount);
  m_pool.SetThreadCount(kThreads);
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    CBalanceRecorder recorder(kCount, 10, 20);
    m_pool.SetProcessor(&recorder);
    const uint64_t takenBefore = m_pool.GetCallerTakenCount();
    ASSERT_EQ(m_pool.ProcessBalanced(&items.list, nullptr, 0, kThreads), 0);
    ASSERT_EQ(recorder.m_calls, kCount);
    for (int share = 0; share < kThreads; ++share)
      for (int i = share * 10; i < share * 10 + 10; ++i)
        for (int j = share * 10; j < i; ++j)
          if (recorder.m_threads[size_t(j)] == recorder.m_threads[size_t(i)]) {
            ASSERT_GT(recorder.m_sequence[size_t(i)], recorder.m_sequence[size_t(j)]) << i;
          }
    std::set<std::thread::id> slowThreads(recorder.m_threads.begin() + 10,
                                          recorder.m_threads.begin() + 20);
    EXPECT_GT(slowThreads.size(), 1u) << "nobody helped with the slow share";
    EXPECT_LE(m_pool.GetCallerTakenCount() - takenBefore, uint64_t(kCount - 10));
  }
}

TEST_F(WorkerPoolTest, BalancedRunsStopAndRaiseLikeRunsInShares) {
  constexpr int kCount = 400;
  SItemList items(kCount);
  m_pool.SetThreadCount(4);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    CCountingProcessor processor(kCount);
    processor.m_stops = {{30, 7}};
    m_pool.SetProcessor(&processor);
    ASSERT_EQ(m_pool.ProcessBalanced(&items.list, nullptr, 0, 4), 7);
    // The caller's share [0, 100) is taken in order up to the stop; no
    // element twice (other threads may have taken elements after 30 before
    // the stop came).
    for (int i = 0; i < kCount; ++i) {
      ASSERT_LE(processor.Count(i), 1) << i;
      if (i <= 30) {
        ASSERT_EQ(processor.Count(i), 1) << i;
      }
    }

    class CThrowingProcessor : public IObjectProcessor {
    public:
      int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
        if (static_cast<CItem *>(element)->m_index == 333)
          throw CInvalidArgException("bad element");
        return 0;
      }
    } thrower;
    m_pool.SetProcessor(&thrower);
    EXPECT_THROW(m_pool.ProcessBalanced(&items.list, nullptr, 0, 4), CInvalidArgException);

    CCountingProcessor next(kCount);
    m_pool.SetProcessor(&next);
    ASSERT_EQ(m_pool.ProcessBalanced(&items.list, nullptr, 0, 3), 0);
    for (int i = 0; i < kCount; ++i)
      ASSERT_EQ(next.Count(i), 1) << i;
  }
}

namespace {
/// Notes, per element of a run in shares, whether the calling thread
/// processed it and where its thread may run. The caller's share waits a
/// while, so that every worker takes up its own share.
class CPlacementRecorder : public IObjectProcessor {
public:
  explicit CPlacementRecorder(int count) : m_byCaller(size_t(count)), m_processors(size_t(count)) {}

  int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
    const auto index = size_t(static_cast<CItem *>(element)->m_index);
    m_byCaller[index] = std::this_thread::get_id() == m_caller;
    m_processors[index] = ThreadProcessors();
    if (m_byCaller[index])
      std::this_thread::sleep_for(50ms);
    return 0;
  }

  const std::thread::id m_caller = std::this_thread::get_id();
  std::vector<char> m_byCaller;
  std::vector<std::vector<int>> m_processors;
};
} // namespace

TEST_F(WorkerPoolTest, WorkerIKeepsToProcessorIPlusOne) {
  const std::vector<int> process = ThreadProcessors();
  if (process.size() < 2)
    GTEST_SKIP() << "one processor: there is nothing to choose";
  constexpr int kThreads = 4;
  SItemList items(kThreads);
  m_pool.SetThreadCount(kThreads);
  CPlacementRecorder recorder(kThreads);
  m_pool.SetProcessor(&recorder);
  ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, kThreads), 0);
  EXPECT_TRUE(recorder.m_byCaller[0]);
  EXPECT_EQ(recorder.m_processors[0], process) << "the caller is not placed";
  int placed = 0;
  for (size_t share = 1; share < kThreads; ++share) {
    if (recorder.m_byCaller[share])
      continue; // the worker did not take up the run in time
    EXPECT_EQ(recorder.m_processors[share], std::vector<int>{process[share % process.size()]})
        << "worker " << share - 1;
    ++placed;
  }
  EXPECT_GT(placed, 0);
}

TEST_F(WorkerPoolTest, StoppingResultOrExceptionEndsARunInShares) {
  constexpr int kCount = 2000;
  SItemList items(kCount);
  m_pool.SetThreadCount(4);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Element 100 lies in the caller's share [0, 500): it stops before 101.
    CCountingProcessor processor(kCount);
    processor.m_stops = {{100, 5}};
    m_pool.SetProcessor(&processor);
    ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, 4), 5);
    for (int i = 0; i < kCount; ++i) {
      const int expected = i <= 100 ? 1 : i < 500 ? 0 : processor.Count(i);
      ASSERT_EQ(processor.Count(i), expected) << i;
      ASSERT_LE(processor.Count(i), 1) << i;
    }

    class CThrowingProcessor : public IObjectProcessor {
    public:
      int64_t ProcessObject(CObject *element, CGraphObjList *, int64_t) override {
        if (static_cast<CItem *>(element)->m_index == 1200)
          throw CInvalidArgException("bad element");
        return 0;
      }
    } thrower;
    m_pool.SetProcessor(&thrower);
    EXPECT_THROW(m_pool.ProcessInShares(&items.list, nullptr, 0, 4), CInvalidArgException);

    CCountingProcessor next(kCount);
    m_pool.SetProcessor(&next);
    ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, 4), 0);
    for (int i = 0; i < kCount; i += 37)
      ASSERT_EQ(next.Count(i), 1) << i;
  }
}

TEST_F(WorkerPoolTest, WorkersSleepBetweenRuns) {
  // Between the passes of a step the workers watch for the next run; a
  // little later they sleep, and the idle pool takes no processor time.
  SItemList items(64);
  CCountingProcessor processor(64);
  processor.m_record = false;
  m_pool.SetThreadCount(8);
  m_pool.SetProcessor(&processor);
  for (int run = 0; run < 50; ++run)
    ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, 8), 0);
  ASSERT_TRUE(m_pool.IsRunning());
  std::this_thread::sleep_for(50ms);
  auto cpuTime = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  };
  const auto before = cpuTime();
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(cpuTime() - before, 30ms) << "seven idle workers";
  // And they still take up the next run.
  ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, 8), 0);
  EXPECT_EQ(processor.Count(63), 51);
}

TEST(WorkerPools, TheProcessKeepsThreeDistinctPools) {
  CMultiThreadedObListProcessor *pools[] = {&GetThinkLayerPool(), &GetTeachNeuronPool(),
                                           &GetLessonPool()};
  EXPECT_NE(pools[0], pools[1]);
  EXPECT_NE(pools[1], pools[2]);
  EXPECT_NE(pools[0], pools[2]);
  EXPECT_EQ(pools[0], &GetThinkLayerPool());
  for (auto *pool : pools) {
    EXPECT_FALSE(pool->IsRunning());
    EXPECT_EQ(pool->GetContinueValue(), 0);
  }
}

namespace {
/// The processor time \p clock (a thread's CPU-time clock) has counted, in
/// milliseconds.
double ClockMilliseconds(clockid_t clock) {
  timespec spent{};
  clock_gettime(clock, &spent);
  return double(spent.tv_sec) * 1e3 + double(spent.tv_nsec) * 1e-6;
}

/// In a run of two elements on two threads, holds up the worker's element
/// for kHold (asleep, as a worker the system has taken off its processor),
/// once the caller has begun its own; notes the worker's CPU-time clock.
class CHoldingProcessor : public IObjectProcessor {
public:
  static constexpr auto kHold = 300ms;

  int64_t ProcessObject(CObject *, CGraphObjList *, int64_t) override {
    if (std::this_thread::get_id() == m_caller) {
      // The worker takes up the run before the caller is done with its part.
      while (!m_workerBegan.load())
        std::this_thread::sleep_for(1ms);
      return 0;
    }
    pthread_getcpuclockid(pthread_self(), &m_workerClock);
    m_workerBegan.store(true);
    std::this_thread::sleep_for(kHold);
    return 0;
  }

  const std::thread::id m_caller = std::this_thread::get_id();
  std::atomic<bool> m_workerBegan{false};
  clockid_t m_workerClock{};
};
} // namespace

/// A thread that waits for a held-up one sleeps: the caller waiting for a
/// worker that took up the run but does not finish it takes little processor
/// time, and so does a worker waiting for the next run that does not come.
TEST_F(WorkerPoolTest, WaitingThreadsSleep) {
  SItemList items(2);
  m_pool.SetThreadCount(2);
  m_pool.StartWorkers(kThreadPriorityNormal);
  CHoldingProcessor processor;
  m_pool.SetProcessor(&processor);
  clockid_t caller{};
  ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &caller), 0);
  const double callerBefore = ClockMilliseconds(caller);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(m_pool.ProcessInShares(&items.list, nullptr, 0, 2), 0);
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const double callerSpent = ClockMilliseconds(caller) - callerBefore;
  ASSERT_TRUE(processor.m_workerBegan.load()) << "the worker took up the run";
  EXPECT_GE(waited, 300.0);
  // A thread that spins or yields while it waits takes about all of it.
  EXPECT_LT(callerSpent, 60.0) << "the caller waited " << waited << " ms";

  // The worker, done, watches for the next run; it does not come.
  const double workerBefore = ClockMilliseconds(processor.m_workerClock);
  std::this_thread::sleep_for(CHoldingProcessor::kHold);
  EXPECT_LT(ClockMilliseconds(processor.m_workerClock) - workerBefore, 60.0);
}
