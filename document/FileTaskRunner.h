//===- FileTaskRunner.h - Where long net file reads and writes run -*- C++ -*-===//
//
// Reading or writing a big net file takes seconds. The document hands the
// long part of it (the net's records, and for a save closing the file) to a
// file task runner, the port through which the program shows the progress
// and keeps its window painting meanwhile. Other long changes of a big net
// that touch nothing but its values (the exchange of a run's record on Undo
// and Redo) go the same way. Without a runner (the shared
// library, the tests, a document without a window) the work runs at once on
// the calling thread.
//
// A runner may run the work on another thread. While it runs nothing else
// may touch the document: the runner returns only when the work has ended,
// and keeps the user's commands, the scripts' messages and the view away
// from the document until then. What has to happen on the document's own
// thread at the end (an open installs the net it read) runs there as the
// task's finish, while the progress still shows: an open's progress ends
// with the net installed, not with the last byte read.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/io/ProgressFile.h"

#include <cstdint>
#include <functional>
#include <string>

/// A long read or write of a net file.
struct SFileTask {
  /// Reading (an open) or writing (a save).
  bool reading = true;
  /// The file.
  std::string path;
  /// The file's size in bytes when reading; 0 (not known) when writing.
  uint64_t size = 0;
  /// Whether the user may stop it (reading only: a stopped read leaves the
  /// document as it was).
  bool stoppable = false;
  /// A long change of the net that is no file's read or write (the exchange
  /// of a big run's record on Undo or Redo): the name its progress shows
  /// ("Undo"); empty for a file's task.
  std::string work;
};

/// Runs the long part of a net file read or write (see the file comment).
class IFileTaskRunner {
public:
  virtual ~IFileTaskRunner() = default;
  /// Runs \p work, then \p finish (when given) on the calling thread, neither
  /// of which throws, and returns when both have ended. \p progress counts
  /// the bytes and the share of the whole work done; a stop the user asks
  /// for goes to \p progress.RequestStop() when \p task is stoppable.
  virtual void Run(const SFileTask &task, CFileProgress &progress,
                   const std::function<void()> &work, const std::function<void()> &finish) = 0;
};
