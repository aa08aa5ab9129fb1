//===- FastVectorWidth.cpp - Which vectors the fast kernels use ------------===//

#include "core/FastVectorWidth.h"

#include <algorithm>
#include <atomic>

namespace {

EFastVectorWidth DetectWidest() {
  __builtin_cpu_init();
  // The widest set is tested first because a processor with AVX-512F also reports AVX2.
  if (__builtin_cpu_supports("avx512f"))
    return FVW_512;
  if (__builtin_cpu_supports("avx2"))
    return FVW_256;
  return FVW_GENERIC;
}

const EFastVectorWidth g_widest = DetectWidest();
// Must stay below g_widest: initialization within a file runs in order of definition, and this
// copies that result.
std::atomic<EFastVectorWidth> g_width{g_widest};

} // namespace

EFastVectorWidth GetWidestFastVectorWidth() { return g_widest; }

EFastVectorWidth GetFastVectorWidth() { return g_width.load(std::memory_order_relaxed); }

EFastVectorWidth SetFastVectorWidth(EFastVectorWidth width) {
  // The clamp relies on the enumerators rising with width: on an AVX2 processor, asking for
  // FVW_512 stores FVW_256.
  return g_width.exchange(std::min(width, g_widest), std::memory_order_relaxed);
}

const char *GetFastVectorWidthName(EFastVectorWidth width) {
  switch (width) {
  case FVW_GENERIC:
    return "generic";
  case FVW_256:
    return "256-bit";
  case FVW_512:
    return "512-bit";
  }
  return "generic";
}
