//===- NetStockTest.cpp - The net stock and its stock file ----------------===//
//
// Expected stock file bytes are built here from the file's table with
// ByteBuilder, independently of CNetStock's writer.
//
//===----------------------------------------------------------------------===//

#include "core/GraphObj.h"
#include "core/Link.h"
#include "core/NetStock.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/NetBuilder.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

/// A fresh folder for the files of one test, with the process-wide state that
/// reading nets changes kept from leaking into other tests.
class NetStock : public ::testing::Test {
protected:
  // Saves the settings before changing them, so that TearDown can put them back. The randomisation
  // values set here are the ones AddEmptyNetRecord writes out, so both places must change
  // together.
  void SetUp() override {
    m_weights = g_weightRandomization;
    m_thresholds = g_thresholdRandomization;
    m_version = GetFileVersion();
    SetFileVersion(kCurrentFileVersion);
    g_weightRandomization = CRandomizeDefinition(RM_RANDOM, 0.25, -0.5);
    g_thresholdRandomization = CRandomizeDefinition(RM_GAUSS, 0.125, 1.5);
    std::string pattern = (fs::path(testing::TempDir()) / "kv_stock_XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable string
    // and is taken as the folder only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner full rights again so that the folder can be removed. The error_code
    // overloads keep a failed cleanup from throwing, and the settings below are still restored.
    fs::permissions(m_dir, fs::perms::owner_all, ignored);
    fs::remove_all(m_dir, ignored);
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    SetFileVersion(m_version);
  }

  std::string PathOf(const std::string &name) const { return (m_dir / name).string(); }

  static void WriteBytes(const std::string &path, const Bytes &bytes) {
    // The stream closes when the function returns, so the bytes are in the file before a test
    // loads it. Truncation lets a loop reuse one path without leftovers from a longer file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  static Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes raw, without skipping white space. A file that cannot
    // be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  /// The record of an empty net named \p name with \p comment, as the net
  /// record's table gives it, with the fixture's randomisation settings.
  static void AddEmptyNetRecord(ByteBuilder &b, const std::string &name,
                                const std::string &comment) {
    b.Count(0).Count(0).I32(0).U32(0).I32(0).Str(name).Str(comment).Count(0);
    // The weight settings come before the threshold settings, each as mode, range and offset.
    b.U8(RM_RANDOM).F64(0.25).F64(-0.5);
    b.U8(RM_GAUSS).F64(0.125).F64(1.5);
    b.Count(0);
  }

  /// The stock file of two empty nets "A" ("first") and "B" ("second").
  static Bytes TwoNetFile(int32_t version = 1) {
    ByteBuilder b;
    b.I32(version).Count(2);
    // The class name and version are written only with the first object of the class. A later net
    // refers back to them by index.
    b.NewClass("CNeuronNet", unsigned(kCurrentFileVersion));
    AddEmptyNetRecord(b, "A", "first");
    b.ClassRef(1); // class index 1; the first net took index 2
    AddEmptyNetRecord(b, "B", "second");
    return b.Get();
  }

  /// Fills \p stock with two nets "old 0" and "old 1" and clears its
  /// modified flag through a save.
  void FillOld(CNetStock &stock) {
    // One source net serves both entries and may go out of scope afterwards, since AddNet stores
    // copies.
    CNeuronNet net;
    CNetBuilder build(net);
    build.Neuron(NT_INPUT, "x");
    stock.AddNet(&net, "old 0", "doc 0");
    stock.AddNet(&net, "old 1", "doc 1");
    // Leaves old.kvs in the test folder, which the failed-save test later uses as the previous
    // file.
    ASSERT_TRUE(stock.SaveToFile(PathOf("old.kvs")));
  }

  // Checks the two entries made by FillOld, including their content, but not the modified flag,
  // because callers expect different states of it.
  static void ExpectOld(CNetStock &stock) {
    ASSERT_EQ(stock.GetCount(), 2);
    ASSERT_NE(stock.GetNet(0), nullptr);
    ASSERT_NE(stock.GetNet(1), nullptr);
    EXPECT_EQ(stock.GetNet(0)->m_name, "old 0");
    EXPECT_EQ(stock.GetNet(1)->m_comment, "doc 1");
    EXPECT_EQ(stock.GetNet(1)->GetNeurons().size(), 1u);
  }

  fs::path m_dir;
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  int32_t m_version = 0;
};

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(NetStock, AddNetAppendsIndependentNamedCopies) {
  CNetStock stock;
  EXPECT_FALSE(stock.IsModified());
  EXPECT_EQ(stock.AddNet(nullptr, "none", ""), -1);
  EXPECT_EQ(stock.GetCount(), 0);
  EXPECT_FALSE(stock.IsModified());

  CNeuronNet net;
  // Name and comment differ from the arguments of AddNet below, so the checks show which of the
  // two ends up in the entry. The display flags and the net error have no argument and must come
  // from the source.
  net.m_name = "source name";
  net.m_comment = "source comment";
  net.m_displayFlags = CNeuronNet::kShowLinks;
  CNetBuilder build(net);
  CNeuron *in = build.Neuron(NT_INPUT, "in");
  CNeuron *out = build.Neuron(NT_OUTPUT, "out");
  build.Link(in, out, 0.75);
  net.SetNetError(0.5);

  // The return value is the index of the new entry, so the first call gives 0 and the second 1.
  EXPECT_EQ(stock.AddNet(&net, "first", "doc"), 0);
  EXPECT_TRUE(stock.IsModified());
  EXPECT_EQ(stock.AddNet(&net, "second", ""), 1);
  ASSERT_EQ(stock.GetCount(), 2);

  CNeuronNet *entry = stock.GetNet(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(entry, &net);
  EXPECT_EQ(entry->m_name, "first");
  EXPECT_EQ(entry->m_comment, "doc");
  EXPECT_EQ(entry->m_displayFlags, CNeuronNet::kShowLinks);
  EXPECT_EQ(entry->GetNetError(), 0.5);
  ASSERT_EQ(entry->GetNeurons().size(), 2u);
  ASSERT_EQ(entry->GetLinks().size(), 1u);
  // The copy is deep: the entry has its own neurons. That is why emptying the source further down
  // leaves two neurons in the entry.
  EXPECT_NE(entry->GetNeurons()[0], in);
  EXPECT_EQ(entry->GetLinks()[0]->GetOwnWeight(), 0.75);

  // The source goes on independently.
  net.DeleteContents();
  EXPECT_EQ(entry->GetNeurons().size(), 2u);
  EXPECT_EQ(net.m_name, "source name");
}

TEST_F(NetStock, GetNetOutsideTheSlotsGivesNone) {
  CNetStock stock;
  CNeuronNet net;
  stock.AddNet(&net, "a", "");
  // With one entry only index 0 is valid, so 1 is the first index past the end.
  for (int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(stock.GetNet(index), nullptr);
  }
}

TEST_F(NetStock, ReplaceNetOverwritesOnlyAnExistingSlot) {
  CNetStock stock;
  CNeuronNet net;
  stock.AddNet(&net, "a", "doc a");
  // A save clears the modified flag, so a change of the flag further down can come only from the
  // calls under test.
  ASSERT_TRUE(stock.SaveToFile(PathOf("clean.kvs")));
  ASSERT_FALSE(stock.IsModified());
  CNeuronNet *slot = stock.GetNet(0);

  CNeuronNet other;
  // The temporary builder ends with this statement, while the neuron stays in the net it was added
  // to.
  CNetBuilder(other).Neuron(NT_HIDDEN, "h");
  // The refused calls are one past the end, a negative index, and a valid slot with a null net.
  // None of them may change the entry or set the modified flag.
  struct SCase {
    int index;
    CNeuronNet *net;
  } refused[] = {{1, &other}, {-1, &other}, {0, nullptr}};
  for (const SCase &c : refused) {
    SCOPED_TRACE(c.index);
    EXPECT_FALSE(stock.ReplaceNet(c.index, c.net, "b", "doc b"));
  }
  EXPECT_EQ(stock.GetCount(), 1);
  EXPECT_FALSE(stock.IsModified());
  EXPECT_EQ(stock.GetNet(0)->m_name, "a");

  EXPECT_TRUE(stock.ReplaceNet(0, &other, "b", "doc b"));
  EXPECT_TRUE(stock.IsModified());
  EXPECT_EQ(stock.GetNet(0), slot); // overwritten in place
  // Reads through the pointer fetched before the replacement. Callers holding a net pointer
  // therefore see the new content after ReplaceNet.
  EXPECT_EQ(slot->m_name, "b");
  EXPECT_EQ(slot->m_comment, "doc b");
  ASSERT_EQ(slot->GetNeurons().size(), 1u);
  EXPECT_EQ(slot->GetNeurons()[0]->m_name, "h");
}

TEST_F(NetStock, RemoveNetMovesLaterEntriesDown) {
  CNetStock stock;
  CNeuronNet net;
  for (const char *name : {"a", "b", "c"})
    stock.AddNet(&net, name, "");
  ASSERT_TRUE(stock.SaveToFile(PathOf("clean.kvs")));

  // With three entries, 3 is one past the end. Removing outside the slots does nothing and leaves
  // the stock unmodified.
  stock.RemoveNet(3);
  stock.RemoveNet(-1);
  EXPECT_EQ(stock.GetCount(), 3);
  EXPECT_FALSE(stock.IsModified());

  // Taking b out of a, b, c moves c from index 2 to 1, so an index kept from before a removal may
  // name another net.
  stock.RemoveNet(1);
  ASSERT_EQ(stock.GetCount(), 2);
  EXPECT_EQ(stock.GetNet(0)->m_name, "a");
  EXPECT_EQ(stock.GetNet(1)->m_name, "c");
  EXPECT_TRUE(stock.IsModified());
}

TEST_F(NetStock, ClearMarksModifiedOnlyWhenThereWereEntries) {
  CNetStock stock;
  // Clearing an empty stock changes nothing that would need saving, so the flag stays off.
  stock.Clear();
  EXPECT_FALSE(stock.IsModified());

  CNeuronNet net;
  stock.AddNet(&net, "a", "");
  ASSERT_TRUE(stock.SaveToFile(PathOf("clean.kvs")));
  stock.Clear();
  EXPECT_EQ(stock.GetCount(), 0);
  EXPECT_TRUE(stock.IsModified());
}

//===----------------------------------------------------------------------===//
// Stock file
//===----------------------------------------------------------------------===//

TEST_F(NetStock, EmptyStockFileIsVersionAndZeroCount) {
  CNetStock stock;
  const std::string path = PathOf("empty.kvs");
  ASSERT_TRUE(stock.SaveToFile(path));
  EXPECT_EQ(ReadBytes(path), ByteBuilder().I32(1).Count(0).Get());

  CNetStock loaded;
  CNeuronNet net;
  // Starts the target with an entry and a set flag, so the checks below show that a load replaces
  // the content and clears the flag even when the file holds no nets.
  loaded.AddNet(&net, "gone", "");
  ASSERT_TRUE(loaded.IsModified());
  ASSERT_TRUE(loaded.LoadFromFile(path));
  EXPECT_EQ(loaded.GetCount(), 0);
  EXPECT_FALSE(loaded.IsModified());
}

TEST_F(NetStock, StockFileHasTheTableBytes) {
  CNetStock stock;
  CNeuronNet source;
  // AddNet gives the copies the names "A" and "B", so this text must not turn up in the file.
  source.m_name = "not stored";
  stock.AddNet(&source, "A", "first");
  stock.AddNet(&source, "B", "second");
  const std::string path = PathOf("two.kvs");
  ASSERT_TRUE(stock.SaveToFile(path));
  EXPECT_FALSE(stock.IsModified());
  // Plain archive bytes: a stock file is never encrypted.
  EXPECT_EQ(ReadBytes(path), TwoNetFile());
}

TEST_F(NetStock, AnyVersionWordReadsTheEntries) {
  // The version word does not select a layout: negative, zero and larger values are all followed
  // by the same count and records.
  for (int32_t version : {1, 0, -1, 2, 0x12345678}) {
    SCOPED_TRACE(version);
    const std::string path = PathOf("version.kvs");
    WriteBytes(path, TwoNetFile(version));
    CNetStock stock;
    ASSERT_TRUE(stock.LoadFromFile(path));
    ASSERT_EQ(stock.GetCount(), 2);
    EXPECT_EQ(stock.GetNet(0)->m_name, "A");
    EXPECT_EQ(stock.GetNet(0)->m_comment, "first");
    EXPECT_EQ(stock.GetNet(1)->m_name, "B");
    EXPECT_EQ(stock.GetNet(1)->m_comment, "second");
    EXPECT_FALSE(stock.IsModified());
  }
}

TEST_F(NetStock, NetsRoundTripWithNamesAndDocumentation) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *in = build.Neuron(NT_INPUT, "in", CPoint(100, 100));
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "hidden", CPoint(100, 200));
  CNeuron *out = build.Neuron(NT_OUTPUT, "out", CPoint(100, 300));
  build.Link(in, hidden, 0.25);
  build.Link(hidden, out, -1.5);
  // Set beforehand so that the source already agrees with its loaded form, which the byte
  // comparison at the end of the test relies on.
  in->m_locked = true; // as loading leaves an input neuron with threshold 0

  CNetStock stock;
  stock.AddNet(&net, "net one", "line one\r\nline two");
  // A length of 300 does not fit into one byte and 70000 does not fit into 16 bits, so the two
  // strings need different wider length forms.
  stock.AddNet(&net, std::string(300, 'n'), std::string(70000, 'd')); // long length forms
  const std::string path = PathOf("nets.kvs");
  ASSERT_TRUE(stock.SaveToFile(path));

  CNetStock loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetNet(0)->m_name, "net one");
  EXPECT_EQ(loaded.GetNet(0)->m_comment, "line one\r\nline two");
  EXPECT_EQ(loaded.GetNet(1)->m_name, std::string(300, 'n'));
  EXPECT_EQ(loaded.GetNet(1)->m_comment, std::string(70000, 'd'));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    CNeuronNet &copy = *loaded.GetNet(i);
    ASSERT_EQ(copy.GetNeurons().size(), 3u);
    ASSERT_EQ(copy.GetLinks().size(), 2u);
    EXPECT_EQ(copy.GetNeurons()[1]->m_name, "hidden");
    EXPECT_EQ(copy.GetLinks()[0]->GetOwnWeight(), 0.25);
    EXPECT_EQ(copy.GetLinks()[1]->GetOwnWeight(), -1.5);
    // The highest ID must survive the round trip as well, not just the neurons and links.
    EXPECT_EQ(copy.GetHighestID(), net.GetHighestID());
  }
  // Saving what was loaded gives the same file.
  ASSERT_TRUE(loaded.SaveToFile(PathOf("again.kvs")));
  EXPECT_EQ(ReadBytes(PathOf("again.kvs")), ReadBytes(path));
}

TEST_F(NetStock, NullEntryIsAnEmptySlot) {
  ByteBuilder b;
  // The null object takes a place in the count but introduces no class, so the net after it still
  // has to bring the full class header.
  b.I32(1).Count(2).U16(0); // a null object
  b.NewClass("CNeuronNet", unsigned(kCurrentFileVersion));
  AddEmptyNetRecord(b, "B", "");
  const std::string path = PathOf("null.kvs");
  WriteBytes(path, b.Get());

  CNetStock stock;
  ASSERT_TRUE(stock.LoadFromFile(path));
  ASSERT_EQ(stock.GetCount(), 2);
  // A null result from GetNet can thus mean an empty slot as well as an index outside the slots.
  // Code walking up to GetCount has to check each pointer.
  EXPECT_EQ(stock.GetNet(0), nullptr);
  EXPECT_EQ(stock.GetNet(1)->m_name, "B");

  // The empty slot is saved as it stands and can be filled again.
  ASSERT_TRUE(stock.SaveToFile(PathOf("again.kvs")));
  EXPECT_EQ(ReadBytes(PathOf("again.kvs")), b.Get());
  CNeuronNet net;
  // An empty slot counts as existing, so ReplaceNet accepts it and puts a net there, whereas an
  // index past the end is refused.
  EXPECT_TRUE(stock.ReplaceNet(0, &net, "A", "filled"));
  ASSERT_NE(stock.GetNet(0), nullptr);
  EXPECT_EQ(stock.GetNet(0)->m_comment, "filled");
}

//===----------------------------------------------------------------------===//
// Damaged stock files
//===----------------------------------------------------------------------===//

TEST_F(NetStock, EveryTruncationIsRefusedAndKeepsTheStock) {
  CNetStock stock;
  FillOld(stock);
  CNeuronNet net;
  stock.AddNet(&net, "unsaved", "");
  // Index 2 is the entry just added. Adding and removing it leaves the two old nets in place but
  // the flag set, so the loop can check that a failed load does not clear it.
  stock.RemoveNet(2);
  ASSERT_TRUE(stock.IsModified());

  // A file with a real net in it, cut at every byte.
  CNetStock source;
  CNeuronNet small;
  CNetBuilder build(small);
  build.Link(build.Neuron(NT_INPUT, "i"), build.Neuron(NT_OUTPUT, "o"));
  CNeuronNet empty;
  source.AddNet(&small, "A", "first");
  source.AddNet(&empty, "B", "second");
  // Stored while the fixture's weight settings, 0.25 and -0.5, are in force, so these are the
  // values inside the bytes.
  const Bytes whole = StoreWith([&source](CArchive &ar) { source.WriteStock(ar); });

  const std::string path = PathOf("cut.kvs");
  ForEachTruncation(whole, [&](const Bytes &cut) {
    // Set anew for each cut and different from the stored values: if a failed read let the
    // record's settings through, the range would be 0.25 and not 7.0.
    g_weightRandomization = CRandomizeDefinition(RM_GAUSS, 7.0, 8.0);
    // Tries each cut by both routes: ReadStock lets the archive exception out, while LoadFromFile
    // turns the failure into false. Neither may touch the existing entries.
    ExpectArchiveException([&] { LoadWith(cut, [&](CArchive &ar) { stock.ReadStock(ar); }); });
    WriteBytes(path, cut);
    EXPECT_FALSE(stock.LoadFromFile(path));
    ExpectOld(stock);
    EXPECT_TRUE(stock.IsModified());
    // A failed read leaves the process-wide settings alone.
    EXPECT_EQ(g_weightRandomization.m_range, 7.0);
    EXPECT_EQ(g_weightRandomization.m_offset, 8.0);
  });

  // The uncut bytes load, which shows that the refusals above came from the cuts and not from the
  // content.
  WriteBytes(path, whole);
  ASSERT_TRUE(stock.LoadFromFile(path));
  EXPECT_EQ(stock.GetCount(), 2);
  EXPECT_EQ(stock.GetNet(0)->GetLinks().size(), 1u);
}

TEST_F(NetStock, OnlyNetsAreAcceptedWhereNetsBelong) {
  struct SCase {
    const char *what;
    Bytes bytes;
    CArchiveException::ECause cause;
  };
  // Announces two nets but holds one. The class takes index 1 and the net index 2, so the case
  // that appends U16(2) names the first net a second time. That case works on a copy, and this
  // builder stays as it is.
  ByteBuilder netFirst;
  netFirst.I32(1).Count(2).NewClass("CNeuronNet", unsigned(kCurrentFileVersion));
  AddEmptyNetRecord(netFirst, "A", "");
  std::vector<SCase> cases = {
      {"another stored class", ByteBuilder().I32(1).Count(1).NewClass("CGrid", 23).Get(),
       CArchiveException::badClass},
      {"an element class", ByteBuilder().I32(1).Count(1).NewClass("CNeuron", 23).Get(),
       CArchiveException::badClass},
      {"an unknown class", ByteBuilder().I32(1).Count(1).NewClass("CNeuronNetX", 23).Get(),
       CArchiveException::badClass},
      {"the first net again", ByteBuilder(netFirst).U16(2).Get(), CArchiveException::badIndex},
      {"a class reference to nothing", ByteBuilder().I32(1).Count(1).ClassRef(5).Get(),
       CArchiveException::badIndex},
  };

  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    CNetStock stock;
    FillOld(stock);
    // Checks the exact cause here, because LoadFromFile below reports no more than false.
    ExpectArchiveException([&] { LoadWith(c.bytes, [&](CArchive &ar) { stock.ReadStock(ar); }); },
                           c.cause);
    const std::string path = PathOf("foreign.kvs");
    WriteBytes(path, c.bytes);
    EXPECT_FALSE(stock.LoadFromFile(path));
    ExpectOld(stock);
    // FillOld ended with a save, so the flag was off before the load and has to stay off. The
    // truncation test covers the opposite state.
    EXPECT_FALSE(stock.IsModified());
  }
}

TEST_F(NetStock, NetAskingForBillionsOfLayersIsRefusedAndKeepsTheStock) {
  // A valid structure whose one hidden neuron has a type outside 0..2 and a
  // layer index of two billion: a damaged record, not a request for memory.
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "h");
  build.Link(input, hidden);
  build.Link(hidden, build.Neuron(NT_OUTPUT, "o"));
  // The analysis comes before the two fields are overwritten, so the damaged values are what gets
  // stored.
  net.AnalyseStructure(nullptr, false);
  hidden->m_neuronType = 200;
  hidden->m_layerIndex = 2000000000;
  // Writes the stock layout by hand, version, count and one object, so that the damaged net goes
  // into the bytes directly and not through a copy made by AddNet.
  const Bytes bytes = StoreWith([&net](CArchive &ar) {
    ar << int32_t(1);
    ar.WriteCount(1);
    ar.WriteObject(&net);
  });
  // The bytes are already taken, so this does not repair the file. It gives the net a valid type
  // again before it is destroyed.
  hidden->m_neuronType = NT_HIDDEN;

  CNetStock stock;
  FillOld(stock);
  const std::string path = PathOf("damaged.kvs");
  WriteBytes(path, bytes);
  EXPECT_FALSE(stock.LoadFromFile(path));
  ExpectOld(stock);
}

TEST_F(NetStock, UnreadableFileKeepsTheStock) {
  CNetStock stock;
  FillOld(stock);
  // Covers a path that does not exist and, below, one that exists but is no regular file.
  EXPECT_FALSE(stock.LoadFromFile(PathOf("missing.kvs")));
  EXPECT_FALSE(stock.LoadFromFile(m_dir.string())); // a folder
  ExpectOld(stock);
}

//===----------------------------------------------------------------------===//
// Failed saves
//===----------------------------------------------------------------------===//

TEST_F(NetStock, SaveThatCannotOpenReturnsFalse) {
  CNetStock stock;
  FillOld(stock);
  CNeuronNet net;
  // The third entry sets the modified flag. After the failed saves the flag must still be on, or
  // the unsaved entry would pass for stored.
  stock.AddNet(&net, "new", "");
  // The parent folder is missing, and saving does not create it.
  EXPECT_FALSE(stock.SaveToFile(PathOf("no such folder/stock.kvs")));
  EXPECT_FALSE(stock.SaveToFile(m_dir.string()));
  EXPECT_TRUE(stock.IsModified());
  EXPECT_EQ(stock.GetCount(), 3);
}

TEST_F(NetStock, FailedSaveKeepsThePreviousFile) {
  CNetStock stock;
  FillOld(stock);
  const std::string path = PathOf("old.kvs");
  const Bytes before = ReadBytes(path);
  // ReadBytes gives an empty vector for a missing file, so without this check two empty results
  // could compare equal later.
  ASSERT_FALSE(before.empty());

  // Far more than the limit: many copies of a net with long comments.
  CNeuronNet net;
  CNetBuilder build(net);
  build.Link(build.Neuron(NT_INPUT, "i"), build.Neuron(NT_OUTPUT, "o"));
  // The comments alone come to 40 * 1000 = 40000 bytes, well above the limit of 8192 set below, so
  // the save fails while writing and not while opening.
  for (int i = 0; i < 40; ++i)
    stock.AddNet(&net, "big", std::string(1000, 'c'));

  // Starts as true so that only a false returned by SaveToFile can satisfy the check after the
  // block.
  bool saved = true;
  {
    // The limit is confined to this block, so that the reads, the repeated save and the test's own
    // output run without it.
    CFileSizeLimit limit(8192);
    ASSERT_TRUE(limit.IsActive());
    saved = stock.SaveToFile(path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_TRUE(stock.IsModified());
  // No temporary file is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

  // Without the limit the same save goes through.
  ASSERT_TRUE(stock.SaveToFile(path));
  CNetStock loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  // The two nets of FillOld and the 40 big ones make 42, so the failed attempt neither lost nor
  // doubled an entry.
  EXPECT_EQ(loaded.GetCount(), 42);
}

} // namespace
