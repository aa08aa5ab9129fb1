//===- FileTaskTest.cpp - Net file reads and writes through a runner ------===//

#include "document/DocTestSupport.h"

#include "core/NeuronNet.h"
#include "document/FileTaskRunner.h"
#include "platform/Archive.h"
#include "support/FileBytes.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

/// A runner that records its tasks and runs the work at once; with
/// \p stopFirst the user has asked to stop before the first read.
class CRecordingTaskRunner : public IFileTaskRunner {
public:
  explicit CRecordingTaskRunner(bool stopFirst) : m_stopFirst(stopFirst) {}
  void Run(const SFileTask &task, CFileProgress &progress, const std::function<void()> &work,
           const std::function<void()> &finish) override {
    // The task is copied, so the tests can look at it after the document's call has returned.
    m_tasks.push_back(task);
    m_runningSeen = true;
    // The stop is requested before the work starts, so the work meets it at its first check. A
    // task that is not stoppable never gets the request, even with the flag set.
    if (m_stopFirst && task.stoppable)
      progress.RequestStop();
    work();
    // The byte count is taken between work and finish, so it holds what the work itself read or
    // wrote.
    m_done.push_back(progress.GetDone());
    if (finish)
      finish();
  }
  std::vector<SFileTask> m_tasks;
  std::vector<uint64_t> m_done;
  bool m_runningSeen = false;

private:
  bool m_stopFirst;
};

class FileTaskTest : public doctest::DocumentTest {
protected:
  /// The document's net holds \p name with a few linked neurons.
  void MakeNet(const std::string &name, int neurons) {
    Net().m_name = name;
    // The neurons are added to whatever the net already holds. A test that needs a net of exactly
    // this size after an earlier one calls OnNewDocument first.
    CNetBuilder build(Net());
    CNeuron *first = build.Neuron(NT_INPUT, name + "0", CPoint(1000, 1000));
    // The count includes the first neuron, so the loop starts at 1: 6 neurons give one input
    // linked to five hidden ones.
    for (int i = 1; i < neurons; ++i)
      build.Link(first, build.Neuron(NT_HIDDEN, name + std::to_string(i), CPoint(1000 + 80 * i, 1400)));
  }
  std::string Path(const std::string &name) const { return (m_folder / name).string(); }
};

TEST_F(FileTaskTest, SaveAndOpenRunThroughTheRunnerAndWriteTheSameBytes) {
  MakeNet("first", 6);
  // This save, made before a runner is set, is the reference for the byte comparison below.
  ASSERT_TRUE(Doc().OnSaveDocument(Path("plain.kvn"))) << "without a runner";
  CRecordingTaskRunner runner(false);
  Doc().SetFileTaskRunner(&runner);
  ASSERT_TRUE(Doc().OnSaveDocument(Path("runner.kvn")));
  ASSERT_EQ(runner.m_tasks.size(), 1u);
  EXPECT_FALSE(runner.m_tasks[0].reading);
  EXPECT_FALSE(runner.m_tasks[0].stoppable) << "a save cannot be stopped";
  EXPECT_EQ(runner.m_tasks[0].path, Path("runner.kvn"));
  EXPECT_EQ(ReadFileBytes(Path("runner.kvn")), ReadFileBytes(Path("plain.kvn")));
  EXPECT_GT(runner.m_done[0], 0u) << "the bytes written are counted";
  EXPECT_FALSE(Doc().IsFileTaskRunning());

  // The name differs from the one in the file, so finding "first" again proves that the open
  // replaced the net in memory.
  Net().m_name = "changed";
  ASSERT_TRUE(Doc().OnOpenDocument(Path("runner.kvn")));
  ASSERT_EQ(runner.m_tasks.size(), 2u);
  EXPECT_TRUE(runner.m_tasks[1].reading);
  EXPECT_TRUE(runner.m_tasks[1].stoppable);
  EXPECT_EQ(runner.m_tasks[1].size, std::filesystem::file_size(Path("runner.kvn")));
  EXPECT_EQ(Net().m_name, "first");
  EXPECT_EQ(Net().GetNeurons().size(), 6u);
  // The runner is a local and the document lives on in the fixture, so the pointer is taken back
  // before the runner goes.
  Doc().SetFileTaskRunner(nullptr);
}

TEST_F(FileTaskTest, AStoppedOpenLeavesTheNetAsItWasWithoutAMessage) {
  // More than the first read (the marker's) brings in.
  MakeNet("other", 300);
  ASSERT_TRUE(Doc().OnSaveDocument(Path("other.kvn")));
  // With more than four buffers of data the file cannot be taken in by one buffer fill, so reading
  // is still unfinished when the stop is noticed.
  ASSERT_GT(std::filesystem::file_size(Path("other.kvn")), 4u * CArchive::kBufferSize);
  Doc().OnNewDocument();
  MakeNet("kept", 3);
  // The flag is set by hand so that a stopped open which cleared it would show in the check below.
  Doc().SetModifiedFlag(true);
  const std::string path = Doc().GetPathName();
  CRecordingTaskRunner runner(true);
  Doc().SetFileTaskRunner(&runner);
  EXPECT_FALSE(Doc().OnOpenDocument(Path("other.kvn")));
  Doc().SetFileTaskRunner(nullptr);
  ASSERT_EQ(runner.m_tasks.size(), 1u);
  EXPECT_EQ(Net().m_name, "kept");
  EXPECT_EQ(Net().GetNeurons().size(), 3u);
  EXPECT_EQ(Doc().GetPathName(), path);
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "a cancelled open is no read error";
  EXPECT_FALSE(Doc().IsFileTaskRunning());
}

/// A runner that runs the work on a thread of its own while another thread
/// watches the share of the work done, as the progress dialog does, and
/// notes where the work stands around the finish and whether the net was
/// installed by then.
class CWatchingTaskRunner : public IFileTaskRunner {
public:
  // The predicate is called once, after the worker has been joined and before finish, so it reads
  // the net while the work no longer touches it.
  explicit CWatchingTaskRunner(std::function<bool()> installed)
      : m_installed(std::move(installed)) {}
  void Run(const SFileTask &, CFileProgress &progress, const std::function<void()> &work,
           const std::function<void()> &finish) override {
    std::atomic<bool> done{false};
    std::thread watcher([&] {
      // Only changed values are kept, so a busy loop does not fill the list with repeats. The list
      // belongs to the watcher thread until it is joined.
      const auto look = [&] {
        const uint32_t now = progress.GetWorkDone();
        if (m_seen.empty() || m_seen.back() != now)
          m_seen.push_back(now);
      };
      while (!done.load())
        look();
      // One more look after the flag is seen catches a value reached between the loop's last look
      // and the end of the work.
      look();
    });
    // The order matters: the worker is joined before the flag is set, so the last look sees the
    // finished work, and the flag is set before the watcher is joined, since the watcher would
    // otherwise loop for ever.
    std::thread worker(work);
    worker.join();
    done = true;
    watcher.join();
    m_beforeFinish = progress.GetWorkDone();
    m_installedBeforeFinish = m_installed();
    if (finish)
      finish();
    m_afterFinish = progress.GetWorkDone();
  }
  std::vector<uint32_t> m_seen;
  uint32_t m_beforeFinish = 0, m_afterFinish = 0;
  // It starts as true, the value the test rejects, so a runner that was never called cannot pass
  // for a net not yet installed.
  bool m_installedBeforeFinish = true;

private:
  std::function<bool()> m_installed;
};

TEST_F(FileTaskTest, AnOpensProgressRisesWithTheWorkAndEndsWithTheNetInstalled) {
  MakeNet("opened", 3000);
  ASSERT_TRUE(Doc().OnSaveDocument(Path("opened.kvn")));
  Doc().OnNewDocument();
  // The net in memory has another name than the one in the file, so the runner's predicate turns
  // true only once the opened net is in place.
  MakeNet("before", 3);
  CWatchingTaskRunner runner([this] { return Net().m_name == "opened"; });
  Doc().SetFileTaskRunner(&runner);
  ASSERT_TRUE(Doc().OnOpenDocument(Path("opened.kvn")));
  Doc().SetFileTaskRunner(nullptr);
  EXPECT_EQ(Net().GetNeurons().size(), 3000u);

  ASSERT_FALSE(runner.m_seen.empty());
  EXPECT_TRUE(std::is_sorted(runner.m_seen.begin(), runner.m_seen.end()))
      << "the progress went back";
  // The bytes read and the elements built are not the whole work: the net
  // is installed after them.
  EXPECT_GT(runner.m_beforeFinish, runner.m_seen.front());
  EXPECT_LT(runner.m_beforeFinish, CFileProgress::kWholeWork);
  EXPECT_FALSE(runner.m_installedBeforeFinish);
  EXPECT_EQ(runner.m_afterFinish, CFileProgress::kWholeWork);
}

/// A runner that runs the work at once and notes every value the stages
/// move the work on to, as they move it.
class CWorkWatchingTaskRunner : public IFileTaskRunner {
public:
  void Run(const SFileTask &, CFileProgress &progress, const std::function<void()> &work,
           const std::function<void()> &finish) override {
    // The watch is set before the work starts, so the first stage is heard too. It stays set
    // through finish, which is how the install's last step gets into the list.
    progress.SetWorkWatch([this](uint32_t parts) { m_told.push_back(parts); });
    work();
    m_beforeFinish = progress.GetWorkDone();
    if (finish)
      finish();
  }
  std::vector<uint32_t> m_told;
  uint32_t m_beforeFinish = 0;
};

TEST_F(FileTaskTest, AnOpensProgressMovesOnWhileTheNetIsBuiltFromItsRecords) {
  // 100 inputs each linked to 200 hidden neurons: 20000 links.
  Net().m_name = "layers";
  CNetBuilder build(Net());
  std::vector<CNeuron *> inputs;
  for (int i = 0; i < 100; ++i)
    inputs.push_back(build.Neuron(NT_INPUT, "", CPoint(100 + 20 * i, 100)));
  for (int i = 0; i < 200; ++i) {
    CNeuron *hidden = build.Neuron(NT_HIDDEN, "", CPoint(100 + 10 * i, 800));
    for (CNeuron *input : inputs)
      build.Link(input, hidden);
  }
  ASSERT_TRUE(Doc().OnSaveDocument(Path("layers.kvn")));
  Doc().OnNewDocument();
  CWorkWatchingTaskRunner runner;
  Doc().SetFileTaskRunner(&runner);
  ASSERT_TRUE(Doc().OnOpenDocument(Path("layers.kvn")));
  Doc().SetFileTaskRunner(nullptr);
  EXPECT_EQ(Net().GetLinks().size(), 20000u);

  const std::vector<uint32_t> &told = runner.m_told;
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end())) << "the progress went back";
  // Both limits are left out: the end of the reading and the end of the building are single steps
  // and would not show that the work moves on in between.
  const auto building = std::count_if(told.begin(), told.end(), [](uint32_t parts) {
    return parts > SOpenWork::kRead && parts < SOpenWork::kBuilt;
  });
  EXPECT_GE(building, 100) << "the progress stood still while the net was built";
  EXPECT_EQ(runner.m_beforeFinish, SOpenWork::kBuilt);
  // The list must not be empty here, because back() on an empty vector is undefined.
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), CFileProgress::kWholeWork) << "the install did not end the work";
}

// Reading 1000 bytes is planned as 500 parts, and finishing it tells the watch nothing. The first
// 600 is told, the repeated 600 and the lower 550 are not, and a value 5 past the whole work
// arrives cut to the whole work.
TEST(FileProgress, AWatchIsToldEachTimeTheWorkMovesOnAndOnlyThen) {
  CFileProgress progress;
  std::vector<uint32_t> told;
  progress.SetWorkWatch([&told](uint32_t parts) { told.push_back(parts); });
  progress.PlanReading(1000, 500);
  progress.AddDone(1000); // the bytes read are no stage
  progress.ReachWork(600);
  progress.ReachWork(600);
  progress.ReachWork(550);
  progress.ReachWork(CFileProgress::kWholeWork + 5);
  EXPECT_EQ(told, (std::vector<uint32_t>{600, CFileProgress::kWholeWork}));
}

// The bytes count in proportion to the planned share: 500 of 2000 bytes with a share of 600 parts
// make 150, and all 2000 make 600. Further bytes add nothing, and from there only ReachWork raises
// the value, never lowering it: 900 stays after 700.
TEST(FileProgress, TheBytesReadAreTheReadingsShareAndTheStagesEndsMoveOn) {
  CFileProgress progress;
  EXPECT_EQ(progress.GetWorkDone(), 0u) << "nothing planned";
  progress.PlanReading(2000, 600);
  progress.AddDone(500);
  EXPECT_EQ(progress.GetWorkDone(), 150u);
  progress.AddDone(1500);
  EXPECT_EQ(progress.GetWorkDone(), 600u);
  progress.AddDone(4000); // a file that grew meanwhile
  EXPECT_EQ(progress.GetWorkDone(), 600u) << "bytes alone went past the reading's share";
  progress.ReachWork(900);
  EXPECT_EQ(progress.GetWorkDone(), 900u);
  progress.ReachWork(700);
  EXPECT_EQ(progress.GetWorkDone(), 900u) << "an earlier stage's end moved the work back";
  progress.ReachWork(CFileProgress::kWholeWork);
  EXPECT_EQ(progress.GetWorkDone(), CFileProgress::kWholeWork);

  // Even when the reading is planned as the whole work, the bytes alone stop short of the end.
  // Reaching kWholeWork takes an explicit ReachWork, so a reader of the progress does not take the
  // last byte for the end of the task.
  CFileProgress whole;
  whole.PlanReading(100, CFileProgress::kWholeWork);
  whole.AddDone(100);
  EXPECT_LT(whole.GetWorkDone(), CFileProgress::kWholeWork)
      << "the last byte read ended the whole work";
}

} // namespace
