//===- KelvanorDocFileTest.cpp - The document's net files and passwords ---===//

#include "document/DocTestSupport.h"

#include "core/Encryption.h"
#include "core/Link.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "core/RandomizeDefinition.h"
#include "document/commands/CmdAdd.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"
#include "support/FileBytes.h"
#include "support/MemoryFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using namespace doctest;
using Bytes = std::vector<uint8_t>;

// Expected where too few bytes follow the marker to tell a version: the marker-only case and the
// five-byte file in AddingNothingNeverReportsSuccess both end in it.
constexpr char kPossiblyNewer[] =
    "Possibly the file has been created by a newer version of Kelvanor.";

/// The document fixture with a small net (an input, a hidden and an output
/// neuron, two links), saved files in the test's folder, and the default
/// password and randomisation settings put back afterwards.
class DocFileTest : public DocumentTest {
protected:
  // The settings are process-wide, so they are copied before a test body can change them. The
  // default password is removed, not copied: one left behind could open "e.kvn" without the
  // question that several tests count.
  DocFileTest() {
    m_weights = g_weightRandomization;
    m_thresholds = g_thresholdRandomization;
    m_gridDefaults = g_gridDefaults;
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }
  // Runs after a failed assertion too, since the fixture is still destroyed. The grid defaults
  // need it even in tests that don't set them, because opening a file overwrites them.
  ~DocFileTest() override {
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    g_gridDefaults = m_gridDefaults;
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }

  std::string Path(const std::string &name) const { return (m_folder / name).string(); }

  // Builds the chain in, hidden, out, added in that order, so GetNeurons()[1] is the hidden
  // neuron. The modified flag stays clear: tests that need it call SetModifiedFlag themselves.
  void FillNet() {
    CNeuron *in = AddNeuron("in", CPoint(1000, 1000), NT_INPUT);
    in->m_locked = true;
    CNeuron *hidden = AddNeuron("hidden", CPoint(2000, 1000));
    CNeuron *out = AddNeuron("out", CPoint(3000, 1000), NT_OUTPUT);
    CNetBuilder(Net()).Link(in, hidden, 0.25);
    CNetBuilder(Net()).Link(hidden, out, -0.75);
    Net().m_name = "doc net";
    Net().AnalyseStructure(nullptr, false);
  }

  /// What a failed read must leave as it was.
  struct SState {
    // Compared by address and not owned: a failed read that swapped in another net object shows up
    // even if its contents are equal.
    CNeuronNet *net;
    size_t neurons;
    std::string path;
    bool modified;
    bool encrypted;
    std::string password;
    int32_t gridSpacing;
  };
  // The path and the password are copied as strings, so the snapshot keeps the old values whatever
  // the document does next. Take it directly before the attempt it guards.
  SState State() {
    return {Doc().GetNet(),      Net().GetNeurons().size(), Doc().GetPathName(), Doc().IsModified(),
            Doc().m_fileEncrypted, Doc().m_filePassword,     Doc().m_grid.m_spacing};
  }
  // Uses EXPECT throughout, so one failed read reports each field that moved and not just the
  // first.
  void ExpectUnchanged(const SState &before) {
    const SState now = State();
    EXPECT_EQ(now.net, before.net);
    EXPECT_EQ(now.neurons, before.neurons);
    EXPECT_EQ(now.path, before.path);
    EXPECT_EQ(now.modified, before.modified);
    EXPECT_EQ(now.encrypted, before.encrypted);
    EXPECT_EQ(now.password, before.password);
    EXPECT_EQ(now.gridSpacing, before.gridSpacing);
  }

  /// The document's net saved plain as "a.kvn" and encrypted ("pw") as
  /// "e.kvn".
  void SaveBoth() {
    // The two members decide at the moment of saving how the file is written, so they change
    // between the saves. Clearing them again leaves the document plain, and a later encrypted
    // state must then come from opening "e.kvn".
    ASSERT_TRUE(Doc().OnSaveDocument(Path("a.kvn")));
    Doc().m_fileEncrypted = true;
    Doc().m_filePassword = "pw";
    ASSERT_TRUE(Doc().OnSaveDocument(Path("e.kvn")));
    Doc().m_fileEncrypted = false;
    Doc().m_filePassword.clear();
  }

  // The process-wide values as the constructor found them; the destructor writes them back.
  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  SGridDefaults m_gridDefaults;
};

//===----------------------------------------------------------------------===//
// Saving and opening
//===----------------------------------------------------------------------===//

TEST_F(DocFileTest, PlainAndEncryptedFilesRoundTripByteForByteThroughTheDocument) {
  FillNet();
  Doc().m_grid.m_spacing = 40;
  Doc().m_grid.m_snapOn = false;
  SaveBoth();
  const Bytes plain = ReadFileBytes(Path("a.kvn"));
  const Bytes encrypted = ReadFileBytes(Path("e.kvn"));
  // The two markers are bitwise inverses: 0x5A is 01011010 and 0xA5 is 10100101. The first byte
  // alone therefore tells plain from encrypted, which later tests use.
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), (Bytes{0x5A, 0xA5, 0xA5, 0x5A}));
  EXPECT_EQ(Bytes(encrypted.begin(), encrypted.begin() + 4), (Bytes{0xA5, 0x5A, 0x5A, 0xA5}));

  ASSERT_TRUE(Doc().OnOpenDocument(Path("a.kvn")));
  EXPECT_FALSE(Doc().m_fileEncrypted);
  EXPECT_EQ(Doc().m_grid.m_spacing, 40);
  EXPECT_FALSE(Doc().m_grid.m_snapOn);
  EXPECT_EQ(g_gridDefaults.spacing, 40) << "a file's grid becomes the grid defaults";
  ASSERT_TRUE(Doc().OnSaveDocument(Path("a2.kvn")));
  // Equal bytes show that opening kept everything that saving writes, the grid included, without
  // comparing the nets member by member.
  EXPECT_EQ(ReadFileBytes(Path("a2.kvn")), plain);

  // Queued beforehand, because the request is answered while OnOpenDocument runs.
  m_ui.QueuePassword(SPasswordEntry{"pw", false});
  ASSERT_TRUE(Doc().OnOpenDocument(Path("e.kvn")));
  EXPECT_TRUE(Doc().m_fileEncrypted);
  EXPECT_EQ(Doc().m_filePassword, "pw");
  EXPECT_EQ(Doc().GetTitle(), "e.kvn [Encrypted]");
  ASSERT_TRUE(Doc().OnSaveDocument(Path("e2.kvn")));
  // Needs equal contents and an equal password to encrypt to equal bytes; a value that varied with
  // each save would fail here.
  EXPECT_EQ(ReadFileBytes(Path("e2.kvn")), encrypted);
  ASSERT_EQ(Net().GetNeurons().size(), 3u);
  EXPECT_EQ(Net().m_name, "doc net");
}

TEST_F(DocFileTest, WrongOrCancelledPasswordChangesNothing) {
  FillNet();
  SaveBoth();
  CTestView view;
  // Path, modified flag and a fourth neuron give the snapshot values that differ from the saved
  // files and from a fresh document, so a failed open that reset or half loaded anything is
  // noticed.
  Doc().SetPathName(Path("a.kvn"));
  Doc().SetModifiedFlag();
  AddNeuron("unsaved", CPoint(5000, 5000));
  const SState before = State();

  m_ui.QueuePassword(SPasswordEntry{"wrong", false});
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnOpenDocument(Path("e.kvn")));
  ExpectUnchanged(before);
  // The message and the password request are counted separately: boxes hold the message, questions
  // hold the request.
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Incorrect password for this file!");
  ASSERT_EQ(m_ui.GetQuestions().size(), 1u) << "one request, no second attempt";

  // An empty entry stands for a cancelled request. No answer is queued, since no box may follow;
  // the count stays at 1 because boxes add up over the whole test.
  m_ui.QueuePassword(std::nullopt);
  EXPECT_FALSE(Doc().OnOpenDocument(Path("e.kvn")));
  ExpectUnchanged(before);
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u) << "cancelling shows nothing";
}

TEST_F(DocFileTest, FittingDefaultPasswordOpensWithoutAsking) {
  FillNet();
  SaveBoth();
  // The default password is tried before the user is asked, so no entry is queued here.
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  ASSERT_TRUE(Doc().OnOpenDocument(Path("e.kvn")));
  EXPECT_TRUE(m_ui.GetQuestions().empty());
  // The fitting default is copied into the document, which makes later saves independent of the
  // default; RemovingTheDefaultPasswordKeepsAnEncryptedDocumentEncrypted relies on this.
  EXPECT_EQ(Doc().m_filePassword, "pw");
}

TEST_F(DocFileTest, DamagedRecordAfterTheRightPasswordKeepsTheOldEncryption) {
  FillNet();
  // More than one chunk, so that the check word survives the cut.
  for (int i = 0; i < 60; ++i)
    AddNeuron("more", CPoint(4000 + 100 * i, 2000));
  SaveBoth();
  // With more than two cipher buffers in the file, the 20 bytes cut from the end lie well behind
  // the first chunk. The password is then accepted and the read fails later, in the record itself.
  ASSERT_GT(ReadFileBytes(Path("e.kvn")).size(), 2 * CFileEx::kCipherBufferSize);
  Bytes bytes = ReadFileBytes(Path("e.kvn"));
  bytes.erase(bytes.end() - 20, bytes.end());
  WriteFileBytes(Path("cut.kvn"), bytes);
  // Set after the saves, so the file was written under other settings. A read that applied the
  // file's settings before it failed would overwrite the 0.375.
  g_weightRandomization = CRandomizeDefinition(RM_RANDOM, 0.375, 0.0);
  const SState before = State();
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  EXPECT_FALSE(Doc().OnOpenDocument(Path("cut.kvn")));
  ExpectUnchanged(before);
  EXPECT_EQ(g_weightRandomization.m_range, 0.375) << "the process-wide settings are kept";
}

TEST_F(DocFileTest, EveryTruncationAndByteDamageLeavesTheDocumentAsItWas) {
  FillNet();
  SaveBoth();
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  // A damaged chunk looks like a wrong password: the user who is asked then
  // cancels.
  CNoWindowUiService cancelling;
  // Replaces the fixture's user for the rest of the test, so the many failing opens need no queued
  // answers.
  CScopedUiService user(cancelling);
  const CMemoryFolder scratch(m_folder.filename().string(), m_folder);
  for (const char *name : {"a.kvn", "e.kvn"}) {
    SCOPED_TRACE(name);
    const Bytes good = ReadFileBytes(Path(name));
    const std::string bad = scratch / "bad.kvn";
    int failures = 0;
    ForEachTruncation(good, [&](const Bytes &cut) {
      // The same file is overwritten for each length, so every attempt sees just its own cut.
      WriteFileBytes(bad, cut);
      const SState before = State();
      EXPECT_FALSE(Doc().OnOpenDocument(bad));
      ExpectUnchanged(before);
      ++failures;
    });
    // The lambda counts its calls, so a loop that never ran cannot pass. size() calls match the
    // lengths 0 to size() - 1; the full length would open and is not among them.
    EXPECT_EQ(size_t(failures), good.size());

    // A fixed seed repeats the same damage on each run, so a failing position can be looked at
    // again.
    std::mt19937 random(7);
    for (size_t at = 0; at < good.size(); ++at) {
      Bytes damaged = good;
      // The mask is 1 + (0 to 254), thus 1 to 255 and never 0, so the byte really changes: 0x5A
      // with mask 1 becomes 0x5B.
      damaged[at] = uint8_t(damaged[at] ^ uint8_t(1 + random() % 255));
      WriteFileBytes(bad, damaged);
      // Taken anew for each byte, because an earlier damaged file may have opened and replaced the
      // net; a snapshot from before the loop would then no longer fit.
      const SState before = State();
      // A damaged value may still make a readable net; a damaged structure
      // must not change anything.
      if (!Doc().OnOpenDocument(bad)) {
        // Names the damaged byte's position in a failure message, next to the file name from the
        // outer trace.
        SCOPED_TRACE(at);
        ExpectUnchanged(before);
      }
    }
  }
}

TEST_F(DocFileTest, AFileThatCannotBeReadIsNamedAndWhatIsKnownOfItSaid) {
  FillNet();
  SaveBoth();
  CTestView view;
  const Bytes good = ReadFileBytes(Path("a.kvn"));
  std::mt19937 random(11);
  Bytes noise(200);
  for (uint8_t &byte : noise)
    byte = uint8_t(random());
  // Both markers begin with 0x5A or 0xA5. With another first byte the noise has to be judged as a
  // file without marker.
  noise[0] = 0x17; // not a marker's first byte
  // One unreadable file: the name serves as trace and as file name, and the last member is the
  // closing paragraph of the expected message.
  struct SCase {
    const char *name;
    Bytes bytes;
    std::string says;
  };
  const SCase cases[] = {
      {"end cut off", Bytes(good.begin(), good.end() - 10), "The file is damaged."},
      {"cut in the middle", Bytes(good.begin(), good.begin() + long(good.size() / 2)),
       "The file is damaged."},
      {"random bytes", noise, "The file is not a net file, or it is damaged."},
      {"empty", Bytes(), "The file is empty: it is not a net file."},
      {"three bytes", Bytes{0x5A, 0xA5, 0xA5}, "The file is not a net file, or it is damaged."},
      // No early file (without marker) is a record followed by more bytes.
      {"4 KB of zeros", Bytes(4096, 0), "The file is not a net file, or it is damaged."},
      // Nothing after the marker tells the file's version.
      {"marker only", Bytes{0x5A, 0xA5, 0xA5, 0x5A, 0x01, 0x00}, kPossiblyNewer},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own path, so the message check also proves that the right file is named.
    const std::string path = Path(std::string(c.name) + ".kvn");
    WriteFileBytes(path, c.bytes);
    const SState before = State();
    m_ui.QueueAnswer(IDOK);
    EXPECT_FALSE(Doc().OnOpenDocument(path));
    ExpectUnchanged(before);
    ASSERT_FALSE(m_ui.GetBoxes().empty());
    // The message has three parts separated by blank lines: the fixed headline, the path and what
    // is known of the cause.
    EXPECT_EQ(m_ui.GetBoxes().back().text, "Error reading from File!\n\n" + path + "\n\n" + c.says);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    // Adding the file to the net says the same.
    m_ui.QueueFile(path);
    // The file choice and the box's answer are both queued first, since OnAddNetToCurrent asks for
    // the path and then reports the error in one call.
    m_ui.QueueAnswer(IDOK);
    EXPECT_FALSE(Doc().OnAddNetToCurrent());
    EXPECT_EQ(m_ui.GetBoxes().back().text, "Error reading from File!\n\n" + path + "\n\n" + c.says);
    // The snapshot from before the open still serves, as the check after the open showed that
    // nothing had moved.
    ExpectUnchanged(before);
  }
}

//===----------------------------------------------------------------------===//
// Older and newer versions, built from the record tables
//===----------------------------------------------------------------------===//

/// A net file of file \p version: no neuron, one link of schema \p version
/// (its ends name no neuron), the items the version carries and the grid
/// record from version 2 on. \p marker 0 writes no marker (an early file).
Bytes VersionFile(int32_t version, uint32_t marker, int32_t spacing) {
  // Reals are written as floats before version 14. The values used, such as 0.75 and 0.375, are
  // exact in both widths, so the tests can compare them with EXPECT_EQ.
  const bool asFloat = version < 14;
  // False for 0, 24 and 300, for which the version's own items are left out: a reader has to
  // refuse such a file from its version before it needs them.
  const bool known = version >= 1 && version <= kCurrentFileVersion;
  ByteBuilder b;
  if (marker)
    b.U32(marker);
  // The schema number of the class record is the one place where the version is written. That is
  // why the net holds a link: without an object there would be no class record and no version.
  b.Count(0).Count(1).NewClass("CLink", unsigned(version));
  b.U8(0);
  if (version >= 19)
    b.I32(0);
  if (known) {
    b.I32(12).I32(11).Real(0.75, asFloat).U8(1);
    if (version >= 3)
      b.U16(1).Real(0.0, asFloat).I32(0).Real(0.0, asFloat).Real(0.0, asFloat).I32(1);
    if (version >= 13)
      b.U8(2).Real(0.125, asFloat).Real(0.375, asFloat);
  }
  // Zero leaves the structure marked as not analysed, so IsStructureValid() can turn true only
  // through the analysis after loading.
  b.I32(0); // structure valid
  if (known && version >= 3)
    b.U32(0);
  if (known && version >= 13)
    b.I32(1);
  // The first string comes back as the net's name; files below version 15 end up with an empty
  // one.
  if (known && version >= 15)
    b.Str("old").Str("net");
  if (known && version >= 16)
    b.Count(0);
  if (known && version >= 17)
    for (int i = 0; i < 2; ++i)
      b.U8(0).F64(0.5).F64(0.0);
  if (known && version >= 19)
    b.Count(0);
  // Depends on the number alone, so 24 and 300 get a grid record as well, while 0 and 1 end
  // without one.
  if (version >= 2)
    b.I32(spacing).U8(1).U8(0);
  return b.Get();
}

TEST_F(DocFileTest, OlderVersionsReadWithTheirGridRule) {
  struct SCase {
    int32_t version;
    uint32_t marker;
    bool grid;
  };
  // The versions lie around the steps of VersionFile: 1 and 2 for the grid, 12 and 13 for the
  // items added at 13, 18 and 19 for those added at 19, and 23 as the current one. Version 2 comes
  // with and without a marker, since both kinds must read.
  for (SCase c : {SCase{1, 0, false}, SCase{2, 0, true}, SCase{2, kNetFileMarkerPlain, true},
                  SCase{12, kNetFileMarkerPlain, true}, SCase{13, kNetFileMarkerPlain, true},
                  SCase{16, kNetFileMarkerPlain, true}, SCase{18, kNetFileMarkerPlain, true},
                  SCase{19, kNetFileMarkerPlain, true}, SCase{23, kNetFileMarkerPlain, true}}) {
    SCOPED_TRACE(c.version);
    WriteFileBytes(Path("old.kvn"), VersionFile(c.version, c.marker, 90));
    // Set again on each pass, because opening a file with a grid makes its spacing the default.
    // Version 1 has no grid and must show this 60, the others the 90 from the file.
    g_gridDefaults.spacing = 60;
    ASSERT_TRUE(Doc().OnOpenDocument(Path("old.kvn")));
    ASSERT_EQ(Net().GetLinks().size(), 1u);
    EXPECT_EQ(Net().GetLinks()[0]->GetOwnWeight(), 0.75);
    EXPECT_EQ(Doc().m_grid.m_spacing, c.grid ? 90 : 60);
    EXPECT_FALSE(Doc().m_fileEncrypted);
    EXPECT_TRUE(Net().IsStructureValid()) << "an unanalysed net is analysed after loading";
    EXPECT_EQ(Net().m_name, c.version >= 15 ? "old" : "");
    // Saving upgrades: version 23 with a marker and a grid record.
    ASSERT_TRUE(Doc().OnSaveDocument(Path("new.kvn")));
    SNetFileContents contents;
    // Reads the saved file directly into its own contents, past the document, so the version and
    // the grid flag come from the file itself.
    ASSERT_EQ(ReadNetFile(Path("new.kvn"), {}, contents), ENetFileResult::ok);
    EXPECT_EQ(contents.version, kCurrentFileVersion);
    EXPECT_TRUE(contents.hasGrid);
    EXPECT_EQ(ReadFileBytes(Path("new.kvn"))[0], 0x5A);
  }
}

TEST_F(DocFileTest, VersionsOutsideTheKnownRangeAreRefusedWithTheNewerVersionMessage) {
  FillNet();
  CTestView view;
  // Just below the known range, just above it, and a number too large for one byte: a reader that
  // kept only the low byte of 300 would report 44.
  for (int32_t version : {0, 24, 300}) {
    SCOPED_TRACE(version);
    WriteFileBytes(Path("newer.kvn"), VersionFile(version, kNetFileMarkerPlain, 90));
    // The snapshot is renewed for each version, though all three opens are expected to leave the
    // same net of three neurons.
    const SState before = State();
    m_ui.QueueAnswer(IDOK);
    EXPECT_FALSE(Doc().OnOpenDocument(Path("newer.kvn")));
    ExpectUnchanged(before);
    EXPECT_EQ(m_ui.GetBoxes().back().text,
              "This file has been created with a newer version of Kelvanor!\nThe version "
              "identifier for this file is: " +
                  std::to_string(version));
  }
}

//===----------------------------------------------------------------------===//
// Passwords and title
//===----------------------------------------------------------------------===//

TEST_F(DocFileTest, PasswordCommandsSetTheEncryptionAndTitleWithoutModifying) {
  FillNet();
  Doc().SetPathName(Path("a.kvn"));
  EXPECT_EQ(Doc().GetTitle(), "a.kvn");
  m_ui.QueuePassword(SPasswordEntry{"new", false});
  Doc().OnSetFilePassword();
  EXPECT_TRUE(Doc().m_fileEncrypted);
  EXPECT_EQ(Doc().m_filePassword, "new");
  EXPECT_EQ(Doc().GetTitle(), "a.kvn [Encrypted]");
  EXPECT_TRUE(Doc().OnUpdateRemoveFilePassword());
  // A password takes effect with the next save but is no change to the net, so closing the
  // document would not ask because of it.
  EXPECT_FALSE(Doc().IsModified());

  Doc().OnRemoveFilePassword();
  EXPECT_FALSE(Doc().m_fileEncrypted);
  EXPECT_EQ(Doc().GetTitle(), "a.kvn");

  // The update functions tell whether the command is available: removing a default password is
  // offered only once one is set, and the constructor has removed it.
  EXPECT_FALSE(CKelvanorDoc::OnUpdateRemoveDefaultPassword());
  m_ui.QueuePassword(SPasswordEntry{"default", false});
  Doc().OnSetDefaultPassword();
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "default");
  EXPECT_TRUE(CKelvanorDoc::OnUpdateRemoveDefaultPassword());
  EXPECT_FALSE(Doc().IsModified());
}

TEST_F(DocFileTest, RemovingTheDefaultPasswordKeepsAnEncryptedDocumentEncrypted) {
  FillNet();
  SaveBoth();
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  ASSERT_TRUE(Doc().OnOpenDocument(Path("e.kvn")));
  // Drops the process-wide default only. The document still holds "pw", copied in when the file
  // was opened, and saves with that.
  Doc().OnRemoveDefaultPassword();
  EXPECT_FALSE(CEncryption::GetInstance()->HasDefaultPassword());
  EXPECT_TRUE(Doc().m_fileEncrypted);
  ASSERT_TRUE(Doc().OnSaveDocument(Path("e.kvn")));
  EXPECT_EQ(ReadFileBytes(Path("e.kvn"))[0], 0xA5) << "the next save is still encrypted";
}

TEST_F(DocFileTest, OverlongPasswordRefusesTheSaveAndKeepsTheOldFile) {
  FillNet();
  SaveBoth();
  CTestView view;
  const Bytes old = ReadFileBytes(Path("a.kvn"));
  Doc().SetModifiedFlag();
  Doc().m_fileEncrypted = true;
  // 33 characters exceed what the encryption accepts, so the save is refused with a message.
  Doc().m_filePassword = std::string(33, 'p');
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnSaveDocument(Path("a.kvn")));
  EXPECT_EQ(m_ui.GetBoxes().at(0).text, "Invalid password specified!");
  // The target existed before, and its bytes must survive the refusal. The modified flag stays set
  // too, so closing would still ask about the unsaved changes.
  EXPECT_EQ(ReadFileBytes(Path("a.kvn")), old);
  EXPECT_TRUE(Doc().IsModified());
}

//===----------------------------------------------------------------------===//
// Script operations
//===----------------------------------------------------------------------===//

TEST_F(DocFileTest, ScriptFileOperationsReportTheirRefusals) {
  // While a script runs, refusals are reported as aborts, which the log collects in call order; no
  // box answers are queued for them.
  CScriptRunning script;
  CAbortLog log;
  EXPECT_FALSE(Doc().SaveNet(""));
  EXPECT_FALSE(Doc().OpenNet(""));
  EXPECT_FALSE(Doc().OpenNet(Path("missing.kvn")));
  EXPECT_FALSE(Doc().SaveNet(Path("no/such/folder/x.kvn")));
  // An ASSERT, because the lines below index the log: fewer than four entries would read past its
  // end.
  ASSERT_EQ(log.m_aborts.size(), 4u);
  EXPECT_EQ(log.m_aborts[0].second, "Unable to save net: No file name specified!");
  EXPECT_EQ(log.m_aborts[1].second, "Unable to open net: No file name specified!");
  EXPECT_EQ(log.m_aborts[2].second,
            "Unable to open net " + Path("missing.kvn") + " : File access error or file not present!");
  EXPECT_EQ(log.m_aborts[3].second,
            "Unable to save net " + Path("no/such/folder/x.kvn") +
                " : File access error: file not found (No such file or directory)!");
}

TEST_F(DocFileTest, SaveNetAndOpenNetWork) {
  FillNet();
  ASSERT_TRUE(Doc().SaveNet(Path("s.kvn")));
  EXPECT_EQ(Doc().GetPathName(), Path("s.kvn"));
  // Empties the document first, so the three neurons counted below can come only from the file.
  Doc().OnNewDocument();
  ASSERT_TRUE(Doc().OpenNet(Path("s.kvn")));
  EXPECT_EQ(Net().GetNeurons().size(), 3u);
  EXPECT_TRUE(Doc().ExportNet(Path("s.csv")));
  EXPECT_TRUE(std::filesystem::exists(Path("s.csv")));
}

TEST_F(DocFileTest, ClosingAsksAboutEachChangedLessonToo) {
  CLessonEditor &editor = Doc().LessonEditor();
  editor.SetLessonCount(3, false);
  EXPECT_TRUE(Doc().CanCloseFrame()) << "new lessons hold nothing worth asking about";
  // Lessons are numbered from 1. Lesson 1 stays untouched and is never asked about; only 2 and 3
  // are changed.
  editor.GetLesson(2)->SetName("typed");
  editor.GetLesson(3)->SetName("other");

  // Cancel ends the whole round: one box appears, and lesson 3 is not reached.
  m_ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(Doc().CanCloseFrame());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to lesson 2 (typed)?");
  // In a message box type the low four bits hold the set of buttons; the mask drops icon and other
  // flags.
  EXPECT_EQ(m_ui.GetBoxes()[0].type & 0xF, unsigned(MB_YESNOCANCEL));

  m_ui.QueueAnswer(IDYES);
  m_ui.QueueFile(std::nullopt); // no file chosen: the program stays
  EXPECT_FALSE(Doc().CanCloseFrame());

  // The answers follow the order of the questions: yes for lesson 2, then its file, then no for
  // lesson 3.
  m_ui.QueueAnswer(IDYES);
  m_ui.QueueFile(Path("typed.kvl"));
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_TRUE(std::filesystem::exists(Path("typed.kvl")));
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Save changes to lesson 3 (other)?");

  // The saved lesson is asked about again only once it changes.
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Save changes to lesson 3 (other)?");
  // Makes the saved lesson count as changed again. Its question now shows the name of the file it
  // was saved to and not the typed one.
  editor.GetLesson(2)->SetComment("changed after saving");
  m_ui.QueueAnswer(IDNO);
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().CanCloseFrame());
  // The last two boxes belong to this close, lesson 2 before lesson 3, so the last but one is the
  // question about lesson 2.
  EXPECT_EQ(m_ui.GetBoxes()[m_ui.GetBoxes().size() - 2].text,
            "Save changes to lesson 2 (typed.kvl)?");
}

TEST_F(DocFileTest, OpeningTheLessonEditorChangesNoLessonClosingAsksAbout) {
  // A saved net of 2 inputs and 1 output, opened anew: the lesson editor's
  // opening gives the untouched lesson the net's counts and names, which
  // closing does not ask about; a value the user types is asked about.
  FillNet();
  CNeuron *second = AddNeuron("in2", CPoint(1000, 2000), NT_INPUT);
  // Index 1 is the hidden neuron that FillNet added second.
  CNetBuilder(Net()).Link(second, Net().GetNeurons()[1], 0.5);
  ASSERT_TRUE(Doc().SaveNet(Path("two-in.kvn")));
  Doc().OnNewDocument();
  ASSERT_TRUE(Doc().OpenNet(Path("two-in.kvn")));
  CLessonEditor &editor = Doc().LessonEditor();
  editor.InitWindowState();
  CLesson &lesson = *editor.GetCurrentLesson();
  ASSERT_EQ(lesson.GetInputCount(), 2u) << "the opening took the net's counts";
  ASSERT_EQ(lesson.GetOutputCount(), 1u);
  EXPECT_FALSE(editor.IsLessonModified(1));
  EXPECT_TRUE(Doc().CanCloseFrame());
  // The streamed text is evaluated only if the check fails, and then there is at least one box to
  // index.
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << m_ui.GetBoxes()[0].text;

  // Patterns and inputs count from 0, so this is the second input, which exists only because the
  // lesson took over the count of 2.
  lesson.GetPattern(0)->SetInput(1, 0.5);
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().CanCloseFrame());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to lesson 1 (New Lesson)?");
}

TEST_F(DocFileTest, SaveQuestionAtClose) {
  FillNet();
  EXPECT_TRUE(Doc().SaveModified()) << "nothing to ask while unmodified";
  Doc().SetModifiedFlag();
  m_ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(Doc().CanCloseFrame());
  // The document has no path yet, so a yes leads to a file request and needs the second queued
  // entry.
  m_ui.QueueAnswer(IDYES);
  m_ui.QueueFile(Path("closing.kvn"));
  EXPECT_TRUE(Doc().CanCloseFrame());
  EXPECT_TRUE(std::filesystem::exists(Path("closing.kvn")));
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to Untitled?");
}

//===----------------------------------------------------------------------===//
// Adding a net from a file
//===----------------------------------------------------------------------===//

TEST_F(DocFileTest, AddingAnEncryptedNetKeepsTheDocumentsEncryptionAndReportsSuccess) {
  FillNet();
  SaveBoth();
  // The saved net is left behind, so that the document holds one neuron of its own and no password
  // before the add.
  Doc().OnNewDocument();
  AddNeuron("mine", CPoint(500, 500));
  CTestView view;
  m_ui.QueueFile(Path("e.kvn"));
  m_ui.QueuePassword(SPasswordEntry{"pw", false});
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(Doc().OnAddNetToCurrent());
  // One own neuron and three added ones. Just the added ones are selected afterwards.
  EXPECT_EQ(Net().GetNeurons().size(), 4u);
  EXPECT_EQ(Doc().m_selectedNeurons.size(), 3u);
  EXPECT_FALSE(Doc().m_fileEncrypted) << "the added file's encryption is not the document's";
  EXPECT_TRUE(Doc().m_filePassword.empty());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Net contents successfully added to current net!");
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  EXPECT_TRUE(Doc().IsModified());
  // The whole add is one command, so a single undo takes all three neurons out again.
  GetCmdManager().Undo(1);
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
}

TEST_F(DocFileTest, AddingNothingNeverReportsSuccess) {
  CTestView view;
  // An empty net.
  ASSERT_TRUE(Doc().OnSaveDocument(Path("empty.kvn")));
  FillNet();
  SaveBoth();
  const size_t before = Net().GetNeurons().size();
  m_ui.QueueFile(Path("empty.kvn"));
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnAddNetToCurrent());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "The net to be added append is empty!");

  // Another command in progress: nothing can be added.
  ASSERT_TRUE(Doc().BeginRecording(ERecording::move, std::make_unique<CCmdAdd>(Doc().GetCmdContext())));
  // The file itself is sound and was saved above, so the refusal comes from the open recording.
  m_ui.QueueFile(Path("a.kvn"));
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnAddNetToCurrent());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Unable to add net!");
  // Ends the recording, so that the last case is refused for its file and not for a command in
  // progress.
  Doc().EndRecording(ERecording::move, true);

  // A damaged file.
  WriteFileBytes(Path("bad.kvn"), {0x5A, 0xA5, 0xA5, 0x5A, 1});
  m_ui.QueueFile(Path("bad.kvn"));
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnAddNetToCurrent());
  EXPECT_EQ(m_ui.GetBoxes().back().text,
            "Error reading from File!\n\n" + Path("bad.kvn") + "\n\n" + kPossiblyNewer);
  EXPECT_EQ(Net().GetNeurons().size(), before);
  for (const auto &box : m_ui.GetBoxes())
    EXPECT_NE(box.text, "Net contents successfully added to current net!");
}

//===----------------------------------------------------------------------===//
// Fix-ups after loading
//===----------------------------------------------------------------------===//

TEST_F(DocFileTest, PublishedNeuronsOfferServerOperation) {
  AddNeuron("public", CPoint(1000, 1000))->m_weblinkMode = 1;
  ASSERT_TRUE(Doc().OnSaveDocument(Path("public.kvn")));
  const bool inactive = g_weblinkInactive.load();
  const bool server = g_serverOperationEnabled.load();
  // The offer needs both an active weblink and a server that is not enabled, so both flags are set
  // here and put back at the end.
  g_weblinkInactive.store(false);
  g_serverOperationEnabled.store(false);
  CTestView view;
  int started = 0;
  // Stands in for starting the server: the first call returns false (1 > 1), the second true (2 >
  // 1), which covers failure and success.
  Doc().m_startServerListening = [&] { return ++started > 1; };

  m_ui.QueueAnswer(IDYES);
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(Doc().OnOpenDocument(Path("public.kvn")));
  m_ui.QueueAnswer(IDYES);
  EXPECT_TRUE(Doc().OnOpenDocument(Path("public.kvn")));
  m_ui.QueueAnswer(IDNO);
  EXPECT_TRUE(Doc().OnOpenDocument(Path("public.kvn")));
  // Three opens but two starts, as the third question was answered with no. The boxes add up to 2
  // + 1 + 1 = 4: the first open shows the question and the failure message, the others a question
  // each.
  EXPECT_EQ(started, 2);
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, "Request");
  EXPECT_EQ(boxes[1].text, "Unable to activate server operation!");
  EXPECT_FALSE(g_serverOperationEnabled.load()) << "the setting stays as it was";

  g_serverOperationEnabled.store(true);
  EXPECT_TRUE(Doc().OnOpenDocument(Path("public.kvn")));
  EXPECT_EQ(m_ui.GetBoxes().size(), 4u) << "nothing to ask while the server may run";
  g_weblinkInactive.store(inactive);
  g_serverOperationEnabled.store(server);
}

TEST_F(DocFileTest, LinksIntoInputNeuronsAreReportedAfterLoading) {
  // A net of an older program: a link ends at a neuron that is an input.
  CNeuronNet old;
  CNeuron *source = CNetBuilder(old).Neuron(NT_HIDDEN, "source");
  CNeuron *target = CNetBuilder(old).Neuron(NT_HIDDEN, "target");
  CNetBuilder(old).Link(source, target, 0.5);
  // Changed after linking, so the written file holds a link whose target is an input neuron.
  target->m_neuronType = NT_INPUT;
  ASSERT_EQ(WriteNetFile(Path("old.kvn"), old, CGrid(), {}), ENetFileResult::ok);
  ASSERT_EQ(WriteNetFile(Path("clean.kvn"), Net(), CGrid(), {}), ENetFileResult::ok);

  CTestView view;
  m_ui.QueueAnswer(IDOK);
  ASSERT_TRUE(Doc().OnOpenDocument(Path("old.kvn")));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Warning: Changes due to update from older file version!");
  ASSERT_TRUE(Doc().OnOpenDocument(Path("clean.kvn")));
  // No answer is queued for the second open. The count stays at 1, so a net without such links
  // brings no warning.
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
}

} // namespace
