//===- BreakpointSyncTest.cpp - The main program's breakpoints of a script ===//

#include "debugger/shell/BreakpointSync.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<int>;

// What is sent after an edit: the main program then holds the lines the
// editor marks, and a line that keeps a breakpoint is not touched.
TEST(BreakpointSyncTest, TheMainProgramsBreakpointsFollowTheMarkedLines) {
  struct SCase {
    const char *name;
    Lines held;
    Lines marked;
    Lines removed;
    Lines added;
  };
  const SCase cases[] = {
      {"two lines typed above", {4}, {6}, {4}, {6}},
      {"two breakpoints moved past each other's lines", {2, 4}, {4, 6}, {2}, {6}},
      {"a line deleted with its breakpoint", {3, 7}, {6}, {3, 7}, {6}},
      {"nothing moved", {5}, {5}, {}, {}},
      {"the first breakpoint set", {}, {1}, {}, {1}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CBreakpointSync sync;
    sync.Reset(c.held);
    const CBreakpointSync::SChanges changes = sync.Follow(c.marked);
    EXPECT_EQ(changes.removed, c.removed);
    EXPECT_EQ(changes.added, c.added);
    EXPECT_EQ(Lines(sync.Held().begin(), sync.Held().end()), c.marked);
    EXPECT_TRUE(sync.Follow(c.marked).IsEmpty()) << "a second look sends nothing";
  }
}

// The main program's own answers change what it holds: a breakpoint it
// moved to a line with code is not sent again when the marker follows.
TEST(BreakpointSyncTest, TheMainProgramsAnswersKeepItsLines) {
  CBreakpointSync sync;
  sync.Reset({3});
  sync.Moved(3, 5);
  EXPECT_TRUE(sync.Follow({5}).IsEmpty());
  sync.Added(9);
  sync.Removed(5);
  const CBreakpointSync::SChanges changes = sync.Follow({9});
  EXPECT_TRUE(changes.IsEmpty());
}

} // namespace
