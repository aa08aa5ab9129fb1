// The scripted-elements record.

#include "scripting/ScriptedElements.h"

#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

namespace {

/// \p elements (path "before", enabled \p enabledBefore) after reading
/// \p bytes.
void Read(CScriptedElements &elements, const std::vector<uint8_t> &bytes, bool enabledBefore) {
  elements.m_path = "before";
  elements.m_enabled = enabledBefore;
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  elements.Serialize(ar);
}

TEST(ScriptedElementsTest, RecordRoundTrips) {
  CScriptedElements elements;
  elements.m_path = "/s/elements.as";
  elements.m_enabled = true;
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    elements.Serialize(ar);
  }
  ByteBuilder expected;
  expected.I32(1).Str("/s/elements.as").I32(1);
  EXPECT_EQ(file.GetData(), expected.Get());
  CScriptedElements read;
  Read(read, file.GetData(), false);
  EXPECT_EQ(read.m_path, "/s/elements.as");
  EXPECT_TRUE(read.m_enabled);
}

TEST(ScriptedElementsTest, OtherVersionsAndShortRecordsAreAbsorbed) {
  ByteBuilder version2;
  version2.I32(2).Str("/x").I32(1);
  CScriptedElements read;
  Read(read, version2.Get(), true);
  EXPECT_EQ(read.m_path, "");
  EXPECT_TRUE(read.m_enabled); // unchanged

  ByteBuilder shortRecord;
  shortRecord.I32(1).Str("/x");
  Read(read, shortRecord.Get(), true);
  EXPECT_EQ(read.m_path, "");
  EXPECT_FALSE(read.m_enabled);
}

TEST(ScriptedElementsTest, NothingCompilesWithoutAScriptEngine) {
  CScriptedElements elements;
  elements.m_enabled = true;
  elements.m_path = "/x.as";
  EXPECT_FALSE(CompileScriptedElements(elements));
}

} // namespace
