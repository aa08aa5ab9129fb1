//===- PointerIndexMap.h - Pointers to indices, in one flat table -*- C++ -*-===//
//
// CPointerIndexMap maps pointers to 32-bit indices: the table of classes and
// objects an archive has stored, which holds every element of a net being
// saved. Its slots lie in one array (open addressing, linear probing), so that
// an entry costs neither an allocation of its own nor a second cache miss, and
// the table of a net of millions of links stays a fraction of its size.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/HugePageAllocator.h"
#include "platform/Prefetch.h"

#include <cstddef>
#include <cstdint>

/// Non-null pointers mapped to indices (see the file comment).
class CPointerIndexMap {
public:
  /// The index of \p key, or null when it has none.
  const uint32_t *Find(const void *key) const {
    if (m_slots.empty())
      return nullptr;
    for (size_t at = SlotOf(key);; at = (at + 1) & Mask()) {
      const SSlot &slot = m_slots[at];
      if (slot.key == key)
        return &slot.value;
      if (!slot.key)
        return nullptr;
    }
  }

  /// Starts loading the slot where a Find of \p key begins: a caller that
  /// knows its next keys hides the cache miss of each behind the work on
  /// the ones before (a hint only; changes nothing).
  void Prefetch(const void *key) const {
    if (!m_slots.empty())
      PrefetchForRead(m_slots.data() + SlotOf(key));
  }

  /// Maps \p key (not null, not yet mapped) to \p index.
  void Insert(const void *key, uint32_t index) {
    Reserve(m_size + 1);
    Place(key, index);
    ++m_size;
  }

  /// Makes room for \p count keys in all without growing again.
  void Reserve(size_t count) {
    if (count * kLoadDenominator <= m_slots.size() * kLoadNumerator)
      return;
    size_t slots = 16;
    int shift = 60;
    while (count * kLoadDenominator > slots * kLoadNumerator) {
      slots *= 2;
      --shift;
    }
    CHugePageVector<SSlot> old;
    old.swap(m_slots);
    m_slots.resize(slots);
    m_shift = shift;
    for (const SSlot &slot : old)
      if (slot.key)
        Place(slot.key, slot.value);
  }

  size_t Size() const { return m_size; }

private:
  struct SSlot {
    const void *key = nullptr;
    uint32_t value = 0;
  };
  /// The table is at most 7/10 full.
  static constexpr size_t kLoadNumerator = 7, kLoadDenominator = 10;

  size_t Mask() const { return m_slots.size() - 1; }
  /// Fibonacci hashing: the top bits of the pointer times 2^64 / phi, so
  /// that objects lying at a fixed stride spread over the whole table.
  size_t SlotOf(const void *key) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >>
                  m_shift);
  }
  void Place(const void *key, uint32_t index) {
    size_t at = SlotOf(key);
    while (m_slots[at].key)
      at = (at + 1) & Mask();
    m_slots[at] = {key, index};
  }

  /// On huge pages once large: the table of a big net is hundreds of
  /// megabytes, probed at random.
  CHugePageVector<SSlot> m_slots;
  size_t m_size = 0;
  /// 64 - log2 of the number of slots.
  int m_shift = 64;
};
