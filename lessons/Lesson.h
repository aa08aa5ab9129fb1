//===- Lesson.h - A named list of patterns ----------------------*- C++ -*-===//
//
// CLesson is a named, commented list of patterns (CInOutSet) with named input
// and output columns (CInOutNameSet). Training teaches a net on a lesson,
// thinking applies its patterns to the net one by one, the lesson editor owns
// every lesson of the document and scripts hold lessons of their own.
//
// To be applied to a net a lesson is synchronised with it: each input column
// is bound to one input neuron and each output column to one output neuron,
// by equal names or by position. Besides its patterns a lesson keeps one
// current-output set per pattern: the net outputs recorded the last time the
// net thought on that pattern.
//
// Invariants kept by every operation: the pattern and current-output arrays
// have the same size; every pattern has as many inputs as there are input
// names and as many outputs as there are output names; every current-output
// set has no inputs and as many outputs as there are output names.
//
// Lock order: lesson editor, then lesson, then pattern or name set, then the
// net. A lesson takes its own recursive lock around every operation and a
// pattern's or the name set's lock around each value access inside it.
//
// Lesson record (Serialize): name, comment, the patterns (a count, then each
// as an archive object of class "CInOutSet"), the names (the CInOutNameSet
// record, no object tag), the lesson version (int32, always 3) and the
// out-data byte (1 disabled, 0 enabled). Records of older files end after the
// names or carry version 1 or 2.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "lessons/InOutNameSet.h"
#include "lessons/InOutSet.h"

#include "platform/Object.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CArchive;
class CBlockInputs;
class CNeuron;
class CNeuronNet;

/// The name of a new lesson.
inline constexpr char kDefaultLessonName[] = "New Lesson";
/// Prefix of default input column names (In 1, In 2, ...).
inline constexpr char kInputNamePrefix[] = "In ";
/// Prefix of default output column names (Out 1, Out 2, ...).
inline constexpr char kOutputNamePrefix[] = "Out ";

/// How a lesson's columns are bound to a net's neurons.
enum ELessonSyncMode : int {
  LSM_BY_NAME = 0,  ///< columns bound to neurons of equal names
  LSM_BY_ORDER = 1, ///< columns bound to neurons by their place on the canvas
  LSM_KEEP = 2,     ///< (argument only) keep the lesson's mode
};

/// Which columns a synchronisation binds.
enum ELessonSyncScope : int {
  LSS_ALL = 0,          ///< inputs and outputs
  LSS_INPUTS_ONLY = 1,  ///< inputs only
  LSS_OUTPUTS_ONLY = 2, ///< outputs only
};

/// A named list of patterns with named input and output columns.
class CLesson : public CObject {
  KV_DECLARE_SERIAL(CLesson)

public:
  /// Schema of the run-time class.
  static constexpr unsigned kSchema = 3;
  /// The lesson version that Serialize writes after the names.
  static constexpr int32_t kLessonVersion = 3;
  /// The pattern arrays grow by at least this many entries at a time.
  static constexpr size_t kGrowStep = 10000;

  /// An empty lesson: no columns, no patterns, named "New Lesson" with the
  /// comment "---", not synchronised, current pattern -1.
  CLesson();
  /// Releases the patterns (patterns shared with another lesson stay alive
  /// as long as that lesson holds them) and leaves the net whose active
  /// lesson it is.
  ~CLesson() override;
  CLesson(const CLesson &) = delete;
  CLesson &operator=(const CLesson &) = delete;

  //===--------------------------------------------------------------------===//
  // Size and patterns
  //===--------------------------------------------------------------------===//

  /// The number of patterns.
  int64_t GetSize() const;
  /// Returns pattern \p index, or nullptr when \p index >= size. The pointer
  /// stays valid while the lesson holds the pattern.
  /// \throws CInvalidArgException for a negative index.
  CInOutSet *GetPattern(int64_t index) const;
  /// Returns the current-output set of pattern \p index, or nullptr when
  /// \p index is at or past the number of sets.
  /// \throws CInvalidArgException for a negative index.
  CInOutSet *GetCurrentOutputSet(int64_t index) const;
  /// Sets the number of patterns to \p n: shrinking deletes the patterns from
  /// \p n on (as DeletePatterns); growing appends patterns of zeros sized to
  /// the lesson's counts, named "New Pattern", each with a new current-output
  /// set. Growing is all or nothing: a size the process cannot get is
  /// refused before anything is made (CMemoryRefusal), and any other
  /// allocation failure leaves the lesson as it was.
  /// \throws CInvalidArgException for a negative \p n; std::bad_alloc.
  void SetSize(int64_t n);
  /// Replaces the current-output set at \p index by a new one (no inputs,
  /// outputs of 0.0 sized to the output count); \p index -1 appends one.
  /// \throws CInvalidArgException for an index below -1 or at or past the
  /// number of sets.
  void NewCurrentOutputSet(int64_t index);
  /// Appends \p pattern (the lesson takes it) with a new current-output set.
  /// The pattern must have the lesson's input and output counts.
  /// \returns false (the caller keeps the pattern) when its counts differ.
  bool AppendPattern(std::unique_ptr<CInOutSet> &pattern);
  /// Replaces pattern \p index by \p pattern when \p index < size and the
  /// pattern's input and output counts equal the lesson's; the old pattern
  /// is released and the lesson takes \p pattern (which becomes null).
  /// \returns false, changing nothing, otherwise.
  /// \throws CInvalidArgException for a negative index.
  bool ReplacePattern(int64_t index, std::unique_ptr<CInOutSet> &pattern);
  /// Deletes \p count patterns from \p start with their current-output sets.
  /// \returns false, deleting nothing, unless start >= 0, count > 0 and
  /// start + count <= size. In every case afterwards the current pattern is
  /// -1 when the lesson is empty and size - 1 when it lay beyond the last.
  /// Memory that a large deletion frees goes back to the system.
  bool DeletePatterns(int64_t start, int64_t count);
  /// Deletes the patterns whose entry in \p flagged is true (an entry past
  /// its end counts as false) with their current-output sets, in one pass
  /// that allocates nothing; the current pattern then as after
  /// DeletePatterns.
  void DeletePatternsWhere(const std::vector<bool> &flagged) noexcept;
  /// Releases every pattern and current-output set (and the arrays' room;
  /// a large lesson's memory goes back to the system); the current pattern
  /// becomes -1. Names, counts, synchronisation and flags stay.
  void Clear();

  /// The selected pattern, -1 for none.
  int64_t GetCurrentPattern() const;

  /// Reads the grey levels of a picture file into the inputs of pattern
  /// \p patternIndex from \p inputStart on, resampled to \p columns by \p rows
  /// (0 keeps the picture's size) and scaled between \p dark and \p bright.
  /// Returns false when the index is not a pattern of this lesson or the
  /// picture cannot be read; then no pattern changes.
  bool ReadInputsFromImageFile(const std::string &path, uint32_t columns, uint32_t rows,
                               int64_t patternIndex, uint32_t inputStart, double dark,
                               double bright);
  /// Selects pattern \p index (-1 for none). Not checked against the size;
  /// readers treat an index outside 0..size-1 as no pattern.
  void SetCurrentPattern(int64_t index);

  //===--------------------------------------------------------------------===//
  // Columns
  //===--------------------------------------------------------------------===//

  /// The number of input names (the input count).
  size_t GetInputCount() const;
  /// The number of output names (the output count).
  size_t GetOutputCount() const;
  /// Sets the input count to \p n. When it changes, the lesson loses its net
  /// binding, every pattern's inputs are resized (new values 0.0, surplus
  /// dropped from the end) and the names are cut to \p n or extended with
  /// "In " and the column number (column 0 is In 1). All or nothing: a
  /// growth the process cannot get is refused before anything changes
  /// (CMemoryRefusal), any other allocation failure leaves the lesson as it
  /// was; a large shrink gives the room the patterns no longer need back.
  /// \throws std::bad_alloc.
  void SetInputCount(size_t n);
  /// Sets the output count to \p n as SetInputCount, for the outputs of
  /// every pattern and every current-output set, with names "Out k".
  void SetOutputCount(size_t n);
  /// The column names. Rename columns through it; change the counts only
  /// through SetInputCount and SetOutputCount.
  CInOutNameSet &GetNames() { return m_names; }
  const CInOutNameSet &GetNames() const { return m_names; }

  //===--------------------------------------------------------------------===//
  // Header (the setters take no lock: GUI thread only)
  //===--------------------------------------------------------------------===//

  /// Replaces the lesson's name.
  void SetName(std::string name) { m_name = std::move(name); }
  /// The lesson's name.
  const std::string &GetName() const { return m_name; }
  /// Replaces the lesson's comment.
  void SetComment(std::string comment) { m_comment = std::move(comment); }
  /// The lesson's comment.
  const std::string &GetComment() const { return m_comment; }
  /// Sets the password the lesson is saved with when it is encrypted. Never
  /// logged or shown.
  void SetPassword(const std::string &password) { m_password = password; }
  /// The password the lesson is saved with ("" for none).
  const std::string &GetPassword() const { return m_password; }
  /// Sets whether the lesson is saved encrypted.
  void SetEncrypted(bool encrypted) { m_encrypted = encrypted; }
  /// Whether the lesson is saved encrypted.
  bool IsEncrypted() const { return m_encrypted; }
  /// Sets the lesson file it was last loaded from or saved to.
  void SetFilePath(const std::string &path) { m_filePath = path; }
  /// The lesson file it was last loaded from or saved to ("" for none).
  const std::string &GetFilePath() const { return m_filePath; }
  /// Whether the lesson has no output data (output columns are then not
  /// synchronised, applied or recorded).
  bool IsOutDataDisabled() const { return m_outDataDisabled.load(); }
  /// Sets whether the lesson has no output data.
  void SetOutDataDisabled(bool disabled) { m_outDataDisabled.store(disabled); }
  /// Whether the current-output sets hold outputs of the present net state.
  bool AreCurrentOutputsValid() const { return m_currentOutputsValid.load(); }
  /// Marks the current-output sets as (not) holding the present net state's
  /// outputs; the runs that store outputs set it, the document clears it.
  void SetCurrentOutputsValid(bool valid) { m_currentOutputsValid.store(valid); }
  /// Whether the patterns belong to another lesson (SharePatternsOf).
  bool SharesPatterns() const;

  /// Copies name, comment and the out-data setting from \p source, then its
  /// input and output counts (SetInputCount, SetOutputCount) and its names.
  /// Synchronisation, file path, encryption and patterns are not copied; the
  /// lesson loses its net binding (its columns may now name other neurons).
  void CopyHeader(const CLesson &source);

  //===--------------------------------------------------------------------===//
  // Copying between lessons
  //===--------------------------------------------------------------------===//

  /// Appends a copy of every pattern of \p source, each with a new
  /// current-output set; the current pattern is not changed. Here and in
  /// CopyPatterns the copies are shaped to the columns (CopyToColumns).
  /// \returns false, changing nothing, unless both lessons have equal input
  /// and equal output counts. All or nothing (\throws std::bad_alloc).
  bool Append(const CLesson &source);
  /// A new copy of \p pattern (values, name, comment) shaped to this
  /// lesson's columns. A pattern is seen through its lesson's columns (a value
  /// it lacks reads 0.0, one past the columns is never used), so the copy
  /// shows the same values and always fits.
  std::unique_ptr<CInOutSet> CopyToColumns(const CInOutSet &pattern) const;
  /// Replaces patterns \p targetStart.. by copies of \p count patterns of
  /// \p source from \p sourceStart, growing this lesson to
  /// targetStart + count patterns when it is smaller; the current pattern
  /// becomes targetStart + count - 1.
  /// \returns false, changing nothing, unless the input and output counts
  /// are equal, count >= 1, sourceStart >= 0, sourceStart + count <= the
  /// source's size and targetStart >= 0. All or nothing (\throws
  /// std::bad_alloc).
  bool CopyPatterns(const CLesson &source, int64_t sourceStart, int64_t targetStart, int64_t count);
  /// Makes this lesson an independent copy of \p source: header, names and
  /// patterns with new current-output sets (its current pattern is size - 1,
  /// or -1 for an empty source). The copy is made aside and taken over
  /// whole: a failure (\throws std::bad_alloc) leaves the lesson as it was.
  void Clone(const CLesson &source);
  /// Makes this lesson a view of the first \p count patterns of \p source:
  /// the header is copied, the pattern and current-output objects are the
  /// very same objects, the sync mode is the source's and the lesson shares
  /// patterns; the current pattern becomes count - 1. Used for per-thread
  /// teaching copies, which the caller then synchronises with its own net.
  /// \returns false, changing nothing, when \p count is not in 1..source size.
  bool SharePatternsOf(const CLesson &source, int64_t count);
  /// Copies every current-output set of \p source and marks the current
  /// outputs valid.
  /// \returns false, changing nothing, unless the source's current outputs
  /// are valid and both lessons have equal sizes and output counts.
  bool CopyCurrentOutputs(const CLesson &source);
  /// Moves the record of \p source (name, comment, patterns with their
  /// current-output sets, names, out-data setting) into this lesson, which
  /// loses its net binding and gets current pattern 0 (-1 when empty);
  /// \p source is left without patterns, names, name and comment. File path
  /// and encryption are not moved. Allocates nothing, so it never fails
  /// half way: used to commit a lesson that was read or built completely.
  void TakeRecordOf(CLesson &source);

  //===--------------------------------------------------------------------===//
  // Columns and the net
  //===--------------------------------------------------------------------===//

  /// Whether the lesson is synchronised with \p net.
  bool IsSyncedWith(const CNeuronNet *net) const;
  /// The net the lesson is synchronised with, or nullptr.
  CNeuronNet *GetSyncNet() const;
  /// Drops the net binding (the lesson is no longer synchronised) and, when
  /// the lesson is a net's active lesson, takes itself out of that net's
  /// back reference. Takes no lock: the net calls it while it resets.
  void Unsync();
  /// Makes the lesson \p net's active lesson (CNeuronNet::m_activeLesson),
  /// the one the net unsynchronises when its structure is reset. Code that
  /// makes a lesson a net's active lesson goes through here (never sets the
  /// net's field itself): the lesson then takes itself out of the net's back
  /// reference when it is destroyed or unsynchronised, so that neither keeps
  /// a pointer to the other after it is gone.
  void SetAsActiveLessonOf(CNeuronNet *net);
  /// The sync mode (ELessonSyncMode: by name or by order).
  int GetSyncMode() const;
  /// Sets the sync mode (LSM_BY_NAME or LSM_BY_ORDER; others are ignored).
  void SetSyncMode(int mode);
  /// The scope of the last successful synchronisation (ELessonSyncScope).
  int GetSyncScope() const;
  /// Sets the stored scope (LSS_ALL, LSS_INPUTS_ONLY or LSS_OUTPUTS_ONLY).
  void SetSyncScope(int scope);

  /// The input neuron bound to input column i, at index i. Valid while the
  /// lesson is synchronised; read under the lesson lock (or while no one
  /// edits the lesson).
  const std::vector<CNeuron *> &GetInputNeurons() const { return m_inputNeurons; }
  /// The output neuron bound to output column i, at index i (see
  /// GetInputNeurons).
  const std::vector<CNeuron *> &GetOutputNeurons() const { return m_outputNeurons; }

  /// Binds the lesson's columns to \p net's input and output neurons and
  /// makes the lesson the net's active lesson. \p mode: LSM_BY_NAME,
  /// LSM_BY_ORDER, or LSM_KEEP for the lesson's own mode; \p scope:
  /// ELessonSyncScope (output columns are skipped while out data is
  /// disabled). By order the columns follow the neurons in reading order on
  /// the canvas (rows top to bottom, left to right) and the column counts
  /// become the neuron counts; existing names stay. Either way the net's
  /// structure is analysed first when it is not valid. A binding that is
  /// already in place is kept. On success the stored scope becomes \p scope.
  /// \param flags receives 0 on success, the net's structure flags when a
  /// check fails.
  /// \param list when given, receives the neurons the structure analysis
  /// reports.
  /// \returns false, leaving the previous binding, when \p net is null or a
  /// binding by name fails (see CheckNetNames).
  bool SyncWithNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int mode, int scope);
  /// Binds by name (see SyncWithNet); a new binding stores \p scope.
  bool SyncWithNetByName(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int scope);
  /// Whether the columns of \p scope can be bound to \p net by name: the
  /// net's neurons of that side have no duplicate names (the structure is
  /// analysed when not valid), there are at least as many neurons as columns,
  /// and every column finds its own neuron of exactly its name. \p flags
  /// and \p list as in SyncWithNet.
  bool CheckNetNames(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int scope);
  /// Takes the columns from \p net: the counts become the numbers of input
  /// and output neurons (outputs only while out data is enabled), the names
  /// the neurons' names in reading order, the mode by name; the lesson is
  /// bound to the net. \p flags receives the structure flags.
  /// \returns false, changing nothing, for a null net or duplicate neuron
  /// names (inputs; outputs while out data is enabled).
  bool NamesFromNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list);
  /// As NamesFromNet with the mode by order and without the duplicate-name
  /// refusal. \returns false only for a null net.
  bool NamesFromNetOrdered(CNeuronNet *net, uint32_t &flags, CGraphObjList *list);
  /// Puts the inputs of pattern \p index into the bound input neurons
  /// (normalised where a neuron normalises; SetActivation with force), when
  /// the lesson is synchronised with \p net and the pattern exists. When
  /// \p changed is given, neurons whose (denormalised) activation differs
  /// from the new value are appended to it. Sends pending WebLink values
  /// when WebLink runs. Output neurons are not touched.
  void ApplyPattern(CNeuronNet *net, int64_t index, CGraphObjList *changed);
  /// One bound input neuron and the activation a pattern gives it.
  struct SPatternInput {
    CNeuron *neuron;
    double activation; ///< normalised where the neuron normalises
  };
  /// What ApplyPattern would set, without setting it: the bound input
  /// neurons and their activations for pattern \p index, in the order
  /// ApplyPattern sets them. \returns false, \p inputs empty, when the lesson
  /// is not synchronised with \p net or the pattern does not exist.
  bool GetPatternInputs(const CNeuronNet *net, int64_t index, std::vector<SPatternInput> &inputs);
  /// Sets \p inputs as ApplyPattern does (SetActivation with force, then the
  /// pending WebLink values are sent when WebLink runs).
  static void SetPatternInputs(const std::vector<SPatternInput> &inputs);
  /// Hands the inputs of the patterns \p indices[0 .. \p count - 1] to the
  /// input neurons of \p net over a think block (CNeuronNet::ThinkInBlocks),
  /// which applies them as ApplyPattern would, one pattern after the other.
  /// \returns false, handing nothing over, where ApplyPattern would not
  /// apply one of them or an input neuron is not in the block's input layer.
  bool ApplyPatternBlock(CNeuronNet *net, const int64_t *indices, size_t count,
                         CBlockInputs &inputs);
  /// Fills pattern \p index from \p net after synchronising with it (lesson
  /// mode, all columns): inputs from the input neurons' activations, outputs
  /// (while out data is enabled) from the output neurons' activations, or
  /// their outputs when \p useOutputValues; activations are denormalised
  /// where a neuron normalises. \p flags and \p list as in SyncWithNet.
  /// \returns false, changing no value, when the synchronisation fails.
  /// \throws CInvalidArgException when pattern \p index does not exist.
  bool PatternFromNet(CNeuronNet *net, uint32_t &flags, CGraphObjList *list, int64_t index,
                      bool useOutputValues);
  /// The current-output set of pattern \p index takes the bound output
  /// neurons' (denormalised) activations.
  /// \throws CInvalidArgException when the set does not exist.
  void StoreCurrentOutputs(int64_t index);
  /// Pattern \p index's inputs take the bound input neurons' (denormalised)
  /// activations.
  /// \throws CInvalidArgException when the pattern does not exist.
  void InputsFromNet(int64_t index);

  /// Computes the range of input (or output, \p isOutput) column \p column
  /// over all patterns. For outputs, when \p neuron is given and uses its
  /// activation-ignore value, values equal to that value are skipped.
  /// \returns true, with \p min and \p max set, when at least one value was
  /// taken; false when the lesson has no patterns, the column does not exist
  /// or every value was skipped.
  bool GetColumnMinMax(bool isOutput, size_t column, double &min, double &max,
                       const CNeuron *neuron) const;

  //===--------------------------------------------------------------------===//
  // Persistence
  //===--------------------------------------------------------------------===//

  /// Writes the lesson record, or reads one. Reading replaces name, comment,
  /// patterns and names, creates one current-output set per pattern, takes
  /// the out-data setting from a record of version 2 or 3 (an older record
  /// that ends after the names keeps the lesson's setting) and drops the net
  /// binding. Patterns stored with fewer or more values than the columns
  /// (older versions left such patterns after a raw CSV import of one side)
  /// are shaped to the columns as the copies are. A read that fails changes
  /// nothing.
  /// \throws CArchiveException for a short, damaged or foreign record.
  void Serialize(CArchive &ar) override;
  /// Reads the record as Serialize does. With \p olderFile the record is
  /// the whole of a file without tag (of a version before tags), which ends
  /// with the names or with a lesson version of 1 to 3 and its out-data byte:
  /// a record that carries another version or is followed by more bytes (a
  /// file of zeros reads as an empty record long before its end) is refused
  /// as foreign, changing nothing.
  /// \throws CArchiveException as Serialize.
  void LoadRecord(CArchive &ar, bool olderFile);

  /// The lesson's lock (recursive).
  CCriticalSection &GetLock() const { return m_lock; }

private:
  /// Calls \p visit(neuron, raw value) for each bound input neuron of
  /// pattern \p index, under the lesson lock. \returns false, calling
  /// nothing, when the lesson is not synchronised with \p net or the pattern
  /// does not exist.
  template <class Visit> bool VisitPatternInputs(const CNeuronNet *net, int64_t index, Visit &&visit);
  using PatternPtr = std::shared_ptr<CInOutSet>;

  /// Makes room for \p n entries in both pattern arrays.
  void Reserve(size_t n);
  /// Gives back the room of the pattern arrays when it is far more than
  /// they hold (best effort, never throws).
  void FitArrays() noexcept;
  /// The memory one pattern of \p inputs and \p outputs values takes with
  /// its current-output set, as the allocator hands it out.
  static uint64_t PatternBytes(size_t inputs, size_t outputs);
  /// The memory \p count of this lesson's patterns free when they go (0 for
  /// patterns shared from another lesson).
  uint64_t HeldPatternBytes(size_t count) const;
  /// A new current-output set of \p outputs values.
  static PatternPtr MakeCurrentOutputSet(size_t outputs);
  /// A new current-output set sized to the output count.
  PatternPtr MakeCurrentOutputSet() const;
  /// A new pattern of zeros sized to the lesson's counts.
  PatternPtr MakePattern() const;
  /// Appends \p pattern with a new current-output set, or nothing when that
  /// fails. \throws std::bad_alloc.
  void PushPattern(PatternPtr pattern);
  /// Appends \p patterns, each with a new current-output set: all of them,
  /// or (\throws std::bad_alloc) none.
  void AppendPatterns(std::vector<PatternPtr> &&patterns);
  /// Copies of \p count patterns of \p source from \p start, shaped to this
  /// lesson's columns; the size is checked first (CMemoryRefusal).
  std::vector<PatternPtr> CopiesOf(const CLesson &source, int64_t start, int64_t count) const;

  /// A change of one side's column count, prepared so that committing it
  /// allocates nothing: the names it leaves and, for a growth, every set's
  /// room for the new values.
  struct SCountChange {
    bool outputs;
    size_t count;
    std::vector<std::string> names;
  };
  /// Prepares the input (\p outputs false) or output count \p n with the
  /// names \p names (null: the present names cut or extended with default
  /// names). \throws std::bad_alloc, no value changed.
  SCountChange PrepareCount(bool outputs, size_t n, const std::vector<std::string> *names);
  /// Commits a prepared change (see SetInputCount).
  void CommitCount(SCountChange &change) noexcept;
  /// Gives back the room a prepared growth took, when it is not committed.
  void CancelCount(const SCountChange &change) noexcept;
  /// Sets both column counts, and the names where given, all or nothing.
  void SetCounts(size_t inputs, const std::vector<std::string> *inputNames, size_t outputs,
                 const std::vector<std::string> *outputNames);
  /// Shapes every pattern read to \p inputs and \p outputs values.
  /// \throws CArchiveException when that would grow them past what their
  /// record can hold.
  static void ShapeToColumns(std::vector<PatternPtr> &patterns, size_t inputs, size_t outputs);
  /// Keeps the current pattern inside 0..size-1 (or -1 when empty).
  void ClampCurrentPattern();
  /// Sets the column counts and names from \p net's input and output
  /// neurons in reading order (outputs while out data is enabled) and binds
  /// the lesson to them.
  void TakeColumnsFrom(CNeuronNet &net);

  std::vector<PatternPtr> m_patterns;       ///< The patterns.
  std::vector<PatternPtr> m_currentOutputs; ///< One current-output set per pattern.
  CInOutNameSet m_names;                    ///< The column names.
  std::vector<CNeuron *> m_inputNeurons;    ///< Input neuron of column i.
  std::vector<CNeuron *> m_outputNeurons;   ///< Output neuron of column i.
  /// Bound net; null = not synchronised. Atomic, so that Unsync needs no
  /// lock (the net's structure analysis calls it under the net lock).
  std::atomic<CNeuronNet *> m_syncNet{nullptr};
  /// The net whose active lesson this lesson is, or null. While it is set,
  /// that net is alive and its m_activeLesson names this lesson.
  std::atomic<CNeuronNet *> m_activeOf{nullptr};
  std::atomic<bool> m_currentOutputsValid{false};
  int m_syncMode = LSM_BY_NAME;
  int m_syncScope = LSS_ALL;
  bool m_sharesPatterns = false;
  std::string m_name;
  std::string m_comment;
  mutable CCriticalSection m_lock; ///< Guards the arrays and fields.
  std::atomic<bool> m_outDataDisabled{false};
  int64_t m_currentPattern = -1;
  std::string m_filePath;
  bool m_encrypted = false;
  std::string m_password;
};
