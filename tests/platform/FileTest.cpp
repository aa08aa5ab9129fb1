/*
 * Exercises CFile, CMemFile and CMirrorFile against real files in a fresh folder per test. The
 * fixture makes and removes that folder, and its helpers write and read contents through the
 * standard streams, so results are checked without the classes under test. The mirror tests follow
 * a save: Open makes a temporary file beside the target, Write fills it, and Close puts it in the
 * target's place or throws and removes it. Counting the folder's entries shows whether a temporary
 * file stayed behind. A later group puts FIFOs and /dev/null where a file belongs and expects a
 * refusal.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// A fresh folder under the system's temporary folder, removed afterwards.
class FileFixture : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvfile-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
    // buffer. If it fails, the assertion leaves SetUp with m_dir still empty, and the test body
    // does not run.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner access to the folder again before remove_all, which could not list or unlink
    // its entries without it. Errors go to a variable, so a failed cleanup throws nothing.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_dir, ignored);
  }

  std::string PathOf(const std::string &name) const { return (m_dir / name).string(); }

  // The stream's destructor flushes and closes the file on return, so the text is complete on disk
  // before the caller opens the path with a class under test.
  static void WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // A file that cannot be opened reads as an empty string, so a match with non-empty text also
  // proves that the file is there.
  static std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  /// Gives \p path (not a link's file) the time stamps of \p secondsAgo
  /// seconds ago (negative: in the future).
  static void Age(const std::string &path, long secondsAgo) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct timespec times[2] = {now, now};
    // Index 0 is the access time and index 1 the modification time. Subtracting a negative count
    // moves them forward: -3600 gives stamps one hour ahead.
    times[0].tv_sec -= secondsAgo;
    times[1].tv_sec -= secondsAgo;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  /// Number of entries in the folder (temporary files included).
  size_t EntryCount() const {
    // The iterator leaves out "." and ".." but counts hidden names. It does not descend, so a
    // subfolder counts as one entry whatever it holds.
    return size_t(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
  }

  fs::path m_dir;
};

using CFileTest = FileFixture;
using CMirrorFileTest = FileFixture;

} // namespace

TEST_F(CFileTest, WritesReadsSeeksAndReportsLength) {
  CFile file;
  ASSERT_TRUE(file.Open(PathOf("a.bin"), CFile::modeCreate | CFile::modeReadWrite));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetFilePath(), PathOf("a.bin"));
  file.Write("hello world", 11);
  EXPECT_EQ(file.GetLength(), 11u);
  EXPECT_EQ(file.GetPosition(), 11u);
  // Five bytes back from the end of 11 is position 6, where "world" starts.
  EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u); // fewer at the end
  EXPECT_EQ(std::string(buffer, 5), "world");
  // At the end of the file a read returns 0 and does not throw, so a loop can use 0 as its stop.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.SeekToBegin(), 0u);
  EXPECT_EQ(file.Read(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(file.SeekToEnd(), 11u);
  // The position is 11 here, so 20 back would be -9, before the start of the file.
  EXPECT_THROW(file.Seek(-20, CFile::current), CFileException);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Read(buffer, 1), CFileException);
}

TEST_F(CFileTest, CreateTruncatesUnlessNoTruncate) {
  WriteText(PathOf("t.bin"), "0123456789");
  {
    // The inner scope destroys the file object, which closes it, before the contents are read back
    // by name.
    CFile file;
    // modeNoTruncate keeps the ten old bytes and writing starts at position 0, so "ab" covers only
    // "01".
    ASSERT_TRUE(file.Open(PathOf("t.bin"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    file.Write("ab", 2);
  }
  EXPECT_EQ(ReadText(PathOf("t.bin")), "ab23456789");
  {
    CFile file;
    ASSERT_TRUE(file.Open(PathOf("t.bin"), CFile::modeCreate | CFile::modeWrite));
    file.Write("xy", 2);
  }
  EXPECT_EQ(ReadText(PathOf("t.bin")), "xy");
}

TEST_F(CFileTest, OpenFailuresReportTheCause) {
  CFile file;
  // The cause starts as none, so the checks below can pass only if Open fills the exception in.
  CFileException error(CFileException::none, "");
  EXPECT_FALSE(file.Open(PathOf("missing.bin"), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(error.m_fileName, PathOf("missing.bin"));
  EXPECT_FALSE(file.IsOpen());
  // POSIX open() accepts a folder for reading, so the success of that call alone cannot tell a
  // folder from a file.
  EXPECT_FALSE(file.Open(m_dir.string(), CFile::modeRead, &error)); // a folder
  EXPECT_EQ(error.m_cause, CFileException::badPath);
  EXPECT_FALSE(file.Open(PathOf("x"), 0x0003 | CFile::modeCreate, &error)); // no such access mode
}

TEST_F(CFileTest, WriteToReadOnlyFileThrows) {
  WriteText(PathOf("r.bin"), "abc");
  CFile file;
  ASSERT_TRUE(file.Open(PathOf("r.bin"), CFile::modeRead));
  EXPECT_THROW(file.Write("x", 1), CFileException);
}

TEST_F(CFileTest, ReadLimitIsTheRestOfThePlainFile) {
  WriteText(PathOf("l.bin"), "0123456789");
  CFile file;
  ASSERT_TRUE(file.Open(PathOf("l.bin"), CFile::modeRead));
  EXPECT_EQ(file.GetReadLimit(), 10u);
  file.Seek(7, CFile::begin);
  EXPECT_EQ(file.GetReadLimit(), 3u);
  // Seeking past the end is allowed. The limit is then 0 and must not be the unsigned difference
  // 10 - 20, which would wrap to a huge number.
  file.Seek(20, CFile::begin);
  EXPECT_EQ(file.GetReadLimit(), 0u);
}

TEST(CMemFileTest, ReadsWritesAndSeeksInMemory) {
  // A memory file is open from construction, with its position at 0 and the given bytes as its
  // contents.
  CMemFile file(std::vector<uint8_t>{1, 2, 3});
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetLength(), 3u);
  uint8_t buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(file.GetReadLimit(), 0u);
  file.Seek(5, CFile::begin); // past the end: the gap reads as zeros
  // The byte lands at index 5, so the length grows from 3 to 6 and indexes 3 and 4 become zeros.
  file.Write("\x09", 1);
  EXPECT_EQ(file.GetData(), (std::vector<uint8_t>{1, 2, 3, 0, 0, 9}));
  EXPECT_EQ(file.Seek(-2, CFile::end), 4u);
  EXPECT_EQ(file.GetReadLimit(), 2u);
  // A refused seek must leave the position where it was, at 4.
  EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
  EXPECT_EQ(file.GetPosition(), 4u);
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.Write("x", 1), CFileException);
  // Close ends reading and writing but keeps the six bytes, so the caller can still collect the
  // result. TakeData then leaves the file's own buffer empty.
  EXPECT_EQ(file.TakeData().size(), 6u);
  EXPECT_TRUE(file.GetData().empty());
  EXPECT_FALSE(file.Open("/tmp/x", CFile::modeRead));
}

TEST_F(CMirrorFileTest, CloseReplacesTheTarget) {
  WriteText(PathOf("net.kvn"), "old contents");
  ::chmod(PathOf("net.kvn").c_str(), 0640);
  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(file.GetFilePath(), PathOf("net.kvn"));
  ASSERT_FALSE(file.GetTempPath().empty());
  // rename() works only within one file system, which a temporary file in the target's own folder
  // ensures.
  EXPECT_EQ(fs::path(file.GetTempPath()).parent_path(), m_dir); // beside the target
  file.Write("new", 3);
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "old contents"); // untouched while saving
  file.Close();
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "new");
  EXPECT_EQ(EntryCount(), 1u); // no temporary file left
  struct stat info;
  ASSERT_EQ(::stat(PathOf("net.kvn").c_str(), &info), 0);
  // The new contents come from a different file, so the target's permissions have to be carried
  // over to it. 0640 differs from the 0644 that a new file commonly gets, which makes a missing
  // copy visible.
  EXPECT_EQ(info.st_mode & 0777, 0640u); // mode bits kept
}

TEST_F(CMirrorFileTest, CloseCreatesAMissingTarget) {
  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("new.kvn"), CFile::modeCreate | CFile::modeReadWrite));
  file.Write("abc", 3);
  // With modeReadWrite the data can be read back before Close. It comes from the temporary file,
  // since the target does not exist yet.
  file.SeekToBegin();
  char buffer[3];
  EXPECT_EQ(file.Read(buffer, 3), 3u);
  EXPECT_FALSE(fs::exists(PathOf("new.kvn")));
  file.Close();
  EXPECT_EQ(ReadText(PathOf("new.kvn")), "abc");
}

TEST_F(CMirrorFileTest, AbortKeepsTheOldFile) {
  WriteText(PathOf("net.kvn"), "old");
  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  file.Write("half a sa", 9);
  // Abort closes the file and drops the temporary one, so the nine bytes written never reach the
  // target.
  file.Abort();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

// The destructor must act like Abort and not like Close. Otherwise an exception in the middle of a
// save would unwind through it and put half a file in place of the good one.
TEST_F(CMirrorFileTest, DestructionWithoutCloseKeepsTheOldFile) {
  WriteText(PathOf("net.kvn"), "old");
  {
    CMirrorFile file;
    ASSERT_TRUE(file.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
    file.Write("half", 4);
  }
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "old");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(CMirrorFileTest, ReadingAndNoTruncateUseTheFileItself) {
  WriteText(PathOf("f.bin"), "0123");
  CMirrorFile file;
  // Keeping the old contents rules out starting from an empty temporary file, so the writes go
  // straight to the target. An empty GetTempPath is how a caller can tell.
  ASSERT_TRUE(file.Open(PathOf("f.bin"), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
  EXPECT_TRUE(file.GetTempPath().empty());
  file.SeekToEnd();
  file.Write("45", 2);
  file.Abort(); // nothing to abandon: the data is in the file
  EXPECT_EQ(ReadText(PathOf("f.bin")), "012345");
  // The same object can be opened again after Abort.
  ASSERT_TRUE(file.Open(PathOf("f.bin"), CFile::modeRead));
  EXPECT_TRUE(file.GetTempPath().empty());
  EXPECT_EQ(file.GetLength(), 6u);
  file.Close();
}

TEST_F(CMirrorFileTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  WriteText(PathOf("real.kvn"), "old");
  fs::create_symlink(PathOf("real.kvn"), PathOf("link.kvn"));
  CMirrorFile file;
  // Renaming onto the link's own path would replace the link with a plain file. The link therefore
  // has to be followed first, and the new contents put in place of real.kvn.
  ASSERT_TRUE(file.Open(PathOf("link.kvn"), CFile::modeCreate | CFile::modeWrite));
  file.Write("new", 3);
  file.Close();
  EXPECT_TRUE(fs::is_symlink(PathOf("link.kvn")));
  EXPECT_EQ(ReadText(PathOf("real.kvn")), "new");
}

TEST_F(CMirrorFileTest, ALinkThatNamesNoFileIsRefusedWithWhatItIs) {
  // A loop of two links, and a link to a file that is not there.
  fs::create_symlink(PathOf("b.kvn"), PathOf("a.kvn"));
  fs::create_symlink(PathOf("a.kvn"), PathOf("b.kvn"));
  // The folder named in the link does not exist either, so the save could not create the file
  // there.
  fs::create_symlink(PathOf("missing/net.kvn"), PathOf("dangling.kvn"));
  const struct {
    const char *name;
    CFileException::ECause cause;
    const char *says;
  } cases[] = {
      {"a.kvn", CFileException::badPath, "Too many levels of symbolic links"},
      {"dangling.kvn", CFileException::fileNotFound, "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    CMirrorFile file;
    CFileException error(CFileException::none, "");
    EXPECT_FALSE(file.Open(PathOf(c.name), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, c.cause);
    // The reason must carry the system's own message, here the glibc texts for ELOOP and ENOENT,
    // so that the user learns what is wrong with the link.
    EXPECT_NE(error.GetReason().find(c.says), std::string::npos) << error.GetReason();
  }
  EXPECT_TRUE(fs::is_symlink(PathOf("a.kvn")));
  EXPECT_TRUE(fs::is_symlink(PathOf("dangling.kvn")));
  // The three entries are the links a.kvn, b.kvn and dangling.kvn.
  EXPECT_EQ(EntryCount(), 3u) << "no temporary file is left";
}

TEST_F(CMirrorFileTest, RefusesATargetTheUserMayNotWrite) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root may write every file";
  WriteText(PathOf("ro.kvn"), "keep");
  ::chmod(PathOf("ro.kvn").c_str(), 0444);
  CMirrorFile file;
  CFileException error(CFileException::none, "");
  // rename() needs write permission on the folder, not on the file it replaces, so it would
  // succeed here. The file's own permission has to be checked separately, and Open is where the
  // refusal must come.
  EXPECT_FALSE(file.Open(PathOf("ro.kvn"), CFile::modeCreate | CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::accessDenied);
  EXPECT_EQ(ReadText(PathOf("ro.kvn")), "keep");
}

TEST_F(CMirrorFileTest, FailedRenameRemovesTheTemporaryFile) {
  CMirrorFile file;
  // A target that becomes a non-empty folder while saving cannot be replaced.
  ASSERT_TRUE(file.Open(PathOf("dir.kvn"), CFile::modeCreate | CFile::modeWrite));
  // Open saw no target, so the obstacle appears only when Close tries the rename. A plain file
  // cannot be renamed over a folder.
  fs::create_directory(PathOf("dir.kvn"));
  WriteText(PathOf("dir.kvn/inner"), "x");
  file.Write("data", 4);
  EXPECT_THROW(file.Close(), CFileException);
  // Although Close threw, the file counts as closed and needs no second call.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(EntryCount(), 1u); // only the folder; the temporary file is gone
}

// A save that was killed leaves its temporary file; the next successful save
// of the same file removes it, and nothing that is not such a leftover.
TEST_F(CMirrorFileTest, SuccessfulSaveRemovesTheLeftoversOfKilledSaves) {
  WriteText(PathOf("net.kvn"), "old");
  // A leftover's name is a dot, the target's name, a dot, eight lower-case letters or digits, and
  // ".tmp". The names kept below each miss one part of this or fail another test.
  const std::vector<std::string> stale = {".net.kvn.abcd1234.tmp", ".net.kvn.zz99zz99.tmp"};
  for (const std::string &name : stale) {
    WriteText(PathOf(name), std::string(1000, 'x'));
    // An hour ago lies well before the save below begins, so these files count as old.
    Age(PathOf(name), 3600);
  }
  const std::vector<std::string> kept = {
      ".net.kvn.ABCD1234.tmp",     // not our suffix characters
      ".net.kvn.abcd123.tmp",      // suffix too short
      ".net.kvn.abcd1234.tmp.bak", // another extension
      "net.kvn.abcd1234.tmp",      // not hidden
      ".other.kvn.abcd1234.tmp",   // another target's
      ".net.kvn.locked00.tmp",     // a save in progress holds it
      ".net.kvn.future00.tmp",     // changed after this save began
  };
  for (const std::string &name : kept) {
    WriteText(PathOf(name), "keep");
    Age(PathOf(name), name == ".net.kvn.future00.tmp" ? -3600 : 3600);
  }
  // This folder and the link after it have fitting names and old stamps. Only their type sets them
  // apart from leftovers.
  fs::create_directory(PathOf(".net.kvn.folder00.tmp"));
  Age(PathOf(".net.kvn.folder00.tmp"), 3600);
  fs::create_symlink(PathOf("net.kvn"), PathOf(".net.kvn.link0000.tmp"));
  // The stamps go on the link itself, as Age does not follow links, so net.kvn keeps its own.
  Age(PathOf(".net.kvn.link0000.tmp"), 3600);
  const int held = ::open(PathOf(".net.kvn.locked00.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description. A second open of the same file therefore
  // meets this lock even within one process, which a classic fcntl lock would not show.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  file.Write("new", 3);
  // The descriptor on locked00 is still open here, so the cleanup meets a file that is in use.
  file.Close();
  ::close(held);

  EXPECT_EQ(ReadText(PathOf("net.kvn")), "new");
  for (const std::string &name : stale)
    EXPECT_FALSE(fs::exists(fs::symlink_status(PathOf(name)))) << name;
  for (const std::string &name : kept)
    EXPECT_EQ(ReadText(PathOf(name)), "keep") << name;
  EXPECT_TRUE(fs::is_directory(PathOf(".net.kvn.folder00.tmp")));
  EXPECT_TRUE(fs::is_symlink(PathOf(".net.kvn.link0000.tmp")));
  // One target, the seven kept files, the folder and the link: 1 + 7 + 2 = 10 entries.
  EXPECT_EQ(EntryCount(), 1 + kept.size() + 2);
}

TEST_F(CMirrorFileTest, SaveInProgressKeepsItsTemporaryFileWhileAnotherSaveEnds) {
  WriteText(PathOf("net.kvn"), "old");
  CMirrorFile first;
  ASSERT_TRUE(first.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  first.Write("first", 5);
  // Old stamps rule out age as the reason why the file survives the second save. What protects it
  // is that the first save still holds it.
  Age(first.GetTempPath(), 3600); // a long save
  CMirrorFile second;
  ASSERT_TRUE(second.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  second.Write("second", 6);
  second.Close();
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "second");
  EXPECT_TRUE(fs::exists(first.GetTempPath()));
  // The first save still ends normally and overwrites the result of the second: the last Close
  // decides the contents.
  first.Close();
  EXPECT_EQ(ReadText(PathOf("net.kvn")), "first");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(CMirrorFileTest, FailedSaveLeavesOtherTemporaryFilesAlone) {
  // Name and age make this a leftover of dir.kvn that a successful save would remove. The failed
  // save must not touch it.
  WriteText(PathOf(".dir.kvn.abcd1234.tmp"), "left");
  Age(PathOf(".dir.kvn.abcd1234.tmp"), 3600);
  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("dir.kvn"), CFile::modeCreate | CFile::modeWrite));
  fs::create_directory(PathOf("dir.kvn"));
  WriteText(PathOf("dir.kvn/inner"), "x");
  EXPECT_THROW(file.Close(), CFileException);
  EXPECT_EQ(ReadText(PathOf(".dir.kvn.abcd1234.tmp")), "left");
}

//===----------------------------------------------------------------------===//
// FIFOs, devices and sockets where a file belongs
//===----------------------------------------------------------------------===//

namespace {

/// A FIFO in the test folder whose other end the test holds for reading and
/// writing, so that no open of it can wait (an open that would wait for ever
/// without that end is the fault these tests stand for).
class SpecialFileTest : public FileFixture {
protected:
  void SetUp() override {
    FileFixture::SetUp();
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
    // On Linux, opening a FIFO with O_RDWR returns at once and counts as both a reader and a
    // writer, so later opens of either kind find a partner.
    m_otherEnd = ::open(PathOf("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(m_otherEnd, 0);
  }
  // A test that has closed the other end itself sets m_otherEnd to -1, and this skips it. The base
  // class then removes the folder.
  void TearDown() override {
    if (m_otherEnd >= 0)
      ::close(m_otherEnd);
    FileFixture::TearDown();
  }
  // lstat looks at the path itself, so a link to a FIFO gives false, as does a missing path.
  bool IsFifo(const std::string &path) const {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  }

  int m_otherEnd = -1;
};

} // namespace

TEST_F(SpecialFileTest, OpenRefusesEverythingButARegularFile) {
  // None of these creates and truncates, the combination for which CMirrorFile uses a temporary
  // file. That case has its own test below.
  const unsigned modes[] = {CFile::modeRead, CFile::modeWrite, CFile::modeReadWrite,
                            CFile::modeCreate | CFile::modeWrite | CFile::modeNoTruncate};
  for (const std::string &path : {PathOf("fifo"), std::string("/dev/null")}) {
    for (unsigned mode : modes) {
      SCOPED_TRACE(path + " mode " + std::to_string(mode));
      for (bool mirror : {false, true}) {
        CFile plain;
        CMirrorFile mirrored;
        // Both branches convert to a CFile lvalue, so the reference names the object itself and no
        // copy is made. Two paths, four modes and two classes give 16 cases.
        CFile &file = mirror ? mirrored : plain;
        CFileException error(CFileException::none, "");
        EXPECT_FALSE(file.Open(path, mode, &error));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
        EXPECT_EQ(error.m_fileName, path);
        EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos);
      }
    }
  }
  EXPECT_TRUE(IsFifo(PathOf("fifo")));
}

TEST_F(SpecialFileTest, AFifoThatNobodyReadsIsRefusedForWritingWithoutWaiting) {
  ::close(m_otherEnd); // nobody at the other end: a plain open would wait for ever
  // Keeps TearDown from closing the number a second time, when it could already belong to another
  // file.
  m_otherEnd = -1;
  CFile file;
  CFileException error(CFileException::none, "");
  // Without a reader, a non-blocking open for writing fails with ENXIO, while one for reading
  // succeeds. Both must still end with the same cause.
  EXPECT_FALSE(file.Open(PathOf("fifo"), CFile::modeWrite, &error));
  EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
  EXPECT_FALSE(file.Open(PathOf("fifo"), CFile::modeRead, &error));
  EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
}

TEST_F(SpecialFileTest, ASafeSaveNeverReplacesAFifoOrADevice) {
  fs::create_symlink(PathOf("fifo"), PathOf("link"));
  for (const std::string &path : {PathOf("fifo"), PathOf("link"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    CMirrorFile file;
    CFileException error(CFileException::none, "");
    EXPECT_FALSE(file.Open(path, CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
    // The error names the path the caller gave, so for the link it is the link and not the FIFO
    // behind it.
    EXPECT_EQ(error.m_fileName, path);
  }
  EXPECT_TRUE(IsFifo(PathOf("fifo")));
  EXPECT_TRUE(fs::is_symlink(PathOf("link")));
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));
  EXPECT_EQ(EntryCount(), 2u) << "no temporary file is left";
}

TEST_F(SpecialFileTest, ATargetThatBecomesAFifoWhileSavingIsNotReplaced) {
  WriteText(PathOf("net.kvn"), "old");
  CMirrorFile file;
  ASSERT_TRUE(file.Open(PathOf("net.kvn"), CFile::modeCreate | CFile::modeWrite));
  file.Write("new", 3);
  // Swaps the target after Open has accepted it as a regular file, so only a check made in Close
  // can notice. rename() by itself would replace a FIFO without an error.
  ASSERT_EQ(::unlink(PathOf("net.kvn").c_str()), 0);
  ASSERT_EQ(::mkfifo(PathOf("net.kvn").c_str(), 0600), 0);
  try {
    file.Close();
    ADD_FAILURE() << "the FIFO was replaced";
  } catch (const CFileException &error) {
    EXPECT_EQ(error.m_cause, CFileException::notRegularFile);
  }
  EXPECT_TRUE(IsFifo(PathOf("net.kvn")));
  // The two entries are the fixture's own FIFO and the one now at net.kvn.
  EXPECT_EQ(EntryCount(), 2u) << "the temporary file is removed";
}

TEST_F(CFileTest, CreatingEmptiesARegularFileAndFollowsALinkToIt) {
  WriteText(PathOf("real.txt"), "old text");
  fs::create_symlink(PathOf("real.txt"), PathOf("link.txt"));
  CFile file;
  // A plain CFile opens through the link and empties the file behind it in place, without a
  // temporary file, so the link stays.
  ASSERT_TRUE(file.Open(PathOf("link.txt"), CFile::modeCreate | CFile::modeWrite));
  file.Write("new", 3);
  file.Close();
  EXPECT_EQ(ReadText(PathOf("real.txt")), "new");
  EXPECT_TRUE(fs::is_symlink(PathOf("link.txt")));
}
