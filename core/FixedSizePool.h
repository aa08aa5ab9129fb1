//===- FixedSizePool.h - Blocks of one size carved from large chunks -*- C++ -*-===//
//
// CFixedSizePool hands out memory blocks of one size for the many small
// objects of a large net (links and their side parts). It takes the blocks
// from large chunks, so a block costs its own size only, without the
// bookkeeping a general allocator adds to every object, and blocks made one
// after the other lie next to each other. Chunks grow in size up to a limit
// as the pool grows, and the large ones take huge pages where the system
// gives them, so that the first writes into millions of new blocks take
// few page faults. Freed blocks go to a free list and
// are handed out again; chunks are kept for reuse until the pool itself is
// destroyed. The pool is thread-safe: nets are built and freed from several
// threads.
//
// The pool owns the blocks it hands out: destroying it frees every block,
// also those never given back with Free, so a caller may drop a whole pool
// of blocks at once (and must not touch any of them after that).
//
// Under AddressSanitizer the pool takes every block from the global operator
// new, so that the sanitizer sees each object on its own, and keeps the
// blocks it handed out to free them when it is destroyed, as a normal build
// frees them with its chunks.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_set>
#include <vector>

/// A thread-safe allocator of equal-sized blocks (see the file comment).
class CFixedSizePool {
public:
  /// A pool of blocks of \p blockSize bytes (rounded up to a multiple of the
  /// pointer alignment; at least one pointer), aligned for any type whose
  /// alignment does not exceed alignof(std::max_align_t) and divides the
  /// rounded size. Allocates nothing until the first Allocate.
  explicit CFixedSizePool(size_t blockSize);
  CFixedSizePool(const CFixedSizePool &) = delete;
  CFixedSizePool &operator=(const CFixedSizePool &) = delete;
  /// Frees every block the pool handed out (every chunk), also the blocks
  /// still in use, which become invalid.
  ~CFixedSizePool();

  /// The size of every block in bytes.
  size_t GetBlockSize() const { return m_blockSize; }

  /// Returns an uninitialised block of GetBlockSize() bytes: a freed one when
  /// there is one, else the next one of the current chunk (a new chunk when
  /// that is used up). Throws std::bad_alloc when no memory is left.
  void *Allocate();
  /// Returns \p block, which Allocate of this pool handed out, for reuse.
  /// Nothing for null.
  void Free(void *block) noexcept;

  /// Whether blocks come from the global operator new, one by one (under
  /// AddressSanitizer).
  static constexpr bool UsesGlobalNew();

private:
  /// A freed block holds the link to the next freed block.
  struct SFreeBlock {
    SFreeBlock *next;
  };

  size_t m_blockSize;
  size_t m_blocksPerChunk;
  std::mutex m_mutex;
  SFreeBlock *m_freeList = nullptr;
  /// The unused rest of the newest chunk.
  char *m_next = nullptr;
  char *m_end = nullptr;
  std::vector<void *> m_chunks;
  /// The blocks handed out and not yet freed, when UsesGlobalNew().
  std::unordered_set<void *> m_givenOut;
};

constexpr bool CFixedSizePool::UsesGlobalNew() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
