//===- Grid.cpp - The snap grid of the net canvas -------------------------===//

#include "core/Grid.h"

#include "core/GraphObj.h"
#include "core/ViewSettings.h"
#include "platform/Archive.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Holds a grid's spacing, shown flag and snap flag, draws its dots and moves points onto it. The
// constructor takes its values from g_gridDefaults, which SetAsDefault overwrites, so a change
// there affects grids made later and not existing ones. Draw thins the dots through GetDotStep
// while SnapPoint uses the full spacing, so a point can snap between two drawn dots.
KV_IMPLEMENT_SERIAL(CGrid, CObject, VERSIONABLE_SCHEMA | kCurrentFileVersion)

SGridDefaults g_gridDefaults;

namespace {

constexpr SColor kDarkDotColour = RGB(150, 150, 150);
constexpr SColor kLightDotColour = RGB(50, 50, 50);

/// \p c moved to the nearest multiple of \p spacing (> 0) by
/// spacing * trunc(c / spacing + 0.5), limited to the int range.
int SnapCoordinate(int c, int32_t spacing) {
  // With spacing 60, 95 gives trunc(1.58 + 0.5) = 2 steps, hence 120.
  double steps = std::trunc(c * (1.0 / spacing) + 0.5);
  double snapped = steps * spacing;
  return static_cast<int>(std::clamp(snapped, double(INT_MIN), double(INT_MAX)));
}

} // namespace

CGrid::CGrid()
    : m_spacing(g_gridDefaults.spacing), m_shown(g_gridDefaults.shown),
      m_snapOn(g_gridDefaults.snapOn) {}

void CGrid::SetAsDefault() const { g_gridDefaults = {m_spacing, m_shown, m_snapOn}; }

void CGrid::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << m_spacing << uint8_t(m_shown ? 1 : 0) << uint8_t(m_snapOn ? 1 : 0);
    return;
  }
  int32_t spacing = 0;
  uint8_t shown = 0;
  uint8_t snapOn = 0;
  ar >> spacing >> shown >> snapOn;
  m_spacing = spacing >= 1 ? spacing : kBuiltInSpacing;
  m_shown = shown != 0;
  m_snapOn = snapOn != 0;
}

int32_t CGrid::GetDotStep(int viewWidth) const {
  // One read serves both the check and the division, since another thread may set the spacing in
  // between.
  const int32_t spacing = m_spacing;
  if (spacing < 1)
    return 0;
  int32_t columns = viewWidth / spacing;
  // A width of 12000 at spacing 60 has 200 columns, so the factor is 3 and dots stand 180 apart.
  int64_t factor = columns <= kMaxDotColumns ? 1 : columns / kMaxDotColumns + 1;
  return static_cast<int32_t>(std::min<int64_t>(factor * spacing, INT32_MAX));
}

void CGrid::Draw(IDrawContext &dc) const {
  if (!m_shown)
    return;
  CSize extent = dc.GetWindowExt();
  CPoint origin = dc.GetWindowOrg();
  const int64_t step = GetDotStep(extent.cx);
  if (step < 1)
    return;
  SColor colour = IsDarkColorScheme() ? kDarkDotColour : kLightDotColour;
  // 64-bit sums keep the loops from overflowing near the int limit.
  int64_t lastX = int64_t(origin.x) + extent.cx;
  int64_t lastY = int64_t(origin.y) + extent.cy;
  int64_t firstX = origin.x + step - origin.x % step;
  int64_t firstY = origin.y + step - origin.y % step;
  for (int64_t x = firstX; x <= lastX; x += step)
    for (int64_t y = firstY; y <= lastY; y += step)
      dc.SetPixel(CPoint(int(x), int(y)), colour);
}

CPoint CGrid::SnapPoint(CPoint point) const {
  const int32_t spacing = m_spacing;
  if (spacing < 1)
    return point;
  return CPoint(SnapCoordinate(point.x, spacing), SnapCoordinate(point.y, spacing));
}
