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

/// Gives the allocator's free pages back to the system, where the C library
/// can (a no-op elsewhere). Takes a few milliseconds on a large heap.
void ReturnFreeMemory() noexcept;
