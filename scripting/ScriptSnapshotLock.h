//===- ScriptSnapshotLock.h - Reading neurons by number on the script thread -*- C++ -*-===//
//
// CScriptSnapshotLock is held by a script function that looks a neuron up in
// the script host's snapshots (by its number) and reads it, on the script
// thread. While it is held:
//
// - no teach or think step runs (g_runStepLock): the values read are those
//   between two steps, and a teacher that grows or prunes the net does so
//   only inside a step;
// - the snapshots keep their contents (the host's snapshot lock): a teacher
//   that takes neurons out of the net drops them from the snapshots before
//   it frees them, and retakes the snapshots after its change.
//
// So a neuron found in a snapshot is alive until the lock is released; a
// pointer kept beyond it may dangle.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Sync.h"
#include "scripting/ScriptEngine.h"
#include "training/TeachRunState.h"

#include <mutex>

/// A reader's hold on the neuron snapshots (see the file comment).
class CScriptSnapshotLock {
public:
  explicit CScriptSnapshotLock(const CScriptEngine &host)
      : m_step(g_runStepLock), m_snapshots(host.GetSnapshotLock()) {}
  CScriptSnapshotLock(const CScriptSnapshotLock &) = delete;
  CScriptSnapshotLock &operator=(const CScriptSnapshotLock &) = delete;

private:
  std::lock_guard<CCriticalSection> m_step;
  std::lock_guard<std::mutex> m_snapshots;
};
