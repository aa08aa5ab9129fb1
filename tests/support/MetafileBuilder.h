//===- MetafileBuilder.h - Windows metafiles written record by record -*- C++ -*-===//
//
// CWmfBuilder and CEmfBuilder write small Windows metafiles and enhanced
// metafiles for the tests: a header, solid rectangles without outline or any
// records given, the end record.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

/// Little-endian bytes.
class CMetafileBytes {
public:
  CMetafileBytes &U16(uint32_t value) {
    m_bytes.push_back(uint8_t(value));
    m_bytes.push_back(uint8_t(value >> 8));
    return *this;
  }
  CMetafileBytes &U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  CMetafileBytes &Append(const std::vector<uint8_t> &bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  const std::vector<uint8_t> &Get() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

/// A Windows metafile: optionally the placeable header with a bounding box
/// and units per inch, the window, then solid rectangles.
class CWmfBuilder {
public:
  /// Without the placeable header.
  CWmfBuilder() = default;
  /// With the placeable header's box (\p left, \p top) - (\p right,
  /// \p bottom) at \p unitsPerInch.
  CWmfBuilder(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch)
      : m_placeable(true), m_box{left, top, right, bottom}, m_unitsPerInch(unitsPerInch) {}

  /// A record of function \p function with \p params (16-bit words).
  CWmfBuilder &Record(uint16_t function, std::initializer_list<uint16_t> params) {
    m_records.U32(uint32_t(3 + params.size())).U16(function);
    for (uint16_t param : params)
      m_records.U16(param);
    return *this;
  }
  /// The size of the object table (2 unless set).
  CWmfBuilder &Objects(uint16_t count) {
    m_objects = count;
    return *this;
  }
  /// The window's origin and extent.
  CWmfBuilder &Window(int16_t x, int16_t y, int16_t width, int16_t height) {
    Record(0x020B, {uint16_t(y), uint16_t(x)});
    return Record(0x020C, {uint16_t(height), uint16_t(width)});
  }
  /// A rectangle filled with \p rgb (0xBBGGRR) and no outline.
  CWmfBuilder &Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, uint32_t rgb) {
    Record(0x02FA, {5, 0, 0, 0, 0}); // a null pen, object 0
    Record(0x012D, {0});
    Record(0x02FC, {0, uint16_t(rgb & 0xFFFF), uint16_t(rgb >> 16), 0}); // a solid brush, object 1
    Record(0x012D, {1});
    Record(0x041B, {uint16_t(bottom), uint16_t(right), uint16_t(top), uint16_t(left)});
    Record(0x01F0, {1}); // delete both
    return Record(0x01F0, {0});
  }
  /// The file: headers, the records and the end record.
  std::vector<uint8_t> Get() const {
    CMetafileBytes records;
    records.Append(m_records.Get()).U32(3).U16(0);
    CMetafileBytes file;
    if (m_placeable) {
      CMetafileBytes header;
      header.U32(0x9AC6CDD7).U16(0);
      for (int16_t side : m_box)
        header.U16(uint16_t(side));
      header.U16(m_unitsPerInch).U32(0);
      uint16_t checksum = 0;
      for (size_t i = 0; i < 20; i += 2)
        checksum ^= uint16_t(header.Get()[i] | header.Get()[i + 1] << 8);
      file.Append(header.U16(checksum).Get());
    }
    const uint32_t words = uint32_t(9 + records.Get().size() / 2);
    file.U16(1).U16(9).U16(0x0300).U32(words).U16(m_objects).U32(8).U16(0);
    return file.Append(records.Get()).Get();
  }

private:
  bool m_placeable = false;
  int16_t m_box[4] = {};
  uint16_t m_unitsPerInch = 0;
  uint16_t m_objects = 2;
  CMetafileBytes m_records;
};

/// An enhanced metafile with the inclusive bounds (\p left, \p top) -
/// (\p right, \p bottom) in device pixels of a 96 pixels per inch device.
class CEmfBuilder {
public:
  CEmfBuilder(int32_t left, int32_t top, int32_t right, int32_t bottom)
      : m_bounds{left, top, right, bottom} {}

  /// A record of type \p type with \p params (32-bit values).
  CEmfBuilder &Record(uint32_t type, std::initializer_list<int32_t> params) {
    m_records.U32(type).U32(uint32_t(8 + 4 * params.size()));
    for (int32_t param : params)
      m_records.U32(uint32_t(param));
    ++m_count;
    return *this;
  }
  /// The size of the handle table, index 0 included (2 unless set).
  CEmfBuilder &Handles(uint16_t count) {
    m_handles = count;
    return *this;
  }
  /// A rectangle filled with \p rgb (0xBBGGRR) and no outline.
  CEmfBuilder &Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t rgb) {
    Record(39, {1, 0, int32_t(rgb), 0}); // a solid brush, object 1
    Record(37, {1});
    Record(37, {int32_t(0x80000008)}); // the stock null pen
    Record(43, {left, top, right, bottom});
    Record(37, {int32_t(0x80000000)}); // the stock white brush
    return Record(40, {1});            // delete object 1
  }
  /// The file: header, records, end record.
  std::vector<uint8_t> Get() const {
    CMetafileBytes records;
    records.Append(m_records.Get()).U32(14).U32(20).U32(0).U32(16).U32(20);
    const uint32_t size = uint32_t(88 + records.Get().size());
    CMetafileBytes file;
    file.U32(1).U32(88);
    for (int32_t side : m_bounds)
      file.U32(uint32_t(side));
    // The frame in 0.01 mm: 2540 per 96 pixels.
    for (int32_t side : m_bounds)
      file.U32(uint32_t(side * 2540 / 96));
    file.U32(0x464D4520).U32(0x10000).U32(size).U32(uint32_t(m_count + 2)).U16(m_handles).U16(0);
    file.U32(0).U32(0).U32(0).U32(1920).U32(1080).U32(508).U32(286);
    return file.Append(records.Get()).Get();
  }

private:
  int32_t m_bounds[4];
  uint16_t m_handles = 2;
  int m_count = 0;
  CMetafileBytes m_records;
};
