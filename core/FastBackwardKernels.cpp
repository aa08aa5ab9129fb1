//===- FastBackwardKernels.cpp - Per-link loops of the backward walk ------===//

#include "core/FastBackwardKernels.h"

#include "core/FastVectorWidth.h"

#include <algorithm>
#include <cfloat>
#include <immintrin.h>

// The row loops below take groups of four rows (kFastRowGroup).
static_assert(kFastRowGroup == 4, "the kernels' row groups are four rows");

namespace {

// Held as a double so that the limits are compared in double precision, without first narrowing
// the value to float.
constexpr double kMaxWeight = double(FLT_MAX);

/// The weight limit of CLink::SetValue: above the float range the largest
/// float, below it (or NaN) the lowest.
inline double LimitWeight(double value) {
  if (value > kMaxWeight)
    return kMaxWeight;
  // Written as a negated comparison because comparisons with NaN are false: a NaN fails the test
  // above, then fails this one too and becomes the lowest float. With numbers, 1e39 becomes about
  // 3.4e38 and -1e39 about -3.4e38.
  if (!(value >= -kMaxWeight))
    return -kMaxWeight;
  return value;
}

/// One tile of one row, scalar.
template <EBackwardRule Rule, bool Sums>
inline void WalkTileScalar(double lr, const double *e, size_t offset, SBackwardRow &row) {
  const double x = row.x;
  // The product lr * x is rounded first and then multiplied by each dT. The vector loops group it
  // the same way; lr * (x * dT) could differ in the last bit.
  const double lx = lr * x;
  double *w = row.weights + offset;
  double *a = Rule == BR_STEP_WEIGHT ? nullptr : row.deltas + offset;
  // Continues from the row's sum so far instead of from zero, so calls for successive tiles form
  // one running sum. WalkRows zeroes it once before the first tile.
  double sum = Sums ? row.sum : 0.0;
  for (size_t l = 0; l < kFastLanes; ++l) {
    // The weight is read before it may be changed, so the sum uses the old value. With wl = 0.5,
    // dT = 0.2 and lx = 0.1, the sum grows by 0.1 while BR_STEP_WEIGHT stores 0.52.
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

// The reduced alignment makes the compiler use unaligned loads and stores, so a row may start at
// any double and not just at a 32-byte boundary.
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
  // Lane r takes up row r's sum from the tiles before this one, as the scalar version does.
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
    // The accumulators may be null for BR_STEP_WEIGHT, so no offset is added to the pointer under
    // that rule.
    a[r] = Rule == BR_STEP_WEIGHT ? nullptr : rows[r].deltas + offset;
  }
  for (size_t l = 0; l < kFastLanes; l += 4) {
    const V4 dT = *reinterpret_cast<const V4 *>(e + l);
    // All four rows' weights are loaded before anything is stored, so the sums below see the
    // weights as they were before the step.
    V4 wv[4];
    for (int r = 0; r < 4; ++r)
      wv[r] = *reinterpret_cast<const V4 *>(w[r] + l);
    if constexpr (Sums) {
      V4 p[4];
      for (int r = 0; r < 4; ++r)
        p[r] = wv[r] * dT;
      // First half of a 4 by 4 transpose. p[r] holds row r's products for targets l to l + 3; t0
      // pairs rows 0 and 1 for targets l and l + 2, t1 the same rows for l + 1 and l + 3, and t2
      // and t3 do this for rows 2 and 3.
      const V4 t0 = __builtin_shufflevector(p[0], p[1], 0, 4, 2, 6);
      const V4 t1 = __builtin_shufflevector(p[0], p[1], 1, 5, 3, 7);
      const V4 t2 = __builtin_shufflevector(p[2], p[3], 0, 4, 2, 6);
      const V4 t3 = __builtin_shufflevector(p[2], p[3], 1, 5, 3, 7);
      // Each shuffle yields one target's products for rows 0 to 3, here p[0][0], p[1][0], p[2][0],
      // p[3][0], and the next lines follow with targets l + 1, l + 2 and l + 3. The four additions
      // must stay separate and in this order: floating-point addition is not associative, so
      // adding the products pairwise first could round differently from the scalar loop.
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
        // LimitWeight in two instructions: min(limit, v) is v > limit ?
        // limit : v (a NaN v stays), max(v, -limit) is v > -limit ? v :
        // -limit (a NaN becomes -limit; v == -limit is -limit either way).
        const __m256d v = __m256d(wv[r] + lxs[r] * dT);
        // The operand order carries the NaN handling: with the operands of the min swapped, a NaN
        // would become the largest float instead of the lowest.
        const __m256d cut = _mm256_max_pd(_mm256_min_pd(__m256d(limit), v), __m256d(-limit));
        *reinterpret_cast<V4 *>(w[r] + l) = V4(cut);
      }
    }
  }
  // Handed back to the rows so that the next tile goes on from here.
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
    // Full groups of four go through the vector code and the rest row by row; with count = 6, rows
    // 0 to 3 run together and rows 4 and 5 singly. Both do the same operations in the same order,
    // so a row's result does not depend on which path it takes.
    size_t r = 0;
    for (; r + 4 <= count; r += 4)
      WalkTileFourRowsAvx2<Rule, Sums>(lr, e, t * stride, rows + r);
    for (; r < count; ++r)
      WalkTileScalar<Rule, Sums>(lr, e, t * stride, rows[r]);
  }
}

// Fallback for processors without AVX2. It visits tiles and rows in the same nesting as the vector
// version, and each row still meets its targets in ascending order.
template <EBackwardRule Rule, bool Sums>
void WalkRowsGeneric(double lr, const double *errors, size_t firstTile, size_t endTile,
                     size_t stride, SBackwardRow *rows, size_t count) {
  for (size_t t = firstTile; t < endTile; ++t)
    for (size_t r = 0; r < count; ++r)
      WalkTileScalar<Rule, Sums>(lr, errors + t * kFastLanes, t * stride, rows[r]);
}

bool HasAvx2() {
  // The check runs while globals are being initialized, possibly before the compiler's runtime has
  // filled in its processor data, so that data is set up explicitly first.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Determined once at startup. Until this initializer has run the value is false, so an earlier
// call from another global's initializer would take the generic path and get the same results.
const bool g_avx2 = HasAvx2();

template <EBackwardRule Rule, bool Sums>
void WalkRows(double lr, const double *errors, size_t firstTile, size_t endTile, size_t stride,
              SBackwardRow *rows, size_t count) {
  // The tile kernels only add to the sums, so they are cleared here, once for the whole walk.
  // Clearing them inside the tile loop would keep just the last tile's share.
  if constexpr (Sums)
    for (size_t r = 0; r < count; ++r)
      rows[r].sum = 0.0;
  if (g_avx2)
    WalkRowsAvx2<Rule, Sums>(lr, errors, firstTile, endTile, stride, rows, count);
  else
    WalkRowsGeneric<Rule, Sums>(lr, errors, firstTile, endTile, stride, rows, count);
}

// Turns the run-time flag into a template argument, so the loops over links contain no test of it.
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
  // Picks the instantiation for the rule once per call. A new rule needs a case here as well as a
  // branch in both the scalar and the AVX2 tile kernels.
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

//===----------------------------------------------------------------------===//
// Over a pattern block
//===----------------------------------------------------------------------===//
//
// The block kernels come in the vector widths of core/FastVectorWidth.h.
// This file is compiled without contraction of products and sums
// (-ffp-contract=off, see CMakeLists.txt): the 512-bit code may use the
// processor's fused multiply-add, which would round only once.

namespace {

/// The vector of N doubles, loaded and stored at any double's address.
template <int N> struct SVector;
template <> struct SVector<4> {
  typedef double T __attribute__((vector_size(32), aligned(8)));
};
template <> struct SVector<8> {
  typedef double T __attribute__((vector_size(64), aligned(8)));
};

/// Up to four rows' sums for the patterns p0 .. p0 + N * Vectors - 1: each
/// accumulator lane adds one row's products for one pattern in target order.
template <int N, int Rows, int Vectors>
__attribute__((always_inline)) inline void BlockSumsOfRows(const double *errors, size_t members,
                                                           size_t stride, size_t tileStride,
                                                           const SBlockRow *rows, size_t p0) {
  // Vector lanes stand for patterns here, not for rows or targets as in the tile walk. Each lane
  // is therefore an independent running sum, and no transpose is needed to keep the target order.
  typedef typename SVector<N>::T V;
  V acc[Rows][Vectors];
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v)
      acc[r][v] = V{};
  for (size_t q = 0, t = 0; t < members; ++q) {
    // The last tile may be partly filled, and its padding lanes are left out. With members = 40,
    // tile 0 supplies 32 targets and tile 1 supplies 8, while t runs on from 0 to 39.
    const size_t lanes = std::min(kFastLanes, members - t);
    for (size_t l = 0; l < lanes; ++l, ++t) {
      // The errors lie target by target, so one target's values for neighbouring patterns are
      // contiguous and can be loaded as a vector.
      const double *e = errors + t * stride + p0;
      V ev[Vectors];
#pragma GCC unroll 16
      for (int v = 0; v < Vectors; ++v)
        ev[v] = *reinterpret_cast<const V *>(e + N * v);
#pragma GCC unroll 16
      for (int r = 0; r < Rows; ++r) {
        // Subtracting a zero vector spreads the scalar over all lanes. Subtraction keeps the value
        // exactly, even -0.0, whereas adding +0.0 would turn -0.0 into +0.0.
        const V wv = rows[r].weights[q * tileStride + l] - V{};
#pragma GCC unroll 16
        for (int v = 0; v < Vectors; ++v)
          acc[r][v] = acc[r][v] + wv * ev[v];
      }
    }
  }
#pragma GCC unroll 16
  // The sums are stored once, after the last target, and overwrite what was there; with no members
  // they become 0.0.
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v)
      *reinterpret_cast<V *>(rows[r].sums + p0 + N * v) = acc[r][v];
}

/// The sums of \p Rows rows for every pattern: N * 2 patterns at a time,
/// then what is left in vectors of N and of 4.
template <int N, int Rows>
__attribute__((always_inline)) inline void BlockSumsOfGroup(const double *errors, size_t members,
                                                            size_t stride, size_t tileStride,
                                                            const SBlockRow *rows) {
  // For N = 8 and stride = 28, patterns 0 to 15 go in one pair of vectors, 16 to 23 in a single
  // vector and 24 to 27 in a vector of four.
  size_t p = 0;
  for (; p + 2 * N <= stride; p += 2 * N)
    BlockSumsOfRows<N, Rows, 2>(errors, members, stride, tileStride, rows, p);
  for (; p + N <= stride; p += N)
    BlockSumsOfRows<N, Rows, 1>(errors, members, stride, tileStride, rows, p);
  // Relies on stride being a multiple of 4. Otherwise the last load would run into the next
  // target's errors, and the last store past the row's sums.
  for (; p < stride; p += 4)
    BlockSumsOfRows<4, Rows, 1>(errors, members, stride, tileStride, rows, p);
}

template <int N>
__attribute__((always_inline)) inline void BlockSumsBody(const double *errors, size_t members,
                                                         size_t stride, size_t tileStride,
                                                         const SBlockRow *rows, size_t count) {
  // Four rows share each load of the error vectors; the one to three rows left over repeat the
  // pass over the errors singly.
  size_t r = 0;
  for (; r + 4 <= count; r += 4)
    BlockSumsOfGroup<N, 4>(errors, members, stride, tileStride, rows + r);
  for (; r < count; ++r)
    BlockSumsOfGroup<N, 1>(errors, members, stride, tileStride, rows + r);
}

/// Up to four rows' changes of N * Vectors neighbouring links: the
/// accumulators stay in registers while the patterns are added in order.
template <EBackwardRule Rule, int N, int Rows, int Vectors>
__attribute__((always_inline)) inline void BlockChangesOfRows(const double *errors, size_t taken,
                                                              size_t lanes, size_t offset,
                                                              size_t target,
                                                              const SBlockRow *rows) {
  typedef typename SVector<N>::T V;
  // The accumulators start from the stored deltas, so the changes add to what earlier calls left
  // there.
  V acc[Rows][Vectors];
#pragma GCC unroll 16
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v)
      acc[r][v] = *reinterpret_cast<const V *>(rows[r].deltas + offset + N * v);
  // Here the errors lie pattern by pattern, unlike in the sums kernel: target selects the lanes
  // within a pattern, and each step of lanes moves to the same targets of the next taken pattern.
  const double *e = errors + target;
  for (size_t j = 0; j < taken; ++j, e += lanes) {
    V ev[Vectors];
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v)
      ev[v] = *reinterpret_cast<const V *>(e + N * v);
#pragma GCC unroll 16
    for (int r = 0; r < Rows; ++r) {
      // The factor is spread over the lanes by the same zero subtraction as in the sums kernel.
      // For BR_ADD_SCALED_GRADIENT it already contains lr, which keeps the grouping (lr * x) * dT.
      const V fv = rows[r].factors[j] - V{};
#pragma GCC unroll 16
      for (int v = 0; v < Vectors; ++v) {
        if constexpr (Rule == BR_SUBTRACT_GRADIENT)
          acc[r][v] = acc[r][v] - fv * ev[v];
        else
          acc[r][v] = acc[r][v] + fv * ev[v];
      }
    }
  }
#pragma GCC unroll 16
  // Written back only after all taken patterns are added; with taken = 0 the deltas are stored
  // unchanged.
  for (int r = 0; r < Rows; ++r)
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; ++v)
      *reinterpret_cast<V *>(rows[r].deltas + offset + N * v) = acc[r][v];
}

/// Every tile of \p Rows rows, N * Vectors lanes at a time.
template <EBackwardRule Rule, int N, int Rows, int Vectors>
__attribute__((always_inline)) inline void BlockChangesOfGroup(const double *errors, size_t taken,
                                                               size_t tiles, size_t tileStride,
                                                               const SBlockRow *rows) {
  // The distance between two patterns' errors, counting the padding lanes of the last tile.
  const size_t lanes = tiles * kFastLanes;
  // Links and errors use different offsets because a row's tiles lie tileStride apart while the
  // errors of a pattern are packed. For q = 1 and g = 8, the deltas start at tileStride + 8 and
  // the errors at 40. N * Vectors must divide kFastLanes, or the last step would reach beyond the
  // tile.
  for (size_t q = 0; q < tiles; ++q)
    for (size_t g = 0; g < kFastLanes; g += N * Vectors)
      BlockChangesOfRows<Rule, N, Rows, Vectors>(errors, taken, lanes, q * tileStride + g,
                                                 q * kFastLanes + g, rows);
}

/// Rows four at a time: 8 lanes at a time in 256-bit vectors, a whole tile
/// in 512-bit ones.
template <EBackwardRule Rule, int N>
__attribute__((always_inline)) inline void BlockChangesBody(const double *errors, size_t taken,
                                                            size_t tiles, size_t tileStride,
                                                            const SBlockRow *rows, size_t count) {
  // Four rows then need 16 accumulators with 512-bit vectors, which have 32 registers, and 8 with
  // 256-bit vectors, which have 16. That leaves room for the error vectors and factors.
  constexpr int kVectors = N == 8 ? 4 : 2;
  size_t r = 0;
  for (; r + 4 <= count; r += 4)
    BlockChangesOfGroup<Rule, N, 4, kVectors>(errors, taken, tiles, tileStride, rows + r);
  for (; r < count; ++r)
    BlockChangesOfGroup<Rule, N, 1, kVectors>(errors, taken, tiles, tileStride, rows + r);
}

// The shared body has no target attribute of its own; being always inlined, it is compiled with
// the instruction set of the function around it. This one may run only on a processor with
// AVX-512F, which the dispatching switch has to establish first.
__attribute__((target("avx512f"))) void BlockRowSumsAvx512(const double *errors, size_t members,
                                                           size_t stride, size_t tileStride,
                                                           const SBlockRow *rows, size_t count) {
  BlockSumsBody<8>(errors, members, stride, tileStride, rows, count);
}

__attribute__((target("avx2"))) void BlockRowSumsAvx2(const double *errors, size_t members,
                                                      size_t stride, size_t tileStride,
                                                      const SBlockRow *rows, size_t count) {
  BlockSumsBody<4>(errors, members, stride, tileStride, rows, count);
}

// Without a target attribute the compiler breaks the vectors of four doubles into whatever the
// build's base instruction set offers, so this version runs everywhere the program does.
void BlockRowSumsGeneric(const double *errors, size_t members, size_t stride, size_t tileStride,
                         const SBlockRow *rows, size_t count) {
  BlockSumsBody<4>(errors, members, stride, tileStride, rows, count);
}

template <EBackwardRule Rule>
__attribute__((target("avx512f"))) void BlockRowChangesAvx512(const double *errors, size_t taken,
                                                              size_t tiles, size_t tileStride,
                                                              const SBlockRow *rows,
                                                              size_t count) {
  BlockChangesBody<Rule, 8>(errors, taken, tiles, tileStride, rows, count);
}

template <EBackwardRule Rule>
__attribute__((target("avx2"))) void BlockRowChangesAvx2(const double *errors, size_t taken,
                                                         size_t tiles, size_t tileStride,
                                                         const SBlockRow *rows, size_t count) {
  BlockChangesBody<Rule, 4>(errors, taken, tiles, tileStride, rows, count);
}

template <EBackwardRule Rule>
void BlockRowChangesGeneric(const double *errors, size_t taken, size_t tiles, size_t tileStride,
                            const SBlockRow *rows, size_t count) {
  BlockChangesBody<Rule, 4>(errors, taken, tiles, tileStride, rows, count);
}

template <EBackwardRule Rule>
void BlockRowChangesOf(const double *errors, size_t taken, size_t tiles, size_t tileStride,
                       const SBlockRow *rows, size_t count) {
  // The width decides how many links are handled at once, not the order in which patterns are
  // added to a link, so the cases give equal results.
  switch (GetFastVectorWidth()) {
  case FVW_512:
    return BlockRowChangesAvx512<Rule>(errors, taken, tiles, tileStride, rows, count);
  case FVW_256:
    return BlockRowChangesAvx2<Rule>(errors, taken, tiles, tileStride, rows, count);
  case FVW_GENERIC:
    return BlockRowChangesGeneric<Rule>(errors, taken, tiles, tileStride, rows, count);
  }
}

} // namespace

void WalkBlockRowSums(const double *errors, size_t members, size_t stride, size_t tileStride,
                      const SBlockRow *rows, size_t count) {
  // Selected by the shared width setting and not by g_avx2, which governs the tile walk and the
  // batch commits.
  switch (GetFastVectorWidth()) {
  case FVW_512:
    return BlockRowSumsAvx512(errors, members, stride, tileStride, rows, count);
  case FVW_256:
    return BlockRowSumsAvx2(errors, members, stride, tileStride, rows, count);
  case FVW_GENERIC:
    return BlockRowSumsGeneric(errors, members, stride, tileStride, rows, count);
  }
}

void WalkBlockRowChanges(EBackwardRule rule, const double *errors, size_t taken, size_t tiles,
                         size_t tileStride, const SBlockRow *rows, size_t count) {
  // The rule is resolved here, before the width, so each kernel is compiled for one fixed sign of
  // the change.
  if (rule == BR_SUBTRACT_GRADIENT)
    BlockRowChangesOf<BR_SUBTRACT_GRADIENT>(errors, taken, tiles, tileStride, rows, count);
  else
    BlockRowChangesOf<BR_ADD_SCALED_GRADIENT>(errors, taken, tiles, tileStride, rows, count);
}

//===----------------------------------------------------------------------===//
// Batch commits over copies
//===----------------------------------------------------------------------===//

namespace {

__attribute__((target("avx2"))) void AddAndClearAvx2(double *sums, double *values, size_t count) {
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    *reinterpret_cast<V4 *>(sums + i) =
        *reinterpret_cast<const V4 *>(sums + i) + *reinterpret_cast<const V4 *>(values + i);
    *reinterpret_cast<V4 *>(values + i) = V4{0.0, 0.0, 0.0, 0.0};
  }
  // Handles the last one to three elements; with count = 10 the vector loop covers 0 to 7 and this
  // loop 8 and 9.
  for (; i < count; ++i) {
    sums[i] = sums[i] + values[i];
    values[i] = 0.0;
  }
}

__attribute__((target("avx2"))) void ChangeWeightsTowardAvx2(double *weights,
                                                             const double *targets, size_t count) {
  const V4 high = {kMaxWeight, kMaxWeight, kMaxWeight, kMaxWeight};
  const V4 low = -high;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const V4 w = *reinterpret_cast<const V4 *>(weights + i);
    // The difference is added back to w rather than storing the target directly, because rounding
    // can make the two differ: with w = 1e16 and a target of 1, the difference rounds to -1e16 and
    // the result is 0. The scalar loops evaluate the same expression.
    V4 b = w + (*reinterpret_cast<const V4 *>(targets + i) - w);
    // LimitWeight: NaN and what lies below the range first, then above.
    b = b >= low ? b : low;
    // A NaN has already been replaced by the lowest float, so a plain comparison is enough for the
    // upper limit.
    b = b > high ? high : b;
    *reinterpret_cast<V4 *>(weights + i) = b;
  }
  // The remaining elements use the scalar limit, which treats NaN and both ends of the range as
  // the vector code does.
  for (; i < count; ++i)
    weights[i] = LimitWeight(weights[i] + (targets[i] - weights[i]));
}

} // namespace

void AddAndClear(double *sums, double *values, size_t count) {
  // The vector and scalar paths perform the same single addition per element, so the choice
  // affects speed but not the sums.
  if (g_avx2) {
    AddAndClearAvx2(sums, values, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    sums[i] = sums[i] + values[i];
    values[i] = 0.0;
  }
}

void ChangeWeightsToward(double *weights, const double *targets, size_t count) {
  if (g_avx2) {
    ChangeWeightsTowardAvx2(weights, targets, count);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    weights[i] = LimitWeight(weights[i] + (targets[i] - weights[i]));
}
