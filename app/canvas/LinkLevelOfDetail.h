//===- LinkLevelOfDetail.h - Links drawn as a sample when dense -*- C++ -*-===//
//
// A zoomed-out view of a big net crosses every pixel with hundreds of links:
// drawing each of them costs seconds and shows no more than a fraction of
// them would. MeasureLinkCoverage finds the links whose lines cross a device
// area and how much of it they cover; when they lie far below a pixel apart
// (NeedsLevelOfDetail), the view draws an evenly spread sample of them
// (IsInLinkSample, LinkSampleShare) whose lines still cover the area several
// times over, in bounded time. The view shows that picture while the user
// zooms or scrolls and draws every link once the view holds still.
//
// The sample is chosen by a hash of each link's position in the net's list,
// so that every regular pattern of the list (every source's links to all
// targets in turn) is thinned evenly, and the same net and view always show
// the same sample.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CNeuronNet;

/// The links of a net that cross a device area, and how densely.
struct SLinkCoverage {
  /// Positions (in the net's link list) of the visible links whose line
  /// crosses the area, in list order.
  std::vector<uint32_t> crossing;
  /// Their lengths within the area, summed, in pixels.
  double coveredPixels = 0;
  /// The area's size in pixels.
  double areaPixels = 0;
  /// For each crossing link, the tile of the area (kLinkTileColumns x
  /// kLinkTileRows, row by row) in which its part inside the area centres.
  std::vector<uint16_t> tiles;
  /// For each tile, the share of its links that the sample draws: dense
  /// tiles are thinned more than sparse ones.
  std::vector<double> tileShares;

  /// How often each pixel of the area is crossed on average.
  double Density() const { return areaPixels > 0 ? coveredPixels / areaPixels : 0.0; }
};

/// The tiles of the area by which the sample is thinned.
inline constexpr int kLinkTileColumns = 16;
inline constexpr int kLinkTileRows = 16;

/// The visible links of \p net (while links are shown) whose line, mapped by
/// \p mapping, crosses \p deviceArea. Links are measured by their line (or
/// their loop's box); weight labels do not count.
void MeasureLinkCoverage(const CNeuronNet &net, const SMapping &mapping, const CRect &deviceArea,
                         SLinkCoverage &coverage);

/// Whether drawing every link of \p coverage would only paint the same
/// pixels over and over: many links, lying far below a pixel apart.
bool NeedsLevelOfDetail(const SLinkCoverage &coverage);

/// The share of the crossing links that a sample holds where they cross the
/// area evenly (1: all).
double LinkSampleShare(const SLinkCoverage &coverage);
/// The share of the links in the tile of the crossing link \p crossing
/// (an index into coverage.crossing) that the sample holds (1: all).
double LinkSampleShareAt(const SLinkCoverage &coverage, size_t crossing);

/// Whether the link at list position \p position belongs to a sample of
/// share \p share.
bool IsInLinkSample(uint32_t position, double share);
