//===- NetFileTest.cpp - The net file layer without a document ------------===//
//
// Expected file bytes are built from the file layout and the record tables
// with ByteBuilder, independently of the writer under test.
//
//===----------------------------------------------------------------------===//

#include "document/NetFile.h"

#include "core/Encryption.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file in binary mode, so no byte is translated. A file that cannot be opened
// gives an empty vector, not an exception.
Bytes ReadBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held before.
void WriteBytes(const std::filesystem::path &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

/// A temporary folder, the process-wide state a net file read changes, and
/// the default password, all put back after each test.
class NetFileTest : public ::testing::Test {
protected:
  // The process id and the test's name keep tests that run at the same time out of each other's
  // folders, and a folder left under the same name is removed first. The default password is
  // cleared rather than saved, because a read tries it before asking and one left set would change
  // the outcome of the password tests.
  NetFileTest() {
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_netfile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_weights = g_weightRandomization;
    m_thresholds = g_thresholdRandomization;
    m_version = GetFileVersion();
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }
  // Runs after a failed assertion too, so the next test does not inherit the randomization
  // settings or file version of a net read here.
  ~NetFileTest() override {
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    SetFileVersion(m_version);
    CEncryption::GetInstance()->RemoveDefaultPassword();
    std::filesystem::remove_all(m_folder);
  }

  std::string Path(const std::string &name) const { return (m_folder / name).string(); }

  /// A small net: two neurons, a link, a name and a comment.
  static void Fill(CNeuronNet &net) {
    CNetBuilder b(net);
    CNeuron *in = b.Neuron(NT_INPUT, "in", CPoint(100, 200));
    in->m_locked = true; // as every input neuron is after loading
    CNeuron *out = b.Neuron(NT_OUTPUT, "out", CPoint(400, 200));
    b.Link(in, out, 0.625);
    net.m_name = "small";
    net.m_comment = "a comment";
  }

  // The parameters stand in the order in which the file stores them after the net's record.
  static CGrid Grid(int32_t spacing, bool shown, bool snap) {
    CGrid grid;
    grid.m_spacing = spacing;
    grid.m_shown = shown;
    grid.m_snapOn = snap;
    return grid;
  }

  /// The bytes a storing archive writes for \p net's record.
  static Bytes RecordOf(CNeuronNet &net) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    net.Serialize(ar);
    // Closing flushes the archive's buffer into the memory file; read before that, the data could
    // lack its end.
    ar.Close();
    return file.GetData();
  }

  std::filesystem::path m_folder;
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  int32_t m_version = 0;
};

// Checks what surrounds the record, not the record itself, which comes from the net's own
// Serialize on both sides.
TEST_F(NetFileTest, PlainFileIsMarkerRecordAndGrid) {
  CNeuronNet net;
  Fill(net);
  ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, Grid(45, false, true), {}), ENetFileResult::ok);
  ByteBuilder expected;
  // The grid of 45, hidden, with snap on, ends the file as a 32-bit 45 and the bytes 0 and 1. As
  // the two flags differ, writing them in the wrong order would show.
  expected.U32(0x5AA5A55A).Append(RecordOf(net)).I32(45).U8(0).U8(1);
  EXPECT_EQ(ReadBytes(Path("a.kvn")), expected.Get());
}

// Writes a net, reads it back and writes the result again. Equal files mean that nothing stored
// was lost in reading, and for the encrypted case also that the same contents and password give
// the same bytes each time.
TEST_F(NetFileTest, PlainAndEncryptedFilesRoundTripByteForByte) {
  for (const SNetFileEncryption &encryption :
       {SNetFileEncryption{}, SNetFileEncryption{true, "secret"}}) {
    SCOPED_TRACE(encryption.encrypted ? "encrypted" : "plain");
    CNeuronNet net;
    Fill(net);
    ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, Grid(30, true, false), encryption),
              ENetFileResult::ok);
    const Bytes first = ReadBytes(Path("a.kvn"));
    // The first byte alone tells the two kinds of file apart.
    EXPECT_EQ(first[0], encryption.encrypted ? 0xA5 : 0x5A);

    SNetFilePasswordSource source;
    source.ask = [&] { return std::optional<SPasswordEntry>({encryption.password, false}); };
    SNetFileContents contents;
    ASSERT_EQ(ReadNetFile(Path("a.kvn"), source, contents), ENetFileResult::ok);
    EXPECT_EQ(contents.encryption.encrypted, encryption.encrypted);
    EXPECT_EQ(contents.encryption.password, encryption.password);
    EXPECT_EQ(contents.version, kCurrentFileVersion);
    ASSERT_TRUE(contents.hasGrid);
    EXPECT_EQ(contents.grid.m_spacing, 30);
    EXPECT_TRUE(contents.grid.m_shown);
    EXPECT_FALSE(contents.grid.m_snapOn);
    ASSERT_EQ(contents.net->GetNeurons().size(), 2u);
    EXPECT_EQ(contents.net->m_name, "small");

    // Uses the grid and encryption that were read, not the originals, so an error in either would
    // change the second file.
    ASSERT_EQ(WriteNetFile(Path("b.kvn"), *contents.net, contents.grid, contents.encryption),
              ENetFileResult::ok);
    EXPECT_EQ(ReadBytes(Path("b.kvn")), first);
  }
}

TEST_F(NetFileTest, WrongOrMissingPasswordIsRefusedAndChangesNothing) {
  CNeuronNet net;
  Fill(net);
  ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, CGrid(), {true, "right"}), ENetFileResult::ok);
  // A recognisable setting that a completed read could replace; finding the range of 0.5 still
  // there at the end shows that the refused reads left the process-wide state alone.
  g_weightRandomization = CRandomizeDefinition(RM_RANDOM, 0.5, 0.25);

  SNetFileContents contents;
  SNetFilePasswordSource never; // the shared library never asks
  // With no ask function and no default password there is nothing to try, which counts as
  // cancelled and not as a wrong password.
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), never, contents), ENetFileResult::cancelled);
  SNetFilePasswordSource wrong;
  int asked = 0;
  wrong.ask = [&] {
    ++asked;
    return std::optional<SPasswordEntry>({"wrong", false});
  };
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), wrong, contents), ENetFileResult::wrongPassword);
  // One read asks once; another attempt after a wrong password is up to the caller.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(contents.net);
  EXPECT_EQ(g_weightRandomization.m_range, 0.5);
}

TEST_F(NetFileTest, DefaultPasswordIsTriedFirstAndAnEntryCanBecomeTheDefault) {
  CNeuronNet net;
  Fill(net);
  ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, CGrid(), {true, "right"}), ENetFileResult::ok);
  CEncryption::GetInstance()->SetDefaultPassword("right");
  SNetFilePasswordSource source;
  // Reaching this function at all fails the test, since the default password already opens the
  // file.
  source.ask = [] {
    ADD_FAILURE() << "asked although the default password fits";
    return std::optional<SPasswordEntry>();
  };
  SNetFileContents contents;
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), source, contents), ENetFileResult::ok);
  // The password that fitted is handed back even though nobody typed it, so a caller can save the
  // net again under the same one.
  EXPECT_EQ(contents.encryption.password, "right");

  // A wrong entry ticked as default still becomes the default.
  CEncryption::GetInstance()->SetDefaultPassword("other");
  // The default is now "other", which does not open the file, so this time the read does get as
  // far as asking. The true in the entry is the tick that makes it the default.
  source.ask = [] { return std::optional<SPasswordEntry>({"typo", true}); };
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), source, contents), ENetFileResult::wrongPassword);
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "typo");
}

TEST_F(NetFileTest, OverlongPasswordWritesNothing) {
  CNeuronNet net;
  Fill(net);
  // An existing file makes the order visible: if the password were checked only after opening for
  // writing, these three bytes would be gone.
  WriteBytes(Path("a.kvn"), {1, 2, 3});
  EXPECT_EQ(WriteNetFile(Path("a.kvn"), net, CGrid(), {true, std::string(33, 'x')}),
            ENetFileResult::invalidPassword);
  EXPECT_EQ(ReadBytes(Path("a.kvn")), (Bytes{1, 2, 3}));
}

TEST_F(NetFileTest, MissingFileCannotBeOpened) {
  SNetFileContents contents;
  // The empty source has no ask function either, yet the result is cannotOpen and not cancelled:
  // the file has to open before a password matters.
  EXPECT_EQ(ReadNetFile(Path("none.kvn"), {}, contents), ENetFileResult::cannotOpen);
}

} // namespace
