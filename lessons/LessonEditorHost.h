//===- LessonEditorHost.h - The lesson editor's document --------*- C++ -*-===//
//
// The lesson editor belongs to the document. ILessonEditorHost is the part of
// the document (and of the application around it) that the editor uses: the
// net, the pattern error viewer, the neuron selection, the selected teacher,
// the best-net capture option, the current document folder and the place
// where long file writes run. The document implements it; tests use small
// fakes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CNeuron;
class CNeuronNet;

/// Told each run of bytes a long file write has written, on the writing
/// thread (empty: nobody counts).
using FileWriteCounter = std::function<void(size_t bytes)>;

/// The document side of the lesson editor. Called on the GUI thread, except
/// GetNet, which the lesson recording also calls on the think thread.
class ILessonEditorHost {
public:
  virtual ~ILessonEditorHost();

  /// The document's net, or nullptr when there is none.
  virtual CNeuronNet *GetNet() = 0;
  /// Refills the pattern error viewer from its lesson when the viewer has
  /// been created and is visible; otherwise does nothing.
  virtual void UpdatePatternErrorViewer() = 0;
  /// The net-error lesson was deleted: when the pattern error viewer has been
  /// created and is visible, it empties its chart series, resets its stored
  /// series data, updates its lesson choice and reloads its lesson.
  virtual void ResetPatternErrorViewer() = 0;
  /// Replaces the neuron selection by \p neurons.
  virtual void SelectNeurons(const std::vector<CNeuron *> &neurons) = 0;
  /// Whether the selected teacher trains with target outputs.
  virtual bool IsSelectedTeacherSupervised() = 0;
  /// Whether "Capture Best Net on Stock during Teach" is on.
  virtual bool IsCaptureBestNetOn() = 0;
  /// The current document folder (of the net file last opened or saved).
  virtual std::string GetDocumentFolder() = 0;
  /// Runs \p work, the writing of the lesson file \p path, and returns when
  /// it has ended. The program runs it where its windows keep answering
  /// meanwhile and shows how far it got from the bytes \p work counts with
  /// the counter it is handed; nothing else reaches the lessons until it
  /// ends. \p work does not throw. Without such a place it runs at once.
  virtual void RunFileWrite(const std::string &path,
                            const std::function<void(const FileWriteCounter &)> &work) {
    (void)path;
    work(FileWriteCounter());
  }
};
