//===- LinkLevelOfDetail.cpp - Links drawn as a sample when dense ---------===//

#include "app/canvas/LinkLevelOfDetail.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <algorithm>
#include <cmath>

namespace {

/// Fewer crossing links than this are always drawn one by one.
constexpr size_t kMinSampledLinks = 50000;
/// Links are drawn as a sample when they cross each pixel of the area this
/// often on average.
constexpr double kSampleFromDensity = 8.0;
/// The sample still crosses each pixel this often on average...
constexpr double kSampleDensity = 24.0;
/// ...but holds no more links than this.
constexpr double kMaxSampledLinks = 25000.0;

/// The part of a link inside the area: its length in pixels (0: none) and
/// its middle.
struct SInside {
  double length = 0.0;
  double x = 0.0, y = 0.0;
};

/// The part of the line \p a - \p b inside \p area (Liang-Barsky clipping).
SInside LineInside(CPoint a, CPoint b, const CRect &area) {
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

/// The part of a loop link inside \p area: its box's outline when the box
/// meets the area.
SInside LoopInside(const CLink &link, const SMapping &mapping, const CRect &area) {
  CRect box(mapping.ToDevice(link.GetLoopBox().TopLeft()),
            mapping.ToDevice(link.GetLoopBox().BottomRight()));
  box.NormalizeRect();
  if (box.right < area.left || box.left > area.right || box.bottom < area.top ||
      box.top > area.bottom)
    return {};
  return {std::max(1.0, 3.0 * double(box.Width() + box.Height())),
          (double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2};
}

/// The tile of \p area in which the point (\p x, \p y) lies (clamped).
uint16_t TileOf(double x, double y, const CRect &area) {
  const double width = std::max(1, area.Width());
  const double height = std::max(1, area.Height());
  const int column = std::clamp(int((x - area.left) * kLinkTileColumns / width), 0,
                                kLinkTileColumns - 1);
  const int row =
      std::clamp(int((y - area.top) * kLinkTileRows / height), 0, kLinkTileRows - 1);
  return uint16_t(row * kLinkTileColumns + column);
}

/// Each tile's share: enough of its links to cover the tile kSampleDensity
/// times over, and no more than kMaxSampledLinks links in all.
void ShareTiles(SLinkCoverage &coverage, const std::vector<double> &tilePixels) {
  const size_t tileCount = tilePixels.size();
  std::vector<size_t> links(tileCount, 0);
  for (uint16_t tile : coverage.tiles)
    ++links[tile];
  const double tileArea = coverage.areaPixels / double(tileCount);
  coverage.tileShares.assign(tileCount, 1.0);
  double sampled = 0.0;
  for (size_t tile = 0; tile < tileCount; ++tile) {
    const double density = tileArea > 0 ? tilePixels[tile] / tileArea : 0.0;
    if (density > kSampleDensity)
      coverage.tileShares[tile] = kSampleDensity / density;
    sampled += coverage.tileShares[tile] * double(links[tile]);
  }
  if (sampled > kMaxSampledLinks)
    for (double &share : coverage.tileShares)
      share *= kMaxSampledLinks / sampled;
}

/// The device points where links leave and enter neurons, remembered for
/// the neurons met last: a net's list runs through one source's links in a
/// row, and through the same targets again and again.
class CAnchorCache {
public:
  explicit CAnchorCache(const SMapping &mapping) : m_mapping(mapping) {}

  CPoint Start(const CLink &link) {
    if (!link.m_sourceNeuron)
      return m_mapping.ToDevice(link.GetStartPoint());
    if (link.m_sourceNeuron != m_lastSource) {
      m_lastSource = link.m_sourceNeuron;
      m_lastStart = m_mapping.ToDevice(link.GetStartPoint());
    }
    return m_lastStart;
  }

  CPoint End(const CLink &link) {
    const CNeuron *target = link.m_targetNeuron;
    if (!target)
      return m_mapping.ToDevice(link.GetEndPoint());
    SEntry &entry = m_targets[(reinterpret_cast<uintptr_t>(target) >> 4) % kTargetSlots];
    if (entry.neuron != target) {
      entry.neuron = target;
      entry.point = m_mapping.ToDevice(link.GetEndPoint());
    }
    return entry.point;
  }

private:
  static constexpr size_t kTargetSlots = 4096;
  struct SEntry {
    const CNeuron *neuron = nullptr;
    CPoint point;
  };
  const SMapping &m_mapping;
  const CNeuron *m_lastSource = nullptr;
  CPoint m_lastStart;
  std::vector<SEntry> m_targets = std::vector<SEntry>(kTargetSlots);
};

} // namespace

void MeasureLinkCoverage(const CNeuronNet &net, const SMapping &mapping, const CRect &deviceArea,
                         SLinkCoverage &coverage) {
  coverage.crossing.clear();
  coverage.tiles.clear();
  coverage.tileShares.clear();
  coverage.coveredPixels = 0;
  coverage.areaPixels = double(deviceArea.Width()) * double(deviceArea.Height());
  if (!(net.m_displayFlags & CNeuronNet::kShowLinks))
    return;
  const std::vector<CLink *> &links = net.GetLinks();
  CAnchorCache anchors(mapping);
  std::vector<double> tilePixels(size_t(kLinkTileColumns * kLinkTileRows), 0.0);
  for (size_t i = 0; i < links.size(); ++i) {
    const CLink &link = *links[i];
    if (!link.IsVisible())
      continue;
    const SInside inside = link.m_sourceNeuron == link.m_targetNeuron
                               ? LoopInside(link, mapping, deviceArea)
                               : LineInside(anchors.Start(link), anchors.End(link), deviceArea);
    if (inside.length <= 0.0)
      continue;
    const uint16_t tile = TileOf(inside.x, inside.y, deviceArea);
    coverage.crossing.push_back(uint32_t(i));
    coverage.tiles.push_back(tile);
    coverage.coveredPixels += inside.length;
    tilePixels[tile] += inside.length;
  }
  ShareTiles(coverage, tilePixels);
}

bool NeedsLevelOfDetail(const SLinkCoverage &coverage) {
  return coverage.crossing.size() >= kMinSampledLinks &&
         coverage.Density() >= kSampleFromDensity;
}

double LinkSampleShare(const SLinkCoverage &coverage) {
  if (!NeedsLevelOfDetail(coverage))
    return 1.0;
  const double byDensity = kSampleDensity / coverage.Density();
  const double byCount = kMaxSampledLinks / double(coverage.crossing.size());
  return std::min({1.0, byDensity, byCount});
}

double LinkSampleShareAt(const SLinkCoverage &coverage, size_t crossing) {
  if (!NeedsLevelOfDetail(coverage) || crossing >= coverage.tiles.size())
    return 1.0;
  return coverage.tileShares[coverage.tiles[crossing]];
}

bool IsInLinkSample(uint32_t position, double share) {
  // MurmurHash3's finaliser: every bit of the position reaches every bit of
  // the hash, so no stride through the list lines up with the sample.
  uint32_t hash = position;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return double(hash) < share * 4294967296.0;
}

