//===- PictureTiff.cpp - TIFF pictures through libtiff -------------------===//
//
// The first image of a TIFF file is read through libtiff's RGBA interface,
// which handles every photometric interpretation, bit depth and strip or
// tile layout that libtiff knows, in bands of rows so that the scratch
// raster stays small. libtiff reads from memory through client procedures;
// its error and warning messages go to handlers of this one TIFF handle
// (never to the process-wide ones), and the first error becomes our message.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

/// The most memory libtiff may take in one allocation.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(1) << 30;
/// The most pixels a TIFF file may have per byte (CheckPictureData): well
/// above what fax compression reaches on a nearly blank page.
constexpr uint64_t kMaxTiffPixelsPerByte = 4096;
/// The scratch raster holds about this many bytes of RGBA rows.
constexpr uint64_t kBandBytes = uint64_t(1) << 22;

/// The file's bytes and the first error libtiff reported.
struct STiffSource {
  const uint8_t *data;
  size_t size;
  uint64_t pos;
  char message[256];
};

tmsize_t TiffRead(thandle_t handle, void *buffer, tmsize_t count) {
  auto *src = static_cast<STiffSource *>(handle);
  if (count <= 0 || src->pos >= src->size)
    return 0;
  const uint64_t n = std::min<uint64_t>(uint64_t(count), src->size - src->pos);
  std::memcpy(buffer, src->data + src->pos, size_t(n));
  src->pos += n;
  return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t, void *, tmsize_t) { return -1; }

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto *src = static_cast<STiffSource *>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = src->pos;
  else if (whence == SEEK_END)
    base = src->size;
  else if (whence != SEEK_SET)
    return toff_t(-1);
  // Offsets are unsigned; a position beyond 2^62 is nonsense in any case.
  if (offset > (uint64_t(1) << 62) || base + offset > (uint64_t(1) << 62))
    return toff_t(-1);
  src->pos = base + offset;
  return src->pos;
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) { return static_cast<STiffSource *>(handle)->size; }

// The bytes are already in memory, so libtiff may read them in place ("map"
// them); it never writes to a file opened for reading. Reading tiles
// through the read procedure instead fails on valid files in this libtiff.
int TiffMap(thandle_t handle, void **base, toff_t *size) {
  auto *src = static_cast<STiffSource *>(handle);
  *base = const_cast<uint8_t *>(src->data);
  *size = src->size;
  return 1;
}

void TiffUnmap(thandle_t, void *, toff_t) {}

int TiffErrorHandler(TIFF *, void *user, const char *, const char *format, va_list args) {
  auto *src = static_cast<STiffSource *>(user);
  if (src->message[0] == '\0')
    std::vsnprintf(src->message, sizeof src->message, format, args);
  return 1; // handled: the process-wide handler stays silent
}

int TiffWarningHandler(TIFF *, void *, const char *, const char *, va_list) { return 1; }

/// Frees libtiff's objects when the decoder leaves.
struct STiffGuard {
  TIFFOpenOptions *options = nullptr;
  TIFF *tif = nullptr;
  TIFFRGBAImage rgba{};
  bool rgbaBegun = false;
  ~STiffGuard() {
    if (rgbaBegun)
      TIFFRGBAImageEnd(&rgba);
    if (tif)
      TIFFClose(tif);
    if (options)
      TIFFOpenOptionsFree(options);
  }
};

[[noreturn]] void ThrowTiffError(const STiffSource &src, const char *fallback) {
  ThrowPictureError("TIFF", src.message[0] != '\0' ? src.message : fallback);
}

} // namespace

CPicture DecodeTiff(const uint8_t *data, size_t size) {
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    ThrowPictureError("TIFF", "the file has no TIFF signature");

  STiffSource src{data, size, 0, {}};
  STiffGuard guard;
  guard.options = TIFFOpenOptionsAlloc();
  if (!guard.options)
    throw std::bad_alloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(guard.options, kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(guard.options, TiffErrorHandler, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(guard.options, TiffWarningHandler, &src);
  guard.tif = TIFFClientOpenExt("picture", "r", &src, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                TiffSize, TiffMap, TiffUnmap, guard.options);
  if (!guard.tif)
    ThrowTiffError(src, "the file is damaged");

  uint32_t width = 0;
  uint32_t height = 0;
  if (!TIFFGetField(guard.tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(guard.tif, TIFFTAG_IMAGELENGTH, &height))
    ThrowTiffError(src, "the image size is missing");
  CheckPictureData(width, height, size, kMaxTiffPixelsPerByte, "TIFF");

  char reason[1024] = {};
  if (!TIFFRGBAImageOK(guard.tif, reason))
    ThrowPictureError("TIFF", reason[0] != '\0' ? reason : "unsupported image kind");
  TIFFRGBAImage &rgba = guard.rgba;
  if (!TIFFRGBAImageBegin(&rgba, guard.tif, /*stoponerr=*/1, reason))
    ThrowPictureError("TIFF", reason[0] != '\0' ? reason : "unsupported image kind");
  guard.rgbaBegun = true;
  if (rgba.width != width || rgba.height != height)
    ThrowPictureError("TIFF", "inconsistent image size");

  CPicture picture;
  picture.Create(width, height);
  const uint32_t bandRows =
      uint32_t(std::clamp<uint64_t>(kBandBytes / (uint64_t(width) * 4), 1, height));
  std::vector<uint32_t> raster(size_t(width) * bandRows);
  for (uint32_t top = 0; top < height; top += bandRows) {
    const uint32_t rows = std::min(bandRows, height - top);
    rgba.row_offset = int(top);
    rgba.col_offset = 0;
    if (!TIFFRGBAImageGet(&rgba, raster.data(), width, rows))
      ThrowTiffError(src, "the image data is damaged");
    // The raster holds the band's rows bottom-up.
    for (uint32_t i = 0; i < rows; ++i) {
      const uint32_t *in = &raster[size_t(rows - 1 - i) * width];
      uint8_t *out = picture.GetRow(top + i);
      for (uint32_t x = 0; x < width; ++x, out += 3) {
        out[0] = uint8_t(TIFFGetR(in[x]));
        out[1] = uint8_t(TIFFGetG(in[x]));
        out[2] = uint8_t(TIFFGetB(in[x]));
      }
    }
  }
  if (src.message[0] != '\0')
    ThrowTiffError(src, "");
  return picture;
}
