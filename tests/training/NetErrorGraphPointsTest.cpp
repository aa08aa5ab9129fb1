// Tests of the net error graph points: the plot buffer, the x axis of a fresh
// and of a reset graph, the values by graph kind, and the notice to the view
// that is posted only while an error viewer is on screen.

#include "training/NetErrorGraphPoints.h"

#include "RunTestSupport.h"
#include "training/Teacher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace runtest;

/// A teacher with a chosen graph kind and candidate correlation.
class CGraphKindTeacher : public CTeacher {
public:
  CGraphKindTeacher(int kind, double correlation) : m_kind(kind), m_correlation(correlation) {}
  int GetErrorGraphKind() const override { return m_kind; }
  double GetBestCandidateCorrelation() const override { return m_correlation; }

private:
  int m_kind;
  double m_correlation;
};

// Writer and reader run at the same time, so the buffer is drained while points are still being
// added.
TEST(PlotBuffer, TakesThePointsInTheOrderQueuedFromSeveralThreads) {
  CPlotBuffer buffer;
  std::thread writer([&buffer] {
    for (int i = 0; i < 500; ++i)
      buffer.AddPoint(i, 2.0 * i, 1);
  });
  std::vector<SPlotPoint> points;
  // The loop ends only because TakePoints appends to the vector; one call may find just a few
  // points, or none.
  while (points.size() < 500)
    buffer.TakePoints(points);
  // Join before the first ASSERT: a failing ASSERT leaves the function, and destroying a thread
  // that is still joinable terminates the program.
  writer.join();
  ASSERT_EQ(points.size(), 500u);
  // Checking x against the index catches lost, doubled and swapped points alike. Exact comparison
  // is fine, as these whole numbers have exact double values.
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, double(i));
    EXPECT_EQ(points[i].y, 2.0 * double(i));
    EXPECT_EQ(points[i].series, 1);
  }
  EXPECT_EQ(buffer.GetPendingCount(), 0u);
}

TEST(NetErrorGraph, TheFirstPointOfAFreshGraphGivesTwoPositions) {
  CNetErrorGraphPoints graph;
  // The first pair is plotted at x 0 and again at x 3 with the same values, so the curve starts
  // with a line; the second pair adds x 6 alone.
  graph.AddPair(3, 0.5, 0.25);
  graph.AddPair(3, 0.4, 0.2);
  // The count is in x positions, not points: three positions with two series each make the six
  // points below.
  EXPECT_EQ(graph.GetPlottedCount(), 3u);
  EXPECT_EQ(graph.GetCurrentX(), 6.0);
  std::vector<SPlotPoint> points;
  graph.GetBuffer().TakePoints(points);
  // At each position the net error lesson's point comes before the training lesson's.
  const std::vector<SPlotPoint> expected{{0, 0.5, NES_NET_ERROR_LESSON},
                                         {0, 0.25, NES_TRAINING_LESSON},
                                         {3, 0.5, NES_NET_ERROR_LESSON},
                                         {3, 0.25, NES_TRAINING_LESSON},
                                         {6, 0.4, NES_NET_ERROR_LESSON},
                                         {6, 0.2, NES_TRAINING_LESSON}};
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].x) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
    EXPECT_EQ(points[i].series, expected[i].series) << i;
  }
}

TEST(NetErrorGraph, ResetRestartsOrContinuesTheXAxis) {
  CNetErrorGraphPoints graph;
  graph.AddPair(2, 0.5, 0.5);

  // Continuing: x goes on, the queued points stay, the next point opens a
  // fresh graph at the current x.
  graph.Reset(false);
  // The count falls to 0 although x stays at 2, so a fresh graph can't be recognised by x being 0.
  EXPECT_EQ(graph.GetPlottedCount(), 0u);
  EXPECT_EQ(graph.GetCurrentX(), 2.0);
  EXPECT_EQ(graph.GetBuffer().GetPendingCount(), 4u);
  // Being first after the reset, this pair is plotted at x 2 and x 3: two positions in two series
  // add 4 points to the 4 waiting.
  graph.AddPair(1, 0.3, 0.3);
  EXPECT_EQ(graph.GetCurrentX(), 3.0);
  EXPECT_EQ(graph.GetBuffer().GetPendingCount(), 8u);

  // Restarting: x back at 0, the old graph's points dropped.
  graph.Reset(true);
  EXPECT_EQ(graph.GetCurrentX(), 0.0);
  EXPECT_EQ(graph.GetPlottedCount(), 0u);
  EXPECT_EQ(graph.GetBuffer().GetPendingCount(), 0u);
}

TEST(NetErrorGraph, ValuesFollowTheTeachersGraphKind) {
  CNeuronNet net;
  net.SetNetError(0.125);
  net.SetTrainError(0.25);
  struct {
    int kind;
    double netError;
    // Kind 1 plots the net's two errors, kind 2 the candidate correlation in both series, and kind
    // 0 zeros.
    double trainError;
  } cases[] = {{1, 0.125, 0.25}, {2, 0.75, 0.75}, {0, 0.0, 0.0}};
  for (const auto &c : cases) {
    CGraphKindTeacher teacher(c.kind, 0.75);
    // No case expects -5, so both values must be written, even the zeros of kind 0.
    double netError = -5.0;
    double trainError = -5.0;
    ReadNetErrorGraphValues(&net, &teacher, netError, trainError);
    EXPECT_EQ(netError, c.netError) << "kind " << c.kind;
    EXPECT_EQ(trainError, c.trainError) << "kind " << c.kind;
  }
  double netError = 0.0;
  double trainError = 0.0;
  ReadNetErrorGraphValues(&net, nullptr, netError, trainError);
  EXPECT_EQ(netError, 0.125) << "without a teacher the net errors are plotted";
  // Without a net both values become -1, replacing what the call before left in them.
  ReadNetErrorGraphValues(nullptr, nullptr, netError, trainError);
  EXPECT_EQ(netError, -1.0);
  EXPECT_EQ(trainError, -1.0);
}

TEST(NetErrorGraph, TheViewHearsOfPointsOnlyWhileAViewerIsShown) {
  CNeuronNet net;
  net.SetNetError(0.5);
  net.SetTrainError(0.5);
  CNetErrorGraphPoints graph;
  CTestView view;

  // The last argument says whether a viewer is shown. Without one the points are still stored, 4
  // of them because the graph is fresh.
  FeedNetErrorPoint(graph, &net, nullptr, 4, false);
  view.Pump();
  EXPECT_EQ(view.Count(WM_APP_ERROR_GRAPH), 0u);
  EXPECT_EQ(graph.GetBuffer().GetPendingCount(), 4u) << "the points wait in the buffer";

  FeedNetErrorPoint(graph, &net, nullptr, 4, true);
  view.Pump();
  std::vector<SReceived> notices = view.Get(WM_APP_ERROR_GRAPH);
  ASSERT_EQ(notices.size(), 1u);
  // The notice carries 4, the step passed in, and not the x position, which is 8 by then.
  EXPECT_EQ(notices[0].wParam, 4);
  EXPECT_EQ(notices[0].lParam, 0);
  EXPECT_EQ(graph.GetCurrentX(), 8.0);
}

} // namespace
