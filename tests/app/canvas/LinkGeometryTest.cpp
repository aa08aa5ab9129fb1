//===- LinkGeometryTest.cpp - A net's link lines, compact and shuffled ----===//

#include "app/canvas/LinkGeometry.h"
#include "app/canvas/LinkLevelOfDetail.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class LinkGeometryTest : public ::testing::Test {
protected:
  LinkGeometryTest() { m_net.m_displayFlags |= CNeuronNet::kShowLinks; }

  /// \p sources neurons in a row at \p top, each linked to every one of
  /// \p targets neurons in a row 400 units below.
  void Band(int sources, int targets, int top) {
    CNetBuilder(m_net).Band(sources, targets, top, 2, 2);
  }

  CNeuronNet m_net;
  SMapping m_identity;
};

TEST_F(LinkGeometryTest, HoldsEveryVisibleLinkInHashOrder) {
  CNetBuilder build(m_net);
  CNeuron *a = build.Neuron(NT_INPUT, "", CPoint(0, 0));
  CNeuron *b = build.Neuron(NT_OUTPUT, "", CPoint(300, 500));
  for (int i = 0; i < 40; ++i)
    build.Link(i % 2 ? a : b, i % 2 ? b : a);
  CLink *loop = build.Link(a, a);

  CLinkGeometry geometry;
  geometry.Build(m_net);
  const auto &lines = geometry.Lines();
  ASSERT_EQ(lines.size(), m_net.GetLinks().size());
  std::vector<uint32_t> positions;
  for (size_t n = 0; n < lines.size(); ++n) {
    const CLinkGeometry::SLine &line = lines[n];
    positions.push_back(line.position);
    if (n > 0) {
      EXPECT_LT(lines[n - 1].Hash(), line.Hash()) << "not in hash order at " << n;
    }
    const CLink &link = *m_net.GetLinks()[line.position];
    EXPECT_EQ(bool(line.loop), &link == loop);
    const CPoint start = line.loop ? link.GetLoopBox().TopLeft() : link.GetStartPoint();
    const CPoint end = line.loop ? link.GetLoopBox().BottomRight() : link.GetEndPoint();
    EXPECT_EQ(CPoint(line.x0, line.y0), start) << "link " << line.position;
    EXPECT_EQ(CPoint(line.x1, line.y1), end) << "link " << line.position;
  }
  std::sort(positions.begin(), positions.end());
  for (size_t n = 0; n < positions.size(); ++n)
    EXPECT_EQ(positions[n], n) << "every link once";

  m_net.m_displayFlags &= ~CNeuronNet::kShowLinks;
  geometry.Build(m_net);
  EXPECT_TRUE(geometry.Lines().empty()) << "hidden links have no lines";
}

TEST_F(LinkGeometryTest, ABigNetIsMeasuredFromTheFrontAndSampledEvenly) {
  // 300,000 links: more than are measured, so the view is estimated from an
  // even share of them.
  Band(600, 500, 0);
  const CRect area(-50, -50, 1250, 1000);
  CLinkGeometry geometry;
  geometry.Build(m_net);
  ASSERT_EQ(geometry.Lines().size(), 300000u);
  // Every link once, in hash order, also where every bucket holds many.
  std::vector<bool> seen(300000);
  uint32_t lastHash = 0;
  for (const CLinkGeometry::SLine &line : geometry.Lines()) {
    ASSERT_LE(lastHash, line.Hash());
    ASSERT_FALSE(seen[line.position]) << "link " << line.position << " twice";
    seen[line.position] = true;
    lastHash = line.Hash();
  }
  SLinkCoverage coverage;
  MeasureLinkCoverage(geometry, m_identity, area, coverage);
  EXPECT_NEAR(coverage.crossingLinks, 300000.0, 3000.0);
  ASSERT_TRUE(NeedsLevelOfDetail(coverage));
  EXPECT_GT(coverage.crossing.size(), 1000u);
  EXPECT_LE(coverage.crossing.size(), 25000u);
  EXPECT_TRUE(std::is_sorted(coverage.crossing.begin(), coverage.crossing.end()));
  // Every 20 sources' links (a run of 10,000 in the list) keep a share
  // (more where they cross sparse tiles), never none or all.
  std::vector<double> perGroup(30, 0.0);
  for (uint32_t position : coverage.crossing)
    perGroup[position / 10000] += 1.0;
  const double mean = double(coverage.crossing.size()) / 30.0;
  const auto [fewest, most] = std::minmax_element(perGroup.begin(), perGroup.end());
  EXPECT_GT(*fewest, mean / 5) << "a run of the list is left out";
  EXPECT_LT(*most, mean * 5) << "a run of the list is drawn whole";

  // A view of half of it (a scroll step) measures the same geometry again.
  MeasureLinkCoverage(geometry, m_identity, CRect(-50, -50, 600, 1000), coverage);
  // Every link runs from the top of the area to below its middle: it
  // crosses the narrower area where one of its ends lies in it.
  size_t crossing = 0;
  for (const CLink *link : m_net.GetLinks())
    crossing += std::min(link->GetStartPoint().x, link->GetEndPoint().x) <= 600 ? 1 : 0;
  EXPECT_NEAR(coverage.crossingLinks, double(crossing), 0.02 * double(crossing));
  for (uint32_t position : coverage.crossing)
    ASSERT_LT(std::min(m_net.GetLinks()[position]->GetStartPoint().x,
                       m_net.GetLinks()[position]->GetEndPoint().x),
              650)
        << "a link outside the view";
}

} // namespace
