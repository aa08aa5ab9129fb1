//===- FastBackwardKernelsTest.cpp - Per-link loops of the backward walk ---===//

#include "core/FastBackwardKernels.h"

#include "core/FastVectorWidth.h"
#include "core/Link.h"

#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

/// Values that tell rounding orders apart: wide magnitudes, both signs,
/// signed zeros, and now and then an infinity.
double DrawWithoutNaN(std::mt19937_64 &random) {
  std::uniform_int_distribution<int> kind(0, 19);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  switch (kind(random)) {
  case 0:
    return 0.0;
  case 1:
    return -0.0;
  case 2:
    return std::numeric_limits<double>::infinity();
  default:
    return std::ldexp(mantissa(random), exponent(random));
  }
}

/// A block walk's layout: rows of tiles of kFastLanes weights, a row's next
/// tile tileStride doubles on.
struct SBlockFixture {
  size_t members, tiles, sources, stride, rowCount;
  std::vector<double> weights, deltas, byTarget, byPattern, factors, sums;
  std::vector<uint32_t> taken;

  SBlockFixture(size_t m, size_t patterns, size_t rowsWalked, uint64_t seed)
      : members(m), tiles((m + kFastLanes - 1) / kFastLanes), sources(rowsWalked + 2),
        stride((patterns + 3) / 4 * 4), rowCount(rowsWalked) {
    std::mt19937_64 random(seed);
    weights.resize(tiles * sources * kFastLanes);
    for (double &w : weights)
      w = DrawWithoutNaN(random);
    deltas = weights;
    for (double &d : deltas)
      d = DrawWithoutNaN(random);
    // Every other pattern and the last are taken.
    for (uint32_t p = 0; p < patterns; ++p)
      if (p % 2 == 0 || p + 1 == patterns)
        taken.push_back(p);
    const size_t lanes = tiles * kFastLanes;
    byTarget.assign(lanes * stride, 0.0);
    byPattern.assign(taken.size() * lanes, 0.0);
    for (size_t t = 0; t < members; ++t)
      for (size_t p = 0; p < patterns; ++p)
        byTarget[t * stride + p] = DrawWithoutNaN(random);
    for (size_t j = 0; j < taken.size(); ++j)
      for (size_t t = 0; t < members; ++t)
        byPattern[j * lanes + t] = byTarget[t * stride + taken[j]];
    factors.resize(rowCount * taken.size());
    for (double &f : factors)
      f = DrawWithoutNaN(random);
    sums.assign(rowCount * stride, 1.0);
  }
  size_t TileStride() const { return sources * kFastLanes; }
  /// Row r is source 2 + r, so the rows do not start at the tile's start.
  size_t Offset(size_t r) const { return (2 + r) * kFastLanes; }
  std::vector<SBlockRow> Rows() {
    std::vector<SBlockRow> rows(rowCount);
    for (size_t r = 0; r < rowCount; ++r)
      rows[r] = {weights.data() + Offset(r), deltas.data() + Offset(r),
                 factors.data() + r * taken.size(), sums.data() + r * stride};
    return rows;
  }
};

struct SShape {
  size_t members, patterns, rows;
};

/// The vector widths this processor runs, narrowest first.
std::vector<EFastVectorWidth> Widths() {
  std::vector<EFastVectorWidth> widths;
  for (EFastVectorWidth w : {FVW_GENERIC, FVW_256, FVW_512})
    if (w <= GetWidestFastVectorWidth())
      widths.push_back(w);
  return widths;
}

/// Runs the kernels in one vector width while it lives.
struct SWidthScope {
  explicit SWidthScope(EFastVectorWidth width) : m_saved(SetFastVectorWidth(width)) {}
  ~SWidthScope() { SetFastVectorWidth(m_saved); }
  EFastVectorWidth m_saved;
};

// Row counts around the groups of four, targets in one and several tiles
// with a part-filled last tile, pattern counts whose padding leaves a lone
// group of four.
const SShape kBackwardShapes[] = {{1, 1, 1},   {7, 3, 4},   {32, 12, 5},  {33, 32, 9},
                          {70, 13, 3}, {96, 28, 8}, {40, 5, 11},  {64, 20, 16}};

// Every vector width gives the bits of the scalar expressions.
TEST(FastBackwardBlockKernels, SumsAddTheTargetsInOrder) {
  for (EFastVectorWidth width : Widths())
  for (const SShape &shape : kBackwardShapes) {
    SWidthScope scope(width);
    SCOPED_TRACE(GetFastVectorWidthName(width));
    SCOPED_TRACE(std::to_string(shape.members) + " targets, " + std::to_string(shape.patterns) +
                 " patterns, " + std::to_string(shape.rows) + " rows");
    SBlockFixture block(shape.members, shape.patterns, shape.rows, shape.members * 31 + 7);
    std::vector<double> expected(block.sums.size());
    for (size_t r = 0; r < block.rowCount; ++r)
      for (size_t p = 0; p < block.stride; ++p) {
        double sum = 0.0;
        for (size_t t = 0; t < block.members; ++t)
          sum = sum + block.weights[block.Offset(r) + t / kFastLanes * block.TileStride() +
                                    t % kFastLanes] *
                          block.byTarget[t * block.stride + p];
        expected[r * block.stride + p] = sum;
      }
    std::vector<SBlockRow> rows = block.Rows();
    WalkBlockRowSums(block.byTarget.data(), block.members, block.stride, block.TileStride(),
                     rows.data(), rows.size());
    EXPECT_EQ(Bits(block.sums), Bits(expected));
  }
}

TEST(FastBackwardBlockKernels, ChangesAddThePatternsInOrder) {
  for (EFastVectorWidth width : Widths())
  for (EBackwardRule rule : {BR_SUBTRACT_GRADIENT, BR_ADD_SCALED_GRADIENT}) {
    for (const SShape &shape : kBackwardShapes) {
      SWidthScope scope(width);
      SCOPED_TRACE(GetFastVectorWidthName(width));
      SCOPED_TRACE(std::to_string(shape.members) + " targets, " +
                   std::to_string(shape.patterns) + " patterns, " + std::to_string(shape.rows) +
                   " rows, rule " + std::to_string(int(rule)));
      SBlockFixture block(shape.members, shape.patterns, shape.rows, shape.rows * 17 + 3);
      std::vector<double> expected = block.deltas;
      const size_t lanes = block.tiles * kFastLanes;
      for (size_t r = 0; r < block.rowCount; ++r)
        for (size_t t = 0; t < lanes; ++t) {
          double &d = expected[block.Offset(r) + t / kFastLanes * block.TileStride() +
                               t % kFastLanes];
          for (size_t j = 0; j < block.taken.size(); ++j) {
            const double f = block.factors[r * block.taken.size() + j];
            const double e = block.byPattern[j * lanes + t];
            d = rule == BR_SUBTRACT_GRADIENT ? d - f * e : d + f * e;
          }
        }
      std::vector<SBlockRow> rows = block.Rows();
      WalkBlockRowChanges(rule, block.byPattern.data(), block.taken.size(), block.tiles,
                          block.TileStride(), rows.data(), rows.size());
      // Rows that are not walked (sources 0 and 1) keep their values too.
      EXPECT_EQ(Bits(block.deltas), Bits(expected));
    }
  }
}

TEST(FastCommitKernels, SumAndChangeElementByElementAsTheLinksDo) {
  // Lengths around the vector widths (the tails go element by element), and
  // values past the float range, NaN and signed zeros among them.
  std::mt19937_64 random(23);
  for (size_t count : {0u, 1u, 3u, 4u, 7u, 9u, 32u, 37u}) {
    SCOPED_TRACE(std::to_string(count) + " elements");
    std::vector<double> sums(count), values(count), weights(count), targets(count);
    for (size_t i = 0; i < count; ++i) {
      sums[i] = DrawWithoutNaN(random);
      values[i] = DrawWithoutNaN(random);
      weights[i] = DrawWithoutNaN(random);
      targets[i] = DrawWithoutNaN(random);
    }
    if (count >= 4) {
      targets[1] = std::numeric_limits<double>::quiet_NaN();
      weights[2] = 3.0e38;
      targets[2] = 3.4e38;
      targets[3] = -1.0e300;
    }
    std::vector<double> expectedSums = sums, expectedWeights = weights;
    for (size_t i = 0; i < count; ++i) {
      expectedSums[i] = sums[i] + values[i];
      expectedWeights[i] = LimitLinkWeight(weights[i] + (targets[i] - weights[i]));
    }
    AddAndClear(sums.data(), values.data(), count);
    ChangeWeightsToward(weights.data(), targets.data(), count);
    EXPECT_EQ(Bits(sums), Bits(expectedSums));
    EXPECT_EQ(Bits(values), Bits(std::vector<double>(count, 0.0)));
    EXPECT_EQ(Bits(weights), Bits(expectedWeights));
  }
}

TEST(FastBackwardRowKernels, OnlineStepsCutEveryWeightAsTheLinksDo) {
  // Five rows (four side by side, one alone) over two tiles: weights and
  // error terms past the float range, infinities (inf * 0 is NaN), signed
  // zeros, and weights that land exactly on the limits.
  constexpr size_t kRows = 5, kTiles = 2, kSources = 7;
  constexpr size_t kStride = kSources * kFastLanes;
  const double lr = 0.7;
  std::mt19937_64 random(41);
  std::vector<double> weights(kTiles * kStride), errors(kTiles * kFastLanes);
  for (double &w : weights)
    w = DrawWithoutNaN(random);
  for (double &e : errors)
    e = DrawWithoutNaN(random);
  const double limit = double(std::numeric_limits<float>::max());
  weights[0] = limit;
  weights[1] = -limit;
  weights[2] = 1.0e300;
  weights[kFastLanes + 3] = -1.0e300;
  weights[kStride + 4] = std::numeric_limits<double>::quiet_NaN();
  errors[0] = errors[1] = 0.0;
  errors[5] = 1.0e300;
  std::vector<SBackwardRow> rows(kRows);
  const double xs[kRows] = {1.0, 0.0, -2.5, 1.0e-300, std::numeric_limits<double>::infinity()};
  for (size_t r = 0; r < kRows; ++r)
    rows[r] = {weights.data() + r * kFastLanes, nullptr, xs[r]};
  std::vector<double> expected = weights;
  for (size_t t = 0; t < kTiles; ++t)
    for (size_t r = 0; r < kRows; ++r)
      for (size_t l = 0; l < kFastLanes; ++l) {
        double &w = expected[t * kStride + r * kFastLanes + l];
        w = LimitLinkWeight(w + (lr * xs[r]) * errors[t * kFastLanes + l]);
      }
  WalkBackwardRows(BR_STEP_WEIGHT, lr, errors.data(), 0, kTiles, kStride, rows.data(), kRows,
                   false);
  EXPECT_EQ(Bits(weights), Bits(expected));
}

} // namespace
