//===- FastBlockKernels.cpp - Sums of a dense tile over a block ------------===//
//
// The sums are computed for a few patterns and up to a tile's lanes at a
// time, the accumulators held in registers: each source row adds one
// product per lane and pattern. The sources are taken in runs of
// kSourcesPerRun, each run for every pattern group before the next run, so
// that a run's weights and values are read from the first-level cache;
// between runs the partial sums wait in \p out. Storing and loading a
// partial sum does not change it, so every sum still adds its products in
// source order.
//
// This file is compiled without contraction of products and sums
// (-ffp-contract=off, see CMakeLists.txt): the 512-bit code may use the
// processor's fused multiply-add, which would round only once.
//
//===----------------------------------------------------------------------===//

#include "core/FastBlockKernels.h"

#include "core/FastVectorWidth.h"

#include <algorithm>

namespace {

constexpr size_t kLanes = kFastLanes;
/// Sources per run: the run's weights (a tile's row is 256 bytes) and its
/// values for the block stay in the first-level cache.
constexpr size_t kSourcesPerRun = 64;
/// Patterns per group: four patterns of every lane vector side by side.
constexpr int kGroupPatterns = 4;

/// The vector of N doubles, loaded and stored at any double's address.
template <int N> struct SVector;
template <> struct SVector<4> {
  typedef double T __attribute__((vector_size(32), aligned(8)));
};
template <> struct SVector<8> {
  typedef double T __attribute__((vector_size(64), aligned(8)));
};

/// Sources \p k0 .. \p k1 - 1 of the patterns \p p .. \p p + 3 of the
/// lanes 0 .. Vectors * N - 1 (N doubles per vector), starting from 0 (k0 == 0) or
/// from the partial sums in \p out.
template <int N, int Vectors>
__attribute__((always_inline)) inline void SumGroup(const double *weights, const double *x,
                                                    size_t k0, size_t k1, size_t stride,
                                                    size_t p, double *out) {
  typedef typename SVector<N>::T V;
  V a[kGroupPatterns][Vectors];
  double *o = out + p * kLanes;
#pragma GCC unroll 16
  for (int q = 0; q < kGroupPatterns; ++q)
#pragma GCC unroll 16
    for (int j = 0; j < Vectors; ++j)
      a[q][j] = k0 == 0 ? V{} : *reinterpret_cast<const V *>(o + q * kLanes + j * N);
  const double *w = weights + k0 * kLanes;
  const double *v = x + k0 * stride + p;
  for (size_t k = k0; k < k1; ++k, w += kLanes, v += stride) {
    V wv[Vectors];
#pragma GCC unroll 16
    for (int j = 0; j < Vectors; ++j)
      wv[j] = *reinterpret_cast<const V *>(w + j * N);
#pragma GCC unroll 16
    for (int q = 0; q < kGroupPatterns; ++q) {
      const V s = v[q] - V{};
#pragma GCC unroll 16
      for (int j = 0; j < Vectors; ++j)
        a[q][j] += wv[j] * s;
    }
  }
#pragma GCC unroll 16
  for (int q = 0; q < kGroupPatterns; ++q)
#pragma GCC unroll 16
    for (int j = 0; j < Vectors; ++j)
      *reinterpret_cast<V *>(o + q * kLanes + j * N) = a[q][j];
}

/// The whole tile in runs of sources, Vectors vectors of N lanes at a
/// time from lane \p lane0 on.
template <int N, int Vectors>
__attribute__((always_inline)) inline void SumTile(const double *weights, const double *x,
                                                   size_t count, size_t stride, size_t lane0,
                                                   double *out) {
  for (size_t k0 = 0; k0 < count || k0 == 0; k0 += kSourcesPerRun) {
    const size_t k1 = std::min(count, k0 + kSourcesPerRun);
    for (size_t p = 0; p < stride; p += kGroupPatterns)
      SumGroup<N, Vectors>(weights + lane0, x, k0, k1, stride, p, out + lane0);
  }
}

/// 256-bit vectors (and the generic code): eight lanes at a time.
__attribute__((always_inline)) inline void SumsBy8(const double *weights, const double *x,
                                                   size_t count, size_t stride, size_t lanes,
                                                   double *out) {
  for (size_t lane0 = 0; lane0 < lanes; lane0 += 8)
    SumTile<4, 2>(weights, x, count, stride, lane0, out);
}

__attribute__((target("avx2"))) void SumsAvx2(const double *weights, const double *x,
                                              size_t count, size_t stride, size_t lanes,
                                              double *out) {
  SumsBy8(weights, x, count, stride, lanes, out);
}

void SumsGeneric(const double *weights, const double *x, size_t count, size_t stride,
                 size_t lanes, double *out) {
  SumsBy8(weights, x, count, stride, lanes, out);
}

/// 512-bit vectors: every used lane vector of the tile at once.
__attribute__((target("avx512f"))) void SumsAvx512(const double *weights, const double *x,
                                                   size_t count, size_t stride, size_t lanes,
                                                   double *out) {
  switch ((lanes + 7) / 8) {
  case 1:
    return SumTile<8, 1>(weights, x, count, stride, 0, out);
  case 2:
    return SumTile<8, 2>(weights, x, count, stride, 0, out);
  case 3:
    return SumTile<8, 3>(weights, x, count, stride, 0, out);
  default:
    return SumTile<8, 4>(weights, x, count, stride, 0, out);
  }
}

} // namespace

void BlockTileSums(const double *weights, const double *x, size_t count, size_t stride,
                   size_t lanes, double *out) {
  lanes = std::min(lanes, kLanes);
  switch (GetFastVectorWidth()) {
  case FVW_512:
    return SumsAvx512(weights, x, count, stride, lanes, out);
  case FVW_256:
    return SumsAvx2(weights, x, count, stride, lanes, out);
  case FVW_GENERIC:
    return SumsGeneric(weights, x, count, stride, lanes, out);
  }
}
