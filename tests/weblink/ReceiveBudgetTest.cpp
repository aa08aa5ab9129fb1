//===- ReceiveBudgetTest.cpp - The GUI thread's time shared among peers ---===//

#include "weblink/ReceiveBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int64_t kPeriod = CReceiveBudget::kPeriodUs;
constexpr int64_t kBudget = CReceiveBudget::kBudgetUs;

/// Microseconds \p n periods and \p offset into them.
int64_t At(int64_t n, int64_t offset = 0) { return n * kPeriod + offset; }

TEST(ReceiveBudgetTest, OnePeerTakesTheBudgetOfAPeriodAndWaitsForTheNext) {
  CReceiveBudget budget;
  CReceiveBudget::SAccount peer;
  EXPECT_EQ(budget.GetAllowance(peer, At(7)), kBudget);
  EXPECT_FALSE(budget.Charge(peer, kBudget / 2, At(7, 100)));
  EXPECT_EQ(budget.GetAllowance(peer, At(7, 200)), kBudget / 2);
  // The share is spent (a frame may take it past its end): nothing more in
  // this period, the whole budget again in the next.
  EXPECT_TRUE(budget.Charge(peer, kBudget / 2 + 30, At(7, 300)));
  EXPECT_EQ(budget.GetAllowance(peer, At(7, kPeriod - 1)), 0);
  EXPECT_EQ(CReceiveBudget::GetPeriodEnd(At(7, 300)), At(8));
  EXPECT_EQ(budget.GetAllowance(peer, At(8)), kBudget);
}

TEST(ReceiveBudgetTest, PeersThatFloodTogetherShareTheBudgetEvenly) {
  for (const size_t count : {2u, 4u, 20u, 64u}) {
    CReceiveBudget budget;
    std::vector<CReceiveBudget::SAccount> peers(count);
    // The first period makes them known; from the second on each has an
    // even share, in whatever order they come, and together no more than
    // the budget.
    for (auto &peer : peers)
      budget.Charge(peer, kBudget, At(3, 10));
    for (int64_t period = 4; period < 7; ++period) {
      int64_t total = 0;
      for (size_t i = 0; i < count; ++i) {
        auto &peer = peers[(i + size_t(period)) % count];
        const int64_t allowance = budget.GetAllowance(peer, At(period, int64_t(i)));
        EXPECT_EQ(allowance, kBudget / int64_t(count)) << count << " peers";
        total += allowance;
        EXPECT_TRUE(budget.Charge(peer, allowance, At(period, int64_t(i) + 1)));
        EXPECT_EQ(budget.GetAllowance(peer, At(period, int64_t(i) + 2)), 0);
      }
      EXPECT_LE(total, kBudget) << count << " peers";
      EXPECT_EQ(budget.GetReaderCount(), int(count));
    }
  }
}

TEST(ReceiveBudgetTest, PeersThatStoppedSendingLeaveTheBudgetToTheOthers) {
  CReceiveBudget budget;
  std::vector<CReceiveBudget::SAccount> peers(10);
  for (auto &peer : peers)
    budget.Charge(peer, 10, At(1));
  // Right after, the nine that were read are still counted on.
  EXPECT_EQ(budget.GetAllowance(peers[0], At(2)), kBudget / 10);
  // A period later only the one that went on sending is.
  budget.Charge(peers[0], 10, At(2, 5));
  EXPECT_EQ(budget.GetAllowance(peers[0], At(3)), kBudget);
  // After a period without any reading, a lone peer has the whole budget.
  EXPECT_EQ(budget.GetAllowance(peers[5], At(9)), kBudget);
}

TEST(ReceiveBudgetTest, APeerThatJoinsAPeriodLowersTheShareOfThoseStillToCome) {
  CReceiveBudget budget;
  CReceiveBudget::SAccount first, second, third;
  EXPECT_EQ(budget.GetAllowance(first, At(1)), kBudget);
  budget.Charge(first, 100, At(1, 100));
  EXPECT_EQ(budget.GetAllowance(second, At(1, 200)), kBudget / 2);
  EXPECT_EQ(budget.GetAllowance(third, At(1, 300)), kBudget / 3);
  // The first has spent more than a third: it waits.
  EXPECT_TRUE(budget.Charge(first, kBudget / 3, At(1, 400)));
  EXPECT_EQ(budget.GetAllowance(first, At(1, 500)), 0);
}

} // namespace
