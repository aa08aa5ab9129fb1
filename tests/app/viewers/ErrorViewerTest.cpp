//===- ErrorViewerTest.cpp - The net error viewer and its data ------------===//

#include "app/viewers/ErrorCurveColumns.h"
#include "app/viewers/ErrorGraphData.h"
#include "app/viewers/ErrorViewer.h"
#include "app/widgets/ExportPathChooser.h"
#include "app/frame/ViewerWindows.h"

#include "document/RunControlSupport.h"
#include "platform/AppMessages.h"
#include "support/ScriptedUiService.h"
#include "training/CascadeCorrelationTeacher.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLogValueAxis>
#include <QValueAxis>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace doctest;

namespace {

// Accepts LF and CRLF files alike by dropping a '\r' left at the end of a line. A newline that
// ends the file adds no empty last line, so a header and one row give a size of 2. A file that
// cannot be opened gives an empty vector, which the callers' size checks then report.
std::vector<std::string> ReadLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Counts separators plus one, so "a,b" and "a;b" both give 2 and the tests do not depend on which
// separator the export writes. It knows nothing of quoting: a comma inside a name or a decimal
// comma would count as a column too, and an empty line counts as 1.
size_t CountColumns(const std::string &line) {
  size_t count = 1;
  for (char c : line)
    count += c == ',' || c == ';' ? 1 : 0;
  return count;
}

} // namespace

//===----------------------------------------------------------------------===//
// Axis arithmetic
//===----------------------------------------------------------------------===//

TEST(ErrorGraphAxes, RoundAxisMaxGivesTheNextNiceValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A value that is already round still moves up a step (1.0 to 2.0, 0.05 to 0.06), and one just
  // below a round value skips it (0.395 to 0.5, 9.9 to 11.0). Zero, negative, infinite and NaN
  // input falls back to 1e-6, so the axis never gets an empty or endless range from them.
  const struct {
    double v;
    double expected;
  } cases[] = {{0.0, 1e-6}, {0.37, 0.4}, {0.395, 0.5}, {37.0, 40.0}, {1.0, 2.0},
               {9.9, 11.0}, {0.05, 0.06}, {123.0, 200.0}, {inf, 1e-6}, {nan, 1e-6},
               {-3.0, 1e-6}};
  // The tolerance is relative to the expected value, so 1e-6 and 200 are checked to the same
  // number of digits.
  for (const auto &c : cases)
    EXPECT_NEAR(RoundAxisMax(c.v), c.expected, c.expected * 1e-12) << "v = " << c.v;
}

TEST(ErrorGraphAxes, TicksAreOneTwoOrFiveTimesAPowerOfTen) {
  // The interval follows from the span: 70 takes seven steps of 10, 0.4 eight of 0.05, 1000 five
  // of 200. The second argument is a lower limit, 1 for whole lesson runs, while 0.0 leaves the
  // interval free to be a fraction. A span of 0 gives the limit itself and not 0, which would be
  // no usable interval.
  const struct {
    double span, minimum, expected;
  } cases[] = {{70.0, 1.0, 10.0}, {2.0, 1.0, 1.0}, {0.4, 0.0, 0.05}, {1000.0, 1.0, 200.0},
               {16.0, 1.0, 2.0}, {0.0, 1.0, 1.0}};
  for (const auto &c : cases)
    EXPECT_NEAR(NiceTickInterval(c.span, c.minimum), c.expected, c.expected * 1e-12) << c.span;
}

TEST(ErrorGraphAxes, LogAxisSpansADecadeBelowTheSmallestValue) {
  CErrorGraphData data;
  data.Reset(true, 0.0);
  data.AddPoint(1.0, 0.37, 0, 1.0);
  data.AddPoint(2.0, 0.003, 0, 2.0);
  // The lower bound is the power of ten below 0.003 and the upper one the power above 0.37. On the
  // linear axis only the highest value counts: 0.37 becomes 0.4, as in the RoundAxisMax table.
  const SAxisRange log = data.YAxis(true);
  EXPECT_NEAR(log.min, 0.001, 1e-15);
  EXPECT_NEAR(log.max, 1.0, 1e-15);
  EXPECT_EQ(data.YAxis(false), (SAxisRange{0.0, 0.4}));
  EXPECT_EQ(CErrorGraphData::ResetYAxis(true), (SAxisRange{0.01, 1.0}));
  EXPECT_EQ(CErrorGraphData::ResetYAxis(false), (SAxisRange{0.0, 1.0}));
}

TEST(ErrorGraphAxes, LogAxisHoldsEveryValueAboveZero) {
  // Zeros are passed over when the lower bound is chosen, since they have no logarithm. A smallest
  // value that is itself a power of ten gets a whole decade of room below it, 1e-12 giving 1e-13,
  // while a lone 1.0 still gets an axis of two decades.
  const struct {
    std::vector<double> errors;
    SAxisRange expected;
  } cases[] = {
      {{0.37, 0.003}, {1e-3, 1.0}},
      {{0.25, 1e-12, 0.0}, {1e-13, 1.0}},  // a run that reached an error of 0
      {{0.0, 0.25, 1e-5}, {1e-6, 1.0}},
      {{2.5, 0.3}, {0.1, 10.0}},           // errors above 1 (a sum)
      {{37.0, 5.0}, {0.1, 100.0}},
      {{1.0}, {0.01, 1.0}},
      {{0.2, 5e-324}, {1e-323, 1.0}},      // the smallest double above 0
  };
  for (const auto &c : cases) {
    CErrorGraphData data;
    data.Reset(true, 0.0);
    for (size_t i = 0; i < c.errors.size(); ++i)
      data.AddPoint(double(i), c.errors[i], 0, double(i));
    const SAxisRange log = data.YAxis(true);
    EXPECT_NEAR(log.min, c.expected.min, c.expected.min * 1e-9) << c.errors[0] << " " << c.errors.back();
    EXPECT_NEAR(log.max, c.expected.max, c.expected.max * 1e-9) << c.errors[0] << " " << c.errors.back();
  }
}

TEST(ErrorGraphAxes, TheXAxisStartsAtAMultipleOfTenAndContinuesAfterAReset) {
  CErrorGraphData data;
  // With false the graph goes on from 37, and the range 37 to 38 is widened outwards to 30 and 40.
  // With true, below, the start value 41 is ignored and x begins at 0 again, where the end 1
  // becomes 2.
  data.Reset(false, 37.0);
  EXPECT_EQ(data.XAxis(), (SAxisRange{30.0, 40.0})) << "37 .. 38 as x range";
  data.AddPoint(41.0, 0.2, 0, 41.0);
  EXPECT_EQ(data.XAxis(), (SAxisRange{30.0, 50.0}));
  data.Reset(true, 41.0);
  EXPECT_EQ(data.XAxis(), (SAxisRange{0.0, 2.0})) << "restart: 0 .. 1";
}

TEST(ErrorGraphData, NegativeNaNAndInfiniteErrorsAreNotPlotted) {
  const double bad[] = {-1.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  // Each bad value follows one good point of 0.5, so a minimum or maximum that moved would show at
  // once. AddPoint answers -1 for a refused value, and the axis end stays at 0.6, which is 0.5
  // rounded up.
  for (double y : bad) {
    CErrorGraphData data;
    data.Reset(true, 0.0);
    data.AddPoint(1.0, 0.5, 0, 1.0);
    EXPECT_EQ(data.AddPoint(2.0, y, 0, 2.0), -1) << y;
    EXPECT_EQ(data.GetYMax(), 0.5) << y;
    EXPECT_EQ(data.GetYMin(), 0.5) << y;
    EXPECT_NEAR(data.YAxis(false).max, 0.6, 1e-12) << "the axis stays finite";
    // NaN is left out here because it compares unequal even to itself, so EXPECT_EQ could not pass
    // for it.
    if (!std::isnan(y)) {
      EXPECT_EQ(data.GetErrorValue(), y) << "the field still shows it";
    }
  }
}

TEST(ErrorGraphData, ExportHasTwoColumnsThenThreeAndSkipsNotComputedPositions) {
  CErrorGraphData data;
  data.Reset(true, 0.0);
  data.AddPoint(0.0, 0.5, 0, 1.0);
  EXPECT_EQ(data.ExportNames().size(), 2u);
  EXPECT_EQ(data.ExportColumns().size(), 2u);
  // A point of the second series at the same x joins the existing position instead of adding a new
  // one, and its arrival is what turns the export from two columns into three.
  data.AddPoint(0.0, 0.6, 1, 1.0);
  EXPECT_EQ(data.ExportNames(),
            (std::vector<std::string>{"Lesson runs #", "Error: Net error lesson",
                                      "Error: Training lesson"}));
  data.AddPoint(1.0, -1.0, 0, 1.0); // net error not computed here
  data.AddPoint(1.0, 0.4, 1, 1.0);
  data.AddPoint(2.0, 0.3, 0, 2.0);
  data.AddPoint(2.0, 0.35, 1, 2.0);
  const auto columns = data.ExportColumns();
  // Position 1 has a training error of 0.4 but no net error, so its whole row is dropped. Leaving
  // out just the missing cell would make the columns differ in length and put later values beside
  // the wrong x.
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0], (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(columns[1], (std::vector<double>{0.5, 0.3}));
  EXPECT_EQ(columns[2], (std::vector<double>{0.6, 0.35})) << "each value beside its own x";
}

//===----------------------------------------------------------------------===//
// The curves reduced to pixel columns
//===----------------------------------------------------------------------===//

TEST(ErrorCurveColumns, EachColumnKeepsItsFirstLowestHighestAndLastPointInOrder) {
  CErrorCurveColumns curve;
  curve.Reset(0.0, 10.0, 2); // columns [0, 5) and [5, 10]
  // In the first column (0, 0.5) is the first point, (1, 0.9) the highest, (2, 0.1) the lowest and
  // (4, 0.3) the last, so only (3, 0.4) goes. In the second, (5, 0.2) is both first and lowest,
  // (6, 0.2) merely ties with it, and (9, 0.7) is both highest and last, which leaves two points.
  // A point with several roles is drawn once.
  const SCurvePoint points[] = {{0, 0.5}, {1, 0.9}, {2, 0.1}, {3, 0.4}, {4, 0.3},
                                {5, 0.2}, {6, 0.2}, {9, 0.7}};
  for (const SCurvePoint &p : points)
    curve.Add(p.x, p.y);
  std::vector<SCurvePoint> drawn;
  curve.AppendDrawn(false, drawn);
  const std::vector<SCurvePoint> expected = {{0, 0.5}, {1, 0.9}, {2, 0.1}, {4, 0.3},
                                             {5, 0.2}, {9, 0.7}};
  EXPECT_EQ(drawn, expected) << "the first column's spike and dip, the second's ends";
}

TEST(ErrorCurveColumns, ALogarithmicAxisGetsTheLowestValueAboveZero) {
  CErrorCurveColumns curve;
  curve.Reset(0.0, 4.0, 1);
  // One column is read out twice without adding the points again, so it has to keep the lowest
  // value and the lowest value above zero apart. The linear curve shows the first zero as its
  // lowest point and the second as its last. The logarithmic one leaves both out and keeps 1e-32,
  // although that is neither first nor last.
  for (const SCurvePoint &p : {SCurvePoint{0, 0.3}, {1, 0.0}, {2, 1e-32}, {3, 0.0}})
    curve.Add(p.x, p.y);
  std::vector<SCurvePoint> linear, log;
  curve.AppendDrawn(false, linear);
  curve.AppendDrawn(true, log);
  EXPECT_EQ(linear, (std::vector<SCurvePoint>{{0, 0.3}, {1, 0.0}, {3, 0.0}}));
  EXPECT_EQ(log, (std::vector<SCurvePoint>{{0, 0.3}, {2, 1e-32}}));
}

TEST(ErrorGraphData, DrawnCurvesStayWithinFourPointsAColumnAt100000Positions) {
  CErrorGraphData data;
  data.Reset(true, 0.0);
  data.SetColumnCount(500);
  // The vector is reused without being cleared. GetDrawnCurve has to replace its contents, because
  // a second curve appended to the first would start again at a low x and fail the sorted check
  // below.
  std::vector<SCurvePoint> drawn;
  double lowest = 1.0, highest = 0.0;
  for (int i = 0; i <= 100000; ++i) {
    // A slow decay with a ripple of about 17 positions per wave, so neighbouring points differ and
    // a column's lowest and highest points usually lie inside it and not at its ends.
    const double y = 0.25 * std::exp(-i / 3000.0) * (1.0 + 0.5 * std::sin(i * 0.37));
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
    data.AddPoint(i, y, 0, i);
    data.AddPoint(i, y / 2, 1, i);
    // The limit is also checked on the way, while the x range is still growing, because columns
    // laid out for a shorter range have to be merged as more positions arrive.
    if (i % 25000 == 0) {
      data.GetDrawnCurve(0, false, drawn);
      ASSERT_LE(drawn.size(), 4u * 500u) << i;
    }
  }
  for (bool log : {false, true})
    for (int series : {0, 1}) {
      data.GetDrawnCurve(series, log, drawn);
      EXPECT_LE(drawn.size(), 4u * 500u);
      EXPECT_GE(drawn.size(), 500u) << "every column holds points";
      EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(),
                                 [](const SCurvePoint &a, const SCurvePoint &b) {
                                   return a.x < b.x;
                                 }));
    }
  data.GetDrawnCurve(0, false, drawn);
  auto [low, high] = std::minmax_element(
      drawn.begin(), drawn.end(),
      [](const SCurvePoint &a, const SCurvePoint &b) { return a.y < b.y; });
  // Compared for exact equality: the reduction has to pick original points, and averaging or
  // interpolating within a column would miss these values.
  EXPECT_EQ(low->y, lowest) << "the extremes are kept";
  EXPECT_EQ(high->y, highest);
  EXPECT_EQ(data.GetPositions().size(), 100001u) << "the export keeps every position";
  // A new column count takes effect on points already added, without feeding them again. At 100
  // columns the limit is 4 * 100 = 400 points.
  data.SetColumnCount(100);
  data.GetDrawnCurve(1, true, drawn);
  EXPECT_LE(drawn.size(), 400u) << "a narrower plot reduces again";
}

TEST(ErrorGraphAxes, ALinearAxisBelowAMillionthIsDrawnScaled) {
  // The factor is a power of ten that lifts the top of a very small axis to between 1 and 10: 1e-7
  // * 1e7 = 1 and 3e-32 * 1e32 = 3. An end of exactly 1e-6 is still drawn unscaled, and an empty
  // range gives 1.0 because no factor could lift it.
  const struct {
    SAxisRange range;
    double expected;
  } cases[] = {{{0.0, 0.3}, 1.0},    {{0.0, 2e-6}, 1.0},  {{0.0, 1e-7}, 1e7},
               {{0.0, 3e-32}, 1e32}, {{0.0, 1e-6}, 1.0},  {{0.0, 0.0}, 1.0}};
  for (const auto &c : cases)
    EXPECT_DOUBLE_EQ(LinearAxisScale(c.range), c.expected) << c.range.max;
}

TEST(ErrorGraphAxes, LogAxisLabelsEveryFewDecadesOverAWideRange) {
  // The step keeps an axis to at most eight intervals: 1e-8 to 1 is eight decades at one each,
  // nine decades take two per label, and 34 or 36 take five. A lower bound of 0 has no logarithm
  // and gets the plain step of 1.
  const struct {
    SAxisRange range;
    int expected;
  } cases[] = {{{0.01, 1.0}, 1},  {{1e-8, 1.0}, 1},  {{1e-9, 1.0}, 2},
               {{1e-34, 1.0}, 5}, {{1e-34, 1e2}, 5}, {{0.0, 1.0}, 1}};
  for (const auto &c : cases)
    EXPECT_EQ(LogAxisDecadesPerLabel(c.range), c.expected) << c.range.min << " " << c.range.max;
}

TEST(ErrorGraphData, UpdateRateAcceptsZeroTo60000) {
  // Both ends of the range are accepted. The whole text must be a number, so "12x" is refused
  // instead of being read as 12, and an empty field gives no value, which differs from the valid
  // rate 0.
  EXPECT_EQ(ParseUpdateRate("0"), 0);
  EXPECT_EQ(ParseUpdateRate("60000"), 60000);
  EXPECT_EQ(ParseUpdateRate("60001"), std::nullopt);
  EXPECT_EQ(ParseUpdateRate("-1"), std::nullopt);
  EXPECT_EQ(ParseUpdateRate("12x"), std::nullopt);
  EXPECT_EQ(ParseUpdateRate(""), std::nullopt);
}

//===----------------------------------------------------------------------===//
// The window with the document
//===----------------------------------------------------------------------===//

namespace {

/// A view that hands WM_APP_ERROR_GRAPH to the viewer windows, noting when
/// the net error viewer redrew.
class CViewerView : public runtest::CTestView {
public:
  explicit CViewerView(CViewerWindows &windows) : m_windows(windows) {}
  using Clock = std::chrono::steady_clock;
  /// Redraws during a run: the times just before and after the message.
  std::vector<std::pair<Clock::time_point, Clock::time_point>> m_runRedraws;

protected:
  // Compares the viewer's redraw count before and after the message, because a message need not
  // lead to a redraw: the update rate may hold it back. The viewer can be null on either side, so
  // it is fetched again after the call.
  void OnReceived(SAppMessage &message) override {
    if (message.id != WM_APP_ERROR_GRAPH)
      return;
    CErrorViewer *viewer = m_windows.GetErrorViewer();
    const size_t before = viewer ? viewer->GetRedrawCount() : 0;
    // Read before the message is handled, so that a run ending meanwhile does not change how this
    // redraw is classed.
    const bool running = CKelvanorDoc::IsTeaching();
    const Clock::time_point start = Clock::now();
    m_windows.OnErrorGraphMessage();
    viewer = m_windows.GetErrorViewer();
    // Only redraws during a run are noted. Once the run is over the last points are drawn at once,
    // whatever the rate, and such a redraw would upset the check of the gaps.
    if (running && viewer && viewer->GetRedrawCount() != before)
      m_runRedraws.emplace_back(start, Clock::now());
  }

private:
  // Not owned. The tests declare the windows before the view, so that the windows are still there
  // when the view is destroyed.
  CViewerWindows &m_windows;
};

class ErrorViewerRunTest : public RunControlTest {
protected:
  /// Pumps the view until the teach run has ended, then closes the run.
  void PumpRun(CViewerView &view) {
    // The deadline keeps a run that never ends from hanging the test program. After it the loop
    // stops and WaitForRuns gets five more seconds before the assertion fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (CKelvanorDoc::IsTeaching() && std::chrono::steady_clock::now() < deadline) {
      view.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves only this helper and not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_TRUE(Doc().WaitForRuns(5000));
    // Pumps once more for messages that were posted between the last turn of the loop and the end
    // of the run.
    view.Pump();
  }

  /// Opens the net error viewer of \p windows with one point drawn.
  CErrorViewer &OpenWithAPoint(CViewerWindows &windows) {
    windows.OnNetErrorViewer();
    // The point goes into the graph's buffer first and reaches the viewer only through Update. A
    // point is needed because an export without one returns false and writes nothing useful to
    // test.
    CNetErrorGraph &graph = Doc().GetNetErrorGraph();
    graph.GetPoints().GetBuffer().AddPoint(0.0, 0.5, 0);
    graph.Update(false, std::chrono::steady_clock::now());
    return *windows.GetErrorViewer();
  }
};

/// The viewer's "Export..." button, or null.
QPushButton *ExportButton(CErrorViewer &viewer) {
  // Found by its exact label among all descendants, so a changed text gives null, and callers
  // assert on the result before they click.
  for (QPushButton *button : viewer.findChildren<QPushButton *>())
    if (button->text() == "Export...")
      return button;
  return nullptr;
}

} // namespace

TEST_F(ErrorViewerRunTest, AnXorRunDeliversEveryPointInOrderAndRedrawsAtMostOncePerRate) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  g_teachWaitTime.store(1); // a run long enough for several intervals
  CViewerWindows windows(Doc(), nullptr);
  CViewerView view(windows);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->IsShown());
  constexpr int kRateMs = 25;
  // Takes the first line edit in the window to be the rate field. It is cleared first because
  // keyClicks inserts into the text already there, and the assertion after it shows that typing
  // alone, without Enter, changes the graph's rate.
  QLineEdit *rate = viewer->findChildren<QLineEdit *>().at(0);
  rate->clear();
  QTest::keyClicks(rate, QString::number(kRateMs));
  ASSERT_EQ(Doc().GetNetErrorGraph().GetUpdateRateMs(), kRateMs);

  ASSERT_TRUE(Doc().StartTeacher(false, false, 200));
  PumpRun(view);
  windows.OnErrorGraphMessage(); // no run: the last points at once

  const auto &positions = viewer->GetData().GetPositions();
  // 200 lesson runs give 201 positions, since the first one yields both x = 0 and x = 1. Checking
  // that x equals the index then proves order and completeness in one pass.
  ASSERT_EQ(positions.size(), 201u) << "the first step gives two positions";
  for (size_t i = 0; i < positions.size(); ++i) {
    ASSERT_EQ(positions[i].x, double(i)) << "in order, none dropped";
    EXPECT_TRUE(std::isfinite(positions[i].y[0]) && std::isfinite(positions[i].y[1]));
  }
  // As many drawn points as positions: with so few of them the reduction to pixel columns has
  // nothing to leave out.
  EXPECT_EQ(viewer->GetCurvePointCount(0), 201);
  EXPECT_EQ(viewer->GetCurvePointCount(1), 201);
  EXPECT_EQ(positions.back().y[0], Net().GetNetError());
  EXPECT_GE(view.m_runRedraws.size(), 2u) << "the run lasts several intervals";
  for (size_t i = 1; i < view.m_runRedraws.size(); ++i) {
    // Measures from just before the earlier redraw to just after the later one. Both redraws lie
    // inside that span, so it can only be longer than their true distance, and a slow machine
    // cannot cause a false failure. A gap below 25 ms therefore means that the rate was really
    // broken.
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(
        view.m_runRedraws[i].second - view.m_runRedraws[i - 1].first);
    EXPECT_GE(gap.count(), kRateMs) << "redraw " << i;
  }
}

TEST_F(ErrorViewerRunTest, ClosedViewersGetNoPostsAndShowEveryPointWhenOpenedAgain) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  CViewerWindows windows(Doc(), nullptr);
  CViewerView view(windows);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  viewer->close(); // closing hides
  EXPECT_FALSE(viewer->isVisible());
  EXPECT_FALSE(Doc().GetNetErrorGraph().IsShown());

  // The run goes ahead with no viewer on screen. Its points wait in the graph's queue, no message
  // is posted for them, and the viewer's own data stays empty until it is opened again.
  ASSERT_TRUE(Doc().StartTeacher(false, false, 20));
  PumpRun(view);
  EXPECT_EQ(view.Count(WM_APP_ERROR_GRAPH), 0u) << "both viewers closed";
  EXPECT_TRUE(viewer->GetData().GetPositions().empty());

  windows.OnNetErrorViewer(); // shown again: the queued points are drawn
  // 20 lesson runs give 21 positions, the extra one being x = 0 from the first step.
  EXPECT_EQ(viewer->GetData().GetPositions().size(), 21u);
  EXPECT_EQ(viewer->GetCurvePointCount(0), 21);

  // The pattern error viewer on screen alone also lets the points come.
  viewer->hide();
  windows.OnPatternErrorViewer();
  // Forgets the messages counted so far, so that the 3 expected below belong to this run alone,
  // one for each lesson run.
  view.Clear();
  ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
  PumpRun(view);
  EXPECT_EQ(view.Count(WM_APP_ERROR_GRAPH), 3u);
}

TEST_F(ErrorViewerRunTest, ExportHasTwoColumnsThenThreeAndANotComputedPositionStillExports) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  const std::string path = (m_folder / "graph.csv").string();
  EXPECT_FALSE(viewer->ExportGraph(path)) << "no point yet";

  graph.GetPoints().GetBuffer().AddPoint(0.0, 0.5, 0);
  graph.Update(false, std::chrono::steady_clock::now());
  ASSERT_TRUE(viewer->ExportGraph(path));
  std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(CountColumns(lines[0]), 2u);

  // Three positions come in, at x = 0, 1 and 2, and the middle one has a training error but no net
  // error. The file should hold a header and two rows, and since x has a single digit here, the
  // first character of a row tells which position it is.
  graph.GetPoints().GetBuffer().AddPoint(0.0, 0.6, 1);
  graph.GetPoints().GetBuffer().AddPoint(1.0, -1.0, 0); // not computed
  graph.GetPoints().GetBuffer().AddPoint(1.0, 0.4, 1);
  graph.GetPoints().GetBuffer().AddPoint(2.0, 0.3, 0);
  graph.GetPoints().GetBuffer().AddPoint(2.0, 0.2, 1);
  graph.Update(false, std::chrono::steady_clock::now());
  ASSERT_TRUE(viewer->ExportGraph(path)) << "a not-computed position does not fail the export";
  lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 3u) << "header and the two complete positions";
  EXPECT_EQ(CountColumns(lines[0]), 3u);
  EXPECT_NE(lines[0].find("Error: Training lesson"), std::string::npos);
  EXPECT_EQ(lines[1][0], '0');
  EXPECT_EQ(lines[2][0], '2') << "the position whose net error was not computed is left out";
}

TEST_F(ErrorViewerRunTest, AFailedExportShowsItsBoxAndKeepsTheLastPath) {
  CViewerWindows windows(Doc(), nullptr);
  CErrorViewer *viewer = &OpenWithAPoint(windows);
  QPushButton *exportButton = ExportButton(*viewer);
  ASSERT_NE(exportButton, nullptr);
  ASSERT_TRUE(exportButton->isEnabled());

  const std::string good = (m_folder / "good.csv").string();
  // File choices and box answers must be queued before the click, because mouseClick runs the
  // button's handler to its end, dialogs included, before it returns.
  m_ui.QueueFile(good);
  QTest::mouseClick(exportButton, Qt::LeftButton);
  EXPECT_EQ(viewer->GetLastExportPath(), good);

  const std::string bad = (m_folder / "missing" / "bad.csv").string();
  m_ui.QueueFile(bad);
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(exportButton, Qt::LeftButton);
  const auto boxes = m_ui.GetBoxes();
  // Exactly one box after two exports, so the successful one reported nothing to the user.
  ASSERT_EQ(boxes.size(), 1u);
  // rfind with position 0 finds the text only at the very start, so a result of 0 means that the
  // message begins with this heading and the full path. The reason that follows is left open here.
  EXPECT_EQ(boxes[0].text.rfind("Graph export error\n\n" + bad + ":\n", 0), 0u) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "Error on generating csv file");
  EXPECT_EQ(viewer->GetLastExportPath(), good);
  const auto questions = m_ui.GetQuestions();
  // The two questions are the file choosers of the two clicks. The second opened before its export
  // failed, so it offers the path of the first.
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].caption, "Export Graph...");
  EXPECT_EQ(questions[1].initial, good) << "the last path is offered";
}

TEST_F(ErrorViewerRunTest, AFailedExportNamesTheFileAndWhy) {
  CViewerWindows windows(Doc(), nullptr);
  CErrorViewer *viewer = &OpenWithAPoint(windows);
  QPushButton *exportButton = ExportButton(*viewer);
  ASSERT_NE(exportButton, nullptr);
  const std::filesystem::path fifo = m_folder / "pipe.csv";
  // Opening a pipe for writing blocks until something reads from it, so an export that opened the
  // path without first checking its type would hang here instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path locked = m_folder / "locked";
  std::filesystem::create_directory(locked);
  // Read and execute without write: the folder can be entered and searched, but no file can be
  // created in it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
  const struct {
    std::string path;
    const char *reason;
  } cases[] = {
      {fifo.string(), "not a regular file"},
      {(m_folder / "missing" / "bad.csv").string(), "file not found"},
      {(locked / "graph.csv").string(), "access denied"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    if (c.reason == std::string("access denied") && access(locked.c_str(), W_OK) == 0)
      continue; // a user who may write anywhere (root) is not refused
    // Boxes pile up over the cases, so each case compares with the count before its own click and
    // then looks at the newest box.
    const size_t before = m_ui.GetBoxes().size();
    m_ui.QueueFile(c.path);
    m_ui.QueueAnswer(IDOK);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    const auto boxes = m_ui.GetBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    const std::string &text = boxes.back().text;
    EXPECT_EQ(boxes.back().caption, "Error on generating csv file");
    EXPECT_EQ(text.rfind("Graph export error\n\n" + c.path + ":\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the pipe was neither opened nor replaced";
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  std::string failure;
  // Called directly, the export returns its reason through the string and opens no box itself,
  // which lets callers decide how to show it.
  EXPECT_FALSE(viewer->ExportGraph(fifo.string(), &failure));
  EXPECT_NE(failure.find("not a regular file"), std::string::npos) << failure;
}

TEST_F(ErrorViewerRunTest, LogScaleRebuildsTheCurvesAndAResetRestartsTheAxes) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  graph.GetPoints().GetBuffer().AddPoint(1.0, 0.37, 0);
  graph.GetPoints().GetBuffer().AddPoint(2.0, 0.003, 0);
  graph.Update(false, std::chrono::steady_clock::now());
  EXPECT_EQ(viewer->GetYAxisRange(), (SAxisRange{0.0, 0.4}));

  // A click, as the user would make it, and not a call to SetLogScale, so the connection between
  // the check box and the viewer is tested too.
  viewer->findChild<QCheckBox *>()->click();
  ASSERT_TRUE(viewer->IsLogScale());
  EXPECT_NEAR(viewer->GetYAxisRange().min, 0.001, 1e-12);
  EXPECT_NEAR(viewer->GetYAxisRange().max, 1.0, 1e-12);
  EXPECT_EQ(viewer->GetCurvePointCount(0), 2) << "rebuilt from the stored data";

  windows.OnResetNetErrorViewer();
  // The reset happens with the logarithmic scale still on, so the empty graph shows 0.01 to 1 and
  // not the linear 0 to 1. The error value goes back to -1, which stands for no value computed.
  EXPECT_NEAR(viewer->GetYAxisRange().min, 0.01, 1e-12);
  EXPECT_NEAR(viewer->GetYAxisRange().max, 1.0, 1e-12);
  EXPECT_EQ(viewer->GetCurvePointCount(0), 0);
  EXPECT_EQ(viewer->GetData().GetErrorValue(), -1.0);

  // 0.05 brings the top down to 0.1. Had the reset axis only been widened to hold new points, it
  // would have stayed at 1.
  graph.GetPoints().GetBuffer().AddPoint(1.0, 0.05, 0);
  graph.Update(false, std::chrono::steady_clock::now());
  EXPECT_NEAR(viewer->GetYAxisRange().max, 0.1, 1e-12) << "recomputed from the data";
}

TEST_F(ErrorViewerRunTest, CommandsAreEnabledAsTheTeacherAndTheViewerAllow) {
  SetUpXor(0.0);
  CViewerWindows windows(Doc(), nullptr);
  EXPECT_TRUE(windows.OnUpdateNetErrorViewer());
  EXPECT_FALSE(windows.OnUpdateResetNetErrorViewer()) << "never opened";
  EXPECT_FALSE(windows.OnUpdatePatternErrorViewer(false)) << "no lesson editor window";
  EXPECT_TRUE(windows.OnUpdatePatternErrorViewer(true));
  windows.OnNetErrorViewer();
  EXPECT_TRUE(windows.OnUpdateResetNetErrorViewer());
  windows.OnPatternErrorViewer();

  // Differs from its base class only in saying that it is not supervised, so the changes checked
  // below come from that answer.
  struct CUnsupervised : CFailingTeacher {
    using CFailingTeacher::CFailingTeacher;
    bool IsSupervised() const override { return false; }
  };
  Select(std::make_unique<CUnsupervised>(0, 0));
  bool refilled = false;
  // Both viewers were opened above, so their being hidden now is the work of this call. It also
  // runs the callback it is given, and afterwards the pattern viewer stays disabled even when a
  // lesson editor window exists.
  windows.AfterTeacherManager([&] { refilled = true; });
  EXPECT_TRUE(refilled);
  EXPECT_FALSE(windows.GetErrorViewer()->isVisible());
  EXPECT_FALSE(windows.GetPatternErrViewer()->isVisible());
  EXPECT_FALSE(windows.OnUpdateNetErrorViewer());
  EXPECT_FALSE(windows.OnUpdatePatternErrorViewer(true));
}

TEST_F(ErrorViewerRunTest, ACascadeCorrelationRunSwitchesTheCaptionsAndContinuesX) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  auto cascade = std::make_unique<CCascadeCorrelationRPropTeacher>();
  // The values force a change of phase within a short run. A tolerance of 100 makes the error
  // count as stable after very few steps, while a stable time of 1000 is more than the 60 lesson
  // runs started below, so the candidate phase cannot end before the run does.
  cascade->m_errorStableTime = 2;
  cascade->m_errorStableTolerance = 100.0;
  cascade->m_corrStableTime = 1000;
  cascade->m_candidateCount = 2;
  Select(std::move(cascade));
  CViewerWindows windows(Doc(), nullptr);
  CViewerView view(windows);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  EXPECT_EQ(viewer->GetChart()->title(), "Lesson Exercises");

  Doc().GetNetErrorGraph().SetUpdateRateMs(10);
  g_teachWaitTime.store(1); // the viewer is drawn during the run
  ASSERT_TRUE(Doc().StartTeacher(false, false, 60));
  PumpRun(view);
  windows.OnErrorGraphMessage();
  const CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  ASSERT_EQ(graph.GetKind(), 2) << "the run ends in its candidate phase";
  EXPECT_EQ(graph.GetCaptions().title, "Best Candidate Correlation Sum");
  EXPECT_EQ(graph.GetCaptions().yAxis, "Correlation Sum");
  // The graph's captions alone do not prove that the window took them over, so the label is looked
  // up in the viewer by its new text, colon included.
  QLabel *valueLabel = nullptr;
  for (QLabel *label : viewer->findChildren<QLabel *>())
    if (label->text() == "Correlation Sum:")
      valueLabel = label;
  EXPECT_NE(valueLabel, nullptr);
  const auto &positions = viewer->GetData().GetPositions();
  ASSERT_FALSE(positions.empty());
  // The stored positions begin at the switch, because the earlier ones belong to another quantity.
  // Their x goes on from the lesson runs already done instead of starting at 0.
  EXPECT_GT(positions.front().x, 0.0) << "x continues after the switch";
  EXPECT_GT(viewer->GetXAxisRange().max, positions.front().x);
}

//===----------------------------------------------------------------------===//
// What the user sees
//===----------------------------------------------------------------------===//

namespace {

/// Number of pixels of \p image within 40 of \p colour in every channel.
int CountPixelsNear(const QImage &image, QColor colour) {
  // All three channels must lie strictly within 40. For the green (0, 150, 0) that accepts red and
  // blue below 40 and green from 111 to 189, which leaves out the black curve, the white
  // background and grey grid lines.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) < 40 &&
          std::abs(pixel.green() - colour.green()) < 40 &&
          std::abs(pixel.blue() - colour.blue()) < 40)
        ++count;
    }
  return count;
}

/// Saves \p image as \p name in the folder KV_VIEWER_PICTURES names (when
/// set), for a look by eye.
void KeepPicture(const QImage &image, const char *name) {
  // Without the variable nothing is written. The result of save is not checked, so a folder that
  // does not exist costs the picture but does not fail the test.
  if (const char *folder = std::getenv("KV_VIEWER_PICTURES"))
    image.save(QString::fromUtf8(folder) + "/" + name);
}

} // namespace

TEST_F(ErrorViewerRunTest, TheCurvesAreDrawnGreenAndBlack) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  CPlotBuffer &buffer = Doc().GetNetErrorGraph().GetPoints().GetBuffer();
  for (int i = 0; i <= 60; ++i) {
    buffer.AddPoint(i, 0.3 * std::exp(-i / 15.0) + 0.01, 0);
    buffer.AddPoint(i, 0.25 * std::exp(-i / 12.0) + 0.005, 1);
  }
  Doc().GetNetErrorGraph().Update(false, std::chrono::steady_clock::now());
  viewer->resize(640, 460);
  QApplication::processEvents();
  const QImage linear = viewer->grab().toImage();
  KeepPicture(linear, "net_error_viewer.png");
  EXPECT_GT(CountPixelsNear(linear, QColor(0, 150, 0)), 100) << "the green curve";
  viewer->SetLogScale(true);
  QApplication::processEvents();
  // processEvents does not carry out deferred deletions when no event loop is running, so they are
  // sent by hand. An axis that was replaced but not yet deleted could otherwise still be counted
  // below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int shownYAxes = 0;
  for (const QAbstractAxis *axis : viewer->GetChart()->axes(Qt::Vertical))
    shownYAxes += axis->isVisible() ? 1 : 0;
  EXPECT_EQ(shownYAxes, 1) << "the linear axis is gone";
  // 60 is already a round value and therefore moves up one step to 70, by the same rule that takes
  // 1.0 to 2.0.
  EXPECT_EQ(viewer->GetXAxisRange(), (SAxisRange{0.0, 70.0})) << "R(60)";
  const QImage log = viewer->grab().toImage();
  KeepPicture(log, "net_error_viewer_log.png");
  EXPECT_GT(CountPixelsNear(log, QColor(0, 150, 0)), 100) << "the green curve on a log axis";
}

TEST_F(ErrorViewerRunTest, TheLessonEditorCommandCreatesOnceAndThenOnlyShows) {
  CViewerWindows windows(Doc(), nullptr);
  int made = 0;
  // Counts its calls. The window is created by the first command only, and the later ones, whether
  // it is hidden or visible, must reuse it, so the count ends at 1.
  auto create = [&] {
    ++made;
    return std::make_unique<QWidget>();
  };
  EXPECT_FALSE(Doc().m_lessonEditorCreated);
  windows.OnLessonEditor(create, true);
  ASSERT_NE(windows.GetLessonEditorWindow(), nullptr);
  EXPECT_TRUE(Doc().m_lessonEditorCreated);
  EXPECT_TRUE(windows.GetLessonEditorWindow()->isMinimized()) << "the main window is minimised";
  windows.GetLessonEditorWindow()->hide();
  windows.OnLessonEditor(create, false);
  EXPECT_TRUE(windows.GetLessonEditorWindow()->isVisible());
  const QRect before = windows.GetLessonEditorWindow()->geometry();
  windows.OnLessonEditor(create, false); // already visible: nothing changes
  EXPECT_EQ(windows.GetLessonEditorWindow()->geometry(), before);
  EXPECT_EQ(made, 1);
}


//===----------------------------------------------------------------------===//
// Long runs and tiny errors
//===----------------------------------------------------------------------===//

namespace {

/// The texts the chart's scene shows (axis labels and titles).
QStringList ShownTexts(const CErrorViewer &viewer) {
  QStringList texts;
  // A plain dynamic_cast is used because the scene returns QGraphicsItem pointers, which are no
  // QObjects. Hidden and empty texts are skipped, since a chart may keep label items that it does
  // not show.
  for (const QGraphicsItem *item : viewer.GetChart()->scene()->items())
    if (const auto *text = dynamic_cast<const QGraphicsTextItem *>(item))
      if (text->isVisible() && !text->toPlainText().isEmpty())
        texts.append(text->toPlainText());
  return texts;
}

/// The number of labels of the logarithmic axis \p axis: one per power of
/// its base within its range.
int LogAxisLabels(const QLogValueAxis &axis) {
  // The base may be a higher power of ten. With a base of 10000 and a range of 1e-32 to 1, low is
  // -32 / 4 = -8 and high is 0, which makes nine labels. The slack of 1e-9 keeps a bound that is
  // an exact power from being lost to rounding. The axis minimum must be above 0.
  const double base = std::log10(axis.base());
  const double low = std::ceil(std::log10(axis.min()) / base - 1e-9);
  const double high = std::floor(std::log10(axis.max()) / base + 1e-9);
  return int(high - low) + 1;
}

/// Lets the chart lay itself out and paint as the event loop would.
void Settle() {
  // The first pass lets the layout react to what changed, the deletions then remove the items it
  // gave up, and the second pass handles the events that this caused. Reading texts or pixels
  // earlier could find leftovers.
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

} // namespace

TEST_F(ErrorViewerRunTest, AHundredThousandPointsAreDrawnAtMostFourAPixelColumn) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  viewer->resize(640, 460);
  Settle();
  // Read after Settle, because the column count follows the width of the laid out plot. It is
  // smaller than the window's 640 pixels, as the labels and margins take their share.
  const int columns = viewer->GetData().GetColumnCount();
  ASSERT_GT(columns, 100) << "the plot's width";
  ASSERT_LT(columns, 640);
  // The x axis must never hold a label per lesson run, not even for a
  // moment while it grows.
  auto *xAxis = static_cast<QValueAxis *>(viewer->GetChart()->axes(Qt::Horizontal).at(0));
  double mostXTicks = 0;
  // The signal comes the moment the range changes, with whatever interval is set then. The
  // interval therefore has to be widened before the range: going from 2 to thousands of lesson
  // runs at an interval of 1 would count thousands of ticks here and exceed the limit of 20.
  QObject::connect(xAxis, &QValueAxis::rangeChanged, viewer, [&](double min, double max) {
    mostXTicks = std::max(mostXTicks, (max - min) / xAxis->tickInterval());
  });
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  CNetErrorGraphPoints &points = graph.GetPoints();
  // As a run feeds it: a position per lesson run, drawn every 2000 runs.
  for (int i = 1; i <= 100000; ++i) {
    // The error falls from 0.25 to around 5e-23, so the logarithmic view at the end has to cover
    // more than twenty decades. The ripple gives the columns distinct lowest and highest points.
    const double error = 0.25 * std::exp(-i / 2000.0) * (1.0 + 0.5 * std::sin(i * 0.37)) + 1e-32;
    points.AddPair(1, error, error * 0.8);
    if (i % 2000 != 0)
      continue;
    graph.Update(false, std::chrono::steady_clock::now());
    ASSERT_LE(viewer->GetCurvePointCount(0), 4 * columns) << i;
    ASSERT_LE(viewer->GetCurvePointCount(1), 4 * columns) << i;
  }
  EXPECT_EQ(viewer->GetData().GetPositions().size(), 100001u);
  EXPECT_LE(mostXTicks, 20.0);
  const auto start = std::chrono::steady_clock::now();
  points.AddPair(1, 1e-32, 1e-32);
  graph.Update(false, std::chrono::steady_clock::now());
  Settle();
  // Printed and not asserted, because the time depends on the machine.
  std::printf("[ figures  ] one update and paint at 100000 positions: %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count()));
  viewer->SetLogScale(true);
  EXPECT_LE(viewer->GetCurvePointCount(0), 4 * columns) << "the switch reads no point again";
  // The lower limit catches a switch that would meet the upper one by losing most of the curve.
  EXPECT_GT(viewer->GetCurvePointCount(0), columns / 2);
}

TEST_F(ErrorViewerRunTest, TinyErrorsAreDrawnOnTheAxisThatIsShown) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  viewer->resize(640, 460);
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  // An RPROP run that converges: from 0.25 down to about 1e-32.
  for (int i = 1; i <= 400; ++i) {
    // Falls evenly on a logarithmic scale for 299 steps, passing about 5e-17 at step 150 and
    // ending near 1.3e-32, then climbs slowly from 2e-32 to 2.6e-32. The smallest value therefore
    // lies just above 1e-32, which becomes the lower end of the axis.
    const double error = i < 300 ? 0.25 * std::pow(1e-32 / 0.25, i / 300.0) : 1.7e-33 + i * 6e-35;
    graph.GetPoints().AddPair(1, error, error);
  }
  graph.Update(false, std::chrono::steady_clock::now());
  Settle();
  const QStringList linearTexts = ShownTexts(*viewer);
  // The largest error is just under 0.2, so the linear axis ends at 0.3 and 0.225 is its mark at
  // three quarters. A logarithmic axis labels powers of ten, so this text tells the two axes apart
  // below.
  ASSERT_TRUE(linearTexts.contains("0.225")) << linearTexts.join(" ").toStdString();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "switched to logarithmic" : "hidden and shown again");
    if (round == 0) {
      viewer->SetLogScale(true);
    } else {
      viewer->hide();
      Settle();
      viewer->show();
    }
    Settle();
    EXPECT_TRUE(viewer->CurvesUseTheShownYAxis());
    const SAxisRange y = viewer->GetYAxisRange();
    EXPECT_EQ(y, viewer->GetData().YAxis(true)) << "the axis spans what the curves hold";
    EXPECT_NEAR(y.min, 1e-32, 1e-44) << "a decade below the smallest error";
    const QStringList texts = ShownTexts(*viewer);
    EXPECT_FALSE(texts.contains("0.225")) << "no label of the linear axis is left";
    EXPECT_TRUE(texts.contains("Mean Squared Output Error")) << texts.join(" ").toStdString();
    EXPECT_TRUE(texts.contains("1e-32")) << texts.join(" ").toStdString();
    QLogValueAxis *log = nullptr;
    // The cast gives null if the visible axis is the linear one, so the assertion after the loop
    // checks the kind of axis as well as its presence.
    for (QAbstractAxis *axis : viewer->GetChart()->axes(Qt::Vertical))
      if (axis->isVisible())
        log = qobject_cast<QLogValueAxis *>(axis);
    ASSERT_NE(log, nullptr);
    EXPECT_LE(LogAxisLabels(*log), 9) << "labels that fit beside each other";

    // The line lies where the axis says its values are.
    auto *view = viewer->findChild<QChartView *>();
    const QImage image = viewer->grab().toImage();
    KeepPicture(image, round == 0 ? "tiny_errors_log.png" : "tiny_errors_log_reopened.png");
    // One position from the steep part, near 5e-17, and one from the flat part, near 2.3e-32, so a
    // curve drawn against the wrong axis cannot match at both.
    for (const CErrorGraphData::SPosition &position :
         {viewer->GetData().GetPositions()[150], viewer->GetData().GetPositions()[350]}) {
      // The value is mapped through the axes of the series itself, then from scene to view to
      // viewer, to find its pixel in the grabbed image. This takes one image pixel per widget
      // pixel, so it relies on a device pixel ratio of 1.
      const QPointF scene = viewer->GetChart()->mapToPosition(
          QPointF(position.x, position.y[0]),
          viewer->GetChart()->series().at(1)); // the green curve
      const QPoint at = view->mapTo(viewer, view->mapFromScene(scene));
      int green = 0;
      // A window of 5 by 5 pixels allows for rounding and the width of the line. Both curves hold
      // the same values here, so one green pixel beside or over the black is enough.
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const QColor c = image.pixelColor(at.x() + dx, at.y() + dy);
          green += c.green() > c.red() + 60 && c.green() > c.blue() + 60 ? 1 : 0;
        }
      EXPECT_GT(green, 0) << "no green at " << position.x << ", " << position.y[0];
    }
  }

  viewer->SetLogScale(false);
  Settle();
  EXPECT_TRUE(viewer->CurvesUseTheShownYAxis());
  EXPECT_EQ(viewer->GetYAxisRange(), viewer->GetData().YAxis(false));
  EXPECT_TRUE(ShownTexts(*viewer).contains("0.225"));
  EXPECT_FALSE(ShownTexts(*viewer).contains("1e-32"));
}

TEST_F(ErrorViewerRunTest, ALinearAxisOverTinyErrorsShowsTheirValues) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  viewer->resize(640, 460);
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  // Only tiny errors (a graph reset during a converged run): the linear
  // axis spans 0 .. 3e-32, below what the chart labels on its own.
  for (int i = 1; i <= 300; ++i)
    graph.GetPoints().AddPair(1, 1e-32 * (1.5 + std::sin(i * 0.1)), 2e-32);
  graph.Update(false, std::chrono::steady_clock::now());
  Settle();
  EXPECT_TRUE(viewer->CurvesUseTheShownYAxis());
  EXPECT_EQ(viewer->GetYAxisRange(), viewer->GetData().YAxis(false));
  // The highest value is about 2.5e-32 and is rounded up to 3e-32. The range is given in real
  // error values even though so small an axis is drawn scaled.
  EXPECT_NEAR(viewer->GetYAxisRange().max, 3e-32, 1e-45);
  const QStringList texts = ShownTexts(*viewer);
  // The labels are the quarters of 3e-32, written in the units of the error and not in those of a
  // scaled drawing.
  for (const char *label : {"3e-32", "2.25e-32", "1.5e-32", "7.5e-33", "0"})
    EXPECT_TRUE(texts.contains(label)) << label << ": " << texts.join(" ").toStdString();
  EXPECT_FALSE(texts.contains("0.75")) << "no label of the reset axis 0 .. 1";
  // The training curve, 2e-32 throughout, lies two thirds up the plot.
  const QImage image = viewer->grab().toImage();
  KeepPicture(image, "tiny_errors_linear.png");
  const QRectF plot = viewer->GetChart()->plotArea();
  auto *view = viewer->findChild<QChartView *>();
  // x = 150 on an axis that runs to 400, as 300 lesson runs round up, and 2e-32 out of 3e-32 in
  // height. It is subtracted from the bottom because y grows downwards. The green curve is at
  // about 2.15e-32 there, a twentieth of the plot higher, so it does not cover the black one.
  const QPointF scene(plot.left() + plot.width() * 150.0 / 400.0,
                      plot.bottom() - plot.height() * 2.0 / 3.0);
  const QPoint at = view->mapTo(viewer, view->mapFromScene(scene));
  int black = 0;
  // Only the row varies, because the black curve is level here and an error in x would not move
  // it.
  for (int dy = -2; dy <= 2; ++dy) {
    const QColor c = image.pixelColor(at.x(), at.y() + dy);
    black += c.red() < 80 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
  }
  EXPECT_GT(black, 0) << "no black at " << at.x() << ", " << at.y();
}

TEST_F(ErrorViewerRunTest, TheLowestDecadeOfALogarithmicAxisIsLabelled) {
  CViewerWindows windows(Doc(), nullptr);
  windows.OnNetErrorViewer();
  CErrorViewer *viewer = windows.GetErrorViewer();
  viewer->resize(640, 460);
  viewer->SetLogScale(true);
  Settle();
  EXPECT_TRUE(ShownTexts(*viewer).contains("0.01")) << "the reset axis 0.01 .. 1";
  // A run from 0.0187 down to the smallest error: the axis runs from 0.1 to
  // the decade below it. The chart finds its lowest label from ln(min) /
  // ln(10), which for 1e-4 comes out a hair above -4.
  const struct {
    // The values are 1.2 times a power of ten, so the axis ends just below them, at that power.
    // The smallest gives 1e-9 to 0.1, eight decades, which still get a label each.
    double smallest;
    const char *lowestLabel;
  } cases[] = {{0.012, "0.01"}, {1.2e-3, "0.001"}, {1.2e-4, "0.0001"}, {1.2e-6, "1e-06"},
               {1.2e-9, "1e-09"}};
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  for (const auto &c : cases) {
    // Starts each case on an empty graph, so that its axis comes from its own errors and not from
    // those of the case before.
    graph.Reset(true);
    // By the last step the decay alone would be near 6e-17, far below the smallest value of any
    // case, so max holds the curve at exactly that value. The training error stays at 0.0187,
    // which keeps the top of the axis at 0.1.
    for (int i = 1; i <= 1000; ++i)
      graph.GetPoints().AddPair(1, std::max(c.smallest, 0.0187 * std::exp(-i / 30.0)), 0.0187);
    graph.Update(false, std::chrono::steady_clock::now());
    Settle();
    EXPECT_EQ(viewer->GetYAxisRange(), viewer->GetData().YAxis(true));
    const QStringList texts = ShownTexts(*viewer);
    EXPECT_TRUE(texts.contains(c.lowestLabel))
        << c.smallest << ": " << texts.join(" ").toStdString();
    EXPECT_TRUE(texts.contains("0.1")) << c.smallest << ": " << texts.join(" ").toStdString();
  }
}
