//===- FastGivenKernels.h - Values given to a neuron over a block -*- C++ -*-===//
//
// The vector kernel of the compiled think plan (core/FastLayerPlan.h) for a
// neuron whose value is given for every pattern of a block, as an input
// neuron's values come from a lesson: each pattern's activation and output
// follow from its value alone,
//
//   act = FlushTinyOrNaN(ApplyActivationClamp(clamp, FlushTiny(value)))
//   out = act >= fire threshold ? fired : 0
//
// with fired 1, act or 0 by the neuron's output fire level. The kernel only
// compares and selects, so every vector width gives the bits of
// ExternalActivation and CNeuron::CalcOutput (core/NeuronCompute.h).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronCompute.h"

#include <cstddef>

/// What a neuron set from outside makes of a pattern's value (without a
/// normalization of the value).
struct SGivenRule {
  /// The output of a pattern whose activation reaches the fire threshold.
  enum EFired : uint8_t { GF_ONE, GF_ACT, GF_ZERO };
  SActivationClamp clamp;
  double fireThreshold = 0.0;
  EFired fired = GF_ZERO;
};

/// The activations and outputs of the patterns 0 .. \p patterns - 1 whose
/// values \p values holds \p step values apart (pattern p's value at
/// values[p * step]): acts[p] and outs[p] as the file comment says.
/// Allocates nothing.
void BlockGivenValues(const SGivenRule &rule, const double *values, size_t step, size_t patterns,
                      double *acts, double *outs);
