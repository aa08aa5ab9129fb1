//===- DrawContext.h - The drawing port for net elements --------*- C++ -*-===//
//
// IDrawContext is what net elements draw on: lines, shapes and text in
// logical (canvas) units with the current pen, brush and font, plus the
// mapping between logical and device units. The program implements it over
// QPainter; tests use CRecordingDrawContext. The plain value types the port
// speaks in (points, sizes, rectangles, colours, tools) live here too.
//
// Conventions: y grows downwards. A rectangle spans left..right by
// top..bottom; shapes are outlined with the current pen and filled with the
// current brush. Pen widths are device pixels (they do not scale with the
// zoom); font heights are logical units (they do).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

//===----------------------------------------------------------------------===//
// Geometry
//===----------------------------------------------------------------------===//

/// A size or an offset.
struct CSize {
  int cx = 0;
  int cy = 0;

  constexpr CSize() = default;
  constexpr CSize(int width, int height) : cx(width), cy(height) {}
  constexpr bool operator==(const CSize &) const = default;
};

/// A point.
struct CPoint {
  int x = 0;
  int y = 0;

  constexpr CPoint() = default;
  constexpr CPoint(int px, int py) : x(px), y(py) {}
  constexpr bool operator==(const CPoint &) const = default;
  constexpr CPoint operator+(CSize offset) const { return {x + offset.cx, y + offset.cy}; }
  constexpr CPoint operator-(CSize offset) const { return {x - offset.cx, y - offset.cy}; }
  constexpr CSize operator-(CPoint other) const { return {x - other.x, y - other.y}; }
};

/// A rectangle given by its edges. A rectangle with right <= left or
/// bottom <= top is empty; NormalizeRect orders the edges.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr CRect() = default;
  constexpr CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  constexpr CRect(CPoint topLeft, CPoint bottomRight)
      : left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}
  constexpr bool operator==(const CRect &) const = default;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr CSize Size() const { return {Width(), Height()}; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr CPoint BottomRight() const { return {right, bottom}; }
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }

  /// True when the rectangle has no area.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }

  /// True when \p p lies inside: the left and top edges belong to the
  /// rectangle, the right and bottom edges do not.
  constexpr bool PtInRect(CPoint p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }

  /// Swaps edges so that left <= right and top <= bottom.
  constexpr void NormalizeRect() {
    if (left > right)
      std::swap(left, right);
    if (top > bottom)
      std::swap(top, bottom);
  }

  /// Moves every edge outwards by \p dx horizontally and \p dy vertically
  /// (inwards for negative values).
  constexpr void InflateRect(int dx, int dy) {
    left -= dx;
    top -= dy;
    right += dx;
    bottom += dy;
  }

  /// Moves the rectangle by (\p dx, \p dy).
  constexpr void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }

  /// Makes this the smallest rectangle holding \p a and \p b. An empty
  /// rectangle adds nothing; when both are empty the result is all zeros.
  /// Returns whether the result is not empty.
  constexpr bool UnionRect(const CRect &a, const CRect &b) {
    if (a.IsRectEmpty() && b.IsRectEmpty()) {
      *this = CRect();
      return false;
    }
    if (a.IsRectEmpty()) {
      *this = b;
      return true;
    }
    if (b.IsRectEmpty()) {
      *this = a;
      return true;
    }
    *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
    return true;
  }
};

//===----------------------------------------------------------------------===//
// Colours and drawing tools
//===----------------------------------------------------------------------===//

/// An RGB colour.
struct SColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  constexpr bool operator==(const SColor &) const = default;
};

/// The colour (\p r, \p g, \p b); each component is taken modulo 256.
constexpr SColor RGB(unsigned r, unsigned g, unsigned b) {
  return {static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(g & 0xFF),
          static_cast<uint8_t>(b & 0xFF)};
}

enum class EPenStyle : uint8_t { solid, dash, dot, null };

/// How lines and outlines are drawn.
struct SPen {
  EPenStyle style = EPenStyle::solid;
  int width = 1; ///< device pixels
  SColor color;

  constexpr bool operator==(const SPen &) const = default;
};

enum class EBrushStyle : uint8_t { solid, hatched, null };

/// Hatch patterns: upward diagonal lines ("/", also called back diagonal) and
/// crossing diagonal lines ("X").
enum class EHatchStyle : uint8_t { none, bDiagonal, diagCross };

/// How shapes are filled. The gaps of a hatch show the background colour when
/// the background mode is opaque.
struct SBrush {
  EBrushStyle style = EBrushStyle::solid;
  EHatchStyle hatch = EHatchStyle::none;
  SColor color;

  static constexpr SBrush Solid(SColor c) { return {EBrushStyle::solid, EHatchStyle::none, c}; }
  static constexpr SBrush Hatched(EHatchStyle h, SColor c) { return {EBrushStyle::hatched, h, c}; }
  /// A brush that fills nothing (hollow shapes).
  static constexpr SBrush Null() { return {EBrushStyle::null, EHatchStyle::none, SColor()}; }

  constexpr bool operator==(const SBrush &) const = default;
};

/// A font. An empty face is the platform's default face.
struct SFont {
  int height = 0; ///< logical units; 0: the default size
  bool bold = false;
  std::string face;

  bool operator==(const SFont &) const = default;
};

/// Whether text and hatches leave the background as it is or fill it with
/// the background colour.
enum class EBkMode : uint8_t { transparent, opaque };

// DrawText format flags (horizontal and vertical placement in the box, one
// line, drawing outside the box allowed).
inline constexpr unsigned DT_LEFT = 0x0;
inline constexpr unsigned DT_CENTER = 0x1;
inline constexpr unsigned DT_RIGHT = 0x2;
inline constexpr unsigned DT_TOP = 0x0;
inline constexpr unsigned DT_VCENTER = 0x4;
inline constexpr unsigned DT_BOTTOM = 0x8;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_NOCLIP = 0x100;

//===----------------------------------------------------------------------===//
// Logical and device units
//===----------------------------------------------------------------------===//

/// The mapping of logical to device units: the window (logical origin and
/// extent) is scaled onto the viewport (device origin and extent), each axis
/// on its own. The default maps one to one.
struct SMapping {
  CPoint windowOrg;
  CSize windowExt{1, 1};
  CPoint viewportOrg;
  CSize viewportExt{1, 1};

  bool operator==(const SMapping &) const = default;

  /// \p value * \p num / \p den rounded to the nearest integer (halves away
  /// from zero); \p value unchanged when \p den is 0. Saturates instead of
  /// overflowing.
  static int64_t ScaleRound(int64_t value, int64_t num, int64_t den) {
    if (den == 0)
      return value;
    if (den < 0) {
      num = -num;
      den = -den;
    }
    int64_t product;
    if (__builtin_mul_overflow(value, num, &product))
      return (value < 0) != (num < 0) ? INT64_MIN : INT64_MAX;
    uint64_t magnitude = product >= 0 ? uint64_t(product) : uint64_t(0) - uint64_t(product);
    uint64_t q = (magnitude + uint64_t(den) / 2) / uint64_t(den);
    if (product >= 0)
      return int64_t(q);
    return q > uint64_t(INT64_MAX) ? INT64_MIN : -int64_t(q);
  }

  /// Maps one coordinate from the range starting at \p fromOrg with extent
  /// \p fromExt onto the one at \p toOrg with extent \p toExt, limited to
  /// the int range.
  static int MapCoordinate(int c, int fromOrg, int fromExt, int toOrg, int toExt) {
    int64_t scaled = ScaleRound(int64_t(c) - fromOrg, toExt, fromExt);
    scaled = std::clamp<int64_t>(scaled, INT_MIN, INT_MAX) + toOrg;
    return static_cast<int>(std::clamp<int64_t>(scaled, INT_MIN, INT_MAX));
  }

  CPoint ToDevice(CPoint lp) const {
    return {MapCoordinate(lp.x, windowOrg.x, windowExt.cx, viewportOrg.x, viewportExt.cx),
            MapCoordinate(lp.y, windowOrg.y, windowExt.cy, viewportOrg.y, viewportExt.cy)};
  }

  CPoint ToLogical(CPoint dp) const {
    return {MapCoordinate(dp.x, viewportOrg.x, viewportExt.cx, windowOrg.x, windowExt.cx),
            MapCoordinate(dp.y, viewportOrg.y, viewportExt.cy, windowOrg.y, windowExt.cy)};
  }
};

//===----------------------------------------------------------------------===//
// The drawing context
//===----------------------------------------------------------------------===//

/// A surface that net elements draw on, in logical units.
class IDrawContext {
public:
  virtual ~IDrawContext();

  /// The current mapping of logical to device units.
  virtual SMapping GetMapping() const = 0;
  /// Replaces the mapping.
  virtual void SetMapping(const SMapping &mapping) = 0;

  /// Logical origin and extent of the window (the visible canvas area).
  CPoint GetWindowOrg() const { return GetMapping().windowOrg; }
  CSize GetWindowExt() const { return GetMapping().windowExt; }

  /// Converts between logical and device units (each corner on its own; the
  /// result is not normalised).
  CPoint LPtoDP(CPoint p) const { return GetMapping().ToDevice(p); }
  CPoint DPtoLP(CPoint p) const { return GetMapping().ToLogical(p); }
  CRect LPtoDP(const CRect &r) const;
  CRect DPtoLP(const CRect &r) const;

  /// Make \p pen, \p brush or \p font current; each returns the previous one
  /// so that the caller can put it back.
  virtual SPen SelectPen(const SPen &pen) = 0;
  virtual SBrush SelectBrush(const SBrush &brush) = 0;
  virtual SFont SelectFont(const SFont &font) = 0;

  /// Set the text colour, background colour and background mode; each returns
  /// the previous value.
  virtual SColor SetTextColor(SColor color) = 0;
  virtual SColor SetBkColor(SColor color) = 0;
  virtual EBkMode SetBkMode(EBkMode mode) = 0;
  virtual SColor GetBkColor() const = 0;

  /// Moves the current position to \p p without drawing.
  virtual void MoveTo(CPoint p) = 0;
  /// Draws with the pen from the current position to \p p (which is not
  /// drawn) and makes \p p the current position.
  virtual void LineTo(CPoint p) = 0;
  /// Draws the line \p from .. \p to; the current position ends at \p to.
  void Line(CPoint from, CPoint to) {
    MoveTo(from);
    LineTo(to);
  }
  /// Draws connected lines through \p points with the pen.
  virtual void Polyline(std::span<const CPoint> points) = 0;
  /// Draws with the pen the part of the ellipse inside \p box that runs
  /// counter-clockwise from the ray through \p start to the ray through \p end
  /// (both rays from the box's centre).
  virtual void Arc(const CRect &box, CPoint start, CPoint end) = 0;

  /// Outlined and filled shapes.
  virtual void Rectangle(const CRect &r) = 0;
  /// A rectangle whose corners are quarters of an ellipse of size \p corner.
  virtual void RoundRect(const CRect &r, CSize corner) = 0;
  virtual void Ellipse(const CRect &box) = 0;
  /// A closed polygon through \p points.
  virtual void Polygon(std::span<const CPoint> points) = 0;

  /// Fills \p r with \p brush, without outline and without changing the
  /// current brush.
  virtual void FillRect(const CRect &r, const SBrush &brush) = 0;
  /// Sets one device pixel at the logical point \p p to \p color.
  virtual void SetPixel(CPoint p, SColor color) = 0;

  /// Writes \p text with its top left corner at \p p, in the current font and
  /// text colour (and background, when opaque).
  virtual void TextOut(CPoint p, std::string_view text) = 0;
  /// Writes \p text placed in \p box by \p format (DT_ flags); clipped to the
  /// box unless DT_NOCLIP.
  virtual void DrawText(std::string_view text, const CRect &box, unsigned format) = 0;
  /// The logical size that \p text takes in the current font.
  virtual CSize GetTextExtent(std::string_view text) const = 0;
};

inline IDrawContext::~IDrawContext() = default;

inline CRect IDrawContext::LPtoDP(const CRect &r) const {
  SMapping m = GetMapping();
  return {m.ToDevice(r.TopLeft()), m.ToDevice(r.BottomRight())};
}

inline CRect IDrawContext::DPtoLP(const CRect &r) const {
  SMapping m = GetMapping();
  return {m.ToLogical(r.TopLeft()), m.ToLogical(r.BottomRight())};
}
