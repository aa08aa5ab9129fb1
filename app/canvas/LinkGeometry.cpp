//===- LinkGeometry.cpp - A net's link lines, compact and shuffled --------===//

#include "app/canvas/LinkGeometry.h"

#include "core/Link.h"
#include "core/NeuronNet.h"

#include <algorithm>

namespace {

/// The links are first counted into buckets by the top bits of their hash,
/// then each bucket (a few links) is sorted: linear in the links.
constexpr int kLinkGeometryBucketBits = 16;

} // namespace

void CLinkGeometry::Clear() {
  m_lines.clear();
  m_lines.shrink_to_fit();
}

void CLinkGeometry::Build(const CNeuronNet &net) {
  m_lines.clear();
  if (!(net.m_displayFlags & CNeuronNet::kShowLinks))
    return;
  const std::vector<CLink *> &links = net.GetLinks();
  constexpr size_t bucketCount = size_t(1) << kLinkGeometryBucketBits;
  constexpr int shift = 32 - kLinkGeometryBucketBits;
  std::vector<uint32_t> starts(bucketCount + 1, 0);
  size_t visible = 0;
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i]->IsVisible()) {
      ++starts[(LinkSampleHash(uint32_t(i)) >> shift) + 1];
      ++visible;
    }
  for (size_t bucket = 0; bucket < bucketCount; ++bucket)
    starts[bucket + 1] += starts[bucket];
  m_lines.resize(visible);
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < links.size(); ++i) {
    const CLink &link = *links[i];
    if (!link.IsVisible())
      continue;
    SLine line;
    line.position = uint32_t(i);
    line.loop = link.m_sourceNeuron == link.m_targetNeuron;
    const CRect box = line.loop ? link.GetLoopBox() : CRect();
    const CPoint a = line.loop ? box.TopLeft() : link.GetStartPoint();
    const CPoint b = line.loop ? box.BottomRight() : link.GetEndPoint();
    line.x0 = a.x;
    line.y0 = a.y;
    line.x1 = b.x;
    line.y1 = b.y;
    m_lines[next[line.Hash() >> shift]++] = line;
  }
  for (size_t bucket = 0; bucket < bucketCount; ++bucket)
    std::sort(m_lines.begin() + starts[bucket], m_lines.begin() + starts[bucket + 1],
              [](const SLine &x, const SLine &y) { return x.Hash() < y.Hash(); });
}
