//===- PictureDecoders.h - The decoders behind DecodePicture -----*- C++ -*-===//
//
// One decoding function per picture format, each turning the whole file's
// bytes into a valid CPicture or throwing CPictureException, and
// CPictureBytes, the bounds-checked byte reader that our own readers parse
// their headers and pixel data with. Used by Picture.cpp and the Picture*.cpp
// decoders only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// Throws CPictureException with "<format> picture: <problem>".
[[noreturn]] void ThrowPictureError(const char *format, const std::string &problem);

/// A read cursor over a picture file's bytes. Every read is checked against
/// the end: reading past it throws CPictureException naming the format.
class CPictureBytes {
public:
  /// A cursor at offset 0 of the \p size bytes at \p data; \p format names
  /// the format in error messages.
  CPictureBytes(const uint8_t *data, size_t size, const char *format)
      : m_data(data), m_size(size), m_format(format) {}

  /// The bytes not read yet.
  size_t Remaining() const { return m_size - m_pos; }
  /// The offset of the next byte.
  size_t Position() const { return m_pos; }
  /// The number of bytes in all.
  size_t Size() const { return m_size; }
  /// The first byte.
  const uint8_t *Data() const { return m_data; }
  /// Whether every byte has been read.
  bool AtEnd() const { return m_pos == m_size; }

  /// Moves to \p offset. \throws CPictureException past the end.
  void Seek(uint64_t offset);
  /// Skips \p count bytes. \throws CPictureException past the end.
  void Skip(uint64_t count);
  /// Returns the next \p count bytes and moves past them.
  /// \throws CPictureException when fewer remain.
  const uint8_t *Take(uint64_t count);

  /// Reads a byte, or an unsigned integer little-endian (LE) or big-endian
  /// (BE), and moves past it. \throws CPictureException past the end.
  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() {
    const uint8_t *p = Take(2);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint32_t U32LE() {
    const uint8_t *p = Take(4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint16_t U16BE() {
    const uint8_t *p = Take(2);
    return uint16_t(p[0] << 8 | p[1]);
  }
  uint32_t U32BE() {
    const uint8_t *p = Take(4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }

  /// Throws CPictureException "<format> picture: <problem>".
  [[noreturn]] void Fail(const std::string &problem) const { ThrowPictureError(m_format, problem); }

private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_pos = 0;
  const char *m_format;
};

/// One colour of a palette.
struct SPaletteColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

/// Scales a sample of \p maxValue levels (0..maxValue) to 0..255, rounded.
/// \p maxValue is at least 1.
inline uint8_t ScaleSample(uint64_t value, uint64_t maxValue) {
  if (value >= maxValue)
    return 255;
  return uint8_t((value * 255 + maxValue / 2) / maxValue);
}

// The decoders of the formats. Each takes the whole file's bytes and returns
// a valid picture, or throws CPictureException for a damaged, truncated,
// too large or unsupported picture.

// Library decoders (one source each).
CPicture DecodePng(const uint8_t *data, size_t size);
CPicture DecodeJpeg(const uint8_t *data, size_t size);
CPicture DecodeTiff(const uint8_t *data, size_t size);
/// A JPEG 2000 file (JP2 boxes) or a bare code stream, told apart by the
/// signature.
CPicture DecodeJpeg2000(const uint8_t *data, size_t size);
/// An MNG or JNG file; the first frame is taken.
CPicture DecodeMng(const uint8_t *data, size_t size);

// Our own readers.
CPicture DecodeBmp(const uint8_t *data, size_t size);
/// The first image of an icon file (a bitmap or an embedded PNG).
CPicture DecodeIco(const uint8_t *data, size_t size);
/// The first image of a GIF, drawn on its logical screen.
CPicture DecodeGif(const uint8_t *data, size_t size);
CPicture DecodeTga(const uint8_t *data, size_t size);
CPicture DecodePcx(const uint8_t *data, size_t size);
CPicture DecodeWbmp(const uint8_t *data, size_t size);
CPicture DecodeSunRaster(const uint8_t *data, size_t size);
/// PBM, PGM and PPM, plain (P1..P3) and raw (P4..P6).
CPicture DecodePnm(const uint8_t *data, size_t size);
CPicture DecodePgx(const uint8_t *data, size_t size);
