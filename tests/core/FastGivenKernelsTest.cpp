//===- FastGivenKernelsTest.cpp - Values given to a neuron over a block ----===//

#include "core/FastGivenKernels.h"

#include "core/Constants.h"
#include "core/FastVectorWidth.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

/// Values at every edge of the steps: zeros of both signs, tiny values on
/// either side of the flush limit, values beyond every clamp, infinities and
/// a NaN.
const double kValues[] = {0.0,       -0.0,       1e-39,       -1e-39,  kFltMin, -kFltMin,
                          2 * kFltMin, 0.25,     -0.25,       0.5,     1.0,     1.5,
                          -1.0,      -1.5,       -3.0,        7.0,     1e300,   -1e300,
                          kInfinite, -kInfinite, kNotANumber, 0.999,   0.75,    -0.999,
                          2e-38,     3.0,        -0.5,        0.125,   -7.25,   42.0,
                          1e-300,    -2 * kFltMin};

struct SGivenKernelCase {
  uint8_t actFunc;
  double leakage;
  double fireThreshold;
  uint8_t level;
};

/// What a neuron makes of \p value step by step (ExternalActivation, then
/// the flush of pass 1 and the fire rule of pass 2).
void Expected(const SGivenKernelCase &c, double value, double &act, double &out) {
  act = FlushTinyOrNaN(ExternalActivation(c.actFunc, value, c.leakage, 1.0));
  const double fired = c.level == OFL_1 ? 1.0 : c.level == OFL_ACT ? act : 0.0;
  out = act >= c.fireThreshold ? fired : 0.0;
}

TEST(FastGivenKernels, EveryWidthGivesTheNeuronsBits) {
  std::vector<SGivenKernelCase> cases;
  for (uint8_t f = AF_LOGISTIC; f <= AF_GELU; ++f)
    for (double leakage : {0.0, 0.01})
      for (double threshold : {-kInfinite, 0.0, 0.5, -1.0})
        for (uint8_t level : {uint8_t(OFL_1), uint8_t(OFL_ACT), uint8_t(2)})
          cases.push_back({f, leakage, threshold, level});
  const size_t count = std::size(kValues);
  for (const SGivenKernelCase &c : cases) {
    SCOPED_TRACE("function " + std::to_string(c.actFunc) + ", leakage " +
                 std::to_string(c.leakage) + ", threshold " + std::to_string(c.fireThreshold) +
                 ", level " + std::to_string(c.level));
    SGivenRule rule;
    rule.clamp = ActivationClamp(c.actFunc, c.leakage, 1.0);
    rule.fireThreshold = c.fireThreshold;
    rule.fired = c.level == OFL_1     ? SGivenRule::GF_ONE
                 : c.level == OFL_ACT ? SGivenRule::GF_ACT
                                      : SGivenRule::GF_ZERO;
    for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
      if (width > GetWidestFastVectorWidth())
        continue;
      SCOPED_TRACE(GetFastVectorWidthName(width));
      const EFastVectorWidth saved = SetFastVectorWidth(width);
      // Every count of patterns up to all values (whole vectors and a
      // rest), the values side by side and a row apart.
      for (size_t step : {size_t(1), size_t(3)}) {
        std::vector<double> given(count * step, 5.0);
        for (size_t p = 0; p < count; ++p)
          given[p * step] = kValues[p];
        for (size_t patterns = 1; patterns <= count; ++patterns) {
          std::vector<double> acts(count + 1, 9.0), outs(count + 1, 9.0);
          BlockGivenValues(rule, given.data(), step, patterns, acts.data(), outs.data());
          for (size_t p = 0; p < patterns; ++p) {
            double act = 0.0, out = 0.0;
            Expected(c, kValues[p], act, out);
            ASSERT_EQ(std::bit_cast<uint64_t>(acts[p]), std::bit_cast<uint64_t>(act))
                << "value " << kValues[p] << " of " << patterns << ", step " << step;
            ASSERT_EQ(std::bit_cast<uint64_t>(outs[p]), std::bit_cast<uint64_t>(out))
                << "value " << kValues[p] << " of " << patterns << ", step " << step;
          }
          // Nothing after the last pattern is written.
          EXPECT_EQ(acts[patterns], 9.0);
          EXPECT_EQ(outs[patterns], 9.0);
        }
      }
      SetFastVectorWidth(saved);
    }
  }
}

} // namespace
