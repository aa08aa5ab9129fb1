//===- KelvanorScriptDebuggerDocTest.cpp - Script documents ---------------===//

#include "debugger/shell/KelvanorScriptDebuggerDoc.h"

#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Covers what a text conversion would damage: mixed line ends, a zero byte, bytes that are not
// valid UTF-8, and a size of 70019 bytes.
TEST(KelvanorScriptDebuggerDocTest, ScriptsAreKeptAsRawBytes) {
  CTempFolder temp;
  const std::string path = temp.Path() + "/test.as";
  // The length of 19 is needed because of the zero byte inside the literal; without it the string
  // would end after the 14 characters up to the brace.
  const std::string bytes = std::string("void main()\r\n{\0\xff\xfe}\n", 19) + std::string(70000, 'x');
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the document opens it.
  std::ofstream(path, std::ios::binary) << bytes;

  CKelvanorScriptDebuggerDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  EXPECT_EQ(doc.GetText(), bytes);
  EXPECT_EQ(doc.GetPathName(), path);
  EXPECT_EQ(doc.GetTitle(), "test.as");
  EXPECT_FALSE(doc.IsModified());

  doc.SetText(doc.GetText() + "// more\r\n");
  EXPECT_TRUE(doc.IsModified());
  const std::string copy = temp.Path() + "/copy.as";
  ASSERT_TRUE(doc.OnSaveDocument(copy));
  EXPECT_EQ(ReadFileText(copy), bytes + "// more\r\n");
  EXPECT_EQ(doc.GetPathName(), copy);
  EXPECT_FALSE(doc.IsModified());
}

// A failed open or save must leave the document as it was: text, title, path and modified flag.
TEST(KelvanorScriptDebuggerDocTest, NewScriptsAndFailures) {
  CTempFolder temp;
  CKelvanorScriptDebuggerDoc doc;
  ASSERT_TRUE(doc.OnNewDocument(2));
  EXPECT_EQ(doc.GetTitle(), "Kelvanor Script2");
  EXPECT_EQ(doc.GetPathName(), "");
  doc.SetText("keep");
  EXPECT_FALSE(doc.OnOpenDocument(temp.Path() + "/missing.as"));
  EXPECT_FALSE(doc.OnOpenDocument(temp.Path())); // a folder
  EXPECT_EQ(doc.GetText(), "keep");
  EXPECT_EQ(doc.GetTitle(), "Kelvanor Script2");

  // A save that fails half way leaves the old file.
  const std::string path = temp.Path() + "/old.as";
  std::ofstream(path) << "old";
  doc.SetText(std::string(100000, 'n'));
  {
    // The 100000 bytes of text exceed this limit, so the save fails after it has begun.
    CFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.IsActive());
    EXPECT_FALSE(doc.OnSaveDocument(path));
  }
  EXPECT_EQ(ReadFileText(path), "old");
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.GetPathName(), "");
}

} // namespace
