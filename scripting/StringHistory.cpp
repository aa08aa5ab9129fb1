//===- StringHistory.cpp - A most-recent list of strings ------------------===//

#include "scripting/StringHistory.h"

#include "platform/Archive.h"

// Keeps two parallel lists, entries and associated strings, where the same index in both belongs
// together, plus a current index into them. Adding and removing change both lists in step and then
// shift the current index so that it follows its entry. Loading can leave the lists with different
// lengths, so lookups and removal check the second list's own size, and adding evens it out first.
KV_IMPLEMENT_SERIAL(CStringHistory, CObject, 1)

namespace {

void WriteStrings(CArchive &ar, const std::vector<std::string> &strings) {
  ar.WriteCount(strings.size());
  for (const std::string &s : strings)
    ar << s;
}

std::vector<std::string> ReadStrings(CArchive &ar) {
  uint64_t count = ar.ReadCount();
  // Every string takes at least its one-byte length prefix.
  ar.CheckAvailable(count, 1);
  std::vector<std::string> strings;
  for (uint64_t i = 0; i < count; ++i)
    strings.push_back(ar.ReadString());
  return strings;
}

} // namespace

// At least 1, so that a full list always has an entry for Add to drop.
CStringHistory::CStringHistory(int64_t capacity) : m_capacity(capacity < 1 ? 1 : capacity) {}

std::string CStringHistory::GetAt(int64_t index) const {
  return index >= 0 && index < GetCount() ? m_entries[size_t(index)] : std::string();
}

std::string CStringHistory::GetInfoAt(int64_t index) const {
  return index >= 0 && index < GetCount() && size_t(index) < m_associated.size()
             ? m_associated[size_t(index)]
             : std::string();
}

int64_t CStringHistory::Find(const std::string &text) const {
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i] == text)
      return int64_t(i);
  return -1;
}

bool CStringHistory::RemoveAt(int64_t index) {
  if (index < 0 || index >= GetCount())
    return false;
  m_entries.erase(m_entries.begin() + index);
  if (size_t(index) < m_associated.size())
    m_associated.erase(m_associated.begin() + index);
  // With current 3, removing index 1 gives 2; removing index 5 leaves 3, and -1 stays -1.
  if (m_current == index)
    m_current = m_entries.empty() ? -1 : 0;
  else if (m_current > index)
    --m_current;
  return true;
}

bool CStringHistory::Add(const std::string &entry, const std::string &associated) {
  m_associated.resize(m_entries.size()); // one associated string per entry
  int64_t found = Find(entry);
  if (found < 0) {
    if (GetCount() >= m_capacity) {
      if (m_current == GetCount() - 1)
        m_current = -1; // its entry is dropped; the new one becomes current
      m_entries.pop_back();
      m_associated.pop_back();
    }
    m_entries.insert(m_entries.begin(), entry);
    m_associated.insert(m_associated.begin(), associated);
    ++m_current; // -1 (none or dropped) becomes 0, others follow their entry
    return true;
  }
  if (found == 0) {
    // An empty associated string means "no change", so it cannot clear a stored one.
    if (associated.empty() || associated == m_associated[0])
      return false;
    m_associated[0] = associated;
    return true;
  }
  // Copied before the erase below destroys the stored string.
  std::string kept = associated.empty() ? m_associated[size_t(found)] : associated;
  int64_t current = m_current;
  m_entries.erase(m_entries.begin() + found);
  m_associated.erase(m_associated.begin() + found);
  m_entries.insert(m_entries.begin(), entry);
  m_associated.insert(m_associated.begin(), kept);
  // Only entries ahead of the old place move back by one: with found 3, current 1 becomes 2, while
  // current 4 stays, as the erase and the insert cancel out.
  if (current == found)
    m_current = 0;
  else if (current >= 0 && current < found)
    m_current = current + 1;
  return true;
}

void CStringHistory::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    // The reading branch takes the fields in this same order; the capacity is not stored.
    ar << kRecordVersion << int32_t(m_current);
    WriteStrings(ar, m_entries);
    WriteStrings(ar, m_associated);
    return;
  }
  uint32_t version = 0;
  int32_t current = -1;
  ar >> version >> current;
  // Both lists are read into locals first, so a read that throws leaves the old contents whole.
  std::vector<std::string> entries = ReadStrings(ar);
  std::vector<std::string> associated = ReadStrings(ar);
  // A stored index outside the list designates no entry.
  m_current = current >= 0 && size_t(current) < entries.size() ? current : -1;
  m_entries = std::move(entries);
  m_associated = std::move(associated);
}

CStringHistory &GetRecentScripts() {
  // Built on the first call and shared by all callers.
  static CStringHistory history;
  return history;
}
