//===- LinkWatch.h - Tells compiled think plans that links changed --*- C++ -*-===//
//
// The fast think path (core/FastLayerPlan.h) keeps copies of link weights in
// contiguous arrays. CLink::SetValue (and so ChangeWeight) and
// CLink::SetOwnWeight call NoteLinkWeightChanged; every other CLink operation
// that changes a length, a delay line or the whole link, and every change of
// an element's shared-weight binding, calls NoteLinkChanged. A plan that sees a
// counter move copies the weights again (or checks its links again) before
// its next think step.
//
// A note is one relaxed load in the common case: after the first change a
// watch is disarmed until a plan has looked, so teachers that change every
// weight of a pattern (on several threads) do not fight over a counter.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <cstdint>

namespace kv_linkwatch {
/// One watched kind of change.
struct SWatch {
  /// Set by a plan before it reads the links; cleared by the first change.
  std::atomic<bool> armed{false};
  /// Counts the changes seen while armed.
  std::atomic<uint64_t> epoch{0};

  /// Records one change.
  void Note() {
    if (armed.load(std::memory_order_relaxed)) {
      armed.store(false, std::memory_order_relaxed);
      epoch.fetch_add(1, std::memory_order_acq_rel);
    }
  }
  /// Arms the watch and returns the counter; a caller that then reads the
  /// links and later finds the counter unchanged has seen every change.
  uint64_t Arm() {
    armed.store(true, std::memory_order_seq_cst);
    return epoch.load(std::memory_order_seq_cst);
  }
  /// The counter.
  uint64_t Epoch() const { return epoch.load(std::memory_order_acquire); }
};
/// Lengths, delay lines, whole links (copy, swap, load).
extern SWatch g_links;
/// Weights.
extern SWatch g_weights;
} // namespace kv_linkwatch

/// Records that a link's length or delay line, or the whole link, changed.
inline void NoteLinkChanged() { kv_linkwatch::g_links.Note(); }
/// Records that a link's weight changed.
inline void NoteLinkWeightChanged() { kv_linkwatch::g_weights.Note(); }
