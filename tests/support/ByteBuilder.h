//===- ByteBuilder.h - Expected archive bytes for record tests --*- C++ -*-===//
//
// Tests build the bytes a record must have from the record's table, field by
// field, with this little-endian builder, independently of the Serialize code
// under test.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/// Little-endian bytes in the archive's encodings.
class ByteBuilder {
public:
  /// Appends the raw bytes of \p value (little-endian on this platform).
  template <class T> ByteBuilder &Put(T value) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
    return *this;
  }
  ByteBuilder &U8(unsigned v) { return Put(uint8_t(v)); }
  ByteBuilder &U16(unsigned v) { return Put(uint16_t(v)); }
  ByteBuilder &U32(uint32_t v) { return Put(v); }
  ByteBuilder &I32(int32_t v) { return Put(v); }
  ByteBuilder &U64(uint64_t v) { return Put(v); }
  ByteBuilder &F32(float v) { return Put(v); }
  ByteBuilder &F64(double v) { return Put(v); }
  /// \p v as a float when \p asFloat (the encoding of older records), else as
  /// a double.
  ByteBuilder &Real(double v, bool asFloat) { return asFloat ? F32(float(v)) : F64(v); }
  /// A count below 0xFFFF (the 16-bit form).
  ByteBuilder &Count(unsigned n) { return U16(n); }
  /// An 8-bit string shorter than 255 bytes: one length byte, then the bytes.
  ByteBuilder &Str(const std::string &s) {
    U8(unsigned(s.size()));
    return Raw(s);
  }
  /// The bytes of \p s without a length.
  ByteBuilder &Raw(const std::string &s) {
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    return *this;
  }
  /// The new-class record of an object: tag 0xFFFF, 16-bit schema, 16-bit
  /// name length, the name.
  ByteBuilder &NewClass(const std::string &name, unsigned schema) {
    U16(0xFFFF).U16(schema).U16(unsigned(name.size()));
    return Raw(name);
  }
  /// A reference to a class stored before: the tag 0x8000 + class index.
  ByteBuilder &ClassRef(unsigned classIndex) { return U16(0x8000u + classIndex); }
  /// Appends bytes built elsewhere.
  ByteBuilder &Append(const std::vector<uint8_t> &more) {
    m_bytes.insert(m_bytes.end(), more.begin(), more.end());
    return *this;
  }

  const std::vector<uint8_t> &Get() const { return m_bytes; }
  size_t Size() const { return m_bytes.size(); }

private:
  std::vector<uint8_t> m_bytes;
};
