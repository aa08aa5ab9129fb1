//===- BuildProgress.h - How far building a read net has come ---*- C++ -*-===//
//
// Once its record has been read, a net is built: its links are bound to
// their neurons and its layers are restored, about a second for 4 M links.
// CBuildProgress tells a watcher how far that has come, in kSteps steps of
// the whole build. The loops over the elements count each element with
// Step, an increment and a comparison; the watcher is called only when
// another step of the whole is done: at most kSteps times in all, on the
// building thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

/// The progress of building a net read from its record (see the file
/// comment). One thread at a time.
class CBuildProgress {
public:
  /// The steps of the whole build.
  static constexpr uint32_t kSteps = 256;
  /// Where the parts of the build end, in steps, after the share of the time
  /// each takes on a big dense net: the links counted at their neurons, the
  /// neurons' link lists sized, the links bound to them, the restored layers'
  /// loop-back flags, their lists and properties, and their analysis.
  static constexpr uint32_t kLinksCounted = 30;
  static constexpr uint32_t kLinkListsSized = 56;
  static constexpr uint32_t kLinksBound = 210;
  static constexpr uint32_t kLoopBacksFlagged = 222;
  static constexpr uint32_t kLayersFinished = 234;

  /// Told the steps done so far: rising, kSteps at the end.
  using Watcher = std::function<void(uint32_t steps)>;

  /// A progress that tells nobody.
  CBuildProgress() = default;
  /// A progress that tells \p watcher.
  explicit CBuildProgress(Watcher watcher) : m_watcher(std::move(watcher)) {}

  /// The next part of the build goes over \p units elements and ends at
  /// \p end steps.
  void BeginPart(uint32_t end, uint64_t units);
  /// One more element of the part is done.
  void Step() {
    if (++m_done >= m_next)
      StepReached();
  }
  /// The build has come to \p steps steps (a part without elements ends, or
  /// the whole build with kSteps); a progress never goes back.
  void Reach(uint32_t steps);

private:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  void StepReached();
  /// The elements done at which the part reaches its next step.
  void PlanNext();

  Watcher m_watcher;
  uint32_t m_reached = 0;
  uint32_t m_partBegin = 0;
  uint32_t m_partEnd = 0;
  uint64_t m_units = 0;
  uint64_t m_done = 0;
  uint64_t m_next = kNever;
};
