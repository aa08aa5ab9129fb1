//===- BatchMarks.h - Marking the elements of one batch ----------*- C++ -*-===//
//
// CBatchMarks marks a set of net elements for the span of one batch
// operation (taking a selection out of the net, checking a delete), so that
// "is this element one of them?" costs one bit test instead of a search or a
// hash set of millions of entries. The marks are cleared when the object
// goes, also when an exception leaves the scope.
//
// The helpers below take the marked entries out of a list in one pass,
// remembering where each stood, and merge them back at those places.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "platform/HugePageAllocator.h"
#include "platform/Prefetch.h"

#include <cstddef>
#include <utility>
#include <vector>

/// Marks elements until it is destroyed (see the file comment). An element
/// marked already (by an enclosing batch) is left to that batch: it stays
/// marked when this one goes.
///
/// Only one thread edits the net (the GUI thread while no run is active), so
/// the marks take no lock.
class CBatchMarks {
public:
  CBatchMarks() = default;
  /// Marks every element of \p elements.
  template <class List> explicit CBatchMarks(const List &elements) { MarkAll(elements); }
  CBatchMarks(const CBatchMarks &) = delete;
  CBatchMarks &operator=(const CBatchMarks &) = delete;
  ~CBatchMarks() { Clear(); }

  /// Makes room for \p count more marks.
  void Reserve(size_t count) { m_marked.reserve(m_marked.size() + count); }
  /// Marks \p element; false (and nothing done) for null or an element marked
  /// already.
  bool Mark(CGraphObj *element) {
    if (!element || element->IsBatchMarked())
      return false;
    m_marked.push_back(element); // first: a failed push leaves no mark set
    element->SetBatchMark(true);
    return true;
  }
  /// Marks every element of \p elements; false when one of them was null or
  /// marked already (the others are marked all the same).
  template <class List> bool MarkAll(const List &elements) {
    Reserve(elements.size());
    bool allNew = true;
    for (CGraphObj *element : elements)
      allNew &= Mark(element);
    return allNew;
  }
  /// Clears the marks this object set.
  void Clear() {
    for (CGraphObj *element : m_marked)
      element->SetBatchMark(false);
    m_marked.clear();
  }

  /// Whether \p element is marked (by any batch); false for null.
  static bool IsMarked(const CGraphObj *element) { return element && element->IsBatchMarked(); }

private:
  CHugePageVector<CGraphObj *> m_marked;
};

/// Starts loading the batch mark of the entry a few places after index \p i
/// of \p list. The links of a neuron's link list lie far apart in memory: a
/// pass that tested their marks one after the other would wait for memory
/// at each.
template <class List> void PrefetchBatchMarkAhead(const List &list, size_t i) {
  constexpr size_t kAhead = 8;
  if (i + kAhead < list.size())
    PrefetchForRead(list[i + kAhead]); // the mark lies near the element's start
}

/// How many entries of \p list are batch-marked.
template <class List> size_t CountBatchMarked(const List &list) {
  size_t count = 0;
  for (const CGraphObj *entry : list)
    count += CBatchMarks::IsMarked(entry) ? 1 : 0;
  return count;
}

/// Whether every entry of \p list is batch-marked.
template <class List> bool AllBatchMarked(const List &list) {
  for (size_t i = 0; i < list.size(); ++i) {
    PrefetchBatchMarkAhead(list, i);
    if (!CBatchMarks::IsMarked(list[i]))
      return false;
  }
  return true;
}

/// An entry taken out of a list and where it stood there.
template <class T> using CTakenEntry = std::pair<size_t, T *>;

/// Takes every marked entry out of \p list in one pass, keeping the order of
/// the rest, and appends each with its former position to \p taken
/// (positions ascending). Returns how many were taken.
template <class T, class U>
size_t TakeOutMarkedEntries(std::vector<T *> &list, CHugePageVector<CTakenEntry<U>> &taken) {
  const size_t before = taken.size();
  auto out = list.begin();
  for (size_t i = 0; i < list.size(); ++i) {
    PrefetchBatchMarkAhead(list, i);
    T *entry = list[i];
    if (CBatchMarks::IsMarked(entry))
      taken.emplace_back(i, entry);
    else
      *out++ = entry;
  }
  list.erase(out, list.end());
  return taken.size() - before;
}

/// Merges the entries of [first, last) (position, entry; positions
/// ascending) into \p list so that each stands at its position again, as
/// before TakeOutMarkedEntries; entries whose position lies past the end are
/// appended in order.
template <class T, class It> void MergeAtPositions(std::vector<T *> &list, It first, It last) {
  if (first == last)
    return;
  std::vector<T *> merged;
  merged.reserve(list.size() + size_t(last - first));
  for (T *kept : list) {
    while (first != last && first->first <= merged.size())
      merged.push_back(static_cast<T *>((first++)->second));
    merged.push_back(kept);
  }
  for (; first != last; ++first)
    merged.push_back(static_cast<T *>(first->second));
  list = std::move(merged);
}
