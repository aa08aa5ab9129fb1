#include "core/Delay.h"

#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

/// A channel with a receiver that records the messages it gets, and a delay
/// posting to it.
class DelayTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_channel.Attach([this](SAppMessage &m) { m_received.push_back({m.id, m.wParam, m.lParam}); });
  }
  void TearDown() override {
    m_delay.Cancel();
    m_channel.Detach();
  }

  /// Pumps until a message arrived or \p timeoutMs passed.
  bool PumpForMessage(unsigned timeoutMs) {
    return m_channel.PumpUntil([this] { return !m_received.empty(); }, timeoutMs);
  }

  struct SReceived {
    unsigned id;
    intptr_t wParam;
    intptr_t lParam;
  };

  CMessageChannel m_channel;
  std::vector<SReceived> m_received;
  CDelay m_delay{&m_channel};
};

} // namespace

TEST_F(DelayTest, ExpiryPostsTheTimerMessageOnce) {
  ASSERT_TRUE(m_delay.Start(20));
  ASSERT_TRUE(PumpForMessage(5000));
  ASSERT_EQ(m_received.size(), 1u);
  EXPECT_EQ(m_received[0].id, WM_APP_TIMER_EXPIRED);
  EXPECT_EQ(m_received[0].wParam, 0);
  EXPECT_EQ(m_received[0].lParam, 0);
  // The ended thread is kept until the next start or a cancel.
  EXPECT_TRUE(m_delay.HasThread());
  m_delay.Cancel();
  m_channel.Pump();
  EXPECT_EQ(m_received.size(), 1u);
  EXPECT_FALSE(m_delay.HasThread());
}

TEST_F(DelayTest, ZeroAndNegativeDelaysPostAtOnce) {
  for (int32_t ms : {0, -5}) {
    m_received.clear();
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_delay.Start(ms));
    ASSERT_TRUE(PumpForMessage(5000)) << ms;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4)) << ms;
    EXPECT_EQ(m_delay.GetDelay(), 0);
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_EQ(m_received[0].id, WM_APP_TIMER_EXPIRED);
  }
}

TEST_F(DelayTest, CancelledWaitPostsNothing) {
  ASSERT_TRUE(m_delay.Start(60000));
  auto started = std::chrono::steady_clock::now();
  m_delay.Cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(m_delay.HasThread());
  m_channel.Pump();
  EXPECT_TRUE(m_received.empty());
  m_delay.Cancel(); // nothing to cancel
}

TEST_F(DelayTest, RestartBeforeExpiryPostsExactlyOnce) {
  // Each start cancels the wait before it; an earlier wait that survived
  // would post after its 40 ms.
  ASSERT_TRUE(m_delay.Start(40));
  ASSERT_TRUE(m_delay.Start(40));
  ASSERT_TRUE(m_delay.Start(10));
  ASSERT_TRUE(PumpForMessage(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  m_delay.Cancel();
  m_channel.Pump();
  EXPECT_EQ(m_received.size(), 1u);
}

TEST_F(DelayTest, DestructionCancelsTheWait) {
  {
    CDelay delay(&m_channel);
    ASSERT_TRUE(delay.Start(60000));
  }
  m_channel.Pump();
  EXPECT_TRUE(m_received.empty());
}

TEST(Delay, WithoutReceiverTheExpiryIsDropped) {
  CMessageChannel channel; // nobody attached
  CDelay delay(&channel);
  ASSERT_TRUE(delay.Start(0));
  delay.Cancel(); // joins the thread, which has posted into the void
  EXPECT_EQ(channel.GetPendingCount(), 0u);
}

TEST(Delay, ProcessWideInstanceIsOne) { EXPECT_EQ(&GetDelay(), &GetDelay()); }
