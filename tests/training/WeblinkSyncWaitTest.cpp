// Tests of the WebLink sync wait of the think and teach runs: it ends when
// the sync is complete or a stop is asked, looks again after a signal that
// left the sync incomplete (a lost peer) and gives up after its rounds.

#include "training/WeblinkSyncWait.h"

#include <gtest/gtest.h>

namespace {

/// Rounds long enough that a test waiting for one would time out.
constexpr unsigned kLongRoundMs = 60000;

TEST(WeblinkSyncWaitTest, EndsOnCompletionStopOrAfterItsRounds) {
  struct SCase {
    const char *name;
    bool signalled;     ///< the event is set before the wait
    int completeFrom;   ///< the check that first finds the sync complete (0: never)
    bool stop;
    int rounds;
    unsigned roundMs;
    bool expected;
    int expectedChecks;
  };
  const SCase cases[] = {
      {"complete at once", false, 1, false, 10, kLongRoundMs, true, 1},
      {"stop asked", false, 0, true, 10, kLongRoundMs, false, 1},
      // A lost peer signals while another has not acknowledged yet, then
      // the last acknowledgement signals again.
      {"signal without completion", true, 2, false, 10, kLongRoundMs, true, 2},
      {"silent peers", false, 0, false, 3, 1, false, 4},
  };
  for (const SCase &c : cases) {
    CEvent event(CEvent::manualReset, c.signalled);
    int checks = 0;
    const bool done = WaitForWeblinkSyncRounds(
        event, c.rounds, c.roundMs,
        [&] { return ++checks >= c.completeFrom && c.completeFrom != 0; },
        [&] { return c.stop; });
    EXPECT_EQ(done, c.expected) << c.name;
    EXPECT_EQ(checks, c.expectedChecks) << c.name;
    EXPECT_FALSE(c.signalled && event.IsSet()) << c.name << ": a signal is used once";
  }
}

} // namespace
