//===- MetafileSvg.cpp - Enhanced metafiles as SVG drawings ---------------===//

#include "app/lessons/MetafileSvg.h"

#include <cstdlib>
#include <cstring>
#include <memory>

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

} // namespace

std::string MetafileToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header) {
  if (header.kind != MK_EMF)
    Fail("the file is not an enhanced metafile");
  return EmfToSvg(data, size);
}
