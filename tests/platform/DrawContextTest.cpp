/*
 * Checks rectangle arithmetic, the conversion between logical and device units, and a drawing
 * context that records calls instead of painting. The recording tests share a fixture that gives
 * each test a fresh context. Drawing and state calls go in, and the results are read back as a
 * text dump or as single records that carry the pen, brush, font and background in force at the
 * time. The expected dumps fix the exact text format, so a change to that format has to be made
 * here as well.
 */
#include "platform/DrawContext.h"
#include "platform/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <string>

TEST(Rect, PointInsideCountsLeftAndTopEdgesOnly) {
  CRect body(78, 78, 122, 122);
  EXPECT_TRUE(body.PtInRect({78, 78}));
  EXPECT_TRUE(body.PtInRect({121, 121}));
  EXPECT_FALSE(body.PtInRect({122, 100}));
  EXPECT_FALSE(body.PtInRect({100, 122}));
  EXPECT_FALSE(body.PtInRect({77, 100}));
}

TEST(Rect, NormaliseInflateAndUnion) {
  // Left 10 lies right of 0 and top 20 below 5; swapped edges count as empty until NormalizeRect
  // exchanges them.
  CRect r(10, 20, 0, 5);
  EXPECT_TRUE(r.IsRectEmpty());
  r.NormalizeRect();
  EXPECT_EQ(r, CRect(0, 5, 10, 20));
  r.InflateRect(1, 1);
  EXPECT_EQ(r, CRect(-1, 4, 11, 21));

  CRect u;
  EXPECT_TRUE(u.UnionRect(CRect(0, 0, 10, 10), CRect(5, -5, 20, 8)));
  EXPECT_EQ(u, CRect(0, -5, 20, 10));
  // An empty rectangle adds nothing, wherever it lies.
  EXPECT_TRUE(u.UnionRect(CRect(0, 0, 10, 10), CRect(500, 500, 500, 600)));
  EXPECT_EQ(u, CRect(0, 0, 10, 10));
  // With both inputs empty the result is overwritten with an empty rectangle, not left at the
  // previous union.
  EXPECT_FALSE(u.UnionRect(CRect(), CRect(3, 3, 3, 3)));
  EXPECT_EQ(u, CRect());
}

TEST(Mapping, ConvertsBetweenLogicalAndDeviceUnits) {
  // A 30000 x 15000 canvas window shown in a 600 x 300 pixel view.
  SMapping m;
  m.windowOrg = {1000, 2000};
  m.windowExt = {30000, 15000};
  m.viewportOrg = {0, 0};
  m.viewportExt = {600, 300};
  // The scale is 600/30000, or 50 logical units to a pixel: 1025 is 25 units from the origin and
  // gives 0.5, while 1024 gives 0.48 and falls to 0.
  struct {
    CPoint logical;
    CPoint device;
  } const cases[] = {
      {{1000, 2000}, {0, 0}},
      {{16000, 9500}, {300, 150}},
      {{31000, 17000}, {600, 300}},
      {{1025, 2025}, {1, 1}},  // 0.5 rounds away from zero
      {{975, 1975}, {-1, -1}}, // also below the origin
      {{1024, 2024}, {0, 0}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(m.ToDevice(c.logical), c.device) << c.logical.x << "," << c.logical.y;
  EXPECT_EQ(m.ToLogical({300, 150}), CPoint(16000, 9500));
  // One pixel stands for 50 units, so 1025 maps to pixel 1 and comes back as 1050; the round trip
  // is not exact.
  EXPECT_EQ(m.ToLogical({1, 1}), CPoint(1050, 2050));
}

TEST(Mapping, SurvivesZeroExtentsAndHugeScales) {
  SMapping m;
  // A zero extent would mean a division by zero; the point passes through unscaled instead.
  m.windowExt = {0, 0};
  EXPECT_EQ(m.ToDevice({7, 8}), CPoint(7, 8));
  m.windowExt = {1, 1};
  m.viewportExt = {1 << 30, 1 << 30};
  // The product 2^60 does not fit an int, so the result is held at the int limits instead of
  // wrapping.
  EXPECT_EQ(m.ToDevice({1 << 30, -(1 << 30)}), CPoint(INT_MAX, INT_MIN));
}

class RecordingDrawContextTest : public ::testing::Test {
protected:
  CRecordingDrawContext m_dc;
};

TEST_F(RecordingDrawContextTest, RecordsCallsWithTheToolsInForce) {
  // Each setter returns the value it replaces, which the caller keeps to restore the state after
  // drawing.
  SPen oldPen = m_dc.SelectPen({EPenStyle::dot, 1, RGB(255, 0, 0)});
  SBrush oldBrush = m_dc.SelectBrush(SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0)));
  SColor oldBk = m_dc.SetBkColor(RGB(230, 230, 230));
  m_dc.RoundRect({450, 250, 550, 350}, {50, 50});
  m_dc.SetBkColor(oldBk);
  m_dc.SelectBrush(oldBrush);
  m_dc.SelectPen(oldPen);

  EXPECT_EQ(oldPen, (SPen{EPenStyle::solid, 1, RGB(0, 0, 0)}));
  EXPECT_EQ(m_dc.GetPen(), oldPen);
  EXPECT_EQ(m_dc.GetBkColor(), RGB(255, 255, 255));

  auto shapes = m_dc.FindAll("RoundRect");
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].ToString(), "RoundRect 450,250,550,350 50x50");
  // The context has its old tools back by now; these values come from the copy in the record.
  EXPECT_EQ(shapes[0].pen.style, EPenStyle::dot);
  EXPECT_EQ(shapes[0].brush, SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0)));
  EXPECT_EQ(shapes[0].bkColor, RGB(230, 230, 230));
  // State changes are recorded too, including the ones that restore, so one shape gives seven
  // lines.
  EXPECT_EQ(m_dc.Dump(), "SelectPen dot 1 rgb(255,0,0)\n"
                         "SelectBrush hatch bdiagonal rgb(255,0,0)\n"
                         "SetBkColor rgb(230,230,230)\n"
                         "RoundRect 450,250,550,350 50x50\n"
                         "SetBkColor rgb(255,255,255)\n"
                         "SelectBrush solid rgb(255,255,255)\n"
                         "SelectPen solid 1 rgb(0,0,0)\n");
}

TEST_F(RecordingDrawContextTest, RecordsEveryPrimitive) {
  const CPoint triangle[] = {{89, 78}, {100, 88}, {111, 78}};
  // Recorded as a move and a line, and leaves the current position at 3,4, where the shapes and
  // texts that follow do not move it.
  m_dc.Line({1, 2}, {3, 4});
  m_dc.Polyline(triangle);
  m_dc.Polygon(triangle);
  m_dc.Arc({0, 0, 60, 60}, {60, 30}, {30, 0});
  m_dc.Rectangle({1, 1, 5, 5});
  m_dc.Ellipse({94, 116, 106, 128});
  m_dc.FillRect({0, 0, 2, 2}, SBrush::Null());
  m_dc.SetPixel({60, 120}, RGB(50, 50, 50));
  m_dc.SetBkMode(EBkMode::transparent);
  m_dc.SelectFont({22, true, ""});
  m_dc.TextOut({5, 6}, "P");
  // No vertical flag is given, which the dump shows as top.
  m_dc.DrawText("0.5", {50, 111, 150, 133}, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);

  EXPECT_EQ(m_dc.Dump(), "MoveTo 1,2\n"
                         "LineTo 3,4\n"
                         "Polyline 89,78 100,88 111,78\n"
                         "Polygon 89,78 100,88 111,78\n"
                         "Arc 0,0,60,60 60,30 30,0\n"
                         "Rectangle 1,1,5,5\n"
                         "Ellipse 94,116,106,128\n"
                         "FillRect 0,0,2,2 null\n"
                         "SetPixel 60,120 rgb(50,50,50)\n"
                         "SetBkMode transparent\n"
                         "SelectFont 22 bold\n"
                         "TextOut 5,6 \"P\"\n"
                         "DrawText \"0.5\" 50,111,150,133 center|top|singleline|noclip\n");
  EXPECT_EQ(m_dc.GetCurrentPosition(), CPoint(3, 4));
  EXPECT_EQ(m_dc.Count("Polygon"), 1u);
  EXPECT_EQ(m_dc.FindAll("DrawText")[0].bkMode, EBkMode::transparent);
  EXPECT_EQ(m_dc.FindAll("DrawText")[0].font, (SFont{22, true, ""}));
  m_dc.Clear();
  EXPECT_TRUE(m_dc.GetRecords().empty());
  EXPECT_EQ(m_dc.GetFont().height, 22); // state survives Clear
}

TEST_F(RecordingDrawContextTest, MeasuresTextByCharactersAndFontHeight) {
  EXPECT_EQ(m_dc.GetTextExtent("abcd"), CSize(4 * 16 / 2, 16)); // default font
  m_dc.SelectFont({15, false, "Sans"});
  // Width is characters times height over 2, rounded down: 3 * 15 / 2 gives 22.
  EXPECT_EQ(m_dc.GetTextExtent("abc"), CSize(22, 15));
  // Counting bytes instead of UTF-8 characters would give a width of 30.
  EXPECT_EQ(m_dc.GetTextExtent("\xC3\xA4\xC3\xB6"), CSize(15, 15)); // two characters, four bytes
  EXPECT_EQ(m_dc.GetTextExtent(""), CSize(0, 15));
}

TEST_F(RecordingDrawContextTest, ConvertsRectanglesThroughItsMapping) {
  SMapping m;
  m.windowOrg = {100, 100};
  m.windowExt = {200, 200};
  // The axes scale differently: x is halved and y quartered, so the corner 300,300 lands on
  // 100,50. A mix-up of the two would show.
  m.viewportExt = {100, 50};
  m_dc.SetMapping(m);
  EXPECT_EQ(m_dc.GetWindowOrg(), CPoint(100, 100));
  EXPECT_EQ(m_dc.GetWindowExt(), CSize(200, 200));
  EXPECT_EQ(m_dc.LPtoDP(CRect(100, 100, 300, 300)), CRect(0, 0, 100, 50));
  EXPECT_EQ(m_dc.DPtoLP(CRect(0, 0, 100, 50)), CRect(100, 100, 300, 300));
  EXPECT_EQ(m_dc.FindAll("SetMapping")[0].args, "window 100,100 200x200 viewport 0,0 100x50");
}
