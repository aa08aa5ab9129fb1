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
// the same sample. The links are measured from their CLinkGeometry, which
// holds them in the order of that hash: a view is measured from an even
// share of the links at the front, and the sample is read from the front
// too, so that a zoom or scroll step costs time in the size of the sample,
// not of the net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/canvas/LinkGeometry.h"
#include "platform/DrawContext.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CNeuronNet;

/// The links of a net that cross a device area, and how densely.
struct SLinkCoverage {
  /// Positions (in the net's link list) of the links to draw, in list
  /// order: every visible link that may show in the area (see \c complete),
  /// or, when the area NeedsLevelOfDetail, the links of its sample.
  std::vector<uint32_t> crossing;
  /// How many visible links cross the area (estimated from an even share
  /// of them in a big net).
  double crossingLinks = 0;
  /// Their lengths within the area, summed, in pixels (estimated as well).
  double coveredPixels = 0;
  /// The area's size in pixels.
  double areaPixels = 0;
  /// Whether \c crossing holds every visible link that may show in the area
  /// (an area that does not NeedsLevelOfDetail): every link whose line's box
  /// meets the area grown by kCulledLinkMargin pixels. A view then draws
  /// those links and need not visit the others.
  bool complete = false;

  /// How often each pixel of the area is crossed on average.
  double Density() const { return areaPixels > 0 ? coveredPixels / areaPixels : 0.0; }
};

/// How far a link's drawing (its arrow, its weight's label) may reach beyond
/// its line, in pixels.
inline constexpr int kCulledLinkMargin = 256;

/// Fewer crossing links than this are always drawn one by one.
inline constexpr size_t kMinSampledLinks = 50000;

/// The tiles of the area by which the sample is thinned: dense tiles are
/// thinned more than sparse ones.
inline constexpr int kLinkTileColumns = 16;
inline constexpr int kLinkTileRows = 16;

/// The links of \p geometry whose line, mapped by \p mapping, crosses
/// \p deviceArea. Links are measured by their line (or their loop's box);
/// weight labels do not count.
void MeasureLinkCoverage(const CLinkGeometry &geometry, const SMapping &mapping,
                         const CRect &deviceArea, SLinkCoverage &coverage);
/// The same for the visible links of \p net (while links are shown).
void MeasureLinkCoverage(const CNeuronNet &net, const SMapping &mapping, const CRect &deviceArea,
                         SLinkCoverage &coverage);

/// Whether drawing every link of \p coverage would only paint the same
/// pixels over and over: many links, lying far below a pixel apart.
bool NeedsLevelOfDetail(const SLinkCoverage &coverage);

/// The share of the crossing links that a sample holds where they cross the
/// area evenly (1: all).
double LinkSampleShare(const SLinkCoverage &coverage);
/// Whether the link at list position \p position belongs to a sample of
/// share \p share.
bool IsInLinkSample(uint32_t position, double share);
