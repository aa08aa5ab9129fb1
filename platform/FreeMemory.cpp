//===- FreeMemory.cpp - Give the allocator's free pages back --------------===//

#include "platform/FreeMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void ReturnFreeMemory() noexcept {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}

void ReturnFreeMemoryAfter(uint64_t freedBytes) noexcept {
  if (freedBytes >= kReturnedMemoryBytes)
    ReturnFreeMemory();
}
