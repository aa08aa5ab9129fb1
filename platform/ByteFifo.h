//===- ByteFifo.h - Bounded byte ring buffer --------------------*- C++ -*-===//
//
// CByteFifo is a first-in first-out queue of bytes with a fixed capacity. The
// filtered file keeps its read-ahead in one; the byte queues of the links
// (the debugger link's socket ends, WebLink clients, serial ports) use it too.
//
// It takes no lock, yet one producer thread (Put) and one consumer thread
// (Get) may use it at the same time: only the producer moves the write
// position and only the consumer the read position, each publishing its
// position after the bytes are copied (release) and reading the other's with
// acquire ordering. Any other sharing (two producers, Clear while the other
// side works) needs the owner's lock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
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

  CByteFifo(const CByteFifo &) = delete;
  CByteFifo &operator=(const CByteFifo &) = delete;

  /// Appends min(\p count, GetFree()) bytes of \p data in order and returns
  /// that number. What does not fit is not stored; the caller looks at the
  /// result. A null \p data stores nothing and returns 0. Producer side.
  size_t Put(const void *data, size_t count);

  /// Takes min(\p count, GetCount()) bytes in FIFO order into \p buffer and
  /// returns that number. A null \p buffer takes nothing and returns 0.
  /// Consumer side.
  size_t Get(void *buffer, size_t count);

  /// Returns the number of bytes held. From the other side's thread the
  /// answer may be out of date at once, but never more than is there for the
  /// consumer nor less than is free for the producer.
  size_t GetCount() const;

  /// Returns the number of bytes that can still be stored.
  size_t GetFree() const;

  /// The capacity given at construction.
  size_t GetCapacity() const { return m_capacity; }

  /// Empties the buffer: both positions go back to the start of the storage.
  /// Neither side may work meanwhile.
  void Clear();

private:
  /// Bytes held between \p read and \p write.
  size_t CountBetween(size_t read, size_t write) const;

  size_t m_capacity;                 ///< N: bytes the buffer can hold.
  std::vector<uint8_t> m_storage;    ///< N+1 bytes.
  std::atomic<size_t> m_read{0};     ///< Next byte to take (consumer's).
  std::atomic<size_t> m_write{0};    ///< Next slot to fill (producer's).
};
