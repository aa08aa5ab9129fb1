//===- FastGivenKernels.cpp - Values given to a neuron over a block --------===//
//
// Each step of a pattern's value is a comparison and a selection of bits, in
// vectors of N doubles: a kept value is and-ed with a mask of ones, a
// dropped one becomes +0.0 as KeepOrZero makes it. The patterns after the
// last whole vector go through the same code one at a time.
//
//===----------------------------------------------------------------------===//

#include "core/FastGivenKernels.h"

#include "core/FastVectorWidth.h"

#include <bit>
#include <cstdint>

namespace {

/// N doubles and the N 64-bit masks of a comparison between them.
template <int N> struct SVectors {
  typedef double V __attribute__((vector_size(N * 8), aligned(8)));
  typedef int64_t M __attribute__((vector_size(N * 8), aligned(8)));
};

template <int N>
__attribute__((always_inline)) inline void GivenValues(const SGivenRule &rule,
                                                       const double *values, size_t step,
                                                       double *acts, double *outs) {
  typedef typename SVectors<N>::V V;
  typedef typename SVectors<N>::M M;
  const M noSign = M{} + INT64_MAX;
  // Values a step apart go into the vector one by one (in registers: a
  // vector read of values just stored one by one would wait for them).
  V x;
  if (step == 1) {
    x = *reinterpret_cast<const V *>(values);
  } else {
#pragma GCC unroll 8
    for (int l = 0; l < N; ++l)
      x[l] = values[size_t(l) * step];
  }
  // FlushTiny: a value within -kFltMin..kFltMin counts as 0 (NaN stays).
  const V magnitude = reinterpret_cast<V>(reinterpret_cast<M>(x) & noSign);
  V act = reinterpret_cast<V>(reinterpret_cast<M>(x) & ~M(magnitude <= kFltMin));
  // ApplyActivationClamp.
  if (rule.clamp.kind != SActivationClamp::AC_NONE) {
    const V low = V{} + rule.clamp.low;
    act = act >= low ? act : low; // also NaN
    if (rule.clamp.kind == SActivationClamp::AC_RANGE) {
      const V high = V{} + rule.clamp.high;
      act = act > high ? high : act;
    }
  }
  // FlushTinyOrNaN.
  const V clamped = reinterpret_cast<V>(reinterpret_cast<M>(act) & noSign);
  act = reinterpret_cast<V>(reinterpret_cast<M>(act) & M(clamped > kFltMin));
  const V fired = rule.fired == SGivenRule::GF_ONE   ? V{} + 1.0
                  : rule.fired == SGivenRule::GF_ACT ? act
                                                     : V{};
  const M fires = act >= rule.fireThreshold;
  *reinterpret_cast<V *>(acts) = act;
  *reinterpret_cast<V *>(outs) = reinterpret_cast<V>(reinterpret_cast<M>(fired) & fires);
}

template <int N>
__attribute__((always_inline)) inline void GivenBlock(const SGivenRule &rule, const double *values,
                                                      size_t step, size_t patterns, double *acts,
                                                      double *outs) {
  size_t p = 0;
  for (; p + N <= patterns; p += N)
    GivenValues<N>(rule, values + p * step, step, acts + p, outs + p);
  for (; p < patterns; ++p)
    GivenValues<1>(rule, values + p * step, step, acts + p, outs + p);
}

__attribute__((target("avx512f"))) void GivenAvx512(const SGivenRule &rule, const double *values,
                                                    size_t step, size_t patterns, double *acts,
                                                    double *outs) {
  GivenBlock<8>(rule, values, step, patterns, acts, outs);
}

__attribute__((target("avx2"))) void GivenAvx2(const SGivenRule &rule, const double *values,
                                               size_t step, size_t patterns, double *acts,
                                               double *outs) {
  GivenBlock<4>(rule, values, step, patterns, acts, outs);
}

void GivenGeneric(const SGivenRule &rule, const double *values, size_t step, size_t patterns,
                  double *acts, double *outs) {
  GivenBlock<2>(rule, values, step, patterns, acts, outs);
}

} // namespace

void BlockGivenValues(const SGivenRule &rule, const double *values, size_t step, size_t patterns,
                      double *acts, double *outs) {
  switch (GetFastVectorWidth()) {
  case FVW_512:
    return GivenAvx512(rule, values, step, patterns, acts, outs);
  case FVW_256:
    return GivenAvx2(rule, values, step, patterns, acts, outs);
  case FVW_GENERIC:
    return GivenGeneric(rule, values, step, patterns, acts, outs);
  }
}
