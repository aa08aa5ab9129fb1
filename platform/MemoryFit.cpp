//===- MemoryFit.cpp - Whether a size could ever fit into memory ----------===//

#include "platform/MemoryFit.h"

#include <new>

#include <unistd.h>

uint64_t GetPhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return 0;
  return uint64_t(pages) * uint64_t(pageSize);
}

void RequireFitsInMemory(uint64_t count, uint64_t bytesEach) {
  const uint64_t memory = GetPhysicalMemoryBytes();
  if (memory == 0 || bytesEach == 0)
    return;
  if (count > memory / bytesEach)
    throw std::bad_alloc();
}
