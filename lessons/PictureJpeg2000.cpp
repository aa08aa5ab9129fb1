//===- PictureJpeg2000.cpp - JPEG 2000 pictures through OpenJPEG ---------===//
//
// JPEG 2000 files (JP2 boxes) and bare code streams are told apart by their
// signature, whichever of the JPEG 2000 extensions the file has. OpenJPEG
// reads from memory through stream callbacks and reports errors through a
// handler of this one codec. One or two components make a grey picture,
// three or more an RGB picture from the first three (sYCC converted to RGB);
// samples of any precision and sign are scaled to 8 bits; subsampled
// components are sampled at each pixel's nearest component sample.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace {

const uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uint8_t kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};

/// The most samples (of all components) a JPEG 2000 file may have per byte
/// (CheckPictureData); OpenJPEG keeps 4 bytes for each.
constexpr uint64_t kMaxJ2kSamplesPerByte = 1024;

/// The file's bytes and the first error OpenJPEG reported.
struct SJ2kSource {
  const uint8_t *data;
  size_t size;
  size_t pos;
  char message[256];
};

OPJ_SIZE_T J2kRead(void *buffer, OPJ_SIZE_T count, void *user) {
  auto *src = static_cast<SJ2kSource *>(user);
  if (src->pos >= src->size)
    return OPJ_SIZE_T(-1);
  const size_t n = std::min<size_t>(count, src->size - src->pos);
  std::memcpy(buffer, src->data + src->pos, n);
  src->pos += n;
  return n;
}

OPJ_OFF_T J2kSkip(OPJ_OFF_T count, void *user) {
  auto *src = static_cast<SJ2kSource *>(user);
  if (count < 0 || uint64_t(count) > src->size - src->pos)
    return -1;
  src->pos += size_t(count);
  return count;
}

OPJ_BOOL J2kSeek(OPJ_OFF_T offset, void *user) {
  auto *src = static_cast<SJ2kSource *>(user);
  if (offset < 0 || uint64_t(offset) > src->size)
    return OPJ_FALSE;
  src->pos = size_t(offset);
  return OPJ_TRUE;
}

void J2kError(const char *message, void *user) {
  auto *src = static_cast<SJ2kSource *>(user);
  if (src->message[0] != '\0' || !message)
    return;
  std::snprintf(src->message, sizeof src->message, "%s", message);
  // OpenJPEG's messages end with a line break.
  const size_t n = std::strlen(src->message);
  if (n > 0 && src->message[n - 1] == '\n')
    src->message[n - 1] = '\0';
}

void J2kQuiet(const char *, void *) {}

/// Frees OpenJPEG's objects when the decoder leaves.
struct SJ2kGuard {
  opj_stream_t *stream = nullptr;
  opj_codec_t *codec = nullptr;
  opj_image_t *image = nullptr;
  ~SJ2kGuard() {
    if (image)
      opj_image_destroy(image);
    if (codec)
      opj_destroy_codec(codec);
    if (stream)
      opj_stream_destroy(stream);
  }
};

[[noreturn]] void ThrowJ2kError(const SJ2kSource &src, const char *fallback) {
  ThrowPictureError("JPEG 2000", src.message[0] != '\0' ? src.message : fallback);
}

/// Checks the header's image and components before anything is decoded:
/// a sane size, at most kMaxPicturePixels samples in all, precisions 1..31
/// and subsampling factors above 0, and no more samples in all than a file
/// of \p fileSize bytes can plausibly hold (CheckPictureData).
void CheckImageHeader(const opj_image_t &image, size_t fileSize) {
  if (image.x1 <= image.x0 || image.y1 <= image.y0 || image.numcomps == 0)
    ThrowPictureError("JPEG 2000", "the picture has no pixels");
  CheckPictureData(image.x1 - image.x0, image.y1 - image.y0, fileSize, kMaxJ2kSamplesPerByte,
                   "JPEG 2000");
  uint64_t samples = 0;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    const opj_image_comp_t &comp = image.comps[c];
    if (comp.dx == 0 || comp.dy == 0 || comp.prec == 0 || comp.prec > 31)
      ThrowPictureError("JPEG 2000", "unsupported component layout");
    samples += uint64_t(comp.w) * comp.h;
    if (samples > kMaxPicturePixels)
      ThrowPictureError("JPEG 2000", "the picture is too large");
  }
  if (samples > kSmallPicturePixels && samples / kMaxJ2kSamplesPerByte > fileSize)
    ThrowPictureError("JPEG 2000", "the file is too short for its samples");
}

/// The bytes every tile takes at least: one tile-part header (SOT marker
/// segment of 12 bytes, SOD marker of 2).
constexpr uint64_t kMinBytesPerTile = 14;

/// Refuses a code stream whose size marker segment (SIZ, right after the
/// code stream's start marker) makes more tiles than the \p size bytes of the
/// file can hold a tile-part header for. OpenJPEG sets up every tile while
/// it reads the header, several kilobytes each, so a few damaged bytes would
/// otherwise cost hundreds of megabytes and seconds. A size segment that
/// cannot be read here is left to OpenJPEG to report.
void CheckTileCount(const uint8_t *data, size_t size) {
  const uint8_t *end = data + size;
  const uint8_t *siz = std::search(data, end, std::begin(kCodestreamSignature),
                                   std::end(kCodestreamSignature));
  if (siz == end || uint64_t(end - siz) < 4 + 2 + 2 + 8 * 4)
    return;
  CPictureBytes in(siz + 4 + 2 + 2, size_t(end - siz) - 8, "JPEG 2000"); // Lsiz, Rsiz
  const uint64_t width = in.U32BE(), height = in.U32BE();
  in.Skip(8); // image offset
  const uint64_t tileWidth = in.U32BE(), tileHeight = in.U32BE();
  const uint64_t tileX = in.U32BE(), tileY = in.U32BE();
  if (tileWidth == 0 || tileHeight == 0 || tileX >= width || tileY >= height)
    return;
  // Both counts are at least 1; the product is formed only when it fits.
  const uint64_t across = (width - tileX + tileWidth - 1) / tileWidth;
  const uint64_t down = (height - tileY + tileHeight - 1) / tileHeight;
  const uint64_t most = size / kMinBytesPerTile;
  if (across > most || down > most / across)
    ThrowPictureError("JPEG 2000", "the file is too short for its " + std::to_string(across) +
                                       " x " + std::to_string(down) + " tiles");
}

/// Refuses a code stream whose main coding style segment (COD) asks for
/// more quality layers and resolution levels than the \p size bytes of the
/// file can hold: every layer of every resolution level is a packet whose
/// header takes at least one bit. OpenJPEG walks every packet of a short
/// file all the same, which takes seconds for a few damaged bytes. A coding
/// style that cannot be read here is left to OpenJPEG to report.
void CheckLayerCount(const uint8_t *data, size_t size) {
  const uint8_t kCod[] = {0xFF, 0x52};
  const uint8_t *end = data + size;
  const uint8_t *cod = std::search(data, end, std::begin(kCod), std::end(kCod));
  if (cod == end || end - cod < 2 + 2 + 1 + 1 + 2 + 1 + 1)
    return;
  CPictureBytes in(cod + 2 + 2 + 1 + 1, size_t(end - cod) - 6, "JPEG 2000"); // Lcod, Scod, order
  const uint64_t layers = in.U16BE();
  in.U8(); // component transform
  const uint64_t levels = in.U8();
  if (layers * (levels + 1) > uint64_t(size) * 8)
    ThrowPictureError("JPEG 2000", "the file is too short for its " + std::to_string(layers) +
                                       " layers of " + std::to_string(levels + 1) +
                                       " resolution levels");
}

/// Reads the samples of one component as 8-bit values.
class CComponentReader {
public:
  CComponentReader(const opj_image_t &image, const opj_image_comp_t &comp)
      : m_comp(comp), m_imageX0(image.x0), m_imageY0(image.y0),
        m_max((uint64_t(1) << comp.prec) - 1),
        m_offset(comp.sgnd ? int64_t(1) << (comp.prec - 1) : 0) {
    if (!comp.data || comp.w == 0 || comp.h == 0)
      ThrowPictureError("JPEG 2000", "a component has no data");
  }

  /// The raw sample at picture pixel (x, y), made unsigned.
  int64_t Raw(uint32_t x, uint32_t y) const {
    // Reference grid position of the pixel, then the component sample
    // covering it.
    const int64_t gx = int64_t(m_imageX0) + x;
    const int64_t gy = int64_t(m_imageY0) + y;
    const int64_t cx = std::clamp<int64_t>(gx / m_comp.dx - m_comp.x0, 0, m_comp.w - 1);
    const int64_t cy = std::clamp<int64_t>(gy / m_comp.dy - m_comp.y0, 0, m_comp.h - 1);
    return int64_t(m_comp.data[size_t(cy) * m_comp.w + size_t(cx)]) + m_offset;
  }
  /// The sample at picture pixel (x, y) scaled to 0..255.
  uint8_t At(uint32_t x, uint32_t y) const {
    const int64_t v = Raw(x, y);
    return ScaleSample(uint64_t(std::max<int64_t>(v, 0)), m_max);
  }
  /// The largest unsigned sample value.
  uint64_t Max() const { return m_max; }

private:
  const opj_image_comp_t &m_comp;
  OPJ_UINT32 m_imageX0;
  OPJ_UINT32 m_imageY0;
  uint64_t m_max;
  int64_t m_offset;
};

/// Converts sYCC samples (all scaled to 8 bits) to RGB.
void YccToRgb(int y, int cb, int cr, uint8_t *rgb) {
  cb -= 128;
  cr -= 128;
  const int r = y + int(1.402 * cr);
  const int g = y - int(0.344 * cb + 0.714 * cr);
  const int b = y + int(1.772 * cb);
  rgb[0] = uint8_t(std::clamp(r, 0, 255));
  rgb[1] = uint8_t(std::clamp(g, 0, 255));
  rgb[2] = uint8_t(std::clamp(b, 0, 255));
}

/// Fills \p picture from the decoded \p image.
void ConvertImage(const opj_image_t &image, CPicture &picture) {
  const uint32_t width = image.x1 - image.x0;
  const uint32_t height = image.y1 - image.y0;
  picture.Create(width, height);
  if (image.numcomps < 3) {
    const CComponentReader grey(image, image.comps[0]);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t v = grey.At(x, y);
        picture.SetPixel(x, y, v, v, v);
      }
    return;
  }
  const CComponentReader r(image, image.comps[0]);
  const CComponentReader g(image, image.comps[1]);
  const CComponentReader b(image, image.comps[2]);
  const bool ycc = image.color_space == OPJ_CLRSPC_SYCC;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t *out = picture.GetRow(y);
    for (uint32_t x = 0; x < width; ++x, out += 3) {
      if (ycc) {
        YccToRgb(r.At(x, y), g.At(x, y), b.At(x, y), out);
        continue;
      }
      out[0] = r.At(x, y);
      out[1] = g.At(x, y);
      out[2] = b.At(x, y);
    }
  }
}

} // namespace

CPicture DecodeJpeg2000(const uint8_t *data, size_t size) {
  OPJ_CODEC_FORMAT codecFormat;
  if (size >= sizeof kJp2Signature && std::memcmp(data, kJp2Signature, sizeof kJp2Signature) == 0)
    codecFormat = OPJ_CODEC_JP2;
  else if (size >= sizeof kCodestreamSignature &&
           std::memcmp(data, kCodestreamSignature, sizeof kCodestreamSignature) == 0)
    codecFormat = OPJ_CODEC_J2K;
  else
    ThrowPictureError("JPEG 2000", "the file has no JPEG 2000 signature");

  SJ2kSource src{data, size, 0, {}};
  SJ2kGuard guard;
  // The stream's buffer need not be larger than the file.
  const size_t chunk = std::clamp<size_t>(size, 4096, OPJ_J2K_STREAM_CHUNK_SIZE);
  guard.stream = opj_stream_create(chunk, OPJ_TRUE);
  guard.codec = opj_create_decompress(codecFormat);
  if (!guard.stream || !guard.codec)
    throw std::bad_alloc();
  opj_stream_set_read_function(guard.stream, J2kRead);
  opj_stream_set_skip_function(guard.stream, J2kSkip);
  opj_stream_set_seek_function(guard.stream, J2kSeek);
  opj_stream_set_user_data(guard.stream, &src, nullptr);
  opj_stream_set_user_data_length(guard.stream, size);
  opj_set_error_handler(guard.codec, J2kError, &src);
  opj_set_warning_handler(guard.codec, J2kQuiet, nullptr);
  opj_set_info_handler(guard.codec, J2kQuiet, nullptr);

  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(guard.codec, &parameters))
    ThrowJ2kError(src, "the decoder could not be set up");
  CheckTileCount(data, size);
  CheckLayerCount(data, size);
  if (!opj_read_header(guard.stream, guard.codec, &guard.image) || !guard.image)
    ThrowJ2kError(src, "the header is damaged");
  CheckImageHeader(*guard.image, size);
  if (!opj_decode(guard.codec, guard.stream, guard.image) ||
      !opj_end_decompress(guard.codec, guard.stream))
    ThrowJ2kError(src, "the image data is damaged");
  // Decoding may change the component list (palettes, channel definitions).
  CheckImageHeader(*guard.image, size);

  CPicture picture;
  ConvertImage(*guard.image, picture);
  return picture;
}
