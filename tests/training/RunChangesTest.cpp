// Tests of CRunChanges: what a run is handed is made in order, only while
// the run takes changes, once, and never by a later run.

#include "training/RunChanges.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RunChangesTest, ChangesAreMadeInOrderOnlyWhileARunTakesThem) {
  CRunChanges changes;
  std::vector<int> made;
  const auto note = [&made](int value) { return [&made, value] { made.push_back(value); }; };

  EXPECT_FALSE(changes.Hand(note(0))) << "no run was opened";
  changes.Open();
  ASSERT_TRUE(changes.Hand(note(1)));
  ASSERT_TRUE(changes.Hand(note(2)));
  EXPECT_TRUE(made.empty()) << "nothing is made before the run makes it";
  changes.Make(false);
  EXPECT_EQ(made, (std::vector<int>{1, 2}));
  changes.Make(false);
  EXPECT_EQ(made, (std::vector<int>{1, 2})) << "each change is made once";

  ASSERT_TRUE(changes.Hand(note(3)));
  changes.Make(true);
  EXPECT_EQ(made, (std::vector<int>{1, 2, 3})) << "the last time makes what is left";
  EXPECT_FALSE(changes.Hand(note(4))) << "the run takes nothing after its last changes";
}

TEST(RunChangesTest, ANewRunDropsWhatTheLastOneLeftUntaken) {
  // A run that ended without making its last changes (its thread ended
  // before it ran) leaves them; the next run must not make them.
  CRunChanges changes;
  std::vector<int> made;
  changes.Open();
  ASSERT_TRUE(changes.Hand([&made] { made.push_back(1); }));
  changes.Open();
  ASSERT_TRUE(changes.Hand([&made] { made.push_back(2); }));
  changes.Make(true);
  EXPECT_EQ(made, (std::vector<int>{2}));
}

} // namespace
