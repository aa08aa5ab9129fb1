//===- QtDrawContext.cpp - The drawing port over a QPainter ---------------===//

#include "app/canvas/QtDrawContext.h"

#include "app/canvas/AliasedLine.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <cmath>
#include <utility>
#include <numbers>
#include <vector>

namespace {

QColor ToQColor(SColor c) { return QColor(c.red, c.green, c.blue); }

// The view need not end in a zero byte, so its length is passed along with its pointer.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Solid leaves the switch by break and shares the final return, which also gives a solid line for
// a value outside the enumerators.
Qt::PenStyle ToQtPenStyle(EPenStyle style) {
  switch (style) {
  case EPenStyle::dash:
    return Qt::DashLine;
  case EPenStyle::dot:
    return Qt::DotLine;
  case EPenStyle::null:
    return Qt::NoPen;
  case EPenStyle::solid:
    break;
  }
  return Qt::SolidLine;
}

/// The brush of \p color in hatch style \p hatch.
QBrush ToQBrush(SColor color, EHatchStyle hatch) {
  return QBrush(ToQColor(color),
                hatch == EHatchStyle::diagCross ? Qt::DiagCrossPattern : Qt::BDiagPattern);
}

/// The box of an outline drawn around device rectangle \p d (Qt's outline
/// covers one pixel more to the right and below).
QRect OutlineBox(const CRect &d) {
  // A box 10 pixels wide becomes a QRect of width 9, whose one-pixel outline covers 10 columns
  // again. An empty box stays at width 0 instead of going negative.
  return QRect(d.left, d.top, std::max(0, d.Width() - 1), std::max(0, d.Height() - 1));
}

/// The angle of \p p seen from \p centre in degrees, counter-clockwise on the
/// screen from 3 o'clock.
double ScreenAngle(QPointF centre, QPoint p) {
  // Screen y grows downwards, so its difference is negated: from centre (10, 10) the point (10, 5)
  // gives atan2(5, 0), which is 90 degrees. Results lie between -180 and 180.
  return std::atan2(-(p.y() - centre.y()), p.x() - centre.x()) * 180.0 / std::numbers::pi;
}

} // namespace

CQtDrawContext::CQtDrawContext(QPainter *painter, const SMapping &mapping)
    : m_painter(painter), m_mapping(mapping) {}

// Each of these setters hands back the previous value, so a caller can put it back afterwards.
// They change only this object; the painter learns of a pen or brush when ApplyTools runs.
SPen CQtDrawContext::SelectPen(const SPen &pen) { return std::exchange(m_pen, pen); }
SBrush CQtDrawContext::SelectBrush(const SBrush &brush) { return std::exchange(m_brush, brush); }
SFont CQtDrawContext::SelectFont(const SFont &font) { return std::exchange(m_font, font); }
SColor CQtDrawContext::SetTextColor(SColor color) { return std::exchange(m_textColor, color); }
SColor CQtDrawContext::SetBkColor(SColor color) { return std::exchange(m_bkColor, color); }
EBkMode CQtDrawContext::SetBkMode(EBkMode mode) { return std::exchange(m_bkMode, mode); }

QPolygon CQtDrawContext::ToDevicePolygon(std::span<const CPoint> points) const {
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (CPoint p : points) {
    const CPoint d = m_mapping.ToDevice(p);
    polygon << QPoint(d.x, d.y);
  }
  return polygon;
}

// A mapping that flips an axis swaps the mapped edges, so they are put back in order before widths
// and heights are taken from them.
CRect CQtDrawContext::ToDeviceRect(const CRect &r) const {
  CRect d = LPtoDP(r);
  d.NormalizeRect();
  return d;
}

// Runs before each shape that goes through the painter's pen and brush, because the text methods
// leave their own pen and background mode on the painter. It uses m_painter unchecked: callers
// test for null first.
void CQtDrawContext::ApplyTools() {
  QPen pen(ToQColor(m_pen.color));
  pen.setStyle(ToQtPenStyle(m_pen.style));
  pen.setWidth(std::max(1, m_pen.width));
  // A cosmetic pen keeps its width in device pixels even when the painter itself has a scaling
  // transformation.
  pen.setCosmetic(true);
  m_painter->setPen(pen);
  switch (m_brush.style) {
  case EBrushStyle::null:
    m_painter->setBrush(Qt::NoBrush);
    break;
  case EBrushStyle::hatched:
    m_painter->setBrush(ToQBrush(m_brush.color, m_brush.hatch));
    break;
  case EBrushStyle::solid:
    m_painter->setBrush(QBrush(ToQColor(m_brush.color)));
    break;
  }
  // In opaque mode Qt fills the gaps of dashed lines and hatch patterns with the background
  // colour; in transparent mode the gaps show what lies beneath.
  m_painter->setBackgroundMode(m_bkMode == EBkMode::opaque ? Qt::OpaqueMode : Qt::TransparentMode);
  m_painter->setBackground(QBrush(ToQColor(m_bkColor)));
}

// The direct path is tried first, which spares setting up a Qt pen and brush for each plain line.
// The current position moves on even without a painter, so a chain of calls stays consistent.
void CQtDrawContext::LineTo(CPoint p) {
  if (m_painter) {
    const CPoint a = LPtoDP(m_current);
    const CPoint b = LPtoDP(p);
    if (!DrawLineIntoImage(a, b)) {
      ApplyTools();
      m_painter->drawLine(a.x, a.y, b.x, b.y);
    }
  }
  m_current = p;
}

bool CQtDrawContext::DrawLineIntoImage(CPoint a, CPoint b) {
  // A one-pixel solid line onto an image the painter draws on as it is:
  // no transformation but a move by whole pixels, no clip, no blending.
  if (m_pen.width > 1 || m_pen.style != EPenStyle::solid)
    return false;
  // The device type must be known to be an image before the static_cast below, which checks
  // nothing itself.
  QPaintDevice *device = m_painter->device();
  if (!device || device->devType() != QInternal::Image)
    return false;
  auto *image = static_cast<QImage *>(device);
  const QImage::Format format = image->format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied &&
       format != QImage::Format_ARGB32) ||
      !image->isDetached() || m_painter->hasClipping() ||
      m_painter->testRenderHint(QPainter::Antialiasing) ||
      m_painter->compositionMode() != QPainter::CompositionMode_SourceOver ||
      m_painter->opacity() != 1.0)
    return false;
  const QTransform &transform = m_painter->worldTransform();
  // Transformation types are ordered by complexity, so anything beyond a translation is turned
  // down here. A move by 0.5 fails the trunc comparison, and the limit of 1e6 keeps the conversion
  // to int in range.
  if (transform.type() > QTransform::TxTranslate || transform.dx() != std::trunc(transform.dx()) ||
      transform.dy() != std::trunc(transform.dy()) || std::abs(transform.dx()) > 1e6 ||
      std::abs(transform.dy()) > 1e6)
    return false;
  const int dx = int(transform.dx()), dy = int(transform.dy());
  SPixelRows rows;
  rows.width = image->width();
  rows.height = image->height();
  // The stride counts pixels, not bytes, since rows are addressed as uint32_t: 400 bytes a line
  // give 100. The accepted formats all take four bytes a pixel.
  rows.stride = int(image->bytesPerLine() / 4);
  rows.pixels = reinterpret_cast<uint32_t *>(image->bits()); // detached: no copy
  // Alpha is full, so the same value suits all three accepted formats; premultiplying by full
  // alpha changes nothing. Red 255, green 128, blue 0 give 0xffff8000.
  const uint32_t color = 0xff000000u | uint32_t(m_pen.color.red) << 16 |
                         uint32_t(m_pen.color.green) << 8 | uint32_t(m_pen.color.blue);
  // The painter's move is added by hand, as writing to the image bypasses its transformation. A
  // false result sends LineTo to the painter instead.
  return DrawAliasedLine(rows, a.x + dx, a.y + dy, b.x + dx, b.y + dy, color);
}

// A single point draws nothing. The current position used by LineTo is neither read nor moved.
void CQtDrawContext::Polyline(std::span<const CPoint> points) {
  if (!m_painter || points.size() < 2)
    return;
  ApplyTools();
  m_painter->drawPolyline(ToDevicePolygon(points));
}

// The start and end points only give directions from the centre of the box; they need not lie on
// the ellipse. The arc runs counter-clockwise on the screen from start to end.
void CQtDrawContext::Arc(const CRect &box, CPoint start, CPoint end) {
  if (!m_painter)
    return;
  ApplyTools();
  const CRect d = ToDeviceRect(box);
  const QRectF rect(d.left, d.top, d.Width(), d.Height());
  const CPoint s = LPtoDP(start);
  const CPoint e = LPtoDP(end);
  const double from = ScreenAngle(rect.center(), QPoint(s.x, s.y));
  double span = ScreenAngle(rect.center(), QPoint(e.x, e.y)) - from;
  // The angles jump from 180 to -180, so the difference may be negative: from 170 to -170 it is
  // -340, which becomes a span of 20. Equal directions give 360, a whole ellipse.
  while (span <= 0.0)
    span += 360.0;
  // Qt takes arc angles in sixteenths of a degree, so 90 degrees are passed as 1440.
  m_painter->drawArc(rect, static_cast<int>(std::lround(from * 16)),
                     static_cast<int>(std::lround(span * 16)));
}

void CQtDrawContext::Rectangle(const CRect &r) {
  if (!m_painter)
    return;
  ApplyTools();
  const CRect d = ToDeviceRect(r);
  m_painter->drawRect(OutlineBox(d));
}

void CQtDrawContext::RoundRect(const CRect &r, CSize corner) {
  if (!m_painter)
    return;
  ApplyTools();
  const CRect d = ToDeviceRect(r);
  // The corner ellipse scaled to the device; its radii are half its size.
  const double rx = std::abs(double(corner.cx) * m_mapping.viewportExt.cx / m_mapping.windowExt.cx);
  // Working in double keeps fractions: a corner of 5 at half scale gives 2.5. The absolute value
  // keeps the radius positive when an axis is flipped.
  const double ry = std::abs(double(corner.cy) * m_mapping.viewportExt.cy / m_mapping.windowExt.cy);
  m_painter->drawRoundedRect(QRectF(OutlineBox(d)), rx / 2.0, ry / 2.0);
}

void CQtDrawContext::Ellipse(const CRect &box) {
  if (!m_painter)
    return;
  ApplyTools();
  const CRect d = ToDeviceRect(box);
  m_painter->drawEllipse(OutlineBox(d));
}

void CQtDrawContext::Polygon(std::span<const CPoint> points) {
  if (!m_painter || points.empty())
    return;
  ApplyTools();
  m_painter->drawPolygon(ToDevicePolygon(points));
}

// Uses the brush passed in and leaves the selected one alone. With no outline to allow for, the
// full rectangle is filled, not the smaller OutlineBox.
void CQtDrawContext::FillRect(const CRect &r, const SBrush &brush) {
  if (!m_painter || brush.style == EBrushStyle::null)
    return;
  const QRect rect = ToQRect(ToDeviceRect(r));
  if (brush.style == EBrushStyle::hatched) {
    // The hatch paints only its lines, so the background has to go down first; afterwards it would
    // cover them.
    if (m_bkMode == EBkMode::opaque)
      m_painter->fillRect(rect, ToQColor(m_bkColor));
    m_painter->fillRect(rect, ToQBrush(brush.color, brush.hatch));
    return;
  }
  m_painter->fillRect(rect, ToQColor(brush.color));
}

// The mark is one device unit wide and high whatever the mapping's scale.
void CQtDrawContext::SetPixel(CPoint p, SColor color) {
  if (!m_painter)
    return;
  const CPoint d = LPtoDP(p);
  m_painter->fillRect(QRect(d.x, d.y, 1, 1), ToQColor(color));
}

int CQtDrawContext::LogicalFontHeight() const {
  return m_font.height != 0 ? std::abs(m_font.height) : kDefaultFontHeight;
}

// Maps a square of the font's height and measures the result, so the text follows the mapping's
// vertical scale and a flipped axis still gives a positive height. Far zoomed out it can reach 0,
// at which TextOut and DrawText draw nothing.
int CQtDrawContext::DeviceFontHeight() const {
  const int logical = LogicalFontHeight();
  return ToDeviceRect(CRect(0, 0, logical, logical)).Height();
}

QFont CQtDrawContext::MakeFont(int pixelHeight) const {
  QFont font;
  if (!m_font.face.empty())
    font.setFamily(QString::fromStdString(m_font.face));
  font.setBold(m_font.bold);
  font.setPixelSize(std::max(1, pixelHeight));
  // A font height is the height of the character cell (ascent and descent),
  // as the elements' label boxes expect; Qt's pixel size is the em size.
  const int cell = QFontMetrics(font).height();
  // Shrinks the font in proportion: for a wanted height of 20 and a cell of 24, the size becomes
  // 400 / 24, cut to 16. The integer division rounds down, and the maximum keeps the size at 1 or
  // more, as Qt needs a positive one.
  if (cell > pixelHeight)
    font.setPixelSize(std::max(1, pixelHeight * pixelHeight / cell));
  return font;
}

void CQtDrawContext::TextOut(CPoint p, std::string_view text) {
  const int height = DeviceFontHeight();
  if (!m_painter || height < 1)
    return;
  const QFont font = MakeFont(height);
  const QString string = ToQString(text);
  const QFontMetrics metrics(font);
  const CPoint d = LPtoDP(p);
  const QRect box(d.x, d.y, metrics.horizontalAdvance(string), metrics.height());
  m_painter->setFont(font);
  if (m_bkMode == EBkMode::opaque)
    m_painter->fillRect(box, ToQColor(m_bkColor));
  // The background is already filled as one box, so Qt must not paint its own behind the glyphs.
  m_painter->setBackgroundMode(Qt::TransparentMode);
  m_painter->setPen(ToQColor(m_textColor));
  m_painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, string);
}

void CQtDrawContext::DrawText(std::string_view text, const CRect &box, unsigned format) {
  const int height = DeviceFontHeight();
  if (!m_painter || height < 1)
    return;
  const QFont font = MakeFont(height);
  const QRect rect = ToQRect(ToDeviceRect(box));
  // Where several alignment bits are set, centring wins over right or bottom; with none set the
  // text goes to the left and top.
  int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
  flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom
                                                                           : Qt::AlignTop;
  if (format & DT_SINGLELINE)
    flags |= Qt::TextSingleLine;
  if (format & DT_NOCLIP)
    flags |= Qt::TextDontClip;
  const QString string = ToQString(text);
  m_painter->setFont(font);
  if (m_bkMode == EBkMode::opaque) {
    // The background behind the text only, within the box unless unclipped.
    QRect used = m_painter->boundingRect(rect, flags, string);
    // Text larger than the box is clipped when drawn, so its background is cut to the box as well.
    if (!(format & DT_NOCLIP))
      used = used.intersected(rect);
    m_painter->fillRect(used, ToQColor(m_bkColor));
  }
  m_painter->setBackgroundMode(Qt::TransparentMode);
  m_painter->setPen(ToQColor(m_textColor));
  m_painter->drawText(rect, flags, string);
}

// Needs no painter, so it also works on a context made only for measuring. It shares MakeFont with
// the drawing methods, so the cell height correction applies here too.
CSize CQtDrawContext::GetTextExtent(std::string_view text) const {
  // Measured at the logical height, so the extent does not depend on the
  // zoom.
  const QFontMetrics metrics(MakeFont(LogicalFontHeight()));
  return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
}
