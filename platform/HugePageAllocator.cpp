//===- HugePageAllocator.cpp - Large buffers on huge pages ----------------===//

#include "platform/HugePageAllocator.h"

#include <sys/mman.h>

void *AllocateLargeBlock(size_t bytes) {
  if (bytes < kHugePageBytes)
    return ::operator new(bytes);
  void *block = ::operator new(bytes, std::align_val_t(kHugePageBytes));
  ::madvise(block, bytes, MADV_HUGEPAGE); // only a hint: small pages serve as well
  return block;
}

void FreeLargeBlock(void *block, size_t bytes) noexcept {
  if (!block)
    return;
  if (bytes < kHugePageBytes)
    ::operator delete(block);
  else
    ::operator delete(block, std::align_val_t(kHugePageBytes));
}
