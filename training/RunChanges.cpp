//===- RunChanges.cpp - Changes handed to a run between its steps ---------===//

#include "training/RunChanges.h"

#include <utility>

// Queues changes under one mutex that also guards the open flag, so none slips in after the last
// swap.
void CRunChanges::Open() {
  std::lock_guard guard(m_lock);
  m_changes.clear();
  m_open = true;
}

bool CRunChanges::Hand(Change change) {
  std::lock_guard guard(m_lock);
  if (!m_open)
    return false;
  m_changes.push_back(std::move(change));
  return true;
}

void CRunChanges::Make(bool last) {
  std::vector<Change> changes;
  {
    // The changes run after the lock is released, so one may call Hand without deadlock.
    std::lock_guard guard(m_lock);
    changes.swap(m_changes);
    if (last)
      m_open = false;
  }
  for (const Change &change : changes)
    change();
}
