//===- SystemTest.cpp - Standby suppression settings ----------------------===//

#include "training/System.h"

#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> Modes(const CSystem &system) {
  return {system.m_modes[0].load(), system.m_modes[1].load(), system.m_modes[2].load()};
}

TEST(System, DefaultsAreSystemRequiredAndSuppressionSucceeds) {
  CSystem system;
  EXPECT_EQ(Modes(system), (std::vector<int32_t>{1, 1, 1}));
  for (int activity : {SA_THINK, SA_TEACH, SA_SCRIPT})
    EXPECT_TRUE(system.ApplyStandbySuppression(activity));
  EXPECT_EQ(&CSystem::GetInstance(), &CSystem::GetInstance());
}

TEST(System, RequestsOfTheModes) {
  EXPECT_EQ(CSystem::GetRequestOfMode(0), SM_NONE);
  EXPECT_EQ(CSystem::GetRequestOfMode(1), SM_SYSTEM_REQUIRED);
  EXPECT_EQ(CSystem::GetRequestOfMode(2), SM_DISPLAY_REQUIRED);
  EXPECT_EQ(CSystem::GetRequestOfMode(3), SM_NONE);
  EXPECT_EQ(CSystem::GetRequestOfMode(-1), SM_NONE);
}

TEST(System, RecordIsVersionOneAndThreeBytes) {
  CSystem system;
  system.m_modes[0].store(0);
  system.m_modes[1].store(2);
  system.m_modes[2].store(1);
  ByteBuilder expected;
  expected.I32(1).U8(0).U8(2).U8(1);
  EXPECT_EQ(StoreRecord(system), expected.Get());
  CSystem read;
  EXPECT_EQ(LoadRecord(expected.Get(), read), expected.Size());
  EXPECT_EQ(Modes(read), (std::vector<int32_t>{0, 2, 1}));
}

TEST(System, OtherVersionsAndShortRecordsResetAllModesToOne) {
  CSystem read;
  read.m_modes[1].store(0);
  LoadRecord(ByteBuilder().I32(2).U8(0).U8(0).U8(0).Get(), read);
  EXPECT_EQ(Modes(read), (std::vector<int32_t>{1, 1, 1}));

  ForEachTruncation(ByteBuilder().I32(1).U8(0).U8(2).U8(0).Get(),
                    [](const std::vector<uint8_t> &cut) {
                      CSystem system;
                      system.m_modes[0].store(2);
                      EXPECT_NO_THROW(LoadRecord(cut, system));
                      EXPECT_EQ(Modes(system), (std::vector<int32_t>{1, 1, 1}));
                    });
}

} // namespace
