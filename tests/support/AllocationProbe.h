//===- AllocationProbe.h - The largest allocation a test makes --*- C++ -*-===//
//
// CAllocationProbe records the largest single request made through operator
// new while it lives, so that a test can check that a reader refuses or bounds
// its buffers before it allocates, not after. Linking the probe into a test
// program replaces the global operator new and delete of that program by
// ones on malloc and free (sanitizers still watch the memory).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>

/// Watches the allocations of every thread while it lives; probes may nest.
class CAllocationProbe {
public:
  CAllocationProbe();
  ~CAllocationProbe();
  CAllocationProbe(const CAllocationProbe &) = delete;
  CAllocationProbe &operator=(const CAllocationProbe &) = delete;

  /// The largest request in bytes since the probe was made (since the
  /// outermost one, when probes nest).
  size_t GetLargest() const;
};
