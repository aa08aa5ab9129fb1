//===- LinkGeometry.h - A net's link lines, compact and shuffled -*- C++ -*-===//
//
// CLinkGeometry holds the end points of a net's visible links in canvas
// units, packed into one array, for the level of detail of a dense view
// (LinkLevelOfDetail.h): measuring a view over it reads a few bytes a link
// instead of each link's and neuron's objects, and a view change need not
// visit the net at all.
//
// The links are kept in the order of their sample hash (LinkSampleHash), so
// that the first n of them are an evenly spread sample of the net, and every
// sample of a share s (the links whose hash lies below s of its range) is a
// run at the front. Built once per net change, in time linear in the links.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/HugePageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CNeuronNet;

/// The hash that spreads a sample evenly over a net's link list: every bit
/// of the link's list position reaches every bit of the hash.
inline uint32_t LinkSampleHash(uint32_t position) {
  // MurmurHash3's finaliser.
  uint32_t hash = position;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return hash;
}

/// The visible links of a net as lines (or loop boxes), in the order of
/// their sample hash (see the file comment).
class CLinkGeometry {
public:
  /// One visible link, in 20 bytes: a dense view keeps one per link.
  struct SLine {
    /// Its line from (x0, y0) to (x1, y1), or a loop's box with these
    /// corners, in canvas units.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    /// Its position in the net's link list.
    uint32_t position : 31 = 0;
    /// Whether the link is a loop (source and target the same neuron).
    uint32_t loop : 1 = 0;

    /// LinkSampleHash(position).
    uint32_t Hash() const { return LinkSampleHash(position); }
  };
  static_assert(sizeof(SLine) == 20);

  /// Takes the visible links of \p net (none while links are not shown).
  void Build(const CNeuronNet &net);
  /// Forgets every link.
  void Clear();

  /// The lines of a big net fill tens of megabytes, made again after every
  /// change of the net: they take huge pages (no page fault every 4 KiB).
  using CLines = CHugePageVector<SLine>;

  /// The links, by ascending hash.
  const CLines &Lines() const { return m_lines; }

private:
  CLines m_lines;
};
