//===- FastBackwardKernels.h - Per-link loops of the backward walk -*- C++ -*-===//
//
// The per-link part of the gradient teachers' backward walk over the dense
// tiles of a compiled think plan (core/FastLayerPlan.h). A row is one source
// neuron's links into one dense block: one weight per target, stored in
// tiles of kFastLanes targets, a tile's row of weights contiguous and the
// same row of the next tile tileStride doubles further on.
//
// For each link, in target order, with w the weight before any change, dT
// the target's error term and x the source's value (a NaN already counted
// as 0), a row computes
//
//   sum = sum + w * dT                  (sum starts at 0.0)
//
// and changes the link by its rule:
//
//   BR_SUBTRACT_GRADIENT:   acc = acc - x * dT
//   BR_ADD_SCALED_GRADIENT: acc = acc + (lr * x) * dT
//   BR_STEP_WEIGHT:         w   = w + (lr * x) * dT, limited to the float
//                                 range (a NaN becomes the lowest float)
//
// These are the teachers' expressions for a target that sums its inputs
// (whose input-function derivative is exactly 1), evaluated in the same
// order, so the results agree bit for bit with the teachers' own walk. Four
// rows run side by side on AVX2 machines; every lane does the scalar
// operations of its own row.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

/// Targets per dense tile of a compiled plan.
inline constexpr size_t kFastLanes = 32;
/// Rows the backward kernels take at once: a walk's shares and pieces of
/// rows are cut at multiples of it (the grouping changes speed, not results).
inline constexpr size_t kFastRowGroup = 4;

/// How the backward walk changes each link it walks (see the file comment).
enum EBackwardRule : uint8_t {
  BR_SUBTRACT_GRADIENT,   ///< RPROP: the gradient goes into the accumulator
  BR_ADD_SCALED_GRADIENT, ///< batch back-propagation
  BR_STEP_WEIGHT,         ///< online back-propagation: the weight changes
};

/// One source's links into one dense block.
struct SBackwardRow {
  double *weights;    ///< the row in the block's first tile
  double *deltas;     ///< the accumulators, laid out as the weights; null for BR_STEP_WEIGHT
  double x;           ///< the source's value (not NaN)
  double sum = 0.0;   ///< out: the sum of w * dT (walks with sums only)
};

/// Walks tiles \p firstTile up to \p endTile of \p count rows of one block
/// with rule \p rule and learning rate \p lr: \p errors holds the targets'
/// error terms, kFastLanes per tile from tile 0 on (padding lanes 0),
/// \p tileStride is the distance between a row's weights in two neighbouring
/// tiles. With \p sums the walk must cover all tiles and sets each row's sum;
/// without, the rows' sums are not touched, so that several threads may walk
/// different tiles of the same rows. Allocates nothing.
void WalkBackwardRows(EBackwardRule rule, double lr, const double *errors, size_t firstTile,
                      size_t endTile, size_t tileStride, SBackwardRow *rows, size_t count,
                      bool sums);

//--- Over a pattern block ------------------------------------------------------

/// One source's links into one dense block, walked over a block of patterns.
struct SBlockRow {
  const double *weights; ///< the row in the block's first tile
  double *deltas;        ///< the accumulators, laid out as the weights
  /// Per taken pattern, in order: the factor of the pattern's change of
  /// every link of the row (x for BR_SUBTRACT_GRADIENT, lr * x for
  /// BR_ADD_SCALED_GRADIENT, x the source's value with a NaN counted as 0).
  const double *factors;
  double *sums; ///< out: per pattern, the sum of w * dT over the targets
};

/// For each of \p count rows and each pattern p < \p stride (a multiple of
/// 4) sets sums[p] to the sum of w * dT over the targets 0 .. \p members - 1
/// in target order (starting at 0.0), where \p errors holds each target's
/// error terms for the patterns, \p stride per target, and target t's weight
/// is row t % kFastLanes of tile t / kFastLanes. Allocates nothing.
void WalkBlockRowSums(const double *errors, size_t members, size_t stride, size_t tileStride,
                      const SBlockRow *rows, size_t count);

/// Changes every link of tiles 0 .. \p tiles - 1 (padding lanes included) of
/// \p count rows by the rule \p rule (BR_SUBTRACT_GRADIENT: acc = acc - f * dT,
/// BR_ADD_SCALED_GRADIENT: acc = acc + f * dT) for the \p taken patterns in
/// order, where \p errors holds the targets' error terms of taken pattern j
/// from j * tiles * kFastLanes on, by tile and lane, and f is the row's factor
/// of the pattern. Not for BR_STEP_WEIGHT. Allocates nothing.
void WalkBlockRowChanges(EBackwardRule rule, const double *errors, size_t taken, size_t tiles,
                         size_t tileStride, const SBlockRow *rows, size_t count);

/// Batch commits over copies of a net (CFastLayerPlan::CommitWalkedShare),
/// element by element, in the widest vectors the processor has:
/// sums[i] = sums[i] + values[i], then values[i] = 0.
void AddAndClear(double *sums, double *values, size_t count);
/// weights[i] changed by (targets[i] - weights[i]) and limited as
/// CLink::ChangeWeight does: the sum above the float range becomes the
/// largest float, below it (or NaN) the lowest.
void ChangeWeightsToward(double *weights, const double *targets, size_t count);
