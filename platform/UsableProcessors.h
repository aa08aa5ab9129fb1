//===- UsableProcessors.h - The processors the process may use ---*- C++ -*-===//
//
// A process may run on fewer processors than the machine has: `taskset`, a
// container's CPU set or a cgroup's CPU quota give it a part of them. The
// worker pools size themselves by the processors the process may use: those
// of its affinity mask, as many at most as its CPU quota lets run at once.
//
// The quota is read from the process's cgroup: "cpu.max" under cgroup v2
// ("max 100000" for none, "150000 100000" for one and a half processors),
// "cpu.cfs_quota_us" and "cpu.cfs_period_us" under the cpu controller of
// cgroup v1 (a quota of -1 for none). A quota that is not a whole number of
// processors is rounded up: a processor partly given is still a processor
// a thread can run on.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The processor numbers of the calling thread's affinity mask, ascending;
/// empty when the mask cannot be read.
std::vector<int> GetAffinityProcessors();

/// The whole processors a CPU quota of \p quota per \p period allows
/// (rounded up); 0 for no quota (a quota or period that is not positive).
int ProcessorsOfCpuQuota(long long quota, long long period);

/// The whole processors the text of a cgroup v2 "cpu.max" file allows: 0 for
/// "max" and for a text that cannot be read.
int ProcessorsOfCpuMax(std::string_view cpuMax);

/// The process's CPU quota in whole processors, read from its cgroup under
/// \p cgroupRoot (normally "/sys/fs/cgroup") at the cgroup paths that
/// \p procCgroup (the text of /proc/self/cgroup) names; 0 for none.
int ReadCpuQuotaProcessors(const std::string &cgroupRoot, std::string_view procCgroup);

/// The processors the process may use: the calling thread's affinity mask,
/// limited by the process's CPU quota; the machine's logical processors
/// where the mask cannot be read. At least 1.
int CountUsableProcessors();
