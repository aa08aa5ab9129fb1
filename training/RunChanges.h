//===- RunChanges.h - Changes handed to a run between its steps --*- C++ -*-===//
//
// CRunChanges carries writes of neuron values that another thread (the GUI)
// makes while a teach or think run steps the same net: a lesson pattern
// applied from the lesson editor, pasted or quick activations, Reset Net.
// The run makes them on its own thread between two of its steps, so that no
// step sees them half written and no write meets a step's.
//
// The starter of a run opens it before the run counts as running; the run
// makes what it was handed before each step and, for the last time, before
// it counts as over. After that last time Hand refuses, and the caller,
// which then has the net to itself again, makes the change itself.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <mutex>
#include <vector>

/// Changes handed to a run, made by the run between two steps (see the file
/// comment). Every member may be called from any thread.
class CRunChanges {
public:
  using Change = std::function<void()>;

  /// The run about to start takes changes from now on; what an earlier run
  /// left untaken is dropped.
  void Open();
  /// Hands \p change to the run. \returns false, leaving \p change undone,
  /// when no run takes changes (none was opened, or the last one has made
  /// its last changes).
  bool Hand(Change change);
  /// Makes the changes handed so far, in the order they were handed (the
  /// run's thread); with \p last the run takes none after them.
  void Make(bool last);

private:
  std::mutex m_lock;
  std::vector<Change> m_changes;
  bool m_open = false;
};
