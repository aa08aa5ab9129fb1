//===- ByteFifo.h - Bounded byte ring buffer --------------------*- C++ -*-===//
//
// CByteFifo is a first-in first-out queue of bytes with a fixed capacity. The
// filtered file keeps its read-ahead in one; the byte queues of the links
// (pipe, WebLink client, serial port) use it too. It has no lock: an owner
// that shares one between threads guards it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// A ring buffer of bytes holding at most the capacity given at construction.
class CByteFifo {
public:
  /// Creates an empty buffer that can hold \p capacity bytes. The storage is
  /// allocated here, once (one slot more than the capacity, kept free so that
  /// equal positions mean empty).
  explicit CByteFifo(size_t capacity);
  virtual ~CByteFifo();

  /// Appends min(\p count, GetFree()) bytes of \p data in order and returns
  /// that number. What does not fit is not stored; the caller looks at the
  /// result. A null \p data stores nothing and returns 0.
  size_t Put(const void *data, size_t count);

  /// Takes min(\p count, GetCount()) bytes in FIFO order into \p buffer and
  /// returns that number. A null \p buffer takes nothing and returns 0.
  size_t Get(void *buffer, size_t count);

  /// Returns the number of bytes held.
  size_t GetCount() const;

  /// Returns the number of bytes that can still be stored.
  size_t GetFree() const;

  /// Empties the buffer: both positions go back to the start of the storage.
  void Clear();

private:
  size_t m_capacity;              ///< N: bytes the buffer can hold.
  std::vector<uint8_t> m_storage; ///< N+1 bytes.
  size_t m_read = 0;              ///< Next byte to take.
  size_t m_write = 0;             ///< Next slot to fill.
};
