//===- EditSettings.cpp - Settings of the selection and link commands -----===//

#include "document/EditSettings.h"

#include <cmath>
#include <limits>

std::atomic<double> g_neuronAutoSelectLow{0.8};
std::atomic<double> g_neuronAutoSelectHigh{1.0};
std::atomic<bool> g_neuronAutoSelectInside{true};
std::atomic<double> g_linkAutoSelectLow{-0.05};
std::atomic<double> g_linkAutoSelectHigh{0.05};
std::atomic<bool> g_linkAutoSelectInside{true};
std::atomic<double> g_linkSegmentLength{45.0};

bool PassesWindow(double value, double low, double high, bool inside) {
  const bool within = low <= value && value <= high; // false for NaN
  if (inside)
    return within;
  return !(value >= low) || !(value <= high); // true for NaN
}

int32_t AutoLinkLength(CPoint start, CPoint end, double segmentLength) {
  const double dx = double(int64_t(start.x) - int64_t(end.x));
  const double dy = double(int64_t(start.y) - int64_t(end.y));
  const double length = std::trunc(std::sqrt(dx * dx + dy * dy) / segmentLength);
  // A drawn length of 0 over a segment length of 0 (a NaN) ends here too.
  if (!(length >= 1.0))
    return 1;
  if (length >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return int32_t(length);
}
