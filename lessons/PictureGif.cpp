//===- PictureGif.cpp - GIF pictures -------------------------------------===//
//
// Our reader of GIF 87a and 89a files: the first image of the file, drawn
// at its place on the logical screen, which is filled with the background
// colour first. Extensions are skipped; transparency is not applied (the
// grey levels come from the colour components). The LZW decoder checks
// every code; only the part of the image on the screen is drawn, and the
// image is never held in a buffer of its own size.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

/// The most pixels of logical screen a GIF file may have per byte
/// (CheckPictureData). LZW packs a picture of one colour into about one
/// byte per 1400 pixels at best, real drawings into far fewer; a screen
/// larger than the file could plausibly draw on (a few bytes asking for
/// hundreds of megabytes of background) is refused before it is made.
constexpr uint64_t kMaxGifPixelsPerByte = 1024;

/// Reads a colour table of \p count entries.
std::vector<SPaletteColor> ReadColorTable(CPictureBytes &in, unsigned count) {
  std::vector<SPaletteColor> table(count);
  const uint8_t *p = in.Take(uint64_t(count) * 3);
  for (unsigned i = 0; i < count; ++i)
    table[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
  return table;
}

/// Joins the data sub-blocks at the cursor (up to the empty block).
std::vector<uint8_t> ReadSubBlocks(CPictureBytes &in) {
  std::vector<uint8_t> data;
  for (;;) {
    const unsigned length = in.U8();
    if (length == 0)
      return data;
    const uint8_t *p = in.Take(length);
    data.insert(data.end(), p, p + length);
  }
}

/// Skips the data sub-blocks at the cursor.
void SkipSubBlocks(CPictureBytes &in) {
  for (;;) {
    const unsigned length = in.U8();
    if (length == 0)
      return;
    in.Skip(length);
  }
}

/// Decodes the LZW \p data into at most \p pixelCount pixels, handing each
/// to \p put (its number from 0, its colour index), which answers whether
/// more are wanted. Pixels the data does not reach are not handed out.
/// Throws for an invalid code.
template <class Put>
void DecodeLzw(const std::vector<uint8_t> &data, unsigned minCodeSize, uint64_t pixelCount,
               Put &&put) {
  constexpr unsigned kMaxCodes = 4096;
  std::vector<uint16_t> prefix(kMaxCodes);
  std::vector<uint8_t> suffix(kMaxCodes);
  std::vector<uint8_t> first(kMaxCodes); // first byte of each code's string
  std::vector<uint8_t> stack(kMaxCodes + 1);

  const unsigned clear = 1u << minCodeSize;
  const unsigned end = clear + 1;
  for (unsigned c = 0; c < clear; ++c) {
    suffix[c] = uint8_t(c);
    first[c] = uint8_t(c);
  }
  unsigned codeSize = minCodeSize + 1;
  unsigned next = clear + 2;
  int previous = -1;

  uint64_t out = 0;
  uint64_t bits = 0;
  unsigned bitCount = 0;
  size_t pos = 0;
  while (out < pixelCount) {
    while (bitCount < codeSize && pos < data.size()) {
      bits |= uint64_t(data[pos++]) << bitCount;
      bitCount += 8;
    }
    if (bitCount < codeSize)
      return; // the data ends early
    const unsigned code = unsigned(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;

    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end)
      return;
    if (previous < 0) {
      if (code >= clear)
        ThrowPictureError("GIF", "the image data is damaged");
      if (!put(out++, uint8_t(code)))
        return;
      previous = int(code);
      continue;
    }

    // Unwind the string of 'code' (or of the previous code plus its first
    // byte, for the code about to be defined) onto the stack.
    unsigned depth = 0;
    unsigned walk = code;
    if (code >= next) {
      if (code > next || next >= kMaxCodes)
        ThrowPictureError("GIF", "the image data is damaged");
      stack[depth++] = first[previous];
      walk = unsigned(previous);
    }
    while (walk >= clear) {
      stack[depth++] = suffix[walk];
      walk = prefix[walk];
    }
    stack[depth++] = uint8_t(walk);
    const uint8_t head = uint8_t(walk);
    while (depth > 0 && out < pixelCount) {
      if (!put(out++, stack[--depth]))
        return;
    }

    if (next < kMaxCodes) {
      prefix[next] = uint16_t(previous);
      suffix[next] = head;
      first[next] = first[previous];
      ++next;
      if (next == (1u << codeSize) && codeSize < 12)
        ++codeSize;
    }
    previous = int(code);
  }
}

/// Paints the pixels \p left .. \p right - 1 of the rows \p top ..
/// \p bottom - 1 of \p picture in \p colour: the first row pixel by pixel,
/// the others as copies of it. The caller keeps the rectangle on the picture
/// and not empty.
void FillRect(CPicture &picture, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
              SPaletteColor colour) {
  for (uint32_t x = left; x < right; ++x)
    picture.SetPixel(x, top, colour.red, colour.green, colour.blue);
  const uint8_t *first = picture.GetRow(top) + size_t(left) * 3;
  const size_t bytes = size_t(right - left) * 3;
  for (uint32_t y = top + 1; y < bottom; ++y)
    std::memcpy(picture.GetRow(y) + size_t(left) * 3, first, bytes);
}

/// The picture row of the \p i-th row stored in an interlaced image of
/// \p height rows.
uint32_t InterlacedRow(uint32_t i, uint32_t height) {
  static const uint32_t kStart[] = {0, 4, 2, 1};
  static const uint32_t kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const uint32_t rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows)
      return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height - 1; // not reached for i < height
}

} // namespace

CPicture DecodeGif(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "GIF");
  if (size < 6 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0))
    in.Fail("the file has no GIF signature");
  in.Skip(6);
  const uint32_t screenWidth = in.U16LE();
  const uint32_t screenHeight = in.U16LE();
  const unsigned flags = in.U8();
  const unsigned background = in.U8();
  in.U8(); // aspect ratio
  std::vector<SPaletteColor> globalTable;
  if (flags & 0x80)
    globalTable = ReadColorTable(in, 2u << (flags & 7));

  for (;;) {
    const unsigned block = in.U8();
    if (block == 0x3B)
      in.Fail("the file holds no image");
    if (block == 0x21) { // extension: label, then sub-blocks
      in.U8();
      SkipSubBlocks(in);
      continue;
    }
    if (block != 0x2C)
      in.Fail("the file is damaged (unknown block)");

    const uint32_t left = in.U16LE();
    const uint32_t top = in.U16LE();
    const uint32_t width = in.U16LE();
    const uint32_t height = in.U16LE();
    const unsigned imageFlags = in.U8();
    CheckPictureSize(width, height, "GIF");
    std::vector<SPaletteColor> localTable;
    if (imageFlags & 0x80)
      localTable = ReadColorTable(in, 2u << (imageFlags & 7));
    const std::vector<SPaletteColor> &table = (imageFlags & 0x80) ? localTable : globalTable;
    const unsigned minCodeSize = in.U8();
    if (minCodeSize < 1 || minCodeSize > 11)
      in.Fail("the image data is damaged");
    const std::vector<uint8_t> lzw = ReadSubBlocks(in);

    // A screen of 0 in a side takes the image's extent.
    const uint32_t canvasWidth = screenWidth ? screenWidth : left + width;
    const uint32_t canvasHeight = screenHeight ? screenHeight : top + height;
    CheckPictureData(canvasWidth, canvasHeight, size, kMaxGifPixelsPerByte, "GIF");
    CPicture picture;
    picture.Create(canvasWidth, canvasHeight);
    if (background < globalTable.size())
      FillRect(picture, 0, 0, canvasWidth, canvasHeight, globalTable[background]);

    // Only the part of the frame on the canvas is drawn, straight from the
    // decoder: the frame itself is never held, so a frame far larger than the
    // canvas (or beside it) takes no memory. Its pixels that the data does
    // not reach have colour index 0.
    const bool interlaced = (imageFlags & 0x40) != 0;
    auto colourOf = [&table](unsigned index) {
      return index < table.size() ? table[index] : SPaletteColor{};
    };
    const uint64_t right = std::min<uint64_t>(uint64_t(left) + width, canvasWidth);
    const uint64_t bottom = std::min<uint64_t>(uint64_t(top) + height, canvasHeight);
    if (left < right && top < bottom)
      FillRect(picture, left, top, uint32_t(right), uint32_t(bottom), colourOf(0));
    DecodeLzw(lzw, minCodeSize, uint64_t(width) * height, [&](uint64_t k, unsigned index) {
      const uint32_t i = uint32_t(k / width);
      const uint64_t x = left + k % width;
      const uint64_t y = top + uint64_t(interlaced ? InterlacedRow(i, height) : i);
      if (y >= canvasHeight)
        return interlaced; // rows in order: none of the rest is on the canvas
      if (x < canvasWidth) {
        const SPaletteColor c = colourOf(index);
        picture.SetPixel(uint32_t(x), uint32_t(y), c.red, c.green, c.blue);
      }
      return true;
    });
    return picture;
  }
}
