//===- AllocationFault.h - Make an allocation fail on purpose ---*- C++ -*-===//
//
// CAllocationFault makes operator new fail on the thread that made it, as
// when memory runs out part-way through an operation: the counted
// allocations before number `failAt` succeed, that one throws std::bad_alloc,
// and so does every later counted one (or none, for a fault that fails once).
// Counted are the allocations of at least `minBytes` bytes, so that a test
// can aim at the big arrays of an operation and leave the small allocations
// of the code around it alone. Tests sweep `failAt` from 0 until the
// operation completes, and check after each failure that nothing changed.
//
// Like CAllocationProbe it lives in the replaced operator new of the test
// program (AllocationProbe.cpp). Assertions allocate: check after the fault
// has gone.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>

/// Fails allocations of the making thread while it lives (file comment).
class CAllocationFault {
public:
  CAllocationFault(size_t failAt, size_t minBytes = 0, bool once = false);
  ~CAllocationFault();
  CAllocationFault(const CAllocationFault &) = delete;
  CAllocationFault &operator=(const CAllocationFault &) = delete;

  /// Whether an allocation failed.
  bool HasFailed() const;
  /// The allocations counted so far.
  size_t GetCounted() const;
};
