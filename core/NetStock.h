//===- NetStock.h - The process-wide store of net copies --------*- C++ -*-===//
//
// CNetStock keeps numbered slots, each holding a complete copy of a net with a
// name (the net's name) and a documentation text (the net's comment). The user
// and scripts capture nets into it and load slots back; the teach run captures
// its initial and best nets. The whole stock is saved to and loaded from a
// stock file (extension kvs):
//
//   int32    version, always 1 (ignored when reading)
//   count    number of entries, then each net as an object (class record the
//            first time, a class reference afterwards) holding its net record
//
// The application creates the stock at start-up and deletes it at shut-down.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNet.h"
#include "platform/Object.h"
#include "platform/Sync.h"

#include <memory>
#include <string>
#include <vector>

class CArchive;

/// The store of net copies (see the file comment).
///
/// Threads: every operation holds the stock lock for its whole duration, the
/// copy of a net and the whole file write or read included. A net handed out
/// by GetNet is not locked beyond the call.
class CNetStock : public CObject {
public:
  /// The version word a stock file starts with.
  static constexpr int32_t kFileVersion = 1;

  /// An empty stock, not modified.
  CNetStock();
  /// Deletes every entry under the stock lock.
  ~CNetStock() override;
  CNetStock(const CNetStock &) = delete;
  CNetStock &operator=(const CNetStock &) = delete;

  /// The net in slot \p index, still owned by the stock; null when \p index
  /// is not in 0..GetCount()-1 or the slot is empty.
  CNeuronNet *GetNet(int index);

  /// The number of slots.
  int GetCount() {
    std::lock_guard<CCriticalSection> guard(m_lock);
    return int(m_entries.size());
  }

  /// Appends a copy of \p net (its elements, display flags and errors) named
  /// \p name with the documentation \p documentation, and marks the stock
  /// modified. Returns the new slot's index, or -1 (nothing changed) when
  /// \p net is null.
  int AddNet(CNeuronNet *net, const std::string &name, const std::string &documentation);

  /// Overwrites slot \p index with a copy of \p net named \p name with the
  /// documentation \p documentation (an empty slot gets a new net) and marks
  /// the stock modified. Returns false, changing nothing, when \p index is not
  /// in 0..GetCount()-1 or \p net is null.
  bool ReplaceNet(int index, CNeuronNet *net, const std::string &name,
                  const std::string &documentation);

  /// Deletes the net in slot \p index; the later slots move down by one and
  /// the stock is marked modified. Nothing happens when \p index is not in
  /// 0..GetCount()-1.
  void RemoveNet(int index);

  /// Deletes every entry; marks the stock modified when there were entries.
  void Clear();

  /// Writes the stock file \p path safely: the new file replaces the old one
  /// only when it was written completely, so a failed save leaves a previous
  /// file as it was. Clears the modified flag on success. Returns false when
  /// the file cannot be created or writing fails; raises nothing.
  bool SaveToFile(const std::string &path);

  /// Reads the stock file \p path: on success the stock holds exactly the
  /// file's nets in the file's order (the entries held before are deleted)
  /// and is not modified. Returns false when the file cannot be opened or is
  /// short, damaged or holds anything but nets where nets belong; the stock
  /// and the process-wide randomisation settings are then left as they were.
  /// Raises nothing.
  bool LoadFromFile(const std::string &path);

  /// Writes the stock file's contents (version word and entries) to the
  /// storing archive \p ar. Throws what the archive and the file raise.
  void WriteStock(CArchive &ar);

  /// Reads a stock file's contents from the loading archive \p ar and, when
  /// all of it was read, makes them the stock's entries (deleting the entries
  /// held before) and clears the modified flag. Throws CArchiveException for
  /// a short or damaged file or an object that is not a net where a net
  /// belongs; the stock and the process-wide randomisation settings and file
  /// version are then left as they were.
  void ReadStock(CArchive &ar);

  /// Whether the stock changed since it was last saved or loaded.
  bool IsModified() {
    std::lock_guard<CCriticalSection> guard(m_lock);
    return m_modified;
  }

  /// The stock lock (recursive); holding it keeps the entries and the
  /// modified flag unchanged.
  CCriticalSection &GetLock() { return m_lock; }

private:
  using EntryList = std::vector<std::unique_ptr<CNeuronNet>>;

  /// Makes \p target a copy of \p source named \p name with \p documentation.
  static void CopyNet(CNeuronNet &target, CNeuronNet &source, const std::string &name,
                      const std::string &documentation);
  /// Reads the version word and the entries from the loading archive \p ar
  /// into \p entries. Throws CArchiveException for a short or damaged file
  /// or an object that is not a net.
  static void ReadEntries(CArchive &ar, EntryList &entries);

  /// The slots; an empty slot holds null (only a file can leave one).
  EntryList m_entries;
  CCriticalSection m_lock;
  bool m_modified = false;
};
