//===- AliasedLine.h - One-pixel lines drawn straight into an image -*- C++ -*-===//
//
// A dense net's exact picture is millions of one-pixel lines. Qt's raster
// engine draws each through its general span machinery at several
// nanoseconds a pixel, so a picture of a million links takes seconds of
// processor time. DrawAliasedLine sets the same pixels itself: the ones Qt's
// cosmetic stroker sets for a one-pixel solid pen with square caps, without
// antialiasing, for a line whose ends lie on the image (end points in 26.6
// fixed point, a 16.16 step along the longer axis, half a pixel of cap at
// either end, the first and the last pixel drawn). The view's pictures and
// Qt's own drawing of the same lines are equal pixel for pixel
// (AliasedLineTest compares them).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// An image's pixels as DrawAliasedLine writes them: 32 bits each, rows
/// \p stride pixels apart.
struct SPixelRows {
  uint32_t *pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

/// Draws the line from (\p x0, \p y0) to (\p x1, \p y1), device pixels, in
/// \p color (a 32-bit pixel value) onto \p rows as Qt draws it with a
/// one-pixel cosmetic solid pen with square caps and no antialiasing.
/// \returns false, drawing nothing, when an end lies off the image or the
/// two ends are the same point (Qt draws a point then): the caller draws
/// those through Qt.
bool DrawAliasedLine(const SPixelRows &rows, int x0, int y0, int x1, int y1, uint32_t color);
