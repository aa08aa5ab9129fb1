//===- Prefetch.h - Starting to load a cache line ahead of use ---*- C++ -*-===//
//
// A pass over elements that lie far apart in memory (the links of one
// neuron's link list, the slots of a table far larger than the caches) waits
// for memory at each element. Starting the loads of the next elements a few
// steps ahead lets them overlap. PrefetchForRead is that hint.
//
// GCC 12 drops __builtin_prefetch as dead code when it is inlined into a
// loop or function that it otherwise deems free of side effects, so on x86
// the instruction is written out.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Starts loading the cache line of \p address for reading. Only a hint: any
/// address, null included, is harmless, and nothing is read.
inline void PrefetchForRead(const void *address) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
  __builtin_prefetch(address);
#endif
}
