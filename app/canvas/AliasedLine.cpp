//===- AliasedLine.cpp - One-pixel lines drawn straight into an image ----===//

#include "app/canvas/AliasedLine.h"

#include <cstdlib>
#include <utility>

namespace {

/// \p x / \p y in 16.16 fixed point, as Qt divides (wide where the
/// product would overflow).
int FixedDiv(int x, int y) {
  if (std::abs(x) > 0x7fff)
    return int(int64_t(x) * (1 << 16) / y);
  return x * (1 << 16) / y;
}

/// Steps along the major axis from \p a to \p b (26.6 fixed point, a before
/// b) while the minor coordinate, \p m at a and \p mb at b, advances by its
/// 16.16 slope; calls \p put(major, minor) for each pixel.
template <class Put> void Walk(int a, int b, int m, int mb, Put put) {
  const int inc = FixedDiv(mb - m, b - a);
  int minor = m * (1 << 10);
  // Square caps: half a pixel more at either end.
  a -= 32;
  minor -= inc >> 1;
  b += 32;
  int major = (a + 32) >> 6;
  const int last = (b + 32) >> 6;
  const int round = inc > 0 ? 32 : 0;
  if (major == last)
    return;
  minor += ((major * (1 << 6)) + round - a) * inc >> 6;
  do {
    put(major, minor >> 16);
    minor += inc;
  } while (++major < last);
}

} // namespace

bool DrawAliasedLine(const SPixelRows &rows, int x0, int y0, int x1, int y1, uint32_t color) {
  auto inside = [&rows](int x, int y) {
    return x >= 0 && y >= 0 && x < rows.width && y < rows.height;
  };
  if (!rows.pixels || !inside(x0, y0) || !inside(x1, y1) || (x0 == x1 && y0 == y1))
    return false;
  // Ends in 26.6 fixed point; the pixels set lie between the ends.
  int ax = x0 * 64, ay = y0 * 64, bx = x1 * 64, by = y1 * 64;
  uint32_t *const pixels = rows.pixels;
  const int stride = rows.stride;
  if (std::abs(bx - ax) < std::abs(by - ay)) {
    if (ay > by) {
      std::swap(ay, by);
      std::swap(ax, bx);
    }
    Walk(ay, by, ax, bx, [&](int y, int x) { pixels[y * stride + x] = color; });
  } else {
    if (ax > bx) {
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    Walk(ax, bx, ay, by, [&](int x, int y) { pixels[y * stride + x] = color; });
  }
  return true;
}
