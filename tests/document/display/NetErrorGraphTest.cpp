//===- NetErrorGraphTest.cpp - The net error graph and its evaluation -----===//

#include "document/RunControlSupport.h"

#include "document/display/StatusTexts.h"

using namespace doctest;

namespace {

using Clock = std::chrono::steady_clock;

// Drives a net error graph by hand with made-up points and times, then through a document that
// teaches and evaluates an XOR net. Points go from AddPair into a buffer, and Update moves them on
// to the drawn points, so plotted, pending and drawn counts differ until a redraw. Posted messages
// only announce new points; OnNetErrorUpdate has to follow before they are drawn. The last two
// cases look at evaluation, which records a command and adds a graph point, or leaves -1.0 when
// the lesson is empty.
TEST(NetErrorGraph, PointsAreTakenOverAtMostOncePerIntervalWhileARunIsActive) {
  CNetErrorGraph graph;
  std::vector<CNetErrorGraph::EChange> changes;
  graph.SetObserver([&changes](CNetErrorGraph::EChange change) { changes.push_back(change); });
  graph.Create();
  EXPECT_EQ(graph.GetKind(), 1);
  EXPECT_EQ(graph.GetCaptions().title, "Net Error Graph");
  EXPECT_EQ(graph.GetCaptions().yAxis, "Mean Squared Output Error");

  graph.GetPoints().AddPair(3, 0.5, 0.25);
  // All times are offsets from this one reading, so the 100 ms limit is met exactly without any
  // sleeping.
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(graph.Update(true, start)) << "the first redraw comes one interval later";
  EXPECT_FALSE(graph.Update(true, start + std::chrono::milliseconds(99)));
  ASSERT_TRUE(graph.Update(true, start + std::chrono::milliseconds(100)));
  // A fresh graph starts with two positions: at x 0 and 3 further.
  const std::vector<SPlotPoint> &drawn = graph.GetDrawnPoints();
  // Each position holds one point per series, so two positions make four points: indexes 0 and 1
  // at x 0, 2 and 3 at x 3.
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].x, 0.0);
  EXPECT_EQ(drawn[2].x, 3.0);
  EXPECT_EQ(drawn[2].series, NES_NET_ERROR_LESSON);
  EXPECT_EQ(drawn[3].y, 0.25);
  EXPECT_EQ(changes.back(), CNetErrorGraph::GC_POINTS);

  graph.GetPoints().AddPair(1, 0.4, 0.2);
  // Only 1 ms has passed since the last redraw, so it is the false argument that lets this one
  // through.
  EXPECT_TRUE(graph.Update(false, start + std::chrono::milliseconds(101)))
      << "nothing runs: at once";
  EXPECT_EQ(graph.GetDrawnPoints().size(), 6u);
}

TEST(NetErrorGraph, AGraphKindChangeSwitchesTheCaptionsAndContinuesX) {
  CNetErrorGraph graph;
  graph.Create();
  graph.GetPoints().AddPair(2, 0.5, 0.5);
  graph.Update(false, Clock::now());
  EXPECT_TRUE(graph.FollowKind(2));
  EXPECT_EQ(graph.GetCaptions().title, "Best Candidate Correlation Sum");
  EXPECT_EQ(graph.GetCaptions().valueLabel, "Correlation Sum:");
  // The plotted count restarts while the four points already drawn stay, so the two counts must
  // not be taken for one another.
  EXPECT_EQ(graph.GetPoints().GetPlottedCount(), 0u);
  EXPECT_EQ(graph.GetPoints().GetCurrentX(), 2.0) << "x continues";
  EXPECT_EQ(graph.GetDrawnPoints().size(), 4u);
  EXPECT_FALSE(graph.FollowKind(2));
  EXPECT_TRUE(graph.FollowKind(0));
  EXPECT_EQ(graph.GetCaptions().title, "Best Candidate Correlation Sum") << "kind 0 keeps them";
  graph.Reset(true);
  EXPECT_TRUE(graph.GetDrawnPoints().empty());
}

TEST_F(RunControlTest, TeachStepsFeedTheGraphAndPostOnlyWhileItIsShown) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  CTestView view;
  ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(view.Count(WM_APP_ERROR_GRAPH), 0u) << "no viewer on screen";
  CNetErrorGraph &graph = Doc().GetNetErrorGraph();
  // Four positions are the starting one and one for each of the three steps; with two series that
  // makes eight pending points.
  EXPECT_EQ(graph.GetPoints().GetPlottedCount(), 4u);
  EXPECT_EQ(graph.GetPoints().GetBuffer().GetPendingCount(), 8u) << "kept until drawn";

  Doc().OnNetErrorViewer();
  EXPECT_TRUE(Doc().OnUpdateResetNetErrorViewer());
  EXPECT_TRUE(graph.GetDrawnPoints().empty()) << "a new viewer starts a new graph";
  ASSERT_TRUE(Doc().StartTeacher(false, false, 2));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  const std::vector<runtest::SReceived> posted = view.Get(WM_APP_ERROR_GRAPH);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].wParam, 1) << "one lesson pass per step";
  Doc().OnNetErrorUpdate();
  // Start and two steps make three positions, or six points. The eight points pending from the
  // first run are gone.
  ASSERT_EQ(graph.GetDrawnPoints().size(), 6u);
  EXPECT_EQ(graph.GetDrawnPoints().back().x, 2.0);
  // Index 4 is the first point of the last position. Comparing bits demands the very same double,
  // where a tolerance would hide a second calculation.
  EXPECT_EQ(std::bit_cast<uint64_t>(graph.GetDrawnPoints()[4].y),
            std::bit_cast<uint64_t>(Net().GetNetError()));
}

TEST_F(RunControlTest, EvaluatingTheNetErrorIsAnUndoableThinkRunWithAGraphPoint) {
  SetUpXor(0.0);
  CTestView view;
  Doc().EvaluateNetError();
  const double error = Net().GetNetError();
  EXPECT_GT(error, 0.0);
  EXPECT_TRUE(Lesson().AreCurrentOutputsValid());
  // The starting position and the one evaluation.
  EXPECT_EQ(Doc().GetNetErrorGraph().GetPoints().GetPlottedCount(), 2u);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoEvaluateNetError);
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  EXPECT_EQ(m_ui.GetWaitCursorCount(), 1);
  // Count 1 with depth 0 means that the wait cursor was shown once and taken back.
  EXPECT_EQ(m_ui.GetWaitCursorDepth(), 0);

  // The same error as a teach step computes for the unchanged net.
  Doc().EvaluateNetError();
  EXPECT_EQ(Net().GetNetError(), error);
}

TEST_F(RunControlTest, AnEmptyNetErrorLessonGivesNotComputedNeverZero) {
  SetUpXor(0.0);
  CTestView view;
  // A valid old error is set first, so that -1.0 can only come from the evaluation.
  Net().SetNetError(0.5);
  Lesson().SetSize(0);
  Doc().EvaluateNetError();
  EXPECT_EQ(Net().GetNetError(), -1.0);
  EXPECT_EQ(Doc().OnUpdateNetErrorPane(), "Net Error: ?");
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "no message";
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
}

} // namespace
