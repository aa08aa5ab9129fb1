//===- MultiSelection.h - Values shared by a list of elements ---*- C++ -*-===//
//
// The property pages edit a whole list of elements at once. The first element
// of the list gives the value shown; every further element is compared with
// it exactly (doubles by inequality, names as strings, list choices by
// index). A value on which the elements differ is "mixed": its "Change" box
// starts unticked and the value is written only when the user ticks it. An
// on/off property that differs is shown as an indeterminate three-state box
// and writes nothing while it stays indeterminate.
//
// These helpers hold that convention without any widget, so that every page
// and sub-dialog gathers and writes its values the same way.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <vector>

/// The state of an on/off property over a list: off, on, or mixed.
enum ETriState : int { TS_OFF = 0, TS_ON = 1, TS_MIXED = 2 };

/// A value as the list of elements shows it.
template <class T> struct SMultiValue {
  /// The first element's value.
  T value{};
  /// Some element differs from the first.
  bool mixed = false;
};

/// The value \p get gives for the first element of \p list, and whether any
/// further element gives a different one (exact comparison). An empty list
/// gives a default value, not mixed.
template <class E, class Get>
auto GatherValue(const std::vector<E *> &list, Get get)
    -> SMultiValue<decltype(get(*list.front()))> {
  using T = decltype(get(*list.front()));
  SMultiValue<T> result;
  if (list.empty())
    return result;
  result.value = get(*list.front());
  for (size_t i = 1; i < list.size() && !result.mixed; ++i)
    result.mixed = get(*list[i]) != result.value;
  return result;
}

/// The state of the on/off property \p get over \p list: TS_ON or TS_OFF
/// when every element agrees (TS_OFF for an empty list), else TS_MIXED.
template <class E, class Get> int GatherFlag(const std::vector<E *> &list, Get get) {
  const SMultiValue<bool> shared = GatherValue(list, [&](const E &e) { return bool(get(e)); });
  if (shared.mixed)
    return TS_MIXED;
  return shared.value ? TS_ON : TS_OFF;
}

/// Whether a check box in \p state writes to the elements (an indeterminate
/// box writes nothing).
inline bool FlagWrites(int state) { return state == TS_OFF || state == TS_ON; }

/// Whether a check box in \p state counts as on where enabling rules look at
/// it (ticked or indeterminate).
inline bool FlagCountsAsOn(int state) { return state != TS_OFF; }
