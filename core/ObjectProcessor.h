//===- ObjectProcessor.h - Work on one element of a list --------*- C++ -*-===//
//
// IObjectProcessor is what a worker pool (CMultiThreadedObListProcessor) calls
// for each element of the list it processes. The net computes its neurons
// through it, the teachers teach neurons and lesson chunks through it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"

#include <cstdint>

class CObject;

/// The one-operation callback that a worker pool runs over a list.
class IObjectProcessor {
public:
  virtual ~IObjectProcessor() = default;

  /// Processes \p element, one entry of the list the pool runs over.
  /// \p collected is the collected list the pool's caller handed over (may be
  /// null); \p kind is the caller's kind value, passed through unchanged.
  /// Returns the pool's continue value to go on; any other value stops the
  /// run, and the first such value becomes the run's result. The pool calls
  /// it from several threads at once, each time for a different element.
  virtual int64_t ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) = 0;

protected:
  IObjectProcessor() = default;
  IObjectProcessor(const IObjectProcessor &) = default;
  IObjectProcessor &operator=(const IObjectProcessor &) = default;
};
