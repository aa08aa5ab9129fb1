//===- BatchMarksTest.cpp - Marking the elements of one batch -------------===//

#include "core/BatchMarks.h"

#include "core/Neuron.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// Whether any element of \p elements carries a batch mark.
bool AnyBatchMarked(const std::vector<CNeuron> &elements) {
  for (const CNeuron &element : elements)
    if (element.IsBatchMarked())
      return true;
  return false;
}

TEST(BatchMarks, MarksLastForTheScopeAndKeepThePredecessor) {
  std::vector<CNeuron> n(3);
  // The predecessor is set before the marks exist, so the checks inside and after the scope show
  // that marking and unmarking both leave the pointer intact.
  n[0].SetListPredecessor(&n[2]);
  {
    CBatchMarks marks(CGraphObjList{&n[0], &n[1]});
    EXPECT_TRUE(n[0].IsBatchMarked());
    EXPECT_TRUE(n[1].IsBatchMarked());
    EXPECT_FALSE(n[2].IsBatchMarked());
    EXPECT_EQ(n[0].GetListPredecessor(), &n[2]) << "the mark does not show in the predecessor";
    n[1].SetListPredecessor(&n[0]);
    EXPECT_TRUE(n[1].IsBatchMarked()) << "a new predecessor keeps the mark";
    EXPECT_FALSE(marks.Mark(&n[0])) << "marked twice";
    EXPECT_FALSE(marks.Mark(nullptr));
  }
  EXPECT_FALSE(AnyBatchMarked(n));
  EXPECT_EQ(n[0].GetListPredecessor(), &n[2]);
  EXPECT_EQ(n[1].GetListPredecessor(), &n[0]);
}

TEST(BatchMarks, AnInnerBatchLeavesTheOuterMarks) {
  std::vector<CNeuron> n(3);
  CBatchMarks outer(CGraphObjList{&n[0], &n[1]});
  {
    CBatchMarks inner;
    // n[1] already carries the outer mark, so MarkAll returns false, yet n[2] is still marked. The
    // inner batch answers only for n[2], and its end must not take the mark of n[1].
    EXPECT_FALSE(inner.MarkAll(CGraphObjList{&n[1], &n[2]}));
    EXPECT_TRUE(n[2].IsBatchMarked());
  }
  EXPECT_TRUE(n[0].IsBatchMarked());
  EXPECT_TRUE(n[1].IsBatchMarked());
  EXPECT_FALSE(n[2].IsBatchMarked());
  // Clearing by hand lets the marks be checked while the outer object is still alive.
  outer.Clear();
  EXPECT_FALSE(AnyBatchMarked(n));
}

TEST(BatchMarks, AnExceptionLeavesNoMark) {
  std::vector<CNeuron> n(4);
  try {
    // Unwinding destroys marks before the handler is entered. The elements are declared outside
    // the try block, so they outlive it and can be checked.
    CBatchMarks marks(CGraphObjList{&n[0], &n[3]});
    throw std::runtime_error("in the middle of a batch");
  } catch (const std::runtime_error &) {
  }
  EXPECT_FALSE(AnyBatchMarked(n));
}

TEST(BatchMarks, MarkedEntriesGoAndComeBackInPlace) {
  // Which of six entries are marked.
  const std::vector<std::vector<int>> cases = {{}, {0}, {5}, {1, 2}, {0, 2, 4}, {0, 1, 2, 3, 4, 5}};
  for (const std::vector<int> &going : cases) {
    std::vector<CNeuron> n(6);
    std::vector<CGraphObj *> list;
    for (CNeuron &element : n)
      list.push_back(&element);
    const std::vector<CGraphObj *> before = list;
    CHugePageVector<CTakenEntry<CGraphObj>> taken;
    {
      CBatchMarks marks;
      for (int i : going)
        marks.Mark(&n[size_t(i)]);
      EXPECT_EQ(TakeOutMarkedEntries(list, taken), going.size());
    }
    ASSERT_EQ(list.size(), before.size() - going.size());
    // The positions are those in the full list, not in the shrinking one: for {0, 2, 4} the third
    // entry holds 4, although two entries before it are gone.
    for (size_t i = 0; i < going.size(); ++i)
      EXPECT_EQ(taken[i], (CTakenEntry<CGraphObj>{size_t(going[i]), &n[size_t(going[i])]}));
    // The marks ended with the inner scope, so the merge has only the recorded positions to go by.
    MergeAtPositions(list, taken.begin(), taken.end());
    EXPECT_EQ(list, before) << going.size() << " marked";
  }
}

} // namespace
