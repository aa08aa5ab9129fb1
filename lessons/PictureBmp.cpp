//===- PictureBmp.cpp - Windows bitmaps and icons ------------------------===//
//
// Our reader of device-independent bitmaps: BMP files and the bitmap images
// of icon files. It knows the core (OS/2 1.x), OS/2 2.x and info headers up
// to version 5; 1, 2, 4 and 8 bits per pixel with a palette, 16 and 32 bits
// with or without bit fields, 24 bits; uncompressed, RLE8 and RLE4 data;
// bottom-up and top-down rows. Embedded JPEG or PNG bitmaps are not read.
// An icon's first image is taken; it may also be a PNG file of its own.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

enum : uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_ALPHABITFIELDS = 6,
};

/// One colour channel given as a bit mask of a 16- or 32-bit pixel.
struct SChannelMask {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint32_t max = 0;

  explicit SChannelMask(uint32_t m = 0) : mask(m) {
    if (mask == 0)
      return;
    shift = unsigned(std::countr_zero(mask));
    max = mask >> shift;
  }
  uint8_t Get(uint32_t pixel) const { return max ? ScaleSample((pixel & mask) >> shift, max) : 0; }
};

/// What the bitmap header says.
struct SDibInfo {
  int64_t width = 0;
  int64_t height = 0; // rows of the picture, positive
  bool topDown = false;
  unsigned bitCount = 0;
  uint32_t compression = BI_RGB;
  uint32_t colorsUsed = 0;
  size_t paletteEntrySize = 4;
  SChannelMask red, green, blue;
};

/// Reads the bitmap header at the cursor (and the bit masks that follow an
/// info header) and checks the combination of its fields.
SDibInfo ReadDibHeader(CPictureBytes &in) {
  const size_t start = in.Position();
  const uint32_t headerSize = in.U32LE();
  SDibInfo info;
  bool os2 = false;
  if (headerSize == 12) {
    info.width = in.U16LE();
    info.height = in.U16LE();
    in.U16LE(); // planes
    info.bitCount = in.U16LE();
    info.paletteEntrySize = 3;
  } else if (headerSize >= 16 && headerSize <= 256) {
    os2 = headerSize == 16 || headerSize == 64;
    info.width = int32_t(in.U32LE());
    const int32_t height = int32_t(in.U32LE());
    in.U16LE(); // planes
    info.bitCount = in.U16LE();
    if (headerSize >= 20)
      info.compression = in.U32LE();
    if (headerSize >= 36) {
      in.Skip(12); // image size, resolutions
      info.colorsUsed = in.U32LE();
    }
    info.topDown = height < 0;
    info.height = height < 0 ? -int64_t(height) : height;
    if (!os2 && headerSize >= 52) {
      in.Seek(start + 40);
      info.red = SChannelMask(in.U32LE());
      info.green = SChannelMask(in.U32LE());
      info.blue = SChannelMask(in.U32LE());
    }
  } else {
    in.Fail("unsupported bitmap header (" + std::to_string(headerSize) + " bytes)");
  }
  in.Seek(start + headerSize);

  if (os2 && info.compression > BI_RLE4)
    in.Fail("unsupported OS/2 compression");
  const bool fields = info.compression == BI_BITFIELDS || info.compression == BI_ALPHABITFIELDS;
  if (fields && headerSize == 40) {
    // The masks follow the header.
    info.red = SChannelMask(in.U32LE());
    info.green = SChannelMask(in.U32LE());
    info.blue = SChannelMask(in.U32LE());
    if (info.compression == BI_ALPHABITFIELDS)
      in.U32LE();
  }

  switch (info.bitCount) {
  case 1:
  case 2:
  case 4:
  case 8:
  case 16:
  case 24:
  case 32:
    break;
  default:
    in.Fail("unsupported bit count " + std::to_string(info.bitCount));
  }
  const bool ok = info.compression == BI_RGB ||
                  (info.compression == BI_RLE8 && info.bitCount == 8) ||
                  (info.compression == BI_RLE4 && info.bitCount == 4) ||
                  (fields && (info.bitCount == 16 || info.bitCount == 32));
  if (!ok)
    in.Fail("unsupported compression " + std::to_string(info.compression) + " with " +
            std::to_string(info.bitCount) + " bits per pixel");
  if (!fields && info.bitCount == 16) {
    info.red = SChannelMask(0x7C00);
    info.green = SChannelMask(0x03E0);
    info.blue = SChannelMask(0x001F);
  }
  CheckPictureSize(info.width < 0 ? 0 : uint64_t(info.width), uint64_t(info.height), "BMP");
  return info;
}

/// Reads the palette that follows the header: colorsUsed entries, or all
/// 2^bitCount of a palette picture when colorsUsed is 0, but no more than
/// fit before \p pixelOffset when that is given (not 0). At most 256 are
/// kept; a picture's index beyond the palette is black.
std::vector<SPaletteColor> ReadPalette(CPictureBytes &in, const SDibInfo &info,
                                       uint64_t pixelOffset) {
  uint64_t count = info.colorsUsed;
  if (count == 0 && info.bitCount <= 8)
    count = uint64_t(1) << info.bitCount;
  if (pixelOffset > in.Position())
    count = std::min<uint64_t>(count, (pixelOffset - in.Position()) / info.paletteEntrySize);
  if (info.bitCount > 8) {
    in.Skip(count * info.paletteEntrySize);
    return {};
  }
  std::vector<SPaletteColor> palette;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t *p = in.Take(info.paletteEntrySize);
    if (i < 256)
      palette.push_back({p[2], p[1], p[0]});
  }
  return palette;
}

/// Shared state of the pixel decoders.
struct SDibTarget {
  CPicture &picture;
  const SDibInfo &info;
  const std::vector<SPaletteColor> &palette;

  /// The picture row of the file's row \p fileRow.
  uint32_t Row(uint64_t fileRow) const {
    return uint32_t(info.topDown ? fileRow : uint64_t(info.height) - 1 - fileRow);
  }
  void SetIndex(uint32_t x, uint32_t row, unsigned index) const {
    const SPaletteColor c = index < palette.size() ? palette[index] : SPaletteColor{};
    picture.SetPixel(x, row, c.red, c.green, c.blue);
  }
};

/// Uncompressed rows, padded to 32 bits; the caller has checked that the
/// file holds them all.
void DecodeUncompressed(CPictureBytes &in, const SDibTarget &t) {
  const SDibInfo &info = t.info;
  const uint64_t width = uint64_t(info.width);
  const uint64_t stride = (width * info.bitCount + 31) / 32 * 4;
  for (uint64_t fileRow = 0; fileRow < uint64_t(info.height); ++fileRow) {
    const uint8_t *row = in.Take(stride);
    const uint32_t y = t.Row(fileRow);
    for (uint32_t x = 0; x < width; ++x) {
      switch (info.bitCount) {
      case 1:
      case 2:
      case 4:
      case 8: {
        const uint64_t bit = uint64_t(x) * info.bitCount;
        const unsigned byte = row[bit / 8];
        const unsigned shift = 8 - info.bitCount - unsigned(bit % 8);
        t.SetIndex(x, y, (byte >> shift) & ((1u << info.bitCount) - 1));
        break;
      }
      case 16: {
        const uint32_t v = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
        t.picture.SetPixel(x, y, info.red.Get(v), info.green.Get(v), info.blue.Get(v));
        break;
      }
      case 24:
        t.picture.SetPixel(x, y, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        break;
      case 32: {
        const uint8_t *p = row + 4 * size_t(x);
        if (info.compression == BI_RGB) {
          t.picture.SetPixel(x, y, p[2], p[1], p[0]);
          break;
        }
        const uint32_t v =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        t.picture.SetPixel(x, y, info.red.Get(v), info.green.Get(v), info.blue.Get(v));
        break;
      }
      }
    }
  }
}

/// Walks RLE8 or RLE4 data at the cursor to its end (the end-of-bitmap code
/// or the last row), handing every pixel it gives to \p put (x, file row,
/// colour index); pixels may lie outside the picture.
/// \throws CPictureException when the data ends early.
template <class Put> void WalkRle(CPictureBytes &in, const SDibInfo &info, Put &&put) {
  const bool rle4 = info.compression == BI_RLE4;
  const uint64_t height = uint64_t(info.height);
  uint64_t x = 0;
  uint64_t y = 0; // file row
  while (y < height) {
    const unsigned count = in.U8();
    const unsigned value = in.U8();
    if (count > 0) {
      for (unsigned i = 0; i < count; ++i)
        put(x++, y, rle4 ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) { // end of line
      x = 0;
      ++y;
    } else if (value == 1) { // end of bitmap
      return;
    } else if (value == 2) { // delta
      x += in.U8();
      y += in.U8();
    } else { // absolute run of 'value' pixels, padded to 16 bits
      const unsigned bytes = rle4 ? (value + 1) / 2 : value;
      const uint8_t *p = in.Take(bytes);
      for (unsigned i = 0; i < value; ++i)
        put(x++, y, rle4 ? (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15) : p[i]);
      if (bytes % 2 != 0)
        in.Skip(1);
    }
  }
}

/// The most pixels a run-length encoded bitmap may have per byte of its
/// data (CheckPictureData): twice what runs reach (255 pixels in 2 bytes).
/// The end-of-line, delta and end-of-bitmap codes may leave any number of
/// pixels unset, so a few bytes could otherwise ask for a picture of
/// hundreds of megabytes that is almost all black.
constexpr uint64_t kMaxRlePixelsPerByte = 256;

/// RLE8 and RLE4 data; pixels the data skips stay black. The data is walked
/// once before the picture is made, so that data cut short is refused
/// before a large picture is allocated for it, and the picture must be
/// plausible for the data's size.
CPicture DecodeRle(CPictureBytes &in, const SDibInfo &info,
                   const std::vector<SPaletteColor> &palette) {
  CPictureBytes check = in;
  WalkRle(check, info, [](uint64_t, uint64_t, unsigned) {});
  CheckPictureData(uint64_t(info.width), uint64_t(info.height), in.Remaining(),
                   kMaxRlePixelsPerByte, "BMP");
  CPicture picture;
  picture.Create(uint32_t(info.width), uint32_t(info.height));
  const SDibTarget t{picture, info, palette};
  const uint64_t width = uint64_t(info.width);
  const uint64_t height = uint64_t(info.height);
  WalkRle(in, info, [&](uint64_t x, uint64_t y, unsigned index) {
    if (x < width && y < height)
      t.SetIndex(uint32_t(x), t.Row(y), index);
  });
  return picture;
}

/// Decodes a bitmap whose header is at the cursor. \p pixelOffset is where
/// the pixel data starts (0: right after the palette). \p heightDivisor is 2
/// for icons, whose header counts the colour rows and the mask rows.
CPicture DecodeDib(CPictureBytes &in, uint64_t pixelOffset, unsigned heightDivisor) {
  SDibInfo info = ReadDibHeader(in);
  info.height /= heightDivisor;
  CheckPictureSize(uint64_t(info.width), uint64_t(info.height), "BMP");
  const std::vector<SPaletteColor> palette = ReadPalette(in, info, pixelOffset);
  if (pixelOffset != 0)
    in.Seek(pixelOffset);

  if (info.compression == BI_RLE8 || info.compression == BI_RLE4)
    return DecodeRle(in, info, palette);
  CPicture picture;
  const uint64_t stride = (uint64_t(info.width) * info.bitCount + 31) / 32 * 4;
  if (stride * uint64_t(info.height) > in.Remaining())
    in.Fail("the pixel data is truncated");
  picture.Create(uint32_t(info.width), uint32_t(info.height));
  DecodeUncompressed(in, SDibTarget{picture, info, palette});
  return picture;
}

} // namespace

CPicture DecodeBmp(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "BMP");
  if (size < 14 || data[0] != 'B' || data[1] != 'M')
    in.Fail("the file has no BMP signature");
  in.Skip(10); // signature, file size, reserved
  const uint32_t pixelOffset = in.U32LE();
  if (pixelOffset < 14 || pixelOffset > size)
    in.Fail("the pixel data offset points outside the file");
  return DecodeDib(in, pixelOffset, 1);
}

CPicture DecodeIco(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "ICO");
  if (in.U16LE() != 0)
    in.Fail("the file has no icon header");
  const uint16_t type = in.U16LE();
  if (type != 1 && type != 2)
    in.Fail("the file has no icon header");
  if (in.U16LE() == 0)
    in.Fail("the file holds no image");
  // The first directory entry: size, colours, planes, bits, then the image.
  in.Skip(8);
  const uint32_t length = in.U32LE();
  const uint32_t offset = in.U32LE();
  if (offset > size || length > size - offset || length == 0)
    in.Fail("the image lies outside the file");

  static const uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length >= 8 && std::memcmp(data + offset, kPngSignature, 8) == 0)
    return DecodePng(data + offset, length);
  CPictureBytes image(data + offset, length, "ICO");
  return DecodeDib(image, 0, 2);
}
