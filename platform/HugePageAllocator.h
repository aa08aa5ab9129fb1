//===- HugePageAllocator.h - Large buffers on huge pages ---------*- C++ -*-===//
//
// Large temporary buffers of a batch over millions of elements (the lists of
// a delete and its undo, the tables of a save) are fresh memory each time:
// the allocator hands buffers of that size straight from the kernel and
// gives them back when they are freed. The first write into such a buffer
// then takes a page fault every 4 KiB, which costs more than the batch's own
// work. CHugePageAllocator asks the kernel for huge pages for buffers of at
// least one huge page, so that the first write faults once per 2 MiB.
// Smaller buffers come from the global operator new as usual.
//
// A large block is mapped from the kernel for itself and unmapped when it is
// freed, so that its memory goes back to the system at once (the C library's
// allocator would keep blocks below its own limit, which moves with the
// sizes freed, in its heap). Under AddressSanitizer every block comes from
// the global operator new, so that the sanitizer sees it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <new>
#include <vector>

/// Whether the program is built with AddressSanitizer, which must see
/// every block come from the global operator new.
constexpr bool IsAddressSanitized() {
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

/// Returns \p bytes of uninitialised memory: from the global operator new
/// below kHugePageBytes, else mapped for the block alone (see the file
/// comment), aligned to huge pages and marked for them. Throws
/// std::bad_alloc when no memory is left.
void *AllocateLargeBlock(size_t bytes);
/// Frees \p block, which AllocateLargeBlock(\p bytes) returned. Nothing for
/// null.
void FreeLargeBlock(void *block, size_t bytes) noexcept;

/// The size of a huge page: blocks of at least this size take huge pages.
constexpr size_t kHugePageBytes = size_t(2) << 20;

/// A standard allocator whose large blocks take huge pages (see the file
/// comment), for containers that grow to many megabytes.
template <class T> class CHugePageAllocator {
public:
  using value_type = T;

  CHugePageAllocator() noexcept = default;
  template <class U> CHugePageAllocator(const CHugePageAllocator<U> &) noexcept {}

  T *allocate(size_t count) {
    if (count > size_t(-1) / sizeof(T))
      throw std::bad_array_new_length();
    return static_cast<T *>(AllocateLargeBlock(count * sizeof(T)));
  }
  void deallocate(T *block, size_t count) noexcept { FreeLargeBlock(block, count * sizeof(T)); }

  template <class U> bool operator==(const CHugePageAllocator<U> &) const noexcept { return true; }
};

/// A vector whose storage takes huge pages once it is large.
template <class T> using CHugePageVector = std::vector<T, CHugePageAllocator<T>>;
