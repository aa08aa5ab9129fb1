//===- FastVectorWidth.h - Which vectors the fast kernels use ----*- C++ -*-===//
//
// The kernels of the compiled think plan and of the backward walk
// (core/FastBlockKernels.h, core/FastBackwardKernels.h) come in three
// widths: the compiler's generic code, 256-bit vectors (AVX2) and 512-bit
// vectors (AVX-512F). The widest the processor has is taken at start-up.
// Every width gives the same bits: each lane rounds its product and its sum
// separately, in the same order, whatever the number of lanes side by side
// (no fused multiply-add). Tests and the benchmark narrow the width to
// compare the kernels or to time one of them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The vector width of the fast kernels.
enum EFastVectorWidth : uint8_t {
  FVW_GENERIC, ///< the compiler's code for the baseline processor
  FVW_256,     ///< 256-bit vectors (AVX2)
  FVW_512,     ///< 512-bit vectors (AVX-512F)
};

/// The widest width the processor runs.
EFastVectorWidth GetWidestFastVectorWidth();
/// The width the kernels use now (the widest unless narrowed).
EFastVectorWidth GetFastVectorWidth();
/// Makes the kernels use \p width, or the widest the processor has when
/// \p width is wider. \returns the width used before. Call it while no
/// kernel runs (between runs).
EFastVectorWidth SetFastVectorWidth(EFastVectorWidth width);
/// "generic", "256-bit" or "512-bit".
const char *GetFastVectorWidthName(EFastVectorWidth width);
/// Doubles per vector of \p width (the generic code counts as 256-bit).
inline unsigned GetFastVectorDoubles(EFastVectorWidth width) { return width == FVW_512 ? 8 : 4; }
