//===- TemporaryLinkDefaults.cpp - Link defaults for one operation --------===//

#include "core/TemporaryLinkDefaults.h"

CTemporaryLinkDefaults::CTemporaryLinkDefaults(const SLinkDefaults &defaults)
    : m_previous(CLink::GetDefaults()) {
  // The initialiser has already saved the old defaults, so the destructor can put them back.
  Apply(defaults);
}

// Also discards defaults set in the meantime, so overlapping scopes must end in reverse order.
CTemporaryLinkDefaults::~CTemporaryLinkDefaults() { Apply(m_previous); }

void CTemporaryLinkDefaults::Apply(const SLinkDefaults &defaults) {
  CLink link;
  link.SetValue(defaults.weight);
  link.SetLength(defaults.length);
  link.m_locked = defaults.locked;
  link.m_displayWeight = defaults.displayWeight;
  link.SetAsDefault();
}
