//===- LessonEditorView.h - The lesson editor's window port -----*- C++ -*-===//
//
// The lesson editor model (CLessonEditor) owns the lessons; its window shows
// the current lesson and commits the user's typing back into it. The model
// reaches the window only through ILessonEditorView, so that it works (and is
// tested) without one. SLessonEditorControlStates says which of the window's
// controls are usable; the model computes it from its editing state.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Which controls of the lesson editor window are enabled, and how many rows
/// of each grid are fixed (not editable): 0 names and values editable, 1
/// values editable, 2 nothing editable.
struct SLessonEditorControlStates {
  /// "Edit/Lock Names", "New Pattern", the inputs "Apply", "Delete Pattern",
  /// "Delete All Patterns", "Names from Net", "Names to Net", "Think on
  /// Input", "Think on Next Input", "Pattern from Net", "New Pattern from
  /// Net", the input count, pattern name and lesson name fields, "Output
  /// Data:" and the spin controls of the lesson count and current lesson.
  bool editControls = true;
  /// The output count field and the outputs "Apply".
  bool outputCountControls = true;
  /// "Think on Lesson" and "Think on L. + Winner".
  bool thinkOnLessonButtons = true;
  /// The net-error lesson spin control.
  bool netErrLessonSpin = false;
  /// The check box "Set Manually".
  bool setManuallyCheckBox = true;
  /// The radio buttons "Activations" and "Outputs".
  bool recordingTypeButtons = false;
  /// "Load Current Lesson...", "&Save Current Lesson", "Save Current Lesson
  /// As..." and "Save all Lessons".
  bool lessonFileCommands = true;
  /// Fixed rows of the input grid.
  int inputGridFixedRows = 1;
  /// Fixed rows of the output grid.
  int outputGridFixedRows = 1;
};

/// What the lesson editor model asks of its window. All calls come on the
/// GUI thread, with the editor's lock held.
class ILessonEditorView {
public:
  virtual ~ILessonEditorView();

  /// Refreshes every control from the editor and its current lesson.
  virtual void UpdateView() = 0;
  /// Sets the window title from the current lesson.
  virtual void UpdateTitle() = 0;
  /// Commits the window's fields and grids into the current lesson.
  /// \returns false when a field failed validation (the window has told the
  /// user); callers then stop.
  virtual bool ApplyEdits() = 0;
  /// The editing state changed: re-reads CLessonEditor::GetControlStates and
  /// enables and disables the controls accordingly.
  virtual void UpdateControlStates() = 0;
};
