// Tests of CNetComparison: the best-net criterion of every method (including
// a stored best training error of 0), reset and store, the reading of the
// errors from a net, and the settings record of every version.

#include "core/NetComparison.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

/// A comparison with method \p method, a stored best (\p bestNet,
/// \p bestTrain) and max deviation \p maxDeviation.
CNetComparison MakeWithBest(int32_t method, double bestNet, double bestTrain,
                            double maxDeviation = 5.0) {
  CNetComparison comparison;
  comparison.m_method = method;
  comparison.m_maxDeviationPercent = maxDeviation;
  comparison.Store(bestNet, bestTrain);
  return comparison;
}

//===----------------------------------------------------------------------===//
// The criterion
//===----------------------------------------------------------------------===//

struct SCompareCase {
  const char *name;
  int32_t method;
  double bestNet;
  double bestTrain;
  double net;
  double train;
  bool better;
};

class NetComparisonCriterionTest : public testing::TestWithParam<SCompareCase> {};

TEST_P(NetComparisonCriterionTest, DecidesAsTheMethodSays) {
  const SCompareCase &c = GetParam();
  CNetComparison comparison = MakeWithBest(c.method, c.bestNet, c.bestTrain);
  EXPECT_EQ(comparison.IsBetter(c.net, c.train), c.better);
}

const SCompareCase kCompareCases[] = {
    // Method 0: by the net error alone.
    {"M0Smaller", NET_COMP_NET_ERR, 0.2, 0.9, 0.1, 5.0, true},
    {"M0Equal", NET_COMP_NET_ERR, 0.2, 0.1, 0.2, 0.0, false},
    {"M0Larger", NET_COMP_NET_ERR, 0.2, 0.1, 0.3, 0.0, false},
    {"M0NetErrorNotComputed", NET_COMP_NET_ERR, 0.2, 0.1, -1.0, 0.0, false},
    {"M0TrainErrorNotComputedIgnored", NET_COMP_NET_ERR, 0.2, 0.1, 0.1, -1.0, true},
    // Method 1: by |net - train|, or by the net error when the best ones are
    // equal.
    {"M1EqualBestComparesNetErrorOnly", NET_COMP_DIFF_TRAIN_NET_ERR, 0.2, 0.2, 0.1, 0.5, true},
    {"M1EqualBestNetErrorNotSmaller", NET_COMP_DIFF_TRAIN_NET_ERR, 0.2, 0.2, 0.3, 0.3, false},
    {"M1SmallerDifference", NET_COMP_DIFF_TRAIN_NET_ERR, 0.3, 0.1, 0.5, 0.4, true},
    {"M1LargerDifference", NET_COMP_DIFF_TRAIN_NET_ERR, 0.3, 0.1, 0.1, 0.4, false},
    {"M1EqualDifference", NET_COMP_DIFF_TRAIN_NET_ERR, 0.5, 0.25, 0.75, 0.5, false},
    {"M1TrainErrorNotComputed", NET_COMP_DIFF_TRAIN_NET_ERR, 0.3, 0.1, 0.1, -1.0, false},
    {"M1NetErrorNotComputed", NET_COMP_DIFF_TRAIN_NET_ERR, 0.3, 0.1, -1.0, 0.1, false},
    // Method 2: by the mean.
    {"M2SmallerMean", NET_COMP_MEAN_TRAIN_NET_ERR, 0.2, 0.4, 0.1, 0.4, true},
    {"M2EqualMean", NET_COMP_MEAN_TRAIN_NET_ERR, 0.25, 0.5, 0.5, 0.25, false},
    {"M2LargerMean", NET_COMP_MEAN_TRAIN_NET_ERR, 0.2, 0.4, 0.3, 0.4, false},
    {"M2TrainErrorNotComputed", NET_COMP_MEAN_TRAIN_NET_ERR, 0.2, 0.4, 0.0, -1.0, false},
    // Method 3 (max deviation 5 percent).
    {"M3WithinRangeMeansDecide", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.2, 0.2, 0.104, 0.1, true},
    {"M3WithinRangeWorseMean", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.05, 0.05, 0.104, 0.1,
     false},
    {"M3OutOfRangeBestWithin", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.102, 0.1, 0.02, 0.01,
     false},
    {"M3OutOfRangeBestFurtherOut", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.3, 0.1, 0.02, 0.01,
     true},
    {"M3OutOfRangeBestCloser", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.15, 0.1, 0.02, 0.01,
     false},
    {"M3TrainErrorZeroAsMethod0", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.2, 0.2, 0.1, 0.0, true},
    {"M3TrainErrorZeroAsMethod0Worse", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.2, 0.2, 0.3, 0.0,
     false},
    {"M3TrainErrorNotComputed", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.2, 0.2, 0.1, -1.0, false},
    {"M3NetErrorNotComputed", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.2, 0.2, -1.0, 0.1, false},
    // Method 3 with a stored best training error of 0: no division by 0.
    // A best net error above 0 deviates without bound, so a new net out of
    // range but with a finite deviation is better.
    {"M3BestTrainZeroOutOfRange", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.1, 0.0, 0.5, 0.1, true},
    // Both best errors 0: no deviation, nothing out of range beats it.
    {"M3BestBothZeroOutOfRange", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.0, 0.0, 0.5, 0.1, false},
    // Within range the means decide; the best's deviation does not matter.
    {"M3BestTrainZeroWithinRange", NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.1, 0.0, 0.104, 0.1,
     false},
    // Unknown methods are never better.
    {"UnknownMethod", 4, 0.2, 0.2, 0.0, 0.0, false},
    {"NegativeMethod", -1, 0.2, 0.2, 0.0, 0.0, false},
};

INSTANTIATE_TEST_SUITE_P(Methods, NetComparisonCriterionTest, testing::ValuesIn(kCompareCases),
                         [](const testing::TestParamInfo<SCompareCase> &testInfo) {
                           return std::string(testInfo.param.name);
                         });

TEST(NetComparisonTest, FirstComparisonAfterResetIsBetterWhateverTheErrors) {
  for (int32_t method : {0, 1, 2, 3, 9}) {
    SCOPED_TRACE(method);
    CNetComparison comparison = MakeWithBest(method, 0.0, 0.0);
    comparison.Reset();
    EXPECT_TRUE(comparison.m_noBestYet);
    EXPECT_EQ(comparison.m_bestNetError, CNetComparison::kNoError);
    EXPECT_EQ(comparison.m_bestTrainError, CNetComparison::kNoError);
    EXPECT_TRUE(comparison.IsBetter(-1.0, -1.0));
    EXPECT_TRUE(comparison.IsBetter(1e30, 1e30));
  }
}

TEST(NetComparisonTest, MaxDeviationIsTheTolerance) {
  // d = 4 percent: within a tolerance of 5, outside one of 3 where the best
  // (D = 2) is within.
  CNetComparison comparison = MakeWithBest(NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 0.102, 0.1, 5.0);
  EXPECT_TRUE(comparison.IsBetter(0.0208, 0.02));
  comparison.m_maxDeviationPercent = 3.0;
  EXPECT_FALSE(comparison.IsBetter(0.0208, 0.02));
}

TEST(NetComparisonTest, StoreReplacesTheBest) {
  CNetComparison comparison;
  ASSERT_TRUE(comparison.IsBetter(0.5, 0.5));
  comparison.Store(0.5, 0.4);
  EXPECT_FALSE(comparison.m_noBestYet);
  EXPECT_FALSE(comparison.IsBetter(0.5, 0.1));
  EXPECT_TRUE(comparison.IsBetter(0.4, 0.1));
  comparison.Store(0.4, 0.1);
  EXPECT_FALSE(comparison.IsBetter(0.45, 0.1));
}

TEST(NetComparisonTest, ReadsTheErrorsOfTheNet) {
  CNeuronNet net;
  CNetComparison comparison = MakeWithBest(NET_COMP_MEAN_TRAIN_NET_ERR, 0.3, 0.3);
  EXPECT_FALSE(comparison.IsBetter(net)); // both errors -1.0: not computed
  net.SetNetError(0.2);
  EXPECT_FALSE(comparison.IsBetter(net));
  net.SetTrainError(0.2);
  EXPECT_TRUE(comparison.IsBetter(net));
  net.SetTrainError(0.5);
  EXPECT_FALSE(comparison.IsBetter(net));
}

//===----------------------------------------------------------------------===//
// Defaults and the settings record
//===----------------------------------------------------------------------===//

TEST(NetComparisonTest, Defaults) {
  CNetComparison comparison;
  EXPECT_EQ(comparison.m_method, NET_COMP_NET_ERR);
  EXPECT_EQ(comparison.m_bestNetError, 3.4028234663852886e38);
  EXPECT_EQ(comparison.m_bestTrainError, 3.4028234663852886e38);
  EXPECT_TRUE(comparison.m_noBestYet);
  EXPECT_EQ(comparison.m_maxDeviationPercent, 5.0);
}

TEST(NetComparisonTest, ProcessWideObjectIsOneObject) {
  EXPECT_EQ(&GetNetComparison(), &GetNetComparison());
}

TEST(NetComparisonRecordTest, StoresVersionMethodAndDeviation) {
  CNetComparison comparison;
  EXPECT_EQ(StoreRecord(comparison), ByteBuilder().I32(2).U8(0).F64(5.0).Get());

  comparison.m_method = NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV;
  comparison.m_maxDeviationPercent = 12.5;
  comparison.Store(0.1, 0.2); // the best errors are not part of the record
  EXPECT_EQ(StoreRecord(comparison), ByteBuilder().I32(2).U8(3).F64(12.5).Get());
}

TEST(NetComparisonRecordTest, StoresAsObject) {
  CNetComparison comparison;
  comparison.m_method = NET_COMP_DIFF_TRAIN_NET_ERR;
  std::vector<uint8_t> bytes = StoreObject(comparison);
  EXPECT_EQ(bytes, ByteBuilder().NewClass("CNetComparison", 1).I32(2).U8(1).F64(5.0).Get());
  auto loaded = LoadObject<CNetComparison>(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->m_method, NET_COMP_DIFF_TRAIN_NET_ERR);
}

struct SRecordCase {
  const char *name;
  std::vector<uint8_t> bytes;
  int32_t method;
  double maxDeviation; // 7.0 is the value before loading
};

class NetComparisonLoadTest : public testing::TestWithParam<SRecordCase> {};

TEST_P(NetComparisonLoadTest, ReadsEveryVersion) {
  const SRecordCase &c = GetParam();
  CNetComparison comparison;
  comparison.m_maxDeviationPercent = 7.0;
  EXPECT_EQ(LoadRecord(c.bytes, comparison), c.bytes.size());
  EXPECT_EQ(comparison.m_method, c.method);
  EXPECT_EQ(comparison.m_maxDeviationPercent, c.maxDeviation);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NetComparisonLoadTest,
    testing::Values(SRecordCase{"Version2", ByteBuilder().I32(2).U8(3).F64(42.0).Get(), 3, 42.0},
                    SRecordCase{"Version1KeepsDeviation", ByteBuilder().I32(1).U8(2).Get(), 2,
                                7.0},
                    SRecordCase{"Version0KeepsDeviation", ByteBuilder().I32(0).U8(1).Get(), 1,
                                7.0},
                    SRecordCase{"LaterVersionReadsDeviation",
                                ByteBuilder().I32(3).U8(0).F64(0.5).Get(), 0, 0.5},
                    SRecordCase{"UnknownMethodKept", ByteBuilder().I32(2).U8(200).F64(5.0).Get(),
                                200, 5.0}),
    [](const testing::TestParamInfo<SRecordCase> &testInfo) { return std::string(testInfo.param.name); });

TEST(NetComparisonRecordTest, ShortRecordThrowsAndChangesNothing) {
  std::vector<uint8_t> bytes = ByteBuilder().I32(2).U8(3).F64(42.0).Get();
  ExpectEveryTruncationThrows(bytes, [](const std::vector<uint8_t> &cut) {
    CNetComparison comparison;
    comparison.m_method = NET_COMP_DIFF_TRAIN_NET_ERR;
    comparison.m_maxDeviationPercent = 7.0;
    try {
      LoadRecord(cut, comparison);
    } catch (...) {
      EXPECT_EQ(comparison.m_method, NET_COMP_DIFF_TRAIN_NET_ERR);
      EXPECT_EQ(comparison.m_maxDeviationPercent, 7.0);
      throw;
    }
  });
}

} // namespace
