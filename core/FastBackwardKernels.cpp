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

template <EBackwardRule Rule>
inline void WalkRowScalar(double lr, const double *errors, size_t tiles, size_t stride,
                          SBackwardRow &row) {
  const double x = row.x;
  const double lx = lr * x;
  double sum = 0.0;
  for (size_t t = 0; t < tiles; ++t) {
    double *w = row.weights + t * stride;
    double *a = Rule == BR_STEP_WEIGHT ? nullptr : row.deltas + t * stride;
    const double *e = errors + t * kFastLanes;
    for (size_t l = 0; l < kFastLanes; ++l) {
      const double wl = w[l];
      const double dT = e[l];
      sum = sum + wl * dT;
      if constexpr (Rule == BR_SUBTRACT_GRADIENT)
        a[l] = a[l] - x * dT;
      else if constexpr (Rule == BR_ADD_SCALED_GRADIENT)
        a[l] = a[l] + lx * dT;
      else
        w[l] = LimitWeight(wl + lx * dT);
    }
  }
  row.sum = sum;
}

typedef double V4 __attribute__((vector_size(32), aligned(8)));

/// Four rows side by side: lane r of every vector belongs to row r, except
/// for the loads of one row's four neighbouring links, which are transposed
/// before their products are summed, so each row's sum adds its products
/// in target order.
template <EBackwardRule Rule>
__attribute__((target("avx2"))) void WalkFourRowsAvx2(double lr, const double *errors,
                                                      size_t tiles, size_t stride,
                                                      SBackwardRow *rows) {
  const V4 limit = {kMaxWeight, kMaxWeight, kMaxWeight, kMaxWeight};
  V4 sums = {0.0, 0.0, 0.0, 0.0};
  V4 xs[4], lxs[4];
  for (int r = 0; r < 4; ++r) {
    const double x = rows[r].x;
    const double lx = lr * x;
    xs[r] = V4{x, x, x, x};
    lxs[r] = V4{lx, lx, lx, lx};
  }
  for (size_t t = 0; t < tiles; ++t) {
    const size_t offset = t * stride;
    const double *e = errors + t * kFastLanes;
    for (size_t l = 0; l < kFastLanes; l += 4) {
      const V4 dT = *reinterpret_cast<const V4 *>(e + l);
      V4 *w[4];
      V4 p[4];
      for (int r = 0; r < 4; ++r) {
        w[r] = reinterpret_cast<V4 *>(rows[r].weights + offset + l);
        p[r] = *w[r] * dT;
      }
      const V4 t0 = __builtin_shufflevector(p[0], p[1], 0, 4, 2, 6);
      const V4 t1 = __builtin_shufflevector(p[0], p[1], 1, 5, 3, 7);
      const V4 t2 = __builtin_shufflevector(p[2], p[3], 0, 4, 2, 6);
      const V4 t3 = __builtin_shufflevector(p[2], p[3], 1, 5, 3, 7);
      sums = sums + __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
      sums = sums + __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
      sums = sums + __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
      sums = sums + __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
      for (int r = 0; r < 4; ++r) {
        if constexpr (Rule == BR_SUBTRACT_GRADIENT) {
          V4 *a = reinterpret_cast<V4 *>(rows[r].deltas + offset + l);
          *a = *a - xs[r] * dT;
        } else if constexpr (Rule == BR_ADD_SCALED_GRADIENT) {
          V4 *a = reinterpret_cast<V4 *>(rows[r].deltas + offset + l);
          *a = *a + lxs[r] * dT;
        } else {
          V4 v = *w[r] + lxs[r] * dT;
          v = v > limit ? limit : v;
          const auto inRange = v >= -limit;
          v = inRange ? v : -limit;
          *w[r] = v;
        }
      }
    }
  }
  for (int r = 0; r < 4; ++r)
    rows[r].sum = sums[r];
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool g_avx2 = HasAvx2();

template <EBackwardRule Rule>
void WalkRows(double lr, const double *errors, size_t tiles, size_t stride, SBackwardRow *rows,
              size_t count) {
  size_t r = 0;
  if (g_avx2)
    for (; r + 4 <= count; r += 4)
      WalkFourRowsAvx2<Rule>(lr, errors, tiles, stride, rows + r);
  for (; r < count; ++r)
    WalkRowScalar<Rule>(lr, errors, tiles, stride, rows[r]);
}

} // namespace

void WalkBackwardRows(EBackwardRule rule, double lr, const double *errors, size_t tiles,
                      size_t tileStride, SBackwardRow *rows, size_t count) {
  switch (rule) {
  case BR_SUBTRACT_GRADIENT:
    return WalkRows<BR_SUBTRACT_GRADIENT>(lr, errors, tiles, tileStride, rows, count);
  case BR_ADD_SCALED_GRADIENT:
    return WalkRows<BR_ADD_SCALED_GRADIENT>(lr, errors, tiles, tileStride, rows, count);
  case BR_STEP_WEIGHT:
    return WalkRows<BR_STEP_WEIGHT>(lr, errors, tiles, tileStride, rows, count);
  }
}
