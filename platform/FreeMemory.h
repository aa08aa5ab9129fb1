//===- FreeMemory.h - Give the allocator's free pages back -------*- C++ -*-===//
//
// The C library's allocator keeps the pages of freed small and medium blocks
// for the process, so that the memory of a big net freed in millions of
// pieces stays resident after the net is gone. ReturnFreeMemory hands such
// pages back to the system; it is for the moments after a large release (a
// net replaced, a big record dropped), not for every free.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// Gives the allocator's free pages back to the system, where the C library
/// can (a no-op elsewhere). Takes a few milliseconds on a large heap.
void ReturnFreeMemory() noexcept;

/// Releases of at least this many bytes give the free pages back.
inline constexpr uint64_t kReturnedMemoryBytes = uint64_t(16) << 20;

/// ReturnFreeMemory after an operation released \p freedBytes, when that
/// is kReturnedMemoryBytes or more; nothing for less.
void ReturnFreeMemoryAfter(uint64_t freedBytes) noexcept;
