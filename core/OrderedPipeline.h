//===- OrderedPipeline.h - Jobs begun and ended in order on a pool -*- C++ -*-===//
//
// COrderedPipeline runs numbered jobs whose beginning and end must happen on
// the calling thread, one job after the other in job order, while the work
// in between may run on any thread of a pool, several jobs side by side. The
// think step uses it to run pattern blocks through a net: the caller hands
// each block its inputs and hands out its results in pattern order, while
// the pool's threads compute the blocks.
//
// Every job uses one of a fixed number of slots (job j uses slot j % slots),
// where the caller leaves what the work reads and the work leaves what the
// end reads. Job j begins only after job j - slots + 1 has ended, so when
// job j ends, the slot of job j - 1 still holds what its work left.
//
// The run is one pool run in shares: the calling thread, which is share 0,
// begins and ends the jobs and works on jobs itself when every begun job has
// been taken; the other threads take the jobs in order and wait, spinning,
// for each to be begun. A thread the system does not run in time only leaves
// more jobs to the others.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

class CMultiThreadedObListProcessor;
class CObject;

/// Runs jobs begun and ended in order, worked on by a pool (see the file
/// comment).
class COrderedPipeline {
public:
  /// What the jobs do.
  class IJobs {
  public:
    virtual ~IJobs() = default;
    /// Begins job \p job in slot \p slot: on the calling thread, in job order.
    virtual void Begin(size_t job, size_t slot) = 0;
    /// Works on job \p job in slot \p slot: on any thread, after Begin.
    /// Must not throw.
    virtual void Work(size_t job, size_t slot) noexcept = 0;
    /// Ends job \p job in slot \p slot: on the calling thread, in job order,
    /// after Work.
    virtual void End(size_t job, size_t slot) = 0;
  };

  /// The pass kind of the pool's processor that runs a share of a pipeline
  /// (see ProcessShare).
  static constexpr int64_t kPassKind = 25;

  /// Runs the jobs 0 .. \p count - 1 of \p jobs in \p slots slots (at least
  /// 2) on \p threads threads of \p pool, which must be running, with a
  /// processor that hands elements of kPassKind to ProcessShare. Returns
  /// when every job has ended. An exception from Begin ends the run once the
  /// jobs begun before have ended, one from End at once (the jobs being
  /// worked on are finished, no further job begins or ends); either is then
  /// raised here.
  static void Run(CMultiThreadedObListProcessor &pool, size_t count, size_t slots, int threads,
                  IJobs &jobs);

  /// Runs the pipeline share \p element of a pool run (see Run).
  static void ProcessShare(CObject *element);
};
