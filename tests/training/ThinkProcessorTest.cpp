// Tests of CThinkProcessor: lesson runs (one step per pattern, stored outputs,
// winner naming, an empty lesson), counted runs, free runs with stop and
// restart, the refusal while a run is in progress, the end of the thread, the
// view messages, lesson recording and the WebLink notices and sync wait.

#include "training/ThinkProcessor.h"
#include "training/System.h"

#include "core/FastLayerPlan.h"
#include "core/MultiThreadingConfig.h"

#include "RunTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace runtest;

/// A WebLink server whose peers acknowledge every think sync at once.
class CRecordingServerPort final : public IWeblinkServerPort {
public:
  bool IsTeachSyncComplete() override { return true; }
  bool IsThinkSyncComplete() override { return m_thinkAcked.load(); }
  void ResetTeachSyncAcks() override {}
  void SetAllTeachSyncAcks() override {}
  void ResetThinkSyncAcks() override {
    m_thinkAcked.store(false);
    if (CEvent *event = m_thinkSyncEvent.load())
      event->Reset();
  }
  void SetTeachSyncEvent(CEvent *) override {}
  void SetThinkSyncEvent(CEvent *event) override { m_thinkSyncEvent.store(event); }
  void ForgetSyncEvent(CEvent *) override {}
  void OnWaitRanOut(EWeblinkWait) override {}
  void SendNotice(uint8_t notice) override {
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_notices.push_back(notice);
    }
    if (notice != WRN_THINK_SYNC)
      return;
    m_thinkAcked.store(true);
    if (CEvent *event = m_thinkSyncEvent.load())
      event->Set();
  }
  std::vector<uint8_t> GetNotices() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_notices;
  }

private:
  std::atomic<CEvent *> m_thinkSyncEvent{nullptr};
  std::atomic<bool> m_thinkAcked{false};
  std::mutex m_mutex;
  std::vector<uint8_t> m_notices;
};

class ThinkProcessorTest : public ::testing::Test {
protected:
  void SetUp() override {
    BuildLayeredNet(m_net, 2, 1);
    g_thinkStopRequest.store(false);
    g_thinkExitRequest.store(false);
    g_thinkWaitTime.store(0);
    g_screenUpdateEnabled.store(true);
    g_updateViewDuringThink.store(true);
    g_weblinkSyncDuringThink.store(false);
    m_processor = std::make_unique<CThinkProcessor>();
  }

  void TearDown() override {
    m_processor.reset();
    SetThinkRunParameters(nullptr, false, 0);
    EXPECT_TRUE(g_thinkDisabled.load());
  }

  /// Stops a run as the document does.
  void StopThink() {
    g_thinkStopRequest.store(true);
    g_thinkResumeEvent.Set();
    g_thinkViewAckEvent.Set();
    ASSERT_TRUE(WaitFor([] { return !IsThinkRunning(); }));
  }

  /// Synchronises \p lesson with the net.
  void Sync(CLesson &lesson) {
    uint32_t flags = 0;
    ASSERT_TRUE(lesson.SyncWithNet(&m_net, flags, nullptr, LSM_KEEP, LSS_ALL));
  }

  /// Builds the fixture's net into \p reference (thinking through the
  /// neurons' own path with \p plain) and thinks the \p patterns patterns of
  /// FillLesson on it in order; \returns the output's activation after each.
  static std::vector<double> ThinkReference(CNeuronNet &reference, int patterns, bool plain) {
    BuildLayeredNet(reference, 2, 1);
    reference.SetFastThinkEnabled(!plain);
    CLesson lesson;
    FillLesson(lesson, 2, 1, patterns);
    uint32_t flags = 0;
    EXPECT_TRUE(lesson.SyncWithNet(&reference, flags, nullptr, LSM_KEEP, LSS_ALL));
    std::vector<double> outputs;
    for (int p = 0; p < patterns; ++p) {
      lesson.ApplyPattern(&reference, p, nullptr);
      reference.ThinkStep(nullptr, false);
      outputs.push_back(static_cast<CNeuron *>(reference.GetOutputLayer().GetAt(0))->m_act);
    }
    return outputs;
  }

  /// Expects the outputs stored in \p lesson, and the fixture net's final
  /// states, to be those of thinking its first \p patterns patterns step by
  /// step through the neurons' own path.
  void ExpectTheStepsResults(CLesson &lesson, int patterns) {
    CNeuronNet reference;
    const std::vector<double> expected = ThinkReference(reference, patterns, true);
    for (int p = 0; p < patterns; ++p)
      EXPECT_EQ(std::bit_cast<uint64_t>(lesson.GetCurrentOutputSet(p)->GetOutput(0)),
                std::bit_cast<uint64_t>(expected[size_t(p)]))
          << "pattern " << p;
    for (size_t i = 0; i < m_net.GetNeurons().size(); ++i) {
      EXPECT_EQ(m_net.GetNeurons()[i]->m_act, reference.GetNeurons()[i]->m_act) << "neuron " << i;
      EXPECT_EQ(m_net.GetNeurons()[i]->m_output, reference.GetNeurons()[i]->m_output)
          << "neuron " << i;
    }
  }

  CNeuronNet m_net;
  CTestHost m_host{m_net};
  std::unique_ptr<CThinkProcessor> m_processor;
};

TEST(ThinkViewUpdateGapTest, ASlowViewGetsThriceItsAnswerTimeFree) {
  // A quick view sees an update every kViewUpdateIntervalMs (40 ms) from the
  // last post; one that takes long to paint (a net of millions of links) is
  // left thrice that time free after its answer, for its user.
  using std::chrono::milliseconds;
  const struct {
    int answerMs;
    int gapMs;
  } cases[] = {{0, 40}, {5, 35}, {10, 30}, {20, 60}, {65, 195}, {300, 900}};
  for (const auto &c : cases)
    EXPECT_EQ(CThinkProcessor::ViewUpdateGap(milliseconds(c.answerMs)), milliseconds(c.gapMs))
        << "answer " << c.answerMs << " ms";
}

TEST_F(ThinkProcessorTest, LessonRunThinksEachPatternOnceAndStoresItsOutputs) {
  CLesson lesson;
  FillLesson(lesson, 2, 1, 3);
  Sync(lesson);
  CTestView view;
  m_host.m_viewList = true;
  SetThinkRunParameters(&m_host, false, 1);

  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));

  EXPECT_EQ(m_net.GetThinkStepCount(), 3u);
  EXPECT_TRUE(g_thinkLessonDone.load());
  EXPECT_TRUE(lesson.AreCurrentOutputsValid());
  EXPECT_FALSE(IsThinkRunning());
  EXPECT_FALSE(g_thinkDisabled.load()) << "the thread parks after the run";

  // The same patterns thought in the same order on an equal net.
  CNeuronNet reference;
  const std::vector<double> expected = ThinkReference(reference, 3, false);
  for (int p = 0; p < 3; ++p)
    EXPECT_DOUBLE_EQ(lesson.GetCurrentOutputSet(p)->GetOutput(0), expected[size_t(p)])
        << "pattern " << p;

  // The first step is shown at once, later ones as the interval allows; the
  // end shows the whole view, with the last pattern.
  std::vector<SReceived> updates = view.Get(WM_APP_UPDATE_VIEW);
  ASSERT_GE(updates.size(), 2u);
  ASSERT_LE(updates.size(), 4u);
  for (const SReceived &update : updates) {
    EXPECT_EQ(update.wParam, CThinkProcessor::kHintWholeView);
    EXPECT_EQ(update.lParam, kUpdateValuesOnly);
    EXPECT_FALSE(update.hasAreas);
  }
  EXPECT_EQ(view.Count(WM_APP_THINK_DONE), 1u);
}

TEST_F(ThinkProcessorTest, AViewThatDoesNotAnswerNeitherHoldsTheRunNorGetsMoreUpdates) {
  constexpr int kPatterns = 200;
  CLesson lesson;
  FillLesson(lesson, 2, 1, kPatterns);
  Sync(lesson);
  CTestView view; // attached, but not pumped while the run goes
  SetThinkRunParameters(&m_host, false, 1);

  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  ASSERT_TRUE(WaitFor([] { return !IsThinkRunning(); }))
      << "the run waited for the view";
  EXPECT_EQ(m_net.GetThinkStepCount(), uint64_t(kPatterns));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  // The first step's update, never answered, then the end's.
  std::vector<SReceived> updates = view.Get(WM_APP_UPDATE_VIEW);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[1].wParam, CThinkProcessor::kHintWholeView);
}

TEST_F(ThinkProcessorTest, NameWinnersNamesTheWinnerAfterThePattern) {
  CNeuronNet net;
  BuildLayeredNet(net, 2, 2);
  CTestHost host(net);
  CLesson lesson;
  FillLesson(lesson, 2, 2, 3);
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_ALL));
  SetThinkRunParameters(&host, false, 1);

  ASSERT_TRUE(m_processor->StartThink(&lesson, true));
  ASSERT_TRUE(WaitFor([] { return g_thinkLessonDone.load() && !IsThinkRunning(); }));
  ASSERT_NE(net.GetWinner(), nullptr);
  EXPECT_EQ(net.GetWinner()->m_name, "P2");
}

TEST_F(ThinkProcessorTest, EmptyLessonEndsTheRunAfterOneStep) {
  CLesson lesson;
  FillLesson(lesson, 2, 1, 0);
  SetThinkRunParameters(&m_host, false, 1);

  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  ASSERT_TRUE(WaitFor([] { return !IsThinkRunning(); }));
  EXPECT_EQ(m_net.GetThinkStepCount(), 1u);
  EXPECT_TRUE(g_thinkLessonDone.load());
  EXPECT_FALSE(lesson.AreCurrentOutputsValid());
}

/// Records the standby requests of the runs' threads.
class CThinkStandbyRecorder : public IStandbyInhibitor {
public:
  bool Inhibit(int activity, bool display, const std::string &why, std::string &) override {
    Add("inhibit " + std::to_string(activity) + (display ? " display " : " ") + why);
    return true;
  }
  void Release(int activity) override { Add("release " + std::to_string(activity)); }
  void ReportFailure(const std::string &) override { Add("failure"); }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_calls;
  }

private:
  void Add(const std::string &call) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(call);
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

TEST_F(ThinkProcessorTest, ARunKeepsTheComputerAwakeUntilItEndsNotWhileItsThreadWaits) {
  CThinkStandbyRecorder recorder;
  struct SInstalled {
    explicit SInstalled(IStandbyInhibitor *inhibitor) { CSystem::GetInstance().SetInhibitor(inhibitor); }
    ~SInstalled() { CSystem::GetInstance().SetInhibitor(nullptr); }
  } installed(&recorder);
  CTestView view;
  SetThinkRunParameters(&m_host, true, 2);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  const std::vector<std::string> expected = {"inhibit 0 Kelvanor Think Process running", "release 0"};
  EXPECT_TRUE(WaitFor([&] { return recorder.Calls() == expected; }));
  // The thread waits for the next run without a lock.
  EXPECT_TRUE(m_processor->HasThread());
  EXPECT_EQ(recorder.Calls(), expected);
}

TEST_F(ThinkProcessorTest, CountedRunStopsAfterItsCountAndKeepsTheCounter) {
  m_net.ThinkStep(nullptr, false);
  m_net.ThinkStep(nullptr, false);
  CTestView view;
  SetThinkRunParameters(&m_host, true, 5);

  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  EXPECT_EQ(m_net.GetThinkStepCount(), 7u) << "a counted run does not reset the counter";
  EXPECT_TRUE(g_thinkThreadIdle.load());
  EXPECT_TRUE(m_processor->HasThread());

  // The parked thread takes the next run.
  view.Clear();
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  EXPECT_EQ(m_net.GetThinkStepCount(), 12u);
}

TEST_F(ThinkProcessorTest, ARunWithoutViewUpdatesLeavesTheLinksAsTheGeneralPathDoes) {
  g_updateViewDuringThink.store(false);
  CTestView view;
  SetThinkRunParameters(&m_host, true, 5);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  EXPECT_EQ(m_net.GetLinkStateDeferral(), FD_NONE) << "the run hands the links back";

  // The same five steps through the element path alone.
  CNeuronNet reference;
  BuildLayeredNet(reference, 2, 1);
  reference.SetFastThinkEnabled(false);
  for (int step = 0; step < 5; ++step)
    reference.ThinkStep(nullptr, false);
  const std::vector<CLink *> &links = m_net.GetLinks();
  const std::vector<CLink *> &expected = reference.GetLinks();
  ASSERT_EQ(links.size(), expected.size());
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i]->GetCurrentValue(), expected[i]->GetCurrentValue()) << "link " << i;
    EXPECT_EQ(links[i]->GetPreviousValue(), expected[i]->GetPreviousValue()) << "link " << i;
  }
  const auto *out = static_cast<CNeuron *>(m_net.GetOutputLayer().GetAt(0));
  const auto *expectedOut = static_cast<CNeuron *>(reference.GetOutputLayer().GetAt(0));
  EXPECT_EQ(out->m_output, expectedOut->m_output);
}

TEST_F(ThinkProcessorTest, ALessonRunInBlocksThinksWhatTheStepsThink) {
  // 45 patterns without view updates: a block of 32 and one of 13, whose
  // inputs the lesson hands to the plan a block at a time.
  g_updateViewDuringThink.store(false);
  CLesson lesson;
  FillLesson(lesson, 2, 1, 45);
  Sync(lesson);
  CTestView view;
  SetThinkRunParameters(&m_host, false, 1);
  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  EXPECT_EQ(m_net.GetThinkStepCount(), 45u);
  EXPECT_TRUE(g_thinkLessonDone.load());
  ASSERT_NE(m_net.GetFastPlan(), nullptr);
  EXPECT_EQ(m_net.GetFastPlan()->GetBlockCount(), 2u);

  ExpectTheStepsResults(lesson, 45);
}

TEST_F(ThinkProcessorTest, ALessonRunOnThePoolThinksWhatTheStepsThink) {
  // 300 patterns with multithreading on four processors, a thread a neuron
  // (the pool gets two threads for the two inputs): the run hands the plan
  // several blocks at a time, which the pool's threads run side by side, and
  // the outputs are stored in pattern order as the steps give them.
  struct SRestoreConfig {
    CMultiThreadingConfig config = GetMultiThreadingConfig();
    uint16_t processors = g_processorCount.load();
    ~SRestoreConfig() {
      SetMultiThreadingConfig(config);
      g_processorCount.store(processors);
    }
  } restore;
  CMultiThreadingConfig config = restore.config;
  config.m_enabled = true;
  config.m_lessonBasedEnabled = false;
  config.m_neuronsPerThread = 1;
  config.m_activationThreshold = config.m_firingThreshold = 1;
  SetMultiThreadingConfig(config);
  SetProcessorCount(4);
  g_updateViewDuringThink.store(false);
  CLesson lesson;
  FillLesson(lesson, 2, 1, 300);
  Sync(lesson);
  CTestView view;
  SetThinkRunParameters(&m_host, false, 1);
  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  EXPECT_EQ(m_net.GetThinkStepCount(), 300u);
  ASSERT_NE(m_net.GetFastPlan(), nullptr);
  EXPECT_GT(m_net.GetFastPlan()->GetBlocksRunApart(), 0u);

  ExpectTheStepsResults(lesson, 300);
}

TEST_F(ThinkProcessorTest, LastStepOfACountedRunDoesNotWaitTheWaitTime) {
  g_thinkWaitTime.store(5000);
  SetThinkRunParameters(&m_host, true, 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([] { return !IsThinkRunning(); }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(m_net.GetThinkStepCount(), 1u);
}

TEST_F(ThinkProcessorTest, FreeRunThinksUntilStoppedAndStartsAgain) {
  // No view attached: the run must not wait for acknowledgements.
  m_host.m_viewList = true;
  SetThinkRunParameters(&m_host, false, 1);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([this] { return m_host.m_editorQueries.load() > 20; }));
  EXPECT_TRUE(IsThinkRunning());
  StopThink();
  const uint64_t stopped = m_net.GetThinkStepCount();
  EXPECT_GT(stopped, 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(m_net.GetThinkStepCount(), stopped);
  EXPECT_FALSE(g_thinkDisabled.load());

  m_host.m_editorQueries.store(0);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([this] { return m_host.m_editorQueries.load() > 20; }));
  StopThink();
}

TEST_F(ThinkProcessorTest, StartWhileRunningIsRefusedAndKeepsTheRun) {
  CLesson lesson;
  FillLesson(lesson, 2, 1, 3);
  SetThinkRunParameters(&m_host, false, 1);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([this] { return m_host.m_editorQueries.load() > 2; }));

  EXPECT_FALSE(m_processor->StartThink(&lesson, true));
  EXPECT_FALSE(g_thinkOnLesson.load());
  EXPECT_EQ(g_thinkLesson.load(), nullptr);
  EXPECT_TRUE(IsThinkRunning());
  StopThink();
}

TEST_F(ThinkProcessorTest, StartWithoutDocumentIsRefused) {
  SetThinkRunParameters(nullptr, true, 1);
  EXPECT_FALSE(m_processor->StartThink(nullptr, false));
  EXPECT_FALSE(m_processor->HasThread());
}

TEST_F(ThinkProcessorTest, DestroyingTheProcessorEndsTheThread) {
  SetThinkRunParameters(&m_host, false, 1);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([this] { return m_host.m_editorQueries.load() > 2; }));
  m_processor.reset();
  EXPECT_TRUE(g_thinkDisabled.load());
  EXPECT_FALSE(IsThinkRunning());
}

TEST_F(ThinkProcessorTest, WithoutViewUpdatesTheEndPostsACompleteRedraw) {
  g_updateViewDuringThink.store(false);
  m_host.m_viewList = true;
  m_host.m_changed.push_back(nullptr);
  CTestView view;
  SetThinkRunParameters(&m_host, true, 2);

  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(view.PumpUntilReceived(WM_APP_THINK_DONE));
  std::vector<SReceived> updates = view.Get(WM_APP_UPDATE_VIEW);
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].wParam, 2);
  EXPECT_EQ(updates[0].lParam, kUpdateValuesOnly);
  EXPECT_EQ(m_host.m_changed.size(), 1u) << "no step collected into the view's list";
}

TEST_F(ThinkProcessorTest, RecordingAddsAPatternEveryRecordInterval) {
  CLessonEditor editor(&m_host);
  m_host.m_editor = &editor;
  editor.InitWindowState();
  editor.SetRecording(true);
  editor.SetRecordInterval(2);
  CLesson *target = editor.GetLesson(editor.GetRecordToLessonNumber());
  ASSERT_NE(target, nullptr);
  const int64_t before = target->GetSize();
  SetThinkRunParameters(&m_host, true, 3);

  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  ASSERT_TRUE(WaitFor([] { return !IsThinkRunning(); }));
  ASSERT_EQ(target->GetSize(), before + 2) << "steps 1 and 3 record";
  const auto *out = static_cast<CNeuron *>(m_net.GetOutputLayer().GetAt(0));
  EXPECT_DOUBLE_EQ(target->GetPattern(before + 1)->GetOutput(0), out->m_act);
  m_host.m_editor = nullptr;
}

TEST_F(ThinkProcessorTest, WeblinkPeersHearStartSyncAndStop) {
  CRecordingServerPort port;
  SetWeblinkServerPort(&port);
  g_weblinkInactive.store(false);
  g_weblinkSyncDuringThink.store(true);

  CLesson lesson;
  FillLesson(lesson, 2, 1, 2);
  Sync(lesson);
  SetThinkRunParameters(&m_host, false, 1);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(m_processor->StartThink(&lesson, false));
  const bool ended = WaitFor([] { return !IsThinkRunning(); });
  g_weblinkInactive.store(true);
  SetWeblinkServerPort(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
      << "the sync wait ends when the peers acknowledge";
  const std::vector<uint8_t> expected{WRN_THINK_STARTED, WRN_THINK_SYNC, WRN_THINK_SYNC,
                                      WRN_THINK_STOPPED};
  EXPECT_EQ(port.GetNotices(), expected);

  // A counted run announces neither its start nor its end.
  CRecordingServerPort countedPort;
  SetWeblinkServerPort(&countedPort);
  g_weblinkInactive.store(false);
  SetThinkRunParameters(&m_host, true, 2);
  ASSERT_TRUE(m_processor->StartThink(nullptr, false));
  const bool countedEnded = WaitFor([] { return !IsThinkRunning(); });
  g_weblinkInactive.store(true);
  SetWeblinkServerPort(nullptr);
  ASSERT_TRUE(countedEnded);
  EXPECT_EQ(countedPort.GetNotices(), (std::vector<uint8_t>{WRN_THINK_SYNC, WRN_THINK_SYNC}));
}

} // namespace
