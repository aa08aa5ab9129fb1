//===- ByteFifo.cpp - Bounded byte ring buffer ----------------------------===//

#include "platform/ByteFifo.h"

#include <algorithm>
#include <cstring>

// Carries bytes from one producer thread, calling Put, to one consumer thread, calling Get,
// without a lock. Put moves only the write position and Get only the read position, and each loads
// the other's with acquire. The storage has one slot more than the capacity, so equal positions
// mean empty and a full buffer still differs.
CByteFifo::CByteFifo(size_t capacity)
    : m_capacity(capacity), m_storage(capacity + 1) {}

CByteFifo::~CByteFifo() = default;

size_t CByteFifo::CountBetween(size_t read, size_t write) const {
  if (write >= read)
    return write - read;
  // The data wraps here: with 8 slots, read at 6 and write at 2, 8 + 2 - 6 = 4 bytes are held.
  return m_storage.size() + write - read;
}

size_t CByteFifo::GetCount() const {
  return CountBetween(m_read.load(std::memory_order_acquire),
                      m_write.load(std::memory_order_acquire));
}

size_t CByteFifo::GetFree() const { return m_capacity - GetCount(); }

void CByteFifo::Clear() {
  // The two stores are separate, so neither Put nor Get may run meanwhile.
  m_read.store(0, std::memory_order_release);
  m_write.store(0, std::memory_order_release);
}

size_t CByteFifo::Put(const void *data, size_t count) {
  if (!data)
    return 0;
  // The consumer may move the read position meanwhile; that only frees
  // more space than is used here.
  size_t write = m_write.load(std::memory_order_relaxed);
  const size_t read = m_read.load(std::memory_order_acquire);
  const size_t total = std::min(count, m_capacity - CountBetween(read, write));
  const auto *source = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < total) {
    // Copy up to the end of the storage, then wrap to its start.
    const size_t piece = std::min(total - done, m_storage.size() - write);
    std::memcpy(m_storage.data() + write, source + done, piece);
    done += piece;
    write = (write + piece) % m_storage.size();
  }
  // Published after the copies, so a consumer that sees the new position also sees the bytes.
  m_write.store(write, std::memory_order_release);
  return total;
}

size_t CByteFifo::Get(void *buffer, size_t count) {
  if (!buffer)
    return 0;
  size_t read = m_read.load(std::memory_order_relaxed);
  const size_t write = m_write.load(std::memory_order_acquire);
  const size_t total = std::min(count, CountBetween(read, write));
  auto *target = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < total) {
    const size_t piece = std::min(total - done, m_storage.size() - read);
    std::memcpy(target + done, m_storage.data() + read, piece);
    done += piece;
    read = (read + piece) % m_storage.size();
  }
  // Released after the copies; any earlier, Put could overwrite bytes still being read.
  m_read.store(read, std::memory_order_release);
  return total;
}
