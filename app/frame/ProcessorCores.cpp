//===- ProcessorCores.cpp - Counting the machine's processor cores --------===//

#include "app/frame/ProcessorCores.h"

#include "core/MultiThreadingConfig.h"
#include "platform/UsableProcessors.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

namespace {

// Works out how many physical cores the process should count on at start-up. GetStartupCoreCount
// gathers the allowed processors and the usable count, CountStartupCores bounds the core count
// with them, and CountPhysicalCores reads the cpuN folders and collects distinct id pairs in a
// set. Exceptions end as a count of 1 instead of reaching the caller.
bool ReadNumber(const std::filesystem::path &file, long &value) {
  std::ifstream in(file);
  return static_cast<bool>(in >> value);
}

/// The N of a folder named cpuN; -1 for any other name.
long CpuNumber(const std::string &name) {
  // At most 12 characters leave nine digits, so the largest number, 999999999, fits a 32-bit long
  // and int, and std::stol cannot overflow.
  if (name.size() <= 3 || name.size() > 12 || name.compare(0, 3, "cpu") != 0)
    return -1;
  for (size_t i = 3; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])))
      return -1;
  return std::stol(name.substr(3));
}

} // namespace

int CountPhysicalCores(const std::string &cpuRoot, const std::vector<int> *processors) {
  std::error_code error;
  std::filesystem::directory_iterator it(cpuRoot, error);
  if (error)
    return 0;
  std::set<std::pair<long, long>> cores;
  for (const auto &entry : it) {
    const long cpu = CpuNumber(entry.path().filename().string());
    // The binary search needs the processors in ascending order.
    if (cpu < 0 ||
        (processors && !std::binary_search(processors->begin(), processors->end(), int(cpu))))
      continue;
    std::filesystem::path topology = entry.path() / "topology";
    long package = 0;
    long core = 0;
    if (!ReadNumber(topology / "physical_package_id", package) ||
        !ReadNumber(topology / "core_id", core))
      continue;
    // Two logical processors that both read package 0, core 2 leave one entry.
    cores.insert({package, core});
  }
  return int(cores.size());
}

int CountStartupCores(const std::string &cpuRoot, const std::vector<int> *processors,
                      int usable) {
  int64_t count = 0;
  try {
    count = CountPhysicalCores(cpuRoot, processors);
    // With 3 usable, 8 cores give 3 and 2 cores stay 2; an unreadable folder (0) gives 3.
    if (count == 0 || count > usable)
      count = usable;
  } catch (...) {
    count = 1;
  }
  return ClampProcessorCount(count);
}

int GetStartupCoreCount(const std::string &cpuRoot) {
  try {
    const std::vector<int> processors = GetAffinityProcessors();
    return CountStartupCores(cpuRoot, processors.empty() ? nullptr : &processors,
                             CountUsableProcessors());
  } catch (...) {
    return 1;
  }
}
