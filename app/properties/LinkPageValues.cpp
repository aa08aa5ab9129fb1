//===- LinkPageValues.cpp - What the link property page edits -------------===//

#include "app/properties/LinkPageValues.h"

#include "core/Link.h"

// Translates between a list of links and the link property page. Reading gathers one shown value
// per property and whether the links agree on it; an empty list gives the defaults with the page
// disabled. Writing goes link by link and touches only the properties the edit holds.
SLinkPageValues ReadLinkPageValues(const std::vector<CLink *> &links) {
  SLinkPageValues values;
  if (links.empty())
    return values;
  const SMultiValue<double> weight =
      GatherValue(links, [](const CLink &l) { return l.GetValue(); });
  const SMultiValue<int32_t> length =
      GatherValue(links, [](const CLink &l) { return l.GetLength(); });
  values.enabled = true;
  values.weight = weight.value;
  values.weightsAgree = !weight.mixed;
  values.length = length.value;
  values.lengthsAgree = !length.mixed;
  values.locked = GatherFlag(links, [](const CLink &l) { return l.m_locked; });
  values.displayWeight = GatherFlag(links, [](const CLink &l) { return l.m_displayWeight; });
  return values;
}

void ApplyLinkPageEdit(const std::vector<CLink *> &links, const SLinkPageEdit &edit) {
  for (CLink *link : links) {
    if (edit.displayWeight)
      link->m_displayWeight = *edit.displayWeight;
    if (edit.weight)
      link->SetValue(*edit.weight);
    // A link that already has this length is skipped, so OK does not wipe its delay line for
    // nothing.
    if (edit.length && *edit.length != link->GetLength()) {
      link->SetLength(*edit.length);
      link->ClearDelayLine();
    }
    if (edit.locked)
      link->m_locked = *edit.locked;
  }
}
