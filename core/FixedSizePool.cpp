//===- FixedSizePool.cpp - Blocks of one size carved from large chunks ----===//

#include "core/FixedSizePool.h"

#include "platform/HugePageAllocator.h"

#include <algorithm>
#include <functional>
#include <new>

namespace {
/// The size of the first chunk: small enough that a small net does not
/// reserve much. Each further chunk is as large as all the chunks held
/// before it together (rounded up to a power of two), up to
/// kLargestChunkBytes, so that a net of millions of links takes tens of
/// chunks. The limit is small against a big net: when a net is freed while
/// another one is built (a file opened over a net), a chunk that holds
/// blocks of both stays, with the freed blocks of the old net in it.
constexpr size_t kFirstChunkBytes = size_t(1) << 20;
constexpr size_t kLargestChunkBytes = size_t(8) << 20;

/// The bytes of the next chunk of a pool of blocks of \p blockSize bytes
/// that holds \p heldBytes in chunks: at least one block. Chunks of a huge
/// page or more take huge pages (see AllocateLargeBlock).
size_t NextChunkBytes(size_t heldBytes, size_t blockSize) {
  size_t bytes = kFirstChunkBytes;
  while (bytes <= heldBytes && bytes < kLargestChunkBytes)
    bytes *= 2;
  return std::max(bytes, blockSize);
}
} // namespace

CFixedSizePool::CFixedSizePool(size_t blockSize) {
  constexpr size_t align = alignof(SFreeBlock);
  blockSize = std::max(blockSize, sizeof(SFreeBlock));
  m_blockSize = (blockSize + align - 1) / align * align;
}

CFixedSizePool::~CFixedSizePool() {
  for (void *block : m_givenOut)
    ::operator delete(block);
  for (const std::unique_ptr<SChunk> &chunk : m_chunks)
    FreeLargeBlock(chunk->begin, chunk->bytes);
}

size_t CFixedSizePool::GetHeldBytes() const {
  std::lock_guard lock(m_mutex);
  if constexpr (UsesGlobalNew())
    return m_givenOut.size() * m_blockSize;
  return m_heldBytes;
}

void CFixedSizePool::AddChunk() {
  // Room in both lists before the chunk: nothing leaks on a throw.
  m_chunks.reserve(m_chunks.size() + 1);
  m_withRoom.reserve(m_chunks.size() + 1);
  auto chunk = std::make_unique<SChunk>();
  chunk->bytes = NextChunkBytes(m_heldBytes, m_blockSize);
  chunk->begin = static_cast<char *>(AllocateLargeBlock(chunk->bytes));
  chunk->next = chunk->begin;
  chunk->end = chunk->begin + chunk->bytes / m_blockSize * m_blockSize;
  chunk->listed = true;
  m_heldBytes += chunk->bytes;
  m_withRoom.push_back(chunk.get());
  const auto at = std::upper_bound(
      m_chunks.begin(), m_chunks.end(), chunk->begin,
      [](const char *begin, const std::unique_ptr<SChunk> &c) { return std::less<>()(begin, c->begin); });
  m_chunks.insert(at, std::move(chunk));
}

CFixedSizePool::SChunk &CFixedSizePool::ChunkOf(const void *block) {
  // The last chunk that begins at or before the block.
  const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), block,
                                      [](const void *b, const std::unique_ptr<SChunk> &c) {
                                        return std::less<>()(b, static_cast<const void *>(c->begin));
                                      });
  return **(after - 1);
}

void CFixedSizePool::ReleaseChunk(SChunk &chunk) noexcept {
  if (chunk.listed)
    m_withRoom.erase(std::find(m_withRoom.begin(), m_withRoom.end(), &chunk));
  m_heldBytes -= chunk.bytes;
  FreeLargeBlock(chunk.begin, chunk.bytes);
  m_chunks.erase(std::find_if(m_chunks.begin(), m_chunks.end(),
                              [&](const std::unique_ptr<SChunk> &c) { return c.get() == &chunk; }));
}

void *CFixedSizePool::Allocate() {
  std::lock_guard lock(m_mutex);
  if constexpr (UsesGlobalNew()) {
    m_givenOut.reserve(m_givenOut.size() + 1); // before the block: nothing leaks on a throw
    void *block = ::operator new(m_blockSize);
    m_givenOut.insert(block);
    return block;
  }
  if (m_withRoom.empty())
    AddChunk();
  SChunk &chunk = *m_withRoom.back();
  void *block;
  if (SFreeBlock *freed = chunk.freeList) {
    chunk.freeList = freed->next;
    block = freed;
  } else {
    block = chunk.next;
    chunk.next += m_blockSize;
  }
  ++chunk.used;
  if (!chunk.HasRoom()) {
    m_withRoom.pop_back();
    chunk.listed = false;
  }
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
  SChunk &chunk = ChunkOf(block);
  if (--chunk.used == 0) {
    ReleaseChunk(chunk);
    return;
  }
  chunk.freeList = new (block) SFreeBlock{chunk.freeList};
  if (!chunk.listed) {
    // Room in m_withRoom was made when the chunk was added.
    m_withRoom.push_back(&chunk);
    chunk.listed = true;
  }
}

