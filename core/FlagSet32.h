//===- FlagSet32.h - A persistent set of 32 flag bits -----------*- C++ -*-===//
//
// CFlagSet32 holds 32 flag bits as one word that archives store as an object.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>

/// A set of 32 flag bits, all clear when created.
class CFlagSet32 : public CObject {
  KV_DECLARE_SERIAL(CFlagSet32)

public:
  CFlagSet32() = default;
  /// A set holding the bits \p flags.
  explicit CFlagSet32(uint32_t flags) : m_flags(flags) {}
  CFlagSet32(const CFlagSet32 &) = default;
  CFlagSet32 &operator=(const CFlagSet32 &) = default;
  ~CFlagSet32() override;

  /// Writes or reads the record: the uint32 of bits, nothing else. Throws
  /// CArchiveException(endOfFile) for a short record.
  void Serialize(CArchive &ar) override;

  /// Whether every bit of \p mask is set.
  bool IsSet(uint32_t mask) const { return (m_flags & mask) == mask; }
  /// Sets the bits of \p mask.
  void Set(uint32_t mask) { m_flags |= mask; }
  /// Clears the bits of \p mask.
  void Clear(uint32_t mask) { m_flags &= ~mask; }

  /// The flag bits.
  uint32_t m_flags = 0;
};
