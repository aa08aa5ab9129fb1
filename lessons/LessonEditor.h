//===- LessonEditor.h - The owner of a document's lessons -------*- C++ -*-===//
//
// CLessonEditor owns every lesson of the document: a numbered list (lesson n,
// counted from 1, is entry n-1), the current (training) lesson that the window
// shows and the teachers train on, the net-error lesson on which the net error
// is evaluated, the lesson recording settings and the editing state. The
// document embeds one editor for its whole life, whether or not the "Lesson
// Editor" window has ever been shown.
//
// The editor reaches its window through ILessonEditorView, its document
// through ILessonEditorHost and the user through IUiService; each may be
// absent (no view: nothing to refresh, commits succeed; no host: no net).
//
// Threads: everything runs on the GUI thread, except the lesson recording
// (RecordThinkStep), which the think thread calls after every think step. The
// editor's recursive lock guards every field; lock order: editor, lesson,
// pattern or name set, net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Lesson.h"
#include "lessons/LessonEditorLock.h"
#include "lessons/LessonEditorView.h"

#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

enum class ELessonFileResult;

class CNeuron;
class CNeuronNet;
class ILessonEditorHost;
struct SFileDialogOptions;

/// What lesson recording stores.
enum ERecType : int {
  RT_ACT = 0, ///< input and output activations
  RT_OUT = 1, ///< input activations and output values
};

/// The owner of all lessons of a document (see the file comment).
class CLessonEditor {
public:
  /// Largest value of the input and output count fields.
  static constexpr int kMaxCountField = 100000;

  /// Creates the editor with one lesson of 10 inputs (In 1 .. In 10), 10
  /// outputs (Out 1 .. Out 10) and one pattern of zeros; it is the current,
  /// net-error and record-to lesson. \p host may be null (no document).
  explicit CLessonEditor(ILessonEditorHost *host = nullptr);
  /// Deletes every lesson.
  ~CLessonEditor();
  CLessonEditor(const CLessonEditor &) = delete;
  CLessonEditor &operator=(const CLessonEditor &) = delete;

  /// Sets the document side (null: none).
  void SetHost(ILessonEditorHost *host);
  /// Attaches the window (null: none). The window must detach before it is
  /// destroyed.
  void SetView(ILessonEditorView *view);

  //===--------------------------------------------------------------------===//
  // Accessors (each takes the editor lock for the read)
  //===--------------------------------------------------------------------===//

  /// The current (training) lesson; never null.
  CLesson *GetCurrentLesson() const;
  /// The number of lessons.
  int GetLessonCount() const;
  /// The net-error lesson.
  /// \throws CInvalidArgException when its number lies outside the list.
  CLesson *GetNetErrLesson() const;
  /// Lesson number \p n (from 1), or nullptr when there is no such lesson.
  CLesson *GetLesson(int n) const;
  /// The number (from 1) of the current lesson.
  int GetCurrentLessonNumber() const;
  /// The number (from 1) of the net-error lesson.
  int GetNetErrLessonNumber() const;
  /// Whether the net-error lesson is chosen on its own ("Set Manually").
  bool IsNetErrLessonSetManually() const;
  /// Whether recording is switched on ("Record one pattern every").
  bool IsRecording() const { return m_recordingSwitch.load(); }
  /// A pattern is recorded every this many think steps (at least 1).
  int GetRecordInterval() const;
  /// Think steps counted since the last recorded pattern.
  int GetRecordStepCounter() const;
  /// The number (from 1) of the lesson that receives recorded patterns.
  int GetRecordToLessonNumber() const;
  /// The recording type (ERecType), -1 until the window opens.
  int GetRecordingType() const;
  /// The "Output Data:" switch: whether the current lesson has output data.
  bool GetOutputDataSwitch() const;
  /// The window's "Number of Inputs:" field.
  int GetInputCountField() const;
  /// The window's "Number of Outputs:" field.
  int GetOutputCountField() const;
  /// Whether an automatic think over the lesson is running.
  bool IsAutoThink() const;
  /// Whether the window is refreshed (EnableUpdate).
  bool IsUpdateEnabled() const;
  /// Whether editing is enabled (false while a think or teach run has it
  /// disabled).
  bool IsEditingEnabled() const;
  /// Whether the window has been created (recording needs it).
  bool IsWindowCreated() const { return m_windowCreated.load(); }
  /// The file last used by a CSV import or export.
  std::string GetCsvPath() const;
  /// Sets the file last used by a CSV import.
  void SetCsvPath(const std::string &path);
  /// The editor's lock (recursive). The boxes the editor raises while it is
  /// held come after its outermost release (see CLessonEditorLock).
  CLessonEditorLock &GetLock() const { return m_lock; }

  //===--------------------------------------------------------------------===//
  // State set by the window
  //===--------------------------------------------------------------------===//

  /// Makes lesson \p n (clamped to 1..count) current; the net-error lesson
  /// follows unless it is set manually; the output data switch follows the
  /// lesson. Refreshes the window and its title and updates the pattern
  /// error viewer when the number changed. Does not commit the window first.
  void SelectLesson(int n);
  /// Sets the net-error lesson number (clamped to 1..count); refreshes the
  /// window and updates the pattern error viewer when it changed.
  void SetNetErrLessonNumber(int n);
  /// "Set Manually": when switched off, the net-error lesson becomes the
  /// current lesson again (refresh and viewer update when it changed).
  void SetNetErrLessonManually(bool manual);
  /// Switches recording on or off (the window's trial run is its own).
  void SetRecording(bool on);
  /// Sets the record interval (at least 1).
  void SetRecordInterval(int interval);
  /// Sets the record-to lesson number (clamped to 1..count).
  void SetRecordToLessonNumber(int n);
  /// Sets the "Number of Inputs:" field (clamped to 0..100000).
  void SetInputCountField(int n);
  /// Sets the "Number of Outputs:" field (clamped to 0..100000).
  void SetOutputCountField(int n);
  /// Sets the output data switch and the current lesson's out-data setting;
  /// switching on unsynchronises the lesson first.
  void SetOutputDataSwitch(bool on);

  /// Which controls are usable in the present editing state; \p namesUnlocked
  /// is the window's name editing switch ("Edit/Lock Names").
  SLessonEditorControlStates GetControlStates(bool namesUnlocked) const;

  //===--------------------------------------------------------------------===//
  // Window start and refresh
  //===--------------------------------------------------------------------===//

  /// The model steps of opening the window: a current lesson without
  /// patterns gets 10 inputs, 10 outputs and one pattern; the output data
  /// switch follows the lesson; the net's structure is analysed when needed;
  /// a never-saved lesson under an unsupervised teacher loses its output
  /// data, and a never-saved lesson takes its names from a non-empty net;
  /// recording type 0, net-error lesson not set manually, record step
  /// counter 0; the window is refreshed. From then on the window counts as
  /// created. A lesson unchanged before stays unchanged for closing's
  /// question (IsLessonModified): the opening's changes are not the user's.
  void InitWindowState();
  /// Refreshes the window (nothing while updates are off or without a view).
  void UpdateView();
  /// Reads a picture file into the inputs of the current lesson's current
  /// pattern (see CLesson::ReadInputsFromImageFile), then refreshes the window.
  /// Takes no editor lock. Returns the reader's result.
  bool ReadPatternInputsFromImageFile(const std::string &path, uint32_t columns, uint32_t rows,
                                      uint32_t inputStart, double dark, double bright);
  /// Retitles the window (nothing while updates are off or without a view).
  void UpdateTitle();
  /// Commits the window into the current lesson. \returns true when it
  /// succeeded, while updates are off or without a view.
  bool ApplyEdits();
  /// The window title: "Lesson Editor: " and "unnamed", or ".../" and the
  /// file name of the current lesson's path, with " [Encrypted]" for an
  /// encrypted lesson.
  std::string GetTitleText() const;

  //===--------------------------------------------------------------------===//
  // Run support (the document calls these around think and teach runs)
  //===--------------------------------------------------------------------===//

  /// Disables editing for a run (see GetControlStates).
  void DisableEditing();
  /// Enables editing after a run.
  void EnableEditing();
  /// Drops the net binding of every lesson (after the net was replaced,
  /// loaded or lost elements).
  void UnsyncAllLessons();
  /// Switches window refreshing on or off; switching on refreshes and
  /// retitles the window.
  void EnableUpdate(bool on);

  //===--------------------------------------------------------------------===//
  // Lessons and patterns
  //===--------------------------------------------------------------------===//

  /// Sets the number of lessons to \p count (nothing below 1). Deleted
  /// lessons take the current, net-error and record-to numbers down with
  /// them; new lessons take their columns from the net (at construction: the
  /// count fields and one pattern). New lessons have output data when
  /// \p outputDataOn or the output data switch is on. Does not refresh.
  void SetLessonCount(int count, bool outputDataOn);
  /// Appends one pattern of zeros sized to \p lesson's counts (null: the
  /// current lesson) and selects pattern 0 when none was selected.
  void NewPattern(CLesson *lesson);
  /// Appends \p count patterns to the current lesson and selects the last;
  /// refreshes the window and updates the viewer. Nothing for 0.
  void AddPattern(int64_t count);
  /// Makes lesson \p n a copy of \p source with pattern 0 selected and
  /// refreshes the window.
  /// \returns false, changing nothing, for a null source or n outside
  /// 1..count.
  bool LoadLesson(const CLesson *source, int n);
  /// The pattern count of the current lesson.
  int64_t GetLessonSize() const;
  /// Selects pattern \p n (from 1) of the current lesson when it exists and
  /// refreshes the window; otherwise nothing.
  void SelectPattern(int64_t n);
  /// Deletes the current pattern; the previous one becomes current (the next
  /// one when the first was deleted).
  /// \returns false when the current lesson has no pattern.
  bool DeletePattern();
  /// Renames input column \p i of the current lesson (which loses its net
  /// binding). \returns false when there is no such column.
  bool SetLessonInputName(size_t i, const std::string &name);
  /// Renames output column \p i, as SetLessonInputName.
  bool SetLessonOutputName(size_t i, const std::string &name);
  /// Sets input \p i of the current pattern. \returns false when there is no
  /// current pattern or no such input.
  bool SetPatternInput(size_t i, double value);
  /// Sets output \p i of the current pattern, as SetPatternInput.
  bool SetPatternOutput(size_t i, double value);

  //===--------------------------------------------------------------------===//
  // Recording and automatic thinking
  //===--------------------------------------------------------------------===//

  /// Sets the recording type (ERecType); when it changes the window is
  /// committed first and refreshed after.
  void SetRecordingType(int type);
  /// Record step counter := 0 (the next think step records).
  void ResetRecordStepCounter();
  /// The lesson recording after a think step (think thread): when the window
  /// has been created and recording is on, counts the step; the first step
  /// after a reset and then every record interval-th step appends a pattern
  /// filled from the net to the record-to lesson.
  void RecordThinkStep();
  /// RecordThinkStep for an editor that never has a window (the shared
  /// library): records whether or not a window was created.
  void RecordThinkStepWithoutWindow();
  /// Start of an automatic think run: commits, sets the auto-think flag and
  /// disables the think-on-lesson buttons (only the flag while editing is
  /// disabled).
  void BeginAutoThink();
  /// End of an automatic think run: clears the flag and, while updates are
  /// on, enables editing again and refreshes.
  void EndAutoThink();

  //===--------------------------------------------------------------------===//
  // The net
  //===--------------------------------------------------------------------===//

  /// \p lesson (null: current) takes its counts and names from the net, by
  /// name or by order as its sync mode says. Duplicate neuron names select
  /// the neurons concerned and show "Net Analysis Warning".
  /// \returns false without a net or for duplicate names.
  bool NamesFromNet(CLesson *lesson);
  /// Fills \p lesson's current pattern (a new one when none is selected)
  /// from the net's activations. \p showError shows "Lesson not in correct
  /// format for net!" on failure.
  /// \returns false without a net or when the lesson does not fit the net.
  bool PatternFromNet(CLesson *lesson, bool showError);
  /// Appends a pattern filled from the net to \p lesson (null: current):
  /// input activations and output activations, or output values when
  /// \p outputValues. A pattern that cannot be filled is removed again and
  /// the selection restored. Takes no editor lock and does not refresh.
  /// \returns whether the pattern was added.
  bool AddPatternFromNet(CLesson *lesson, bool outputValues);

  /// The document's net, or nullptr (no document, or a document without
  /// one).
  CNeuronNet *GetNet() const;
  /// Updates the document's pattern error viewer when the net-error lesson
  /// is the current lesson.
  void UpdateViewerIfNetErrCurrent();

  //===--------------------------------------------------------------------===//
  // Lesson CSV files (scripts reach these through the document)
  //===--------------------------------------------------------------------===//

  /// The editor's steps after any import into the current lesson: the count
  /// fields take its counts, its first pattern is selected when it has
  /// patterns, the window is refreshed and the pattern error viewer updated
  /// when the net-error lesson is current.
  void FollowImportedLesson();
  /// Reads the sectioned lesson CSV file \p path (which becomes the CSV
  /// path) into the current lesson, under the script service's rules
  /// (CIR_SCRIPT of CLessonExportFile::Import), then FollowImportedLesson.
  /// No message is shown.
  /// \returns whether the lesson took the file's contents; false leaves it
  /// as it was, and \p failure (when given) says why.
  bool ImportLesson(const std::string &path, std::string *failure = nullptr);
  /// Reads the raw CSV file \p path (which becomes the CSV path) into the
  /// current lesson: \p type ERawColumnSet (all columns, inputs only,
  /// outputs only), under the script service's rules (CIR_SCRIPT of
  /// CRawLessonExportFile::Import), then FollowImportedLesson. No message
  /// is shown.
  /// \returns whether the lesson took the file's data; false leaves it as it
  /// was, and \p failure (when given) says why.
  bool ImportLessonRaw(const std::string &path, int type, std::string *failure = nullptr);
  /// Writes the current lesson to the sectioned lesson CSV file \p path with
  /// at most \p maxColumnCount values per line (below 1: the lesson's input
  /// plus output count), under the editor lock with a wait cursor. The CSV
  /// path stays. \returns whether every step and the write succeeded; why a
  /// write failed goes to \p failure (when given; "" when not known).
  bool ExportLesson(const std::string &path, int64_t maxColumnCount,
                    std::string *failure = nullptr);
  /// Writes the current lesson's columns of \p type (ERawColumnSet) to the
  /// raw CSV file \p path, without current outputs, with at most
  /// \p maxColumnCount values per line (below 1: the number of columns of
  /// the type). The CSV path stays.
  /// \returns whether the header, the patterns and the write succeeded;
  /// \p failure as ExportLesson's.
  bool ExportLessonRaw(const std::string &path, int64_t maxColumnCount, int type,
                       std::string *failure = nullptr);

  //===--------------------------------------------------------------------===//
  // Lesson files
  //===--------------------------------------------------------------------===//

  /// Saves lesson \p n to its file path, or asks for one when it has none.
  /// A write that fails leaves why in \p failure (when given; "disk full
  /// (No space left on device)").
  /// \returns whether it was saved.
  /// \throws CInvalidArgException for a number outside the list.
  bool SaveLessonNumber(int n, std::string *failure = nullptr);
  /// Asks for a path ("Save Lesson #n As...") and saves lesson \p n there;
  /// \p failure as SaveLessonNumber's.
  /// \returns false when cancelled or not saved.
  /// \throws CInvalidArgException for a number outside the list.
  bool SaveLessonNumberAs(int n, std::string *failure = nullptr);
  /// Saves the current lesson to \p path (which becomes its file path), or
  /// to its own path when \p path is empty; \p failure as
  /// SaveLessonNumber's.
  /// \returns false when there is no path or the save failed.
  bool SaveLesson(const std::string &path, std::string *failure = nullptr);
  /// "Load Current Lesson...": asks for a file and loads it into the current
  /// lesson. Failures are reported in message boxes; the current lesson and
  /// its file path change only when the file was read completely.
  void LoadCurrentLesson();
  /// Loads the lesson file \p path into the current lesson without a file
  /// chooser. \returns false, changing nothing, when the file cannot be
  /// opened, its password is refused or cancelled or it is damaged;
  /// \p failure (when given) then says which (DescribeLessonFileFailure).
  bool LoadLessonFile(const std::string &path, std::string *failure = nullptr);
  /// Appends the patterns of the lesson file \p path to the current lesson
  /// (whose file path stays). An encrypted file makes the current lesson
  /// encrypted with that file's password; a plain file leaves its encryption
  /// as it was. \returns true when appended or when the file has no
  /// patterns; false, changing nothing, when the file cannot be read or its
  /// counts differ; \p failure (when given) then says which.
  bool AppendLessonFile(const std::string &path, std::string *failure = nullptr);
  /// Whether lesson \p n differs (record or encryption) from what it was
  /// when it was created, loaded or saved last: what closing asks to save.
  bool IsLessonModified(int n) const;

  /// The file chooser settings shared by loading and saving lessons.
  static SFileDialogOptions LessonFileOptions(const std::string &title, const std::string &folder);
  /// The initial folder of the lesson file choosers for \p lesson: the
  /// folder of its file, else the host's document folder.
  std::string GetChooserFolder(const CLesson &lesson) const;

private:
  /// Reads the lesson file \p path into \p read without holding the lock
  /// across it (the password question may come); with \p likeCurrent the
  /// reading takes the current lesson's output data switch.
  ELessonFileResult ReadLessonWithoutLock(const std::string &path, CLesson &read,
                                          bool likeCurrent);
  /// Renames input column \p i (\p input) or output column \p i of the
  /// current lesson; false when there is no such column.
  bool SetLessonColumnName(bool input, size_t i, const std::string &name);
  /// The current lesson's current pattern, or nullptr when it has none.
  CInOutSet *GetCurrentPatternObject() const;
  /// Lesson \p n for saving: the current lesson when n is its number.
  /// \throws CInvalidArgException for a number outside the list.
  CLesson *GetLessonForSave(int n) const;
  /// Saves \p lesson with a wait cursor and retitles the window; why a write
  /// failed goes to \p failure (when given). The file is written where the
  /// host keeps its windows answering meanwhile (ILessonEditorHost::
  /// RunFileWrite), straight from the lesson.
  bool WriteLesson(CLesson &lesson, std::string *failure);
  /// Makes \p read's record, encryption and \p path the current lesson's.
  void CommitLoadedLesson(CLesson &read, const std::string &path);
  /// Sets the current lesson from the current lesson number.
  void FollowCurrentNumber();
  /// Takes \p lesson as it stands as the one its file holds (after loading,
  /// saving, or creating it untouched).
  void MarkUnmodified(const CLesson &lesson);
  /// Drops the fingerprints of lessons that are no longer in the list.
  void ForgetRemovedLessons();
  /// MarkUnmodified with the fingerprint \p digest (LessonDigest) taken.
  void SetUnmodifiedDigest(const CLesson &lesson, size_t digest);
  /// Deletes the lessons from entry \p n on, with their fingerprints.
  void DropLessonsFrom(size_t n) noexcept;
  /// A fingerprint of \p lesson's record (as a lesson file holds it) and of
  /// its encryption settings, taken without a copy of the record.
  static size_t LessonDigest(const CLesson &lesson);

  ILessonEditorHost *m_host = nullptr;
  ILessonEditorView *m_view = nullptr;
  std::vector<std::unique_ptr<CLesson>> m_lessons;
  /// Per lesson, the fingerprint MarkUnmodified took.
  std::unordered_map<const CLesson *, size_t> m_unmodifiedDigests;
  CLesson *m_currentLesson = nullptr;
  int m_currentLessonNumber = 1;
  int m_netErrLessonNumber = 1;
  bool m_netErrLessonSetManually = false;
  std::atomic<bool> m_recordingSwitch{false};
  std::atomic<bool> m_windowCreated{false};
  int m_recordInterval = 1;
  int m_recordStepCounter = 0;
  int m_recordToLessonNumber = 1;
  int m_recordingType = -1;
  bool m_outputDataSwitch = true;
  int m_inputCountField = 10;
  int m_outputCountField = 10;
  bool m_autoThink = false;
  bool m_displayUpdate = true;
  bool m_editingEnabled = true;
  std::string m_csvPath;
  mutable CLessonEditorLock m_lock;
};
