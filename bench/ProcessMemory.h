//===- ProcessMemory.h - The benchmark's own memory figures ---*- C++ -*-===//
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

/// A size field of /proc/self/status in bytes ("VmRSS:" for the resident
/// size, "VmHWM:" for its peak), 0 when unknown.
inline size_t ProcessStatusBytes(const char *field) {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  const size_t length = std::strlen(field);
  char line[256];
  size_t kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0)
      kib = size_t(std::strtoull(line + length, nullptr, 10));
  std::fclose(status);
  return kib * 1024;
}
