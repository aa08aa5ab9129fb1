//===- InOutSet.h - One pattern of a lesson ---------------------*- C++ -*-===//
//
// CInOutSet is one pattern of a lesson: a vector of input values, a vector of
// output (target) values, a name and a comment. The same class stores a
// lesson's recorded net outputs for one pattern (a current-output set, which
// has no inputs).
//
// Worker threads read patterns while the GUI thread edits them, so every value
// access takes the pattern's own recursive lock, for that one access only.
// The lesson keeps the arrays sized to its column counts; values added by
// growing are 0.0 and shrinking drops values from the end.
//
// Archive record (schema 3): name, comment, the inputs (a count, then 8-byte
// doubles), the outputs (likewise). A record stored with any other schema
// holds 4-byte floats instead, widened to doubles on reading.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "platform/Sync.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CArchive;

/// The name of a new pattern.
inline constexpr char kDefaultPatternName[] = "New Pattern";
/// The comment of a new pattern or lesson.
inline constexpr char kDefaultComment[] = "---";

/// One pattern: input values, output values, a name and a comment.
class CInOutSet : public CObject {
  KV_DECLARE_SERIAL(CInOutSet)

public:
  /// The schema that Serialize writes; a record of any other schema holds
  /// floats.
  static constexpr unsigned kSchema = 3;

  /// A pattern without values, named "New Pattern" with the comment "---".
  CInOutSet();
  ~CInOutSet() override;
  CInOutSet(const CInOutSet &) = delete;
  CInOutSet &operator=(const CInOutSet &) = delete;

  /// Returns input \p i, or 0.0 when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  double GetInput(int64_t i) const;
  /// Returns output \p i, or 0.0 when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  double GetOutput(int64_t i) const;
  /// Stores \p value as input \p i; an index at or past the end is ignored.
  /// \throws CInvalidArgException for a negative index.
  void SetInput(int64_t i, double value);
  /// Stores \p value as output \p i; an index at or past the end is ignored.
  /// \throws CInvalidArgException for a negative index.
  void SetOutput(int64_t i, double value);
  /// Appends an input value.
  void AddInput(double value);
  /// Appends an output value.
  void AddOutput(double value);

  /// The number of input values.
  size_t GetInputCount() const;
  /// The number of output values.
  size_t GetOutputCount() const;
  /// Resizes the inputs to \p n values: new values are 0.0, surplus values
  /// are dropped from the end.
  void SetInputCount(size_t n);
  /// Resizes the outputs to \p n values, as SetInputCount.
  void SetOutputCount(size_t n);
  /// Makes room for \p n inputs, so that SetInputCount up to \p n allocates
  /// nothing. \throws std::bad_alloc, changing no value.
  void ReserveInputs(size_t n);
  /// Makes room for \p n outputs, as ReserveInputs.
  void ReserveOutputs(size_t n);
  /// Gives back the room both arrays have beyond their values (best effort:
  /// never throws, and keeps the room when the smaller copy cannot be had).
  void ShrinkToFit() noexcept;
  /// The bytes the two arrays take, room beyond their values included.
  size_t GetValueBytes() const;
  /// Returns a copy of all input values.
  std::vector<double> GetInputs() const;
  /// Copies inputs 0 .. \p count - 1 to out[i * \p stride] (0.0 beyond the
  /// inputs, as GetInput), under one lock.
  void CopyInputs(double *out, size_t count, size_t stride) const;
  /// Returns a copy of all output values.
  std::vector<double> GetOutputs() const;

  /// Replaces the name. Takes no lock: GUI thread only.
  void SetName(std::string name) { m_name = std::move(name); }
  /// Replaces the comment. Takes no lock: GUI thread only.
  void SetComment(std::string comment) { m_comment = std::move(comment); }
  /// The pattern's name.
  const std::string &GetName() const { return m_name; }
  /// The pattern's comment.
  const std::string &GetComment() const { return m_comment; }

  /// Makes this pattern a copy of \p source: name, comment and both value
  /// arrays. Only this pattern's lock is taken; the caller makes sure that
  /// \p source is not being changed meanwhile.
  void Copy(const CInOutSet &source);

  /// Writes the schema-3 record, or reads a record: schema 3 as doubles, any
  /// other schema (the archive's stored schema of the object being read) as
  /// floats. A read that fails leaves the pattern unchanged.
  /// \throws CArchiveException for a short or damaged record.
  void Serialize(CArchive &ar) override;

  /// The pattern's lock (recursive), for callers that make several accesses
  /// in one go.
  CCriticalSection &GetLock() const { return m_lock; }

private:
  std::vector<double> m_inputs;
  std::vector<double> m_outputs;
  std::string m_name;
  std::string m_comment;
  mutable CCriticalSection m_lock; ///< Guards the two arrays.
};
