//===- SystemTest.cpp - Standby suppression settings ----------------------===//

#include "training/System.h"

#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Records the requests CSystem makes; refuses locks when told to.
class CRecordingInhibitor : public IStandbyInhibitor {
public:
  // The call is logged before the grant is decided, so a refused request shows up in m_calls too.
  // The reason is written to failure only on refusal. With activity 1 and display true, the entry
  // is "inhibit 1 sleep:idle " followed by the text in why.
  bool Inhibit(int activity, bool display, const std::string &why, std::string &failure) override {
    m_calls.push_back("inhibit " + std::to_string(activity) + (display ? " sleep:idle " : " sleep ") +
                      why);
    if (!m_grant)
      failure = m_failure;
    return m_grant;
  }
  void Release(int activity) override { m_calls.push_back("release " + std::to_string(activity)); }
  void ReportFailure(const std::string &text) override { m_failures.push_back(text); }

  bool m_grant = true;
  /// Why a refused lock was refused.
  std::string m_failure;
  std::vector<std::string> m_calls;
  std::vector<std::string> m_failures;
};

/// Installs an inhibitor in the process-wide CSystem for one test.
class CInstalledInhibitor {
public:
  // Declare this object after the inhibitor it installs: locals are destroyed in reverse order, so
  // the process-wide pointer is cleared while the inhibitor still exists.
  explicit CInstalledInhibitor(IStandbyInhibitor &inhibitor) {
    CSystem::GetInstance().SetInhibitor(&inhibitor);
  }
  ~CInstalledInhibitor() { CSystem::GetInstance().SetInhibitor(nullptr); }
};

// Copies the three modes into plain integers, in activity order, so that one comparison checks
// them all.
std::vector<int32_t> Modes(const CSystem &system) {
  return {system.m_modes[0].load(), system.m_modes[1].load(), system.m_modes[2].load()};
}

TEST(System, DefaultsAreSystemRequiredAndSuppressionSucceeds) {
  CSystem system;
  EXPECT_EQ(Modes(system), (std::vector<int32_t>{1, 1, 1}));
  // No inhibitor is installed on this local object, and each request must still report success.
  for (int activity : {SA_THINK, SA_TEACH, SA_SCRIPT})
    EXPECT_TRUE(system.ApplyStandbySuppression(activity));
  EXPECT_EQ(&CSystem::GetInstance(), &CSystem::GetInstance());
}

TEST(System, RequestsOfTheModes) {
  EXPECT_EQ(CSystem::GetRequestOfMode(0), SM_NONE);
  EXPECT_EQ(CSystem::GetRequestOfMode(1), SM_SYSTEM_REQUIRED);
  EXPECT_EQ(CSystem::GetRequestOfMode(2), SM_DISPLAY_REQUIRED);
  // Values on either side of the range 0 to 2 must map to no request.
  EXPECT_EQ(CSystem::GetRequestOfMode(3), SM_NONE);
  EXPECT_EQ(CSystem::GetRequestOfMode(-1), SM_NONE);
}

TEST(System, RecordIsVersionOneAndThreeBytes) {
  CSystem system;
  // The three modes differ, so a swapped order in storing or loading would show. The record is a
  // four-byte version and one byte for each mode, seven bytes in total.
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
  // Starting from 0 makes the reset visible: neither this old value nor the zeros in the version 2
  // record may remain.
  read.m_modes[1].store(0);
  LoadRecord(ByteBuilder().I32(2).U8(0).U8(0).U8(0).Get(), read);
  EXPECT_EQ(Modes(read), (std::vector<int32_t>{1, 1, 1}));

  ForEachTruncation(ByteBuilder().I32(1).U8(0).U8(2).U8(0).Get(),
                    [](const std::vector<uint8_t> &cut) {
                      CSystem system;
                      // Both the preset 2 and the record's 0, 2, 0 differ from the default, so a
                      // cut record that leaves old values or a partly loaded set fails the check.
                      system.m_modes[0].store(2);
                      EXPECT_NO_THROW(LoadRecord(cut, system));
                      EXPECT_EQ(Modes(system), (std::vector<int32_t>{1, 1, 1}));
                    });
}

} // namespace

namespace {

TEST(System, EachModeTakesItsLockWithTheActivitysName) {
  struct SCase {
    int activity;
    int32_t mode;
    // The complete expected log, so an additional request or release fails the case as well.
    std::vector<std::string> calls;
  };
  const SCase cases[] = {
      {SA_THINK, SM_SYSTEM_REQUIRED, {"inhibit 0 sleep Kelvanor Think Process running"}},
      {SA_TEACH, SM_DISPLAY_REQUIRED, {"inhibit 1 sleep:idle Kelvanor Teach Process running"}},
      {SA_SCRIPT, SM_SYSTEM_REQUIRED, {"inhibit 2 sleep Kelvanor Script running"}},
      // Mode 0 (and any unknown mode) lets go of an earlier lock.
      {SA_TEACH, SM_NONE, {"release 1"}},
      {SA_THINK, 7, {"release 0"}},
  };
  for (const SCase &c : cases) {
    // Fresh objects keep one row's calls out of the next. They also mean that the release rows
    // expect a release although this object has taken no lock before.
    CSystem system;
    CRecordingInhibitor inhibitor;
    system.SetInhibitor(&inhibitor);
    system.m_modes[size_t(c.activity)].store(c.mode);
    EXPECT_TRUE(system.ApplyStandbySuppression(c.activity));
    EXPECT_EQ(inhibitor.m_calls, c.calls) << "activity " << c.activity << " mode " << c.mode;
    EXPECT_TRUE(inhibitor.m_failures.empty());
  }
}

TEST(System, AFailedRequestIsReportedOnceAndTheRunGoesOn) {
  CSystem system;
  CRecordingInhibitor inhibitor;
  inhibitor.m_grant = false;
  system.SetInhibitor(&inhibitor);
  // All three requests are refused, but only the first one, for teaching, is reported. The limit
  // therefore spans activities: the think refusal in between adds no message of its own.
  EXPECT_FALSE(system.ApplyStandbySuppression(SA_TEACH));
  EXPECT_FALSE(system.ApplyStandbySuppression(SA_THINK));
  EXPECT_FALSE(system.ApplyStandbySuppression(SA_TEACH));
  EXPECT_EQ(inhibitor.m_failures,
            std::vector<std::string>{
                "The standby suppression could not be activated for: Kelvanor Teach Process running"});
}

TEST(System, TheReportSaysWhyTheLockWasRefused) {
  CSystem system;
  CRecordingInhibitor inhibitor;
  inhibitor.m_grant = false;
  inhibitor.m_failure = "The login manager refused the lock: not allowed.";
  system.SetInhibitor(&inhibitor);
  EXPECT_FALSE(system.ApplyStandbySuppression(SA_SCRIPT));
  // The inhibitor's reason follows the general message after a blank line.
  EXPECT_EQ(inhibitor.m_failures,
            std::vector<std::string>{
                "The standby suppression could not be activated for: Kelvanor Script running\n\n"
                "The login manager refused the lock: not allowed."});
}

TEST(System, ActivitiesOutsideTheThreeRequestNothing) {
  CSystem system;
  CRecordingInhibitor inhibitor;
  system.SetInhibitor(&inhibitor);
  // 3 and -1 lie just outside the valid activities 0 to 2. They must be turned down before the
  // inhibitor is called, and ending activity 3 must not cause a release either.
  EXPECT_FALSE(system.ApplyStandbySuppression(3));
  EXPECT_FALSE(system.ApplyStandbySuppression(-1));
  system.EndStandbySuppression(3);
  EXPECT_TRUE(inhibitor.m_calls.empty());
}

TEST(System, ARunHoldsItsLockUntilItsScopeEnds) {
  CRecordingInhibitor inhibitor;
  CInstalledInhibitor installed(inhibitor);
  // The mode has to be set before the scope below is created, because the lock is requested on
  // construction.
  CSystem::GetInstance().m_modes[SA_SCRIPT].store(SM_DISPLAY_REQUIRED);
  {
    const CStandbySuppressionScope run(SA_SCRIPT);
    EXPECT_EQ(inhibitor.m_calls,
              std::vector<std::string>{"inhibit 2 sleep:idle Kelvanor Script running"});
  }
  EXPECT_EQ(inhibitor.m_calls, (std::vector<std::string>{"inhibit 2 sleep:idle Kelvanor Script running",
                                                         "release 2"}));
  // The process-wide object outlives this test, so the script mode goes back to its default of 1.
  // The checks above are non-fatal, so this line is reached even when one of them fails.
  CSystem::GetInstance().m_modes[SA_SCRIPT].store(SM_SYSTEM_REQUIRED);
}

} // namespace
