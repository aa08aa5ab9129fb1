//===- TeachRunStateTest.cpp - Waits for a run's step that never hang ----===//

#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

/// The scripted elements as a step sees them: one call that runs until a
/// stop comes (and its grace, here none, is over).
class CHeldCallPort final : public IScriptedElementsPort {
public:
  bool IsEnabled() const override { return true; }
  bool HasSummandFunction() const override { return true; }
  bool HasNetErrorFunction() const override { return true; }
  bool CallSummand(double, double, uint32_t, double &) override { return false; }
  bool CallNetError(double, uint32_t, double &) override { return false; }
  void StopRunningCalls() override { m_stopped.store(true); }
  uint64_t GetRunningCall() const override { return m_running.load(); }

  std::atomic<uint64_t> m_running{0};
  std::atomic<bool> m_stopped{false};
};

/// A step on a thread of its own: it holds g_runStepLock until \p ends says
/// so (or for a minute, a bound that only catches a test that hangs).
class CHeldStep {
public:
  template <class Ends> explicit CHeldStep(Ends ends) {
    m_thread = std::thread([this, ends] {
      CRunStepHold step;
      m_holding.store(true);
      const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!ends() && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!m_holding.load())
      std::this_thread::yield();
  }
  ~CHeldStep() { m_thread.join(); }

private:
  std::atomic<bool> m_holding{false};
  std::thread m_thread;
};

/// Waits of a tenth of the program's.
class RunStepWaitTest : public ::testing::Test {
protected:
  RunStepWaitTest() {
    SetScriptedElementsPort(&m_port);
    g_stuckScriptedCallMs.store(kStuckScriptedCallMs / 10);
    g_stuckStepWaitMs.store(kStuckStepWaitMs / 10);
  }
  ~RunStepWaitTest() override {
    SetScriptedElementsPort(nullptr);
    g_stuckScriptedCallMs.store(kStuckScriptedCallMs);
    g_stuckStepWaitMs.store(kStuckStepWaitMs);
  }

  CHeldCallPort m_port;
};

TEST_F(RunStepWaitTest, AStepHeldInAScriptedCallHasTheCallAborted) {
  m_port.m_running.store(7);
  const CHeldStep step([this] { return m_port.m_stopped.load(); });
  const auto start = std::chrono::steady_clock::now();
  const CRunStepWait wait;
  EXPECT_TRUE(wait.IsHeld());
  EXPECT_TRUE(m_port.m_stopped.load()) << "the step ended only by the abort";
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(g_stuckScriptedCallMs.load()))
      << "a call is given its time first";
}

TEST_F(RunStepWaitTest, AStepThatGoesOnIsWaitedForWithoutAnAbort) {
  // Calls come and go, each returning: the step is slow, not stuck. (The
  // program's time for a call: a busy machine may hold the calls' thread
  // for a tenth of it.)
  g_stuckScriptedCallMs.store(kStuckScriptedCallMs);
  std::atomic<bool> over{false};
  std::thread calls([&] {
    for (uint64_t call = 1; !over.load(); ++call) {
      m_port.m_running.store(call);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const auto ends = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(3 * g_stuckScriptedCallMs.load() / 2);
  {
    const CHeldStep step([ends] { return std::chrono::steady_clock::now() >= ends; });
    const CRunStepWait wait;
    EXPECT_TRUE(wait.IsHeld());
  }
  over.store(true);
  calls.join();
  EXPECT_FALSE(m_port.m_stopped.load());
}

TEST_F(RunStepWaitTest, AStepThatDoesNotEndAfterTheAbortIsGivenUp) {
  m_port.m_running.store(3);
  std::atomic<bool> release{false};
  const CHeldStep step([&] { return release.load(); });
  {
    const CRunStepWait wait;
    EXPECT_FALSE(wait.IsHeld());
  }
  EXPECT_TRUE(m_port.m_stopped.load());
  release.store(true);
}

TEST_F(RunStepWaitTest, AFreeLockIsTakenAtOnce) {
  const CRunStepWait wait;
  EXPECT_TRUE(wait.IsHeld());
  EXPECT_FALSE(m_port.m_stopped.load());
}

} // namespace
