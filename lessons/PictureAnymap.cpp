//===- PictureAnymap.cpp - Portable any-maps and PGX pictures ------------===//
//
// Our readers of the portable bitmap, grey map and pixmap formats (P1..P6:
// plain text and raw, maximum values up to 65535; the first picture of a
// file) and of PGX, the single-component format of the JPEG 2000 test
// suite ("PG ML" big-endian or "PG LM" little-endian, signed or unsigned
// samples of 1..32 bits in 1, 2 or 4 bytes).
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <vector>

namespace {

bool IsSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

/// Skips white space and '#' comments (to the end of their line).
void SkipSpaceAndComments(CPictureBytes &in) {
  while (!in.AtEnd()) {
    const uint8_t c = in.Data()[in.Position()];
    if (c == '#') {
      while (!in.AtEnd() && in.Data()[in.Position()] != '\n' && in.Data()[in.Position()] != '\r')
        in.Skip(1);
    } else if (IsSpace(c)) {
      in.Skip(1);
    } else {
      return;
    }
  }
}

/// Reads a decimal number of at most \p max, after white space and
/// comments when \p skipComments.
uint64_t ReadNumber(CPictureBytes &in, uint64_t max, bool skipComments) {
  if (skipComments)
    SkipSpaceAndComments(in);
  else
    while (!in.AtEnd() && IsSpace(in.Data()[in.Position()]))
      in.Skip(1);
  if (in.AtEnd() || !IsDigit(in.Data()[in.Position()]))
    in.Fail(in.AtEnd() ? "the file is truncated" : "a number is expected in the header");
  uint64_t value = 0;
  while (!in.AtEnd() && IsDigit(in.Data()[in.Position()])) {
    value = value * 10 + (in.U8() - '0');
    if (value > max)
      in.Fail("a number is out of range");
  }
  return value;
}

} // namespace

CPicture DecodePnm(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "PNM");
  if (size < 2 || data[0] != 'P' || data[1] < '1' || data[1] > '6')
    in.Fail("the file has no PNM signature");
  const int kind = data[1] - '0';
  in.Skip(2);
  const bool bitmap = kind == 1 || kind == 4;
  const bool color = kind == 3 || kind == 6;
  const bool raw = kind >= 4;
  const uint64_t width = ReadNumber(in, UINT32_MAX, true);
  const uint64_t height = ReadNumber(in, UINT32_MAX, true);
  const uint64_t maxValue = bitmap ? 1 : ReadNumber(in, 65535, true);
  if (maxValue == 0)
    in.Fail("the maximum value is 0");
  CheckPictureSize(width, height, "PNM");

  // One white-space byte separates the header from raw data.
  if (raw && !IsSpace(in.U8()))
    in.Fail("the header is damaged");
  const uint64_t channels = color ? 3 : 1;
  const uint64_t samples = width * height * channels;
  const uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
  const uint64_t needed = kind == 4 ? (width + 7) / 8 * height
                          : raw     ? samples * sampleBytes
                                    : samples; // at least one character a sample
  if (needed > in.Remaining())
    in.Fail("the pixel data is truncated");

  CPicture picture;
  picture.Create(uint32_t(width), uint32_t(height));
  auto sample = [&]() -> uint8_t {
    if (kind == 1) { // '0' white or '1' black, white space optional
      SkipSpaceAndComments(in);
      const uint8_t c = in.U8();
      if (c != '0' && c != '1')
        in.Fail("the pixel data is damaged");
      return c == '1' ? 0 : 255;
    }
    if (!raw)
      return ScaleSample(ReadNumber(in, 65535, true), maxValue);
    return ScaleSample(sampleBytes == 2 ? in.U16BE() : in.U8(), maxValue);
  };
  for (uint32_t y = 0; y < height; ++y) {
    if (kind == 4) {
      const uint8_t *row = in.Take((width + 7) / 8);
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255; // 1 is black
        picture.SetPixel(x, y, v, v, v);
      }
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t r = sample();
      if (!color) {
        picture.SetPixel(x, y, r, r, r);
        continue;
      }
      const uint8_t g = sample();
      const uint8_t b = sample();
      picture.SetPixel(x, y, r, g, b);
    }
  }
  return picture;
}

CPicture DecodePgx(const uint8_t *data, size_t size) {
  CPictureBytes in(data, size, "PGX");
  if (size < 2 || data[0] != 'P' || data[1] != 'G')
    in.Fail("the file has no PGX signature");
  in.Skip(2);
  while (!in.AtEnd() && (in.Data()[in.Position()] == ' ' || in.Data()[in.Position()] == '\t'))
    in.Skip(1);
  const uint8_t *order = in.Take(2);
  bool bigEndian;
  if (order[0] == 'M' && order[1] == 'L')
    bigEndian = true;
  else if (order[0] == 'L' && order[1] == 'M')
    bigEndian = false;
  else
    in.Fail("unknown byte order");
  bool isSigned = false;
  while (!in.AtEnd()) {
    const uint8_t c = in.Data()[in.Position()];
    if (c == '-')
      isSigned = true;
    else if (c != '+' && c != ' ' && c != '\t')
      break;
    in.Skip(1);
  }
  const uint64_t precision = ReadNumber(in, 32, false);
  const uint64_t width = ReadNumber(in, UINT32_MAX, false);
  const uint64_t height = ReadNumber(in, UINT32_MAX, false);
  if (precision == 0)
    in.Fail("unsupported precision 0");
  CheckPictureSize(width, height, "PGX");
  // The header ends with its line.
  while (!in.AtEnd() && (in.Data()[in.Position()] == ' ' || in.Data()[in.Position()] == '\t'))
    in.Skip(1);
  const uint8_t end = in.U8();
  if (end != '\n' && end != '\r')
    in.Fail("the header is damaged");
  if (end == '\r' && !in.AtEnd() && in.Data()[in.Position()] == '\n')
    in.Skip(1);

  const unsigned bytes = precision <= 8 ? 1 : precision <= 16 ? 2 : 4;
  if (width * height * bytes > in.Remaining())
    in.Fail("the pixel data is truncated");

  const uint64_t maxValue = (uint64_t(1) << precision) - 1;
  const int64_t offset = isSigned ? int64_t(1) << (precision - 1) : 0;
  CPicture picture;
  picture.Create(uint32_t(width), uint32_t(height));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t *p = in.Take(bytes);
      uint64_t raw = 0;
      for (unsigned i = 0; i < bytes; ++i)
        raw = raw << 8 | p[bigEndian ? i : bytes - 1 - i];
      int64_t value = int64_t(raw & maxValue);
      if (isSigned && (value >> (precision - 1)) & 1)
        value -= int64_t(maxValue) + 1; // sign-extend
      value += offset;
      const uint8_t v = ScaleSample(uint64_t(value < 0 ? 0 : value), maxValue);
      picture.SetPixel(x, y, v, v, v);
    }
  return picture;
}
