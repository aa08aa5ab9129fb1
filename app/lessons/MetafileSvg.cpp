//===- MetafileSvg.cpp - Enhanced metafiles as SVG drawings ---------------===//

#include "app/lessons/MetafileSvg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <emf2svg.h>

namespace {

[[noreturn]] void Fail(const std::string &problem) {
  throw CPictureException("Windows metafile picture: " + problem);
}

std::string EmfToSvg(const uint8_t *data, size_t size) {
  generatorOptions options;
  std::memset(&options, 0, sizeof options);
  char emptyNamespace[] = "";
  options.nameSpace = emptyNamespace;
  options.svgDelimiter = true;
  // The records of the plain drawing, not the GDI+ ones some files carry
  // beside them.
  options.emfplus = false;
  char *out = nullptr;
  size_t length = 0;
  // libemf2svg only reads the bytes it is given.
  const int converted = emf2svg(reinterpret_cast<char *>(const_cast<uint8_t *>(data)), size, &out,
                                &length, &options);
  std::unique_ptr<char, void (*)(void *)> owned(out, std::free);
  if (!converted || !out || length == 0)
    Fail("the drawing cannot be read");
  return std::string(out, length);
}

/// Takes out the outlines libemf2svg gives shapes drawn without a pen: it
/// strokes them one pixel wide in their fill colour (written
/// stroke-width="1px", which a pen's width never is), so that smoothing
/// leaves no seam between them. Drawn as the Windows drawing interface
/// draws, such an outline would make the shape a pixel larger than a shape
/// without a pen is.
void DropFillOutlines(std::string &svg) {
  static constexpr std::string_view kWidth = "stroke-width=\"1px\" ";
  static constexpr std::string_view kColour = "stroke=\"#";
  static constexpr size_t kColourLength = kColour.size() + 8; // six digits, quote, blank
  std::string out;
  out.reserve(svg.size());
  size_t from = 0;
  for (size_t at = svg.find(kWidth); at != std::string::npos; at = svg.find(kWidth, from)) {
    out.append(svg, from, at - from);
    from = at + kWidth.size();
    if (svg.compare(from, kColour.size(), kColour) == 0 && from + kColourLength <= svg.size() &&
        svg.compare(from + kColourLength - 2, 2, "\" ") == 0) {
      out += "stroke=\"none\" ";
      from += kColourLength;
    } else {
      out += kWidth;
    }
  }
  out.append(svg, from);
  svg.swap(out);
}

/// The attributes of one SVG element's start tag, in their order.
using SAttributes = std::vector<std::pair<std::string, std::string>>;

/// Reads the attributes name="value" of the tag text \p text (what follows
/// the element's name up to its closing bracket); nothing when the text is
/// not a list of such attributes.
std::optional<SAttributes> ReadAttributes(std::string_view text) {
  SAttributes attributes;
  size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\r\n/", at);
    if (at == std::string_view::npos)
      return attributes;
    const size_t equals = text.find("=\"", at);
    if (equals == std::string_view::npos)
      return std::nullopt;
    const size_t close = text.find('"', equals + 2);
    if (close == std::string_view::npos)
      return std::nullopt;
    attributes.emplace_back(std::string(text.substr(at, equals - at)),
                            std::string(text.substr(equals + 2, close - equals - 2)));
    at = close + 1;
  }
}

std::string *Find(SAttributes &attributes, std::string_view name) {
  for (auto &[key, value] : attributes)
    if (key == name)
      return &value;
  return nullptr;
}

std::optional<double> Number(SAttributes &attributes, std::string_view name) {
  const std::string *text = Find(attributes, name);
  if (!text)
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Text(double value);

void SetNumber(SAttributes &attributes, std::string_view name, double value) {
  if (std::string *text = Find(attributes, name))
    *text = Text(value);
}

/// Whether the shape has an outline (a pen).
bool IsOutlined(SAttributes &attributes) {
  const std::string *stroke = Find(attributes, "stroke");
  return stroke && *stroke != "none";
}

/// The pixel box the Windows drawing interface draws a shape of the box from
/// \p from to \p to in: its sides rounded to whole pixels; the fill covers
/// the pixels from the left and top side up to the right and bottom side,
/// which it leaves out, and an outline lies on the outermost of those
/// pixels, so that it is drawn on a box one pixel narrower and lower.
std::pair<double, double> PixelSpan(double from, double to, bool outlined) {
  const double first = std::round(std::min(from, to));
  const double end = std::round(std::max(from, to));
  return {first, std::max(0.0, end - first - (outlined ? 1.0 : 0.0))};
}

std::string Text(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

/// The outline of the rectangle from (\p x, \p y), \p w x \p h, whose corners
/// are quarters of an ellipse of the radii \p rx and \p ry, as path data:
/// each quarter the cubic curve that Qt draws a quarter ellipse with.
std::string RoundedRectPath(double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  constexpr double kKappa = 0.5522847498;
  const double kx = kKappa * rx;
  const double ky = kKappa * ry;
  auto point = [](double px, double py) { return Text(px) + ' ' + Text(py) + ' '; };
  std::string d = "M " + point(x, y + ry);
  d += "C " + point(x, y + ry - ky) + point(x + rx - kx, y) + point(x + rx, y);
  d += "L " + point(x + w - rx, y);
  d += "C " + point(x + w - rx + kx, y) + point(x + w, y + ry - ky) + point(x + w, y + ry);
  d += "L " + point(x + w, y + h - ry);
  d += "C " + point(x + w, y + h - ry + ky) + point(x + w - rx + kx, y + h) + point(x + w - rx, y + h);
  d += "L " + point(x + rx, y + h);
  d += "C " + point(x + rx - kx, y + h) + point(x, y + h - ry + ky) + point(x, y + h - ry);
  return d + "Z";
}

/// A rectangle or a rounded rectangle (x, y, width, height, and rx, ry for
/// the rounding): drawn in its pixel box. The rounding libemf2svg writes is
/// the corner ellipse's width and height, twice its radii. A rounded one
/// becomes a path (\p name "path"): Qt SVG would draw its rounding in
/// whole percents of the box, which moves its sides.
bool AlignRect(SAttributes &attributes, std::string &name) {
  const auto x = Number(attributes, "x");
  const auto y = Number(attributes, "y");
  const auto width = Number(attributes, "width");
  const auto height = Number(attributes, "height");
  if (!x || !y || !width || !height)
    return false;
  const bool outlined = IsOutlined(attributes);
  const auto [left, across] = PixelSpan(*x, *x + *width, outlined);
  const auto [top, down] = PixelSpan(*y, *y + *height, outlined);
  const auto rx = Number(attributes, "rx");
  const auto ry = Number(attributes, "ry");
  if ((rx && *rx != 0) || (ry && *ry != 0)) {
    const double radiusX = std::abs(rx.value_or(ry.value_or(0))) / 2;
    const double radiusY = std::abs(ry.value_or(rx.value_or(0))) / 2;
    std::erase_if(attributes, [](const auto &attribute) {
      return attribute.first == "x" || attribute.first == "y" || attribute.first == "width" ||
             attribute.first == "height" || attribute.first == "rx" || attribute.first == "ry";
    });
    attributes.insert(attributes.begin(),
                      {"d", RoundedRectPath(left, top, across, down, radiusX, radiusY)});
    name = "path";
    return true;
  }
  SetNumber(attributes, "x", left);
  SetNumber(attributes, "y", top);
  SetNumber(attributes, "width", across);
  SetNumber(attributes, "height", down);
  return true;
}

/// An ellipse (cx, cy, rx, ry): drawn in its pixel box.
bool AlignEllipse(SAttributes &attributes) {
  const auto cx = Number(attributes, "cx");
  const auto cy = Number(attributes, "cy");
  const auto rx = Number(attributes, "rx");
  const auto ry = Number(attributes, "ry");
  if (!cx || !cy || !rx || !ry)
    return false;
  const bool outlined = IsOutlined(attributes);
  const auto [left, across] = PixelSpan(*cx - *rx, *cx + *rx, outlined);
  const auto [top, down] = PixelSpan(*cy - *ry, *cy + *ry, outlined);
  SetNumber(attributes, "cx", left + across / 2);
  SetNumber(attributes, "cy", top + down / 2);
  SetNumber(attributes, "rx", across / 2);
  SetNumber(attributes, "ry", down / 2);
  return true;
}

/// Draws the rectangles, rounded rectangles and ellipses as the Windows
/// drawing interface draws them from their boxes (libemf2svg writes each
/// box as the record holds it, in device pixels): whole pixels, the right
/// and bottom side left out, an outline on the outermost pixels, as the
/// Windows metafiles' shapes are drawn (PlayWmfOnPainter). Drawn as SVG
/// draws them, an outline would lie on the right and bottom side, a pixel
/// outside the shape.
void AlignShapesToPixels(std::string &svg) {
  std::string out;
  out.reserve(svg.size());
  size_t from = 0;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', from)) {
    const size_t end = svg.find('>', at);
    if (end == std::string::npos)
      break;
    const std::string_view tag(svg.data() + at + 1, end - at - 1);
    const bool rect = tag.substr(0, 5) == "rect ";
    const bool ellipse = tag.substr(0, 8) == "ellipse ";
    std::optional<SAttributes> attributes;
    if (rect || ellipse)
      attributes = ReadAttributes(tag.substr(rect ? 5 : 8));
    std::string element = rect ? "rect" : "ellipse";
    if (!attributes || !(rect ? AlignRect(*attributes, element) : AlignEllipse(*attributes))) {
      out.append(svg, from, end + 1 - from);
      from = end + 1;
      continue;
    }
    out.append(svg, from, at - from);
    out += '<' + element;
    for (const auto &[name, value] : *attributes)
      out += ' ' + name + "=\"" + value + '"';
    out += tag.back() == '/' ? " />" : ">";
    from = end + 1;
  }
  out.append(svg, from);
  svg.swap(out);
}

} // namespace

std::string MetafileToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header) {
  if (header.kind != MK_EMF)
    Fail("the file is not an enhanced metafile");
  std::string svg = EmfToSvg(data, size);
  DropFillOutlines(svg);
  AlignShapesToPixels(svg);
  return svg;
}
