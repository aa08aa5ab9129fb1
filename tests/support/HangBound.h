//===- HangBound.h - How long a test waits for work it started --*- C++ -*-===//
//
// A test that waits for work to finish (a run to end, a message to come, a
// child program to answer) waits for that condition, never for a fixed
// time, and gives up only after kHangBoundMs: a bound that only a hang
// reaches. Work of a second takes many times that on a machine that other
// builds keep busy, and more under ThreadSanitizer (a teach run given two
// seconds took longer at a load of 10).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>
#include <thread>

/// How long a test waits for work it started before it takes it for hung.
inline constexpr int kHangBoundMs = 60000;
/// The same in seconds.
inline constexpr int kHangBoundSeconds = kHangBoundMs / 1000;

/// Waits until \p condition holds, looking every few milliseconds, or until
/// a hang is certain (kHangBoundMs); whether it holds.
template <class Condition> bool WaitUntilHangBound(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
