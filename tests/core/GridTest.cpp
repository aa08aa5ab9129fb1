/*
 * Checks a grid from its defaults through its record to snapping and drawing. Record tests send
 * bytes through Serialize by way of Store and Load, which work on a file in memory. Drawing tests
 * go through DrawOn, which sets up a view and hands back the recorded calls. New grids and drawing
 * depend on global settings that tests change, so tests that use them run on the GridTest fixture.
 */
#include "core/Grid.h"

#include "core/ViewSettings.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/RecordingDrawContext.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

std::vector<uint8_t> Store(CGrid &grid) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  grid.Serialize(ar);
  // The archive is closed before the data is taken, so that bytes it still holds reach the file.
  ar.Close();
  return file.GetData();
}

/// Reads \p bytes into \p grid; returns the number of bytes the record took.
uint64_t Load(const std::vector<uint8_t> &bytes, CGrid &grid) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  grid.Serialize(ar);
  // Flushing a loading archive gives back what it read ahead. Without it the position could count
  // bytes that Serialize never took.
  ar.Flush();
  return file.GetPosition();
}

/// The point of a recorded SetPixel ("x,y").
std::string PointOf(const SDrawRecord &r) { return r.args.substr(0, r.args.find(' ')); }

/// Restores the grid defaults and the colour scheme after each test.
class GridTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedDefaults = g_gridDefaults;
    m_savedBlack = g_blackBackground;
    m_savedCache = g_displayCache;
  }
  void TearDown() override {
    g_gridDefaults = m_savedDefaults;
    g_blackBackground = m_savedBlack;
    g_displayCache = m_savedCache;
  }

  /// Draws \p grid on a context whose window has \p origin and \p extent.
  static CRecordingDrawContext DrawOn(const CGrid &grid, CPoint origin, CSize extent) {
    CRecordingDrawContext dc;
    SMapping mapping;
    mapping.windowOrg = origin;
    mapping.windowExt = extent;
    // Equal window and viewport extents give a scale of one to one, so the extent passed in is
    // also the visible width and height.
    mapping.viewportExt = extent;
    dc.SetMapping(mapping);
    // Clearing after the mapping is set leaves only the calls made by Draw, which the tests for an
    // empty record list rely on.
    dc.Clear();
    grid.Draw(dc);
    return dc;
  }

  SGridDefaults m_savedDefaults;
  bool m_savedBlack = true;
  bool m_savedCache = true;
};

} // namespace

TEST_F(GridTest, NewGridTakesTheDefaults) {
  CGrid builtIn;
  EXPECT_EQ(builtIn.m_spacing, 60);
  EXPECT_TRUE(builtIn.m_shown);
  EXPECT_TRUE(builtIn.m_snapOn);

  // Defaults are taken over when a grid is constructed, so they must be set before the second grid
  // is made.
  g_gridDefaults = {25, false, true};
  CGrid changed;
  EXPECT_EQ(changed.m_spacing, 25);
  EXPECT_FALSE(changed.m_shown);
  EXPECT_TRUE(changed.m_snapOn);
  EXPECT_EQ(changed.GetRuntimeClass()->GetSchemaNumber(), 23u);
  EXPECT_TRUE(changed.GetRuntimeClass()->IsVersionable());
}

TEST_F(GridTest, RecordBytes) {
  CGrid grid;
  grid.m_spacing = 75;
  grid.m_shown = false;
  grid.m_snapOn = true;
  // Serialize is called directly, so no class name or schema precedes the fields: 4 + 1 + 1 = 6
  // bytes.
  EXPECT_EQ(Store(grid), ByteBuilder().I32(75).U8(0).U8(1).Get());
}

TEST_F(GridTest, RecordReading) {
  struct SCase {
    int32_t spacing;
    uint8_t shown, snap;
    int32_t expectedSpacing;
    bool expectedShown, expectedSnap;
  };
  const SCase cases[] = {
      {40, 7, 0, 40, true, false}, // any non-zero byte reads as true
      {500, 0, 255, 500, false, true},
      {0, 1, 1, 60, true, true},    // spacing 0 would divide by zero
      {-30, 1, 0, 60, true, false}, // negative spacing likewise
  };
  for (const SCase &c : cases) {
    CGrid grid;
    // The extra 0xAA stands for whatever follows in a real file. A result of 6 shows that the
    // record stops before it.
    std::vector<uint8_t> bytes = ByteBuilder().I32(c.spacing).U8(c.shown).U8(c.snap).U8(0xAA).Get();
    EXPECT_EQ(Load(bytes, grid), 6u) << c.spacing;
    EXPECT_EQ(grid.m_spacing, c.expectedSpacing) << c.spacing;
    EXPECT_EQ(grid.m_shown, c.expectedShown) << c.spacing;
    EXPECT_EQ(grid.m_snapOn, c.expectedSnap) << c.spacing;
  }
}

TEST_F(GridTest, ShortRecordThrowsAndKeepsTheGrid) {
  CGrid grid;
  grid.m_spacing = 33;
  grid.m_shown = false;
  // The last byte is missing, yet 90 and 1 could already be read. That the grid keeps 33 and false
  // means no field is assigned until all of them have been read.
  EXPECT_THROW(Load(ByteBuilder().I32(90).U8(1).Get(), grid), CArchiveException);
  EXPECT_EQ(grid.m_spacing, 33);
  EXPECT_FALSE(grid.m_shown);
}

TEST_F(GridTest, SnapPoint) {
  struct SCase {
    int32_t spacing;
    CPoint in, out;
  };
  // Half a spacing is added, then the division truncates. At 60, 89 + 30 = 119 gives one step, 60,
  // and 91 + 30 = 121 gives two, 120. At 7, half is 3, so 11 + 3 = 14 goes up and 10 + 3 = 13
  // stays at 7. In the last row the sum needs more than 32 bits.
  const SCase cases[] = {
      {60, {89, 91}, {60, 120}},
      {60, {90, 90}, {120, 120}}, // halves round up
      {60, {0, 29}, {0, 0}},
      {60, {30000, 29999}, {30000, 30000}},
      {60, {-89, -20}, {0, 0}}, // truncation toward zero for negatives
      {7, {10, 11}, {7, 14}},
      {0, {89, 91}, {89, 91}}, // no grid: unchanged
      {-5, {89, 91}, {89, 91}},
      {1 << 30, {INT_MAX, INT_MIN}, {INT_MAX, -(1 << 30)}}, // limited, no overflow
  };
  for (const SCase &c : cases) {
    CGrid grid;
    grid.m_spacing = c.spacing;
    EXPECT_EQ(grid.SnapPoint(c.in), c.out) << c.spacing << " " << c.in.x << "," << c.in.y;
  }
}

TEST_F(GridTest, DotStepThinsWideViews) {
  struct SCase {
    int32_t spacing;
    int width;
    int32_t step;
  };
  // Up to 100 whole spacings across, the step is the spacing. Beyond that it is multiplied by
  // count / 100 + 1: 6060 / 60 = 101 gives 2, so 120, and 12000 / 60 = 200 gives 3, so 180.
  const SCase cases[] = {
      {60, 6000, 60},   {60, 6059, 60}, {60, 6060, 120}, {60, 12000, 180},
      {60, 30000, 360}, {5, 500, 5},    {5, 505, 10},    {0, 6000, 0},
  };
  for (const SCase &c : cases) {
    CGrid grid;
    grid.m_spacing = c.spacing;
    EXPECT_EQ(grid.GetDotStep(c.width), c.step) << c.spacing << " " << c.width;
  }
}

TEST_F(GridTest, DrawPlacesDotsPastTheOriginUpToTheFarEdge) {
  g_blackBackground = false;
  CGrid grid;
  grid.m_spacing = 60;
  // Origin on a grid line: the first dot is a full step past it.
  CRecordingDrawContext dc = DrawOn(grid, {120, 60}, {180, 120});
  std::vector<std::string> expected;
  // The window ends at 120 + 180 = 300 and 60 + 120 = 180, and dots on that edge are still drawn.
  // Dots come column by column, and the comparison depends on this order.
  for (int x : {180, 240, 300})
    for (int y : {120, 180})
      expected.push_back("SetPixel " + CRecordingDrawContext::Format(CPoint(x, y)) + " " +
                         CRecordingDrawContext::Format(RGB(50, 50, 50)));
  std::vector<std::string> drawn;
  for (const SDrawRecord &r : dc.GetRecords())
    drawn.push_back(r.ToString());
  EXPECT_EQ(drawn, expected);

  // Origin between grid lines.
  CRecordingDrawContext dc2 = DrawOn(grid, {50, 10}, {70, 60});
  ASSERT_EQ(dc2.Count("SetPixel"), 2u);
  // From 50 the next grid line is 60, and the far edge is 50 + 70 = 120. Downwards the window ends
  // at 70, which leaves one row.
  EXPECT_EQ(PointOf(dc2.GetRecords()[0]), "60,60");
  EXPECT_EQ(PointOf(dc2.GetRecords()[1]), "120,60");
}

TEST_F(GridTest, DrawStepsAndColours) {
  struct SCase {
    int width;
    bool black, cache;
    int step;
    SColor colour;
  };
  // The lighter grey needs both the black background and the display cache; with either one off,
  // the darker grey is used.
  const SCase cases[] = {
      {6000, true, true, 60, RGB(150, 150, 150)},
      {6060, true, false, 120, RGB(50, 50, 50)},
      {12000, false, true, 180, RGB(50, 50, 50)},
  };
  for (const SCase &c : cases) {
    g_blackBackground = c.black;
    g_displayCache = c.cache;
    CGrid grid;
    CRecordingDrawContext dc = DrawOn(grid, {0, 0}, {c.width, 400});
    // A column holds several dots, and the set reduces them to one entry. A width of 6060 at step
    // 120 leaves 50 columns.
    std::set<int> columns;
    for (const SDrawRecord &r : dc.FindAll("SetPixel")) {
      int x = std::stoi(r.args.substr(0, r.args.find(',')));
      columns.insert(x);
      EXPECT_NE(r.args.find(CRecordingDrawContext::Format(c.colour)), std::string::npos) << r.args;
    }
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(*columns.begin(), c.step) << c.width;
    EXPECT_EQ(columns.size(), size_t(c.width / c.step)) << c.width;
  }
}

TEST_F(GridTest, HiddenOrSpacinglessGridDrawsNothing) {
  CGrid hidden;
  hidden.m_shown = false;
  EXPECT_TRUE(DrawOn(hidden, {0, 0}, {600, 600}).GetRecords().empty());
  CGrid zero;
  // Set directly, because loading would replace 0 with 60. Draw has to cope with it alone, as a
  // step of 0 would never reach the far edge.
  zero.m_spacing = 0;
  EXPECT_TRUE(DrawOn(zero, {0, 0}, {600, 600}).GetRecords().empty());
}
