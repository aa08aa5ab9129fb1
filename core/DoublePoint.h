//===- DoublePoint.h - A persistent pair of doubles -------------*- C++ -*-===//
//
// CDoublePoint is a point with double coordinates that archives store as an
// object; groups and proxy ports keep such points.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>

/// A pair of doubles x and y, both 0.0 when created.
class CDoublePoint : public CObject {
  KV_DECLARE_SERIAL(CDoublePoint)

public:
  CDoublePoint() = default;
  /// The point (\p x, \p y).
  CDoublePoint(double x, double y) : m_x(x), m_y(y) {}
  CDoublePoint(const CDoublePoint &) = default;
  CDoublePoint &operator=(const CDoublePoint &) = default;
  ~CDoublePoint() override;

  /// Writes or reads the record: an int32 version word (written as 1, read
  /// and ignored whatever its value), double x, double y. Throws
  /// CArchiveException(endOfFile) for a short record.
  void Serialize(CArchive &ar) override;

  /// Version word of the record.
  static constexpr int32_t kRecordVersion = 1;

  double m_x = 0.0;
  double m_y = 0.0;
};
