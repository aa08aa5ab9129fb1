//===- ByteFifo.cpp - Bounded byte ring buffer ----------------------------===//

#include "core/ByteFifo.h"

#include <algorithm>
#include <cstring>

// Put and Get move bytes through circular storage, each advancing its own position, and GetCount
// derives the fill from the two, so no separate counter has to be kept in step.
CByteFifo::CByteFifo(size_t capacity)
    : m_capacity(capacity), m_storage(capacity + 1) {}

CByteFifo::~CByteFifo() = default;

size_t CByteFifo::GetCount() const {
  if (m_write >= m_read)
    return m_write - m_read;
  // The write position has wrapped: with 5 slots, read at 3 and write at 1 give 5 + 1 - 3 = 3
  // bytes.
  return m_storage.size() + m_write - m_read;
}

size_t CByteFifo::GetFree() const { return m_capacity - GetCount(); }

void CByteFifo::Clear() {
  m_read = 0;
  m_write = 0;
}

size_t CByteFifo::Put(const void *data, size_t count) {
  if (!data)
    return 0;
  const size_t total = std::min(count, GetFree());
  const auto *source = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < total) {
    // Copy up to the end of the storage, then wrap to its start.
    const size_t piece = std::min(total - done, m_storage.size() - m_write);
    std::memcpy(m_storage.data() + m_write, source + done, piece);
    done += piece;
    m_write = (m_write + piece) % m_storage.size();
  }
  return total;
}

size_t CByteFifo::Get(void *buffer, size_t count) {
  if (!buffer)
    return 0;
  const size_t total = std::min(count, GetCount());
  auto *target = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < total) {
    // With 5 slots, the read position at 3 and 3 bytes wanted, the first pass takes 2 and the
    // second takes 1 from slot 0.
    const size_t piece = std::min(total - done, m_storage.size() - m_read);
    std::memcpy(target + done, m_storage.data() + m_read, piece);
    done += piece;
    m_read = (m_read + piece) % m_storage.size();
  }
  return total;
}
