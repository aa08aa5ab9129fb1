//===- MetafileSvg.cpp - Windows metafiles as SVG drawings ----------------===//
//
// libwmf's headers define macros with short names (U16, U32, ...): they are
// included here only, after everything else.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/MetafileSvg.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <emf2svg.h>
extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

namespace {

constexpr double kPointsPerInch = 72.0;

[[noreturn]] void Fail(const std::string &problem) {
  throw CPictureException("Windows metafile picture: " + problem);
}

/// libwmf keeps state of its own beyond an API object: one drawing at a
/// time.
std::mutex g_wmfLock;

/// A libwmf API object, destroyed with this.
class CWmfApi {
public:
  CWmfApi() {
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR |
                                WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&m_api, flags, &options) != wmf_E_None) {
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

std::string WmfToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header) {
  if (size > size_t(LONG_MAX))
    Fail("the file is too large");
  std::lock_guard<std::mutex> guard(g_wmfLock);
  CWmfApi api;
  // libwmf only reads the bytes it is given.
  if (wmf_mem_open(api.Get(), const_cast<uint8_t *>(data), long(size)) != wmf_E_None)
    Fail("the file cannot be opened");
  wmfD_Rect bounds;
  if (wmf_scan(api.Get(), 0, &bounds) != wmf_E_None)
    Fail("the drawing cannot be read");
  // The device measures in points from the window's origin: a placeable
  // metafile's units per inch set the scale, else one unit is one point.
  const double scale = header.placeable ? kPointsPerInch / header.unitsPerInch : 1.0;
  wmfD_Rect frame;
  frame.TL.x = 0;
  frame.TL.y = 0;
  frame.BR.x = float(header.logicalWidth * scale);
  frame.BR.y = float(header.logicalHeight * scale);
  wmf_svg_t *device = WMF_SVG_GetData(api.Get());
  device->out = wmf_stream_create(api.Get(), nullptr);
  if (!device->out)
    Fail("out of memory");
  device->bbox = frame;
  device->width = header.width;
  device->height = header.height;
  device->flags |= WMF_SVG_INLINE_IMAGES;
  const wmf_error_t played = wmf_play(api.Get(), 0, &frame);
  char *text = nullptr;
  unsigned long length = 0;
  wmf_stream_destroy(api.Get(), device->out, &text, &length);
  device->out = nullptr;
  std::string svg = text ? std::string(text, length) : std::string();
  // The stream's memory belongs to the API object and goes with it.
  if (played != wmf_E_None || svg.empty())
    Fail("the drawing cannot be read");
  return svg;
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
  return header.kind == MK_EMF ? EmfToSvg(data, size) : WmfToSvg(data, size, header);
}
