//===- StringHistory.h - A most-recent list of strings ----------*- C++ -*-===//
//
// CStringHistory keeps the most recently used strings, the newest first, each
// with an associated second string, and a current entry. The script engine
// host keeps one as its list of recent scripts (the script path with the file
// name shown in the tool bar's list); the settings file stores it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

/// A most-recent list of strings with associated strings (see the file
/// comment). Indices count from 0, the most recent entry first.
class CStringHistory : public CObject {
  KV_DECLARE_SERIAL(CStringHistory)

public:
  static constexpr int64_t kDefaultCapacity = 30;
  static constexpr uint32_t kRecordVersion = 1;

  explicit CStringHistory(int64_t capacity = kDefaultCapacity);

  /// Puts \p entry at the front: a new entry is inserted (dropping the
  /// oldest one when the list is full); an entry already in the list moves
  /// to the front, keeping its associated string when \p associated is
  /// empty. The current index keeps designating the same entry. Returns
  /// false only when \p entry is already first and its associated string
  /// does not change.
  bool Add(const std::string &entry, const std::string &associated);
  /// The entry at \p index, "" outside the list.
  std::string GetAt(int64_t index) const;
  /// The associated string at \p index, "" outside the list.
  std::string GetInfoAt(int64_t index) const;
  /// The index of the first entry equal to \p text (case-sensitive), or -1.
  int64_t Find(const std::string &text) const;
  /// Removes the entry at \p index; false outside the list. The current
  /// index keeps designating the same entry; when that was removed, the
  /// first entry becomes current (-1 for an empty list).
  bool RemoveAt(int64_t index);
  int64_t GetCount() const { return int64_t(m_entries.size()); }
  int64_t GetCapacity() const { return m_capacity; }

  /// The record, written inline by its owner: uint32 version 1 (read and
  /// not tested), int32 current index, the entries and the associated
  /// strings, each as a count and the strings. Reading replaces both
  /// arrays; surplus associated strings are kept but never used; a current
  /// index outside the entries reads as -1.
  void Serialize(CArchive &ar) override;

  /// The current entry, -1 for none; the owner sets it after each Add.
  int64_t m_current = -1;

private:
  int64_t m_capacity;
  std::vector<std::string> m_entries;
  std::vector<std::string> m_associated;
};

/// The recent scripts of the script engine host (capacity 30).
CStringHistory &GetRecentScripts();
