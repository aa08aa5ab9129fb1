//===- GdiPixelDevice.cpp - Drawing with the pixel rules of Windows -------===//

#include "app/lessons/GdiPixelDevice.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

/// The widest pen, in pixels, that is drawn one pixel wide.
constexpr double kOnePixelPen = 1.5;

/// \p pen as drawn under \p transform: one pixel wide when it is no wider
/// than kOnePixelPen on the device.
QPen PixelPen(QPen pen, const QTransform &transform) {
  // A pen that draws nothing is handed back untouched; a width set on it would have no effect.
  if (pen.style() == Qt::NoPen)
    return pen;
  // A cosmetic pen's width is already in device pixels, so the transform does not scale it. For
  // other pens the root of the determinant is the mean scale of both axes: with x scaled by 4 and
  // y by 1 it is 2, so a pen of width 0.7 counts as 1.4 pixels and becomes a one-pixel pen, while
  // one of width 1 counts as 2 and keeps its width.
  const double scale = pen.isCosmetic() ? 1.0 : std::sqrt(std::abs(transform.determinant()));
  if (pen.widthF() * scale <= kOnePixelPen) {
    pen.setWidthF(0.0);
    pen.setCosmetic(true);
  }
  return pen;
}

} // namespace

/// Hands every drawing of the painter on a CGdiPixelDevice to a painter on
/// its image, without smoothing and with one-pixel pens.
class CGdiPixelEngine : public QPaintEngine {
public:
  // Claiming all features makes QPainter pass drawings and state on as they are instead of
  // emulating some of them first. The image is held by reference and must outlive the engine.
  explicit CGdiPixelEngine(QImage &image) : QPaintEngine(AllFeatures), m_image(image) {}

  // Opens the inner painter on the image. Returning false makes the outer painter's own begin
  // fail. The hints are set here because a newly begun painter starts with default ones.
  bool begin(QPaintDevice *) override {
    if (!m_target.begin(&m_image))
      return false;
    m_target.setRenderHint(QPainter::Antialiasing, false);
    m_target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    return true;
  }
  bool end() override { return m_target.end(); }
  Type type() const override { return User; }

  void updateState(const QPaintEngineState &changed) override {
    const DirtyFlags dirty = changed.state();
    // The transform first: a clip is set in the coordinates it gives.
    if (dirty & DirtyTransform) {
      m_transform = changed.transform();
      m_target.setTransform(m_transform);
    }
    if (dirty & DirtyPen)
      m_pen = changed.pen();
    // The drawn pen depends on the transform too, so a change of either one works it out again
    // from the caller's pen: width 1 is a one-pixel pen at scale 1 but three pixels wide at scale
    // 3.
    if (dirty & (DirtyPen | DirtyTransform))
      m_target.setPen(PixelPen(m_pen, m_transform));
    if (dirty & DirtyBrush)
      m_target.setBrush(changed.brush());
    if (dirty & DirtyBrushOrigin)
      m_target.setBrushOrigin(changed.brushOrigin());
    if (dirty & DirtyFont)
      m_target.setFont(changed.font());
    if (dirty & DirtyBackground)
      m_target.setBackground(changed.backgroundBrush());
    if (dirty & DirtyBackgroundMode)
      m_target.setBackgroundMode(changed.backgroundMode());
    if (dirty & DirtyOpacity)
      m_target.setOpacity(changed.opacity());
    if (dirty & DirtyCompositionMode)
      m_target.setCompositionMode(changed.compositionMode());
    if (dirty & DirtyClipRegion)
      m_target.setClipRegion(changed.clipRegion(), changed.clipOperation());
    if (dirty & DirtyClipPath)
      m_target.setClipPath(changed.clipPath(), changed.clipOperation());
    // This comes after the clip itself, since setting a region or path on m_target also turns its
    // clipping on; a state with clipping disabled has to have the last word.
    if (dirty & DirtyClipEnabled)
      m_target.setClipping(changed.isClipEnabled());
    // The caller's render hints are left out on purpose.
  }

  void drawRects(const QRectF *rects, int count) override { m_target.drawRects(rects, count); }
  void drawLines(const QLineF *lines, int count) override { m_target.drawLines(lines, count); }
  void drawEllipse(const QRectF &rect) override { m_target.drawEllipse(rect); }
  void drawPath(const QPainterPath &path) override { m_target.drawPath(path); }
  void drawPoints(const QPointF *points, int count) override { m_target.drawPoints(points, count); }
  // The mode carries the fill rule, which the inner painter takes as an argument. A polyline stays
  // open and is not filled.
  void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
    switch (mode) {
    case PolylineMode:
      m_target.drawPolyline(points, count);
      return;
    case WindingMode:
      m_target.drawPolygon(points, count, Qt::WindingFill);
      return;
    case ConvexMode:
      m_target.drawConvexPolygon(points, count);
      return;
    case OddEvenMode:
      m_target.drawPolygon(points, count, Qt::OddEvenFill);
      return;
    }
  }
  void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override {
    m_target.drawPixmap(target, pixmap, source);
  }
  void drawTiledPixmap(const QRectF &target, const QPixmap &pixmap, const QPointF &offset) override {
    m_target.drawTiledPixmap(target, pixmap, offset);
  }
  void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
                 Qt::ImageConversionFlags flags) override {
    m_target.drawImage(target, image, source, flags);
  }
  void drawTextItem(const QPointF &at, const QTextItem &text) override {
    // The base fills the glyphs' outlines through drawPath, smoothed here.
    m_target.setRenderHint(QPainter::Antialiasing, true);
    QPaintEngine::drawTextItem(at, text);
    // Smoothing goes off again at once, because shapes drawn next use the same painter.
    m_target.setRenderHint(QPainter::Antialiasing, false);
  }

private:
  QImage &m_image;
  QPainter m_target;
  // Kept because a later change of the pen alone still needs it.
  QTransform m_transform;
  // The pen as the caller set it, before PixelPen; a thinned pen could not be widened again.
  QPen m_pen;
};

CGdiPixelDevice::CGdiPixelDevice(QImage &image)
    : m_image(image), m_engine(std::make_unique<CGdiPixelEngine>(image)) {}

// Defined here, where CGdiPixelEngine is complete: the header only declares it, and the unique_ptr
// needs the full type to delete it.
CGdiPixelDevice::~CGdiPixelDevice() = default;

QPaintEngine *CGdiPixelDevice::paintEngine() const { return m_engine.get(); }

// The answers come from the image, so a painter on the device sees the image's size, depth and
// resolution.
int CGdiPixelDevice::metric(PaintDeviceMetric metric) const {
  switch (metric) {
  case PdmWidth:
    return m_image.width();
  case PdmHeight:
    return m_image.height();
  case PdmWidthMM:
    return m_image.widthMM();
  case PdmHeightMM:
    return m_image.heightMM();
  case PdmNumColors:
    return m_image.colorCount();
  case PdmDepth:
    return m_image.depth();
  case PdmDpiX:
    return m_image.logicalDpiX();
  case PdmDpiY:
    return m_image.logicalDpiY();
  case PdmPhysicalDpiX:
    return m_image.physicalDpiX();
  case PdmPhysicalDpiY:
    return m_image.physicalDpiY();
  case PdmDevicePixelRatio:
    return int(m_image.devicePixelRatio());
  case PdmDevicePixelRatioScaled:
    // The scaled form keeps the fraction that the whole number above loses: a ratio of 1.5 is 1
    // there, but 1.5 times Qt's fixed factor here.
    return int(m_image.devicePixelRatio() * devicePixelRatioFScale());
  }
  return 0;
}
