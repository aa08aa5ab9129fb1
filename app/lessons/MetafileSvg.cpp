//===- MetafileSvg.cpp - Enhanced metafiles as SVG drawings ---------------===//

#include "app/lessons/MetafileSvg.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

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

} // namespace

std::string MetafileToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header) {
  if (header.kind != MK_EMF)
    Fail("the file is not an enhanced metafile");
  std::string svg = EmfToSvg(data, size);
  DropFillOutlines(svg);
  return svg;
}
