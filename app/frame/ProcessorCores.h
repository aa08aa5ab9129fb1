//===- ProcessorCores.h - Counting the machine's processor cores -*- C++ -*-===//
//
// The program sizes its worker pools by the number of physical processor
// cores. Linux lists every logical processor under
// /sys/devices/system/cpu/cpuN/topology; logical processors with the same
// package and core id share one core.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The number of physical cores listed under \p cpuRoot (normally
/// "/sys/devices/system/cpu"): distinct (physical_package_id, core_id)
/// pairs of the cpuN folders. 0 when nothing can be read.
int CountPhysicalCores(const std::string &cpuRoot);

/// The core count start-up uses: the physical cores under \p cpuRoot, else
/// the number of logical processors; a count outside 1..128 becomes 1.
int GetStartupCoreCount(const std::string &cpuRoot = "/sys/devices/system/cpu");
