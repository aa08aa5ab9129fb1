//===- FixedSizePool.cpp - Blocks of one size carved from large chunks ----===//

#include "core/FixedSizePool.h"

#include <algorithm>
#include <new>

namespace {
/// The size of a chunk: large enough that chunk allocations are rare, small
/// enough that a small net does not reserve much.
constexpr size_t kChunkBytes = size_t(1) << 20;
} // namespace

CFixedSizePool::CFixedSizePool(size_t blockSize) {
  constexpr size_t align = alignof(SFreeBlock);
  blockSize = std::max(blockSize, sizeof(SFreeBlock));
  m_blockSize = (blockSize + align - 1) / align * align;
  m_blocksPerChunk = std::max(kChunkBytes / m_blockSize, size_t(1));
}

CFixedSizePool::~CFixedSizePool() {
  for (void *chunk : m_chunks)
    ::operator delete(chunk);
}

void *CFixedSizePool::Allocate() {
  if constexpr (UsesGlobalNew())
    return ::operator new(m_blockSize);
  std::lock_guard lock(m_mutex);
  if (SFreeBlock *block = m_freeList) {
    m_freeList = block->next;
    return block;
  }
  if (m_next == m_end) {
    m_chunks.reserve(m_chunks.size() + 1); // before the chunk: nothing leaks on a throw
    char *chunk = static_cast<char *>(::operator new(m_blocksPerChunk * m_blockSize));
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
  if constexpr (UsesGlobalNew()) {
    ::operator delete(block);
    return;
  }
  std::lock_guard lock(m_mutex);
  m_freeList = new (block) SFreeBlock{m_freeList};
}
