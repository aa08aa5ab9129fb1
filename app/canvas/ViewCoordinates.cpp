//===- ViewCoordinates.cpp - Canvas coordinates of the net view -----------===//

#include "app/canvas/ViewCoordinates.h"

#include <cmath>
#include <cstdint>

double LimitZoom(double zoom) {
  if (zoom > kMaxZoom)
    return kMaxZoom;
  // NaN fails every comparison, so it slips past the test above and is caught only by this negated
  // form; a plain "zoom < kMinZoom" would let it through.
  if (!(zoom >= kMinZoom))
    return kMinZoom;
  return zoom;
}

std::optional<SMapping> ComputeMapping(CSize device, SViewPosition &position,
                                       CPoint centredPoint) {
  if (device.cx == 0 || device.cy == 0)
    return std::nullopt;
  // The zoom is a divisor here and is not checked, so it must already be within the limits. For a
  // device of 800 x 600 at zoom 30, w is 1000, fullHeight 22500 and h 750.
  const int w = static_cast<int>(kCanvasSize / position.zoom);
  const int fullHeight =
      static_cast<int>(static_cast<double>(device.cy) / device.cx * kCanvasSize);
  const int h = static_cast<int>(fullHeight / position.zoom);
  if (position.centred)
    position.centre = centredPoint;
  CPoint &c = position.centre;
  // The upper limit is applied before the lower one, so the lower one wins when the window is
  // larger than the canvas. A 500 x 1000 device at zoom 1 has h = 60000: c.y first becomes 0, then
  // 30000, and the window starts at the canvas top.
  if (c.x > kCanvasSize - w / 2)
    c.x = kCanvasSize - w / 2;
  if (c.x < w / 2)
    c.x = w / 2;
  if (c.y > kCanvasSize - h / 2)
    c.y = kCanvasSize - h / 2;
  if (c.y < h / 2)
    c.y = h / 2;
  SMapping mapping;
  mapping.viewportOrg = CPoint(0, 0);
  mapping.viewportExt = device;
  mapping.windowExt = CSize(w, h);
  mapping.windowOrg = CPoint(c.x - w / 2, c.y - h / 2);
  return mapping;
}

std::optional<SMapping> ComputeScreenMapping(CSize client, SViewPosition &position) {
  return ComputeMapping(client, position, CPoint(kCanvasCentre, kCanvasCentre));
}

std::optional<SMapping> ComputePrintMapping(CSize page, SViewPosition &position) {
  // Tested here as well because the division by the page width comes before ComputeMapping makes
  // its own check.
  if (page.cx == 0 || page.cy == 0)
    return std::nullopt;
  const int fullHeight = static_cast<int>(static_cast<double>(page.cy) / page.cx * kCanvasSize);
  // Half the full height puts the page top at the canvas top at zoom 1: a 1000 x 1500 page gives
  // 45000 and a centre of 22500.
  return ComputeMapping(page, position, CPoint(kCanvasCentre, fullHeight / 2));
}

bool ZoomToFit(const CRect &bounds, CSize client, SViewPosition &position) {
  if (client.cx <= 0 || client.cy <= 0)
    return false;
  CRect rect = bounds;
  // The margin also gives a single point a width and height of 20, which keeps the divisions below
  // away from zero.
  rect.InflateRect(10, 10);
  const double zoomX = static_cast<double>(kCanvasSize) / rect.Width();
  const int fullHeight = static_cast<int>(int64_t(client.cy) * kCanvasSize / client.cx);
  const double zoomY = static_cast<double>(fullHeight) / rect.Height();
  // The smaller zoom fits both axes. Bounds of 980 x 480 grow to 1000 x 500; in an 800 x 600
  // client zoomX is 30 and zoomY 45, so 30 is taken.
  position.zoom = LimitZoom(std::min(zoomX, zoomY));
  position.centred = false;
  position.centre = rect.CenterPoint();
  return true;
}

bool ZoomToRect(CRect rect, CSize window, SViewPosition &position) {
  rect.NormalizeRect();
  if (rect.IsRectEmpty() || window.cx <= 0 || window.cy <= 0)
    return false;
  const double rw = rect.Width();
  const double rh = rect.Height();
  const double cw = window.cx;
  const double ch = window.cy;
  // A rectangle relatively wider than the window is limited by its width, otherwise by its height.
  // For 200 x 100 in a 1000 x 750 window, 2 exceeds 1.33, so the factor is 1000 / 200 = 5.
  const double factor = rw / rh > cw / ch ? cw / rw : ch / rh;
  position.zoom = LimitZoom(position.zoom * factor);
  position.centre = rect.CenterPoint();
  position.centred = false;
  return true;
}

void ZoomBy(double factor, SViewPosition &position, std::optional<CPoint> &pendingCentre) {
  position.zoom = LimitZoom(position.zoom * factor);
  // Without a pending centre, both the centre and the centred flag stay as they were.
  if (!pendingCentre)
    return;
  position.centre = *pendingCentre;
  pendingCentre.reset();
  position.centred = false;
}

double WheelZoomFactor(int delta) {
  const double x = delta / 240.0;
  // The two branches are reciprocal, so a notch forwards (1.5) and one backwards (1 / 1.5) cancel
  // out. The divisor also keeps the factor above zero for large backward turns.
  return delta > 0 ? 1.0 + x : 1.0 / (1.0 - x);
}

namespace {

/// \p value truncated to an integer and then to 16 bits.
int TruncateTo16(double value) {
  // Narrowing keeps the low 16 bits rather than limiting the value: 40000 becomes -25536.
  return static_cast<int16_t>(static_cast<int32_t>(static_cast<int64_t>(value)));
}

} // namespace

int WheelStepY(int delta, double zoom) {
  // A notch of 120 at zoom 30 gives -1000 / 30, truncated to -33.
  const int step = TruncateTo16(delta * -8.333333333333334 / zoom);
  if (step != 0)
    return step;
  return delta < 0 ? 1 : -1;
}

int WheelStepX(int delta, double zoom) {
  const int step = TruncateTo16(delta * 17.857142857142858 / zoom);
  if (step != 0)
    return step;
  return delta < 0 ? -1 : 1;
}

CSize SnapDelta(CSize delta, int spacing, bool snap) {
  // The spacing test also prevents a division by zero below. With spacing 50, a delta of (-70,
  // 120) becomes (-50, 100).
  if (!snap || spacing < 1)
    return delta;
  // Integer division truncates toward zero.
  return {delta.cx / spacing * spacing, delta.cy / spacing * spacing};
}

CSize CopyPictureSize(CSize size) {
  // Multiplied as double because the product of two large sides could overflow an int.
  const double pixels = static_cast<double>(size.cx) * size.cy;
  if (pixels * 2e-7 <= 1.0)
    return size;
  // The factor 2e-7 is 1 / 5,000,000. A size of 10000 x 5000 gives 10, a scale of about 0.316 and
  // a result of 3162 x 1581.
  const double scale = 1.0 / std::sqrt(pixels * 2e-7);
  return {static_cast<int>(size.cx * scale), static_cast<int>(size.cy * scale)};
}
