//===- QtDrawContext.h - The drawing port over a QPainter -------*- C++ -*-===//
//
// CQtDrawContext lets net elements draw on a QPainter: every logical point is
// mapped to device pixels with the context's mapping (each corner on its own,
// as the elements' hit testing does), pens are device pixels wide, fonts are
// sized in logical units and scaled to the device. It also answers text
// extents in logical units, so the same object serves for measuring.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <QFont>
#include <QPolygon>
#include <QRect>

class QPainter;

/// The Qt rectangle of \p r (same left, top, width and height).
inline QRect ToQRect(const CRect &r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
/// The rectangle of \p r; its right and bottom lie just outside, as a CRect's do.
inline CRect ToCRect(const QRect &r) {
  return CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

/// The drawing port over a QPainter (see the file comment).
class CQtDrawContext : public IDrawContext {
public:
  /// Draws on \p painter (null: measures only, drawing calls do nothing).
  explicit CQtDrawContext(QPainter *painter, const SMapping &mapping = SMapping());

  SMapping GetMapping() const override { return m_mapping; }
  void SetMapping(const SMapping &mapping) override { m_mapping = mapping; }

  SPen SelectPen(const SPen &pen) override;
  SBrush SelectBrush(const SBrush &brush) override;
  SFont SelectFont(const SFont &font) override;
  SColor SetTextColor(SColor color) override;
  SColor SetBkColor(SColor color) override;
  EBkMode SetBkMode(EBkMode mode) override;
  SColor GetBkColor() const override { return m_bkColor; }

  void MoveTo(CPoint p) override { m_current = p; }
  void LineTo(CPoint p) override;
  void Polyline(std::span<const CPoint> points) override;
  void Arc(const CRect &box, CPoint start, CPoint end) override;
  void Rectangle(const CRect &r) override;
  void RoundRect(const CRect &r, CSize corner) override;
  void Ellipse(const CRect &box) override;
  void Polygon(std::span<const CPoint> points) override;
  void FillRect(const CRect &r, const SBrush &brush) override;
  void SetPixel(CPoint p, SColor color) override;
  void TextOut(CPoint p, std::string_view text) override;
  void DrawText(std::string_view text, const CRect &box, unsigned format) override;
  CSize GetTextExtent(std::string_view text) const override;

  /// The device rectangle of logical \p r, normalised.
  CRect ToDeviceRect(const CRect &r) const;
  /// The font height in logical units that a font of height 0 stands for.
  static constexpr int kDefaultFontHeight = 13;

private:
  /// Applies the current pen and brush to the painter.
  void ApplyTools();
  /// Draws the device line from \p a to \p b with the current pen straight
  /// into the image the painter draws on, with the pixels the painter would
  /// set (DrawAliasedLine), where the pen, the painter and the image allow
  /// it. \returns false, drawing nothing, otherwise.
  bool DrawLineIntoImage(CPoint a, CPoint b);
  /// The device points of logical \p points.
  QPolygon ToDevicePolygon(std::span<const CPoint> points) const;
  /// The font at \p pixelHeight device pixels.
  QFont MakeFont(int pixelHeight) const;
  /// The device height of the current font; 0 when too small to draw.
  int DeviceFontHeight() const;
  /// The logical height of the current font (a height of 0 stands for
  /// kDefaultFontHeight).
  int LogicalFontHeight() const;

  QPainter *m_painter;
  SMapping m_mapping;
  SPen m_pen;
  SBrush m_brush;
  SFont m_font;
  SColor m_textColor;
  SColor m_bkColor{255, 255, 255};
  EBkMode m_bkMode = EBkMode::opaque;
  CPoint m_current;
};
