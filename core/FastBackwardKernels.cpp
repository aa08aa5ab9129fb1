//===- FastBackwardKernels.cpp - Per-link loops of the backward walk ------===//

#include "core/FastBackwardKernels.h"

#include <cfloat>

namespace {

constexpr double kMaxWeight = double(FLT_MAX);

/// The weight limit of CLink::SetValue: above the float range the largest
/// float, below it (or NaN) the lowest.
inline double LimitWeight(double value) {
  if (value > kMaxWeight)
    return kMaxWeight;
  if (!(value >= -kMaxWeight))
    return -kMaxWeight;
  return value;
}

/// One tile of one row, scalar.
template <EBackwardRule Rule, bool Sums>
inline void WalkTileScalar(double lr, const double *e, size_t offset, SBackwardRow &row) {
  const double x = row.x;
  const double lx = lr * x;
  double *w = row.weights + offset;
  double *a = Rule == BR_STEP_WEIGHT ? nullptr : row.deltas + offset;
  double sum = Sums ? row.sum : 0.0;
  for (size_t l = 0; l < kFastLanes; ++l) {
    const double wl = w[l];
    const double dT = e[l];
    if constexpr (Sums)
      sum = sum + wl * dT;
    if constexpr (Rule == BR_SUBTRACT_GRADIENT)
      a[l] = a[l] - x * dT;
    else if constexpr (Rule == BR_ADD_SCALED_GRADIENT)
      a[l] = a[l] + lx * dT;
    else
      w[l] = LimitWeight(wl + lx * dT);
  }
  if constexpr (Sums)
    row.sum = sum;
}

typedef double V4 __attribute__((vector_size(32), aligned(8)));

/// One tile of four rows side by side: lane r of every vector belongs to
/// row r, except for the loads of one row's four neighbouring links, whose
/// products are transposed before they are summed, so each row's sum adds
/// its products in target order.
template <EBackwardRule Rule, bool Sums>
__attribute__((target("avx2"))) inline void WalkTileFourRowsAvx2(double lr, const double *e,
                                                                 size_t offset,
                                                                 SBackwardRow *rows) {
  const V4 limit = {kMaxWeight, kMaxWeight, kMaxWeight, kMaxWeight};
  V4 sums = {0.0, 0.0, 0.0, 0.0};
  if constexpr (Sums)
    sums = V4{rows[0].sum, rows[1].sum, rows[2].sum, rows[3].sum};
  V4 xs[4], lxs[4];
  double *w[4], *a[4];
  for (int r = 0; r < 4; ++r) {
    const double x = rows[r].x;
    const double lx = lr * x;
    xs[r] = V4{x, x, x, x};
    lxs[r] = V4{lx, lx, lx, lx};
    w[r] = rows[r].weights + offset;
    a[r] = Rule == BR_STEP_WEIGHT ? nullptr : rows[r].deltas + offset;
  }
  for (size_t l = 0; l < kFastLanes; l += 4) {
    const V4 dT = *reinterpret_cast<const V4 *>(e + l);
    V4 wv[4];
    for (int r = 0; r < 4; ++r)
      wv[r] = *reinterpret_cast<const V4 *>(w[r] + l);
    if constexpr (Sums) {
      V4 p[4];
      for (int r = 0; r < 4; ++r)
        p[r] = wv[r] * dT;
      const V4 t0 = __builtin_shufflevector(p[0], p[1], 0, 4, 2, 6);
      const V4 t1 = __builtin_shufflevector(p[0], p[1], 1, 5, 3, 7);
      const V4 t2 = __builtin_shufflevector(p[2], p[3], 0, 4, 2, 6);
      const V4 t3 = __builtin_shufflevector(p[2], p[3], 1, 5, 3, 7);
      sums = sums + __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
      sums = sums + __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
      sums = sums + __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
      sums = sums + __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    }
    for (int r = 0; r < 4; ++r) {
      if constexpr (Rule == BR_SUBTRACT_GRADIENT) {
        V4 *acc = reinterpret_cast<V4 *>(a[r] + l);
        *acc = *acc - xs[r] * dT;
      } else if constexpr (Rule == BR_ADD_SCALED_GRADIENT) {
        V4 *acc = reinterpret_cast<V4 *>(a[r] + l);
        *acc = *acc + lxs[r] * dT;
      } else {
        V4 v = wv[r] + lxs[r] * dT;
        v = v > limit ? limit : v;
        const auto inRange = v >= -limit;
        v = inRange ? v : -limit;
        *reinterpret_cast<V4 *>(w[r] + l) = v;
      }
    }
  }
  if constexpr (Sums)
    for (int r = 0; r < 4; ++r)
      rows[r].sum = sums[r];
}

/// Tile by tile, so that the rows of one tile are read as one stream; the
/// sums carry over from tile to tile.
template <EBackwardRule Rule, bool Sums>
__attribute__((target("avx2"))) void WalkRowsAvx2(double lr, const double *errors,
                                                  size_t firstTile, size_t endTile,
                                                  size_t stride, SBackwardRow *rows,
                                                  size_t count) {
  for (size_t t = firstTile; t < endTile; ++t) {
    const double *e = errors + t * kFastLanes;
    size_t r = 0;
    for (; r + 4 <= count; r += 4)
      WalkTileFourRowsAvx2<Rule, Sums>(lr, e, t * stride, rows + r);
    for (; r < count; ++r)
      WalkTileScalar<Rule, Sums>(lr, e, t * stride, rows[r]);
  }
}

template <EBackwardRule Rule, bool Sums>
void WalkRowsGeneric(double lr, const double *errors, size_t firstTile, size_t endTile,
                     size_t stride, SBackwardRow *rows, size_t count) {
  for (size_t t = firstTile; t < endTile; ++t)
    for (size_t r = 0; r < count; ++r)
      WalkTileScalar<Rule, Sums>(lr, errors + t * kFastLanes, t * stride, rows[r]);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool g_avx2 = HasAvx2();

template <EBackwardRule Rule, bool Sums>
void WalkRows(double lr, const double *errors, size_t firstTile, size_t endTile, size_t stride,
              SBackwardRow *rows, size_t count) {
  if constexpr (Sums)
    for (size_t r = 0; r < count; ++r)
      rows[r].sum = 0.0;
  if (g_avx2)
    WalkRowsAvx2<Rule, Sums>(lr, errors, firstTile, endTile, stride, rows, count);
  else
    WalkRowsGeneric<Rule, Sums>(lr, errors, firstTile, endTile, stride, rows, count);
}

template <EBackwardRule Rule>
void WalkRowsOf(bool sums, double lr, const double *errors, size_t firstTile, size_t endTile,
                size_t stride, SBackwardRow *rows, size_t count) {
  if (sums)
    WalkRows<Rule, true>(lr, errors, firstTile, endTile, stride, rows, count);
  else
    WalkRows<Rule, false>(lr, errors, firstTile, endTile, stride, rows, count);
}

} // namespace

void WalkBackwardRows(EBackwardRule rule, double lr, const double *errors, size_t firstTile,
                      size_t endTile, size_t tileStride, SBackwardRow *rows, size_t count,
                      bool sums) {
  switch (rule) {
  case BR_SUBTRACT_GRADIENT:
    return WalkRowsOf<BR_SUBTRACT_GRADIENT>(sums, lr, errors, firstTile, endTile, tileStride,
                                            rows, count);
  case BR_ADD_SCALED_GRADIENT:
    return WalkRowsOf<BR_ADD_SCALED_GRADIENT>(sums, lr, errors, firstTile, endTile, tileStride,
                                              rows, count);
  case BR_STEP_WEIGHT:
    return WalkRowsOf<BR_STEP_WEIGHT>(sums, lr, errors, firstTile, endTile, tileStride, rows,
                                      count);
  }
}
