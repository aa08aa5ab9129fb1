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
/// The most tile-components (tiles times components) a code stream may have.
/// OpenJPEG sets up a coding record of about a kilobyte for each while it
/// reads the header, before a byte of image data is looked at.
constexpr uint64_t kMaxJ2kTileComponents = uint64_t(1) << 16;
/// The most components the standard allows.
constexpr uint64_t kMaxJ2kComponents = 16384;

/// The JP2 box that holds the code stream.
constexpr uint32_t kCodestreamBox = 0x6A703263; // 'jp2c'

/// The code stream of \p data: the whole of a bare code stream, the
/// contents of the first code stream box of a JP2 file.
/// \throws CPictureException when a JP2 file's boxes end before one.
CPictureBytes FindCodestream(const uint8_t *data, size_t size, OPJ_CODEC_FORMAT format) {
  if (format == OPJ_CODEC_J2K)
    return CPictureBytes(data, size, "JPEG 2000");
  CPictureBytes boxes(data, size, "JPEG 2000");
  while (!boxes.AtEnd()) {
    const uint64_t start = boxes.Position();
    uint64_t length = boxes.U32BE();
    const uint32_t type = boxes.U32BE();
    if (length == 1)
      length = uint64_t(boxes.U32BE()) << 32 | boxes.U32BE();
    else if (length == 0) // the box runs to the end of the file
      length = size - start;
    const uint64_t header = boxes.Position() - start;
    if (length < header || length > size - start)
      ThrowPictureError("JPEG 2000", "a box runs past the end of the file");
    if (type == kCodestreamBox)
      return CPictureBytes(boxes.Take(length - header), size_t(length - header), "JPEG 2000");
    boxes.Skip(length - header);
  }
  ThrowPictureError("JPEG 2000", "the file has no code stream");
}

/// ceil(a / b) for b > 0.
uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

/// Reads the code stream's main header as far as its size (SIZ) and coding
/// style (COD) marker segments and refuses, before OpenJPEG sees the file,
/// a picture that the picture limits or the \p fileSize bytes of the file
/// cannot hold: more pixels or samples than CheckPictureData allows, more
/// tiles than the file can hold a tile-part header for, more tile-components
/// than kMaxJ2kTileComponents, or more quality layers and resolution levels
/// than the file has bits for packet headers. OpenJPEG sets up every tile
/// and tile-component while it reads the header, and walks every packet of a
/// short file, so a few damaged bytes would otherwise cost hundreds of
/// megabytes and seconds. It also refuses what OpenJPEG's own arithmetic
/// could not take: any size field above 2^31 - 1 (OpenJPEG computes the
/// tile grid in signed 32-bit integers) and a tile grid that does not cover
/// the image.
void CheckMainHeader(CPictureBytes in, uint64_t fileSize) {
  if (in.U16BE() != 0xFF4F || in.U16BE() != 0xFF51)
    ThrowPictureError("JPEG 2000", "the code stream does not start with its size marker");
  const uint64_t length = in.U16BE();
  in.U16BE(); // capabilities
  uint64_t field[8]; // x1, y1, x0, y0, tile width, tile height, tile x0, tile y0
  for (uint64_t &value : field) {
    value = in.U32BE();
    if (value > uint64_t(INT32_MAX))
      ThrowPictureError("JPEG 2000", "a size field is out of range");
  }
  const auto [x1, y1, x0, y0, tileWidth, tileHeight, tileX0, tileY0] = field;
  const uint64_t components = in.U16BE();
  if (components == 0 || components > kMaxJ2kComponents || length != 38 + 3 * components)
    ThrowPictureError("JPEG 2000", "the size marker is damaged");
  if (x1 <= x0 || y1 <= y0)
    ThrowPictureError("JPEG 2000", "the picture has no pixels");
  if (tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0 ||
      tileX0 + tileWidth <= x0 || tileY0 + tileHeight <= y0)
    ThrowPictureError("JPEG 2000", "the tiles do not cover the picture");
  // Both counts are at least 1; the product is formed only when it fits.
  const uint64_t across = CeilDiv(x1 - tileX0, tileWidth);
  const uint64_t down = CeilDiv(y1 - tileY0, tileHeight);
  const uint64_t most = fileSize / kMinBytesPerTile;
  if (across > most || down > most / across)
    ThrowPictureError("JPEG 2000", "the file is too short for its " + std::to_string(across) +
                                       " x " + std::to_string(down) + " tiles");
  CheckPictureData(x1 - x0, y1 - y0, fileSize, kMaxJ2kSamplesPerByte, "JPEG 2000");

  uint64_t samples = 0;
  for (uint64_t c = 0; c < components; ++c) {
    in.U8(); // precision and sign
    const uint64_t dx = in.U8(), dy = in.U8();
    if (dx == 0 || dy == 0)
      ThrowPictureError("JPEG 2000", "unsupported component layout");
    samples += (CeilDiv(x1, dx) - CeilDiv(x0, dx)) * (CeilDiv(y1, dy) - CeilDiv(y0, dy));
    if (samples > kMaxPicturePixels)
      ThrowPictureError("JPEG 2000", "the picture is too large");
  }
  if (samples > kSmallPicturePixels && samples / kMaxJ2kSamplesPerByte > fileSize)
    ThrowPictureError("JPEG 2000", "the file is too short for its samples");

  if (across * down * components > kMaxJ2kTileComponents)
    ThrowPictureError("JPEG 2000", "the picture has too many tiles and components");

  // The other marker segments of the main header, up to the first tile.
  while (in.Remaining() >= 4) {
    const uint16_t marker = in.U16BE();
    if (marker == 0xFF90) // SOT: the first tile begins
      return;
    const uint64_t size = in.U16BE();
    if (size < 2 || size - 2 > in.Remaining())
      return; // left to OpenJPEG to report
    if (marker != 0xFF52 || size < 2 + 1 + 1 + 2 + 1 + 1) {
      in.Skip(size - 2);
      continue;
    }
    in.Skip(2); // coding style, progression order
    const uint64_t layers = in.U16BE();
    in.U8(); // component transform
    const uint64_t levels = in.U8();
    // Every layer of every resolution level of every component is at least
    // one packet, whose header takes at least one bit.
    if (layers * (levels + 1) > fileSize * 8)
      ThrowPictureError("JPEG 2000", "the file is too short for its " + std::to_string(layers) +
                                         " layers of " + std::to_string(levels + 1) +
                                         " resolution levels");
    in.Skip(size - 8);
  }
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
  CheckMainHeader(FindCodestream(data, size, codecFormat), size);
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
