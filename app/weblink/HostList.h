//===- HostList.h - The user's saved WebLink hosts --------------*- C++ -*-===//
//
// CHostList holds the host connections the user saved in the External
// Neurons Manager, with the selected one, and reads and writes them as the
// hosts file "Hosts.kvh": the selected index (int32), then the host entries
// as an object array of CHostAddress records. A file that is missing or
// damaged gives the default list, "LOCALHOST" 127.0.0.1:2048. The file is
// written with a safe save: a failed write leaves the old file whole.
//
// The list also decides which peers the WebLink server accepts besides
// loopback ones: those whose address is a saved host's IP text.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/HostAddress.h"

#include <cstdint>
#include <string>
#include <vector>

/// The hosts file of \p folder: folder + "/Config/Hosts.kvh".
std::string HostsFilePath(const std::string &folder);

/// The user's saved hosts (see the file comment).
class CHostList {
public:
  /// Where a load found the list.
  enum class ESource { dataFolder, programFolder, defaults };

  /// The default list: "LOCALHOST" 127.0.0.1:2048, selected.
  void SetDefault();
  /// Reads \p dataPath, else \p programPath; when neither opens, or the file
  /// read is damaged, the default list. Never throws.
  ESource Load(const std::string &dataPath, const std::string &programPath);
  /// Reads one hosts file; false (the list unchanged) when it cannot be
  /// opened; throws CArchiveException for a damaged file.
  bool Read(const std::string &path);
  /// Writes the hosts file \p path (safe save). False when it cannot be
  /// written; the old file stays.
  bool Save(const std::string &path) const;

  /// The index of the first host named exactly \p name, -1 for none.
  int FindByName(const std::string &name) const;
  /// Whether a saved host has the IP text \p ipAddress.
  bool HasAddress(const std::string &ipAddress) const;
  /// The selected host, or null when the index is outside the list.
  const CHostAddress *GetSelected() const;

  std::vector<CHostAddress> m_hosts;
  int32_t m_selected = 0;
};
