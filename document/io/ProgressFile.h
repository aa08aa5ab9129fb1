//===- ProgressFile.h - A net file that reports its progress ----*- C++ -*-===//
//
// A big net file takes seconds to read or write. CProgressFile is the net
// file (a CFileEx) that counts the bytes its reads and writes pass on in a
// CFileProgress, which another thread may watch, and that stops a read at
// the watcher's request: the next read then throws, so the reader fails as
// on a damaged file and keeps nothing of it.
//
// Reading the bytes is only the first part of an open: the elements are
// then bound to each other and the net is installed in the document, which
// takes a good part of the time on a big net. CFileProgress therefore also
// tells how much of the whole work is done, in parts of kWholeWork: the
// bytes read make up the reading's share, and the later stages move the
// work on as they go (building the net from its record tells it in steps),
// each to where it ends.
//
// Threads: the file is used by one thread at a time; the progress is read
// and the stop is requested from any thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FileEx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

/// The bytes a net file read or write has passed on so far, the share of
/// the whole work done, and a request to stop reading.
class CFileProgress {
public:
  /// The whole work of a task, in parts.
  static constexpr uint32_t kWholeWork = 1000;

  /// The bytes read or written so far.
  uint64_t GetDone() const { return m_done.load(std::memory_order_relaxed); }
  void AddDone(size_t bytes) { m_done.fetch_add(bytes, std::memory_order_relaxed); }

  /// Reading \p bytes bytes makes the first \p parts parts of the whole
  /// work (fewer than kWholeWork); the stages after it end with ReachWork.
  /// Before the work starts.
  void PlanReading(uint64_t bytes, uint32_t parts);
  /// The work has come to where \p parts parts of the whole are done
  /// (kWholeWork: all of it), as a stage goes on or ends.
  void ReachWork(uint32_t parts);
  /// Told the parts of the whole done each time ReachWork moves the work
  /// on, on the thread that does it. Before the work starts.
  void SetWorkWatch(std::function<void(uint32_t parts)> watch) { m_watch = std::move(watch); }
  /// The parts of kWholeWork done: the planned reading's share of the bytes
  /// read or the end of the last stage reached, whichever lies further.
  /// Never falls; kWholeWork only once the last stage has ended.
  uint32_t GetWorkDone() const;
  /// Asks the read to stop at its next read.
  void RequestStop() { m_stop.store(true); }
  bool IsStopRequested() const { return m_stop.load(); }

private:
  std::atomic<uint64_t> m_done{0};
  std::atomic<bool> m_stop{false};
  uint64_t m_readBytes = 0;
  uint32_t m_readParts = 0;
  std::atomic<uint32_t> m_reached{0};
  std::function<void(uint32_t)> m_watch;
};

/// Where the stages of an open end, in parts of CFileProgress::kWholeWork,
/// as they share the time on a big net (so that the progress moves at about
/// one speed): reading the records (the elements made as their bytes come),
/// building the net from them (its links bound to their neurons, its layers
/// restored), then installing the net in the document (the previous net
/// deleted, the selection and the think plan).
struct SOpenWork {
  static constexpr uint32_t kRead = 580;
  static constexpr uint32_t kBuilt = 950;
};

/// A net file counting its bytes in a CFileProgress (see the file comment).
class CProgressFile : public CFileEx {
public:
  /// Counts in \p progress from now on (null: counts nothing).
  void SetProgress(CFileProgress *progress) { m_progress = progress; }

  /// Reads as CFileEx does and counts the bytes delivered.
  /// \throws CFileException (genericException) when a stop was requested.
  size_t Read(void *buffer, size_t count) override;
  /// Writes as CFileEx does and counts the bytes.
  void Write(const void *data, size_t count) override;

private:
  CFileProgress *m_progress = nullptr;
};
