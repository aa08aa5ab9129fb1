//===- FixedSizePool.cpp - Blocks of one size carved from large chunks ----===//

#include "core/FixedSizePool.h"

#include "platform/HugePageAllocator.h"

#include <algorithm>
#include <new>

namespace {
/// The size of the first chunk: small enough that a small net does not
/// reserve much. Each further chunk is twice the size of the one before, up
/// to kLargestChunkBytes, so that a net of millions of links takes few
/// chunks.
constexpr size_t kFirstChunkBytes = size_t(1) << 20;
constexpr size_t kLargestChunkBytes = size_t(64) << 20;

/// The bytes of chunk number \p index (counting from 0) of a pool of blocks
/// of \p blockSize bytes: at least one block. Chunks of a huge page or more
/// take huge pages (see AllocateLargeBlock).
size_t ChunkBytes(size_t index, size_t blockSize) {
  const size_t bytes =
      index >= 6 ? kLargestChunkBytes : std::min(kFirstChunkBytes << index, kLargestChunkBytes);
  return std::max(bytes, blockSize);
}
} // namespace

CFixedSizePool::CFixedSizePool(size_t blockSize) {
  constexpr size_t align = alignof(SFreeBlock);
  blockSize = std::max(blockSize, sizeof(SFreeBlock));
  m_blockSize = (blockSize + align - 1) / align * align;
  m_blocksPerChunk = ChunkBytes(0, m_blockSize) / m_blockSize;
}

CFixedSizePool::~CFixedSizePool() {
  for (void *block : m_givenOut)
    ::operator delete(block);
  for (size_t i = 0; i < m_chunks.size(); ++i)
    FreeLargeBlock(m_chunks[i], ChunkBytes(i, m_blockSize));
}

void *CFixedSizePool::Allocate() {
  std::lock_guard lock(m_mutex);
  if constexpr (UsesGlobalNew()) {
    m_givenOut.reserve(m_givenOut.size() + 1); // before the block: nothing leaks on a throw
    void *block = ::operator new(m_blockSize);
    m_givenOut.insert(block);
    return block;
  }
  if (SFreeBlock *block = m_freeList) {
    m_freeList = block->next;
    return block;
  }
  if (m_next == m_end) {
    m_chunks.reserve(m_chunks.size() + 1); // before the chunk: nothing leaks on a throw
    const size_t bytes = ChunkBytes(m_chunks.size(), m_blockSize);
    m_blocksPerChunk = bytes / m_blockSize;
    char *chunk = static_cast<char *>(AllocateLargeBlock(bytes));
    m_chunks.push_back(chunk);
    m_next = chunk;
    m_end = chunk + m_blocksPerChunk * m_blockSize;
  }
  void *block = m_next;
  m_next += m_blockSize;
  return block;
}

void CFixedSizePool::Free(void *block) noexcept {
  if (!block)
    return;
  std::lock_guard lock(m_mutex);
  if constexpr (UsesGlobalNew()) {
    m_givenOut.erase(block);
    ::operator delete(block);
    return;
  }
  m_freeList = new (block) SFreeBlock{m_freeList};
}
