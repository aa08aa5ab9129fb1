// Tests of CRandomizeDefinition: defaults, its 17-byte record, and the values
// RandomizeValue draws.

#include "core/RandomizeDefinition.h"
#include "core/UniformRandom.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

/// Seeds the combined generator for a test and restores its state after.
class RandomizeDefinitionTest : public ::testing::Test {
protected:
  // The seeds are read before they are overwritten, so the pair that TearDown puts back is the one
  // found here. In the other order, later tests would inherit 12345 and 67890.
  void SetUp() override {
    m_saved = GetUniformRandomSeeds();
    SetUniformRandomSeeds(12345, 67890);
  }
  void TearDown() override { SetUniformRandomSeeds(m_saved.first, m_saved.second); }

  SUniformRandomSeeds m_saved{};
};

TEST_F(RandomizeDefinitionTest, NewAndProcessWideDefinitionsHoldTheDefaults) {
  CRandomizeDefinition fresh;
  // The two process-wide objects are checked next to a fresh one, so a test that changes them must
  // put them back or this one can fail.
  for (const CRandomizeDefinition *def :
       {&fresh, &g_weightRandomization, &g_thresholdRandomization}) {
    EXPECT_EQ(def->m_method, RM_GAUSS);
    EXPECT_EQ(def->m_range, 0.01);
    EXPECT_EQ(def->m_offset, 0.0);
  }
  CRandomizeDefinition changed(RM_RANDOM, 3.0, 1.0);
  changed.SetToDefaults();
  EXPECT_EQ(changed.m_method, RM_GAUSS);
  EXPECT_EQ(changed.m_range, 0.01);
  EXPECT_EQ(changed.m_offset, 0.0);
}

TEST_F(RandomizeDefinitionTest, RecordIsMethodByteAndTwoDoubles) {
  CRandomizeDefinition def(RM_RANDOM, 0.75, -2.5);
  // The method takes one byte and each double eight, 1 + 8 + 8 = 17. RM_RANDOM is written as 0.
  std::vector<uint8_t> expected = ByteBuilder().U8(0).F64(0.75).F64(-2.5).Get();
  ASSERT_EQ(expected.size(), 17u);
  EXPECT_EQ(StoreRecord(def), expected);

  // Read back, also with a method byte other than 0 or 1.
  expected[0] = 7;
  CRandomizeDefinition read;
  LoadRecord(expected, read);
  // The byte is kept as read, neither rejected nor mapped to a known method.
  EXPECT_EQ(read.m_method, 7);
  EXPECT_EQ(read.m_range, 0.75);
  EXPECT_EQ(read.m_offset, -2.5);
}

TEST_F(RandomizeDefinitionTest, TruncatedRecordRaisesEndOfFile) {
  ExpectEveryTruncationThrows(
      std::vector<uint8_t>(17, 0),
      [](const std::vector<uint8_t> &cut) {
        CRandomizeDefinition def;
        LoadRecord(cut, def);
      },
      CArchiveException::endOfFile);
}

TEST_F(RandomizeDefinitionTest, UniformDrawIsTheScaledUniformValue) {
  // Methods 2 and 255 must draw exactly as RM_RANDOM does.
  for (uint8_t method : {uint8_t(RM_RANDOM), uint8_t(2), uint8_t(255)}) {
    SCOPED_TRACE(int(method));
    SetUniformRandomSeeds(4711, 815);
    double u = UniformRandom();
    // Seeding again replays the same u inside RandomizeValue.
    SetUniformRandomSeeds(4711, 815);
    CRandomizeDefinition def(method, 0.5, 3.0);
    // Maps u from 0..1 to 2.5..3.5; u = 0.75 gives 0.5 * 0.5 + 3.0 = 3.25. The comparison is
    // exact, so regrouping the arithmetic in RandomizeValue could break it by rounding.
    EXPECT_EQ(RandomizeValue(def), (2.0 * u - 1.0) * 0.5 + 3.0);
  }
}

TEST_F(RandomizeDefinitionTest, DrawsStayWithinTheRange) {
  struct Case {
    uint8_t method;
    double range;
    double offset;
  };
  for (Case c : {Case{RM_RANDOM, 1.0, 0.0}, Case{RM_RANDOM, 0.25, -4.0}, Case{9, 2.0, 10.0}}) {
    SCOPED_TRACE(testing::Message() << int(c.method) << " " << c.range << " " << c.offset);
    CRandomizeDefinition def(c.method, c.range, c.offset);
    // Starting at the centre, low can only fall and high can only rise.
    double low = c.offset, high = c.offset;
    for (int i = 0; i < 5000; ++i) {
      double v = RandomizeValue(def);
      ASSERT_GT(v, c.offset - c.range);
      ASSERT_LT(v, c.offset + c.range);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    // The draws spread over the interval.
    EXPECT_LT(low, c.offset - 0.9 * c.range);
    // For range 2 and offset 10 some draw must exceed 11.8, and by the check above some draw must
    // fall below 8.2. Each tail holds about 5% of a uniform draw, so 5000 draws reach both.
    EXPECT_GT(high, c.offset + 0.9 * c.range);
  }
}

TEST_F(RandomizeDefinitionTest, ZeroRangeGivesTheOffset) {
  for (uint8_t method : {uint8_t(RM_RANDOM), uint8_t(RM_GAUSS)}) {
    SCOPED_TRACE(int(method));
    CRandomizeDefinition def(method, 0.0, 1.25);
    SUniformRandomSeeds before = GetUniformRandomSeeds();
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(RandomizeValue(def), 1.25);
    SUniformRandomSeeds after = GetUniformRandomSeeds();
    // The generator still advances.
    EXPECT_TRUE(before.first != after.first || before.second != after.second);
  }
}

TEST_F(RandomizeDefinitionTest, GaussianDrawsHaveTheirMeanAndSpread) {
  CRandomizeDefinition def(RM_GAUSS, 2.0, 5.0);
  const int n = 20000;
  double sum = 0.0, sumSquares = 0.0;
  int withinOneSigma = 0;
  for (int i = 0; i < n; ++i) {
    double v = RandomizeValue(def);
    sum += v;
    sumSquares += v * v;
    if (std::fabs(v - 5.0) < 2.0)
      ++withinOneSigma;
  }
  double mean = sum / n;
  // Mean of the squares minus square of the mean.
  double sd = std::sqrt(sumSquares / n - mean * mean);
  // The standard error of the mean is 2 / sqrt(20000), about 0.014, so 0.06 allows roughly four of
  // them.
  EXPECT_NEAR(mean, 5.0, 0.06);
  EXPECT_NEAR(sd, 2.0, 0.06);
  // A normal distribution has 68.27% of its values within one standard deviation, here 3 to 7.
  EXPECT_NEAR(double(withinOneSigma) / n, 0.6827, 0.015);
}

} // namespace
