//===- LinkLevelOfDetailTest.cpp - Links drawn as a sample when dense -----===//

#include "app/canvas/LinkLevelOfDetail.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// A net with links shown, measured with a mapping of one pixel per unit.
class LinkLevelOfDetailTest : public ::testing::Test {
protected:
  LinkLevelOfDetailTest() { m_net.m_displayFlags |= CNeuronNet::kShowLinks; }

  /// A link between two new neurons at \p from and \p to.
  CLink *LinkBetween(CPoint from, CPoint to) {
    CNetBuilder build(m_net);
    return build.Link(build.Neuron(NT_INPUT, "", from), build.Neuron(NT_OUTPUT, "", to));
  }

  CNeuronNet m_net;
  SMapping m_identity;
};

TEST_F(LinkLevelOfDetailTest, MeasuresOnlyTheLinePartsInsideTheArea) {
  // Three vertical links: one inside the area, one half in it, one beside it.
  const CLink *inside = LinkBetween(CPoint(100, 0), CPoint(100, 400));
  const CLink *half = LinkBetween(CPoint(200, 0), CPoint(200, 400));
  LinkBetween(CPoint(900, 0), CPoint(900, 400));
  const double insideLength =
      std::abs(double(inside->GetEndPoint().y) - double(inside->GetStartPoint().y));
  const int middle = (half->GetStartPoint().y + half->GetEndPoint().y) / 2;
  const CRect area(0, half->GetStartPoint().y - 1000, 500, middle);
  const CRect wide(0, -1000, 500, 2000);

  SLinkCoverage coverage;
  MeasureLinkCoverage(m_net, m_identity, wide, coverage);
  EXPECT_EQ(coverage.crossing, (std::vector<uint32_t>{0, 1}));
  EXPECT_NEAR(coverage.coveredPixels, 2 * insideLength, 1.0);
  EXPECT_DOUBLE_EQ(coverage.areaPixels, 500.0 * 3000.0);

  MeasureLinkCoverage(m_net, m_identity, area, coverage);
  EXPECT_EQ(coverage.crossing, (std::vector<uint32_t>{0, 1}));
  const double halfInside = middle - half->GetStartPoint().y;
  EXPECT_NEAR(coverage.coveredPixels, (middle - inside->GetStartPoint().y) + halfInside, 1.0);

  m_net.m_displayFlags &= ~CNeuronNet::kShowLinks;
  MeasureLinkCoverage(m_net, m_identity, wide, coverage);
  EXPECT_TRUE(coverage.crossing.empty()) << "hidden links cross nothing";
}

TEST_F(LinkLevelOfDetailTest, ASparseAreaListsEveryLinkThatMayShowInItByPosition) {
  // Links far apart: one in the area, one just beside it (its drawing may
  // reach in), one far away, one crossing the area without an end in it.
  LinkBetween(CPoint(100, 0), CPoint(100, 400));
  LinkBetween(CPoint(500 + kCulledLinkMargin / 2, 0), CPoint(500 + kCulledLinkMargin / 2, 400));
  LinkBetween(CPoint(5000, 0), CPoint(5000, 400));
  LinkBetween(CPoint(-3000, 200), CPoint(3000, 200));
  const CRect area(0, 0, 500, 400);

  SLinkCoverage coverage;
  MeasureLinkCoverage(m_net, m_identity, area, coverage);
  ASSERT_FALSE(NeedsLevelOfDetail(coverage));
  EXPECT_TRUE(coverage.complete);
  EXPECT_EQ(coverage.crossing, (std::vector<uint32_t>{0, 1, 3}));

  // Scrolled away from every link: nothing to draw.
  SMapping away = m_identity;
  away.windowOrg = CPoint(0, 100000);
  MeasureLinkCoverage(m_net, away, area, coverage);
  EXPECT_TRUE(coverage.complete);
  EXPECT_TRUE(coverage.crossing.empty());
}

TEST_F(LinkLevelOfDetailTest, OnlyManyDenseLinksAreSampled) {
  struct SCase {
    size_t links;
    double pixelsEach;
    double areaPixels;
    bool sampled;
  } cases[] = {
      {1000, 1000.0, 1000.0, false},     // dense but few: drawn one by one
      {100000, 10.0, 1e6, false},        // many but a pixel apart
      {100000, 400.0, 1e6, true},        // many, forty to a pixel
      {1000000, 400.0, 1.28e6, true},    // a zoomed-out big net
  };
  for (const SCase &c : cases) {
    SLinkCoverage coverage;
    coverage.crossingLinks = double(c.links);
    coverage.coveredPixels = double(c.links) * c.pixelsEach;
    coverage.areaPixels = c.areaPixels;
    EXPECT_EQ(NeedsLevelOfDetail(coverage), c.sampled) << c.links << " links";
    const double share = LinkSampleShare(coverage);
    if (!c.sampled) {
      EXPECT_EQ(share, 1.0);
      continue;
    }
    // The sample still covers the area several times, with a bounded
    // number of links.
    EXPECT_LT(share, 1.0);
    EXPECT_GE(share * coverage.coveredPixels, 2.0 * coverage.areaPixels);
    EXPECT_LE(share * double(c.links), 25000.0 + 1.0);
  }
}

TEST_F(LinkLevelOfDetailTest, SparseTilesKeepMoreOfTheirLinks) {
  // A dense band of 60,000 links above, a sparse one of 900 below.
  CNetBuilder build(m_net);
  build.Band(300, 200, 0, 3, 4);
  build.Band(30, 30, 500, 3, 4);
  SLinkCoverage coverage;
  MeasureLinkCoverage(m_net, m_identity, CRect(-50, -50, 1000, 1000), coverage);
  EXPECT_DOUBLE_EQ(coverage.crossingLinks, 60900.0) << "a net this small is measured whole";
  ASSERT_TRUE(NeedsLevelOfDetail(coverage));
  // The share of each band's links that the sample draws.
  double dense = 0, sparse = 0;
  for (uint32_t position : coverage.crossing)
    (position < 60000 ? dense : sparse) += 1.0;
  EXPECT_TRUE(std::is_sorted(coverage.crossing.begin(), coverage.crossing.end()))
      << "drawn in list order";
  EXPECT_LE(dense + sparse, 25000.0 * 1.05);
  dense /= 60000;
  sparse /= 900;
  EXPECT_LT(dense, 0.2);
  EXPECT_GT(sparse, 4 * dense) << "the sparse band is thinned as much as the dense one";
}

TEST_F(LinkLevelOfDetailTest, TheSampleThinsEveryStrideEvenly) {
  // A dense net's list runs through each source's links to every target: a
  // stride of the target count picks one target's links. Each stride must
  // keep about the share, not all or nothing.
  for (const double share : {0.5, 0.1, 0.02})
    for (const uint32_t stride : {1u, 2u, 111u, 900u, 1800u, 4096u}) {
      size_t kept = 0;
      const size_t count = 20000;
      for (uint32_t n = 0; n < count; ++n)
        kept += IsInLinkSample(7 + n * stride, share) ? 1 : 0;
      EXPECT_NEAR(double(kept) / double(count), share, 0.25 * share + 0.002)
          << "share " << share << ", stride " << stride;
    }
  EXPECT_EQ(IsInLinkSample(12345, 0.3), IsInLinkSample(12345, 0.3)) << "the same each time";
}

} // namespace
