//===- UniformRandomTest.cpp - The combined generator and GaussRandom -----===//

#include "core/UniformRandom.h"
#include "core/Utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The state words as the program loads them, captured before any test draws
// (the generator's state is constant-initialised).
const SUniformRandomSeeds kSeedsAtLoad = GetUniformRandomSeeds();

// An independent model of the combined generator in plain 64-bit arithmetic.
struct SReferenceGenerator {
  int64_t s1;
  int64_t s2;

  double Next() {
    s1 = (40014 * s1) % 2147483563;
    s2 = (40692 * s2) % 2147483399;
    int64_t z = s1 - s2;
    if (z < 1)
      z += 2147483562;
    return double(z) * 4.656613e-10;
  }

  double Gauss(double sigma, double mean) {
    for (;;) {
      double a = 2.0 * Next() - 1.0;
      double b = 2.0 * Next() - 1.0;
      double s = a * a + b * b;
      if (s <= 1.0)
        return mean + sigma * a * std::sqrt(-2.0 * std::log(s) / s);
    }
  }
};

void ExpectSeeds(int64_t first, int64_t second) {
  SUniformRandomSeeds seeds = GetUniformRandomSeeds();
  EXPECT_EQ(seeds.first, first);
  EXPECT_EQ(seeds.second, second);
}

// Every test starts from a known state and leaves the load-time state behind.
class UniformRandomTest : public ::testing::Test {
protected:
  void SetUp() override { SetUniformRandomSeeds(1, 1); }
  void TearDown() override { SetUniformRandomSeeds(1, 1); }
};

TEST_F(UniformRandomTest, BothWordsAreOneAtLoad) {
  EXPECT_EQ(kSeedsAtLoad.first, 1);
  EXPECT_EQ(kSeedsAtLoad.second, 1);
}

TEST_F(UniformRandomTest, FirstDrawFromLoadState) {
  double first = UniformRandom();
  ExpectSeeds(40014, 40692);
  EXPECT_EQ(first, double(-678 + 2147483562) * 4.656613e-10);
  EXPECT_LT(first, 1.0);
  EXPECT_GT(first, 0.9999);
}

TEST_F(UniformRandomTest, SequenceMatchesReferenceModel) {
  struct SCase {
    int32_t s1, s2;
  };
  const SCase cases[] = {{1, 1},
                         {1700000000, 3487234},
                         {2147483562, 2147483398},
                         {0, 5},
                         {12345, 0}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.s1 << ", " << c.s2);
    SetUniformRandomSeeds(c.s1, c.s2);
    SReferenceGenerator reference{c.s1, c.s2};
    for (int i = 0; i < 20000; ++i) {
      double expected = reference.Next();
      double actual = UniformRandom();
      ASSERT_EQ(actual, expected) << "draw " << i;
    }
    ExpectSeeds(reference.s1, reference.s2);
  }
}

TEST_F(UniformRandomTest, ValuesStayInsideOpenInterval) {
  // The extremes of the wrapped difference: z = 1 and z = 2147483562.
  EXPECT_GT(1.0 * 4.656613e-10, 0.0);
  EXPECT_LT(2147483562.0 * 4.656613e-10, 1.0);
  for (int32_t seed : {1, 2, 1700000000, 2147483562}) {
    SetUniformRandomSeeds(seed, 2147483398);
    for (int i = 0; i < 100000; ++i) {
      double value = UniformRandom();
      ASSERT_GT(value, 0.0);
      ASSERT_LT(value, 1.0);
    }
  }
  // Equal words give a zero difference, wrapped to the largest value.
  SetUniformRandomSeeds(0, 0);
  EXPECT_EQ(UniformRandom(), 2147483562.0 * 4.656613e-10);
}

TEST_F(UniformRandomTest, PairEqualsTwoConsecutiveDraws) {
  SetUniformRandomSeeds(987654, 3487234);
  double a = UniformRandom();
  double b = UniformRandom();
  SUniformRandomSeeds after = GetUniformRandomSeeds();
  SetUniformRandomSeeds(987654, 3487234);
  double first = 0.0, second = 0.0;
  UniformRandomPair(first, second);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, b);
  ExpectSeeds(after.first, after.second);
}

TEST_F(UniformRandomTest, SetSeedsStoresAndReducesIntoRange) {
  struct SCase {
    int32_t first, second;
    int64_t storedFirst, storedSecond;
  };
  const SCase cases[] = {
      {1, 1, 1, 1},
      {2147483562, 2147483398, 2147483562, 2147483398},
      {2147483563, 2147483399, 0, 0},
      {2147483647, 2147483647, 84, 248},
      {-1, -1, 2147483562, 2147483398},
      {INT32_MIN, INT32_MIN, 2147483563 - 85, 2147483399 - 249},
  };
  for (const SCase &c : cases) {
    SetUniformRandomSeeds(c.first, c.second);
    ExpectSeeds(c.storedFirst, c.storedSecond);
  }
}

TEST_F(UniformRandomTest, StartupSeedingUsesTimeAndFixedSecondWord) {
  SeedUniformRandomAtStartup(1706400000); // January 2024
  ExpectSeeds(1706400000, 3487234);
  // Only the low 32 bits of the time count.
  SeedUniformRandomAtStartup((int64_t(7) << 32) + 1234);
  ExpectSeeds(1234, 3487234);
  // After January 2038 the low 32 bits read as a negative word, which is
  // brought into the first word's range.
  SeedUniformRandomAtStartup(int64_t(1) << 31);
  ExpectSeeds(2147483563 - 85, 3487234);
  double value = UniformRandom();
  EXPECT_GT(value, 0.0);
  EXPECT_LT(value, 1.0);
}

// Several threads draw at once: no value leaves (0, 1), and no draw is lost or
// repeated (the values drawn are exactly the first N values of the sequence).
TEST_F(UniformRandomTest, ConcurrentDrawsTakeEachValueOnce) {
  constexpr int kThreads = 4;
  constexpr int kPairsPerThread = 5000;
  SetUniformRandomSeeds(1, 1);
  std::vector<std::vector<double>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      std::vector<double> &mine = drawn[size_t(t)];
      for (int i = 0; i < kPairsPerThread; ++i) {
        mine.push_back(UniformRandom());
        double a = 0.0, b = 0.0;
        UniformRandomPair(a, b);
        mine.push_back(a);
        mine.push_back(b);
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();

  std::vector<double> all;
  for (const std::vector<double> &values : drawn)
    all.insert(all.end(), values.begin(), values.end());
  for (double value : all) {
    ASSERT_GT(value, 0.0);
    ASSERT_LT(value, 1.0);
  }
  SReferenceGenerator reference{1, 1};
  std::vector<double> expected;
  for (size_t i = 0; i < all.size(); ++i)
    expected.push_back(reference.Next());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
  ExpectSeeds(reference.s1, reference.s2);
}

TEST_F(UniformRandomTest, GaussMatchesPolarMethodOnSharedState) {
  SetUniformRandomSeeds(1700000000, 3487234);
  SReferenceGenerator reference{1700000000, 3487234};
  for (int i = 0; i < 5000; ++i) {
    double expected = reference.Gauss(0.5, -2.0);
    ASSERT_DOUBLE_EQ(GaussRandom(0.5, -2.0), expected) << "draw " << i;
  }
  ExpectSeeds(reference.s1, reference.s2);
  // Gauss and uniform draws share one stream.
  EXPECT_EQ(UniformRandom(), reference.Next());
}

TEST_F(UniformRandomTest, GaussWithZeroSigmaReturnsMeanAndAdvances) {
  SetUniformRandomSeeds(1, 1);
  EXPECT_EQ(GaussRandom(0.0, 3.25), 3.25);
  SUniformRandomSeeds after = GetUniformRandomSeeds();
  // The state words moved by a whole number of attempts (two draws each).
  SReferenceGenerator reference{1, 1};
  int draws = 0;
  while ((reference.s1 != after.first || reference.s2 != after.second) &&
         draws < 1000) {
    reference.Next();
    ++draws;
  }
  EXPECT_GE(draws, 2);
  EXPECT_EQ(draws % 2, 0);
}

TEST_F(UniformRandomTest, GaussDistributionMoments) {
  SetUniformRandomSeeds(1700000000, 3487234);
  constexpr int kCount = 40000;
  double sum = 0.0, sumSquares = 0.0;
  for (int i = 0; i < kCount; ++i) {
    double value = GaussRandom(2.0, 10.0);
    sum += value;
    sumSquares += value * value;
  }
  double mean = sum / kCount;
  double variance = sumSquares / kCount - mean * mean;
  EXPECT_NEAR(mean, 10.0, 0.05);
  EXPECT_NEAR(std::sqrt(variance), 2.0, 0.05);
}

} // namespace
