//===- NetFileTest.cpp - The net file layer without a document ------------===//
//
// Expected file bytes are built from the file layout and the record tables
// with ByteBuilder, independently of the writer under test.
//
//===----------------------------------------------------------------------===//

#include "document/io/NetFile.h"

#include "core/Encryption.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ByteBuilder.h"
#include "support/FileBytes.h"
#include "support/MemoryFolder.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// A temporary folder, the process-wide state a net file read changes, and
/// the default password, all put back after each test.
class NetFileTest : public ::testing::Test {
protected:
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
    ar.Close();
    return file.GetData();
  }

  std::filesystem::path m_folder;
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  int32_t m_version = 0;
};

TEST_F(NetFileTest, PlainFileIsMarkerRecordAndGrid) {
  CNeuronNet net;
  Fill(net);
  ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, Grid(45, false, true), {}), ENetFileResult::ok);
  ByteBuilder expected;
  expected.U32(0x5AA5A55A).Append(RecordOf(net)).I32(45).U8(0).U8(1);
  EXPECT_EQ(ReadFileBytes(Path("a.kvn")), expected.Get());
}

TEST_F(NetFileTest, PlainAndEncryptedFilesRoundTripByteForByte) {
  for (const SNetFileEncryption &encryption :
       {SNetFileEncryption{}, SNetFileEncryption{true, "secret"}}) {
    SCOPED_TRACE(encryption.encrypted ? "encrypted" : "plain");
    CNeuronNet net;
    Fill(net);
    ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, Grid(30, true, false), encryption),
              ENetFileResult::ok);
    const Bytes first = ReadFileBytes(Path("a.kvn"));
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

    ASSERT_EQ(WriteNetFile(Path("b.kvn"), *contents.net, contents.grid, contents.encryption),
              ENetFileResult::ok);
    EXPECT_EQ(ReadFileBytes(Path("b.kvn")), first);
  }
}

TEST_F(NetFileTest, WrongOrMissingPasswordIsRefusedAndChangesNothing) {
  CNeuronNet net;
  Fill(net);
  ASSERT_EQ(WriteNetFile(Path("a.kvn"), net, CGrid(), {true, "right"}), ENetFileResult::ok);
  g_weightRandomization = CRandomizeDefinition(RM_RANDOM, 0.5, 0.25);

  SNetFileContents contents;
  SNetFilePasswordSource never; // the shared library never asks
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), never, contents), ENetFileResult::cancelled);
  SNetFilePasswordSource wrong;
  int asked = 0;
  wrong.ask = [&] {
    ++asked;
    return std::optional<SPasswordEntry>({"wrong", false});
  };
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), wrong, contents), ENetFileResult::wrongPassword);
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
  source.ask = [] {
    ADD_FAILURE() << "asked although the default password fits";
    return std::optional<SPasswordEntry>();
  };
  SNetFileContents contents;
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), source, contents), ENetFileResult::ok);
  EXPECT_EQ(contents.encryption.password, "right");

  // A wrong entry ticked as default still becomes the default.
  CEncryption::GetInstance()->SetDefaultPassword("other");
  source.ask = [] { return std::optional<SPasswordEntry>({"typo", true}); };
  EXPECT_EQ(ReadNetFile(Path("a.kvn"), source, contents), ENetFileResult::wrongPassword);
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "typo");
}

TEST_F(NetFileTest, OverlongPasswordWritesNothing) {
  CNeuronNet net;
  Fill(net);
  WriteFileBytes(Path("a.kvn"), {1, 2, 3});
  EXPECT_EQ(WriteNetFile(Path("a.kvn"), net, CGrid(), {true, std::string(33, 'x')}),
            ENetFileResult::invalidPassword);
  EXPECT_EQ(ReadFileBytes(Path("a.kvn")), (Bytes{1, 2, 3}));
}

TEST_F(NetFileTest, WhatNoEarlyFileCanBeIsRefused) {
  CNeuronNet net;
  Fill(net);
  Bytes early = RecordOf(net);
  const Bytes grid = ByteBuilder().I32(30).U8(1).U8(0).Get();
  early.insert(early.end(), grid.begin(), grid.end());
  struct SCase {
    const char *what;
    Bytes bytes;
    uint64_t sparseSize; ///< grown to this size with zeros when not 0
  };
  Bytes trailing = early;
  trailing.push_back(0);
  const SCase cases[] = {
      {"4 KB of zeros", Bytes(4096, 0), 0},
      {"2 GB of zeros, sparse", Bytes(1, 0), uint64_t(2) << 30},
      {"bytes after the record and the grid", trailing, 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path("zeros.kvn"), c.bytes);
    if (c.sparseSize)
      std::filesystem::resize_file(Path("zeros.kvn"), c.sparseSize);
    SNetFileContents contents;
    EXPECT_EQ(ReadNetFile(Path("zeros.kvn"), {}, contents), ENetFileResult::damaged);
    EXPECT_EQ(contents.net, nullptr);
    EXPECT_EQ(ClassifyNetFileDamage(Path("zeros.kvn"), contents.version),
              c.bytes[0] == 0 ? ENetFileDamage::notNetFile : ENetFileDamage::damaged);
  }
  // The same record without the byte after it reads, as does a file with a
  // marker in front of it.
  WriteFileBytes(Path("early.kvn"), early);
  SNetFileContents contents;
  ASSERT_EQ(ReadNetFile(Path("early.kvn"), {}, contents), ENetFileResult::ok);
  EXPECT_EQ(contents.net->GetNeurons().size(), 2u);
  EXPECT_EQ(contents.grid.m_spacing, 30);
}

TEST_F(NetFileTest, MissingFileCannotBeOpened) {
  SNetFileContents contents;
  EXPECT_EQ(ReadNetFile(Path("none.kvn"), {}, contents), ENetFileResult::cannotOpen);
}

//===----------------------------------------------------------------------===//
// Killed saves
//===----------------------------------------------------------------------===//

/// A layered net of \p width x \p layers neurons, fully linked between
/// neighbouring layers.
void FillLarge(CNeuronNet &net, int width, int layers) {
  CNetBuilder b(net);
  std::vector<CNeuron *> previous;
  for (int layer = 0; layer < layers; ++layer) {
    std::vector<CNeuron *> current;
    for (int i = 0; i < width; ++i) {
      CNeuron *neuron = b.Neuron(layer == 0 ? NT_INPUT : NT_HIDDEN, "n",
                                 CPoint(100 + 50 * layer, 100 + 20 * i));
      neuron->m_locked = layer == 0;
      for (CNeuron *source : previous)
        b.Link(source, neuron, 0.001 * i);
      current.push_back(neuron);
    }
    previous = std::move(current);
  }
}

TEST_F(NetFileTest, KilledSaveLeavesTheOldOrTheNewFileWhole) {
  CNeuronNet small;
  Fill(small);
  CNeuronNet large;
  FillLarge(large, 20, 4);
  // A save's flush to a disk would make up most of the time a save takes,
  // and a kill waits for it.
  const CMemoryFolder folder(m_folder.filename().string(), m_folder);
  const std::string target = folder / "net.kvn";

  // The two files the target may hold.
  ASSERT_EQ(WriteNetFile(target, large, CGrid(), {true, "pw"}), ENetFileResult::ok);
  const Bytes newBytes = ReadFileBytes(target);
  ASSERT_EQ(WriteNetFile(target, small, CGrid(), {}), ENetFileResult::ok);
  const Bytes oldBytes = ReadFileBytes(target);

  // A save in a child process, killed with SIGKILL \p killAfter
  // microseconds after it has begun (never: it runs to its end). Returns the
  // microseconds from its beginning to its end, -1 on failure.
  auto saveInChild = [&](std::optional<long> killAfter) -> long {
    int ready[2];
    if (::pipe(ready) != 0)
      return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      const char go = 1;
      const bool told = ::write(ready[1], &go, 1) == 1;
      const bool saved = WriteNetFile(target, large, CGrid(), {true, "pw"}) == ENetFileResult::ok;
      ::_exit(told && saved ? 0 : 1);
    }
    ::close(ready[1]);
    char go = 0;
    const bool began = child > 0 && ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
    if (child < 0)
      return -1;
    const auto start = std::chrono::steady_clock::now();
    if (killAfter) {
      ::usleep(useconds_t(*killAfter));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !began)
      return -1;
    return long(std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count());
  };
  // Kills land anywhere in a save as long as it takes in this process; a
  // child, slowed down by copying the pages it writes to, often takes longer.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(WriteNetFile(folder / "timing.kvn", large, CGrid(), {true, "pw"}),
            ENetFileResult::ok);
  const long saveMicros = long(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count());
  ASSERT_GE(saveInChild(std::nullopt), 0);
  ASSERT_EQ(ReadFileBytes(target), newBytes);

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, std::max<long>(1, saveMicros * 3));
  int sawOld = 0;
  int sawNew = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    if (ReadFileBytes(target) != oldBytes)
      WriteFileBytes(target, oldBytes);
    ASSERT_GE(saveInChild(delay(random)), 0);

    const Bytes now = ReadFileBytes(target);
    if (now == oldBytes) {
      ++sawOld;
      continue;
    }
    ASSERT_EQ(now, newBytes) << "the file is neither the old nor the new net";
    ++sawNew;
  }
  // The file that a killed save left reads back as the net it holds.
  SNetFileContents contents;
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  ASSERT_EQ(ReadNetFile(target, {}, contents), ENetFileResult::ok);
  EXPECT_TRUE(contents.net->GetNeurons().size() == 2 || contents.net->GetNeurons().size() == 80);
  EXPECT_GT(sawOld, 0);
  RecordProperty("save_micros", int(saveMicros));
  RecordProperty("kept_old", sawOld);
  RecordProperty("became_new", sawNew);
}

} // namespace
