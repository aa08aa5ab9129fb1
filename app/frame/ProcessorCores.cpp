//===- ProcessorCores.cpp - Counting the machine's processor cores --------===//

#include "app/frame/ProcessorCores.h"

#include "core/MultiThreadingConfig.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace {

bool ReadNumber(const std::filesystem::path &file, long &value) {
  std::ifstream in(file);
  return static_cast<bool>(in >> value);
}

bool IsCpuFolder(const std::string &name) {
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0)
    return false;
  for (size_t i = 3; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

} // namespace

int CountPhysicalCores(const std::string &cpuRoot) {
  std::error_code error;
  std::filesystem::directory_iterator it(cpuRoot, error);
  if (error)
    return 0;
  std::set<std::pair<long, long>> cores;
  for (const auto &entry : it) {
    if (!IsCpuFolder(entry.path().filename().string()))
      continue;
    std::filesystem::path topology = entry.path() / "topology";
    long package = 0;
    long core = 0;
    if (!ReadNumber(topology / "physical_package_id", package) ||
        !ReadNumber(topology / "core_id", core))
      continue;
    cores.insert({package, core});
  }
  return int(cores.size());
}

int GetStartupCoreCount(const std::string &cpuRoot) {
  int64_t count = 0;
  try {
    count = CountPhysicalCores(cpuRoot);
    if (count == 0)
      count = std::thread::hardware_concurrency();
  } catch (...) {
    count = 1;
  }
  return ClampProcessorCount(count);
}
