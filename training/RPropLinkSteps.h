//===- RPropLinkSteps.h - The RPROP step of a plan's walked links -*- C++ -*-===//
//
// The batch step of the RPROP teachers over the links a compiled think plan
// keeps for them (SWalkedLinks, core/FastLayerPlan.h), in vectors where the
// processor has them. Every lane takes one link's step with the operations
// of kv_rprop::WeightStepOf moving on a zero accumulator, in the same order
// and without a branch, so the bits are those of the scalar step whatever
// the vector width (core/FastVectorWidth.h).
//
//===----------------------------------------------------------------------===//
#pragma once

struct SRPropParams;
struct SWalkedLinks;

namespace kv_rprop {

/// The RPROP step of each of \p links (unlocked links that move on a zero
/// accumulator) with \p params; the accumulators become 0. Allocates
/// nothing.
void StepWalkedLinks(const SWalkedLinks &links, const SRPropParams &params);

} // namespace kv_rprop
