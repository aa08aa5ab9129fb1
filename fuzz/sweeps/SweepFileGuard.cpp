//===- SweepFileGuard.cpp - Which files a sweep changed outside its folder ===//
//
// The list of changes outside the allowed folders; the watched functions
// themselves are in SweepFileCalls.c.
//
//===----------------------------------------------------------------------===//

#include "fuzz/sweeps/SweepFileGuard.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_guarding{false};
std::mutex g_mutex; // guards the two below
std::string g_scratch;
std::vector<std::string> g_violations;
/// The guard's own work calls nothing it watches; this keeps it so.
thread_local bool t_inGuard = false;

bool IsUnder(const std::string &path, const std::string &folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

/// \p path made absolute against the folder of \p dirFd (AT_FDCWD: the
/// current folder) and normalised without following links.
std::string Absolute(int dirFd, const char *path) {
  if (!path)
    return std::string();
  if (path[0] == '/')
    return std::filesystem::path(path).lexically_normal().string();
  std::string base;
  if (dirFd == AT_FDCWD) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd))
      base = cwd;
  } else {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length > 0)
      base.assign(target, size_t(length));
  }
  return (std::filesystem::path(base) / path).lexically_normal().string();
}

void Check(const char *what, int dirFd, const char *path) {
  if (!g_guarding.load(std::memory_order_relaxed) || t_inGuard || !path)
    return;
  t_inGuard = true;
  const std::string absolute = Absolute(dirFd, path);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!IsUnder(absolute, g_scratch) && !IsUnder(absolute, "/dev") && !IsUnder(absolute, "/proc"))
      g_violations.push_back(std::string(what) + " " + absolute);
  }
  t_inGuard = false;
}

} // namespace

namespace sweep {

void GuardFiles(const std::string &scratch) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_scratch = std::filesystem::path(scratch).lexically_normal().string();
    while (g_scratch.size() > 1 && g_scratch.back() == '/')
      g_scratch.pop_back();
  }
  g_guarding.store(true);
}

void UnguardFiles() { g_guarding.store(false); }

std::vector<std::string> TakeViolations() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::string> taken;
  taken.swap(g_violations);
  return taken;
}

} // namespace sweep

// Called by the watched functions (SweepFileCalls.c).
extern "C" void KvSweepCheckPath(const char *what, int dirFd, const char *path) {
  Check(what, dirFd, path);
}
