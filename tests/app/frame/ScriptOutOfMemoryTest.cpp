// A script command that cannot get its memory, in the wired main window
// with the program's new-handler and under a limit of the address space:
// the run ends as after any failed command, the lessons stay as they were,
// and the program goes on. The limit holds for a child process only: the
// test starts this test program again to run the child's part.
//
// The limit is the address space in use plus some headroom. A count beyond
// it is refused before anything is allocated; commands small enough not to
// be checked then use up the whole headroom. So whatever the program would take of the
// address space later, beside the heap, has to be taken before the limit:
// - Qt's raster paint engine draws with the threads of the global pool, which
//   it starts when it first needs them, up to one per processor, and more of
//   them the busier the processors are (a busy thread is not free for the
//   next piece). Each one reserves its stack and its own malloc arena
//   (8 + 64 MB); on eight processors that is more than the headroom, and a
//   thread that starts once the headroom is used up dies in GLib's
//   allocation (SIGSEGV, with nothing printed). Every thread of the pool is
//   started first and kept.
// - A stack grows on demand, and a growth that finds the address space used
//   up is a SIGSEGV too (the forked trial build touches 128 KB below its
//   caller). The GUI thread's stack is grown first to a depth its calls stay
//   within.

#include "app/frame/OutOfMemory.h"
#include "support/HangBound.h"
#include "app/canvas/KelvanorView.h"
#include "app/common/AppSettings.h"
#include "app/scripting/TraceDlg.h"
#include "app/scripting/ScriptWindows.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "qtcommon/MessagePump.h"
#include "scripting/ScriptEngine.h"
#include "scripting/StringHistory.h"
#include "support/ScriptedUiService.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <alloca.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char **environ;

namespace {

namespace fs = std::filesystem;

/// The environment variable that makes the child's part run; its value is
/// the file the child writes "survived" into at its end.
constexpr const char *kChildVariable = "KV_OUT_OF_MEMORY_CHILD";

/// The child's part: the wired frame, the program's new-handler and its box.
class ScriptOutOfMemoryChild : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable))
      GTEST_SKIP() << "runs in the child process that ScriptOutOfMemoryTest starts";
    GetScriptEngine().Initialize();
    CStringHistory &recent = GetRecentScripts();
    while (recent.GetCount() > 0)
      recent.RemoveAt(0);
    m_folder = m_wired.folders.temp.Path() + "/scripts";
    fs::create_directories(m_folder);
    m_pump = std::make_unique<CMessagePump>(m_wired.doc.GetChannel(),
                                            [this](SAppMessage &m) { m_wired.frame->HandleMessage(m); });
    SetOutOfMemoryNotifier(std::this_thread::get_id(), [] {
      GetUiService().MessageBox(std::string(g_outOfMemoryText), "", MB_OK | MB_ICONERROR);
    });
    m_previousHandler = InstallOutOfMemoryHandler();
  }
  void TearDown() override {
    if (!std::getenv(kChildVariable))
      return;
    std::set_new_handler(m_previousHandler);
    SetOutOfMemoryNotifier({}, {});
    QThreadPool::globalInstance()->setExpiryTimeout(m_poolExpiry);
    m_wired.wiring.reset();
    m_pump.reset();
  }

  /// Runs \p body as main's body from the menu; the trace once it ended.
  std::string RunFromMenu(const std::string &body) {
    const std::string path = m_folder + "/oom.as";
    std::ofstream(path, std::ios::binary) << "void main()\n{\n" << body << "\n}\n";
    GetScriptEngine().SelectScriptFile(path);
    m_wired.wiring->RefillScriptBox();
    QTest::keyClick(m_wired.wiring->View(), Qt::Key_F5);
    CTraceDlg *trace = m_wired.wiring->ScriptWindows().GetTraceWindow();
    const bool ended = QTest::qWaitFor(
        [trace] {
          return g_scriptIdle.load() &&
                 trace->Text().find("Kelvanor Script Engine Message") != std::string::npos;
        },
        kHangBoundMs);
    EXPECT_TRUE(ended) << "the run did not end";
    return trace ? trace->Text() : std::string();
  }

  /// Starts every thread of Qt's global pool and keeps them until TearDown
  /// (see the file comment): each piece of work holds its thread until all
  /// of them run. (The pool's waitForDone would end its threads.)
  void StartEveryPoolThread() {
    QThreadPool *pool = QThreadPool::globalInstance();
    m_poolExpiry = pool->expiryTimeout();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    struct SMeeting {
      QSemaphore running, go;
    };
    auto meeting = std::make_shared<SMeeting>();
    for (int i = 0; i < count; ++i)
      pool->start([meeting] {
        meeting->running.release();
        meeting->go.acquire();
      });
    const bool all = meeting->running.tryAcquire(count, 30000);
    meeting->go.release(count);
    ASSERT_TRUE(all) << "the pool did not start its " << count << " threads";
  }

  /// Grows the calling thread's stack by \p bytes (a stack's mapping never
  /// shrinks).
  __attribute__((noinline)) static void GrowStack(size_t bytes) {
    volatile char *bottom = static_cast<volatile char *>(alloca(bytes));
    for (size_t offset = bytes; offset >= 4096; offset -= 4096)
      bottom[offset - 1] = 0;
    bottom[0] = 0;
  }

  /// Limits the address space to what is in use and \p headroom more, once
  /// the program holds what it would take beside the heap (file comment).
  void LimitAddressSpace(size_t headroom) {
    StartEveryPoolThread();
    GrowStack(size_t(1) << 20);
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limits{limit, limit};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limits), 0);
  }

  CScriptedUiService m_ui;
  SWiredFrame m_wired;
  std::string m_folder;
  std::unique_ptr<CMessagePump> m_pump;
  std::new_handler m_previousHandler = nullptr;
  int m_poolExpiry = 30000;
};

TEST_F(ScriptOutOfMemoryChild, CommandsFailAndTheLessonsStayAsTheyWere) {
  m_wired.frame->show();
  CLessonEditor &editor = m_wired.doc.LessonEditor();
  const int lessons = editor.GetLessonCount();
  const int64_t patterns = editor.GetCurrentLesson()->GetSize();
  const size_t neurons = m_wired.doc.Net().GetNeurons().size();
  // Room for the script thread's stack and arena, the arena malloc adds at
  // the first failure (136 MB together), and about 100 MB that AddPattern
  // uses up.
  ASSERT_NO_FATAL_FAILURE(LimitAddressSpace(size_t(240) << 20));

  // Counts that the machine could hold, but not the limit: refused before
  // anything is allocated, with the reason and without a box.
  for (const char *command : {"AddPattern(5000000);", "SetLessonSize(6000000);"}) {
    SCOPED_TRACE(command);
    const std::string trace = RunFromMenu(std::string(command) + "\nTrace(\"not reached\");");
    EXPECT_NE(trace.find("Abortion due to command execution error"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Details: Script command error: Insufficient memory"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("the address space limit of the process"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("not reached"), std::string::npos) << trace;
    EXPECT_EQ(editor.GetLessonCount(), lessons);
    EXPECT_EQ(editor.GetCurrentLesson()->GetSize(), patterns);
    EXPECT_EQ(m_wired.doc.Net().GetNeurons().size(), neurons);
  }
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  // Commands too small to be checked, until one finds the memory used up:
  // its allocation fails, the box shows, and it adds nothing; the commands
  // before it keep what they added.
  constexpr int64_t kStep = 40000;
  ASSERT_TRUE(RestoreOutOfMemoryReserve()); // the program does so when it idles
  m_ui.QueueAnswer(IDOK);                   // "Insufficient Memory!"
  const std::string trace = RunFromMenu("for (uint i = 0; i < 100; ++i) {\n  AddPattern(" +
                                        std::to_string(kStep) +
                                        ");\n  Trace(\"added\\n\");\n}\nTrace(\"not reached\");");
  EXPECT_NE(trace.find("Details: Script command error: Insufficient memory"), std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("not reached"), std::string::npos) << trace;
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, g_outOfMemoryText);
  const int64_t added = editor.GetCurrentLesson()->GetSize() - patterns;
  size_t traced = 0;
  for (size_t at = trace.find("added\n"); at != std::string::npos; at = trace.find("added\n", at + 1))
    ++traced;
  EXPECT_GT(added, 0);
  EXPECT_EQ(added, int64_t(traced) * kStep);
  EXPECT_EQ(editor.GetLessonCount(), lessons);
  EXPECT_EQ(m_wired.doc.Net().GetNeurons().size(), neurons);

  // The program goes on.
  EXPECT_NE(RunFromMenu("ClearLesson();\nSetLessonCount(3);").find("No Errors."),
            std::string::npos);
  EXPECT_EQ(editor.GetLessonCount(), 3);
  if (!HasFailure())
    std::ofstream(std::getenv(kChildVariable)) << "survived";
}

TEST(ScriptOutOfMemoryTest, ACommandWithoutItsMemoryFailsAndTheProgramGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not live under a limit of the address space";
#endif
  CTempFolder temp;
  const std::string report = temp.Path() + "/report";
  const std::string output = temp.Path() + "/output";
  std::error_code error;
  const std::string self = fs::read_symlink("/proc/self/exe", error).string();
  ASSERT_FALSE(self.empty());
  std::vector<std::string> arguments = {self, "--gtest_filter=ScriptOutOfMemoryChild.*"};
  std::vector<std::string> variables = {std::string(kChildVariable) + "=" + report};
  for (char **entry = environ; *entry; ++entry)
    variables.emplace_back(*entry);
  std::vector<char *> argv, envp;
  for (std::string &a : arguments)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string &v : variables)
    envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::stringstream log;
  log << std::ifstream(output).rdbuf();
  EXPECT_EQ(done, pid) << "the child did not end\n" << log.str();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.str();
  std::string survived;
  std::ifstream(report) >> survived;
  EXPECT_EQ(survived, "survived") << log.str();
}

} // namespace
