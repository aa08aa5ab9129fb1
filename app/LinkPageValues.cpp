//===- LinkPageValues.cpp - What the link property page edits -------------===//

#include "app/LinkPageValues.h"

#include "core/Link.h"

// Boils a list of links down to one set of page values and writes a partial edit back to a list of
// links. Reading takes the first link as the reference and compares the others with it, while
// writing touches only those fields of the edit that hold a value.
SLinkPageValues ReadLinkPageValues(const std::vector<CLink *> &links) {
  SLinkPageValues values;
  if (links.empty())
    return values;
  const CLink &first = *links.front();
  values.enabled = true;
  values.weight = first.GetValue();
  values.length = first.GetLength();
  values.locked = first.m_locked;
  values.displayWeight = first.m_displayWeight;
  for (const CLink *link : links) {
    if (link->GetValue() != values.weight)
      values.weightsAgree = false;
    if (link->GetLength() != values.length)
      values.lengthsAgree = false;
    // The guard keeps a reset flag empty: locks of true, false, true end as no value, since the
    // third link is no longer compared.
    if (values.locked && link->m_locked != *values.locked)
      values.locked.reset();
    if (values.displayWeight && link->m_displayWeight != *values.displayWeight)
      values.displayWeight.reset();
  }
  return values;
}

void ApplyLinkPageEdit(const std::vector<CLink *> &links, const SLinkPageEdit &edit) {
  for (CLink *link : links) {
    if (edit.displayWeight)
      link->m_displayWeight = *edit.displayWeight;
    if (edit.weight)
      link->SetValue(*edit.weight);
    // Links that already have this length are skipped, so they keep the contents of their delay
    // line.
    if (edit.length && *edit.length != link->GetLength()) {
      link->SetLength(*edit.length);
      link->ClearDelayLine();
    }
    if (edit.locked)
      link->m_locked = *edit.locked;
  }
}
