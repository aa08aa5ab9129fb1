//===- LinkLevelOfDetail.cpp - Links drawn as a sample when dense ---------===//

#include "app/canvas/LinkLevelOfDetail.h"


#include <algorithm>
#include <cmath>

namespace {

/// A view of a bigger net is measured from this many of its links (an even
/// share of them, see LinkGeometry.h).
constexpr size_t kMeasuredLinks = 100000;
/// The sample is read from no more links than this.
constexpr size_t kMostReadLinks = 250000;
/// Links are drawn as a sample when they cross each pixel of the area this
/// often on average.
constexpr double kSampleFromDensity = 8.0;
/// The sample still crosses each pixel this often on average...
constexpr double kSampleDensity = 12.0;
/// ...but holds no more links than this.
constexpr double kMaxSampledLinks = 25000.0;

/// The part of a link inside the area: its length in pixels (0: none) and
/// its middle.
struct SLinkInside {
  double length = 0.0;
  double x = 0.0, y = 0.0;
};

/// The part of the line \p a - \p b inside \p area (Liang-Barsky clipping).
SLinkInside LinkLineInside(CPoint a, CPoint b, const CRect &area) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {double(a.x) - area.left, double(area.right) - a.x, double(a.y) - area.top,
                      double(area.bottom) - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0)
        return {};
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1)
      return {};
  }
  // A line crosses as many pixels as its longer extent, at least one.
  const double middle = (t0 + t1) / 2;
  return {std::max(1.0, (t1 - t0) * std::max(std::abs(dx), std::abs(dy))), a.x + middle * dx,
          a.y + middle * dy};
}

/// The part of a loop's box with the device corners \p a and \p b inside
/// \p area: its outline when the box meets the area.
SLinkInside LinkLoopInside(CPoint a, CPoint b, const CRect &area) {
  CRect box(a, b);
  box.NormalizeRect();
  if (box.right < area.left || box.left > area.right || box.bottom < area.top ||
      box.top > area.bottom)
    return {};
  return {std::max(1.0, 3.0 * double(box.Width() + box.Height())),
          (double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2};
}

/// The part of \p line inside \p area, mapped by \p mapping.
SLinkInside LinkInside(const CLinkGeometry::SLine &line, const SMapping &mapping, const CRect &area) {
  const CPoint a = mapping.ToDevice(CPoint(line.x0, line.y0));
  const CPoint b = mapping.ToDevice(CPoint(line.x1, line.y1));
  return line.loop ? LinkLoopInside(a, b, area) : LinkLineInside(a, b, area);
}

/// The tile of \p area in which the point (\p x, \p y) lies (clamped).
uint16_t LinkTileOf(double x, double y, const CRect &area) {
  const double width = std::max(1, area.Width());
  const double height = std::max(1, area.Height());
  const int column = std::clamp(int((x - area.left) * kLinkTileColumns / width), 0,
                                kLinkTileColumns - 1);
  const int row =
      std::clamp(int((y - area.top) * kLinkTileRows / height), 0, kLinkTileRows - 1);
  return uint16_t(row * kLinkTileColumns + column);
}

/// Each tile's share of its links (estimated: \p tileLinks, covering
/// \p tilePixels): enough of them to cover the tile kSampleDensity times
/// over, and no more than kMaxSampledLinks links in all.
std::vector<double> ShareLinkTiles(const std::vector<double> &tilePixels,
                                   const std::vector<double> &tileLinks, double areaPixels) {
  const size_t tileCount = tilePixels.size();
  const double tileArea = areaPixels / double(tileCount);
  std::vector<double> shares(tileCount, 1.0);
  double sampled = 0.0;
  for (size_t tile = 0; tile < tileCount; ++tile) {
    const double density = tileArea > 0 ? tilePixels[tile] / tileArea : 0.0;
    if (density > kSampleDensity)
      shares[tile] = kSampleDensity / density;
    sampled += shares[tile] * tileLinks[tile];
  }
  if (sampled > kMaxSampledLinks)
    for (double &share : shares)
      share *= kMaxSampledLinks / sampled;
  return shares;
}

/// A crossing link met while measuring.
struct SCrossingLink {
  uint32_t position;
  uint32_t hash;
  uint16_t tile;
};

/// Every line of \p lines whose box meets \p deviceArea grown by
/// kCulledLinkMargin, mapped by \p mapping, into \p positions (ascending).
/// The area is taken to canvas units once: a line costs a few comparisons.
void CollectLinksInArea(const CLinkGeometry::CLines &lines, const SMapping &mapping,
                        const CRect &deviceArea, std::vector<uint32_t> &positions) {
  CRect area = deviceArea;
  area.InflateRect(kCulledLinkMargin, kCulledLinkMargin);
  const CPoint a = mapping.ToLogical(area.TopLeft());
  const CPoint b = mapping.ToLogical(area.BottomRight());
  const int32_t left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const int32_t top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  positions.clear();
  for (const CLinkGeometry::SLine &line : lines) {
    if (std::max(line.x0, line.x1) < left || std::min(line.x0, line.x1) > right ||
        std::max(line.y0, line.y1) < top || std::min(line.y0, line.y1) > bottom)
      continue;
    positions.push_back(line.position);
  }
  std::sort(positions.begin(), positions.end());
}

/// Whether a link of hash \p hash belongs to a sample of share \p share.
bool HashInLinkSample(uint32_t hash, double share) { return double(hash) < share * 4294967296.0; }

} // namespace

void MeasureLinkCoverage(const CLinkGeometry &geometry, const SMapping &mapping,
                         const CRect &deviceArea, SLinkCoverage &coverage) {
  coverage.crossing.clear();
  coverage.complete = false;
  coverage.crossingLinks = 0;
  coverage.coveredPixels = 0;
  coverage.areaPixels = double(deviceArea.Width()) * double(deviceArea.Height());
  const CLinkGeometry::CLines &lines = geometry.Lines();
  // The links at the front stand for the whole net: their hashes, unique,
  // lie evenly below the first hash after them.
  const size_t measured = std::min(lines.size(), kMeasuredLinks);
  const double measuredShare =
      measured < lines.size() ? double(lines[measured].Hash()) / 4294967296.0 : 1.0;
  const size_t tileCount = size_t(kLinkTileColumns * kLinkTileRows);
  std::vector<double> tilePixels(tileCount, 0.0), tileLinks(tileCount, 0.0);
  std::vector<SCrossingLink> met;
  double covered = 0;
  for (size_t i = 0; i < measured; ++i) {
    const SLinkInside inside = LinkInside(lines[i], mapping, deviceArea);
    if (inside.length <= 0.0)
      continue;
    const uint16_t tile = LinkTileOf(inside.x, inside.y, deviceArea);
    met.push_back({lines[i].position, lines[i].Hash(), tile});
    covered += inside.length;
    tilePixels[tile] += inside.length;
    tileLinks[tile] += 1.0;
  }
  const double scale = measuredShare > 0 ? 1.0 / measuredShare : 0.0;
  coverage.crossingLinks = double(met.size()) * scale;
  coverage.coveredPixels = covered * scale;
  for (size_t tile = 0; tile < tileCount; ++tile) {
    tilePixels[tile] *= scale;
    tileLinks[tile] *= scale;
  }
  const bool sampled = NeedsLevelOfDetail(coverage);
  if (!sampled) {
    // Every link is drawn: those that lie in the area, found by position.
    CollectLinksInArea(lines, mapping, deviceArea, coverage.crossing);
    coverage.complete = true;
    return;
  }
  const std::vector<double> shares = ShareLinkTiles(tilePixels, tileLinks, coverage.areaPixels);
  if (measured < lines.size()) {
    // Sparse tiles keep more of their links than were measured: read on,
    // but not through a huge net (its sparse tiles are then thinned more).
    double wanted = 0.0;
    for (size_t tile = 0; tile < tileCount; ++tile)
      if (tileLinks[tile] > 0)
        wanted = std::max(wanted, shares[tile]);
    const double readShare =
        std::min(wanted, double(kMostReadLinks) / double(lines.size()));
    for (size_t i = measured; i < lines.size() && HashInLinkSample(lines[i].Hash(), readShare);
         ++i) {
      const SLinkInside inside = LinkInside(lines[i], mapping, deviceArea);
      if (inside.length > 0.0)
        met.push_back({lines[i].position, lines[i].Hash(), LinkTileOf(inside.x, inside.y, deviceArea)});
    }
  }
  coverage.crossing.reserve(met.size());
  for (const SCrossingLink &link : met)
    if (HashInLinkSample(link.hash, shares[link.tile]))
      coverage.crossing.push_back(link.position);
  std::sort(coverage.crossing.begin(), coverage.crossing.end());
}

void MeasureLinkCoverage(const CNeuronNet &net, const SMapping &mapping, const CRect &deviceArea,
                         SLinkCoverage &coverage) {
  CLinkGeometry geometry;
  geometry.Build(net);
  MeasureLinkCoverage(geometry, mapping, deviceArea, coverage);
}

bool NeedsLevelOfDetail(const SLinkCoverage &coverage) {
  return coverage.crossingLinks >= double(kMinSampledLinks) &&
         coverage.Density() >= kSampleFromDensity;
}

double LinkSampleShare(const SLinkCoverage &coverage) {
  if (!NeedsLevelOfDetail(coverage))
    return 1.0;
  const double byDensity = kSampleDensity / coverage.Density();
  const double byCount = kMaxSampledLinks / coverage.crossingLinks;
  return std::min({1.0, byDensity, byCount});
}

bool IsInLinkSample(uint32_t position, double share) {
  return HashInLinkSample(LinkSampleHash(position), share);
}
