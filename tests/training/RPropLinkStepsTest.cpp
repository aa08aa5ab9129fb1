//===- RPropLinkStepsTest.cpp - The RPROP step of a plan's walked links ---===//

#include "training/RPropLinkSteps.h"

#include "core/FastLayerPlan.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "training/RPropTeacher.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// The state of walked links, one array per field as the plan keeps them.
struct SLinkArrays {
  std::vector<double> weights, deltaSums, gradients, updates, lastDeltas, prevDeltas;

  explicit SLinkArrays(size_t count)
      : weights(count), deltaSums(count), gradients(count), updates(count), lastDeltas(count),
        prevDeltas(count) {}
  SWalkedLinks Links() {
    return {weights.data(),    deltaSums.data(),  gradients.data(), updates.data(),
            lastDeltas.data(), prevDeltas.data(), weights.size()};
  }
  std::vector<std::vector<double> *> Fields() {
    return {&weights, &deltaSums, &gradients, &updates, &lastDeltas, &prevDeltas};
  }
};

/// One link: accumulator G, previous gradient, step size, weight, last and
/// previous change.
struct SLinkCase {
  const char *what;
  double g, previous, update, weight, last, before;
};

// Each of the three cases and every limit of the step: the step size's
// bounds, the float range of the weight either way, zeros of both signs,
// infinities and NaNs where the scalar step has a rule for them.
const SLinkCase kCases[] = {
    {"same sign: the step grows", 0.5, 0.25, 0.1, 0.3, 0.05, -0.02},
    {"same sign, negative", -0.5, -2.0, 0.1, 0.3, 0.05, -0.02},
    {"the step grows to the maximum", 2.0, 1.0, 0.95, -0.4, 0.1, 0.2},
    {"no previous gradient: the step stays", 0.7, 0.0, 0.2, 1.0, 0.3, 0.4},
    {"no gradient: the weight moves by 0", 0.0, 0.8, 0.2, 1.0, 0.3, 0.4},
    {"a negative zero gradient", -0.0, 0.8, 0.2, 1.0, 0.3, 0.4},
    {"sign change: backtrack", -0.5, 0.25, 0.1, 0.3, 0.05, -0.02},
    {"backtrack to the minimum step", 1.0, -1.0, 1.5e-5, 0.3, 0.05, -0.02},
    {"a NaN gradient backtracks", kNaN, 0.25, 0.1, 0.3, 0.05, -0.02},
    {"an infinite previous gradient times 0", 0.0, kInf, 0.1, 0.3, 0.05, -0.02},
    {"an infinite gradient moves", kInf, 1.0, 0.1, 0.3, 0.05, -0.02},
    {"a move beyond the largest float", -1.0, -1.0, 0.5, kMaxLinkWeight, 0.0, 0.0},
    {"a move below the lowest float", 1.0, 1.0, 0.5, -kMaxLinkWeight, 0.0, 0.0},
    {"a NaN weight moves to the lowest float", 1.0, 1.0, 0.5, kNaN, 0.1, 0.2},
    {"a backtrack beyond the float range", -1.0, 1.0, 0.5, kMaxLinkWeight, -1e38, 0.0},
    {"a backtrack to NaN", -1.0, 1.0, 0.5, kInf, kInf, 0.7},
    {"a NaN step size grows", 1.0, 1.0, kNaN, 0.3, 0.05, -0.02},
    {"an infinite step size shrinks", -1.0, 1.0, kInf, 0.3, 0.05, -0.02},
};

void SetLink(SLinkArrays &arrays, size_t i, const SLinkCase &c) {
  arrays.deltaSums[i] = c.g;
  arrays.gradients[i] = c.previous;
  arrays.updates[i] = c.update;
  arrays.weights[i] = c.weight;
  arrays.lastDeltas[i] = c.last;
  arrays.prevDeltas[i] = c.before;
}

/// Steps \p arrays with the vector step on every width the processor has
/// and compares every field, bit for bit, with the scalar step of each link.
void ExpectEveryWidthStepsAsTheLinks(const SLinkArrays &arrays, const SRPropParams &params) {
  SLinkArrays expected = arrays;
  const SWalkedLinks expectedLinks = expected.Links();
  for (size_t i = 0; i < expectedLinks.count; ++i) {
    CPlanLink link(expectedLinks, i);
    kv_rprop::WeightStepOf(link, params, true);
  }
  for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
    if (width > GetWidestFastVectorWidth())
      continue;
    SCOPED_TRACE(GetFastVectorWidthName(width));
    const EFastVectorWidth saved = SetFastVectorWidth(width);
    SLinkArrays stepped = arrays;
    kv_rprop::StepWalkedLinks(stepped.Links(), params);
    SetFastVectorWidth(saved);
    const auto want = expected.Fields(), got = stepped.Fields();
    const char *names[] = {"weight", "accumulator", "gradient", "step", "last", "previous"};
    for (size_t f = 0; f < want.size(); ++f)
      for (size_t i = 0; i < want[f]->size(); ++i)
        ASSERT_EQ(std::bit_cast<uint64_t>((*got[f])[i]), std::bit_cast<uint64_t>((*want[f])[i]))
            << names[f] << " of link " << i << ": " << (*got[f])[i] << " for "
            << (*want[f])[i];
  }
}

TEST(RPropLinkSteps, EveryCaseStepsAsTheScalarStep) {
  const SRPropParams params; // step sizes 0.00001 .. 1, eta 1.2 and 0.5
  // Each case alone, and at every position of a run of cases (whole vectors
  // of every width and the links after them).
  for (const SLinkCase &c : kCases) {
    SCOPED_TRACE(c.what);
    SLinkArrays one(1);
    SetLink(one, 0, c);
    ExpectEveryWidthStepsAsTheLinks(one, params);
  }
  for (size_t count = 1; count <= 2 * std::size(kCases); ++count) {
    SCOPED_TRACE(std::to_string(count) + " links");
    SLinkArrays run(count);
    for (size_t i = 0; i < count; ++i)
      SetLink(run, i, kCases[(i * 7) % std::size(kCases)]);
    ExpectEveryWidthStepsAsTheLinks(run, params);
  }
}

TEST(RPropLinkSteps, RandomLinksStepAsTheScalarStep) {
  // Signs and magnitudes mixed at random, a few of them special values,
  // under the defaults and under narrow step bounds.
  std::mt19937_64 random(62);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  std::uniform_int_distribution<int> special(0, 40);
  auto draw = [&] {
    switch (special(random)) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return kNaN;
    case 3:
      return kInf;
    case 4:
      return kMaxLinkWeight;
    default:
      return value(random);
    }
  };
  SRPropParams narrow;
  narrow.minStep = 0.05;
  narrow.maxStep = 0.2;
  narrow.etaPlus = 1.5;
  narrow.etaMinus = 0.25;
  for (const SRPropParams &params : {SRPropParams{}, narrow}) {
    SLinkArrays links(1003);
    for (size_t i = 0; i < links.weights.size(); ++i)
      SetLink(links, i,
              {"", draw(), draw(), std::abs(value(random)) / 4, draw(), draw() / 8, draw() / 8});
    ExpectEveryWidthStepsAsTheLinks(links, params);
  }
}

} // namespace
