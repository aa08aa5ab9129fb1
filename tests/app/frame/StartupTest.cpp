// Start-up pieces: the start-up hints, the folders, the working folder, the
// core count, the priority, the out-of-memory handler, the update service's
// callbacks and the message pump.

#include "tests/app/AppTestSupport.h"

#include "app/common/AppSettings.h"
#include "app/common/Hints.h"
#include "qtcommon/MessagePump.h"
#include "app/frame/OutOfMemory.h"
#include "app/common/ProcessPriority.h"
#include "app/frame/ProcessorCores.h"
#include "codegen/CodeGenC.h"
#include "core/MultiThreadingConfig.h"
#include "document/undo/CmdManager.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "support/EnvironmentVariable.h"
#include "support/ScriptedUiService.h"
#include "support/ThreadProcessors.h"
#include "training/TeachRunState.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>

extern char **environ;

namespace {

//===----------------------------------------------------------------------===//
// Start-up hints
//===----------------------------------------------------------------------===//

class StartupHintsTest : public ::testing::Test {
protected:
  void SetUp() override { ResetSettingsGlobals(); }
  void TearDown() override { ResetSettingsGlobals(); }

  /// One start: reads the settings, shows the start-up hints answering the
  /// first with \p tick and \p button, writes the settings at exit.
  /// Returns the captions of the hints shown.
  std::vector<QString> Start(bool tick, const char *button) {
    std::vector<QString> shown;
    SAppFolders &f = folders;
    f.app.LoadSettings();
    f.app.m_hintPresenter = nullptr;
    AnswerNextDialog([&shown, tick, button](QWidget *box) {
      shown.push_back(box->windowTitle());
      box->findChild<QCheckBox *>("dontShowAgain")->setChecked(tick);
      box->findChild<QPushButton *>(button)->click();
    });
    f.app.ShowStartupHints();
    f.app.SaveSettings();
    // A dialog that was not opened leaves its driver waiting: drain it.
    QCoreApplication::processEvents();
    if (QWidget *left = QApplication::activeModalWidget())
      left->close();
    return shown;
  }

  /// A settings file with a think wait of 50 ms and below-normal priority
  /// (so that "Low Simulation Speed" is the only start-up hint).
  void WriteSlowThinkSettings() {
    SFixtureValues values;
    values.thinkWait = 50;
    values.priority = 1;
    WriteFileBytes(folders.UserFile(), BuildSettingsFile(35, values));
  }

  SAppFolders folders;
};

TEST_F(StartupHintsTest, LowSimulationSpeedYesStoresZero) {
  WriteSlowThinkSettings();
  std::vector<QString> shown = Start(false, "ok");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Low Simulation Speed");
  EXPECT_EQ(g_thinkWaitTime.load(), 0u);
  // The file written at exit holds 0.
  g_thinkWaitTime = 77;
  ASSERT_TRUE(folders.app.LoadSettings());
  EXPECT_EQ(g_thinkWaitTime.load(), 0u);
}

TEST_F(StartupHintsTest, TickedBoxSuppressesTheHintNextStart) {
  WriteSlowThinkSettings();
  std::vector<QString> shown = Start(true, "cancel");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(g_thinkWaitTime.load(), 50u); // No keeps the wait
  // Next start: the hint is not shown and the wait stays.
  int presented = 0;
  folders.app.LoadSettings();
  folders.app.m_hintPresenter = [&presented](int, const std::string &) {
    ++presented;
    return true;
  };
  folders.app.ShowStartupHints();
  EXPECT_EQ(presented, 0);
  EXPECT_EQ(g_thinkWaitTime.load(), 50u);
}

TEST_F(StartupHintsTest, HintsComeInOrderWithTheirConditions) {
  folders.app.m_priorityIndex = 2;
  GetCmdManager().SetUndoBufferSize(0);
  g_thinkWaitTime = 5;
  g_teachWaitTime = 5;
  CMultiThreadingConfig threading;
  threading.m_lessonBasedEnabled = false;
  SetMultiThreadingConfig(threading);
  std::vector<int> asked;
  folders.app.m_hintPresenter = [&asked](int hint, const std::string &) {
    asked.push_back(hint);
    return true;
  };
  folders.app.ShowStartupHints();
  EXPECT_EQ(asked, (std::vector<int>{5, 6, 0, 1, 10}));
  EXPECT_EQ(g_thinkWaitTime.load(), 0u);
  EXPECT_EQ(g_teachWaitTime.load(), 0u);
  EXPECT_TRUE(GetMultiThreadingConfig().m_enabled);
  EXPECT_TRUE(GetMultiThreadingConfig().m_lessonBasedEnabled);
}

//===----------------------------------------------------------------------===//
// Folders
//===----------------------------------------------------------------------===//

/// Sets HOME and the XDG folders to a temporary tree while it lives.
class CTempHome {
public:
  const std::string &Path() const { return m_temp.Path(); }

private:
  CTempFolder m_temp;
  CEnvironmentVariable m_home{"HOME", m_temp.Path()};
  CEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_temp.Path() + "/data"};
  CEnvironmentVariable m_configHome{"XDG_CONFIG_HOME", m_temp.Path() + "/config"};
};

TEST(FoldersTest, DiscoveryCreatesTheDataFoldersAndKeepsTheCurrentFolder) {
  CTempHome home;
  const auto before = std::filesystem::current_path();
  CKelvanorApp app;
  app.FindFolders();
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(app.m_userDataFolder, home.Path() + "/data/Kelvanor");
  EXPECT_TRUE(std::filesystem::is_directory(app.m_userDataFolder + "/Config"));
  EXPECT_EQ(app.m_documentsFolder, home.Path() + "/Documents");
  EXPECT_EQ(app.m_workingFolder, home.Path() + "/Documents/Kelvanor");
  EXPECT_EQ(app.m_netFolder, app.m_workingFolder);
  EXPECT_EQ(app.m_scriptFolder, app.m_workingFolder);
  EXPECT_FALSE(app.m_programFolder.empty());
  EXPECT_EQ(app.GetSettingsPath(), home.Path() + "/data/Kelvanor/Config/Settings.cfg");
}

class WorkingFolderTest : public ::testing::Test {
protected:
  WorkingFolderTest() : m_before(std::filesystem::current_path()) { ResetDontShowAgainFlags(); }
  ~WorkingFolderTest() override {
    std::filesystem::current_path(m_before);
    ResetDontShowAgainFlags();
  }
  SAppFolders folders;
  std::filesystem::path m_before;
};

TEST_F(WorkingFolderTest, ExistingFolderBecomesCurrent) {
  std::filesystem::create_directories(folders.app.m_workingFolder);
  folders.app.SetWorkingFolder();
  EXPECT_EQ(std::filesystem::current_path(), folders.app.m_workingFolder);
}

TEST_F(WorkingFolderTest, MissingFolderIsCreatedOnYes) {
  std::string asked;
  folders.app.m_hintPresenter = [&asked](int hint, const std::string &folder) {
    EXPECT_EQ(hint, HINT_DOCUMENTS_FOLDER_CREATION);
    asked = folder;
    return true;
  };
  folders.app.SetWorkingFolder();
  EXPECT_EQ(asked, folders.app.m_workingFolder);
  EXPECT_TRUE(std::filesystem::is_directory(folders.app.m_workingFolder));
  EXPECT_EQ(std::filesystem::current_path(), m_before); // not changed in this start
}

TEST_F(WorkingFolderTest, SuppressedHintFallsBackToTheDocumentsFolder) {
  SetHintSuppressed(HINT_DOCUMENTS_FOLDER_CREATION, true);
  folders.app.m_hintPresenter = [](int, const std::string &) -> bool {
    ADD_FAILURE() << "a suppressed hint was shown";
    return true;
  };
  folders.app.SetWorkingFolder();
  const std::string documents = folders.app.m_documentsFolder;
  EXPECT_EQ(folders.app.m_workingFolder, documents);
  EXPECT_EQ(folders.app.m_lessonFolder, documents);
  EXPECT_EQ(GetRemoteScriptFolder(), documents);
  EXPECT_EQ(CCodeGenC::GetInstance().GetOutputPath(), documents);
  EXPECT_FALSE(std::filesystem::exists(documents + "/Kelvanor"));
}

//===----------------------------------------------------------------------===//
// Cores and priority
//===----------------------------------------------------------------------===//

void AddCpu(const std::string &root, int cpu, int package, int core) {
  std::string folder = root + "/cpu" + std::to_string(cpu) + "/topology";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/physical_package_id") << package << "\n";
  std::ofstream(folder + "/core_id") << core << "\n";
}

TEST(ProcessorCoresTest, CountsDistinctCoresOfTheTopology) {
  CTempFolder root;
  // Two packages, two cores each, two threads per core; "cpufreq" is no cpu.
  int cpu = 0;
  for (int package = 0; package < 2; ++package)
    for (int core = 0; core < 2; ++core)
      for (int thread = 0; thread < 2; ++thread)
        AddCpu(root.Path(), cpu++, package, core);
  std::filesystem::create_directories(root.Path() + "/cpufreq");
  EXPECT_EQ(CountPhysicalCores(root.Path()), 4);
  EXPECT_EQ(CountStartupCores(root.Path(), nullptr, 8), 4);
  EXPECT_EQ(CountPhysicalCores(root.Path() + "/missing"), 0);
}

TEST(ProcessorCoresTest, OnlyTheCoresOfTheProcessorsThatMayBeUsedCount) {
  CTempFolder root;
  // Four cores of two threads each: cpu 2k and 2k + 1 share core k.
  for (int cpu = 0; cpu < 8; ++cpu)
    AddCpu(root.Path(), cpu, 0, cpu / 2);
  const std::vector<int> three{4, 5, 6};
  EXPECT_EQ(CountPhysicalCores(root.Path(), &three), 2);
  EXPECT_EQ(CountStartupCores(root.Path(), &three, 3), 2);
  // A CPU quota of one processor: one core, however many the mask holds.
  EXPECT_EQ(CountStartupCores(root.Path(), &three, 1), 1);
  const std::vector<int> none{20, 21};
  EXPECT_EQ(CountStartupCores(root.Path(), &none, 2), 2) << "no core read: the processors";
}

TEST(ProcessorCoresTest, TheStartupCountFollowsTheAffinityMask) {
  const std::vector<int> all = ThreadProcessors();
  if (all.size() < 2)
    GTEST_SKIP() << "the test runs on one processor";
  int narrowed = 0;
  ASSERT_TRUE(RunOnProcessors({all.back()}, [&] { narrowed = GetStartupCoreCount(); }));
  EXPECT_EQ(narrowed, 1);
  ASSERT_TRUE(RunOnProcessors({all[0], all[1]}, [&] { narrowed = GetStartupCoreCount(); }));
  EXPECT_GE(narrowed, 1);
  EXPECT_LE(narrowed, 2);
}

TEST(ProcessorCoresTest, CountsOutsideTheRangeBecomeOne) {
  CTempFolder root;
  for (int cpu = 0; cpu < 130; ++cpu)
    AddCpu(root.Path(), cpu, 0, cpu);
  EXPECT_EQ(CountStartupCores(root.Path(), nullptr, 130), 1);
  EXPECT_GE(GetStartupCoreCount(root.Path() + "/missing"), 1); // the usable processors
}

TEST(ProcessPriorityTest, IndicesMapToNiceValues) {
  const int expected[] = {19, 10, 0, -5, -10, -20};
  for (int index = 0; index < 6; ++index)
    EXPECT_EQ(GetNiceValueOfPriority(index), expected[index]);
  EXPECT_EQ(GetNiceValueOfPriority(6), 0);
  EXPECT_EQ(GetNiceValueOfPriority(-1), 0);
}

} // namespace

int RunPriorityChild() {
  std::atomic<int> workerTid{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    workerTid = int(::gettid());
    while (!stop)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (workerTid == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  CKelvanorApp app;
  bool ok = app.SetProcessPriority(0) && app.m_priorityIndex == 0 && GetThreadNiceValue() == 19 &&
            GetThreadNiceValue(workerTid) == 19;
  // An index beyond the table applies normal priority where allowed and is
  // stored as it is; a refusal keeps the old index.
  bool raised = app.SetProcessPriority(7);
  ok = ok && (raised ? app.m_priorityIndex == 7 : app.m_priorityIndex == 0);
  stop = true;
  worker.join();
  return ok ? 0 : 1;
}

namespace {

TEST(ProcessPriorityTest, AppliesToEveryThreadInAChildProcess) {
  // The nice value is changed in a fresh process of this program (see
  // RunPriorityChild), so that this one keeps its own; a fresh process, not a
  // fork, since threads of this one (Qt's pool) would be copied half-way.
  char program[] = "/proc/self/exe";
  char flag[] = "--priority-child";
  char *argv[] = {program, flag, nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessPriorityTest, RefusalShowsTheBox) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Without the privilege to raise the priority again (dropped to an
    // unprivileged user when running as root), going back is refused.
    CKelvanorApp app;
    bool ok = app.SetProcessPriority(1);
    if (::geteuid() == 0)
      ok = ok && ::setuid(65534) == 0;
    CScriptedUiService ui;
    ui.QueueAnswer(IDOK);
    ok = ok && !app.ChangeProcessPriority(4, ui) && app.m_priorityIndex == 1;
    auto boxes = ui.GetBoxes();
    ok = ok && boxes.size() == 1 &&
         boxes[0].text == "Unable to set the process priority!\r\nOperating System refused the request." &&
         boxes[0].caption == "Error";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

//===----------------------------------------------------------------------===//
// Out of memory
//===----------------------------------------------------------------------===//

class OutOfMemoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetOutOfMemoryNotifier(std::this_thread::get_id(), [this] {
      ++m_boxes;
      m_reserveFreedForBox = m_reserveFreedForBox && !HasOutOfMemoryReserve();
    });
    ASSERT_TRUE(RestoreOutOfMemoryReserve());
  }
  void TearDown() override { SetOutOfMemoryNotifier({}, {}); }
  std::atomic<int> m_boxes{0};
  bool m_reserveFreedForBox = true;
};

TEST_F(OutOfMemoryTest, GuiThreadGetsOneBoxAndOneRetry) {
  EXPECT_NO_THROW(OnOutOfMemory()); // box, then the allocation tries again
  EXPECT_EQ(m_boxes, 1);
  EXPECT_THROW(OnOutOfMemory(), std::bad_alloc); // the retry failed too
  EXPECT_EQ(m_boxes, 1);
  EXPECT_TRUE(m_reserveFreedForBox) << "the box gets the reserve's memory";
  ASSERT_TRUE(RestoreOutOfMemoryReserve()); // memory is back
  EXPECT_NO_THROW(OnOutOfMemory()); // a later failure is told again
  EXPECT_EQ(m_boxes, 2);
  EXPECT_THROW(OnOutOfMemory(), std::bad_alloc);
}

TEST_F(OutOfMemoryTest, WithoutTheReserveThereIsNoBoxToFailInside) {
  EXPECT_NO_THROW(OnOutOfMemory());
  EXPECT_THROW(OnOutOfMemory(), std::bad_alloc);
  // The reserve went to the first box and has not come back yet.
  EXPECT_FALSE(HasOutOfMemoryReserve());
  EXPECT_THROW(OnOutOfMemory(), std::bad_alloc);
  EXPECT_EQ(m_boxes, 1);
  EXPECT_TRUE(RestoreOutOfMemoryReserve());
  EXPECT_TRUE(HasOutOfMemoryReserve());
}

TEST_F(OutOfMemoryTest, OtherThreadsGetNoBoxAndNoRetry) {
  bool threw = false;
  std::thread other([&threw] {
    try {
      OnOutOfMemory();
    } catch (const std::bad_alloc &) {
      threw = true;
    }
  });
  other.join();
  EXPECT_TRUE(threw);
  EXPECT_EQ(m_boxes, 0);
}

TEST_F(OutOfMemoryTest, HugeAllocationFailsInsteadOfLooping) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator ends the program on a huge allocation";
#endif
  std::new_handler previous = InstallOutOfMemoryHandler();
  std::thread other([] {
    EXPECT_THROW(
        {
          char *volatile block = new char[size_t(1) << 62];
          delete[] block;
        },
        std::bad_alloc);
  });
  other.join();
  std::set_new_handler(previous);
  EXPECT_EQ(m_boxes, 0);
}

//===----------------------------------------------------------------------===//
// The update service's callbacks and the message pump
//===----------------------------------------------------------------------===//

TEST(UpdateCallbacksTest, ShutdownRequestClosesTheWindowAndKillsNothing) {
  CTempFolder temp;
  // A process that carries the debugger's name must survive.
  const std::string debugger = temp.Path() + "/KelvanorScriptDebugger";
  std::filesystem::copy_file("/bin/sleep", debugger);
  const char *argv[] = {debugger.c_str(), "30", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, debugger.c_str(), nullptr, nullptr, const_cast<char **>(argv),
                          environ),
            0);

  CKelvanorDoc doc;
  CKelvanorApp app;
  app.m_document = &doc;
  std::vector<unsigned> received;
  CMessagePump pump(doc.GetChannel(), [&received](SAppMessage &m) { received.push_back(m.id); });
  std::thread service([] { CKelvanorApp::OnUpdateShutdownRequest(); });
  service.join();
  for (int i = 0; i < 100 && received.empty(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(received, (std::vector<unsigned>{WM_CLOSE}));

  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0); // still running
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  EXPECT_TRUE(CKelvanorApp::CanShutDownForUpdate());
  doc.SetModifiedFlag(true);
  EXPECT_FALSE(CKelvanorApp::CanShutDownForUpdate());
  app.m_document = nullptr;
}

TEST(MessagePumpTest, DeliversPostsOfAnyThreadInOrderOnTheGuiThread) {
  CMessageChannel channel;
  std::vector<intptr_t> received;
  std::thread::id handlerThread;
  CMessagePump pump(channel, [&](SAppMessage &m) {
    handlerThread = std::this_thread::get_id();
    received.push_back(m.wParam);
  });
  std::thread poster([&channel] {
    for (int i = 0; i < 500; ++i)
      channel.Post(WM_APP_UPDATE_VIEW, i);
  });
  poster.join();
  for (int i = 0; i < 200 && received.size() < 500; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(received.size(), 500u);
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(received[size_t(i)], i);
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

} // namespace
