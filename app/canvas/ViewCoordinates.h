//===- ViewCoordinates.h - Canvas coordinates of the net view ---*- C++ -*-===//
//
// The net view shows a fixed logical canvas of 30000 x 30000 units through a
// zoom factor and a centre point. These plain functions hold every piece of
// coordinate arithmetic the view does: the mapping of the canvas onto the
// window or a printer page, zoom limits, zoom to fit, the zoom rectangle,
// the mouse wheel, the snapped drag delta and the size of a copied picture.
// They keep the integer rules exactly (truncation, integer halves), so the
// view's position is the same on every run.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "platform/DrawContext.h"

#include <optional>

/// The canvas size in logical units (both axes).
inline constexpr int kCanvasSize = kCanvasMax;
/// The canvas middle.
inline constexpr int kCanvasCentre = kCanvasSize / 2;
/// Zoom limits and the zoom of a new view.
inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 200.0;
inline constexpr double kInitialZoom = 30.0;
/// The zoom steps of "Zoom In" and "Zoom Out" (and the '+' and '-' keys).
inline constexpr double kZoomInFactor = 1.5;
inline constexpr double kZoomOutFactor = 0.6666666666666666;
/// A copied picture holds at most this many pixels.
inline constexpr double kMaxCopyPixels = 5000000.0;

/// Where the view looks: zoom, centre and whether the centre is forced to
/// the canvas middle.
struct SViewPosition {
  double zoom = kInitialZoom;
  CPoint centre{kCanvasCentre, kCanvasCentre};
  bool centred = true;
};

/// \p zoom limited to kMinZoom..kMaxZoom; a value that is not at least 1
/// (also NaN) becomes 1.
double LimitZoom(double zoom);

/// The mapping of the canvas onto a device area of \p device units (the
/// client area or a printer page): W = trunc(30000 / zoom), H =
/// trunc(trunc(height / width * 30000) / zoom); a centred position takes
/// \p centredPoint as its centre; the centre is then clamped so that the
/// window stays on the canvas (integer halves of W and H) and written back
/// into \p position. Nothing (and \p position unchanged) for a device area
/// of zero width or height.
std::optional<SMapping> ComputeMapping(CSize device, SViewPosition &position,
                                       CPoint centredPoint);
/// ComputeMapping for the screen: centred means (15000, 15000).
std::optional<SMapping> ComputeScreenMapping(CSize client, SViewPosition &position);
/// ComputeMapping for a printer page of \p page device units: centred means
/// (15000, trunc(page height / page width * 30000) / 2).
std::optional<SMapping> ComputePrintMapping(CSize page, SViewPosition &position);

/// Zoom to fit: \p bounds (the visible elements' bounding rectangle) grown by
/// 10 units on every side is shown whole: zoomX = 30000 / width, zoomY =
/// (client height * 30000 / client width, in integers) / height, the smaller
/// one limited; not centred; the centre is the grown rectangle's centre.
/// False, \p position unchanged, for an empty client area.
bool ZoomToFit(const CRect &bounds, CSize client, SViewPosition &position);

/// The end of a zoom rectangle drag: \p rect (logical, normalised by the
/// function) is shown as large as the window allows. \p window is the
/// logical window extent (client size in logical units). False, nothing
/// changed, for an empty rectangle.
bool ZoomToRect(CRect rect, CSize window, SViewPosition &position);

/// Zooms by \p factor (limited); with a pending zoom centre the centre moves
/// there, the pending centre is cleared and the position is no longer
/// centred.
void ZoomBy(double factor, SViewPosition &position, std::optional<CPoint> &pendingCentre);

/// The zoom factor of a Ctrl+wheel turn of \p delta (120 per notch):
/// 1 + delta/240 forwards, 1 / (1 - delta/240) backwards.
double WheelZoomFactor(int delta);
/// The centre's vertical step of a wheel turn of \p delta at \p zoom:
/// trunc(delta * -8.333333333333334 / zoom) cut to 16 bits; a zero step
/// becomes +1 for a negative delta and -1 otherwise.
int WheelStepY(int delta, double zoom);
/// The centre's horizontal step of a horizontal wheel turn:
/// trunc(delta * 17.857142857142858 / zoom) cut to 16 bits; a zero step
/// becomes -1 for a negative delta and +1 otherwise.
int WheelStepX(int delta, double zoom);

/// The part of a drag delta that a snapping drag moves by: each component
/// truncated toward zero to a whole multiple of \p spacing. Unchanged when
/// not \p snap or the spacing is below 1.
CSize SnapDelta(CSize delta, int spacing, bool snap);

/// The pixel size of a copied picture of a \p size logical rectangle: when
/// it would hold more than 5,000,000 pixels both sides are scaled by
/// 1 / sqrt(w * h * 2e-7) (truncated), keeping the aspect ratio.
CSize CopyPictureSize(CSize size);
