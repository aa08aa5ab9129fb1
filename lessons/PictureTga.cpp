//===- PictureTga.cpp - Truevision TGA pictures --------------------------===//
//
// Our reader of TGA files: colour-mapped (8 or 16-bit indices into 15, 16,
// 24 or 32-bit colours), true-colour (15, 16, 24 and 32 bits) and grey (8
// bits, or 16 with alpha) pictures, uncompressed or run-length encoded, in
// any of the four corner orders the descriptor names.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <vector>

namespace {

/// A colour of \p bits bits (15, 16: 5-5-5 little-endian; 24, 32: BGR(A)).
SPaletteColor ReadColor(const uint8_t *p, unsigned bits) {
  // Both depths take two bytes and drop the top bit: bytes 00 7C make v 0x7C00, so red is 31 of 31
  // and green and blue are 0.
  if (bits == 15 || bits == 16) {
    const unsigned v = unsigned(p[0] | p[1] << 8);
    return {ScaleSample((v >> 10) & 31, 31), ScaleSample((v >> 5) & 31, 31),
            ScaleSample(v & 31, 31)};
  }
  return {p[2], p[1], p[0]};
}

/// Reads pixels one at a time, uncompressed or through run-length packets
/// (which may run across rows).
class CTgaPixelReader {
public:
  CTgaPixelReader(CPictureBytes &in, unsigned bytesPerPixel, bool rle)
      : m_in(in), m_bytes(bytesPerPixel), m_rle(rle) {}

  /// The next pixel's bytes.
  const uint8_t *Next() {
    if (!m_rle)
      return m_in.Take(m_bytes);
    // With no pixels left, the next byte is a packet header: 0x83 means one pixel repeated four
    // times, 0x03 four pixels stored one by one. The added 1 keeps the count above 0, so the
    // decrement below cannot wrap.
    if (m_left == 0) {
      const unsigned header = m_in.U8();
      m_left = (header & 0x7F) + 1;
      m_repeat = (header & 0x80) != 0;
      // A repeated pixel is taken once, and its pointer serves each call until the packet ends.
      if (m_repeat)
        m_pixel = m_in.Take(m_bytes);
    }
    --m_left;
    return m_repeat ? m_pixel : m_in.Take(m_bytes);
  }

private:
  CPictureBytes &m_in;
  unsigned m_bytes;
  bool m_rle;
  unsigned m_left = 0;
  bool m_repeat = false;
  const uint8_t *m_pixel = nullptr;
};

} // namespace

CPicture DecodeTga(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "TGA");
  const unsigned idLength = in.U8();
  const unsigned colorMapType = in.U8();
  const unsigned imageType = in.U8();
  const unsigned mapFirst = in.U16LE();
  const unsigned mapLength = in.U16LE();
  const unsigned mapBits = in.U8();
  in.Skip(4); // origin
  const uint32_t width = in.U16LE();
  const uint32_t height = in.U16LE();
  const unsigned pixelBits = in.U8();
  const unsigned descriptor = in.U8();

  // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so 10 becomes kind 2. Types 4 to 8
  // keep a kind above 3 and are refused.
  const bool rle = imageType >= 9;
  const unsigned kind = rle ? imageType - 8 : imageType;
  if (colorMapType > 1 || kind < 1 || kind > 3 || (imageType > 3 && imageType < 9) ||
      imageType > 11)
    in.Fail("unsupported image type " + std::to_string(imageType));
  const bool mapped = kind == 1;
  const bool grey = kind == 3;
  bool bitsOk = false;
  if (mapped)
    bitsOk = (pixelBits == 8 || pixelBits == 16) && colorMapType == 1;
  else if (grey)
    bitsOk = pixelBits == 8 || pixelBits == 16;
  else
    bitsOk = pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
  if (!bitsOk)
    in.Fail("unsupported pixel depth " + std::to_string(pixelBits));
  CheckPictureSize(width, height, "TGA");
  // The id field lies between the header and the colour map, so it must be passed before the map
  // is read.
  in.Skip(idLength);

  std::vector<SPaletteColor> palette;
  if (colorMapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      in.Fail("unsupported colour map depth " + std::to_string(mapBits));
    const unsigned entryBytes = (mapBits + 7) / 8;
    // Sized so that file indices work unshifted: first entry 16 and length 240 give 256 slots,
    // with 0 to 15 left at the default colour.
    if (mapped)
      palette.resize(size_t(mapFirst) + mapLength);
    // The entries are consumed even when the pixels do not use them, because the pixel data
    // follows the map.
    for (unsigned i = 0; i < mapLength; ++i) {
      const uint8_t *p = in.Take(entryBytes);
      if (mapped)
        palette[mapFirst + i] = ReadColor(p, mapBits);
    }
  }

  const unsigned bytesPerPixel = (pixelBits + 7) / 8;
  const uint64_t pixels = uint64_t(width) * height;
  // A run-length packet of 1 + bytesPerPixel bytes gives at most 128 pixels.
  const uint64_t available =
      rle ? in.Remaining() / (1 + bytesPerPixel) * 128 : in.Remaining() / bytesPerPixel;
  // Checked before the picture is created. For run-length data the figure is only an upper bound,
  // so passing does not prove that the packets fill the picture.
  if (pixels > available)
    in.Fail("the pixel data is truncated");

  CPicture picture;
  picture.Create(width, height);
  const bool topDown = (descriptor & 0x20) != 0;
  const bool rightToLeft = (descriptor & 0x10) != 0;
  CTgaPixelReader reader(in, bytesPerPixel, rle);
  for (uint32_t row = 0; row < height; ++row) {
    // Rows are stored bottom-up unless the descriptor bit is set: with height 10, stored row 0
    // lands on y 9.
    const uint32_t y = topDown ? row : height - 1 - row;
    for (uint32_t col = 0; col < width; ++col) {
      const uint32_t x = rightToLeft ? width - 1 - col : col;
      const uint8_t *p = reader.Next();
      SPaletteColor c;
      if (mapped) {
        const unsigned index = pixelBits == 8 ? p[0] : unsigned(p[0] | p[1] << 8);
        // An index past the palette leaves c at its default colour.
        if (index < palette.size())
          c = palette[index];
      } else if (grey) {
        c = {p[0], p[0], p[0]};
      } else {
        c = ReadColor(p, pixelBits);
      }
      picture.SetPixel(x, y, c.red, c.green, c.blue);
    }
  }
  return picture;
}
