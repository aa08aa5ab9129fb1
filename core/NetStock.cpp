//===- NetStock.cpp - The process-wide store of net copies ----------------===//

#include "core/NetStock.h"

#include "core/GraphObj.h"
#include "core/RandomizeDefinition.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

#include <mutex>
#include <new>
#include <utility>

CNetStock::CNetStock() = default;

CNetStock::~CNetStock() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  m_entries.clear();
}

CNeuronNet *CNetStock::GetNet(int index) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (index < 0 || size_t(index) >= m_entries.size())
    return nullptr;
  return m_entries[size_t(index)].get();
}

void CNetStock::CopyNet(CNeuronNet &target, CNeuronNet &source, const std::string &name,
                        const std::string &documentation) {
  target.CopyFrom(source, false);
  target.m_name = name;
  target.m_comment = documentation;
}

int CNetStock::AddNet(CNeuronNet *net, const std::string &name,
                      const std::string &documentation) {
  if (!net)
    return -1;
  std::lock_guard<CCriticalSection> guard(m_lock);
  auto copy = std::make_unique<CNeuronNet>();
  CopyNet(*copy, *net, name, documentation);
  m_entries.push_back(std::move(copy));
  m_modified = true;
  return int(m_entries.size() - 1);
}

bool CNetStock::ReplaceNet(int index, CNeuronNet *net, const std::string &name,
                           const std::string &documentation) {
  if (!net)
    return false;
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (index < 0 || size_t(index) >= m_entries.size())
    return false;
  std::unique_ptr<CNeuronNet> &slot = m_entries[size_t(index)];
  if (!slot)
    slot = std::make_unique<CNeuronNet>();
  CopyNet(*slot, *net, name, documentation);
  m_modified = true;
  return true;
}

void CNetStock::RemoveNet(int index) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (index < 0 || size_t(index) >= m_entries.size())
    return;
  m_entries.erase(m_entries.begin() + index);
  // A removal is a change like any other: closing offers to save it.
  m_modified = true;
}

void CNetStock::Clear() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (m_entries.empty())
    return;
  m_entries.clear();
  m_modified = true;
}

//===----------------------------------------------------------------------===//
// Stock file
//===----------------------------------------------------------------------===//

void CNetStock::WriteStock(CArchive &ar) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  ar << kFileVersion;
  ar.WriteCount(m_entries.size());
  for (const std::unique_ptr<CNeuronNet> &net : m_entries)
    ar.WriteObject(net.get());
}

void CNetStock::ReadEntries(CArchive &ar, EntryList &entries) {
  int32_t version = 0;
  ar >> version; // every version word is accepted
  const uint64_t count = ar.ReadCount();
  for (uint64_t i = 0; i < count; ++i) {
    // Only a new net may fill a slot: another class or a second reference to
    // a net read before is refused by the archive. A null entry stays an
    // empty slot, as a stock with empty slots was saved.
    entries.push_back(ar.ReadNewObjectAs<CNeuronNet>());
  }
}

void CNetStock::ReadStock(CArchive &ar) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  // Reading a net replaces the process-wide randomisation settings and file
  // version; a failed read puts them back and leaves the stock untouched.
  const CRandomizeDefinition weights = g_weightRandomization;
  const CRandomizeDefinition thresholds = g_thresholdRandomization;
  const int32_t fileVersion = GetFileVersion();
  EntryList loaded;
  try {
    ReadEntries(ar, loaded);
  } catch (...) {
    loaded.clear();
    g_weightRandomization = weights;
    g_thresholdRandomization = thresholds;
    SetFileVersion(fileVersion);
    throw;
  }
  m_entries.swap(loaded);
  m_modified = false;
}

bool CNetStock::SaveToFile(const std::string &path) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  // The mirror file writes beside the target and replaces it only on a
  // successful Close, so a failed save leaves the previous file intact.
  if (!SaveArchiveSafely(path, [this](CArchive &ar) { WriteStock(ar); }, CFile::shareExclusive))
    return false;
  m_modified = false;
  return true;
}

bool CNetStock::LoadFromFile(const std::string &path) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return false;
  CArchive ar(&file, CArchive::load);
  try {
    ReadStock(ar);
    ar.Close();
    file.Close();
  } catch (const CException &) {
    ar.Abort();
    file.Abort();
    return false;
  } catch (const std::bad_alloc &) {
    // A file that asks for more memory than there is fails like a damaged one.
    ar.Abort();
    file.Abort();
    return false;
  }
  return true;
}
