// Fitting stored window rectangles into the screen.

#include "app/common/WindowRects.h"

#include <gtest/gtest.h>

namespace {

// A rectangle that fits keeps its size and is only shifted: left -50 becomes 0 and right 250
// becomes 300, both moved by 50. One wider or higher than the screen gives the empty rectangle
// instead of being shrunk.
TEST(WindowRectsTest, FitsIntoTheScreen) {
  struct {
    CRect in;
    CRect out;
  } const cases[] = {
      {CRect(), CRect()},
      {CRect(0, 0, 3000, 100), CRect()},              // wider than the screen
      {CRect(0, 0, 100, 1081), CRect()},              // higher
      {CRect(-50, 10, 250, 110), CRect(0, 10, 300, 110)},
      {CRect(1800, 1000, 2000, 1100), CRect(1720, 980, 1920, 1080)},
      {CRect(10, -5, 20, 15), CRect(10, 0, 20, 20)},
      {CRect(0, 0, 1920, 1080), CRect(0, 0, 1920, 1080)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FitRectIntoScreen(c.in, 1920, 1080), c.out);
}

} // namespace
