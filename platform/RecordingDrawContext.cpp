//===- RecordingDrawContext.cpp - A drawing context that takes notes ------===//

#include "platform/RecordingDrawContext.h"

#include <cstdlib>
#include <utility>

namespace {

// Copies the text verbatim between the quotes, so an empty text still shows in a record as a pair
// of quotes.
std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// Builds the words in a fixed order (horizontal, vertical, then extras), whatever order the caller
// combined the flags in: DT_SINGLELINE | DT_CENTER | DT_VCENTER gives "center|vcenter|singleline".
// One horizontal and one vertical word are present even when no flag asks for them.
std::string FormatTextFlags(unsigned format) {
  std::string text;
  auto add = [&text](const char *name) {
    if (!text.empty())
      text += '|';
    text += name;
  };
  // Center wins when both center and right are set; left is what remains without either. The
  // vertical choice below works the same way.
  if (format & DT_CENTER)
    add("center");
  else if (format & DT_RIGHT)
    add("right");
  else
    add("left");
  if (format & DT_VCENTER)
    add("vcenter");
  else if (format & DT_BOTTOM)
    add("bottom");
  else
    add("top");
  if (format & DT_SINGLELINE)
    add("singleline");
  if (format & DT_NOCLIP)
    add("noclip");
  return text;
}

/// Number of characters (UTF-8 code points) in \p text.
size_t CountCharacters(std::string_view text) {
  size_t count = 0;
  // UTF-8 continuation bytes have the top bits 10, so counting the other bytes counts one per
  // character: the two bytes C3 A9 count once, for C3.
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++count;
  return count;
}

} // namespace

// Leaves out the space when there are no arguments, as for a Polyline without points.
std::string SDrawRecord::ToString() const { return args.empty() ? kind : kind + " " + args; }

// Sets the members directly instead of calling the setters, so the list of records starts empty.
// Font, mapping, background mode and position take their own defaults.
CRecordingDrawContext::CRecordingDrawContext()
    : m_pen{EPenStyle::solid, 1, RGB(0, 0, 0)}, m_brush(SBrush::Solid(RGB(255, 255, 255))),
      m_textColor(RGB(0, 0, 0)), m_bkColor(RGB(255, 255, 255)) {}

// Returns copies, which stay valid after Clear or further drawing. The kind must match exactly,
// case included; an unknown one gives an empty list.
std::vector<SDrawRecord> CRecordingDrawContext::FindAll(std::string_view kind) const {
  std::vector<SDrawRecord> found;
  for (const SDrawRecord &record : m_records)
    if (record.kind == kind)
      found.push_back(record);
  return found;
}

size_t CRecordingDrawContext::Count(std::string_view kind) const {
  size_t count = 0;
  for (const SDrawRecord &record : m_records)
    if (record.kind == kind)
      ++count;
  return count;
}

// Each line ends in a newline, the last one too, and no calls give an empty string. The tools
// saved with each record do not appear here.
std::string CRecordingDrawContext::Dump() const {
  std::string text;
  for (const SDrawRecord &record : m_records) {
    text += record.ToString();
    text += '\n';
  }
  return text;
}

std::string CRecordingDrawContext::Format(CPoint p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Writes the four edges as stored, without swapping reversed ones or turning them into a width and
// height.
std::string CRecordingDrawContext::Format(const CRect &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

std::string CRecordingDrawContext::Format(SColor c) {
  return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue) + ")";
}

// The starting pen reads "solid 1 rgb(0,0,0)".
std::string CRecordingDrawContext::Format(const SPen &pen) {
  const char *style = "solid";
  switch (pen.style) {
  case EPenStyle::solid:
    break;
  case EPenStyle::dash:
    style = "dash";
    break;
  case EPenStyle::dot:
    style = "dot";
    break;
  // Width and color are dropped for a null pen, so null pens that differ only in these read the
  // same.
  case EPenStyle::null:
    return "null";
  }
  return std::string(style) + " " + std::to_string(pen.width) + " " + Format(pen.color);
}

// Solid and null brushes return from the first switch; only a hatched one goes on to have its
// pattern named, as in "hatch diagcross rgb(255,0,0)".
std::string CRecordingDrawContext::Format(const SBrush &brush) {
  switch (brush.style) {
  case EBrushStyle::solid:
    return "solid " + Format(brush.color);
  case EBrushStyle::null:
    return "null";
  case EBrushStyle::hatched:
    break;
  }
  const char *hatch = "none";
  switch (brush.hatch) {
  case EHatchStyle::none:
    break;
  case EHatchStyle::bDiagonal:
    hatch = "bdiagonal";
    break;
  case EHatchStyle::diagCross:
    hatch = "diagcross";
    break;
  }
  return std::string("hatch ") + hatch + " " + Format(brush.color);
}

// The height keeps its sign, so -12 and 12 read differently although GetTextExtent measures them
// alike. Weight and face appear only when set: "12 bold" has no face name.
std::string CRecordingDrawContext::Format(const SFont &font) {
  std::string text = std::to_string(font.height);
  if (font.bold)
    text += " bold";
  if (!font.face.empty())
    text += " " + Quote(font.face);
  return text;
}

std::string CRecordingDrawContext::FormatPoints(std::span<const CPoint> points) {
  std::string text;
  for (CPoint p : points) {
    // A formatted point is never empty, so empty text marks the first point and the result has no
    // leading space: "0,0 10,0 10,10".
    if (!text.empty())
      text += ' ';
    text += Format(p);
  }
  return text;
}

// Every recorded call ends here, where the current tools are copied into the entry. Methods that
// change state must therefore store the new value before calling this. Mapping and position are
// not copied; they show only in the arguments of the calls that set them.
void CRecordingDrawContext::Record(std::string kind, std::string args) {
  SDrawRecord record;
  record.kind = std::move(kind);
  record.args = std::move(args);
  record.pen = m_pen;
  record.brush = m_brush;
  record.font = m_font;
  record.textColor = m_textColor;
  record.bkColor = m_bkColor;
  record.bkMode = m_bkMode;
  m_records.push_back(std::move(record));
}

void CRecordingDrawContext::SetMapping(const SMapping &mapping) {
  m_mapping = mapping;
  Record("SetMapping", "window " + Format(mapping.windowOrg) + " " +
                           std::to_string(mapping.windowExt.cx) + "x" +
                           std::to_string(mapping.windowExt.cy) + " viewport " +
                           Format(mapping.viewportOrg) + " " +
                           std::to_string(mapping.viewportExt.cx) + "x" +
                           std::to_string(mapping.viewportExt.cy));
}

// Stores the new pen before recording, so the entry already carries it, and hands back the old one
// for the caller to restore. Restoring is a call like any other and adds its own entry. The other
// tool and color setters follow the same order.
SPen CRecordingDrawContext::SelectPen(const SPen &pen) {
  SPen previous = std::exchange(m_pen, pen);
  Record("SelectPen", Format(pen));
  return previous;
}

SBrush CRecordingDrawContext::SelectBrush(const SBrush &brush) {
  SBrush previous = std::exchange(m_brush, brush);
  Record("SelectBrush", Format(brush));
  return previous;
}

SFont CRecordingDrawContext::SelectFont(const SFont &font) {
  SFont previous = std::exchange(m_font, font);
  Record("SelectFont", Format(font));
  return previous;
}

SColor CRecordingDrawContext::SetTextColor(SColor color) {
  SColor previous = std::exchange(m_textColor, color);
  Record("SetTextColor", Format(color));
  return previous;
}

SColor CRecordingDrawContext::SetBkColor(SColor color) {
  SColor previous = std::exchange(m_bkColor, color);
  Record("SetBkColor", Format(color));
  return previous;
}

EBkMode CRecordingDrawContext::SetBkMode(EBkMode mode) {
  EBkMode previous = std::exchange(m_bkMode, mode);
  Record("SetBkMode", mode == EBkMode::opaque ? "opaque" : "transparent");
  return previous;
}

void CRecordingDrawContext::MoveTo(CPoint p) {
  m_position = p;
  Record("MoveTo", Format(p));
}

// Only the end point is written; the start is the point of the MoveTo or LineTo before it. The
// position advances, so chained lines connect.
void CRecordingDrawContext::LineTo(CPoint p) {
  m_position = p;
  Record("LineTo", Format(p));
}

// Unlike LineTo, leaves the current position where it was.
void CRecordingDrawContext::Polyline(std::span<const CPoint> points) {
  Record("Polyline", FormatPoints(points));
}

void CRecordingDrawContext::Arc(const CRect &box, CPoint start, CPoint end) {
  Record("Arc", Format(box) + " " + Format(start) + " " + Format(end));
}

void CRecordingDrawContext::Rectangle(const CRect &r) { Record("Rectangle", Format(r)); }

void CRecordingDrawContext::RoundRect(const CRect &r, CSize corner) {
  Record("RoundRect", Format(r) + " " + std::to_string(corner.cx) + "x" + std::to_string(corner.cy));
}

void CRecordingDrawContext::Ellipse(const CRect &box) { Record("Ellipse", Format(box)); }

void CRecordingDrawContext::Polygon(std::span<const CPoint> points) {
  Record("Polygon", FormatPoints(points));
}

// The brush is an argument and is not selected: it appears in the text, while the entry's brush
// field still holds the selected one.
void CRecordingDrawContext::FillRect(const CRect &r, const SBrush &brush) {
  Record("FillRect", Format(r) + " " + Format(brush));
}

void CRecordingDrawContext::SetPixel(CPoint p, SColor color) {
  Record("SetPixel", Format(p) + " " + Format(color));
}

// Writes the position before the text, whereas DrawText writes the text before its box; expected
// strings must follow each order.
void CRecordingDrawContext::TextOut(CPoint p, std::string_view text) {
  Record("TextOut", Format(p) + " " + Quote(text));
}

void CRecordingDrawContext::DrawText(std::string_view text, const CRect &box, unsigned format) {
  Record("DrawText", Quote(text) + " " + Format(box) + " " + FormatTextFlags(format));
}

// Measuring is not recorded, so it never alters what a test counts.
CSize CRecordingDrawContext::GetTextExtent(std::string_view text) const {
  int height = m_font.height == 0 ? defaultFontHeight : std::abs(m_font.height);
  // Multiplies before halving, so only the total is rounded down: three characters at height 15
  // give 45 / 2 = 22, not 3 * 7 = 21.
  int width = static_cast<int>(CountCharacters(text)) * height / 2;
  return {width, height};
}
