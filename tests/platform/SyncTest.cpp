/*
 * Exercises events, waits on several events, the recursive lock and the start gate. Waits with a
 * timeout of 0 read a state at once, while other cases start real threads that report through
 * locals captured by reference and are joined before the final checks. Sleeps only make an
 * interleaving likely, and elapsed times are checked only from below, so a slow machine does not
 * fail them.
 */
#include "platform/Sync.h"

#include "platform/Exceptions.h"

#include "tests/support/ElapsedTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// A successful wait on an auto-reset event takes the signal with it. Sets are not counted: two of
// them still let only one wait through.
TEST(Event, AutoResetIsClearedByTheWaitItReleases) {
  CEvent event(CEvent::autoReset);
  EXPECT_FALSE(event.Wait(0));
  event.Set();
  event.Set(); // setting a set event changes nothing
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  // The second argument makes the event start out set, so both waits succeed without a Set.
  CEvent event(CEvent::manualReset, true);
  EXPECT_TRUE(event.IsManualReset());
  EXPECT_TRUE(event.Wait(0));
  EXPECT_TRUE(event.Wait(0));
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WaitTimesOutAfterItsTime) {
  // A default event starts unset.
  CEvent event;
  auto start = Clock::now();
  EXPECT_FALSE(event.Wait(40));
  EXPECT_GE(ElapsedMs(start), 40);
}

TEST(Event, SetFromAnotherThreadWakesAnEndlessWait) {
  CEvent event;
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    event.Set();
  });
  EXPECT_TRUE(event.Wait(INFINITE));
  setter.join();
  EXPECT_FALSE(event.IsSet());
}

// One set must free exactly one of three waiters; the rest of the test then frees the other two so
// that the threads can be joined.
TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  CEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.Wait(5000))
        ++released;
    });
  // Gives the waiters time to block. One that comes later finds the event still set, so the count
  // is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event.Set();
  for (int spin = 0; spin < 200 && released < 1; ++spin)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Extra time in which a second, wrongly released waiter would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released, 1);
  event.Set();
  event.Set(); // two sets may coalesce while no waiter has run yet
  // Sets do not add up, so the event is set again in each round until all three are through. The
  // loop sleeps for about 400 times 5 ms, or 2 s, well within the waiters' 5000 ms.
  for (int spin = 0; spin < 400 && released < 3; ++spin) {
    event.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread &t : waiters)
    t.join();
  EXPECT_EQ(released, 3);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
  CEvent event(CEvent::manualReset);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (event.Wait(5000))
        ++released;
    });
  // Some threads may not be waiting yet. The event stays set, so they pass when they arrive.
  event.Set();
  for (std::thread &t : waiters)
    t.join();
  EXPECT_EQ(released, 4);
  EXPECT_TRUE(event.IsSet());
}

// Holds three events that start unset; the digit in each name is the event's index in the lists
// given to WaitForAny. The middle one is manual-reset, so both kinds meet in one wait.
class WaitForAnyTest : public ::testing::Test {
protected:
  CEvent m_auto0;
  CEvent m_manual1{CEvent::manualReset};
  CEvent m_auto2;
};

TEST_F(WaitForAnyTest, ReturnsTheLowestSetIndexAndClearsOnlyThatEvent) {
  m_manual1.Set();
  m_auto2.Set();
  EXPECT_EQ(CEvent::WaitForAny({&m_auto0, &m_manual1, &m_auto2}, 0), 1);
  EXPECT_TRUE(m_manual1.IsSet()); // manual reset: stays set
  EXPECT_TRUE(m_auto2.IsSet());   // not the one returned: untouched
  // Without this reset, index 1 would win again and hide index 2.
  m_manual1.Reset();
  EXPECT_EQ(CEvent::WaitForAny({&m_auto0, &m_manual1, &m_auto2}, 0), 2);
  EXPECT_FALSE(m_auto2.IsSet());
}

TEST_F(WaitForAnyTest, TimesOutWithMinusOne) {
  auto start = Clock::now();
  EXPECT_EQ(CEvent::WaitForAny({&m_auto0, &m_manual1, &m_auto2}, 30), -1);
  EXPECT_GE(ElapsedMs(start), 30);
  EXPECT_EQ(CEvent::WaitForAny({}, 0), -1);
}

TEST_F(WaitForAnyTest, WakesOnALaterSetFromAnotherThread) {
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_auto2.Set();
  });
  EXPECT_EQ(CEvent::WaitForAny({&m_auto0, &m_manual1, &m_auto2}, INFINITE), 2);
  setter.join();
  EXPECT_FALSE(m_auto2.IsSet());
  // The waiter has left every event: a later set stays for the next wait.
  m_auto0.Set();
  EXPECT_TRUE(m_auto0.Wait(0));
}

TEST_F(WaitForAnyTest, RejectsANullEvent) {
  // The null comes after a valid event, so the check has to cover the whole list.
  CEvent *events[] = {&m_auto0, nullptr};
  EXPECT_THROW(CEvent::WaitForAny(events, 0), CInvalidArgException);
}

TEST(Event, OneAutoResetSetReleasesEitherASingleOrAMultiWaitNotBoth) {
  for (int round = 0; round < 10; ++round) {
    CEvent shared;
    CEvent other;
    std::atomic<int> released{0};
    std::thread single([&] {
      if (shared.Wait(50))
        ++released;
    });
    std::thread multi([&] {
      // The shared event has index 1 here; a timeout gives -1 and is not counted.
      if (CEvent::WaitForAny({&other, &shared}, 50) == 1)
        ++released;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    shared.Set();
    single.join();
    multi.join();
    // On a loaded machine both waits may time out before the set: the signal
    // must then still be there for the next wait, never lost nor given twice.
    const int kept = shared.IsSet() ? 1 : 0;
    // A sum of 0 would be a lost signal, and 2 one that was given twice.
    ASSERT_EQ(released + kept, 1) << "round " << round;
  }
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CCriticalSection section;
  std::lock_guard<CCriticalSection> outer(section);
  {
    std::unique_lock<CCriticalSection> inner(section); // same thread: no deadlock
    EXPECT_TRUE(section.TryLock());
    // Each successful lock needs its own unlock. The depth goes from 1 (outer) to 3 with TryLock,
    // and back to 1 when inner ends.
    section.Unlock();
  }
  bool otherGotIt = true;
  // The attempt needs another thread, as the owner would succeed. The one level still held by
  // outer must be enough to keep it out.
  std::thread other([&] { otherGotIt = section.TryLock(); });
  other.join();
  EXPECT_FALSE(otherGotIt);
}

TEST(CriticalSection, SerialisesCountersAcrossThreads) {
  CCriticalSection section;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        // The counter is a plain long, so without the lock increments could be lost and the total
        // fall short of 4 times 10000.
        std::scoped_lock lock(section);
        ++counter;
      }
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(counter, 40000);
}

TEST(StartGate, HoldsTheThreadUntilOpened) {
  CStartGate gate;
  std::atomic<bool> ran{false};
  std::thread thread([&] {
    // Pass blocks until the gate is decided, and answers true for opened and false for cancelled.
    if (gate.Pass())
      ran = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(ran);
  gate.Open();
  thread.join();
  EXPECT_TRUE(ran);
}

TEST(StartGate, CancelLetsTheThreadEndWithoutRunning) {
  CStartGate gate;
  gate.Cancel();
  gate.Open(); // too late: the cancel stands
  bool run = true;
  std::thread thread([&] { run = gate.Pass(); });
  thread.join();
  EXPECT_FALSE(run);
  // The first decision holds until Rearm, after which the gate can be opened again.
  gate.Rearm();
  gate.Open();
  EXPECT_TRUE(gate.Pass());
}
