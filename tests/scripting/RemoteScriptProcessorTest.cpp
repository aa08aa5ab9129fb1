// The remote script processor without a script run: the time format, which
// folders it accepts, how a request line resolves, reading and refusing
// request files, the result file, and the polling thread's waits.

#include "ScriptRunSupport.h"
#include "support/HangBound.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

namespace {

using namespace scriptrun;
namespace fs = std::filesystem;

/// The local time zone is UTC for the life of the object.
class CUtc {
public:
  // The old value is copied into a string before setenv, because the pointer from getenv may not
  // outlive a change to the environment. tzset then makes the C library read the new zone.
  CUtc() {
    if (const char *tz = std::getenv("TZ"))
      m_saved = tz;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  // An unset TZ is unset again rather than set to an empty string: unset means the system's own
  // zone, while an empty value selects another one.
  ~CUtc() {
    if (m_saved)
      ::setenv("TZ", m_saved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  // Empty when TZ was not set at all, which differs from a TZ set to an empty string.
  std::optional<std::string> m_saved;
};

// The same second reads differently in each time zone, so the expected texts hold only while the
// CUtc object lives. The last case expects an empty text for -1, the value time functions return
// on failure, and not the last second of 1969.
TEST(FormatScriptTimeTest, DayMonthYearAndTime) {
  CUtc utc;
  EXPECT_EQ(FormatScriptTime(0), "01 Jan 1970, 00:00:00");
  EXPECT_EQ(FormatScriptTime(1709647389), "05 Mar 2024, 14:03:09");
  EXPECT_EQ(FormatScriptTime(1735689599), "31 Dec 2024, 23:59:59");
  EXPECT_EQ(FormatScriptTime(-1), "");
}

/// A folder of this test (removed at the end).
class CFolder {
public:
  // The process id keeps test programs that run at the same time apart. The mode is set explicitly
  // because create_directories applies the caller's umask, and a folder that others may write
  // would be refused by CheckFolder.
  explicit CFolder(const std::string &name) {
    m_path = fs::temp_directory_path() /
             FolderName("kv_remote_" + std::to_string(::getpid()) + "_" + name);
    // A killed run with the same process id may have left its folder behind; its files would count
    // as requests or results here.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
    ::chmod(m_path.c_str(), 0700);
  }
  ~CFolder() { fs::remove_all(m_path); }
  std::string Path() const { return m_path.string(); }
  std::string operator/(const std::string &name) const { return (m_path / name).string(); }

private:
  fs::path m_path;
};

// CheckFolder answers with the reason for a refusal, and an empty text means the folder is
// accepted. The steps share one folder, so the mode goes back to 0700 before the cases that are
// about something else.
TEST(RemoteScriptFolderTest, OnlyAFolderOfThisUserThatOthersCannotWrite) {
  CFolder folder("check");
  EXPECT_EQ(CRemoteScriptProcessor::CheckFolder(folder.Path()), "");
  ::chmod(folder.Path().c_str(), 0775);
  // Of the write bits, only the one for others counts: 0775 passes, and 0777, which adds just that
  // bit, is refused.
  EXPECT_EQ(CRemoteScriptProcessor::CheckFolder(folder.Path()), "") << "the group is the user's choice";
  ::chmod(folder.Path().c_str(), 0777);
  EXPECT_NE(CRemoteScriptProcessor::CheckFolder(folder.Path()).find("can be written by other users"),
            std::string::npos);
  ::chmod(folder.Path().c_str(), 0700);
  EXPECT_NE(CRemoteScriptProcessor::CheckFolder("").find("No remote scripting folder"), std::string::npos);
  EXPECT_NE(CRemoteScriptProcessor::CheckFolder(folder / "missing").find("does not exist"),
            std::string::npos);
  // The unnamed stream closes at the end of the statement, so the file is there for the next
  // check. A plain file gets the same refusal as a missing folder.
  std::ofstream(folder / "file") << "x";
  EXPECT_NE(CRemoteScriptProcessor::CheckFolder(folder / "file").find("does not exist"),
            std::string::npos);
  if (::geteuid() == 0) {
    // Root may give the folder away: then it is not this user's.
    ASSERT_EQ(::chown(folder.Path().c_str(), 65534, 65534), 0);
    EXPECT_NE(CRemoteScriptProcessor::CheckFolder(folder.Path()).find("does not belong to you"),
              std::string::npos);
    // Ownership goes back to root before CFolder removes the folder.
    ASSERT_EQ(::chown(folder.Path().c_str(), 0, 0), 0);
  }
}

// Exactly one of resolved and reason is set in each row, and the loop chooses its checks by
// resolved. A null reason must not reach the text search of the refusal branch.
struct SResolveCase {
  const char *line;
  const char *resolved; ///< below the folder; null: refused
  const char *reason;   ///< part of the refusal
};

// Parent steps are worked out before the folder check: "sub/../test.as" ends inside, while
// "sub/../../x.as" climbs one level above the folder and is refused. The target need not exist, as
// "missing/y.as" shows. Both links point inside the folder and are refused all the same, so the
// refusal depends on the link and not on where it leads.
TEST(RemoteScriptResolveTest, LinesResolveInsideTheFolderOnly) {
  CFolder folder("resolve");
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub/x.as") << "";
  fs::create_directory_symlink(folder / "sub", folder / "linked");
  std::ofstream(folder / "real.as") << "";
  fs::create_symlink(folder / "real.as", folder / "alias.as");
  // Resolved paths come back in canonical form, so the expectation needs it too: the temporary
  // folder itself may be reached through a link.
  const std::string base = fs::canonical(folder.Path()).string();
  const SResolveCase cases[] = {
      {"test.as", "test.as", nullptr},
      {"./sub/x.as", "sub/x.as", nullptr},
      {"sub/x.as", "sub/x.as", nullptr},
      {"sub/../test.as", "test.as", nullptr},
      {"missing/y.as", "missing/y.as", nullptr},
      {"../x.as", nullptr, "lies outside"},
      {"sub/../../x.as", nullptr, "lies outside"},
      {".", nullptr, "lies outside"},
      {"/etc/passwd", nullptr, "lies outside"},
      {"linked/x.as", nullptr, "links are not followed"},
      {"alias.as", nullptr, "links are not followed"},
  };
  for (const SResolveCase &c : cases) {
    std::string reason;
    const std::optional<std::string> path = CRemoteScriptProcessor::ResolvePath(folder.Path(), c.line, reason);
    if (c.resolved) {
      ASSERT_TRUE(path.has_value()) << c.line << ": " << reason;
      EXPECT_EQ(*path, base + "/" + c.resolved) << c.line;
    } else {
      EXPECT_FALSE(path.has_value()) << c.line;
      EXPECT_NE(reason.find(c.reason), std::string::npos) << c.line << ": " << reason;
      // The refusal has to quote the request line, so that the user can tell which request it is
      // about.
      EXPECT_NE(reason.find(c.line), std::string::npos) << reason;
    }
  }
  // An absolute path inside the folder is taken as it stands.
  std::string reason;
  // An empty optional compares unequal to any string, so a refusal fails here without being
  // dereferenced.
  EXPECT_EQ(CRemoteScriptProcessor::ResolvePath(folder.Path(), folder / "sub/x.as", reason),
            base + "/sub/x.as");
}

/// A processor polling nothing, on a folder of its own.
class RemoteProcessorTest : public ::testing::Test {
protected:
  // The settings are handed over as functions, so a change to m_enabled reaches a processor that
  // is already polling.
  RemoteProcessorTest() : m_folder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    m_processor.SetSettings([this] { return m_enabled.load(); }, [this] { return m_folder.Path(); });
    m_processor.SetChannel(&m_channel);
    m_channel.Attach([this](SAppMessage &message) {
      if (message.id == WM_APP_RUN_QUEUED_SCRIPT)
        ++m_posts;
      // Both the payload type and the message id must match before the text counts as a notice.
      if (auto *text = message.PayloadAs<TMessageValue<std::string>>();
          text && message.id == WM_APP_REMOTE_REQUEST_NOTICE)
        m_notices.push_back(text->m_value);
    });
  }
  // Polling ends before the channel is detached, so the thread is gone by the time the handler and
  // the members it uses go away.
  ~RemoteProcessorTest() override {
    m_processor.StopPolling();
    m_channel.Detach();
  }
  // The text is written under another name and then renamed. A rename within one folder replaces
  // the target in a single step, so a polling thread sees the old file or the whole new one, but
  // no half-written request.
  void Request(const std::string &text) {
    std::ofstream(m_folder / "scrstart.txt.tmp", std::ios::binary) << text;
    fs::rename(m_folder / "scrstart.txt.tmp", m_folder / "scrstart.txt");
  }
  /// Adds \p text to the request file in place, as a slow writer does.
  void Append(const std::string &text) {
    std::ofstream(m_folder / "scrstart.txt", std::ios::binary | std::ios::app) << text;
  }
  /// Two looks: a request is taken when it was the same at both.
  bool TakeRequest() {
    // The second look is made even when the first one took the request, since its call stands on
    // the left of the "or". The answer is true when either look took it.
    const bool first = m_processor.ReadRequestFile();
    return m_processor.ReadRequestFile() || first;
  }
  /// The notices told so far (the channel pumped).
  std::vector<std::string> Notices() {
    m_channel.Pump();
    return m_notices;
  }

  // Declared first and so destroyed last: the processor's settings function reads this folder's
  // path.
  CFolder m_folder;
  // Atomic because the polling thread may read it while the test's thread writes it.
  std::atomic<bool> m_enabled{true};
  CMessageChannel m_channel;
  CRemoteScriptProcessor m_processor;
  int m_posts = 0;
  std::vector<std::string> m_notices;
};

// Blank lines alone are neither a request nor an error: the file stays where it is for its writer
// to finish. Once a name follows, the blank lines and the space before it are skipped.
TEST_F(RemoteProcessorTest, AnEmptyRequestStaysAndIsReadAgain) {
  Request("\n \t \r\n");
  EXPECT_FALSE(m_processor.ReadRequestFile());
  EXPECT_TRUE(fs::exists(m_folder / "scrstart.txt"));
  Request("\n \t \r\n run.as\n");
  EXPECT_TRUE(TakeRequest());
  EXPECT_FALSE(fs::exists(m_folder / "scrstart.txt"));
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/run.as");
  EXPECT_FALSE(m_processor.ReadRequestFile()) << "taken once";
}

// The file grows from "o" to "ok.a" to "ok.as" with its line end. Taking it at either earlier
// stage would run a script of another name. The look after the last step only records the new
// content, and the one after that finds it unchanged and takes it, without the CR in the path.
TEST_F(RemoteProcessorTest, ARequestWrittenInTwoStepsRunsTheWholeName) {
  Request("o");
  EXPECT_FALSE(m_processor.ReadRequestFile()) << "the name has not ended";
  EXPECT_FALSE(m_processor.ReadRequestFile());
  Append("k.a");
  EXPECT_FALSE(m_processor.ReadRequestFile());
  Append("s\r\n");
  EXPECT_FALSE(m_processor.ReadRequestFile()) << "changed since the last look";
  EXPECT_TRUE(m_processor.IsRequestSettling());
  EXPECT_TRUE(m_processor.ReadRequestFile());
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/ok.as");
  EXPECT_FALSE(fs::exists(m_folder / "scrstart.txt"));
  EXPECT_FALSE(fs::exists(m_folder / "scrend.txt")) << "nothing refused";
}

// Requests written by editors and programs of other systems: a byte-order
// mark is no part of the name (a failed queued run ends the program), and
// a lone CR ends the line as LF and CR LF do.
// A writer that ends the name with the file (no line end) is served once
// the file has stayed the same long enough; a pause shorter than that in the
// middle of a name takes nothing.
TEST_F(RemoteProcessorTest, ANameWithoutItsLineEndIsTakenOnceTheFileStaysTheSame) {
  Request("o");
  // With N for the constant, the first look records the content and the other N - 1 find it
  // unchanged, which is one too few. Were N 3, the fourth look would be the one that takes the
  // name.
  for (unsigned look = 0; look < CRemoteScriptProcessor::kQuietLooksWithoutLineEnd; ++look)
    EXPECT_FALSE(m_processor.ReadRequestFile()) << "look " << look;
  Append("k.as");
  for (unsigned look = 0; look < CRemoteScriptProcessor::kQuietLooksWithoutLineEnd; ++look)
    EXPECT_FALSE(m_processor.ReadRequestFile()) << "changed: look " << look << " after it";
  // The append started the count again, so this is look N + 1 since the change and the Nth to find
  // the file unchanged.
  EXPECT_TRUE(m_processor.ReadRequestFile());
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/ok.as");
  EXPECT_FALSE(fs::exists(m_folder / "scrstart.txt"));
  // The streamed text is evaluated only when the check fails, and then the list has a first
  // element.
  EXPECT_TRUE(Notices().empty()) << Notices()[0];
}

TEST_F(RemoteProcessorTest, ARequestInAnotherSystemsTextFormNamesTheScript) {
  struct SCase {
    const char *what;
    std::string request;
  };
  // A hex escape runs on as long as hex digits follow. The name after the mark therefore starts
  // with "r"; one starting with "a" would be swallowed by the escape. In the third case only the
  // first line with text counts, and "next.as" is dropped.
  const SCase cases[] = {
      {"byte-order mark, CR LF", "\xEF\xBB\xBFrun.as\r\n"},
      {"byte-order mark, blank lines first", "\xEF\xBB\xBF\r\n \r\n run.as\n"},
      {"lone CRs", "\r  \rrun.as\rnext.as\r"},
      {"a lone CR at the end", "run.as\r"},
  };
  const std::string expected = fs::canonical(m_folder.Path()).string() + "/run.as";
  for (const SCase &c : cases) {
    // All cases expect the same path, so the path of the case before must be cleared or it would
    // satisfy the check.
    m_processor.SetScriptPath("");
    Request(c.request);
    EXPECT_TRUE(TakeRequest()) << c.what;
    EXPECT_EQ(m_processor.GetScriptPath(), expected) << c.what;
    EXPECT_FALSE(fs::exists(m_folder / "scrstart.txt")) << c.what;
  }
  const std::vector<std::string> told = Notices();
  EXPECT_TRUE(told.empty()) << told[0];
}

TEST_F(RemoteProcessorTest, ARequestThatChangesBetweenTwoLooksWaitsForTheNext) {
  Request("first.as\n");
  EXPECT_FALSE(m_processor.ReadRequestFile());
  Request("second.as\n"); // a new file in its place
  // This look finds other content than the last one and starts waiting anew; the next finds
  // "second.as" unchanged and takes it.
  EXPECT_FALSE(m_processor.ReadRequestFile());
  EXPECT_TRUE(m_processor.ReadRequestFile());
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/second.as");
}

TEST_F(RemoteProcessorTest, ANameLongerThanAPathIsRefusedAndNotKept) {
  struct SCase {
    const char *what;
    std::string request;
  };
  // PATH_MAX counts the closing null, so a name of exactly PATH_MAX bytes is already one too long.
  // Such a name cannot become valid by growing, which is why a single look refuses it, with or
  // without a line end.
  const SCase cases[] = {
      {"no line end, ten times a path", std::string(10 * PATH_MAX, 'x')},
      {"a whole line of PATH_MAX bytes", std::string(PATH_MAX, 'y') + "\n"},
      {"blanks first, then a long name", "\n  \n" + std::string(PATH_MAX + 5, 'z')},
  };
  for (const SCase &c : cases) {
    Request(c.request);
    EXPECT_FALSE(m_processor.ReadRequestFile()) << c.what;
    EXPECT_FALSE(fs::exists(m_folder / "scrstart.txt")) << c.what;
    EXPECT_EQ(m_processor.GetScriptPath(), "") << c.what;
    const std::string result = ReadFileText(m_folder / "scrend.txt");
    EXPECT_EQ(result.substr(0, 7), "Error\r\n") << c.what;
    EXPECT_NE(result.find("longer than a path can be"), std::string::npos) << result;
    EXPECT_LT(result.size(), 400u) << c.what << ": the name is not repeated";
  }
  // A name that fits, in a folder whose path makes it too long together.
  const std::string name = std::string(PATH_MAX - 3, 'n') + "\n";
  // With a PATH_MAX of 4096, a path has at most 4095 characters. This name takes 4093, which
  // leaves two for the folder and the slash. It passes as a name and fails only once joined to the
  // folder.
  Request(name);
  EXPECT_FALSE(TakeRequest());
  EXPECT_EQ(m_processor.GetScriptPath(), "");
  EXPECT_NE(ReadFileText(m_folder / "scrend.txt").find("longer than a path can be"),
            std::string::npos);
}

// A cause is told at the first look that meets it and not repeated while it lasts. An empty notice
// follows when it has gone, so each cause yields a pair: the reason, then "".
TEST_F(RemoteProcessorTest, WhyRequestsAreKeptBackIsToldOncePerCause) {
  struct SCase {
    const char *what;
    std::function<void(const std::string &)> make;
    const char *told;
  };
  // Opening a FIFO for plain reading blocks until a writer comes, so this case also shows that a
  // look returns without waiting for one.
  const SCase cases[] = {
      {"a FIFO", [](const std::string &path) { ::mkfifo(path.c_str(), 0600); }, "is a FIFO"},
      {"a folder", [](const std::string &path) { fs::create_directory(path); }, "is a folder"},
  };
  const std::string request = m_folder / "scrstart.txt";
  for (const SCase &c : cases) {
    // Leaves out the pair of notices from the case before, so that the count below is for this
    // cause alone.
    m_notices.clear();
    c.make(request);
    for (int look = 0; look < 4; ++look)
      EXPECT_FALSE(m_processor.ReadRequestFile()) << c.what;
    const std::vector<std::string> told = Notices();
    ASSERT_EQ(told.size(), 1u) << c.what;
    EXPECT_NE(told[0].find("Remote script requests are not taken"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(request), std::string::npos) << told[0];
    EXPECT_TRUE(fs::exists(fs::symlink_status(request))) << c.what << ": left in place";
    fs::remove(request);
    EXPECT_FALSE(m_processor.ReadRequestFile());
    EXPECT_EQ(Notices().back(), "") << c.what << ": the cause has gone";
  }
  // A folder that others may write, found so while polling.
  m_notices.clear();
  ::chmod(m_folder.Path().c_str(), 0777);
  Request("run.as\n");
  for (int look = 0; look < 3; ++look)
    EXPECT_FALSE(m_processor.ReadRequestFile());
  ::chmod(m_folder.Path().c_str(), 0700);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_NE(m_notices[0].find("not taken: the remote scripting folder"), std::string::npos)
      << m_notices[0];
  EXPECT_NE(m_notices[0].find("can be written by other users"), std::string::npos) << m_notices[0];
  EXPECT_TRUE(TakeRequest()) << "taken once the folder is closed again";
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(m_notices[1], "") << "the cause has gone";
}

// The folder is checked in two places: Start refuses to begin polling, and ReadRequestFile checks
// again by itself, since the mode can change after the start.
TEST_F(RemoteProcessorTest, AFolderOthersMayWriteIsNotPolledNorRead) {
  ::chmod(m_folder.Path().c_str(), 0777);
  std::string refusal;
  EXPECT_FALSE(m_processor.Start(&refusal));
  EXPECT_NE(refusal.find("can be written by other users"), std::string::npos);
  EXPECT_FALSE(m_processor.IsPolling());
  Request("run.as\n");
  EXPECT_FALSE(m_processor.ReadRequestFile());
  EXPECT_TRUE(fs::exists(m_folder / "scrstart.txt"));
  ::chmod(m_folder.Path().c_str(), 0700);
}

// This test uses the real polling thread. The fixture's handler only counts the post and runs
// nothing, so the run stays pending until the test calls FinishRun, and that call lets the thread
// take the second request.
TEST_F(RemoteProcessorTest, ASecondRequestWaitsUntilTheFirstRunHasEnded) {
  std::string refusal;
  ASSERT_TRUE(m_processor.Start(&refusal)) << refusal;
  Request("first.as\n");
  ASSERT_TRUE(m_channel.PumpUntil([this] { return m_posts == 1; }, kHangBoundMs));
  EXPECT_TRUE(m_processor.IsRunPending());
  Request("second.as\n");
  // No signal tells that a request was left alone, so the thread simply gets time in which it
  // could wrongly take it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  m_channel.Pump();
  EXPECT_EQ(m_posts, 1);
  EXPECT_TRUE(fs::exists(m_folder / "scrstart.txt")) << "not taken while the run is pending";
  // The path belongs to the pending run; taking the second request early would put another script
  // in its place.
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/first.as");
  CStringHistory history;
  CScriptEngine engine(history);
  m_processor.FinishRun(engine);
  ASSERT_TRUE(m_channel.PumpUntil([this] { return m_posts == 2; }, kHangBoundMs));
  EXPECT_EQ(m_processor.GetScriptPath(), fs::canonical(m_folder.Path()).string() + "/second.as");
}

// Being switched off is no reason for Start to refuse: the call succeeds, and the request file is
// left untouched.
TEST_F(RemoteProcessorTest, SwitchedOffItLooksForNothing) {
  m_enabled.store(false);
  std::string refusal;
  ASSERT_TRUE(m_processor.Start(&refusal)) << refusal;
  Request("run.as\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  m_channel.Pump();
  EXPECT_EQ(m_posts, 0);
  EXPECT_TRUE(fs::exists(m_folder / "scrstart.txt"));
}

TEST_F(RemoteProcessorTest, StoppingEndsAThreadThatWaitsForARun) {
  std::string refusal;
  ASSERT_TRUE(m_processor.Start(&refusal)) << refusal;
  m_processor.SetRunPending(true);
  // Gives the thread time to reach its wait for the end of the run, which is the state StopPolling
  // has to break.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  m_processor.StopPolling();
  EXPECT_FALSE(m_processor.IsPolling());
  // No FinishRun comes here, so a stop that waited for the run would hang; the bound also rules
  // out a long sleep being served to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

// A link stands where the result file belongs. Writing through it would overwrite "keep" in its
// target, so the link itself has to be replaced by a plain file. The loop then checks that no
// temporary file is left over.
TEST_F(RemoteProcessorTest, TheResultFileIsReplacedWholeAndNeverThroughALink) {
  CStringHistory history;
  CScriptEngine engine(history);
  const std::string outside = m_folder / "outside.txt";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, m_folder / "scrend.txt");
  m_processor.StampStart();
  m_processor.FinishRun(engine);
  EXPECT_FALSE(fs::is_symlink(m_folder / "scrend.txt"));
  EXPECT_EQ(ReadFileText(outside), "keep");
  EXPECT_EQ(ReadFileText(m_folder / "scrend.txt").substr(0, 4), "OK\r\n");
  for (const fs::directory_entry &entry : fs::directory_iterator(m_folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  m_processor.DeleteResultFile();
  EXPECT_FALSE(fs::exists(m_folder / "scrend.txt"));
  m_processor.DeleteResultFile(); // a missing file is no error
}

TEST_F(RemoteProcessorTest, NotesEndTheResultFileWithOneLineEndForEachCrLf) {
  CStringHistory history;
  CScriptEngine engine(history);
  // A new user's folder does not exist yet: the result file creates it.
  fs::remove_all(m_folder.Path());
  // The note is given before the run and kept until FinishRun writes it; its own CR LF must not
  // turn into CR CR LF in the file.
  m_processor.AddNote("Unattended: asked nothing.\r\nSecond line.");
  m_processor.StampStart();
  m_processor.FinishRun(engine);
  const std::string result = ReadFileText(m_folder / "scrend.txt");
  EXPECT_EQ(result.substr(0, 4), "OK\r\n") << result;
  // The expected ending has 46 characters: 4 for the blank line, 26 and 2 for the first note line,
  // 12 and 2 for the second.
  EXPECT_EQ(result.substr(result.size() - 46),
            "\r\n\r\nUnattended: asked nothing.\r\nSecond line.\r\n")
      << result;
  EXPECT_EQ(result.find("\r\r"), std::string::npos) << result;
  // The new folder must not be writable by others, or the processor's own check would refuse it at
  // the next look.
  EXPECT_EQ(fs::status(m_folder.Path()).permissions() & fs::perms::others_write, fs::perms::none);
  EXPECT_TRUE(m_processor.GetNotes().empty()) << "written once";
  // A second run without notes replaces the file, which shows that the old note is not carried
  // over.
  m_processor.FinishRun(engine);
  EXPECT_EQ(ReadFileText(m_folder / "scrend.txt").find("Unattended"), std::string::npos);
}

} // namespace
