//===- RPropLinkSteps.cpp - The RPROP step of a plan's walked links -------===//
//
// A link's step, as kv_rprop::WeightStepOf takes it, is a choice between
// three cases by the product of its previous gradient and its accumulator G:
// above 0 the step size grows (up to the maximum) and the weight moves,
// at 0 the weight moves by the unchanged step size, otherwise (a sign change
// or not a number) the step size shrinks (down to the minimum) and the last
// change is taken back. Here each case's values are computed in every lane
// and the lane keeps its own case's, selected by masks; the links after the
// last whole vector go through the same code one at a time.
//
//===----------------------------------------------------------------------===//

#include "training/RPropLinkSteps.h"

#include "core/FastLayerPlan.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "training/RPropTeacher.h"

#include <cstdint>
#include <cstring>

namespace {

/// N doubles and the N 64-bit masks of a comparison between them.
template <int N> struct SStepVectors {
  typedef double V __attribute__((vector_size(N * 8)));
  typedef int64_t M __attribute__((vector_size(N * 8)));
};

/// The step of the N links from \p i on.
template <int N>
__attribute__((always_inline)) inline void StepLinkLanes(const SWalkedLinks &links,
                                                         const SRPropParams &params, size_t i) {
  typedef typename SStepVectors<N>::V V;
  typedef typename SStepVectors<N>::M M;
  // Unaligned loads and stores.
  V g, previous, update, weight, last, before;
  std::memcpy(&g, links.deltaSums + i, sizeof(V));
  std::memcpy(&previous, links.gradients + i, sizeof(V));
  std::memcpy(&update, links.updates + i, sizeof(V));
  std::memcpy(&weight, links.weights + i, sizeof(V));
  std::memcpy(&last, links.lastDeltas + i, sizeof(V));
  std::memcpy(&before, links.prevDeltas + i, sizeof(V));
  const V zero{};
  const V maxWeight = zero + kMaxLinkWeight;

  // CRPropTeacher::UpdateStep: std::min(a, b) is b < a ? b : a, std::max(a,
  // b) is a < b ? b : a.
  const V product = previous * g;
  const M grows = product > zero;
  const M keeps = product == zero;
  const M moves = grows | keeps;
  const V larger = update * params.etaPlus;
  const V smaller = update * params.etaMinus;
  const V maxStep = zero + params.maxStep;
  const V minStep = zero + params.minStep;
  const V grown = maxStep < larger ? maxStep : larger;
  const V shrunk = smaller < minStep ? minStep : smaller;
  const V step = grows ? grown : (keeps ? update : shrunk);

  // Move: ChangeWeightOf by -s, s or 0 by the sign of G, cut at the float
  // range.
  const V delta = g > zero ? -step : (g < zero ? step : zero);
  const V sum = weight + delta;
  const M above = sum > maxWeight;
  const M below = ~(sum >= -maxWeight) & ~above;
  const V moved = above ? maxWeight : (below ? -maxWeight : sum);
  const V change = above ? maxWeight - weight : (below ? -maxWeight - weight : delta);

  // Backtrack: the last change taken back (SetValue's limit), last :=
  // previous change, previous := 0.
  const V back = weight - last;
  const V limited = back > maxWeight ? maxWeight : (back >= -maxWeight ? back : -maxWeight);

  const V gradients = moves ? g : zero;
  const V weights = moves ? moved : limited;
  const V lastDeltas = moves ? change : before;
  const V prevDeltas = moves ? last : zero;
  std::memcpy(links.gradients + i, &gradients, sizeof(V));
  std::memcpy(links.updates + i, &step, sizeof(V));
  std::memcpy(links.weights + i, &weights, sizeof(V));
  std::memcpy(links.lastDeltas + i, &lastDeltas, sizeof(V));
  std::memcpy(links.prevDeltas + i, &prevDeltas, sizeof(V));
  std::memcpy(links.deltaSums + i, &zero, sizeof(V));
}

template <int N>
__attribute__((always_inline)) inline void StepLinksBody(const SWalkedLinks &links,
                                                         const SRPropParams &params) {
  size_t i = 0;
  for (; i + N <= links.count; i += N)
    StepLinkLanes<N>(links, params, i);
  for (; i < links.count; ++i)
    StepLinkLanes<1>(links, params, i);
}

__attribute__((target("avx512f"))) void StepLinksAvx512(const SWalkedLinks &links,
                                                        const SRPropParams &params) {
  StepLinksBody<8>(links, params);
}

__attribute__((target("avx2"))) void StepLinksAvx2(const SWalkedLinks &links,
                                                   const SRPropParams &params) {
  StepLinksBody<4>(links, params);
}

void StepLinksGeneric(const SWalkedLinks &links, const SRPropParams &params) {
  StepLinksBody<4>(links, params);
}

} // namespace

namespace kv_rprop {

void StepWalkedLinks(const SWalkedLinks &links, const SRPropParams &params) {
  switch (GetFastVectorWidth()) {
  case FVW_512:
    return StepLinksAvx512(links, params);
  case FVW_256:
    return StepLinksAvx2(links, params);
  case FVW_GENERIC:
    return StepLinksGeneric(links, params);
  }
}

} // namespace kv_rprop
