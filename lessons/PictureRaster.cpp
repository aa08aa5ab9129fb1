//===- PictureRaster.cpp - Wireless bitmaps and Sun raster files ---------===//
//
// Our readers of two simple raster formats. WBMP: type 0 only, black and
// white, one bit a pixel (1 is white). Sun raster: 1, 8, 24 and 32 bits a
// pixel, with or without an RGB colour map, in the old, standard, RGB and
// byte-encoded (run-length) types; rows are padded to 16 bits.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <algorithm>
#include <vector>

//===----------------------------------------------------------------------===//
// WBMP
//===----------------------------------------------------------------------===//

namespace {

/// A WBMP multi-byte integer: 7 bits a byte, high bit set on all but the
/// last byte. At most 32 bits.
uint32_t ReadMultiByte(CPictureBytes &in) {
  uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    const unsigned byte = in.U8();
    value = value << 7 | (byte & 0x7F);
    if (value > UINT32_MAX)
      break;
    if ((byte & 0x80) == 0)
      return uint32_t(value);
  }
  in.Fail("a number in the header is too large");
}

} // namespace

CPicture DecodeWbmp(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "WBMP");
  if (ReadMultiByte(in) != 0)
    in.Fail("unsupported type (only type 0 is read)");
  if (in.U8() & 0x80)
    in.Fail("unsupported extension headers");
  const uint32_t width = ReadMultiByte(in);
  const uint32_t height = ReadMultiByte(in);
  CheckPictureSize(width, height, "WBMP");
  const uint64_t stride = (uint64_t(width) + 7) / 8;
  if (stride * height > in.Remaining())
    in.Fail("the pixel data is truncated");

  CPicture picture;
  picture.Create(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t *row = in.Take(stride);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      picture.SetPixel(x, y, v, v, v);
    }
  }
  return picture;
}

//===----------------------------------------------------------------------===//
// Sun raster
//===----------------------------------------------------------------------===//

namespace {

constexpr uint32_t kRasMagic = 0x59A66A95;
enum : uint32_t { RT_OLD = 0, RT_STANDARD = 1, RT_BYTE_ENCODED = 2, RT_FORMAT_RGB = 3 };
enum : uint32_t { RMT_NONE = 0, RMT_EQUAL_RGB = 1, RMT_RAW = 2 };

/// Delivers the bytes of the pixel data, decoding the byte-encoded type:
/// 0x80 0 is one 0x80, 0x80 n v is n + 1 times v, any other byte itself.
class CRasDecoder {
public:
  CRasDecoder(CPictureBytes &in, bool encoded) : m_in(in), m_encoded(encoded) {}

  void Read(uint8_t *out, size_t count) {
    if (!m_encoded) {
      const uint8_t *p = m_in.Take(count);
      std::copy(p, p + count, out);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (m_left == 0) {
        const uint8_t byte = m_in.U8();
        if (byte != 0x80) {
          out[i] = byte;
          continue;
        }
        const unsigned n = m_in.U8();
        if (n == 0) {
          out[i] = 0x80;
          continue;
        }
        m_value = m_in.U8();
        m_left = n + 1;
      }
      --m_left;
      out[i] = m_value;
    }
  }

private:
  CPictureBytes &m_in;
  bool m_encoded;
  unsigned m_left = 0;
  uint8_t m_value = 0;
};

} // namespace

CPicture DecodeSunRaster(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "Sun raster");
  if (size < 32 || in.U32BE() != kRasMagic)
    in.Fail("the file has no Sun raster signature");
  const uint32_t width = in.U32BE();
  const uint32_t height = in.U32BE();
  const uint32_t depth = in.U32BE();
  in.U32BE(); // length of the pixel data (0 in old files)
  const uint32_t type = in.U32BE();
  const uint32_t mapType = in.U32BE();
  const uint32_t mapLength = in.U32BE();

  if (type != RT_OLD && type != RT_STANDARD && type != RT_BYTE_ENCODED && type != RT_FORMAT_RGB)
    in.Fail("unsupported type " + std::to_string(type));
  if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
    in.Fail("unsupported depth " + std::to_string(depth));
  if (mapType > RMT_RAW)
    in.Fail("unsupported colour map type");
  CheckPictureSize(width, height, "Sun raster");

  std::vector<SPaletteColor> palette;
  const uint8_t *map = in.Take(mapLength);
  if (mapType == RMT_EQUAL_RGB) {
    const uint32_t entries = std::min<uint32_t>(mapLength / 3, 256);
    palette.resize(entries);
    for (uint32_t i = 0; i < entries; ++i)
      palette[i] = {map[i], map[mapLength / 3 + i], map[2 * (mapLength / 3) + i]};
  }
  const bool mapped = depth <= 8 && !palette.empty();

  const uint64_t stride = (uint64_t(width) * depth + 15) / 16 * 2;
  const bool encoded = type == RT_BYTE_ENCODED;
  // An encoded run of three bytes gives at most 256 bytes.
  const uint64_t available = encoded ? in.Remaining() / 3 * 256 + 2 : in.Remaining();
  if (stride * height > available)
    in.Fail("the pixel data is truncated");

  CPicture picture;
  picture.Create(width, height);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  CRasDecoder decoder(in, encoded);
  const bool rgbOrder = type == RT_FORMAT_RGB;
  for (uint32_t y = 0; y < height; ++y) {
    decoder.Read(row.data(), row.size());
    for (uint32_t x = 0; x < width; ++x) {
      if (depth == 24 || depth == 32) {
        // 32 bits carry a pad byte first.
        const uint8_t *p = &row[size_t(x) * (depth / 8) + (depth == 32 ? 1 : 0)];
        if (rgbOrder)
          picture.SetPixel(x, y, p[0], p[1], p[2]);
        else
          picture.SetPixel(x, y, p[2], p[1], p[0]);
        continue;
      }
      const unsigned index = depth == 1 ? (row[x / 8] >> (7 - x % 8)) & 1u : row[x];
      SPaletteColor c;
      if (mapped) {
        if (index < palette.size())
          c = palette[index];
      } else if (depth == 1) {
        const uint8_t v = index ? 0 : 255; // a set bit is black
        c = {v, v, v};
      } else {
        c = {uint8_t(index), uint8_t(index), uint8_t(index)};
      }
      picture.SetPixel(x, y, c.red, c.green, c.blue);
    }
  }
  return picture;
}
