//===- BuildProgressTest.cpp - How far building a read net has come -------===//

#include "core/BuildProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

/// A part of a build: the step it ends at and the elements it goes over;
/// the watcher is told each step of it that an element reaches, once.
struct SPartCase {
  uint32_t end;
  uint64_t units;
  size_t told;
};

class BuildProgressPart : public ::testing::TestWithParam<SPartCase> {};

TEST_P(BuildProgressPart, TellsEachStepOnceRisingToThePartsEnd) {
  const SPartCase part = GetParam();
  std::vector<uint32_t> told;
  CBuildProgress progress([&told](uint32_t steps) { told.push_back(steps); });
  progress.Reach(10);
  told.clear();
  progress.BeginPart(part.end, part.units);
  for (uint64_t i = 0; i < part.units; ++i)
    progress.Step();
  EXPECT_EQ(told.size(), part.told);
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a step told twice";
  if (part.told > 0) {
    ASSERT_FALSE(told.empty());
    EXPECT_GT(told.front(), 10u);
    EXPECT_EQ(told.back(), part.end) << "the last element did not end the part";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BuildProgressPart,
    ::testing::Values(SPartCase{110, 1000, 100},     // ten elements a step
                      SPartCase{110, 1001, 100},     // not a whole number a step
                      SPartCase{110, 7, 7},          // fewer elements than steps
                      SPartCase{110, 0, 0},          // nothing to go over
                      SPartCase{10, 500, 0},         // a part without steps
                      SPartCase{5, 500, 0},          // ends before where the build is
                      SPartCase{CBuildProgress::kSteps, 3'000'000, CBuildProgress::kSteps - 10}));

TEST(BuildProgress, AWholeBuildIsToldAtMostItsStepsAndNeverGoesBack) {
  std::vector<uint32_t> told;
  CBuildProgress progress([&told](uint32_t steps) { told.push_back(steps); });
  progress.BeginPart(CBuildProgress::kLinksCounted, 100'000);
  for (int i = 0; i < 100'000; ++i)
    progress.Step();
  progress.BeginPart(CBuildProgress::kLinkListsSized, 3);
  for (int i = 0; i < 3; ++i)
    progress.Step();
  progress.BeginPart(CBuildProgress::kLinksBound, 100'000);
  for (int i = 0; i < 100'000; ++i)
    progress.Step();
  progress.Reach(CBuildProgress::kLoopBacksFlagged);
  progress.Reach(CBuildProgress::kLinksCounted); // an earlier part's end
  progress.Reach(CBuildProgress::kLayersFinished);
  progress.Reach(CBuildProgress::kSteps);
  progress.Reach(CBuildProgress::kSteps + 40);
  EXPECT_LE(told.size(), size_t(CBuildProgress::kSteps));
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end());
  EXPECT_EQ(told.back(), CBuildProgress::kSteps);
  EXPECT_EQ(std::count(told.begin(), told.end(), CBuildProgress::kLinksCounted), 1);
}

TEST(BuildProgress, MoreElementsThanPlannedStayAtThePartsEnd) {
  std::vector<uint32_t> told;
  CBuildProgress progress([&told](uint32_t steps) { told.push_back(steps); });
  progress.BeginPart(50, 10);
  for (int i = 0; i < 25; ++i)
    progress.Step();
  ASSERT_EQ(told.size(), 10u);
  EXPECT_EQ(told.back(), 50u);
}

} // namespace
