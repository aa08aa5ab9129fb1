//===- AllocationProbe.cpp - The largest allocation a test makes ----------===//

#include "support/AllocationProbe.h"
#include "support/AllocationFault.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Number of probes alive in all threads. At zero, Note leaves g_largest alone, so requests made
// outside a probe's life are not recorded.
std::atomic<int> g_probes{0};
std::atomic<size_t> g_largest{0};

void Note(size_t size) {
  if (g_probes.load(std::memory_order_relaxed) == 0)
    return;
  size_t largest = g_largest.load(std::memory_order_relaxed);
  // A failed exchange reloads `largest`, so the loop ends once this size is stored or another
  // thread has recorded one at least as large.
  while (size > largest && !g_largest.compare_exchange_weak(largest, size))
    ;
}

/// The fault of this thread (CAllocationFault).
struct SFault {
  bool active = false;
  size_t failAt = 0;
  size_t minBytes = 0;
  bool once = false;
  size_t counted = 0;
  bool failed = false;
};
// Constant-initialized, so its first use inside operator new does not itself allocate.
thread_local SFault t_fault;

/// Whether the fault makes this request of \p size bytes fail.
bool FaultFails(size_t size) {
  SFault &fault = t_fault;
  if (!fault.active || size < fault.minBytes)
    return false;
  // Numbers start at 0, and failing requests are counted too. With failAt 2, requests 0 and 1
  // succeed and 2 fails; request 3 fails as well, unless `once` is set.
  const size_t number = fault.counted++;
  if (number < fault.failAt || (fault.once && number > fault.failAt))
    return false;
  fault.failed = true;
  return true;
}

void *Allocate(size_t size, size_t alignment) {
  // Noted before anything can fail, so a refused request still counts towards the largest.
  Note(size);
  if (FaultFails(size))
    throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for exhausted memory below.
  if (size == 0)
    size = 1;
  for (;;) {
    // The unaligned forms pass alignment 0 and so use malloc. For aligned_alloc the size is
    // rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
    void *p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p)
      return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      throw std::bad_alloc();
    // The handler may free memory, install another handler or throw; if it returns, the request is
    // tried again. Injected failures never get here.
    handler();
  }
}

void *AllocateNoThrow(size_t size, size_t alignment) noexcept {
  try {
    return Allocate(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

} // namespace

CAllocationFault::CAllocationFault(size_t failAt, size_t minBytes, bool once) {
  // Replacing the whole state also restarts the count and clears an earlier failure.
  t_fault = SFault{true, failAt, minBytes, once, 0, false};
}

CAllocationFault::~CAllocationFault() { t_fault.active = false; }

bool CAllocationFault::HasFailed() const { return t_fault.failed; }

size_t CAllocationFault::GetCounted() const { return t_fault.counted; }

CAllocationProbe::CAllocationProbe() {
  // fetch_add returns the old count, so a nested probe keeps the maximum gathered so far.
  if (g_probes.fetch_add(1) == 0)
    g_largest.store(0);
}

CAllocationProbe::~CAllocationProbe() { g_probes.fetch_sub(1); }

size_t CAllocationProbe::GetLargest() const { return g_largest.load(); }

void *operator new(size_t size) { return Allocate(size, 0); }
void *operator new[](size_t size) { return Allocate(size, 0); }
void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(size, 0);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(size, 0);
}
void *operator new(size_t size, std::align_val_t alignment) {
  return Allocate(size, size_t(alignment));
}
void *operator new[](size_t size, std::align_val_t alignment) {
  return Allocate(size, size_t(alignment));
}
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(size, size_t(alignment));
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
  return AllocateNoThrow(size, size_t(alignment));
}

// Memory from malloc and from aligned_alloc is both released by free, so the delete forms can
// ignore size and alignment.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept {
  std::free(p);
}
