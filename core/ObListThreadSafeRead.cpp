//===- ObListThreadSafeRead.cpp - An object list with a read snapshot -----===//

#include "core/ObListThreadSafeRead.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <limits>

// Keeps an editable list of object pointers and a separate array copy for worker threads. Edits
// stay unseen by a pass until UpdateSnapshot copies them over, so the order is edit, refresh, then
// process. No method takes a lock, and removing an element does not delete the object.
KV_IMPLEMENT_DYNAMIC(CObListThreadSafeRead, CObject)

CObListThreadSafeRead::CObListThreadSafeRead() : m_snapshot(kSnapshotBlock, nullptr) {}

CObListThreadSafeRead::~CObListThreadSafeRead() = default;

void CObListThreadSafeRead::AddHead(CObject *element) {
  m_elements.insert(m_elements.begin(), element);
}

void CObListThreadSafeRead::InsertAt(size_t index, CObject *element) {
  if (index > m_elements.size())
    throw CInvalidArgException("CObListThreadSafeRead::InsertAt: index past the end");
  m_elements.insert(m_elements.begin() + static_cast<ptrdiff_t>(index), element);
}

void CObListThreadSafeRead::RemoveAt(size_t index) {
  if (index >= m_elements.size())
    throw CInvalidArgException("CObListThreadSafeRead::RemoveAt: index past the end");
  m_elements.erase(m_elements.begin() + static_cast<ptrdiff_t>(index));
}

bool CObListThreadSafeRead::Remove(const CObject *element) {
  auto it = std::find(m_elements.begin(), m_elements.end(), element);
  if (it == m_elements.end())
    return false;
  m_elements.erase(it);
  return true;
}

ptrdiff_t CObListThreadSafeRead::Find(const CObject *element) const {
  auto it = std::find(m_elements.begin(), m_elements.end(), element);
  return it == m_elements.end() ? -1 : it - m_elements.begin();
}

void CObListThreadSafeRead::UpdateSnapshot() {
  m_nextIndex.store(0, std::memory_order_relaxed);

  // The snapshot count and the indices handed out are 32-bit; a list longer
  // than that cannot be processed by a pool and is cut there.
  constexpr size_t kMaxCount =
      static_cast<size_t>(std::numeric_limits<int32_t>::max() - kSnapshotBlock);
  // Holding one block back from the 32-bit limit keeps the rounded-up slot count within int32_t
  // too.
  const size_t count = std::min(m_elements.size(), kMaxCount);
  // Adding a block after the division leaves at least one null slot past the elements: 255
  // elements give 256 slots, 256 give 512, and an empty list gets 256.
  const size_t needed = (count / kSnapshotBlock + 1) * kSnapshotBlock;
  if (needed != m_snapshot.size())
    std::vector<CObject *>(needed, nullptr).swap(m_snapshot);

  std::copy_n(m_elements.begin(), count, m_snapshot.begin());
  // The array is reused when its size is unchanged, so pointers from a longer earlier snapshot
  // must be cleared.
  std::fill(m_snapshot.begin() + static_cast<ptrdiff_t>(count), m_snapshot.end(), nullptr);
  m_snapshotCount = static_cast<int32_t>(count);
}
