// Tests of the processors the process may use: the affinity mask, the CPU
// quota texts of cgroup v1 and v2, and their limit on the count.

#include "platform/UsableProcessors.h"

#include "support/TempFolder.h"
#include "support/ThreadProcessors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(UsableProcessorsTest, CpuQuotasRoundUpToWholeProcessors) {
  struct SCase {
    const char *cpuMax;
    int processors;
  };
  const SCase cases[] = {
      {"max 100000\n", 0},   {"300000 100000\n", 3}, {"150000 100000", 2}, {"50000 100000", 1},
      {"  200000 50000 ", 4}, {"", 0},                {"max", 0},           {"-1 100000", 0},
      {"100000 0", 0},        {"abc 100000", 0},      {"100000 x", 0},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(ProcessorsOfCpuMax(c.cpuMax), c.processors) << '"' << c.cpuMax << '"';
  EXPECT_EQ(ProcessorsOfCpuQuota(-1, 100000), 0);
  EXPECT_EQ(ProcessorsOfCpuQuota(250000, 100000), 3);
}

/// Writes \p text into \p path, creating its folder.
void WriteFile(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

TEST(UsableProcessorsTest, QuotasAreReadFromTheProcessCgroups) {
  CTempFolder root;
  // cgroup v2: the process's own cgroup.
  WriteFile(root.Path() + "/box/cpu.max", "300000 100000\n");
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "0::/box\n"), 3);
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "0::/elsewhere\n"), 0) << "no file, no quota";
  // cgroup v1: the cpu controller's hierarchy.
  WriteFile(root.Path() + "/cpu,cpuacct/job/cpu.cfs_quota_us", "150000\n");
  WriteFile(root.Path() + "/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "4:memory:/job\n2:cpu,cpuacct:/job\n"), 2);
  WriteFile(root.Path() + "/cpu/cpu.cfs_quota_us", "-1\n");
  WriteFile(root.Path() + "/cpu/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "1:cpu:/\n0::/\n"), 0) << "-1: no quota";
  // The tightest of several counts; a path out of the root is not read.
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "2:cpu,cpuacct:/job\n0::/box\n"), 2);
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "0::/../box\n"), 0);
  EXPECT_EQ(ReadCpuQuotaProcessors(root.Path(), "garbage"), 0);
}

TEST(UsableProcessorsTest, TheCountFollowsTheAffinityMask) {
  const std::vector<int> all = ThreadProcessors();
  if (all.size() < 2)
    GTEST_SKIP() << "the test runs on one processor";
  const int usable = CountUsableProcessors();
  EXPECT_GE(usable, 1);
  EXPECT_LE(usable, int(all.size()));
  int narrowedCount = 0;
  std::vector<int> narrowedSet;
  ASSERT_TRUE(RunOnProcessors({all[0], all[1]}, [&] {
    narrowedCount = CountUsableProcessors();
    narrowedSet = GetAffinityProcessors();
  }));
  EXPECT_EQ(narrowedSet, (std::vector<int>{all[0], all[1]}));
  // The quota may allow fewer still, never more.
  EXPECT_EQ(narrowedCount, std::min(usable, 2));
}

} // namespace
