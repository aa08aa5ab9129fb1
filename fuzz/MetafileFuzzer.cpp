//===- MetafileFuzzer.cpp - Fuzz target: one kind of Windows metafile ----===//
//
// Decodes the input as a Windows metafile of the kind KV_FUZZ_METAFILE_KIND
// (one target per kind; inputs of the other kind are passed over): its
// header, then the program's conversion into SVG (libwmf or libemf2svg),
// which the program's renderer would draw with Qt SVG. A metafile that
// cannot be read must end in a CPictureException; anything else that
// escapes is a fault.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/MetafileSvg.h"
#include "lessons/MetafileRenderer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

/// Converts the metafile into SVG and leaves the picture white.
class CSvgOnlyRenderer : public IMetafileRenderer {
public:
  void Render(const uint8_t *data, size_t size, const SMetafileHeader &header,
              CPicture &picture) override {
    const std::string svg = MetafileToSvg(data, size, header);
    if (svg.empty() || !picture.IsValid())
      __builtin_trap(); // a conversion gives SVG or throws
  }
};

CSvgOnlyRenderer g_renderer;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SetMetafileRenderer(&g_renderer);
  try {
    if (ReadMetafileHeader(data, size).kind != KV_FUZZ_METAFILE_KIND)
      return 0;
    const CPicture picture = DecodePicture(data, size, PF_WMF);
    if (!picture.IsValid())
      __builtin_trap(); // a decoded picture is always valid
  } catch (const CPictureException &) {
  }
  return 0;
}
