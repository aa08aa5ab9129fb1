//===- LinkGeometry.cpp - A net's link lines, compact and shuffled --------===//

#include "app/canvas/LinkGeometry.h"

#include "core/Link.h"
#include "core/NeuronNet.h"

#include <algorithm>

namespace {

/// The links are first counted into buckets by the top bits of their hash,
/// then each bucket (a few links) is sorted: linear in the links.
constexpr int kLinkGeometryBucketBits = 16;
/// The buckets are filled in two rounds: first by the top bits of the hash
/// into this many coarse buckets, written one after another (a few hundred
/// streams of writes), then each coarse bucket, now small enough for the
/// caches, into its buckets. Writing every link straight to its bucket would
/// wait for memory at nearly every link of a big net.
constexpr int kLinkGeometryCoarseBits = 8;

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
  constexpr size_t coarseCount = size_t(1) << kLinkGeometryCoarseBits;
  constexpr int coarseShift = 32 - kLinkGeometryCoarseBits;
  constexpr size_t bucketsPerCoarse = bucketCount / coarseCount;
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

  // Round one: every line into its coarse bucket (the range of its buckets).
  std::vector<uint32_t> coarseNext(coarseCount);
  for (size_t coarse = 0; coarse < coarseCount; ++coarse)
    coarseNext[coarse] = starts[coarse * bucketsPerCoarse];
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
    m_lines[coarseNext[line.Hash() >> coarseShift]++] = line;
  }

  // Round two: each coarse bucket into its buckets as keys (the hash, and
  // the line's place in a copy of the coarse bucket), each bucket's keys
  // sorted while they are in the caches (the hash taken once a line, not
  // at every comparison), then the lines put in the keys' order.
  std::vector<SLine> staged;
  std::vector<uint64_t> keys;
  std::vector<uint32_t> next(bucketsPerCoarse);
  for (size_t coarse = 0; coarse < coarseCount; ++coarse) {
    const size_t first = coarse * bucketsPerCoarse;
    const size_t base = starts[first];
    const auto from = m_lines.begin() + base;
    staged.assign(from, m_lines.begin() + starts[first + bucketsPerCoarse]);
    keys.resize(staged.size());
    for (size_t bucket = 0; bucket < bucketsPerCoarse; ++bucket)
      next[bucket] = uint32_t(starts[first + bucket] - base);
    for (size_t index = 0; index < staged.size(); ++index) {
      const uint32_t hash = staged[index].Hash();
      keys[next[(hash >> shift) - first]++] = uint64_t(hash) << 32 | index;
    }
    for (size_t bucket = first; bucket < first + bucketsPerCoarse; ++bucket)
      std::sort(keys.begin() + (starts[bucket] - base), keys.begin() + (starts[bucket + 1] - base));
    for (size_t index = 0; index < keys.size(); ++index)
      from[index] = staged[uint32_t(keys[index])];
  }
}
