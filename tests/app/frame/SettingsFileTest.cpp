// The settings file: files of older versions read group by group, the
// conversions and clamps, the program folder's copy, the recovery of a
// damaged file and the safe save.

#include "tests/app/AppTestSupport.h"

#include "app/common/AppSettings.h"
#include "app/common/Hints.h"
#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "document/undo/CmdManager.h"
#include "core/NeuronNet.h"
#include "lessons/NetCSV.h"
#include "scripting/StringHistory.h"
#include "support/FileSizeLimit.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

// Settings live in two places: process-wide globals and the fields of the app object in the
// fixture. The tests put the bytes of a settings file on disk, call LoadSettings and compare both
// places with what the file held. Since the globals outlive a test, they are reset before and
// after each one.
class SettingsFileTest : public ::testing::Test {
protected:
  void SetUp() override { ResetSettingsGlobals(); }
  // GoogleTest runs this even when an ASSERT has ended the test body early, so changed globals are
  // reset then too.
  void TearDown() override { ResetSettingsGlobals(); }

  /// Loads a file of \p version built from \p values; returns the result.
  bool LoadFixture(int version, const SFixtureValues &values = {}) {
    WriteFileBytes(folders.UserFile(), BuildSettingsFile(version, values));
    return folders.app.LoadSettings();
  }

  // GoogleTest builds a new fixture for each test, so app fields start afresh per test, but not
  // per round of a loop inside one.
  SAppFolders folders;
};

TEST_F(SettingsFileTest, Version10ReadsItsGroupsAndLeavesTheRestBuiltIn) {
  SFixtureValues values;
  ASSERT_TRUE(LoadFixture(10, values));
  CKelvanorApp &app = folders.app;
  EXPECT_EQ(app.m_serverAddressFallback.m_ipAddress, "10.0.0.7");
  EXPECT_EQ(app.m_serverAddressFallback.m_port, 3000);
  EXPECT_EQ(app.m_serverAddressFallback.m_name, "Unnamed");
  EXPECT_EQ(app.m_priorityIndex, 3);
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 12);
  EXPECT_EQ(g_netExportColumns.m_flags, 0x55u);
  // Fractions such as -0.125 and 0.375 are sums of powers of two, exact as float and as double, so
  // comparing with == is sound here.
  EXPECT_EQ(g_linkAutoSelectLow.load(), -0.125);
  EXPECT_EQ(g_linkAutoSelectHigh.load(), 0.375);
  // Later groups keep their built-in values; no toolbar docking follows.
  EXPECT_EQ(GetRecentScripts().GetCount(), 0);
  EXPECT_FALSE(app.IsToolbarDockingDue());
  EXPECT_EQ(g_activationDecimals.load(), 7);
  EXPECT_EQ(app.m_netErrorViewerRect, CRect());
}

TEST_F(SettingsFileTest, Version22ConvertsItsFloatsWithoutLoss) {
  SFixtureValues values;
  values.neuronLow = 0.1f; // not exact as a double: the float's value must survive
  values.linkHigh = 0.3f;
  ASSERT_TRUE(LoadFixture(22, values));
  // The expected value is the widened float, about 0.1000000015. Comparing with the double literal
  // 0.1 would fail although nothing was lost.
  EXPECT_EQ(g_neuronAutoSelectLow.load(), double(0.1f));
  EXPECT_EQ(g_neuronAutoSelectHigh.load(), 0.75);
  EXPECT_EQ(g_linkSegmentLength.load(), 33.5);
  EXPECT_EQ(g_quickActivation.load(), 0.125);
  EXPECT_EQ(g_linkAutoSelectLow.load(), -0.125);
  EXPECT_EQ(g_linkAutoSelectHigh.load(), double(0.3f));
  // Rectangles of versions 17 to 24: the lesson editor's is kept from 19
  // on, the net error viewer's only from 25 on; the spare one from 22.
  EXPECT_EQ(folders.app.m_lessonEditorRect, CRect(10, 20, 310, 220));
  EXPECT_EQ(folders.app.m_netErrorViewerRect, CRect());
  EXPECT_EQ(folders.app.m_spareRect, CRect(10, 20, 310, 220));
  EXPECT_TRUE(folders.app.IsToolbarDockingDue());
  EXPECT_EQ(GetRecentScripts().GetAt(0), "/scripts/run.as");
  EXPECT_EQ(GetRecentScripts().m_current, 0);
}

TEST_F(SettingsFileTest, Version33And34ReadTheRecentScriptListAndClampPrecision) {
  for (int version : {33, 34}) {
    SCOPED_TRACE(version);
    // SetUp runs once per test, not per round. Without this reset, values loaded for version 33
    // could satisfy the checks for 34.
    ResetSettingsGlobals();
    SFixtureValues values;
    values.rects[0] = CRect(-50, 10, 250, 110); // net error viewer
    values.rects[2] = CRect(0, 0, 3000, 100);   // pattern error viewer
    values.hintFlags = {1, 0, 1};               // fewer than 15 stored
    ASSERT_TRUE(LoadFixture(version, values));
    EXPECT_EQ(GetRecentScripts().GetAt(0), "/scripts/run.as");
    EXPECT_EQ(GetRecentScripts().GetInfoAt(0), "run.as");
    EXPECT_FALSE(folders.app.IsToolbarDockingDue());
    EXPECT_EQ(g_activationDecimals.load(), 17); // stored 40
    EXPECT_EQ(g_weightDecimals.load(), 5);
    // The rectangle is moved, not cut: left goes from -50 to 0 and right from 250 to 300, so the
    // width of 300 stays, as do top and bottom.
    EXPECT_EQ(folders.app.m_netErrorViewerRect, CRect(0, 10, 300, 110));
    // The stored rectangle, 3000 wide, is neither moved nor shortened: the default rectangle takes
    // its place.
    EXPECT_EQ(folders.app.m_patternErrorViewerRect, CRect());
    EXPECT_EQ(folders.app.m_multithreadingRect, CRect(10, 20, 310, 220));
    std::vector<uint8_t> flags = GetDontShowAgainFlags();
    // This has to be an ASSERT, because the lines below index up to 14 and would read past the end
    // of a shorter vector. Only three flags were stored; the list still comes back with 15, the
    // last one 0.
    ASSERT_EQ(flags.size(), 15u);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[14], 0);
  }
}

TEST_F(SettingsFileTest, Version35FileWritesBackByteIdentical) {
  SFixtureValues values;
  values.thinkWait = 50;
  // A byte-identical result needs values that loading leaves alone. A stored 40 would be clamped
  // to 17 and saved as 17, so the files would differ.
  values.activationDecimals = 9;
  std::vector<uint8_t> fixture = BuildSettingsFile(35, values);
  WriteFileBytes(folders.UserFile(), fixture);
  ASSERT_TRUE(folders.app.LoadSettings());
  EXPECT_EQ(g_thinkWaitTime.load(), 50u);
  EXPECT_EQ(CCodeGenCpp::GetInstance().GetOutputPath(), "");
  EXPECT_EQ(CCodeGenC::GetInstance().GetOutputPath(), "/out/c");
  ASSERT_TRUE(folders.app.SaveSettings());
  EXPECT_EQ(ReadFileBytes(folders.UserFile()), fixture);
}

TEST_F(SettingsFileTest, WriteReadWriteIsByteIdentical) {
  // 0.3 has no exact float form. A detour through float on saving or loading would return about
  // 0.3000000119 and fail the exact comparison below.
  g_quickActivation = 0.3;
  g_linkAutoSelectInside = false;
  folders.app.m_traceWindowRect = CRect(5, 6, 700, 500);
  folders.app.m_startupScriptPath = "/home/user/start.as";
  SetHintSuppressed(HINT_RANDOMIZATION_REQUEST, true);
  ASSERT_TRUE(folders.app.SaveSettings());
  std::vector<uint8_t> first = ReadFileBytes(folders.UserFile());
  // Clearing the globals and loading through a second app object ensures that the values checked
  // below come from the copied file, not from memory left by the first save.
  ResetSettingsGlobals();
  SAppFolders other;
  std::filesystem::copy_file(folders.UserFile(), other.UserFile());
  ASSERT_TRUE(other.app.LoadSettings());
  EXPECT_EQ(g_quickActivation.load(), 0.3);
  EXPECT_FALSE(ShouldShowHint(HINT_RANDOMIZATION_REQUEST));
  EXPECT_EQ(other.app.m_traceWindowRect, CRect(5, 6, 700, 500));
  EXPECT_EQ(other.app.m_startupScriptPath, "/home/user/start.as");
  ASSERT_TRUE(other.app.SaveSettings());
  EXPECT_EQ(ReadFileBytes(other.UserFile()), first);
  g_linkAutoSelectInside = true;
}

TEST_F(SettingsFileTest, TruncatedFileResetsThePriorityAndIsRewrittenComplete) {
  SFixtureValues values;
  values.priority = 4;
  values.thinkWait = 20;
  std::vector<uint8_t> full = BuildSettingsFile(35, values);
  // One cut loses just the last byte, the other half of the file.
  for (size_t cut : {full.size() - 1, full.size() / 2}) {
    SCOPED_TRACE(cut);
    ResetSettingsGlobals();
    WriteFileBytes(folders.UserFile(), std::vector<uint8_t>(full.begin(), full.begin() + long(cut)));
    // Set to the same 4 that the file holds, so the 1 expected below can come from neither the
    // file nor the previous round, only from the failed load.
    folders.app.m_priorityIndex = 4;
    // The failed load also rewrites the file. Nothing here writes it again before the second load,
    // which returns true.
    EXPECT_FALSE(folders.app.LoadSettings());
    EXPECT_EQ(folders.app.m_priorityIndex, 1);
    EXPECT_EQ(g_thinkWaitTime.load(), 20u); // read before the end: kept
    // The rewritten file is complete: it reads to its end.
    EXPECT_TRUE(folders.app.LoadSettings());
    EXPECT_EQ(g_thinkWaitTime.load(), 20u);
  }
}

TEST_F(SettingsFileTest, ForeignFileIsRecoveredWithoutACrash) {
  WriteFileBytes(folders.UserFile(), {0x23, 0, 0, 0, 0xFF, 0xFF, 0x01, 0x00, 0x05, 0x00, 'X', 'x'});
  // Damage of this kind is reported by the return value, not by an exception. The first call
  // leaves a readable file behind, which is why the second succeeds.
  EXPECT_FALSE(folders.app.LoadSettings());
  EXPECT_TRUE(folders.app.LoadSettings());
}

TEST_F(SettingsFileTest, ShortElementArrayLeavesTheFileAlone) {
  // A count of 2 objects: not an archive error, so the reader throws and
  // nothing is rewritten.
  std::vector<uint8_t> bytes = BuildSettingsFile(35, {});
  // Only this byte of an otherwise valid file changes, so the exception below comes from the count
  // alone.
  bytes[4] = 2;
  WriteFileBytes(folders.UserFile(), bytes);
  EXPECT_THROW(folders.app.LoadSettings(), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(folders.UserFile()), bytes);
}

TEST_F(SettingsFileTest, ProgramFolderCopyIsReadAndBecomesTheUsersFile) {
  SFixtureValues values;
  values.undoSize = 7;
  values.activationDecimals = 9; // in range, so the copy is written back unchanged
  WriteFileBytes(folders.ProgramFile(), BuildSettingsFile(35, values));
  // A user's file already present would leave open which of the two files was loaded.
  ASSERT_FALSE(std::filesystem::exists(folders.UserFile()));
  ASSERT_TRUE(folders.app.LoadSettings());
  EXPECT_EQ(GetCmdManager().GetMaxSize(), 7);
  ASSERT_TRUE(std::filesystem::exists(folders.UserFile()));
  EXPECT_EQ(ReadFileBytes(folders.UserFile()), ReadFileBytes(folders.ProgramFile()));
}

TEST_F(SettingsFileTest, NoFileKeepsTheBuiltInValues) {
  g_quickActivation = 0.5;
  // False also stands for a missing file. Unlike after a damaged file, none is written, as the
  // last check of this test shows.
  EXPECT_FALSE(folders.app.LoadSettings());
  EXPECT_EQ(g_quickActivation.load(), 0.5);
  // The shotgun's built-in values.
  const SShotgunSettings shotgun;
  EXPECT_EQ(shotgun.percentageRange, 1.0);
  EXPECT_EQ(shotgun.absoluteRange, 0.1);
  EXPECT_EQ(shotgun.percentageSigma, 1.0);
  EXPECT_EQ(shotgun.absoluteSigma, 0.1);
  EXPECT_EQ(shotgun.percentageMean, 0.0);
  EXPECT_EQ(shotgun.type, 0);
  EXPECT_FALSE(std::filesystem::exists(folders.UserFile()));
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile) {
  ASSERT_TRUE(folders.app.SaveSettings());
  std::vector<uint8_t> good = ReadFileBytes(folders.UserFile());
  // The good file must be larger than the 64-byte limit set below, or the second save would fit
  // and not fail.
  ASSERT_GT(good.size(), 100u);
  // Changes the content to be saved, so a save that got through would show up in the byte
  // comparison.
  g_quickActivation = 0.9;
  {
    // The limit lasts only for this block, so the checks after it run without it.
    CFileSizeLimit limit(64);
    ASSERT_TRUE(limit.IsActive());
    EXPECT_FALSE(folders.app.SaveSettings());
  }
  EXPECT_EQ(ReadFileBytes(folders.UserFile()), good);
  // Any leftover from the failed save, such as a partly written file under another name, would
  // fail here.
  for (const auto &entry : std::filesystem::directory_iterator(folders.app.m_userDataFolder + "/Config"))
    EXPECT_EQ(entry.path().filename(), "Settings.cfg");
}

TEST_F(SettingsFileTest, LoadingSetsTheFoldersAndFlagsFirst) {
  folders.app.m_workingFolder = "/work/here";
  SetHintSuppressed(HINT_UNDO_DISABLED, true);
  g_netExportColumns.m_flags = 3;
  // There is no file to read, so the load returns false, yet the values below have changed: they
  // are set before the file is looked for. Values prepared beforehand, such as the suppressed hint
  // and the column flags of 3, are therefore replaced even by a load that fails.
  EXPECT_FALSE(folders.app.LoadSettings());
  EXPECT_EQ(GetRemoteScriptFolder(), "/work/here");
  EXPECT_EQ(CCodeGenC::GetInstance().GetOutputPath(), "/work/here");
  EXPECT_EQ(CCodeGenCpp::GetInstance().GetOutputPath(), "/work/here");
  EXPECT_TRUE(ShouldShowHint(HINT_UNDO_DISABLED));
  EXPECT_EQ(g_netExportColumns.m_flags, kNetExportAllColumns);
}

} // namespace
