//===- NetErrorFunctionTest.cpp - Summands, net errors and the record -----===//

#include "training/NetErrorFunction.h"

#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The record tests below lean on these defaults: a record that can't be read in full must bring
// back kind 0, function 0 and threshold 0.5.
TEST(NetErrorFunction, DefaultsAreSquaredMeanHalfNormalised) {
  CNetErrorFunction function;
  EXPECT_EQ(function.m_summandKind.load(), PATT_SUM_SQUARED);
  EXPECT_EQ(function.m_netErrorFunc.load(), NET_ERR_MEAN);
  EXPECT_EQ(function.m_threshold.load(), 0.5);
  EXPECT_TRUE(function.m_useNormalized.load());
}

/// One summand case: kind, threshold, actual, target and the result
/// (NaN: the call fails).
struct SSummandRow {
  int32_t kind;
  double threshold;
  double actual;
  double target;
  double summand;
};

class NetErrorSummand : public testing::TestWithParam<SSummandRow> {};

// Failing rows check the return value alone; what the call leaves in the summand is not tested for
// them.
TEST_P(NetErrorSummand, ComputesTheTable) {
  const SSummandRow &row = GetParam();
  CNetErrorFunction function;
  function.m_summandKind.store(row.kind);
  function.m_threshold.store(row.threshold);
  // No row expects -7, so a call that returned true without writing its result would be noticed.
  double summand = -7.0;
  bool ok = function.CalculateSummand(row.actual, row.target, 0, summand);
  // NaN is unequal even to itself, so the marker has to be found with isnan; a comparison with
  // kFails would never match.
  if (std::isnan(row.summand)) {
    EXPECT_FALSE(ok);
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_DOUBLE_EQ(summand, row.summand);
}

// Shared by both tables as the mark of a row whose call must return false.
constexpr double kFails = std::numeric_limits<double>::quiet_NaN();

// The squared row is (0.9 - 0.2)^2 = 0.49. The threshold rows compare the distance 0.7 with the
// threshold: above 0.5 it counts 1, while at exactly 0.7 it counts 0. Swapping actual and target
// still gives 1, so the sign of the deviation plays no part.
INSTANTIATE_TEST_SUITE_P(
    Kinds, NetErrorSummand,
    testing::Values(SSummandRow{PATT_SUM_SQUARED, 0.5, 0.2, 0.9, 0.49},
                    SSummandRow{PATT_SUM_BINARY_BY_THRESH, 0.5, 0.2, 0.9, 1.0},
                    SSummandRow{PATT_SUM_BINARY_BY_THRESH, 0.7, 0.2, 0.9, 0.0}, // not above
                    SSummandRow{PATT_SUM_BINARY_BY_THRESH, 0.5, 0.9, 0.2, 1.0},
                    SSummandRow{PATT_SUM_USR, 0.5, 0.2, 0.9, kFails},  // no script bound
                    SSummandRow{7, 0.5, 0.2, 0.9, kFails}));

/// One net error case: function, sum, count and the result (NaN: fails).
struct SNetErrorRow {
  int32_t function;
  double sum;
  uint32_t count;
  double netError;
};

class NetErrorValue : public testing::TestWithParam<SNetErrorRow> {};

// Two outcomes carry kNetErrorNotComputed: an unusable function returns false, whereas a count of
// zero returns true. A caller must therefore look at the value as well as at the return.
TEST_P(NetErrorValue, ComputesTheTable) {
  const SNetErrorRow &row = GetParam();
  CNetErrorFunction function;
  function.m_netErrorFunc.store(row.function);
  // Starting from 123 proves that a failing call overwrites the result and doesn't just leave it
  // alone.
  double netError = 123.0;
  bool ok = function.CalculateNetError(row.sum, row.count, netError);
  if (std::isnan(row.netError)) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(netError, kNetErrorNotComputed) << "a failure never leaves a value";
    return;
  }
  ASSERT_TRUE(ok);
  EXPECT_DOUBLE_EQ(netError, row.netError);
}

// With sum 8 and count 2 the mean is 8 / 2 = 4, the root mean is sqrt(4) = 2, and the identity
// stays 8. The count still matters to the identity when it is zero.
INSTANTIATE_TEST_SUITE_P(
    Functions, NetErrorValue,
    testing::Values(SNetErrorRow{NET_ERR_MEAN, 8.0, 2, 4.0},
                    SNetErrorRow{NET_ERR_ROOT_MEAN, 8.0, 2, 2.0},
                    SNetErrorRow{NET_ERR_IDENTITY, 8.0, 2, 8.0},
                    SNetErrorRow{NET_ERR_USR, 8.0, 2, kFails},
                    SNetErrorRow{9, 8.0, 2, kFails},
                    // No summands: not computed (-1), never 0, infinity or NaN.
                    SNetErrorRow{NET_ERR_MEAN, 0.0, 0, kNetErrorNotComputed},
                    SNetErrorRow{NET_ERR_ROOT_MEAN, 3.0, 0, kNetErrorNotComputed},
                    SNetErrorRow{NET_ERR_IDENTITY, 0.0, 0, kNetErrorNotComputed}));

TEST(NetErrorFunctionRecord, VersionTwoIsTheTable) {
  CNetErrorFunction function;
  function.m_summandKind.store(PATT_SUM_BINARY_BY_THRESH);
  function.m_netErrorFunc.store(NET_ERR_IDENTITY);
  function.m_threshold.store(0.75);
  function.m_useNormalized.store(false);
  ByteBuilder expected;
  // Field order: version, summand kind, net error function, threshold, normalised flag. All four
  // values differ from the defaults, so a field that was skipped would show.
  expected.I32(2).I32(1).I32(2).F64(0.75).I32(0);
  EXPECT_EQ(StoreRecord(function), expected.Get());

  // Loading starts from the hand-built bytes, not from a stored record, so matching mistakes in
  // storing and loading can't cancel out.
  CNetErrorFunction read;
  EXPECT_EQ(LoadRecord(expected.Get(), read), expected.Size());
  EXPECT_EQ(read.m_summandKind.load(), PATT_SUM_BINARY_BY_THRESH);
  EXPECT_EQ(read.m_netErrorFunc.load(), NET_ERR_IDENTITY);
  EXPECT_EQ(read.m_threshold.load(), 0.75);
  EXPECT_FALSE(read.m_useNormalized.load());
}

TEST(NetErrorFunctionRecord, VersionOneKeepsNormalisedValuesOn) {
  CNetErrorFunction read;
  // Version one has no flag field. Clearing the flag first shows that loading itself turns it on.
  read.m_useNormalized.store(false);
  ByteBuilder bytes;
  bytes.I32(1).I32(1).I32(1).F64(0.25);
  EXPECT_EQ(LoadRecord(bytes.Get(), read), bytes.Size());
  EXPECT_EQ(read.m_summandKind.load(), 1);
  EXPECT_EQ(read.m_netErrorFunc.load(), 1);
  EXPECT_EQ(read.m_threshold.load(), 0.25);
  EXPECT_TRUE(read.m_useNormalized.load());
}

TEST(NetErrorFunctionRecord, OtherVersionsAndShortRecordsGiveTheDefaults) {
  CNetErrorFunction read;
  read.m_summandKind.store(2);
  // The 1 after the version must stay unread: an unknown version ends the load after its 4 bytes.
  EXPECT_EQ(LoadRecord(ByteBuilder().I32(3).I32(1).Get(), read), 4u) << "only the version";
  EXPECT_EQ(read.m_summandKind.load(), 0);

  ByteBuilder full;
  full.I32(2).I32(1).I32(3).F64(0.25).I32(0);
  // Each cut starts from changed fields and holds non-default values, so both a leftover and a
  // half-read record would fail the checks.
  ForEachTruncation(full.Get(), [](const std::vector<uint8_t> &cut) {
    CNetErrorFunction function;
    function.m_summandKind.store(2);
    function.m_threshold.store(0.9);
    EXPECT_NO_THROW(LoadRecord(cut, function));
    EXPECT_EQ(function.m_summandKind.load(), 0);
    EXPECT_EQ(function.m_netErrorFunc.load(), 0);
    EXPECT_EQ(function.m_threshold.load(), 0.5);
  });
}

TEST(NetErrorFunction, DialogThresholdOutsideItsRangeBecomesHalf) {
  CNetErrorFunction function;
  // NaN needs its own case, because a test for "below 0 or above 1" is false for it.
  for (double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
    function.m_threshold.store(bad);
    EXPECT_EQ(function.GetCheckedThreshold(), 0.5);
    // The getter also writes the repaired value back into the field.
    EXPECT_EQ(function.m_threshold.load(), 0.5);
  }
  function.m_threshold.store(0.3);
  EXPECT_EQ(function.GetCheckedThreshold(), 0.3);
}

} // namespace
