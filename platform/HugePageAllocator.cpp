//===- HugePageAllocator.cpp - Large buffers on huge pages ----------------===//

#include "platform/HugePageAllocator.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {
/// \p bytes rounded up to whole pages of the system.
size_t WholePages(size_t bytes) {
  static const size_t pageBytes = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? size_t(page) : size_t(4096);
  }();
  return (bytes + pageBytes - 1) / pageBytes * pageBytes;
}

/// Maps \p bytes (whole pages) on a huge-page boundary: maps a huge page
/// more and unmaps what lies before and after the aligned block.
void *MapAligned(size_t bytes) {
  if (bytes > SIZE_MAX - kHugePageBytes)
    throw std::bad_alloc();
  const size_t mapped = bytes + kHugePageBytes;
  void *start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED)
    throw std::bad_alloc();
  const uintptr_t first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t aligned = (first + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  if (aligned > first)
    ::munmap(start, aligned - first);
  const uintptr_t end = aligned + bytes;
  if (first + mapped > end)
    ::munmap(reinterpret_cast<void *>(end), first + mapped - end);
  return reinterpret_cast<void *>(aligned);
}
} // namespace

void *AllocateLargeBlock(size_t bytes) {
  if (bytes < kHugePageBytes)
    return ::operator new(bytes);
  void *block;
  if constexpr (IsAddressSanitized())
    block = ::operator new(bytes, std::align_val_t(kHugePageBytes));
  else
    block = MapAligned(WholePages(bytes));
  ::madvise(block, bytes, MADV_HUGEPAGE); // only a hint: small pages serve as well
  return block;
}

void FreeLargeBlock(void *block, size_t bytes) noexcept {
  if (!block)
    return;
  if (bytes < kHugePageBytes)
    ::operator delete(block);
  else if constexpr (IsAddressSanitized())
    ::operator delete(block, std::align_val_t(kHugePageBytes));
  else
    ::munmap(block, WholePages(bytes));
}
