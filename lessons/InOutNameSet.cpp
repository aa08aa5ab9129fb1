//===- InOutNameSet.cpp - The column names of a lesson --------------------===//

#include "lessons/InOutNameSet.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <mutex>

// Keeps a lesson's input and output names as two separate lists behind one lock. The public
// methods take the lock and hand the list concerned to the file-local helpers, which hold the
// index, resize and record rules for both lists and do no locking themselves. A resize can be done
// in place, or in two steps: the Resized methods build the new list, which may fail, and the
// methods that set a whole list then swap it in without allocating.
KV_IMPLEMENT_SERIAL(CInOutNameSet, CObject, VERSIONABLE_SCHEMA | CInOutNameSet::kSchema)

namespace {

void CheckNameIndex(int64_t i) {
  if (i < 0)
    throw CInvalidArgException("negative column name index");
}

// The index check must come before the cast: as an unsigned number, -1 would be huge and pass for
// an index past the end instead of throwing.
std::string NameAt(const std::vector<std::string> &names, int64_t i) {
  CheckNameIndex(i);
  return uint64_t(i) < names.size() ? names[size_t(i)] : std::string();
}

void SetNameAt(std::vector<std::string> &names, int64_t i, const std::string &name) {
  CheckNameIndex(i);
  if (uint64_t(i) < names.size())
    names[size_t(i)] = name;
}

// New names are numbered from the list's current size and existing ones are never renamed: 2 names
// grown to 4 with the prefix "In " gain "In 3" and "In 4". A string allocation that fails part way
// leaves the names appended so far; building the list with ResizedInputNames first avoids that.
void ResizeNames(std::vector<std::string> &names, size_t n, const std::string &prefix) {
  if (n <= names.size()) {
    names.resize(n);
    return;
  }
  names.reserve(n);
  while (names.size() < n)
    names.push_back(prefix + std::to_string(names.size() + 1));
}

void WriteNames(CArchive &ar, const std::vector<std::string> &names) {
  ar.WriteCount(names.size());
  for (const std::string &name : names)
    ar.WriteString(name);
}

/// Reads a count and that many strings; the list grows as names arrive (the
/// archive has checked the count against the bytes left).
std::vector<std::string> ReadNames(CArchive &ar) {
  uint64_t count = ar.ReadCount();
  std::vector<std::string> names;
  for (uint64_t i = 0; i < count; ++i)
    names.push_back(ar.ReadString());
  return names;
}

} // namespace

CInOutNameSet::CInOutNameSet() = default;

CInOutNameSet::~CInOutNameSet() = default;

size_t CInOutNameSet::GetInputNameCount() const {
  std::lock_guard lock(m_lock);
  return m_inputNames.size();
}

size_t CInOutNameSet::GetOutputNameCount() const {
  std::lock_guard lock(m_lock);
  return m_outputNames.size();
}

// The name is returned by value and copied while the lock is held, so a later change to the list
// cannot affect the caller's string.
std::string CInOutNameSet::GetInputName(int64_t i) const {
  std::lock_guard lock(m_lock);
  return NameAt(m_inputNames, i);
}

std::string CInOutNameSet::GetOutputName(int64_t i) const {
  std::lock_guard lock(m_lock);
  return NameAt(m_outputNames, i);
}

void CInOutNameSet::SetInputName(int64_t i, const std::string &name) {
  std::lock_guard lock(m_lock);
  SetNameAt(m_inputNames, i, name);
}

void CInOutNameSet::SetOutputName(int64_t i, const std::string &name) {
  std::lock_guard lock(m_lock);
  SetNameAt(m_outputNames, i, name);
}

void CInOutNameSet::AddInputName(const std::string &name) {
  std::lock_guard lock(m_lock);
  m_inputNames.push_back(name);
}

void CInOutNameSet::AddOutputName(const std::string &name) {
  std::lock_guard lock(m_lock);
  m_outputNames.push_back(name);
}

void CInOutNameSet::SetInputNameCount(size_t n, const std::string &prefix) {
  std::lock_guard lock(m_lock);
  ResizeNames(m_inputNames, n, prefix);
}

void CInOutNameSet::SetOutputNameCount(size_t n, const std::string &prefix) {
  std::lock_guard lock(m_lock);
  ResizeNames(m_outputNames, n, prefix);
}

std::vector<std::string> CInOutNameSet::ResizedInputNames(size_t n,
                                                         const std::string &prefix) const {
  std::lock_guard lock(m_lock);
  // Copies only the names that survive, and the minimum keeps the end iterator inside the list
  // when growing. With 5 names, n = 2 copies 2, while n = 7 copies 5 and ResizeNames appends
  // numbers 6 and 7.
  std::vector<std::string> names(m_inputNames.begin(),
                                 m_inputNames.begin() + std::min(n, m_inputNames.size()));
  ResizeNames(names, n, prefix);
  return names;
}

std::vector<std::string> CInOutNameSet::ResizedOutputNames(size_t n,
                                                          const std::string &prefix) const {
  std::lock_guard lock(m_lock);
  std::vector<std::string> names(m_outputNames.begin(),
                                 m_outputNames.begin() + std::min(n, m_outputNames.size()));
  ResizeNames(names, n, prefix);
  return names;
}

void CInOutNameSet::SetInputNames(std::vector<std::string> &&names) noexcept {
  std::lock_guard lock(m_lock);
  // After the swap the caller's vector holds the old names, which are freed when that vector is
  // destroyed or reused.
  m_inputNames.swap(names);
}

void CInOutNameSet::SetOutputNames(std::vector<std::string> &&names) noexcept {
  std::lock_guard lock(m_lock);
  m_outputNames.swap(names);
}

void CInOutNameSet::Take(CInOutNameSet &source) noexcept {
  // Without this test, taking from itself would end in the clear calls below and lose both lists.
  if (&source == this)
    return;
  std::lock_guard lock(m_lock);
  m_inputNames = std::move(source.m_inputNames);
  m_outputNames = std::move(source.m_outputNames);
  // A moved-from vector is only guaranteed to be valid, so clearing it is what makes the source
  // certain to be empty.
  source.m_inputNames.clear();
  source.m_outputNames.clear();
}

std::vector<std::string> CInOutNameSet::GetInputNames() const {
  std::lock_guard lock(m_lock);
  return m_inputNames;
}

std::vector<std::string> CInOutNameSet::GetOutputNames() const {
  std::lock_guard lock(m_lock);
  return m_outputNames;
}

void CInOutNameSet::Clear() {
  std::lock_guard lock(m_lock);
  m_inputNames.clear();
  m_outputNames.clear();
}

void CInOutNameSet::Copy(const CInOutNameSet &source) {
  if (&source == this)
    return;
  std::lock_guard lock(m_lock);
  m_inputNames = source.m_inputNames;
  m_outputNames = source.m_outputNames;
}

// The lock is held for the whole record, so the stored input and output lists belong to the same
// state.
void CInOutNameSet::Serialize(CArchive &ar) {
  std::lock_guard lock(m_lock);
  if (ar.IsStoring()) {
    WriteNames(ar, m_inputNames);
    WriteNames(ar, m_outputNames);
    return;
  }
  // Both lists are read into locals first, so an exception in the second read leaves both old
  // lists in place. The order must match the writing branch, since the record has nothing else to
  // tell inputs from outputs.
  std::vector<std::string> inputs = ReadNames(ar);
  std::vector<std::string> outputs = ReadNames(ar);
  m_inputNames = std::move(inputs);
  m_outputNames = std::move(outputs);
}
