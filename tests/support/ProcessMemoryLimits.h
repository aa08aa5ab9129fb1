//===- ProcessMemoryLimits.h - The test process's memory --------*- C++ -*-===//
//
// What a test needs to check how code behaves under memory pressure in its
// own process: the resident size and the address space in use, read from
// /proc/self, and CAddressSpaceLimit, which lowers the process's address
// space limit (RLIMIT_AS) to what is in use plus some headroom while it
// lives, so that an allocation beyond the headroom fails.
//
// The sanitizers reserve terabytes of shadow memory and keep freed memory in
// quarantine: under them neither the limit nor the resident size tells
// anything (kMemoryFiguresHold is false).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryFiguresHold = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryFiguresHold = false;
#else
inline constexpr bool kMemoryFiguresHold = true;
#endif
#else
inline constexpr bool kMemoryFiguresHold = true;
#endif

/// The field \p field ("VmRSS:", "VmSize:") of /proc/self/status in bytes;
/// 0 when unknown.
inline uint64_t ProcessStatusField(const char *field) {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  const size_t length = std::strlen(field);
  char line[256];
  uint64_t kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0)
      kib = std::strtoull(line + length, nullptr, 10);
  std::fclose(status);
  return kib * 1024;
}

/// The resident size of the process in bytes.
inline uint64_t ResidentBytes() { return ProcessStatusField("VmRSS:"); }
/// The address space the process holds in bytes.
inline uint64_t AddressSpaceBytes() { return ProcessStatusField("VmSize:"); }

/// Limits the address space to what is in use and \p headroom more while it
/// lives; the old limit comes back on destruction (the hard limit stays, so
/// that it can).
class CAddressSpaceLimit {
public:
  explicit CAddressSpaceLimit(uint64_t headroom) {
    ::getrlimit(RLIMIT_AS, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = rlim_t(AddressSpaceBytes() + headroom);
    if (m_old.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_old.rlim_max)
      limit.rlim_cur = m_old.rlim_max;
    m_active = ::setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~CAddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_old); }
  CAddressSpaceLimit(const CAddressSpaceLimit &) = delete;
  CAddressSpaceLimit &operator=(const CAddressSpaceLimit &) = delete;

  /// Whether the limit could be set.
  bool IsActive() const { return m_active; }

private:
  rlimit m_old{};
  bool m_active = false;
};
