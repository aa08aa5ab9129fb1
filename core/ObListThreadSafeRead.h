//===- ObListThreadSafeRead.h - An object list with a read snapshot -*- C++ -*-===//
//
// CObListThreadSafeRead is an ordered list of objects (not owned) with a read
// snapshot: an array copy of the list that worker threads take elements from
// with one atomic increment of a shared next index, no lock. The snapshot is
// refreshed by UpdateSnapshot while no thread reads it; elements added or
// removed afterwards are not seen until the next refresh.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/// An object list (elements not owned) with a read snapshot for worker pools.
class CObListThreadSafeRead : public CObject {
  KV_DECLARE_DYNAMIC(CObListThreadSafeRead)

public:
  /// Snapshot slots are allocated in blocks of this many.
  static constexpr int32_t kSnapshotBlock = 256;

  /// An empty list with an empty snapshot of 256 slots.
  CObListThreadSafeRead();
  ~CObListThreadSafeRead() override;

  CObListThreadSafeRead(const CObListThreadSafeRead &) = delete;
  CObListThreadSafeRead &operator=(const CObListThreadSafeRead &) = delete;

  //===--------------------------------------------------------------------===//
  // The list
  //===--------------------------------------------------------------------===//

  /// The number of elements.
  size_t GetCount() const { return m_elements.size(); }
  bool IsEmpty() const { return m_elements.empty(); }
  /// The element at \p index (below GetCount()).
  CObject *GetAt(size_t index) const { return m_elements[index]; }
  /// The first and the last element; the list must not be empty.
  CObject *GetHead() const { return m_elements.front(); }
  CObject *GetTail() const { return m_elements.back(); }
  /// The elements in list order.
  const std::vector<CObject *> &GetElements() const { return m_elements; }
  std::vector<CObject *>::const_iterator begin() const { return m_elements.begin(); }
  std::vector<CObject *>::const_iterator end() const { return m_elements.end(); }

  /// Appends \p element.
  void AddTail(CObject *element) { m_elements.push_back(element); }
  /// Puts \p element in front.
  void AddHead(CObject *element);
  /// Inserts \p element before position \p index (GetCount() appends).
  /// Throws CInvalidArgException for an index past the end.
  void InsertAt(size_t index, CObject *element);
  /// Removes the element at \p index. Throws CInvalidArgException for an
  /// index past the last element.
  void RemoveAt(size_t index);
  /// Removes the first occurrence of \p element; false when it is not listed.
  bool Remove(const CObject *element);
  /// Empties the list (the snapshot stays until the next UpdateSnapshot).
  void RemoveAll() { m_elements.clear(); }
  /// The position of the first occurrence of \p element, or -1.
  ptrdiff_t Find(const CObject *element) const;

  //===--------------------------------------------------------------------===//
  // The read snapshot
  //===--------------------------------------------------------------------===//

  /// Copies the list into the snapshot in list order and resets the next
  /// index. The snapshot gets (count / 256 + 1) * 256 slots, always more than
  /// the count; its array is replaced only when that number changes (it
  /// shrinks as well as grows). Slots past the count are empty. Must not run
  /// while a pool processes the list.
  void UpdateSnapshot();

  /// The number of elements copied at the last UpdateSnapshot.
  int32_t GetSnapshotCount() const { return m_snapshotCount; }
  /// The number of snapshot slots.
  int32_t GetSnapshotCapacity() const { return static_cast<int32_t>(m_snapshot.size()); }
  /// The snapshot's slots (GetSnapshotCapacity() of them; the first
  /// GetSnapshotCount() hold the elements).
  CObject *const *GetSnapshot() const { return m_snapshot.data(); }

  /// Sets the next index back to 0 (before a pass over the snapshot).
  void ResetNextIndex() { m_nextIndex.store(0, std::memory_order_relaxed); }
  /// Takes \p count indices for the calling thread: returns the first and
  /// moves the next index on by \p count, atomically. Indices at or past the
  /// snapshot count mean the pass has nothing left.
  int32_t TakeNextIndices(int32_t count = 1) {
    return m_nextIndex.fetch_add(count, std::memory_order_relaxed);
  }
  /// The next index to hand out.
  int32_t GetNextIndex() const { return m_nextIndex.load(std::memory_order_relaxed); }

private:
  std::vector<CObject *> m_elements;
  std::vector<CObject *> m_snapshot;
  int32_t m_snapshotCount = 0;
  /// Changed by every thread of a pass; kept on a cache line of its own so
  /// that the increments do not slow down the reads of the fields above.
  alignas(64) std::atomic<int32_t> m_nextIndex{0};
};
