//===- LinkPageValues.h - What the link property page edits -----*- C++ -*-===//
//
// The link property page without its window: the values it shows for a list
// of links (the first link's, with a flag per value telling whether every
// link agrees) and what its OK writes into them. Values are compared
// exactly.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/MultiSelection.h"

#include <cstdint>
#include <optional>
#include <vector>

class CLink;

/// What the link page shows.
struct SLinkPageValues {
  /// The page has links to edit (otherwise every control is disabled).
  bool enabled = false;
  double weight = 0.0;
  bool weightsAgree = true;
  int32_t length = 1;
  bool lengthsAgree = true;
  /// The lock and display flags (ETriState); mixed when the links differ.
  int locked = TS_MIXED;
  int displayWeight = TS_MIXED;
};

/// The values of \p links (see SLinkPageValues).
SLinkPageValues ReadLinkPageValues(const std::vector<CLink *> &links);

/// What the link page's OK writes; an empty value is left alone.
struct SLinkPageEdit {
  std::optional<double> weight;
  std::optional<int32_t> length;
  std::optional<bool> locked;
  std::optional<bool> displayWeight;
};

/// Writes \p edit into every link: the display flag, the weight through
/// the link's value setter (shared weights included), the length where it
/// differs (which clears that link's delay line), the lock flag.
void ApplyLinkPageEdit(const std::vector<CLink *> &links, const SLinkPageEdit &edit);

/// The range of "Length:".
inline constexpr int32_t kLinkPageMinLength = 1;
inline constexpr int32_t kLinkPageMaxLength = 10000;
/// The range of "Weight:" (the float range).
inline constexpr double kLinkPageWeightLimit = 3.4028234663852886e38;
