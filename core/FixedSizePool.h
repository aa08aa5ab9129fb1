//===- FixedSizePool.h - Blocks of one size carved from large chunks -*- C++ -*-===//
//
// CFixedSizePool hands out memory blocks of one size for the many small
// objects of a large net (links and their side parts). It takes the blocks
// from large chunks, so a block costs its own size only, without the
// bookkeeping a general allocator adds to every object, and blocks made one
// after the other lie next to each other. Chunks grow in size up to a limit
// as the pool grows, and the large ones take huge pages where the system
// gives them, so that the first writes into millions of new blocks take
// few page faults. Each chunk keeps a list of its freed blocks, which it
// hands out again before the pool takes a new chunk; a chunk whose blocks
// are all freed goes back to the system at once, so that the memory of a
// deleted net serves the next one (or the rest of the program) instead of
// staying with the pool. The pool is thread-safe: nets are built and freed
// from several threads.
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

#include "platform/HugePageAllocator.h"

#include <cstddef>
#include <memory>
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

  /// Returns an uninitialised block of GetBlockSize() bytes from a chunk
  /// with room (a freed block of it, else its next unused one); a new chunk
  /// when no chunk has room. Throws std::bad_alloc when no memory is left.
  void *Allocate();
  /// Returns \p block, which Allocate of this pool handed out, for reuse;
  /// frees its chunk when that holds no block in use any more. Nothing for
  /// null.
  void Free(void *block) noexcept;

  /// The bytes of the chunks the pool holds (under AddressSanitizer: of the
  /// blocks in use).
  size_t GetHeldBytes() const;

  /// Whether blocks come from the global operator new, one by one (under
  /// AddressSanitizer).
  static constexpr bool UsesGlobalNew();

private:
  /// A freed block holds the link to the next freed block of its chunk.
  struct SFreeBlock {
    SFreeBlock *next;
  };
  /// One chunk: its memory, the blocks freed in it and its unused rest.
  struct SChunk {
    char *begin = nullptr;
    size_t bytes = 0;
    SFreeBlock *freeList = nullptr;
    /// The part of the chunk no block was ever taken from.
    char *next = nullptr;
    char *end = nullptr;
    /// Blocks handed out and not freed.
    size_t used = 0;
    /// Listed in m_withRoom.
    bool listed = false;

    bool HasRoom() const { return freeList || next != end; }
  };

  /// Makes a chunk and lists it as having room. Throws std::bad_alloc.
  void AddChunk();
  /// The chunk that holds \p block.
  SChunk &ChunkOf(const void *block);
  /// Frees \p chunk, which holds no block in use.
  void ReleaseChunk(SChunk &chunk) noexcept;

  size_t m_blockSize;
  mutable std::mutex m_mutex;
  /// Every chunk, by address.
  std::vector<std::unique_ptr<SChunk>> m_chunks;
  /// The chunks with room; blocks come from the last one.
  std::vector<SChunk *> m_withRoom;
  size_t m_heldBytes = 0;
  /// The blocks handed out and not yet freed, when UsesGlobalNew().
  std::unordered_set<void *> m_givenOut;
};

constexpr bool CFixedSizePool::UsesGlobalNew() { return IsAddressSanitized(); }
