//===- MemoryFit.h - Whether a size fits into what the process can get -*- C++ -*-===//
//
// A count taken from a user or a script (a lesson of 3,000,000 patterns of
// 1,000 inputs, 20,000 input columns of 100,000 patterns) may ask for more
// than the process can get, while the kernel's overcommit still grants the
// first allocations: the program would then fill memory for seconds or
// minutes before it fails. RequireFitsInMemory refuses such a size at once,
// before anything is allocated, and says why.
//
// What the process can still get is the least of
// - what its address-space limit (RLIMIT_AS, "ulimit -v") leaves beside the
//   address space it holds,
// - what the memory limits of its control group (memory.max of the group and
//   of each group above it, cgroup v2) leave beside what the groups use,
// - the memory the system has available (MemAvailable and the free swap).
// The figure is an estimate: an allocation that passes the check may still
// fail, and the operations that allocate leave their data as it was when one
// does.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

/// The machine's physical memory in bytes (0 when it cannot be told).
uint64_t GetPhysicalMemoryBytes();

/// What the process can still get (see the file comment).
struct SObtainableMemory {
  /// Bytes the process can still get; UINT64_MAX when no limit is known.
  uint64_t bytes = UINT64_MAX;
  /// What sets the figure, as the end of a sentence ("the address space
  /// limit of the process"); "" when no limit is known.
  const char *limit = "";
};

/// What the process can still get now (a few small file reads).
SObtainableMemory GetObtainableMemory();

/// A std::bad_alloc of a size refused before anything was allocated; what()
/// says why ("This needs 22.4 GB of memory, but the program can get only
/// 2.9 GB more (the address space limit of the process).").
class CMemoryRefusal : public std::bad_alloc {
public:
  explicit CMemoryRefusal(const std::string &reason);
  const char *what() const noexcept override;

private:
  std::shared_ptr<const std::string> m_reason; ///< shared: copies never throw
};

/// A std::bad_alloc of an allocation that failed after the user was told so
/// (the program's new-handler showed its out-of-memory box): whoever catches
/// it tells nobody again.
class CToldOutOfMemory : public std::bad_alloc {
public:
  const char *what() const noexcept override { return "insufficient memory (told)"; }
};

/// Why \p error happened as a sentence for a message: the reason of a
/// CMemoryRefusal, "" for any other std::bad_alloc.
std::string DescribeMemoryFailure(const std::bad_alloc &error);

/// Requests below this many bytes are not checked: they cost less than the
/// check, and the operations that make them fail cleanly anyway.
inline constexpr uint64_t kUncheckedMemoryBytes = uint64_t(32) << 20;

/// \throws CMemoryRefusal when \p count items of \p bytesEach bytes each
/// (kUncheckedMemoryBytes or more in all) need more than the process can
/// still get.
void RequireFitsInMemory(uint64_t count, uint64_t bytesEach);

/// The size \p bytes for a message: "512 KB", "82.4 MB", "22.4 GB".
std::string FormatMemorySize(uint64_t bytes);
