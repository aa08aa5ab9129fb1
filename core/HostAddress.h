//===- HostAddress.h - A WebLink host entry ---------------------*- C++ -*-===//
//
// CHostAddress names a WebLink host: its IP address text, port and a name for
// the user. The WebLink server address, the host of an external neuron, the
// publishers' host lists and the hosts file all hold such entries; neurons
// embed one, so it lives in the net core.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>

/// A WebLink host entry: IP address text (empty by default), port (2048) and
/// name ("Unnamed"). Two entries are equal when their ports and IP texts are
/// equal; names are not compared.
class CHostAddress : public CObject {
  KV_DECLARE_SERIAL(CHostAddress)

public:
  static constexpr int32_t kDefaultPort = 2048;
  static constexpr const char *kDefaultName = "Unnamed";

  CHostAddress();
  /// An entry with the given IP address text, port and name.
  CHostAddress(std::string ipAddress, int32_t port, std::string name);
  CHostAddress(const CHostAddress &) = default;
  CHostAddress &operator=(const CHostAddress &) = default;
  ~CHostAddress() override;

  /// Whether \p other has the same port and the same IP text (byte for byte).
  bool IsEqual(const CHostAddress &other) const {
    return m_port == other.m_port && m_ipAddress == other.m_ipAddress;
  }

  /// Writes or reads the record, the same for every schema: name (string),
  /// IP address text (string), port (int32). Throws CArchiveException for a
  /// short or damaged record.
  void Serialize(CArchive &ar) override;

  std::string m_ipAddress;
  int32_t m_port = kDefaultPort;
  std::string m_name;
};
