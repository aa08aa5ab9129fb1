//===- FastBlockKernelsTest.cpp - Sums of a dense tile over a block --------===//

#include "core/FastBlockKernels.h"

#include "core/FastVectorWidth.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

/// Values that tell rounding orders apart: wide magnitudes, both signs,
/// signed zeros, now and then an infinity or a NaN.
double Draw(std::mt19937_64 &random) {
  std::uniform_int_distribution<int> kind(0, 39);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  switch (kind(random)) {
  case 0:
    return 0.0;
  case 1:
    return -0.0;
  case 2:
    return std::numeric_limits<double>::infinity();
  case 3:
    return std::numeric_limits<double>::quiet_NaN();
  default:
    return std::ldexp(mantissa(random), exponent(random));
  }
}

/// Bits of a sum, with every NaN the same (a NaN's payload may come from
/// either operand).
uint64_t CanonicalBits(double value) {
  return std::isnan(value) ? 0x7ff8000000000000ull : std::bit_cast<uint64_t>(value);
}

struct STileShape {
  size_t sources, patterns, lanes;
};

// Source counts below, at and across the kernel's runs of sources (64),
// pattern counts whose padding leaves single groups of four, lanes filling
// one to four vectors of eight.
const STileShape kShapes[] = {{1, 1, 32},   {3, 4, 1},    {63, 7, 9},   {64, 32, 16},
                              {65, 30, 17}, {130, 12, 25}, {200, 32, 32}, {784, 5, 10}};

TEST(FastBlockKernels, EveryWidthAddsTheSourcesInOrder) {
  for (const STileShape &shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.sources) + " sources, " + std::to_string(shape.patterns) +
                 " patterns, " + std::to_string(shape.lanes) + " lanes");
    std::mt19937_64 random(shape.sources * 131 + shape.lanes);
    const size_t stride = (shape.patterns + 3) / 4 * 4;
    std::vector<double> weights(shape.sources * kFastLanes), x(shape.sources * stride);
    for (double &w : weights)
      w = Draw(random);
    for (double &v : x)
      v = Draw(random);
    std::vector<uint64_t> expected;
    for (size_t p = 0; p < stride; ++p)
      for (size_t l = 0; l < shape.lanes; ++l) {
        double sum = 0.0;
        for (size_t k = 0; k < shape.sources; ++k)
          sum = sum + weights[k * kFastLanes + l] * x[k * stride + p];
        expected.push_back(CanonicalBits(sum));
      }
    for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
      if (width > GetWidestFastVectorWidth())
        continue;
      SCOPED_TRACE(GetFastVectorWidthName(width));
      const EFastVectorWidth saved = SetFastVectorWidth(width);
      std::vector<double> out(stride * kFastLanes, 1.5);
      BlockTileSums(weights.data(), x.data(), shape.sources, stride, shape.lanes, out.data());
      SetFastVectorWidth(saved);
      std::vector<uint64_t> actual;
      for (size_t p = 0; p < stride; ++p)
        for (size_t l = 0; l < shape.lanes; ++l)
          actual.push_back(CanonicalBits(out[p * kFastLanes + l]));
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(FastVectorWidth, NarrowingIsLimitedToWhatTheProcessorRuns) {
  const EFastVectorWidth widest = GetWidestFastVectorWidth();
  EXPECT_EQ(GetFastVectorWidth(), widest);
  EXPECT_EQ(SetFastVectorWidth(FVW_GENERIC), widest);
  EXPECT_EQ(GetFastVectorWidth(), FVW_GENERIC);
  EXPECT_EQ(SetFastVectorWidth(FVW_512), FVW_GENERIC);
  EXPECT_EQ(GetFastVectorWidth(), widest);
}

} // namespace
