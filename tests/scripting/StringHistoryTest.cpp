// The recent-scripts list: its order, current entry and stored record.

#include "scripting/StringHistory.h"

#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

namespace {

TEST(StringHistoryTest, AddKeepsTheCurrentEntry) {
  CStringHistory history(3);
  EXPECT_TRUE(history.Add("a", "A"));
  EXPECT_EQ(history.m_current, 0);
  EXPECT_TRUE(history.Add("b", "B"));
  EXPECT_TRUE(history.Add("c", "C")); // c b a, current a
  EXPECT_EQ(history.m_current, 2);
  EXPECT_TRUE(history.Add("d", "D")); // d c b: a dropped, the new one current
  EXPECT_EQ(history.GetAt(0), "d");
  EXPECT_EQ(history.GetCount(), 3);
  EXPECT_EQ(history.m_current, 0);
  history.m_current = 2; // b
  EXPECT_TRUE(history.Add("c", ""));  // c d b, c keeps "C"
  EXPECT_EQ(history.GetInfoAt(0), "C");
  EXPECT_EQ(history.m_current, 2);
  EXPECT_FALSE(history.Add("c", "C")); // already first, same text
  EXPECT_TRUE(history.Add("c", "C2"));
  EXPECT_EQ(history.GetInfoAt(0), "C2");
  EXPECT_TRUE(history.Add("b", "")); // moved current entry stays current
  EXPECT_EQ(history.m_current, 0);
  EXPECT_EQ(history.GetAt(1), "c");
}

TEST(StringHistoryTest, RemoveAtFollowsTheCurrentEntry) {
  CStringHistory history;
  for (const char *s : {"a", "b", "c"})
    history.Add(s, s); // c b a
  history.m_current = 2;
  EXPECT_TRUE(history.RemoveAt(0));
  EXPECT_EQ(history.m_current, 1);
  EXPECT_TRUE(history.RemoveAt(1)); // the current one: first becomes current
  EXPECT_EQ(history.m_current, 0);
  EXPECT_FALSE(history.RemoveAt(5));
  EXPECT_TRUE(history.RemoveAt(0));
  EXPECT_EQ(history.m_current, -1);
  EXPECT_EQ(history.GetAt(0), "");
  EXPECT_EQ(history.Find("a"), -1);
}

TEST(StringHistoryTest, RecordMatchesItsLayoutAndReadsBack) {
  CStringHistory history;
  history.Add("/s/a.as", "a.as");
  history.Add("/s/b.as", "b.as");
  history.m_current = 1;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    history.Serialize(ar);
  }
  ByteBuilder expected;
  expected.U32(1).I32(1).Count(2).Str("/s/b.as").Str("/s/a.as").Count(2).Str("b.as").Str("a.as");
  EXPECT_EQ(file.GetData(), expected.Get());

  // Surplus associated strings are accepted.
  ByteBuilder stored;
  stored.U32(7).I32(-1).Count(1).Str("x").Count(2).Str("X").Str("Y");
  CMemFile in(stored.Get());
  CArchive ar(&in, CArchive::load);
  CStringHistory read;
  read.Serialize(ar);
  EXPECT_EQ(read.GetAt(0), "x");
  EXPECT_EQ(read.GetInfoAt(0), "X");
  EXPECT_EQ(read.m_current, -1);
}

TEST(StringHistoryTest, StoredIndexOutsideTheListReadsAsNone) {
  for (int32_t stored : {5, 3, -7}) {
    SCOPED_TRACE(stored);
    ByteBuilder bytes;
    bytes.U32(1).I32(stored).Count(3).Str("a").Str("b").Str("c").Count(3).Str("A").Str("B").Str(
        "C");
    CMemFile in(bytes.Get());
    CArchive ar(&in, CArchive::load);
    CStringHistory read;
    read.Serialize(ar);
    EXPECT_EQ(read.GetCount(), 3);
    EXPECT_EQ(read.m_current, -1);
    EXPECT_EQ(read.GetAt(read.m_current), "");
  }
  // An index inside the list is kept.
  ByteBuilder bytes;
  bytes.U32(1).I32(2).Count(3).Str("a").Str("b").Str("c").Count(0);
  CMemFile in(bytes.Get());
  CArchive ar(&in, CArchive::load);
  CStringHistory read;
  read.Serialize(ar);
  EXPECT_EQ(read.m_current, 2);
}

} // namespace
