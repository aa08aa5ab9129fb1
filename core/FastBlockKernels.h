//===- FastBlockKernels.h - Sums of a dense tile over a block ----*- C++ -*-===//
//
// The forward kernel of the compiled think plan (core/FastLayerPlan.h) over
// a block of patterns: one dense tile holds the weights of up to kFastLanes
// target neurons that read the same sources, one row of kFastLanes weights
// per source; the kernel computes every target's input sum for every
// pattern of the block,
//
//   sum = 0.0;  sum = sum + w[k] * x[k]  for the sources k in order,
//
// each product and each sum rounded on its own, as CNeuron::CalcInput adds
// its links. The kernel runs in the vectors GetFastVectorWidth() names (see
// core/FastVectorWidth.h); every width gives the same bits.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FastBackwardKernels.h"

#include <cstddef>

/// Computes the sums of the targets (lanes) 0 .. \p lanes - 1 of one dense
/// tile for the patterns 0 .. \p stride - 1 (\p stride a multiple of 4):
/// \p weights holds \p count rows of kFastLanes weights (row k for source
/// k), \p x the sources' values by source, \p stride per source (pattern p
/// of source k at x[k * stride + p]). Target l's sum for pattern p goes to
/// out[p * kFastLanes + l]; \p out holds stride * kFastLanes values, and
/// the lanes from \p lanes on may be written with anything. Allocates
/// nothing.
void BlockTileSums(const double *weights, const double *x, size_t count, size_t stride,
                   size_t lanes, double *out);
