//===- UsableProcessors.cpp - The processors the process may use ----------===//

#include "platform/UsableProcessors.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include <sched.h>

namespace {

/// The text of the file \p path; empty when it cannot be read.
std::string ReadSmallFile(const std::string &path) {
  // Works out a processor count from the affinity mask and the cgroup CPU quota, taking the
  // smaller. The text of the process's cgroup list is split into lines, each line leads to quota
  // files below the root, and their text is parsed into whole processors. Along the quota path 0
  // stands for no limit, so a file that is absent or unreadable drops out instead of failing the
  // count.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

/// \p text without the white space around it.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

/// Reads the whole of \p text as a number into \p value.
bool ParseNumber(std::string_view text, long long &value) {
  text = Trimmed(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses a number with anything after it, such as "100k"; "max" and an empty text
  // fail in from_chars itself.
  return error == std::errc() && end == text.data() + text.size();
}

/// Whether the comma-separated controller list \p controllers names \p name.
bool NamesController(std::string_view controllers, std::string_view name) {
  while (!controllers.empty()) {
    const size_t comma = controllers.find(',');
    // Whole names are compared, so "cpuset" does not pass for "cpu". Without a comma, substr takes
    // all that is left.
    if (controllers.substr(0, comma) == name)
      return true;
    if (comma == std::string_view::npos)
      break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

} // namespace

std::vector<int> GetAffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (::sched_getaffinity(0, sizeof(set), &set) != 0)
    return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set))
      processors.push_back(cpu);
  return processors;
}

int ProcessorsOfCpuQuota(long long quota, long long period) {
  if (quota <= 0 || period <= 0)
    return 0;
  // Rounds up without adding to quota first, which could overflow: 150000 per 100000 gives 1 plus
  // 1 for the remainder, so 2.
  const long long whole = quota / period + (quota % period != 0 ? 1 : 0);
  // The cap of 1048576 keeps the conversion to int in range.
  return int(std::min<long long>(whole, 1 << 20));
}

int ProcessorsOfCpuMax(std::string_view cpuMax) {
  cpuMax = Trimmed(cpuMax);
  const size_t space = cpuMax.find(' ');
  if (space == std::string_view::npos)
    return 0; // "max" alone, or nothing readable
  long long quota = 0, period = 0;
  if (!ParseNumber(cpuMax.substr(0, space), quota) || !ParseNumber(cpuMax.substr(space + 1), period))
    return 0;
  return ProcessorsOfCpuQuota(quota, period);
}

int ReadCpuQuotaProcessors(const std::string &cgroupRoot, std::string_view procCgroup) {
  // Each line: hierarchy id, controllers, path. The quota of the tightest
  // hierarchy that sets one counts.
  int processors = 0;
  // Keeps the smallest positive count; a 0 must not replace a limit already found.
  auto take = [&processors](int found) {
    if (found > 0 && (processors == 0 || found < processors))
      processors = found;
  };
  while (!procCgroup.empty()) {
    const size_t newline = procCgroup.find('\n');
    const std::string_view line = procCgroup.substr(0, newline);
    // Moves on before any continue below. The last line needs its own case, as npos + 1 wraps to 0
    // and the loop would never end.
    procCgroup.remove_prefix(newline == std::string_view::npos ? procCgroup.size() : newline + 1);
    const size_t first = line.find(':');
    // In "4:cpu,cpuacct:/jobs" the colons are at 1 and 13, which leaves "cpu,cpuacct" and "/jobs";
    // later colons stay in the path.
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos)
      continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string path(line.substr(second + 1));
    if (path.find("..") != std::string::npos)
      continue; // a path that is not below the root
    if (path == "/")
      path.clear();
    // A cgroup v2 line looks like "0::/jobs". Its files are under the root itself or, where v1 and
    // v2 are mounted side by side, under "unified"; both are tried.
    if (line.substr(0, first) == "0" && controllers.empty()) {
      take(ProcessorsOfCpuMax(ReadSmallFile(cgroupRoot + path + "/cpu.max")));
      take(ProcessorsOfCpuMax(ReadSmallFile(cgroupRoot + "/unified" + path + "/cpu.max")));
    } else if (NamesController(controllers, "cpu")) {
      // The folder carries the whole controller list as its name, for example "cpu,cpuacct".
      const std::string folder = cgroupRoot + "/" + std::string(controllers) + path;
      long long quota = 0, period = 0;
      if (ParseNumber(ReadSmallFile(folder + "/cpu.cfs_quota_us"), quota) &&
          ParseNumber(ReadSmallFile(folder + "/cpu.cfs_period_us"), period))
        take(ProcessorsOfCpuQuota(quota, period));
    }
  }
  return processors;
}

int CountUsableProcessors() {
  int count = int(GetAffinityProcessors().size());
  if (count == 0)
    count = int(std::thread::hardware_concurrency());
  const int quota = ReadCpuQuotaProcessors("/sys/fs/cgroup", ReadSmallFile("/proc/self/cgroup"));
  if (quota > 0)
    count = std::min(count, quota);
  // hardware_concurrency may return 0 when it cannot tell, so the floor of 1 is needed.
  return std::max(count, 1);
}
