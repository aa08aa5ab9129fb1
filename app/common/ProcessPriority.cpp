//===- ProcessPriority.cpp - The program's process priority ---------------===//

#include "app/common/ProcessPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Turns a priority index into a nice value and sets it thread by thread, walking the ids in
// /proc/self/task.
constexpr std::array<int, 6> kNiceValues = {19, 10, 0, -5, -10, -20};

bool SetThreadNice(int tid, int nice) {
  return ::setpriority(PRIO_PROCESS, id_t(tid), nice) == 0;
}

} // namespace

int GetNiceValueOfPriority(int index) {
  if (index < 0 || index >= int(kNiceValues.size()))
    return 0;
  return kNiceValues[size_t(index)];
}

bool ApplyPriorityToAllThreads(int index) {
  const int nice = GetNiceValueOfPriority(index);
  std::error_code error;
  std::filesystem::directory_iterator it("/proc/self/task", error);
  // Without the listing only the calling thread is changed, and the result speaks for that thread
  // alone.
  if (error)
    return SetThreadNice(int(::syscall(SYS_gettid)), nice);
  bool allSet = true;
  for (const auto &entry : it) {
    int tid = std::atoi(entry.path().filename().c_str());
    // An id of 0 would make setpriority act on the calling thread, so names that give no positive
    // number are skipped.
    if (tid <= 0)
      continue;
    // A thread that ended meanwhile (ESRCH) is no refusal.
    if (!SetThreadNice(tid, nice) && errno != ESRCH)
      allSet = false;
  }
  return allSet;
}

int GetThreadNiceValue(int tid) {
  if (tid == 0)
    tid = int(::syscall(SYS_gettid));
  // getpriority can validly return -1, so only a cleared errno lets a caller tell that value from
  // a failure.
  errno = 0;
  return ::getpriority(PRIO_PROCESS, id_t(tid));
}
