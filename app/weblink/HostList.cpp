//===- HostList.cpp - The user's saved WebLink hosts ----------------------===//

#include "app/weblink/HostList.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

// Keeps a list of host addresses with a selected index and stores both in an archive file. Load
// tries the data path, then the program path, and falls back to the default list; it relies on
// Read, which returns false for a file that does not open and throws for a damaged one. Read and
// Save must keep the same order: selected index, count, then the host objects.
std::string HostsFilePath(const std::string &folder) { return folder + "/Config/Hosts.kvh"; }

void CHostList::SetDefault() {
  m_hosts.assign(1, CHostAddress("127.0.0.1", CHostAddress::kDefaultPort, "LOCALHOST"));
  m_selected = 0;
}

CHostList::ESource CHostList::Load(const std::string &dataPath, const std::string &programPath) {
  try {
    // An exception here skips the program folder as well: a damaged data file leads straight to
    // the defaults.
    if (Read(dataPath))
      return ESource::dataFolder;
    if (Read(programPath))
      return ESource::programFolder;
  } catch (const std::exception &) {
    // A damaged file: the hosts read so far are dropped.
  }
  SetDefault();
  return ESource::defaults;
}

bool CHostList::Read(const std::string &path) {
  CFile file;
  if (path.empty() || !file.Open(path, CFile::modeRead))
    return false;
  CArchive ar(&file, CArchive::load);
  int32_t selected = 0;
  ar >> selected;
  const uint64_t count = ar.ReadCount();
  // Filled locally and moved into the member only after the archive is closed, so an exception
  // leaves the current list unchanged.
  std::vector<CHostAddress> hosts;
  for (uint64_t i = 0; i < count; ++i) {
    std::unique_ptr<CHostAddress> host = ar.ReadNewObjectAs<CHostAddress>();
    if (!host)
      throw CArchiveException(CArchiveException::badIndex);
    hosts.push_back(*host);
  }
  ar.Close();
  m_hosts = std::move(hosts);
  m_selected = selected;
  return true;
}

bool CHostList::Save(const std::string &path) const {
  return SaveArchiveSafely(path, [this](CArchive &ar) {
    ar << m_selected;
    ar.WriteCount(m_hosts.size());
    for (const CHostAddress &host : m_hosts)
      ar.WriteObject(&host);
  });
}

int CHostList::FindByName(const std::string &name) const {
  for (size_t i = 0; i < m_hosts.size(); ++i)
    if (m_hosts[i].m_name == name)
      return int(i);
  return -1;
}

bool CHostList::HasAddress(const std::string &ipAddress) const {
  for (const CHostAddress &host : m_hosts)
    if (host.m_ipAddress == ipAddress)
      return true;
  return false;
}

const CHostAddress *CHostList::GetSelected() const {
  // Read stores the index as the file gives it, so it is checked against the list here.
  return m_selected >= 0 && size_t(m_selected) < m_hosts.size() ? &m_hosts[size_t(m_selected)]
                                                                  : nullptr;
}
