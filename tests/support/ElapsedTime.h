//===- ElapsedTime.h - Wall time of a test's waits ---------------*- C++ -*-===//
//
// Tests of waits and time-outs check how long a call took on the steady clock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>

/// Milliseconds on the steady clock since \p since.
inline long ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}
