// Tests of CWorkerThread: starting, stopping and restarting, the callback and
// DoWork loop, pause and wake-up, the wait time, the external event, the exit
// hook and the worker IDs.

#include "platform/WorkerThread.h"
#include "support/HangBound.h"

#include "support/ThreadProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// Waits for \p condition (until a hang is certain); answers whether it
/// came true.
template <class Condition> bool WaitFor(Condition condition) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kHangBoundMs);
  while (!condition()) {
    if (Clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

/// A worker that counts its units of work and notes the threads that ran
/// its work and its exit hook.
class CCountingWorker : public CWorkerThread {
public:
  ~CCountingWorker() override { Stop(); }

  bool DoWork() override {
    m_workThread = std::this_thread::get_id();
    int done = ++m_units;
    std::this_thread::sleep_for(50us);
    return m_unitsBeforeEnd == 0 || done < m_unitsBeforeEnd;
  }
  void OnThreadExit() override {
    m_exitThread = std::this_thread::get_id();
    ++m_exits;
  }

  /// DoWork returns false at this unit; 0: never.
  int m_unitsBeforeEnd = 0;
  std::atomic<int> m_units{0};
  std::atomic<int> m_exits{0};
  std::thread::id m_workThread;
  std::thread::id m_exitThread;
};

/// Callback state for the callback tests, reached through the context.
struct SCallbackState {
  std::atomic<int> calls{0};
  /// The callback returns false at this call; 0: never.
  int endAt = 0;
  /// The callback parks the worker after every call.
  bool pauseAfterEach = false;
  std::vector<Clock::time_point> times;
};

bool CountingCallback(CWorkerThread *worker) {
  auto *state = static_cast<SCallbackState *>(worker->m_context);
  int call = ++state->calls;
  if (state->times.size() < 16)
    state->times.push_back(Clock::now());
  if (state->pauseAfterEach)
    worker->m_pause = true;
  return state->endAt == 0 || call < state->endAt;
}

} // namespace

TEST(WorkerThread, NewWorkerIsIdleAndStopDoesNothing) {
  CCountingWorker worker;
  EXPECT_TRUE(worker.IsIdle());
  EXPECT_FALSE(worker.m_stopRequest);
  EXPECT_FALSE(worker.m_pause);
  EXPECT_FALSE(worker.m_suspended);
  EXPECT_EQ(worker.m_waitTime, 0u);
  worker.Stop();
  EXPECT_TRUE(worker.IsIdle());
  EXPECT_FALSE(worker.m_stopRequest);
  EXPECT_EQ(worker.m_exits, 0);
}

TEST(WorkerThread, IdsIncreaseInConstructionOrder) {
  CWorkerThread first;
  CWorkerThread second;
  CWorkerThread third;
  EXPECT_GE(first.GetID(), 0);
  EXPECT_EQ(second.GetID(), first.GetID() + 1);
  EXPECT_EQ(third.GetID(), second.GetID() + 1);
}

TEST(WorkerThread, RunsWorkUntilStoppedThenExitsOnItsOwnThread) {
  CCountingWorker worker;
  ASSERT_TRUE(worker.Start(kThreadPriorityHighest));
  EXPECT_FALSE(worker.IsIdle());
  ASSERT_TRUE(WaitFor([&] { return worker.m_units >= 3; }));
  EXPECT_FALSE(worker.Start()) << "a running worker does not start again";
  worker.Stop();
  EXPECT_TRUE(worker.IsIdle());
  EXPECT_EQ(worker.m_exits, 1);
  EXPECT_NE(worker.m_exitThread, std::this_thread::get_id());
  EXPECT_EQ(worker.m_exitThread, worker.m_workThread);
  const int units = worker.m_units;
  std::this_thread::sleep_for(2ms);
  EXPECT_EQ(worker.m_units, units) << "no work after Stop";
}

TEST(WorkerThread, WorkReturningFalseEndsAfterOneUnitAndRestarts) {
  CCountingWorker worker;
  worker.m_unitsBeforeEnd = 1;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return worker.IsIdle(); }));
  EXPECT_EQ(worker.m_units, 1);
  EXPECT_EQ(worker.m_exits, 1);

  // The finished thread is still held; Start joins it and runs a new one
  // that works until it is stopped.
  worker.m_unitsBeforeEnd = 0;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return worker.m_units >= 4; }));
  worker.Stop();
  EXPECT_EQ(worker.m_exits, 2);
  EXPECT_TRUE(worker.IsIdle());
}

TEST(WorkerThread, StartsAndStopsManyTimes) {
  CCountingWorker worker;
  for (int round = 1; round <= 40; ++round) {
    ASSERT_TRUE(worker.Start()) << round;
    worker.Stop();
    ASSERT_TRUE(worker.IsIdle());
    ASSERT_EQ(worker.m_exits, round);
  }
  EXPECT_GE(worker.m_units, 40) << "every thread runs its work at least once";
}

TEST(WorkerThread, CallbackReplacesDoWorkAndFalseEndsTheLoop) {
  CCountingWorker worker;
  SCallbackState state;
  state.endAt = 5;
  worker.m_callback = &CountingCallback;
  worker.m_context = &state;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return worker.IsIdle(); }));
  EXPECT_EQ(state.calls, 5);
  EXPECT_EQ(worker.m_units, 0) << "DoWork is not called while a callback is set";
  EXPECT_EQ(worker.m_exits, 1);
  worker.Stop();
}

namespace {
/// Notes the processors the worker's thread may run on; one unit only.
bool NoteProcessors(CWorkerThread *worker) {
  *static_cast<std::vector<int> *>(worker->m_context) = ThreadProcessors();
  return false;
}
} // namespace

TEST(WorkerThread, IdealProcessorPlacesTheNewThread) {
  const std::vector<int> process = ThreadProcessors();
  if (process.size() < 2)
    GTEST_SKIP() << "one processor: there is nothing to choose";
  for (int ideal : {-1, 0, 1, int(process.size()) + 1}) {
    SCOPED_TRACE(ideal);
    CWorkerThread worker;
    std::vector<int> seen;
    worker.m_callback = &NoteProcessors;
    worker.m_context = &seen;
    worker.m_idealProcessor = ideal;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return worker.IsIdle(); }));
    worker.Stop();
    const std::vector<int> expected =
        ideal < 0 ? process : std::vector<int>{process[size_t(ideal) % process.size()]};
    EXPECT_EQ(seen, expected);
  }
  // The thread that starts workers stays where it was.
  EXPECT_EQ(ThreadProcessors(), process);
  EXPECT_FALSE(PlaceThreadOnProcessor(-1));
}

TEST(WorkerThread, WaitTimeSpacesTheUnits) {
  CWorkerThread worker;
  SCallbackState state;
  state.endAt = 3;
  worker.m_callback = &CountingCallback;
  worker.m_context = &state;
  worker.m_waitTime = 15;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return worker.IsIdle(); }));
  ASSERT_EQ(state.times.size(), 3u);
  EXPECT_GE(state.times[2] - state.times[0], 30ms);

  // Setting the wake-up event ends a wait early; Stop does so as well.
  state.calls = 0;
  state.endAt = 0;
  state.times.clear();
  worker.m_waitTime = 60000;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return state.calls >= 1; }));
  worker.m_wakeEvent.Set();
  ASSERT_TRUE(WaitFor([&] { return state.calls >= 2; }));
  const auto stopAt = Clock::now();
  worker.Stop();
  EXPECT_LT(Clock::now() - stopAt, 1s);
}

TEST(WorkerThread, PausedWorkerWaitsForItsEvent) {
  for (uint32_t spin : {0u, 200u}) {
    SCOPED_TRACE(spin);
    CWorkerThread worker;
    SCallbackState state;
    state.pauseAfterEach = true;
    worker.m_callback = &CountingCallback;
    worker.m_context = &state;
    worker.m_pauseSpinMicroseconds = spin;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitFor([&] { return state.calls >= 1; }));
    std::this_thread::sleep_for(3ms);
    EXPECT_EQ(state.calls, 1) << "a paused worker does not run again by itself";

    // Wake it as a pool does: clear the pause flag, then set the event.
    for (int wake = 2; wake <= 4; ++wake) {
      worker.m_pause = false;
      worker.m_wakeEvent.Set();
      ASSERT_TRUE(WaitFor([&] { return state.calls >= wake; }));
    }
    // A wake-up set before the worker parks again is kept by the event.
    worker.m_wakeEvent.Set();
    ASSERT_TRUE(WaitFor([&] { return state.calls >= 5; }));

    worker.Stop();
    EXPECT_TRUE(worker.IsIdle());
    EXPECT_FALSE(worker.m_pause) << "Stop clears the pause flag";
  }
}

TEST(WorkerThread, ExternalEventIsResetByStartAndSetByStop) {
  CEvent external(CEvent::manualReset, true);
  CWorkerThread worker;
  SCallbackState state;
  state.pauseAfterEach = true;
  worker.m_callback = &CountingCallback;
  worker.m_context = &state;
  worker.m_externalEvent = &external;
  ASSERT_TRUE(worker.Start());
  EXPECT_FALSE(external.IsSet());
  worker.Stop();
  EXPECT_TRUE(external.IsSet());
}

TEST(WorkerThread, ResumeAndStopClearsTheSuspendedFlag) {
  CCountingWorker worker;
  ASSERT_TRUE(worker.Start());
  worker.m_suspended = true;
  worker.ResumeAndStop();
  EXPECT_FALSE(worker.m_suspended);
  EXPECT_TRUE(worker.IsIdle());
  EXPECT_EQ(worker.m_exits, 1);
}

TEST(WorkerThread, StartClearsAStopRequestAndThePauseFlag) {
  CWorkerThread worker;
  SCallbackState state;
  state.endAt = 2;
  worker.m_callback = &CountingCallback;
  worker.m_context = &state;
  worker.m_stopRequest = true;
  worker.m_pause = true;
  ASSERT_TRUE(worker.Start());
  ASSERT_TRUE(WaitFor([&] { return worker.IsIdle(); }));
  EXPECT_EQ(state.calls, 2) << "the loop ran unpaused until the callback ended it";
  worker.Stop();
}
