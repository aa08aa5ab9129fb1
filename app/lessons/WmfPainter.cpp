//===- WmfPainter.cpp - Windows metafiles played onto a QPainter ----------===//
//
// libwmf's headers define macros with short names (U16, U32, ...): they are
// included here only, after everything else.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/WmfPainter.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRegion>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/defs.h>
#include <libwmf/ipa.h>
}

namespace {

// Plays a Windows metafile by letting libwmf decode the records and call back into the drawing
// functions here, which repeat each shape on a QPainter. PlayWmfOnPainter takes the lock, creates
// the API object, whose InstallDevice fills the function table, opens and scans the bytes, and
// stores a pointer to its SWmfTarget in device_data before it starts the play. The callbacks reach
// painter and scale through that pointer alone, so none may draw earlier. They take brush, pen and
// colours from the data of the call and map its points to pixels.
constexpr double kPointsPerInch = 72.0;
/// The brush and pen styles of the metafile records.
constexpr unsigned kBrushNull = 1;
constexpr unsigned kBrushHatched = 2;
constexpr unsigned kPenNull = 5;
constexpr unsigned kPenStyleMask = 0x0F;
constexpr unsigned kFillWinding = 2;
constexpr unsigned kOpaque = 2;

[[noreturn]] void Fail(const std::string &problem) {
  throw CPictureException("Windows metafile picture: " + problem);
}

/// libwmf keeps state of its own beyond an API object: one drawing at a
/// time.
std::mutex g_wmfLock;

/// What the device layer draws on: the painter and the map from libwmf's
/// device units (points from the window's origin) to pixels.
struct SWmfTarget {
  QPainter *painter = nullptr;
  double scaleX = 1.0;
  double scaleY = 1.0;
};

// device_data holds a pointer to a pointer: the outer cell is allocated with the API, the inner
// one is null until PlayWmfOnPainter sets it. Calling this earlier would dereference null.
SWmfTarget &Target(wmfAPI *api) { return **static_cast<SWmfTarget **>(api->device_data); }

QColor Colour(const wmfRGB &rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

QPointF Map(wmfAPI *api, const wmfD_Coord &point) {
  const SWmfTarget &target = Target(api);
  return {point.x * target.scaleX, point.y * target.scaleY};
}

/// The pixel rectangle of the shape from \p tl to \p br: whole pixels, as
/// the Windows drawing interface rounds its coordinates.
QRect PixelRect(wmfAPI *api, const wmfD_Coord &tl, const wmfD_Coord &br) {
  const QPointF a = Map(api, tl);
  const QPointF b = Map(api, br);
  const int left = int(std::lround(std::min(a.x(), b.x())));
  const int top = int(std::lround(std::min(a.y(), b.y())));
  const int right = int(std::lround(std::max(a.x(), b.x())));
  const int bottom = int(std::lround(std::max(a.y(), b.y())));
  // The corners may come in either order, so the minima and maxima above sort them. The right and
  // bottom edges are exclusive, but a QRect made of two points includes both, hence the - 1: x
  // from 1.2 to 4.6 rounds to 1 and 5 and covers pixels 1 to 4. Edges that round to the same
  // number give an empty rectangle.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

/// Sets the painter's brush from the device context's (none for a null
/// brush).
void UseBrush(wmfAPI *api, wmfDC *dc) {
  QPainter &painter = *Target(api).painter;
  const wmfBrush *brush = dc->brush;
  if (!brush || brush->lbStyle == kBrushNull) {
    painter.setBrush(Qt::NoBrush);
    return;
  }
  if (brush->lbStyle == kBrushHatched) {
    static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                  Qt::FDiagPattern, Qt::BDiagPattern,
                                                  Qt::CrossPattern, Qt::DiagCrossPattern};
    // The hatch number indexes the table, so it is checked against the table's six entries first;
    // a larger one gives a solid brush.
    const Qt::BrushStyle hatch = brush->lbHatch < 6 ? kHatches[brush->lbHatch] : Qt::SolidPattern;
    painter.setBrush(QBrush(Colour(brush->lbColor), hatch));
    painter.setBackground(Colour(dc->bgcolor));
    painter.setBackgroundMode(dc->bgmode == kOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    return;
  }
  // Pattern brushes are drawn in their colour.
  painter.setBrush(Colour(brush->lbColor));
}

/// Sets the painter's pen from the device context's: a pen of one unit or
/// less is one pixel wide.
void UsePen(wmfAPI *api, wmfDC *dc) {
  QPainter &painter = *Target(api).painter;
  const wmfPen *pen = dc->pen;
  if (!pen || (pen->lopnStyle & kPenStyleMask) == kPenNull) {
    painter.setPen(Qt::NoPen);
    return;
  }
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                             Qt::DashDotLine, Qt::DashDotDotLine};
  const unsigned style = pen->lopnStyle & kPenStyleMask;
  const double width = pen->width * Target(api).scaleX;
  // The limit is compared after scaling: 3 units at a scaleX of 0.5 make 1.5 pixels and get width
  // 0, which Qt draws one pixel wide whatever the transformation, while 4 units make a pen of 2
  // pixels. A style number past the table draws solid.
  QPen qpen(Colour(pen->lopnColor), width <= 1.5 ? 0.0 : width,
            style < 5 ? kStyles[style] : Qt::SolidLine);
  painter.setPen(qpen);
}

// Looks at the painter and not at the device context, so UsePen must have run for the current
// shape.
bool HasPen(wmfAPI *api) { return Target(api).painter->pen().style() != Qt::NoPen; }

void DrawRectangle(wmfAPI *api, wmfDrawRectangle_t *draw) {
  QPainter &painter = *Target(api).painter;
  const QRect area = PixelRect(api, draw->TL, draw->BR);
  UseBrush(api, draw->dc);
  UsePen(api, draw->dc);
  // A corner size marks a rounded rectangle. It is the full width and height of the corner
  // ellipse, so half of it is the radius Qt expects. With a pen the shape shrinks by one pixel,
  // because an outline along the right and bottom edges would otherwise fall just outside the
  // area.
  if (draw->width > 0 || draw->height > 0) {
    const double rx = draw->width * Target(api).scaleX / 2;
    const double ry = draw->height * Target(api).scaleY / 2;
    painter.drawRoundedRect(QRectF(area).adjusted(0, 0, HasPen(api) ? -1 : 0, HasPen(api) ? -1 : 0),
                            rx, ry);
    return;
  }
  if (painter.brush().style() != Qt::NoBrush)
    painter.fillRect(area, painter.brush());
  // The outline on the outermost pixels.
  if (HasPen(api)) {
    // The area is already filled, so the brush is switched off before the outline. Qt's one-pixel
    // outline of a rectangle 9 wide touches 10 pixels, so an area of 10 pixels is shrunk by 1 to
    // keep the line inside it.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
  }
}

void DrawEllipse(wmfAPI *api, wmfDrawArc_t *draw) {
  QPainter &painter = *Target(api).painter;
  UseBrush(api, draw->dc);
  UsePen(api, draw->dc);
  const QRect area = PixelRect(api, draw->TL, draw->BR);
  painter.drawEllipse(QRectF(area).adjusted(0, 0, HasPen(api) ? -1 : 0, HasPen(api) ? -1 : 0));
}

/// Pies, chords and arcs: the start and end points are relative to the
/// ellipse's centre; the curve runs counter-clockwise from start to end.
void DrawArcKind(wmfAPI *api, wmfDrawArc_t *draw, int kind) {
  QPainter &painter = *Target(api).painter;
  const QRectF area = QRectF(PixelRect(api, draw->TL, draw->BR)).adjusted(0, 0, -1, -1);
  // The y axis points down in the device's coordinates and up in Qt's angles, hence the minus
  // sign. A start at (1, 0) gives 0 and an end at (0, -1) gives 90 degrees.
  const double startAngle = std::atan2(-double(draw->start.y), double(draw->start.x));
  const double endAngle = std::atan2(-double(draw->end.y), double(draw->end.x));
  double span = endAngle - startAngle;
  // Qt runs counter-clockwise for a positive span, so a negative one is replaced by the way round
  // to the same end: from 90 to 0 degrees gives -90 and then 270. Equal angles give a full turn.
  if (span <= 0)
    span += 2 * M_PI;
  const int start16 = int(std::lround(startAngle * 180 / M_PI * 16));
  const int span16 = int(std::lround(span * 180 / M_PI * 16));
  UsePen(api, draw->dc);
  if (kind == 0) {
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(area, start16, span16);
    return;
  }
  UseBrush(api, draw->dc);
  if (kind == 1)
    painter.drawPie(area, start16, span16);
  else
    painter.drawChord(area, start16, span16);
}

void DrawPie(wmfAPI *api, wmfDrawArc_t *draw) { DrawArcKind(api, draw, 1); }
void DrawChord(wmfAPI *api, wmfDrawArc_t *draw) { DrawArcKind(api, draw, 2); }
void DrawArc(wmfAPI *api, wmfDrawArc_t *draw) { DrawArcKind(api, draw, 0); }

void DrawLine(wmfAPI *api, wmfDrawLine_t *draw) {
  UsePen(api, draw->dc);
  Target(api).painter->drawLine(Map(api, draw->from), Map(api, draw->to));
}

QPolygonF Polygon(wmfAPI *api, const wmfD_Coord *points, unsigned count) {
  QPolygonF polygon;
  polygon.reserve(qsizetype(count));
  for (unsigned i = 0; i < count; ++i)
    polygon.append(Map(api, points[i]));
  return polygon;
}

void PolyLine(wmfAPI *api, wmfPolyLine_t *draw) {
  UsePen(api, draw->dc);
  Target(api).painter->drawPolyline(Polygon(api, draw->pt, draw->count));
}

Qt::FillRule FillRule(const wmfDC *dc) {
  return dc->polyfillmode == kFillWinding ? Qt::WindingFill : Qt::OddEvenFill;
}

void DrawPolygon(wmfAPI *api, wmfPolyLine_t *draw) {
  UseBrush(api, draw->dc);
  UsePen(api, draw->dc);
  Target(api).painter->drawPolygon(Polygon(api, draw->pt, draw->count), FillRule(draw->dc));
}

void DrawPolyPolygon(wmfAPI *api, wmfPolyPoly_t *draw) {
  // All polygons go into one path, so that the fill rule sees them together: with the odd-even
  // rule a polygon inside another cuts a hole, which separate drawPolygon calls would paint over.
  QPainterPath path;
  path.setFillRule(FillRule(draw->dc));
  for (unsigned i = 0; i < draw->npoly; ++i) {
    const QPolygonF polygon = Polygon(api, draw->pt[i], draw->count[i]);
    if (!polygon.isEmpty())
      path.addPolygon(polygon), path.closeSubpath();
  }
  UseBrush(api, draw->dc);
  UsePen(api, draw->dc);
  Target(api).painter->drawPath(path);
}

void DrawPixel(wmfAPI *api, wmfDrawPixel_t *draw) {
  const QPointF at = Map(api, draw->pt);
  const QSizeF size(std::max(1.0, draw->pixel_width * Target(api).scaleX),
                    std::max(1.0, draw->pixel_height * Target(api).scaleY));
  Target(api).painter->fillRect(QRectF(at, size), Colour(draw->color));
}

/// Raster operations on a rectangle: the brush, black or white.
void RopDraw(wmfAPI *api, wmfROP_Draw_t *draw) {
  QPainter &painter = *Target(api).painter;
  const QRect area = PixelRect(api, draw->TL, draw->BR);
  switch (draw->ROP) {
  case 0x00F00021: // the brush
    UseBrush(api, draw->dc);
    if (painter.brush().style() != Qt::NoBrush)
      painter.fillRect(area, painter.brush());
    break;
  case 0x00000042:
    painter.fillRect(area, Qt::black);
    break;
  case 0x00FF0062:
    painter.fillRect(area, Qt::white);
    break;
  default:
    break;
  }
}

void BmpDraw(wmfAPI *api, wmfBMP_Draw_t *draw) {
  wmfBMP &bmp = draw->bmp;
  if (!bmp.data || draw->crop.w == 0 || draw->crop.h == 0)
    return;
  QImage image(draw->crop.w, draw->crop.h, QImage::Format_ARGB32);
  if (image.isNull())
    return;
  // The image's first row is its top one. For a crop 4 rows high, y = 0 reads row crop.y + 3 and y
  // = 3 reads row crop.y.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      wmfRGB rgb{};
      // libwmf counts the bitmap's rows from the bottom.
      const int opacity = wmf_ipa_bmp_color(api, &bmp, &rgb, draw->crop.x + unsigned(x),
                                            draw->crop.y + unsigned(image.height() - 1 - y));
      image.setPixel(x, y, qRgba(rgb.r, rgb.g, rgb.b, opacity >= 0 ? 255 : 0));
    }
  const QPointF at = Map(api, draw->pt);
  const QSizeF size(draw->crop.w * draw->pixel_width * Target(api).scaleX,
                    draw->crop.h * draw->pixel_height * Target(api).scaleY);
  Target(api).painter->drawImage(QRectF(at, size), image);
}

void BmpRead(wmfAPI *api, wmfBMP_Read_t *read) { wmf_ipa_bmp_read(api, read); }
void BmpFree(wmfAPI *api, wmfBMP *bmp) { wmf_ipa_bmp_free(api, bmp); }

void DrawText(wmfAPI *api, wmfDrawText_t *draw) {
  QPainter &painter = *Target(api).painter;
  const wmfFont *font = draw->dc->font;
  QFont qfont;
  if (font && font->lfFaceName)
    qfont.setFamily(QString::fromLatin1(font->lfFaceName));
  // Qt refuses a pixel size of 0, so tiny text is held at 1.
  qfont.setPixelSize(std::max(1, int(std::lround(draw->font_height * Target(api).scaleY))));
  if (font) {
    qfont.setBold(font->lfWeight >= 600);
    qfont.setItalic(font->lfItalic != 0);
    qfont.setUnderline(font->lfUnderline != 0);
    qfont.setStrikeOut(font->lfStrikeOut != 0);
  }
  const QString text = QString::fromLatin1(draw->str ? draw->str : "");
  // Font, pen and transformation are changed for this text alone; without save and restore the
  // shift and rotation would add up over later shapes.
  painter.save();
  painter.setFont(qfont);
  painter.setPen(Colour(draw->dc->textcolor));
  painter.translate(Map(api, draw->pt));
  // The escapement counts tenths of a degree counter-clockwise and Qt rotates clockwise, so 900
  // becomes -90. The text turns about its start because the origin has been moved there first.
  if (font && font->lfEscapement != 0)
    painter.rotate(-font->lfEscapement / 10.0);
  // The origin lies on the baseline, so the background starts one ascent above it. It turns with
  // the text and must be painted first, or it would cover the letters.
  if (draw->dc->bgmode == kOpaque) {
    const QFontMetrics metrics(qfont);
    painter.fillRect(QRect(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.height()),
                     Colour(draw->dc->bgcolor));
  }
  painter.drawText(QPointF(0, 0), text);
  painter.restore();
}

void RegionPaint(wmfAPI *api, wmfPolyRectangle_t *draw) {
  QPainter &painter = *Target(api).painter;
  UseBrush(api, draw->dc);
  if (painter.brush().style() == Qt::NoBrush)
    return;
  for (unsigned i = 0; i < draw->count; ++i)
    painter.fillRect(PixelRect(api, draw->TL[i], draw->BR[i]), painter.brush());
}

void RegionFrame(wmfAPI *api, wmfPolyRectangle_t *draw) {
  QPainter &painter = *Target(api).painter;
  UseBrush(api, draw->dc);
  if (painter.brush().style() == Qt::NoBrush)
    return;
  const int across = std::max(1, int(std::lround(draw->width * Target(api).scaleX)));
  const int down = std::max(1, int(std::lround(draw->height * Target(api).scaleY)));
  for (unsigned i = 0; i < draw->count; ++i) {
    const QRect area = PixelRect(api, draw->TL[i], draw->BR[i]);
    // The ring is the rectangle less the same rectangle moved inwards on each side. If the frame's
    // two sides meet, as with 3 pixels each on a width of 5, the inner part is empty and the whole
    // rectangle is filled.
    const QRegion frame =
        QRegion(area).subtracted(QRegion(area.adjusted(across, down, -across, -down)));
    for (const QRect &part : frame)
      painter.fillRect(part, painter.brush());
  }
}

void RegionClip(wmfAPI *api, wmfPolyRectangle_t *draw) {
  QPainter &painter = *Target(api).painter;
  if (draw->count == 0) {
    painter.setClipping(false);
    return;
  }
  QRegion region;
  for (unsigned i = 0; i < draw->count; ++i)
    region += PixelRect(api, draw->TL[i], draw->BR[i]);
  painter.setClipRegion(region);
}

void Nothing(wmfAPI *) {}
void NoFlood(wmfAPI *, wmfFlood_t *) {}
void NoUserData(wmfAPI *, wmfUserData_t *) {}

/// Installs the device layer; libwmf calls it while it makes the API.
void InstallDevice(wmfAPI *api) {
  auto *functions = static_cast<wmfFunctionReference *>(api->function_reference);
  functions->device_open = Nothing;
  functions->device_close = Nothing;
  functions->device_begin = Nothing;
  functions->device_end = Nothing;
  functions->flood_interior = NoFlood;
  functions->flood_exterior = NoFlood;
  functions->draw_pixel = DrawPixel;
  functions->draw_pie = DrawPie;
  functions->draw_chord = DrawChord;
  functions->draw_arc = DrawArc;
  functions->draw_ellipse = DrawEllipse;
  functions->draw_line = DrawLine;
  functions->poly_line = PolyLine;
  functions->draw_polygon = DrawPolygon;
  functions->draw_polypolygon = DrawPolyPolygon;
  functions->draw_rectangle = DrawRectangle;
  functions->rop_draw = RopDraw;
  functions->bmp_draw = BmpDraw;
  functions->bmp_read = BmpRead;
  functions->bmp_free = BmpFree;
  functions->draw_text = DrawText;
  functions->udata_init = NoUserData;
  functions->udata_copy = NoUserData;
  functions->udata_set = NoUserData;
  functions->udata_free = NoUserData;
  functions->region_frame = RegionFrame;
  functions->region_paint = RegionPaint;
  functions->region_clip = RegionClip;
  // The target is set once the API exists (PlayWmfOnPainter).
  api->device_data = wmf_malloc(api, sizeof(SWmfTarget *));
  // The cell belongs to the API's own memory and goes with it. If the allocation fails it stays
  // null, which the constructor of CWmfApi checks.
  if (api->device_data)
    *static_cast<SWmfTarget **>(api->device_data) = nullptr;
}

/// A libwmf API object with our device layer, destroyed with this.
class CWmfApi {
public:
  CWmfApi() {
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = InstallDevice;
    // The flags make libwmf use options.function, go on past problems that are not fatal and keep
    // its error and debug output quiet.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                                WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&m_api, flags, &options) != wmf_E_None || !m_api->device_data) {
      // A constructor that throws never reaches its destructor, so the API object is released by
      // hand first.
      Destroy();
      Fail("the metafile reader could not be set up");
    }
  }
  ~CWmfApi() { Destroy(); }
  CWmfApi(const CWmfApi &) = delete;
  CWmfApi &operator=(const CWmfApi &) = delete;

  wmfAPI *Get() const { return m_api; }

private:
  void Destroy() {
    if (m_api)
      wmf_api_destroy(m_api);
    m_api = nullptr;
  }
  wmfAPI *m_api = nullptr;
};

} // namespace

void PlayWmfOnPainter(const uint8_t *data, size_t size, const SMetafileHeader &header,
                      QPainter &painter, int width, int height) {
  if (size > size_t(LONG_MAX))
    Fail("the file is too large");
  // Declared before the API object, so the lock is held until that has been destroyed.
  std::lock_guard<std::mutex> guard(g_wmfLock);
  CWmfApi api;
  // libwmf only reads the bytes it is given.
  if (wmf_mem_open(api.Get(), const_cast<uint8_t *>(data), long(size)) != wmf_E_None)
    Fail("the file cannot be opened");
  wmfD_Rect bounds;
  if (wmf_scan(api.Get(), 0, &bounds) != wmf_E_None)
    Fail("the drawing cannot be read");
  // libwmf measures in points from the window's origin: a placeable
  // metafile's units per inch set the scale, else one unit is one point.
  const double scale = header.placeable ? kPointsPerInch / header.unitsPerInch : 1.0;
  wmfD_Rect frame;
  frame.TL.x = 0;
  frame.TL.y = 0;
  frame.BR.x = float(header.logicalWidth * scale);
  frame.BR.y = float(header.logicalHeight * scale);
  // The target is destroyed before the API object, so the hooks for ending and closing the device
  // must not touch it.
  SWmfTarget target;
  target.painter = &painter;
  // A placeable frame of 2880 units at 1440 units per inch is 2880 * 0.05 = 144 points wide; on
  // 288 pixels scaleX is 2. A frame without extent keeps a scale of 1 and avoids the division by
  // zero.
  target.scaleX = frame.BR.x > 0 ? width / double(frame.BR.x) : 1.0;
  target.scaleY = frame.BR.y > 0 ? height / double(frame.BR.y) : 1.0;
  *static_cast<SWmfTarget **>(api.Get()->device_data) = &target;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(QRect(0, 0, width, height));
  const wmf_error_t played = wmf_play(api.Get(), 0, &frame);
  // Restored before the result is checked, so the caller gets its painter state back also when the
  // play fails.
  painter.restore();
  if (played != wmf_E_None)
    Fail("the drawing cannot be read");
}
