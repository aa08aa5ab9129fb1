//===- DebuggerSettingsTest.cpp - The script debugger's settings file -----===//

#include "debugger/shell/DebuggerSettings.h"

#include "support/ByteBuilder.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

/// Settings that differ from the defaults in every field.
SDebuggerSettings Changed() {
  // A field added to the settings needs a non-default value here, or the round trip below would
  // pass even if the field were never saved.
  SDebuggerSettings settings;
  settings.showLineNumbers = true;
  settings.pipeHost = "buildserver";
  settings.watchNames = {"x", "neurons[2].act"};
  settings.autoEnable = false;
  return settings;
}

// The framework builds a new fixture for each test, so each starts with an empty folder of its own
// and no settings file.
class DebuggerSettingsTest : public ::testing::Test {
protected:
  std::string Path() const { return m_folder.Path() + "/Settings.cfg"; }
  CTempFolder m_folder;
};

// The bytes are compared as well as read back: a round trip alone would still pass if saving and
// loading changed the layout in the same way, and files already on disk would no longer load.
TEST_F(DebuggerSettingsTest, WrittenBytesFollowTheRecord) {
  ASSERT_TRUE(SaveDebuggerSettings(Path(), Changed()));
  // The order is version, line number flag, host, count of names, the names, auto-enable flag.
  // Later versions only append, so a new field belongs at the end.
  const std::vector<uint8_t> expected = ByteBuilder()
                                            .U32(3)
                                            .U8(1)
                                            .Str("buildserver")
                                            .Count(2)
                                            .Str("x")
                                            .Str("neurons[2].act")
                                            .U8(0)
                                            .Get();
  EXPECT_EQ(ReadFileBytes(Path()), expected);
  SDebuggerSettings read;
  ASSERT_TRUE(LoadDebuggerSettings(Path(), read));
  EXPECT_EQ(read, Changed());

  // Long texts take the longer length forms.
  SDebuggerSettings longer;
  longer.pipeHost = std::string(300, 'h');
  ASSERT_TRUE(SaveDebuggerSettings(Path(), longer));
  const std::vector<uint8_t> bytes = ReadFileBytes(Path());
  // An assertion, since the lines below index up to byte 7.
  ASSERT_GE(bytes.size(), 8u);
  // Four bytes of version and one flag put the length of the host at offset 5. 300 does not fit in
  // one byte, so 0xFF announces a 16-bit length with the low byte first: 0x2C, 0x01, which is 44 +
  // 256 = 300.
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[6] | (bytes[7] << 8), 300);
  SDebuggerSettings back;
  ASSERT_TRUE(LoadDebuggerSettings(Path(), back));
  EXPECT_EQ(back.pipeHost, longer.pipeHost);
}

// Builds a file for each version with just the fields it holds. Fields missing from an older file
// must keep the value they had before loading, and a newer version such as 7 is read like 3 and
// keeps its number.
TEST_F(DebuggerSettingsTest, EachVersionRestoresWhatItHolds) {
  struct SCase {
    uint32_t version;
    bool watchNames; // the file holds the watch names
    bool autoEnable; // ... and the auto-enable flag
  };
  const SCase cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {7, true, true}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.version);
    ByteBuilder file;
    file.U32(c.version).U8(1).Str("pc");
    if (c.watchNames)
      file.Count(1).Str("w");
    if (c.autoEnable)
      file.U8(0);
    WriteFileBytes(Path(), file.Get());
    SDebuggerSettings settings;
    // A value that is neither the default nor in the file, so that version 1 shows the list was
    // left alone and not cleared.
    settings.watchNames = {"kept"};
    ASSERT_TRUE(LoadDebuggerSettings(Path(), settings));
    EXPECT_EQ(settings.version, c.version);
    EXPECT_TRUE(settings.showLineNumbers);
    EXPECT_EQ(settings.pipeHost, "pc");
    EXPECT_EQ(settings.watchNames, c.watchNames ? std::vector<std::string>{"w"}
                                                : std::vector<std::string>{"kept"});
    // The file stores 0 where it holds the flag, which gives false; without it the default of true
    // stays. The expected value is therefore the negated column.
    EXPECT_EQ(settings.autoEnable, !c.autoEnable);
  }
}

// Loading answers false for each damaged file but keeps the fields read before the damage, so
// callers may go on with a partly filled object.
TEST_F(DebuggerSettingsTest, ADamagedFileKeepsWhatWasReadAndTheDefaults) {
  struct SCase {
    const char *name;
    std::vector<uint8_t> bytes;
    bool lineNumbers;
    const char *host;
  };
  // Example: "cut in the watch names" announces three names and holds one, so the list stays empty
  // while flag and host are kept. "A huge count" announces 0xFFFFFFF0 names with none following;
  // that must end as a failed load and not as an attempt to make room for them.
  const SCase cases[] = {
      {"empty", {}, false, ""},
      {"cut in the version", {3, 0}, false, ""},
      {"cut after the host", ByteBuilder().U32(3).U8(1).Str("pc").Get(), true, "pc"},
      {"cut in the watch names", ByteBuilder().U32(3).U8(1).Str("pc").Count(3).Str("a").Get(),
       true, "pc"},
      {"cut before auto enable",
       ByteBuilder().U32(3).U8(0).Str("pc").Count(1).Str("a").Get(), false, "pc"},
      {"host longer than the file", ByteBuilder().U32(2).U8(1).U8(200).Raw("abc").Get(), true, ""},
      {"a huge count", ByteBuilder().U32(2).U8(1).Str("pc").U16(0xFFFF).U32(0xFFFFFFF0).Get(),
       true, "pc"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Path(), c.bytes);
    SDebuggerSettings settings;
    EXPECT_FALSE(LoadDebuggerSettings(Path(), settings));
    EXPECT_EQ(settings.showLineNumbers, c.lineNumbers);
    EXPECT_EQ(settings.pipeHost, c.host);
    // A list is taken whole or not at all; the flag after it keeps its value.
    const bool namesWhole = std::string(c.name) == "cut before auto enable";
    EXPECT_EQ(settings.watchNames,
              namesWhole ? std::vector<std::string>{"a"} : std::vector<std::string>{});
    EXPECT_TRUE(settings.autoEnable);
  }
}

// Starts from changed settings, because a load that reset them to the defaults would go unnoticed
// with a default object.
TEST_F(DebuggerSettingsTest, AMissingFileChangesNothing) {
  SDebuggerSettings settings = Changed();
  EXPECT_FALSE(LoadDebuggerSettings(Path(), settings));
  EXPECT_EQ(settings, Changed());
}

// Saving must replace the file as a whole or not at all.
TEST_F(DebuggerSettingsTest, AFailedSaveLeavesTheOldFile) {
  ASSERT_TRUE(SaveDebuggerSettings(Path(), Changed()));
  const std::vector<uint8_t> old = ReadFileBytes(Path());
  SDebuggerSettings big;
  // 2000 names of 100 characters come to some 200000 bytes, far above the limit of 4096 set below,
  // so the write breaks off part way.
  big.watchNames.assign(2000, std::string(100, 'w'));
  {
    CFileSizeLimit limit(4096);
    // Without a working limit the save would succeed and the test would say nothing about
    // failures.
    ASSERT_TRUE(limit.IsActive());
    EXPECT_FALSE(SaveDebuggerSettings(Path(), big));
  }
  EXPECT_EQ(ReadFileBytes(Path()), old);
  // Nothing else is left in the folder.
  size_t files = 0;
  // Counts the entries: the one expected is Settings.cfg itself, so a leftover temporary file
  // would make it two.
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(m_folder.Path()))
    ++files;
  EXPECT_EQ(files, 1u);
  // The folder is not made by saving.
  EXPECT_FALSE(SaveDebuggerSettings(m_folder.Path() + "/Config/Settings.cfg", Changed()));
  EXPECT_FALSE(std::filesystem::exists(m_folder.Path() + "/Config"));
}

} // namespace
