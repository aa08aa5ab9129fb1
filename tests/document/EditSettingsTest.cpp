//===- EditSettingsTest.cpp - Auto-selection window and auto link length --===//

#include "document/EditSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A comparison with NaN is false, so a window test written as two comparisons reports NaN as not
// inside. The tables below use it to fix what happens when a value or a segment length is no
// number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The outside case is the plain negation of the inside case, borders included. So 0.05 passes
// inside and fails outside, and NaN, which lies in no window, fails inside and passes outside.
TEST(PassesWindow, InsideIncludesTheBordersAndOutsideIsTheRest) {
  struct SCase {
    double value;
    bool inside;
    bool passes;
  };
  // The default link window -0.05 .. 0.05.
  const SCase cases[] = {
      {0.0, true, true},       {-0.05, true, true},     {0.05, true, true},
      {0.0500001, true, false}, {-0.0500001, true, false}, {kInf, true, false},
      {kNaN, true, false},     {0.0, false, false},     {-0.05, false, false},
      {0.05, false, false},    {0.0500001, false, true}, {-0.06, false, true},
      {-kInf, false, true},    {kNaN, false, true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.inside ? " inside" : " outside"));
    EXPECT_EQ(PassesWindow(c.value, -0.05, 0.05, c.inside), c.passes);
  }
}

// With the window 0.8 .. 1.0 both ends belong to the selection: 0.8 and 1.0 pass, 0.79 does not.
TEST(PassesWindow, NeuronWindowSelectsExactlyTheUpperBorder) {
  EXPECT_TRUE(PassesWindow(1.0, 0.8, 1.0, true));
  EXPECT_TRUE(PassesWindow(0.8, 0.8, 1.0, true));
  EXPECT_FALSE(PassesWindow(0.79, 0.8, 1.0, true));
}

// The expected length is the straight distance divided by the segment length, cut to a whole
// number and raised to 1 if smaller. For (0,0) to (30000,30000) the distance is about 42426.41,
// and dividing by 0.01f gives about 4242640.8, so rounding instead of truncating would yield
// 4242641.
TEST(AutoLinkLength, DrawnLengthOverSegmentLengthTruncatedAtLeastOne) {
  struct SCase {
    CPoint start;
    CPoint end;
    double segment;
    int32_t length;
  };
  const SCase cases[] = {
      {{1000, 1000}, {1000, 1100}, 45.0, 2},   // 100 / 45
      {{1000, 1000}, {1000, 1020}, 45.0, 1},   // 20 / 45 is below 1
      {{1000, 1000}, {1000, 1000}, 45.0, 1},   // a loop
      {{0, 0}, {90, 0}, 45.0, 2},              // exactly two segments
      {{0, 0}, {89, 0}, 45.0, 1},              // just below
      {{0, 0}, {60, 80}, 45.0, 2},             // sqrt(60^2 + 80^2) = 100
      {{500, 800}, {500, 665}, 45.0, 3},       // upwards, 135
      {{0, 0}, {30000, 0}, 0.5, 60000},        // a small segment
      {{0, 0}, {30000, 30000}, double(0.01f), 4242640}, // the shortest segment
      {{0, 0}, {100, 0}, kNaN, 1},             // no usable segment
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.start.x << "," << c.start.y << ") -> (" << c.end.x
                                    << "," << c.end.y << ") / " << c.segment);
    EXPECT_EQ(AutoLinkLength(c.start, c.end, c.segment), c.length);
    EXPECT_EQ(AutoLinkLength(c.end, c.start, c.segment), c.length) << "direction does not count";
  }
}

// The values are read from process-wide settings, so a test in the same program that changes one
// has to restore it, or this test depends on the order of the run.
TEST(EditSettings, DefaultsAreTheSettingsFilesDefaults) {
  EXPECT_EQ(g_neuronAutoSelectLow.load(), 0.8);
  EXPECT_EQ(g_neuronAutoSelectHigh.load(), 1.0);
  EXPECT_TRUE(g_neuronAutoSelectInside.load());
  EXPECT_EQ(g_linkAutoSelectLow.load(), -0.05);
  EXPECT_EQ(g_linkAutoSelectHigh.load(), 0.05);
  EXPECT_TRUE(g_linkAutoSelectInside.load());
  EXPECT_EQ(g_linkSegmentLength.load(), 45.0);
}

} // namespace
