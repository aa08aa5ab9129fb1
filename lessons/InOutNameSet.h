//===- InOutNameSet.h - The column names of a lesson ------------*- C++ -*-===//
//
// CInOutNameSet holds the input and output column names of a lesson. Their
// numbers are the lesson's input and output counts. Names need not be unique
// and may be empty. Every access takes the name set's own recursive lock.
//
// Archive record: the input names (a count, then each string), then the
// output names (likewise).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "platform/Sync.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CArchive;

/// The input and output column names of a lesson.
class CInOutNameSet : public CObject {
  KV_DECLARE_SERIAL(CInOutNameSet)

public:
  /// Schema of the run-time class (the record itself has no version).
  static constexpr unsigned kSchema = 3;

  /// A name set without names.
  CInOutNameSet();
  ~CInOutNameSet() override;
  CInOutNameSet(const CInOutNameSet &) = delete;
  CInOutNameSet &operator=(const CInOutNameSet &) = delete;

  /// The number of input names (the lesson's input count).
  size_t GetInputNameCount() const;
  /// The number of output names (the lesson's output count).
  size_t GetOutputNameCount() const;
  /// Returns input name \p i, or "" when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  std::string GetInputName(int64_t i) const;
  /// Returns output name \p i, or "" when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  std::string GetOutputName(int64_t i) const;
  /// Replaces input name \p i; ignored when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  void SetInputName(int64_t i, const std::string &name);
  /// Replaces output name \p i; ignored when \p i is at or past the end.
  /// \throws CInvalidArgException for a negative index.
  void SetOutputName(int64_t i, const std::string &name);
  /// Appends an input name.
  void AddInputName(const std::string &name);
  /// Appends an output name.
  void AddOutputName(const std::string &name);
  /// Cuts the input names to \p n, or appends \p prefix followed by the
  /// 1-based column number for each new column (prefix "In ": In 1, In 2...).
  void SetInputNameCount(size_t n, const std::string &prefix);
  /// Cuts or extends the output names as SetInputNameCount.
  void SetOutputNameCount(size_t n, const std::string &prefix);
  /// The input names as SetInputNameCount (\p n, \p prefix) would leave
  /// them, without changing this set.
  std::vector<std::string> ResizedInputNames(size_t n, const std::string &prefix) const;
  /// The output names as SetOutputNameCount would leave them.
  std::vector<std::string> ResizedOutputNames(size_t n, const std::string &prefix) const;
  /// Replaces the input names by \p names, which are moved in: never
  /// allocates (a change prepared with ResizedInputNames commits so).
  void SetInputNames(std::vector<std::string> &&names) noexcept;
  /// Replaces the output names by \p names, as SetInputNames.
  void SetOutputNames(std::vector<std::string> &&names) noexcept;
  /// Moves both lists of \p source into this set, leaving \p source
  /// without names; never allocates. Only this set's lock is taken.
  void Take(CInOutNameSet &source) noexcept;
  /// Returns a copy of all input names.
  std::vector<std::string> GetInputNames() const;
  /// Returns a copy of all output names.
  std::vector<std::string> GetOutputNames() const;
  /// Empties both name lists.
  void Clear();

  /// Makes both lists copies of \p source's. Only this name set's lock is
  /// taken; the caller makes sure that \p source is not being changed.
  void Copy(const CInOutNameSet &source);

  /// Writes the record, or reads it; a read that fails leaves the names
  /// unchanged.
  /// \throws CArchiveException for a short or damaged record.
  void Serialize(CArchive &ar) override;

  /// The name set's lock (recursive), for callers that make several
  /// accesses in one go.
  CCriticalSection &GetLock() const { return m_lock; }

private:
  std::vector<std::string> m_inputNames;
  std::vector<std::string> m_outputNames;
  mutable CCriticalSection m_lock; ///< Guards both lists.
};
