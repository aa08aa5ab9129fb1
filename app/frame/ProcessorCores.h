//===- ProcessorCores.h - Counting the machine's processor cores -*- C++ -*-===//
//
// The program sizes its worker pools by the number of physical processor
// cores it may run on. Linux lists every logical processor under
// /sys/devices/system/cpu/cpuN/topology; logical processors with the same
// package and core id share one core. Only the processors of the process's
// affinity mask count, and no more than its CPU quota lets run at once
// (platform/UsableProcessors.h): a program started with taskset, or in a
// container given three processors of eight, sizes its pools for three.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

/// The number of physical cores listed under \p cpuRoot (normally
/// "/sys/devices/system/cpu"): distinct (physical_package_id, core_id)
/// pairs of the cpuN folders, of those whose N is in \p processors when
/// that is given. 0 when nothing can be read.
int CountPhysicalCores(const std::string &cpuRoot, const std::vector<int> *processors = nullptr);

/// The core count of a process that may run on \p usable processors at once,
/// those of \p processors (any processor when null): the physical cores
/// under \p cpuRoot among them, at most \p usable; \p usable where no core
/// can be read. A count outside 1..128 becomes 1.
int CountStartupCores(const std::string &cpuRoot, const std::vector<int> *processors, int usable);

/// The core count start-up uses: CountStartupCores for the processors the
/// calling thread may run on (its affinity mask) and as many as the process
/// may use at once (CountUsableProcessors, which its CPU quota limits).
int GetStartupCoreCount(const std::string &cpuRoot = "/sys/devices/system/cpu");
