//===- HostAddress.cpp - A WebLink host entry -----------------------------===//

#include "core/HostAddress.h"

#include "platform/Archive.h"

#include <utility>

// Builds and archives a WebLink host entry: Serialize stores and loads the fields in one shared
// order, so its two branches must change together.
KV_IMPLEMENT_SERIAL(CHostAddress, CObject, VERSIONABLE_SCHEMA | 23)

CHostAddress::CHostAddress() : m_name(kDefaultName) {}

CHostAddress::CHostAddress(std::string ipAddress, int32_t port, std::string name)
    : m_ipAddress(std::move(ipAddress)), m_port(port), m_name(std::move(name)) {}

CHostAddress::~CHostAddress() = default;

void CHostAddress::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    // The name comes first in the record, although the constructor takes the address first.
    ar << m_name << m_ipAddress << int32_t(m_port);
    return;
  }
  ar.GetObjectSchema(); // every schema stores the same record
  ar >> m_name >> m_ipAddress >> m_port;
}
