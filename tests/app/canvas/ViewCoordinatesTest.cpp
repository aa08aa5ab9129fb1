//===- ViewCoordinatesTest.cpp - Canvas coordinates of the net view -------===//

#include "app/canvas/ViewCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row: the client size and position go in; the window extent, window origin and the centre
// written back into the position are expected. The viewport needs no field, since it has to equal
// the client with its origin at zero.
struct SMappingCase {
  const char *name;
  CSize client;
  SViewPosition position;
  CSize windowExt;
  CPoint windowOrg;
  CPoint centre;
};

// The window is 30000 / zoom wide and follows the client's ratio in height, both truncated: zoom
// 200 gives 150 by 112 (from 112.5). The origin is the centre minus the integer half: 15000 - 56 =
// 14944. A centre too near an edge is moved in: with a height of 750, y 29990 becomes 30000 - 375
// = 29625. In the odd case the half of 3061 is 1530, so the centre is 28470 and the origin 26940,
// one more than 30000 - 3061.
TEST(ViewCoordinatesTest, ScreenMappingFollowsTheIntegerRules) {
  const SMappingCase cases[] = {
      {"zoom 1 shows the whole width", {800, 600}, {1.0, {0, 0}, true}, {30000, 22500},
       {0, 3750}, {15000, 15000}},
      {"zoom 30 centred", {800, 600}, {30.0, {0, 0}, true}, {1000, 750}, {14500, 14625},
       {15000, 15000}},
      {"zoom 200 shows 150 units", {800, 600}, {200.0, {0, 0}, true}, {150, 112},
       {14925, 14944}, {15000, 15000}},
      {"centre clamped at the left and bottom", {800, 600}, {30.0, {100, 29990}, false},
       {1000, 750}, {0, 29250}, {500, 29625}},
      {"zoom 1 keeps x at 15000", {800, 600}, {1.0, {20000, 5000}, false}, {30000, 22500},
       {0, 0}, {15000, 11250}},
      {"odd extents use integer halves", {7, 5}, {7.0, {3, 29999}, false}, {4285, 3061},
       {0, 26940}, {2142, 28470}},
  };
  for (const SMappingCase &c : cases) {
    // Works on a copy, because the call writes the corrected centre back into the position it is
    // given.
    SViewPosition position = c.position;
    const std::optional<SMapping> mapping = ComputeScreenMapping(c.client, position);
    // Has to stop the test on failure, since the lines below dereference the optional.
    ASSERT_TRUE(mapping) << c.name;
    EXPECT_EQ(mapping->windowExt, c.windowExt) << c.name;
    EXPECT_EQ(mapping->windowOrg, c.windowOrg) << c.name;
    EXPECT_EQ(mapping->viewportExt, c.client) << c.name;
    EXPECT_EQ(mapping->viewportOrg, CPoint(0, 0)) << c.name;
    EXPECT_EQ(position.centre, c.centre) << c.name;
  }
}

TEST(ViewCoordinatesTest, ZeroSizedClientLeavesEverythingUnmapped) {
  for (CSize client : {CSize(0, 600), CSize(800, 0), CSize(0, 0)}) {
    // Marked as centred on purpose: if the centre were set before the size check, 123, 456 would
    // be replaced and the check below would notice.
    SViewPosition position{30.0, {123, 456}, true};
    EXPECT_FALSE(ComputeScreenMapping(client, position));
    EXPECT_EQ(position.centre, CPoint(123, 456)) << "nothing is set";
  }
}

// The window here is 30000 by 22500 from (0, 3750), so y 15000 maps to (15000 - 3750) * 600 /
// 22500 = 300, the middle of the client.
TEST(ViewCoordinatesTest, ZoomOneMapsTheCanvasWidthOntoTheClient) {
  SViewPosition position{1.0, {0, 0}, true};
  const SMapping mapping = *ComputeScreenMapping({800, 600}, position);
  EXPECT_EQ(mapping.ToDevice({0, 15000}), CPoint(0, 300));
  EXPECT_EQ(mapping.ToDevice({30000, 15000}), CPoint(800, 300));
  EXPECT_EQ(mapping.ToLogical({400, 300}), CPoint(15000, 15000));
}

// Unlike on screen, the centre comes from the page's ratio and not from the canvas middle: a 2000
// by 1000 page gives a height of 15000 and a centre y of 7500. It does not depend on the zoom, as
// the second page at zoom 30 shows.
TEST(ViewCoordinatesTest, PrintMappingCentresOnThePage) {
  SViewPosition position{1.0, {0, 0}, true};
  const SMapping landscape = *ComputePrintMapping({2000, 1000}, position);
  EXPECT_EQ(landscape.windowExt, CSize(30000, 15000));
  EXPECT_EQ(position.centre, CPoint(15000, 7500));
  EXPECT_EQ(landscape.windowOrg, CPoint(0, 0));
  SViewPosition zoomed{30.0, {0, 0}, true};
  const SMapping page = *ComputePrintMapping({1000, 1500}, zoomed);
  EXPECT_EQ(page.windowExt, CSize(1000, 1500));
  EXPECT_EQ(zoomed.centre, CPoint(15000, 22500)) << "half of trunc(1.5 * 30000)";
  EXPECT_EQ(page.viewportExt, CSize(1000, 1500));
  SViewPosition none;
  EXPECT_FALSE(ComputePrintMapping({0, 10}, none));
}

// NaN compares false with both limits, so plain checks for below 1 and above 200 would let it
// through; it has to end up at 1.
TEST(ViewCoordinatesTest, ZoomLimits) {
  const struct {
    double in, out;
  } cases[] = {{0.5, 1.0}, {1.0, 1.0}, {30.0, 30.0}, {200.0, 200.0}, {250.0, 200.0},
               {-3.0, 1.0}, {std::nan(""), 1.0}};
  for (const auto &c : cases)
    EXPECT_EQ(LimitZoom(c.in), c.out) << c.in;
}

TEST(ViewCoordinatesTest, ZoomByStepsAndPendingCentre) {
  SViewPosition position{30.0, {15000, 15000}, true};
  std::optional<CPoint> pending;
  ZoomBy(kZoomInFactor, position, pending);
  EXPECT_DOUBLE_EQ(position.zoom, 45.0);
  EXPECT_TRUE(position.centred) << "without a pending centre the position stays centred";
  // A pending centre is used up by one zoom step: it becomes the position's centre, ends the
  // centred state and is cleared, so the steps after it keep that centre.
  pending = CPoint(1000, 2000);
  ZoomBy(kZoomOutFactor, position, pending);
  EXPECT_DOUBLE_EQ(position.zoom, 30.0);
  EXPECT_EQ(position.centre, CPoint(1000, 2000));
  EXPECT_FALSE(position.centred);
  EXPECT_FALSE(pending);
  // Steps stop at the limits: 150 * 1.5 = 225 becomes 200, and 1.2 * 2 / 3 = 0.8 becomes 1.
  position.zoom = 150.0;
  ZoomBy(kZoomInFactor, position, pending);
  EXPECT_EQ(position.zoom, 200.0);
  position.zoom = 1.2;
  ZoomBy(kZoomOutFactor, position, pending);
  EXPECT_EQ(position.zoom, 1.0);
}

// The bounds grow by 10 units on each side, and the smaller of the two fitting zooms wins. The
// wide net needs 30000 / 1020, about 29.4, for its width and 22500 / 520, about 43.3, for its
// height, so the width decides. The 22500 is 30000 scaled by the client's 600 / 800.
TEST(ViewCoordinatesTest, ZoomToFitShowsTheGrownBounds) {
  const struct {
    const char *name;
    CRect bounds;
    double zoom;
    CPoint centre;
  } cases[] = {
      {"wide net", {1000, 1000, 2000, 1500}, 30000.0 / 1020, {1500, 1250}},
      {"tall net", {0, 0, 100, 2000}, 22500.0 / 2020, {50, 1000}},
      {"one point limited to 200", {100, 100, 101, 101}, 200.0, {100, 100}},
      {"whole canvas limited to 1", {0, 0, 30000, 30000}, 1.0, {15000, 15000}},
  };
  for (const auto &c : cases) {
    SViewPosition position{30.0, {0, 0}, true};
    ASSERT_TRUE(ZoomToFit(c.bounds, {800, 600}, position)) << c.name;
    EXPECT_DOUBLE_EQ(position.zoom, c.zoom) << c.name;
    EXPECT_EQ(position.centre, c.centre) << c.name;
    EXPECT_FALSE(position.centred) << c.name;
  }
  SViewPosition untouched;
  EXPECT_FALSE(ZoomToFit({0, 0, 10, 10}, {0, 600}, untouched));
  EXPECT_TRUE(untouched.centred);
}

// No margin is added here: a rectangle 500 wide gives exactly 30000 / 500 = 60, below the 22500 /
// 100 = 225 its height would allow.
TEST(ViewCoordinatesTest, ZoomRectangle) {
  const struct {
    const char *name;
    CRect rect;
    double zoom;
    CPoint centre;
  } cases[] = {
      {"wider than the window: width fits", {14000, 14000, 14500, 14100}, 60.0, {14250, 14050}},
      {"taller than the window: height fits", {0, 0, 100, 750}, 30.0, {50, 375}},
      {"drawn backwards is normalised", {14500, 14100, 14000, 14000}, 60.0, {14250, 14050}},
      {"tiny rectangle limited", {0, 0, 2, 2}, 200.0, {1, 1}},
  };
  for (const auto &c : cases) {
    SViewPosition position{30.0, {15000, 15000}, true};
    ASSERT_TRUE(ZoomToRect(c.rect, {1000, 750}, position)) << c.name;
    EXPECT_DOUBLE_EQ(position.zoom, c.zoom) << c.name;
    EXPECT_EQ(position.centre, c.centre) << c.name;
    EXPECT_FALSE(position.centred) << c.name;
  }
  SViewPosition position{30.0, {15000, 15000}, true};
  EXPECT_FALSE(ZoomToRect({10, 10, 10, 50}, {1000, 750}, position));
  EXPECT_EQ(position.zoom, 30.0) << "an empty rectangle changes nothing";
  EXPECT_TRUE(position.centred);
}

// The factor grows linearly within one event: 240 gives 2.0, not 1.5 squared. Scroll steps shrink
// with the zoom but keep at least one unit, as a delta of 1 at zoom 200 shows. The last row's
// values match 83333 and 178571 taken as signed 16-bit numbers, the first one negated: 83333 -
// 65536 = 17797 and 178571 - 196608 = -18037.
TEST(ViewCoordinatesTest, WheelNotchesAndSteps) {
  EXPECT_DOUBLE_EQ(WheelZoomFactor(120), 1.5);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(-120), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(WheelZoomFactor(240), 2.0);
  const struct {
    int delta;
    double zoom;
    int y, x;
  } cases[] = {
      {120, 30.0, -33, 71},   {-120, 30.0, 33, -71}, {120, 200.0, -5, 10},
      {1, 200.0, -1, 1},      {-1, 200.0, 1, -1},    {10000, 1.0, -17797, -18037},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(WheelStepY(c.delta, c.zoom), c.y) << c.delta << " at " << c.zoom;
    EXPECT_EQ(WheelStepX(c.delta, c.zoom), c.x) << c.delta << " at " << c.zoom;
  }
}

// Snapping truncates towards zero, so -100 on a grid of 60 gives -60 and not -120, and a drag
// behaves alike in both directions. A grid of 0 leaves the delta as it is, which also avoids a
// division by zero.
TEST(ViewCoordinatesTest, SnappedDragDelta) {
  EXPECT_EQ(SnapDelta({100, -100}, 60, true), CSize(60, -60));
  EXPECT_EQ(SnapDelta({59, 121}, 60, true), CSize(0, 120));
  EXPECT_EQ(SnapDelta({100, -100}, 60, false), CSize(100, -100));
  EXPECT_EQ(SnapDelta({100, 7}, 0, true), CSize(100, 7)) << "no grid";
}

// Both sides shrink by the square root of limit over area and are truncated: for 30000 by 1000 the
// factor is about 0.408, giving 12247 by 408. Truncating keeps the product under the limit but
// shifts the ratio slightly, hence the tolerance below.
TEST(ViewCoordinatesTest, CopiedPictureStaysBelowFiveMillionPixels) {
  EXPECT_EQ(CopyPictureSize({1000, 1000}), CSize(1000, 1000));
  EXPECT_EQ(CopyPictureSize({2000, 2500}), CSize(2000, 2500)) << "exactly 5,000,000";
  const CSize square = CopyPictureSize({10000, 10000});
  EXPECT_EQ(square, CSize(2236, 2236));
  const CSize wide = CopyPictureSize({30000, 1000});
  EXPECT_EQ(wide, CSize(12247, 408));
  EXPECT_LE(double(wide.cx) * wide.cy, kMaxCopyPixels);
  EXPECT_NEAR(double(wide.cx) / wide.cy, 30.0, 0.1) << "aspect ratio kept";
}

} // namespace
