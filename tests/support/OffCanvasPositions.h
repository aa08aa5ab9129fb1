//===- OffCanvasPositions.h - Stored positions and where they land -*- C++ -*-===//
//
// Element readers keep a stored position on the 30000 x 30000 canvas; the
// record tests of neurons and groups read these positions.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <cstdint>
#include <limits>

/// A position as a record stores it and the canvas position it reads as.
struct SStoredPosition {
  int32_t x, y;
  CPoint expected;
};

inline constexpr SStoredPosition kStoredPositions[] = {
    {0, 30000, CPoint(0, 30000)},
    {30000, 0, CPoint(30000, 0)},
    {-1, 30001, CPoint(0, 30000)},
    {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), CPoint(0, 30000)},
    {std::numeric_limits<int32_t>::max(), -7, CPoint(30000, 0)},
};
