//===- MemoryFit.h - Whether a size could ever fit into memory ---*- C++ -*-===//
//
// A count taken from a user or a script (a lesson of 2^31 patterns, 2^31
// columns) may ask for more than the machine has, while the address space
// and the kernel's overcommit still grant the allocation: the program would
// then fill memory for minutes before it fails. RequireFitsInMemory refuses
// such a size at once, before anything is allocated.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The machine's physical memory in bytes (0 when it cannot be told).
uint64_t GetPhysicalMemoryBytes();

/// \throws std::bad_alloc when \p count items of at least \p bytesEach bytes
/// each need more than the machine's physical memory.
void RequireFitsInMemory(uint64_t count, uint64_t bytesEach);
