//===- PicturePcx.cpp - ZSoft PCX pictures -------------------------------===//
//
// Our reader of PCX files: 1 bit (black and white), 1 bit in 2..4 planes and
// 2 or 4 bits in one plane (header palette), 8 bits (the 256-colour palette
// at the end of the file, grey levels without one) and 8 bits in 3 or 4
// planes (RGB, a fourth plane ignored); run-length encoded or raw rows. Runs
// may cross rows; they are decoded one scan line at a time.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kPalette256Size = 769; // the marker 0x0C and 256 RGB triples

/// Delivers the decoded bytes of a run-length encoded (or raw) stream.
class CPcxDecoder {
public:
  CPcxDecoder(CPictureBytes &in, bool rle) : m_in(in), m_rle(rle) {}

  /// Fills \p count bytes at \p out.
  void Read(uint8_t *out, size_t count) {
    if (!m_rle) {
      const uint8_t *p = m_in.Take(count);
      std::copy(p, p + count, out);
      return;
    }
    size_t i = 0;
    while (i < count) {
      if (m_left == 0) {
        const unsigned byte = m_in.U8();
        if ((byte & 0xC0) == 0xC0) {
          m_left = byte & 0x3F;
          m_value = m_in.U8();
        } else {
          m_left = 1;
          m_value = uint8_t(byte);
        }
        if (m_left == 0)
          continue; // an empty run
      }
      --m_left;
      out[i++] = m_value;
    }
  }

private:
  CPictureBytes &m_in;
  bool m_rle;
  unsigned m_left = 0;
  uint8_t m_value = 0;
};

} // namespace

CPicture DecodePcx(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "PCX");
  if (size < kHeaderSize || data[0] != 0x0A)
    in.Fail("the file has no PCX header");
  in.Skip(2); // manufacturer, version
  const unsigned encoding = in.U8();
  const unsigned bits = in.U8();
  const unsigned xMin = in.U16LE();
  const unsigned yMin = in.U16LE();
  const unsigned xMax = in.U16LE();
  const unsigned yMax = in.U16LE();
  in.Skip(4); // resolution
  const uint8_t *headerPalette = in.Take(48);
  in.Skip(1);
  const unsigned planes = in.U8();
  const unsigned bytesPerLine = in.U16LE();
  in.Seek(kHeaderSize);

  if (encoding > 1)
    in.Fail("unsupported encoding");
  if (xMax < xMin || yMax < yMin)
    in.Fail("the picture has no pixels");
  const uint32_t width = xMax - xMin + 1;
  const uint32_t height = yMax - yMin + 1;
  const bool supported = (bits == 1 && planes >= 1 && planes <= 4) ||
                         ((bits == 2 || bits == 4) && planes == 1) ||
                         (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
  if (!supported)
    in.Fail("unsupported layout of " + std::to_string(bits) + " bits in " + std::to_string(planes) +
            " planes");
  if (uint64_t(bytesPerLine) * 8 < uint64_t(width) * bits)
    in.Fail("the scan lines are shorter than the picture");
  CheckPictureSize(width, height, "PCX");

  // The palette: 256 colours at the end for 8 bits in one plane (grey
  // levels when the marker is missing), else the header's 16 colours.
  std::vector<SPaletteColor> palette;
  size_t dataEnd = size;
  if (bits == 8 && planes == 1) {
    palette.resize(256);
    if (size >= kHeaderSize + kPalette256Size && data[size - kPalette256Size] == 0x0C) {
      const uint8_t *p = data + size - 768;
      for (unsigned i = 0; i < 256; ++i)
        palette[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
      dataEnd = size - kPalette256Size;
    } else {
      for (unsigned i = 0; i < 256; ++i)
        palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    }
  } else if (bits == 1 && planes == 1) {
    palette = {{0, 0, 0}, {255, 255, 255}};
  } else {
    palette.resize(16);
    for (unsigned i = 0; i < 16; ++i)
      palette[i] = {headerPalette[3 * i], headerPalette[3 * i + 1], headerPalette[3 * i + 2]};
  }

  // A run of two bytes gives at most 63 bytes; raw data gives its own size.
  CPictureBytes body(data + kHeaderSize, dataEnd - kHeaderSize, "PCX");
  const uint64_t lineBytes = uint64_t(bytesPerLine) * planes;
  const uint64_t available = encoding == 1 ? body.Remaining() / 2 * 63 + 1 : body.Remaining();
  if (lineBytes * height > available)
    in.Fail("the pixel data is truncated");

  CPicture picture;
  picture.Create(width, height);
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  CPcxDecoder decoder(body, encoding == 1);
  for (uint32_t y = 0; y < height; ++y) {
    decoder.Read(line.data(), line.size());
    for (uint32_t x = 0; x < width; ++x) {
      if (bits == 8 && planes >= 3) {
        picture.SetPixel(x, y, line[x], line[bytesPerLine + x], line[2 * size_t(bytesPerLine) + x]);
        continue;
      }
      unsigned index = 0;
      if (bits == 1) {
        for (unsigned p = 0; p < planes; ++p)
          index |= ((line[p * size_t(bytesPerLine) + x / 8] >> (7 - x % 8)) & 1u) << p;
      } else {
        const uint64_t bit = uint64_t(x) * bits;
        index = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      }
      const SPaletteColor c = palette[index];
      picture.SetPixel(x, y, c.red, c.green, c.blue);
    }
  }
  return picture;
}
