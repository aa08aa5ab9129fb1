//===- MemoryFit.cpp - Whether a size fits into what the process can get --===//

#include "platform/MemoryFit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

constexpr char kCgroupRoot[] = "/sys/fs/cgroup";

uint64_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? uint64_t(size) : 4096;
}

/// The first number in the file \p path, or nothing when it holds none
/// ("max", a missing file).
bool ReadNumber(const std::string &path, uint64_t &value) {
  std::ifstream file(path);
  return bool(file >> value);
}

/// The address space the process holds, in bytes (0 when not known).
uint64_t AddressSpaceInUse() {
  uint64_t pages = 0;
  return ReadNumber("/proc/self/statm", pages) ? pages * PageSize() : 0;
}

/// The field \p name ("MemAvailable:") of /proc/meminfo in bytes; false when
/// it is missing.
bool ReadMeminfo(std::string_view name, uint64_t &bytes) {
  std::ifstream file("/proc/meminfo");
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, name.size(), name) != 0)
      continue;
    std::istringstream fields(line.substr(name.size()));
    uint64_t kilobytes = 0;
    if (!(fields >> kilobytes))
      return false;
    bytes = kilobytes * 1024;
    return true;
  }
  return false;
}

/// The process's cgroup v2 path ("/user.slice/..."), or "" without one.
std::string CgroupPath() {
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line))
    if (line.rfind("0::", 0) == 0)
      return line.substr(3);
  return std::string();
}

/// Takes \p bytes and \p limit into \p least when they are less.
void TakeLeast(SObtainableMemory &least, uint64_t bytes, const char *limit) {
  if (bytes < least.bytes) {
    least.bytes = bytes;
    least.limit = limit;
  }
}

/// What the control groups' memory limits leave, from the process's own
/// group up to the root.
void TakeCgroupLimits(SObtainableMemory &least) {
  std::string group = CgroupPath();
  if (group.empty() || group[0] != '/')
    return;
  while (group.size() > 1) {
    const std::string folder = kCgroupRoot + group;
    uint64_t max = 0;
    uint64_t current = 0;
    if (ReadNumber(folder + "/memory.max", max) && ReadNumber(folder + "/memory.current", current))
      TakeLeast(least, current < max ? max - current : 0,
                "the memory limit of the program's control group");
    group.erase(group.rfind('/'));
    if (group.empty())
      break;
  }
}

std::string Describe(uint64_t needed, const SObtainableMemory &obtainable) {
  return "This needs " + FormatMemorySize(needed) + " of memory, but the program can get only " +
         FormatMemorySize(obtainable.bytes) + " more (" + obtainable.limit + ").";
}

} // namespace

uint64_t GetPhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return uint64_t(pages) * uint64_t(pageSize);
}

SObtainableMemory GetObtainableMemory() {
  SObtainableMemory least;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const uint64_t inUse = AddressSpaceInUse();
    const uint64_t cap = uint64_t(limit.rlim_cur);
    TakeLeast(least, inUse < cap ? cap - inUse : 0, "the address space limit of the process");
  }
  TakeCgroupLimits(least);
  uint64_t available = 0;
  if (ReadMeminfo("MemAvailable:", available)) {
    uint64_t swap = 0;
    ReadMeminfo("SwapFree:", swap);
    TakeLeast(least, available + swap, "the memory available on this computer");
  } else if (const uint64_t physical = GetPhysicalMemoryBytes(); physical != 0) {
    TakeLeast(least, physical, "the memory of this computer");
  }
  return least;
}

CMemoryRefusal::CMemoryRefusal(const std::string &reason)
    : m_reason(std::make_shared<const std::string>(reason)) {}

const char *CMemoryRefusal::what() const noexcept { return m_reason->c_str(); }

std::string DescribeMemoryFailure(const std::bad_alloc &error) {
  if (const auto *refusal = dynamic_cast<const CMemoryRefusal *>(&error))
    return refusal->what();
  return std::string();
}

void RequireFitsInMemory(uint64_t count, uint64_t bytesEach) {
  if (count == 0 || bytesEach == 0)
    return;
  // A product past 64 bits fits nowhere.
  const uint64_t needed = count > UINT64_MAX / bytesEach ? UINT64_MAX : count * bytesEach;
  if (needed < kUncheckedMemoryBytes)
    return;
  const SObtainableMemory obtainable = GetObtainableMemory();
  if (needed > obtainable.bytes)
    throw CMemoryRefusal(Describe(needed, obtainable));
}

std::string FormatMemorySize(uint64_t bytes) {
  static const char *const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  if (bytes < 1024)
    return std::to_string(bytes) + " bytes";
  double value = double(bytes) / 1024.0;
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 100.0 && unit > 0 ? "%.1f %s" : "%.0f %s", value,
                kUnits[unit]);
  return text;
}
