// Tests of the teach run (CTeacherManager's run members) and of
// lesson-parallel teaching: error points and the done message with its result
// code, the target test, stop, restart and terminate, aborts, failing steps,
// the best-net capture, view updates, the lesson split (rules, chunks, a
// failed split) and the equality of lesson-parallel and serial batch teaching.

#include "training/TeacherManager.h"

#include "RunTestSupport.h"
#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/NetComparison.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "core/NeuronNetWeblink.h"
#include "GradientNets.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using namespace runtest;

/// A delta-rule teacher for nets of input and output neurons: online or
/// batch, cloneable, lesson-parallel when asked.
class CDeltaTeacher : public CTeacher {
public:
  CDeltaTeacher() { m_name = "Delta"; }

  bool SupportsLessonBasedMT() const override { return m_lessonMT; }
  std::unique_ptr<CTeacher> Clone() const override {
    auto clone = std::make_unique<CDeltaTeacher>();
    clone->CopySettings(*this);
    clone->m_lessonMT = m_lessonMT;
    return clone;
  }

  int TeachPattern(int64_t index) override {
    CInOutSet *pattern = m_lesson->GetPattern(index);
    if (!pattern)
      return TR_PATTERN_MISSING;
    m_lesson->ApplyPattern(m_net, index, nullptr);
    m_net->ThinkStep(nullptr, false);
    const std::vector<CNeuron *> &outputs = m_lesson->GetOutputNeurons();
    for (size_t o = 0; o < outputs.size(); ++o) {
      CNeuron &out = *outputs[o];
      bool valid = false;
      const double delta =
          m_learnRate * (pattern->GetOutput(int64_t(o)) - out.m_act) * out.GetActivationDerivative(valid);
      for (CLink *link : out.m_inputLinks) {
        const double change = delta * link->m_sourceNeuron->m_output;
        if (m_batch)
          link->SetWeightDeltaSum(link->GetWeightDeltaSum() + (change));
        else
          link->ChangeWeight(change);
      }
      if (m_batch)
        out.m_thresDeltaSum -= delta;
      else
        out.ChangeThreshold(-delta);
    }
    return TR_OK;
  }

  void ApplyBatchChangesToList(CNeuronList &list) override {
    for (size_t i = 0; i < list.GetCount(); ++i) {
      CNeuron &neuron = *list.GetNeuron(i);
      for (CLink *link : neuron.m_inputLinks) {
        link->ChangeWeight(link->GetWeightDeltaSum());
        link->SetWeightDeltaSum(0.0);
      }
      if (neuron.m_thresDeltaSum != 0.0)
        neuron.ChangeThreshold(neuron.m_thresDeltaSum);
      neuron.m_thresDeltaSum = 0.0;
    }
  }

  bool m_lessonMT = false;
};

class TeachRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    BuildLayeredNet(m_net, 2, 1);
    FillLesson(m_lesson, 2, 1, 4);
    auto teacher = std::make_unique<CDeltaTeacher>();
    m_teacher = teacher.get();
    m_teacher->m_learnRate = 0.5;
    m_manager.AppendTeacher(std::move(teacher));
    m_manager.SetSelectedIndex(0);
    g_teachStopRequest.store(false);
    g_teachExitRequest.store(false);
    g_teachWaitTime.store(0);
    g_screenUpdateEnabled.store(true);
    g_updateViewDuringTeach.store(true);
    SetTeachHost(&m_host);
  }

  void TearDown() override {
    m_manager.StopTeaching(true);
    EXPECT_TRUE(g_teachDisabled.load());
    SetTeachHost(nullptr);
  }

  /// Sets the run up as the document does before StartTeaching.
  void Prepare(uint32_t steps, CLesson *lesson = nullptr) {
    CLesson *training = lesson ? lesson : &m_lesson;
    m_teacher->m_net = &m_net;
    m_teacher->m_lesson = training;
    m_teacher->m_netErrLesson = training;
    m_teacher->m_viewLesson = nullptr;
    m_teacher->PrepareTeaching();
    m_teacher->m_trainFirst = m_teacher->m_netErrFirst = 0;
    m_teacher->m_trainLast = m_teacher->m_netErrLast = training->GetSize() - 1;
    m_teacher->m_stoppedRemotely.store(false);
    m_teacher->m_stopRequest.store(false);
    g_teachStepsToRun.store(steps);
  }

  /// The result code of the run that ended (pumps until it is reported).
  intptr_t AwaitDone(CTestView &view) {
    EXPECT_TRUE(view.PumpUntilReceived(WM_APP_TEACH_DONE));
    std::vector<SReceived> done = view.Get(WM_APP_TEACH_DONE);
    return done.empty() ? -1 : done.back().wParam;
  }

  CNeuronNet m_net;
  CLesson m_lesson;
  CTestHost m_host{m_net};
  CTeacherManager m_manager;
  CDeltaTeacher *m_teacher = nullptr;
  CMultithreadingScope m_serial{false, 2};
};

//===----------------------------------------------------------------------===//
// Runs, results and messages
//===----------------------------------------------------------------------===//

TEST_F(TeachRunTest, ThreeStepsGiveThreeErrorPointsAndResultZero) {
  m_teacher->m_lessonReps = 2;
  Prepare(3);
  CTestView view;
  const uint32_t passesBefore = g_lessonRepCounter.load();

  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);

  const std::vector<std::pair<int, double>> points = m_host.GetPoints();
  ASSERT_EQ(points.size(), 3u);
  for (const auto &point : points)
    EXPECT_EQ(point.first, 2) << "x advances by the repetitions per lesson";
  EXPECT_LT(points.back().second, points.front().second) << "the net learns";
  EXPECT_GE(points.front().second, 0.0);
  EXPECT_EQ(g_lessonRepCounter.load() - passesBefore, 6u);
  EXPECT_TRUE(m_net.m_teacherStateValid);
  EXPECT_FALSE(IsTeachRunning());
  EXPECT_FALSE(g_teachDisabled.load()) << "the thread parks";
  std::vector<SReceived> updates = view.Get(WM_APP_UPDATE_VIEW);
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.back().wParam, 3);
}

TEST_F(TeachRunTest, RunWithoutDocumentTeachesAndReports) {
  SetTeachHost(nullptr);
  Prepare(2);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  EXPECT_GE(m_net.GetNetError(), 0.0);
  EXPECT_TRUE(m_host.GetPoints().empty());
}

/// A running WebLink service without peers: nets build their published
/// lists, nothing is sent.
class CIdleWeblink final : public INetWeblinkService {
public:
  bool IsStopped() override { return false; }
  bool HasClientConnections() override { return false; }
  void FlushAllClients() override {}
  void SendPublishedStepSignals(CNeuron &) override {}
  void SendExternalStepSignal(CNeuron &) override {}
  void SendRequestedValues(CNeuron &) override {}
  bool IsWaitingForTransfer(const CNeuron &) override { return false; }
  void ResetClientContexts(CNeuron &) override {}
};

TEST_F(TeachRunTest, APublishedNeuronStartsARunWithoutTheErrorSumItHeld) {
  CIdleWeblink weblink;
  INetWeblinkService *saved = SetNetWeblinkService(&weblink);
  CNeuron *published = m_net.GetNeurons().back();
  published->m_weblinkMode = 1;
  m_net.AnalyseStructure(nullptr, false);
  ASSERT_EQ(m_net.GetPublishedList().size(), 1u);
  published->m_heldErrorSum = 0.75; // what its remote copies sent in the last run
  Prepare(1);
  {
    CTestView view;
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);
  }
  EXPECT_EQ(published->m_heldErrorSum, 0.0);
  m_manager.StopTeaching(true);
  published->SetPublished(false);
  SetNetWeblinkService(saved);
}

TEST_F(TeachRunTest, ReachingTheTargetEndsWithCodeOne) {
  m_teacher->m_targetNetError = 1.0;
  Prepare(0);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_TARGET_NET_ERROR_REACHED);
  EXPECT_EQ(m_host.GetPoints().size(), 1u);
  EXPECT_LE(m_net.GetNetError(), 1.0);
}

TEST_F(TeachRunTest, StopPausesTheThreadAndStartResumesIt) {
  Prepare(0); // continuous; the target 0 is never reached
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  ASSERT_TRUE(WaitFor([this] { return m_host.GetPoints().size() >= 3; }));
  EXPECT_FALSE(m_manager.StartTeaching()) << "a run is in progress";

  m_manager.StopTeaching(false);
  EXPECT_FALSE(IsTeachRunning());
  EXPECT_FALSE(g_teachDisabled.load());
  EXPECT_EQ(m_teacher->m_net, nullptr) << "the teacher lets go of the net";
  EXPECT_EQ(AwaitDone(view), TR_OK);
  const size_t pointsAfterStop = m_host.GetPoints().size();

  view.Clear();
  Prepare(2);
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  EXPECT_EQ(m_host.GetPoints().size(), pointsAfterStop + 2);
}

TEST_F(TeachRunTest, StopEndsTheTeachSpeedsPauseAfterAPattern) {
  // The teach speed has no upper limit: the longest pause after a pattern
  // ends as soon as the run is stopped.
  auto owned = std::make_unique<CBackPropTeacher>();
  CBackPropTeacher &bp = *owned;
  m_manager.AppendTeacher(std::move(owned));
  m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount() - 1));
  bp.m_net = &m_net;
  bp.m_lesson = bp.m_netErrLesson = &m_lesson;
  bp.m_onTheFlyNetError = true;
  bp.PrepareTeaching();
  bp.m_trainFirst = bp.m_netErrFirst = 0;
  bp.m_trainLast = bp.m_netErrLast = m_lesson.GetSize() - 1;
  g_teachStepsToRun.store(0);
  g_teachWaitTime.store(UINT32_MAX);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  // The first pattern is taught: its pause begins.
  ASSERT_TRUE(WaitFor([this] {
    std::lock_guard lock(m_net.GetLock());
    return m_net.m_trainErrorCount > 0;
  }));
  m_manager.StopTeaching(false);
  EXPECT_FALSE(IsTeachRunning());
  EXPECT_TRUE(view.PumpUntilReceived(WM_APP_TEACH_DONE)) << "the run ended";
}

TEST_F(TeachRunTest, TerminateEndsTheThreadAndANewOneStarts) {
  Prepare(0);
  ASSERT_TRUE(m_manager.StartTeaching());
  ASSERT_TRUE(WaitFor([this] { return m_host.GetPoints().size() >= 2; }));
  m_manager.StopTeaching(true);
  EXPECT_TRUE(g_teachDisabled.load());
  EXPECT_FALSE(IsTeachRunning());

  CTestView view;
  Prepare(1);
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
}

TEST_F(TeachRunTest, DestroyingAManagerEndsItsParkedThread) {
  // The fixture's manager is not used here: this one goes while its thread
  // is parked.
  auto manager = std::make_unique<CTeacherManager>();
  auto teacher = std::make_unique<CDeltaTeacher>();
  CDeltaTeacher *delta = teacher.get();
  manager->AppendTeacher(std::move(teacher));
  delta->m_net = &m_net;
  delta->m_lesson = delta->m_netErrLesson = &m_lesson;
  delta->m_trainLast = delta->m_netErrLast = m_lesson.GetSize() - 1;
  g_teachStepsToRun.store(1);
  CTestView view;
  ASSERT_TRUE(manager->StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  EXPECT_FALSE(g_teachDisabled.load());
  manager.reset();
  EXPECT_TRUE(g_teachDisabled.load());
}

struct SAbortCase {
  bool stoppedRemotely;
  intptr_t expected;
};

class TeachRunAbortTest : public TeachRunTest,
                          public ::testing::WithParamInterface<SAbortCase> {};

TEST_P(TeachRunAbortTest, TeacherStopDuringAPassEndsTheRun) {
  Prepare(0);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  ASSERT_TRUE(WaitFor([this] { return !m_host.GetPoints().empty(); }));
  m_teacher->m_stoppedRemotely.store(GetParam().stoppedRemotely);
  m_teacher->m_stopRequest.store(true); // the document's abort
  EXPECT_EQ(AwaitDone(view), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Abort, TeachRunAbortTest,
                         ::testing::Values(SAbortCase{false, TR_TEACH_ABORTED},
                                           SAbortCase{true, TR_OK}));

TEST_F(TeachRunTest, AFailingStepEndsTheRunWithItsCode) {
  CLesson wide;
  FillLesson(wide, 3, 1, 4); // "In 3" names no neuron of the net
  Prepare(0, &wide);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_LESSON_FORMAT);
  EXPECT_TRUE(m_host.GetPoints().empty());
  m_manager.StopTeaching(false); // before the lesson goes
}

TEST_F(TeachRunTest, TheNetErrorLessonFollowsTheLessonEditorFromTheSecondStep) {
  CLessonEditor editor(&m_host);
  m_host.m_editor = &editor;
  editor.SetLessonCount(2, true);
  FillLesson(*editor.GetLesson(1), 2, 1, 4);
  FillLesson(*editor.GetLesson(2), 2, 1, 6);
  editor.SetNetErrLessonManually(true);
  editor.SetNetErrLessonNumber(2);
  Prepare(3, editor.GetLesson(1));
  CTestView view;

  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  EXPECT_EQ(m_teacher->m_netErrLesson, editor.GetLesson(2));
  EXPECT_EQ(m_teacher->m_netErrLast, 5) << "the range covers the new lesson";
  EXPECT_EQ(view.Count(WM_APP_PATTERN_ERROR_UPDATE), 2u) << "first step, then the change";
  EXPECT_TRUE(editor.GetLesson(2)->AreCurrentOutputsValid()) << "the error was evaluated on it";
  m_manager.StopTeaching(false);
  m_host.m_editor = nullptr;
}

TEST_F(TeachRunTest, BestNetIsCapturedIntoTheStock) {
  CNetStock stock;
  m_host.m_stock = &stock;
  m_host.m_capture.store(true);
  CTestView view;

  // A run whose first step fails keeps its initial capture.
  CLesson wide;
  FillLesson(wide, 3, 1, 4);
  Prepare(3, &wide);
  const int32_t firstSeries = g_teachCaptureCount.load() + 1;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_LESSON_FORMAT);
  ASSERT_EQ(stock.GetCount(), 1);
  EXPECT_EQ(stock.GetNet(0)->m_name, "Initial capture " + std::to_string(firstSeries));
  EXPECT_EQ(stock.GetNet(0)->m_comment, "Teaching started");
  EXPECT_EQ(g_teachCaptureSlot.load(), 0);
  m_manager.StopTeaching(false);

  // A new series starts with a new entry, which the best net then replaces.
  view.Clear();
  Prepare(3);
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  ASSERT_EQ(stock.GetCount(), 2);
  EXPECT_EQ(g_teachCaptureSlot.load(), 1);
  CNeuronNet *best = stock.GetNet(1);
  EXPECT_EQ(best->m_name, "Minimum net error capture " + std::to_string(firstSeries + 1));
  char text[64];
  std::snprintf(text, sizeof text, "Net Error = %.15g", best->GetNetError());
  EXPECT_EQ(best->m_comment, text);
  EXPECT_DOUBLE_EQ(best->GetNetError(), GetNetComparison().m_bestNetError);
  EXPECT_LE(GetNetComparison().m_bestNetError, m_host.GetPoints().front().second);

  // With capture off the slot is forgotten and nothing is stored.
  view.Clear();
  m_host.m_capture.store(false);
  Prepare(1);
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  EXPECT_EQ(g_teachCaptureSlot.load(), -1);
  EXPECT_EQ(stock.GetCount(), 2);
  m_host.m_stock = nullptr;
}

TEST_F(TeachRunTest, PostViewUpdateAsksForAHandShakeOnlyWithAView) {
  EXPECT_FALSE(m_manager.PostViewUpdate()) << "no receiver: nothing to wait for";
  CTestView view;
  EXPECT_TRUE(m_manager.PostViewUpdate());
  g_updateViewDuringTeach.store(false);
  EXPECT_FALSE(m_manager.PostViewUpdate());
  g_screenUpdateEnabled.store(false);
  EXPECT_FALSE(m_manager.PostViewUpdate());
  view.Pump();
  std::vector<SReceived> updates = view.Get(WM_APP_UPDATE_VIEW);
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].wParam, 2);
  EXPECT_EQ(updates[1].wParam, 3);
}

//===----------------------------------------------------------------------===//
// Lesson-parallel teaching
//===----------------------------------------------------------------------===//

/// The weights and thresholds of \p net, in list order.
std::vector<double> ThresholdsAndWeights(const CNeuronNet &net) {
  std::vector<double> values;
  for (const CNeuron *neuron : net.GetNeurons())
    values.push_back(neuron->m_actThres);
  for (const CLink *link : net.GetLinks())
    values.push_back(link->GetOwnWeight());
  return values;
}

/// Expects \p actual to equal \p expected value by value within 1e-12.
void ExpectNear(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-12) << "value " << i;
}

TEST_F(TeachRunTest, LessonParallelBatchTeachingMatchesSerialTeaching) {
  // Serial reference on an equal net.
  CNeuronNet serialNet;
  BuildLayeredNet(serialNet, 2, 2);
  CLesson serialLesson;
  FillLesson(serialLesson, 2, 2, 10);
  m_teacher->m_batch = true;
  m_teacher->m_lessonReps = 2;
  m_teacher->m_lessonMT = true;
  {
    CMultithreadingScope serial(false, 4);
    CTestView view;
    Prepare(3, &serialLesson);
    m_teacher->m_net = &serialNet;
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);
    EXPECT_EQ(m_manager.GetTeachInstanceCount(), 1u);
  }
  m_manager.StopTeaching(false);

  CNeuronNet parallelNet;
  BuildLayeredNet(parallelNet, 2, 2);
  CLesson parallelLesson;
  FillLesson(parallelLesson, 2, 2, 10);
  {
    CMultithreadingScope parallel(true, 4);
    CTestView view;
    Prepare(3, &parallelLesson);
    m_teacher->m_net = &parallelNet;
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);

    // Ten patterns on four cores: chunks 0..1, 2..3, 4..5, 6..9.
    ASSERT_EQ(m_manager.GetTeachInstanceCount(), 4u);
    const int64_t chunks[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 9}};
    for (size_t i = 0; i < 4; ++i) {
      CTeacher *instance = m_manager.GetTeachInstance(i);
      EXPECT_EQ(instance->m_trainFirst, chunks[i][0]) << "instance " << i;
      EXPECT_EQ(instance->m_trainLast, chunks[i][1]) << "instance " << i;
      if (i > 0) {
        EXPECT_NE(instance->m_net, &parallelNet) << "each clone has its own net copy";
        // the copies are in step
        ExpectNear(ThresholdsAndWeights(*instance->m_net), ThresholdsAndWeights(parallelNet));
      }
    }
  }

  EXPECT_NEAR(parallelNet.GetNetError(), serialNet.GetNetError(), 1e-12);
  EXPECT_NEAR(parallelNet.GetTrainError(), serialNet.GetTrainError(), 1e-12);
  ExpectNear(ThresholdsAndWeights(parallelNet), ThresholdsAndWeights(serialNet));

  m_manager.StopTeaching(false);
  EXPECT_EQ(m_manager.GetTeachInstanceCount(), 1u) << "the clones are released";
}

TEST_F(TeachRunTest, WeblinkSyncTeachesTheLessonWhole) {
  // While WebLink is on, a teacher that syncs with the peers after every
  // pattern teaches in one piece; one that does not splits the lesson.
  const bool inactive = g_weblinkInactive.exchange(false);
  m_teacher->m_lessonMT = true;
  CLesson lesson;
  FillLesson(lesson, 2, 1, 10);
  for (const bool sync : {true, false}) {
    m_teacher->m_weblinkSync = sync;
    {
      CMultithreadingScope parallel(true, 4);
      CTestView view;
      Prepare(6, &lesson);
      ASSERT_TRUE(m_manager.StartTeaching());
      EXPECT_EQ(AwaitDone(view), TR_OK);
      EXPECT_EQ(m_manager.GetTeachInstanceCount(), sync ? 1u : 4u) << "sync " << sync;
    }
    m_manager.StopTeaching(false);
  }
  g_weblinkInactive.store(inactive);
}

/// A WebLink server port that keeps the teach-sync event it was given last.
class CSyncEventPort final : public IWeblinkServerPort {
public:
  bool IsTeachSyncComplete() override { return true; }
  bool IsThinkSyncComplete() override { return true; }
  void ResetTeachSyncAcks() override {}
  void SetAllTeachSyncAcks() override {}
  void ResetThinkSyncAcks() override {}
  void SetTeachSyncEvent(CEvent *event) override { m_teachSync = event; }
  void SetThinkSyncEvent(CEvent *) override {}
  void ForgetSyncEvent(CEvent *event) override {
    if (m_teachSync == event)
      m_teachSync = nullptr;
  }
  void SendNotice(uint8_t) override {}
  void OnWaitRanOut(EWeblinkWait) override {}
  CEvent *m_teachSync = nullptr;
};

TEST_F(TeachRunTest, ReleasedClonesLeaveTheWeblinkServerNoSyncEventOfTheirs) {
  // The server signals the sync event of the last teach instance the run
  // gave it, a clone's: when the clones go, it must not keep that one (a
  // peer's sync after the run would set an event that is gone).
  CSyncEventPort port;
  IWeblinkServerPort *saved = SetWeblinkServerPort(&port);
  m_teacher->m_lessonMT = true;
  CLesson lesson;
  FillLesson(lesson, 2, 1, 10);
  {
    CMultithreadingScope parallel(true, 4);
    CTestView view;
    Prepare(6, &lesson);
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);
    ASSERT_EQ(m_manager.GetTeachInstanceCount(), 4u);
    EXPECT_EQ(port.m_teachSync, &m_manager.GetTeachInstance(3)->m_teachSyncEvent);
  }
  m_manager.StopTeaching(false);
  EXPECT_EQ(m_manager.GetTeachInstanceCount(), 1u);
  EXPECT_EQ(port.m_teachSync, &m_teacher->m_teachSyncEvent);
  SetWeblinkServerPort(saved);
}

TEST_F(TeachRunTest, ATeacherThatGoesLeavesTheWeblinkServerNoSyncEventOfItsOwn) {
  // After a run the server keeps the sync event of the run's teacher; the
  // user may then delete that teacher in the Teacher Manager.
  CSyncEventPort port;
  IWeblinkServerPort *saved = SetWeblinkServerPort(&port);
  {
    CTestView view;
    Prepare(1);
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);
  }
  m_manager.StopTeaching(false);
  ASSERT_EQ(port.m_teachSync, &m_teacher->m_teachSyncEvent);
  auto gone = std::make_unique<CDeltaTeacher>();
  gone.reset();
  EXPECT_EQ(port.m_teachSync, &m_teacher->m_teachSyncEvent) << "another teacher's event went";
  auto last = std::make_unique<CDeltaTeacher>();
  port.SetTeachSyncEvent(&last->m_teachSyncEvent);
  last.reset();
  EXPECT_EQ(port.m_teachSync, nullptr) << "the server would set a deleted event";
  SetWeblinkServerPort(saved);
}

TEST_F(TeachRunTest, LessonParallelRPropThroughThePlanMatchesSerialTeaching) {
  // Nine outputs form a dense block of the compiled plan: the inputs are
  // walked through it, and the plans keep the accumulators that the run
  // sums over the net copies.
  auto teachOnce = [&](CNeuronNet &net, bool lessonBased) {
    CLesson lesson;
    FillLesson(lesson, 2, 9, 10);
    auto owned = std::make_unique<CRPropTeacher>();
    CRPropTeacher *rprop = owned.get();
    m_manager.AppendTeacher(std::move(owned));
    m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount() - 1));
    CMultithreadingScope scope(lessonBased, 4);
    CTestView view;
    rprop->m_net = &net;
    rprop->m_lesson = rprop->m_netErrLesson = &lesson;
    rprop->m_lessonReps = 2;
    rprop->PrepareTeaching();
    rprop->m_trainFirst = rprop->m_netErrFirst = 0;
    rprop->m_trainLast = rprop->m_netErrLast = lesson.GetSize() - 1;
    g_teachStepsToRun.store(3);
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_OK);
    EXPECT_EQ(m_manager.GetTeachInstanceCount(), lessonBased ? 4u : 1u);
    m_manager.StopTeaching(false);
    EXPECT_EQ(net.GetLinkStateDeferral(), FD_NONE) << "the run hands the links back";
  };
  CNeuronNet serialNet;
  BuildLayeredNet(serialNet, 2, 9);
  teachOnce(serialNet, false);
  CNeuronNet parallelNet;
  BuildLayeredNet(parallelNet, 2, 9);
  teachOnce(parallelNet, true);
  ASSERT_NE(parallelNet.GetFastPlan(), nullptr);
  EXPECT_NE(parallelNet.GetFastPlan()->FindBackward(parallelNet.GetInputLayer(), parallelNet),
            nullptr);
  ExpectNear(ThresholdsAndWeights(parallelNet), ThresholdsAndWeights(serialNet));
}

/// Every value a batch commit writes, in list order: per neuron its
/// threshold and teach values, per link its weight and teach values (with
/// \p lastChanges its records of its last two changes).
std::vector<double> TeachState(const CNeuronNet &net, bool lastChanges = true) {
  std::vector<double> values;
  for (const CNeuron *n : net.GetNeurons())
    values.insert(values.end(), {n->m_actThres, n->m_thresDeltaSum, n->m_lastThresDelta,
                                 n->m_prevThresDelta, n->m_rpropGradient, n->m_rpropUpdate});
  for (const CLink *l : net.GetLinks()) {
    values.insert(values.end(), {l->GetOwnWeight(), l->GetWeightDeltaSum(), l->GetRpropGradient(),
                                 l->GetRpropUpdate()});
    if (lastChanges)
      values.insert(values.end(), {l->GetLastWeightDelta(), l->GetPrevWeightDelta()});
  }
  return values;
}

/// Expects \p actual to have the bits of \p expected value by value.
void ExpectSameBits(const std::vector<double> &actual, const std::vector<double> &expected) {
  ASSERT_EQ(actual.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::bit_cast<uint64_t>(actual[i]) != std::bit_cast<uint64_t>(expected[i]) &&
        ++differing <= 5)
      ADD_FAILURE() << "value " << i << ": " << actual[i] << " in place of " << expected[i];
  EXPECT_EQ(differing, 0u);
}

/// Makes the inputs of \p layered keep nothing from pattern to pattern and
/// gives its lesson \p count patterns of values in [0, 1) drawn from \p seed.
void AddRandomPatterns(CLayeredNet &layered, int count, unsigned seed) {
  for (CNeuron *input : layered.Inputs())
    input->m_actSustain = 1.0;
  layered.m_net.GetAnalyser().m_valid = false;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  for (int p = 0; p < count; ++p) {
    std::vector<double> inputs(layered.Inputs().size()), targets(layered.Outputs().size());
    for (double &x : inputs)
      x = value(random);
    for (double &t : targets)
      t = value(random);
    layered.AddPattern(inputs, targets);
  }
  layered.Sync();
}

enum EBatchKind { BK_RPROP, BK_BACKPROP, BK_STANDARD_BACKPROP };

/// A batch teacher on a net of lesson-parallel teaching: whether the copies
/// of the net may share its links.
struct SCommitCase {
  const char *name;
  EBatchKind teacher;
  /// Changes the net before the run (none: a plain dense net).
  void (*change)(CLayeredNet &);
  /// Whether the compiled plan holds every link of the net: a run that may
  /// commit over the plans does so, and its copies of the net share the
  /// net's links.
  bool shared;
};

class LessonParallelCommitTest : public TeachRunTest,
                                 public ::testing::WithParamInterface<SCommitCase> {};

/// Locks a hidden neuron and every output neuron: their thresholds stay,
/// their links are taught.
void LockNeurons(CLayeredNet &layered) {
  layered.m_net.GetNeurons()[45]->m_locked = true;
  for (CNeuron *output : layered.Outputs())
    output->m_locked = true;
}

/// Locks one link: the compiled plan does not walk it, so the commits go
/// through the links and the copies need links of their own.
void LockLink(CLayeredNet &layered) { layered.m_net.GetLinks()[17]->m_locked = true; }

/// What a net copy of a lesson chunk holds after a run, read through what it
/// computes: its neurons' values (TeachState without links), then the
/// outputs of every neuron after one think step over inputs of its own.
std::vector<double> CopyState(CNeuronNet &copy) {
  std::vector<double> values;
  for (const CNeuron *n : copy.GetNeurons())
    values.insert(values.end(), {n->m_actThres, n->m_thresDeltaSum, n->m_rpropGradient,
                                 n->m_rpropUpdate});
  double x = 0.1;
  for (CObject *input : copy.GetInputLayer()) {
    static_cast<CNeuron *>(input)->SetActivation(x, false);
    x += 0.37;
  }
  copy.ThinkStep(nullptr, false);
  for (const CNeuron *n : copy.GetNeurons())
    values.push_back(n->m_output);
  return values;
}

TEST_P(LessonParallelCommitTest, CommitsOverThePlansGiveTheBitsOfCommitsThroughTheLinks) {
  // A hidden layer of a full and a part-filled tile, chunks of several
  // pattern blocks: the walks of both lists go through the plans. Through
  // the links the copies of the net copy its links; over the plans they
  // share the net's, each plan keeping the copy's weights and accumulators:
  // the results are those the full copies gave, bit for bit.
  struct SResult {
    std::vector<double> first, copy;
    uint64_t planCommits = 0;
    bool copiesShareLinks = false;
  };
  auto teach = [&](bool inPlans) {
    const SCommitCase &c = GetParam();
    CLayeredNet layered({40, 40, 9}, AF_LOGISTIC, 11);
    AddRandomPatterns(layered, 150, 5);
    if (c.change)
      c.change(layered);
    CLesson &lesson = layered.m_lesson;
    std::unique_ptr<CBPTeacher> owned;
    if (c.teacher == BK_RPROP) {
      owned = std::make_unique<CRPropTeacher>();
    } else {
      if (c.teacher == BK_BACKPROP)
        owned = std::make_unique<CBackPropTeacher>();
      else
        owned = std::make_unique<CStandardBackPropTeacher>();
      owned->m_batch = true;
      owned->m_learnRate = 0.3;
    }
    CBPTeacher *teacher = owned.get();
    m_manager.AppendTeacher(std::move(owned));
    m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount() - 1));
    m_manager.m_commitInPlans = inPlans;
    const uint64_t commitsBefore = m_manager.m_planCommitCount.load();
    CMultithreadingScope scope(true, 4);
    CTestView view;
    teacher->m_net = &layered.m_net;
    teacher->m_lesson = teacher->m_netErrLesson = &lesson;
    teacher->m_patternSelect = ORDERED;
    teacher->m_onTheFlyNetError = true;
    teacher->m_lessonReps = 2;
    teacher->PrepareTeaching();
    teacher->m_trainFirst = teacher->m_netErrFirst = 0;
    teacher->m_trainLast = teacher->m_netErrLast = lesson.GetSize() - 1;
    g_teachStepsToRun.store(4);
    SResult result;
    if (!m_manager.StartTeaching()) {
      ADD_FAILURE() << "the run did not start";
      return result;
    }
    EXPECT_EQ(AwaitDone(view), TR_OK);
    EXPECT_EQ(m_manager.GetTeachInstanceCount(), 4u);
    result.planCommits = m_manager.m_planCommitCount.load() - commitsBefore;
    result.copiesShareLinks = true;
    for (size_t i = 1; i < 4; ++i) {
      CNeuronNet &copy = *m_manager.GetTeachInstance(i)->m_net;
      result.copiesShareLinks &= copy.SharesLinks() && copy.GetLinks().empty() &&
                                 copy.GetNeurons().size() == layered.m_net.GetNeurons().size();
    }
    // Only the first net steps: nothing reads a copy's last changes.
    result.copy = CopyState(*m_manager.GetTeachInstance(3)->m_net);
    m_manager.StopTeaching(false);
    result.first = TeachState(layered.m_net);
    m_manager.m_commitInPlans = true;
    return result;
  };
  const SResult throughLinks = teach(false);
  const SResult overPlans = teach(true);
  EXPECT_EQ(throughLinks.planCommits, 0u);
  EXPECT_EQ(overPlans.planCommits, GetParam().shared ? 8u : 0u)
      << "every commit ran over the plans where they hold every link";
  EXPECT_FALSE(throughLinks.copiesShareLinks) << "the links need copies of their own";
  EXPECT_EQ(overPlans.copiesShareLinks, GetParam().shared)
      << "the copies hold no link of their own where the plan holds every link";
  ExpectSameBits(overPlans.first, throughLinks.first);
  ExpectSameBits(overPlans.copy, throughLinks.copy);
}

const SCommitCase kCommitCases[] = {
    {"RPROP", BK_RPROP, nullptr, true},
    {"BP", BK_BACKPROP, nullptr, true},
    {"StdBP", BK_STANDARD_BACKPROP, nullptr, true},
    {"RPROP_LockedNeurons", BK_RPROP, LockNeurons, true},
    {"BP_LockedNeurons", BK_BACKPROP, LockNeurons, true},
    {"RPROP_LockedLink", BK_RPROP, LockLink, false},
    {"StdBP_LockedLink", BK_STANDARD_BACKPROP, LockLink, false},
};

INSTANTIATE_TEST_SUITE_P(Teachers, LessonParallelCommitTest, ::testing::ValuesIn(kCommitCases),
                         [](const ::testing::TestParamInfo<SCommitCase> &param) {
                           return std::string(param.param.name);
                         });

TEST_F(TeachRunTest, ARunAfterTheNetChangedCopiesTheChangedNet) {
  // Two runs with an edit between them (a link added, one locked): the
  // second run's copies are made from the changed net, not kept from the
  // first run. Over the plans the first run's copies share the links and
  // the second run's cannot (the locked link); through the links every
  // copy has its own. Both give the same bits.
  struct SResult {
    std::vector<double> state;
    bool firstShared = false, secondShared = true;
    size_t secondCopyLinks = 0;
  };
  auto teach = [&](bool inPlans) {
    CLayeredNet layered({40, 40, 9}, AF_LOGISTIC, 11);
    AddRandomPatterns(layered, 150, 5);
    m_manager.AppendTeacher(std::make_unique<CRPropTeacher>());
    m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount() - 1));
    m_manager.m_commitInPlans = inPlans;
    CTeacher &teacher = *m_manager.GetSelectedTeacher();
    CMultithreadingScope scope(true, 4);
    SResult result;
    auto run = [&] {
      CTestView view;
      teacher.m_net = &layered.m_net;
      teacher.m_lesson = teacher.m_netErrLesson = &layered.m_lesson;
      teacher.m_patternSelect = ORDERED;
      teacher.m_onTheFlyNetError = true;
      teacher.m_lessonReps = 2;
      teacher.PrepareTeaching();
      teacher.m_trainFirst = teacher.m_netErrFirst = 0;
      teacher.m_trainLast = teacher.m_netErrLast = layered.m_lesson.GetSize() - 1;
      g_teachStepsToRun.store(3);
      EXPECT_TRUE(m_manager.StartTeaching());
      EXPECT_EQ(AwaitDone(view), TR_OK);
      EXPECT_EQ(m_manager.GetTeachInstanceCount(), 4u);
    };
    run();
    result.firstShared = m_manager.GetTeachInstance(1)->m_net->SharesLinks();
    m_manager.StopTeaching(false);

    CNetBuilder builder(layered.m_net);
    builder.Link(layered.Inputs()[3], layered.Outputs()[2], 0.125);
    layered.m_net.GetLinks()[17]->m_locked = true;
    layered.m_net.AnalyseStructure(nullptr, false);
    run();
    CNeuronNet &copy = *m_manager.GetTeachInstance(3)->m_net;
    result.secondShared = copy.SharesLinks();
    result.secondCopyLinks = copy.GetLinks().size();
    m_manager.StopTeaching(false);
    result.state = TeachState(layered.m_net);
    m_manager.m_commitInPlans = true;
    return result;
  };
  const SResult throughLinks = teach(false);
  const SResult overPlans = teach(true);
  EXPECT_FALSE(throughLinks.firstShared);
  EXPECT_TRUE(overPlans.firstShared);
  EXPECT_FALSE(overPlans.secondShared) << "the locked link needs links of the copies' own";
  EXPECT_EQ(overPlans.secondCopyLinks, size_t(40 * 40 + 40 * 9 + 1)) << "with the added link";
  ExpectSameBits(overPlans.state, throughLinks.state);
}

TEST_F(TeachRunTest, LessonParallelRunOnOneProcessorGivesTheBitsOfTheSerialRun) {
  // One processor leaves one chunk: the run teaches the whole lesson on the
  // first net, as a run without lesson-parallel teaching does, bit for bit.
  // Sums left in the links by an earlier pass are reset by both runs.
  auto teach = [&](bool lessonBased) {
    CLayeredNet layered({40, 40, 9}, AF_LOGISTIC, 11);
    AddRandomPatterns(layered, 100, 7);
    for (CLink *link : layered.m_net.GetLinks())
      link->SetWeightDeltaSum(0.25);
    CLesson &lesson = layered.m_lesson;
    m_manager.AppendTeacher(std::make_unique<CRPropTeacher>());
    m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount() - 1));
    CTeacher *teacher = m_manager.GetSelectedTeacher();
    CMultithreadingScope scope(lessonBased, 1);
    CTestView view;
    teacher->m_net = &layered.m_net;
    teacher->m_lesson = teacher->m_netErrLesson = &lesson;
    teacher->m_patternSelect = ORDERED;
    teacher->m_onTheFlyNetError = true;
    teacher->PrepareTeaching();
    teacher->m_trainFirst = teacher->m_netErrFirst = 0;
    teacher->m_trainLast = teacher->m_netErrLast = lesson.GetSize() - 1;
    g_teachStepsToRun.store(8);
    std::vector<double> state;
    if (!m_manager.StartTeaching()) {
      ADD_FAILURE() << "the run did not start";
      return state;
    }
    EXPECT_EQ(AwaitDone(view), TR_OK);
    EXPECT_EQ(m_manager.GetTeachInstanceCount(), 1u);
    m_manager.StopTeaching(false);
    state = TeachState(layered.m_net);
    EXPECT_GT(layered.m_net.GetTrainError(), 0.0);
    return state;
  };
  const std::vector<double> serial = teach(false);
  const std::vector<double> lessonParallel = teach(true);
  ExpectSameBits(lessonParallel, serial);
}

struct SSplitCase {
  uint32_t steps;
  int32_t lessonReps;
  size_t instances;
};

class TeachRunSplitTest : public TeachRunTest, public ::testing::WithParamInterface<SSplitCase> {};

TEST_P(TeachRunSplitTest, ShortRunsAreNotSplit) {
  CMultithreadingScope parallel(true, 4);
  m_teacher->m_lessonMT = true;
  m_teacher->m_lessonReps = GetParam().lessonReps;
  m_teacher->m_targetNetError = 1e9; // every run ends after its first step
  CLesson lesson;
  FillLesson(lesson, 2, 1, 8);
  Prepare(GetParam().steps, &lesson);
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_TARGET_NET_ERROR_REACHED);
  EXPECT_EQ(m_manager.GetTeachInstanceCount(), GetParam().instances);
  m_manager.StopTeaching(false); // before the lesson goes
}

INSTANTIATE_TEST_SUITE_P(Split, TeachRunSplitTest,
                         ::testing::Values(SSplitCase{1, 5, 1}, SSplitCase{1, 6, 4},
                                           SSplitCase{0, 1, 4}));

TEST_F(TeachRunTest, ANetWithMemoryIsSplitOnlyForRandomOrder) {
  CMultithreadingScope parallel(true, 4);
  CNeuronNet net;
  BuildLayeredNet(net, 2, 1);
  CNeuron *out = static_cast<CNeuron *>(net.GetOutputLayer().GetAt(0));
  CNetBuilder(net).Link(out, out, 0.1); // a loop-back link: the net remembers
  net.AnalyseStructure(nullptr, false);
  ASSERT_GT(net.GetLoopBackLinkCount(), 0);
  CLesson lesson;
  FillLesson(lesson, 2, 1, 8);
  m_teacher->m_lessonMT = true;
  m_teacher->m_targetNetError = 1e9;
  const std::pair<uint8_t, size_t> cases[] = {{ORDERED, 1}, {RAND_ORDER, 4}};
  for (const auto &[select, instances] : cases) {
    m_teacher->m_patternSelect = select;
    Prepare(0, &lesson);
    m_teacher->m_net = &net;
    CTestView view;
    ASSERT_TRUE(m_manager.StartTeaching());
    EXPECT_EQ(AwaitDone(view), TR_TARGET_NET_ERROR_REACHED);
    EXPECT_EQ(m_manager.GetTeachInstanceCount(), instances) << "selection " << int(select);
    m_manager.StopTeaching(false);
  }
}

TEST_F(TeachRunTest, AChunkThatDoesNotFitItsNetCopyEndsTheRunWithTheLessonCode) {
  CMultithreadingScope parallel(true, 4);
  CNeuronNet net;
  BuildLayeredNet(net, 2, 2);
  CLesson lesson;
  FillLesson(lesson, 2, 2, 8);
  uint32_t flags = 0;
  ASSERT_TRUE(lesson.SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_ALL));
  // The lesson keeps its binding to the net, but a copy of the net can no
  // longer be bound by name.
  static_cast<CNeuron *>(net.GetOutputLayer().GetAt(1))->m_name = "Out 1";
  m_teacher->m_lessonMT = true;
  Prepare(0, &lesson);
  m_teacher->m_net = &net;
  CTestView view;

  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_LESSON_FORMAT);
  EXPECT_EQ(m_manager.GetTeachInstanceCount(), 1u);
  EXPECT_EQ(m_teacher->m_trainFirst, 0);
  EXPECT_EQ(m_teacher->m_trainLast, 7) << "no part of the lesson is left out";
  EXPECT_TRUE(m_host.GetPoints().empty()) << "nothing was taught on a chunk";
  m_manager.StopTeaching(false); // before the net and the lesson go
}

TEST_F(TeachRunTest, NetErrorLessonChangeIsSplitOverTheInstances) {
  CMultithreadingScope parallel(true, 4);
  m_teacher->m_lessonMT = true;
  CLesson lesson;
  FillLesson(lesson, 2, 1, 8);
  Prepare(1, &lesson);
  m_teacher->m_lessonReps = 6;
  CTestView view;
  ASSERT_TRUE(m_manager.StartTeaching());
  EXPECT_EQ(AwaitDone(view), TR_OK);
  ASSERT_EQ(m_manager.GetTeachInstanceCount(), 4u);

  CLesson netErr;
  FillLesson(netErr, 2, 1, 10);
  ASSERT_TRUE(m_manager.UpdateNetErrLesson(&netErr));
  EXPECT_FALSE(m_manager.UpdateNetErrLesson(&netErr));
  EXPECT_EQ(m_teacher->m_netErrLesson, &netErr);
  const int64_t ranges[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 9}};
  for (size_t i = 0; i < 4; ++i) {
    CTeacher *instance = m_manager.GetTeachInstance(i);
    EXPECT_EQ(instance->m_netErrFirst, ranges[i][0]);
    EXPECT_EQ(instance->m_netErrLast, ranges[i][1]);
    if (i > 0) {
      EXPECT_NE(instance->m_netErrLesson, &netErr) << "a clone works on a view";
      EXPECT_NE(instance->m_netErrLesson, instance->m_lesson);
      EXPECT_EQ(instance->m_netErrLesson->GetSize(), 10);
    }
  }

  ASSERT_TRUE(m_manager.UpdateNetErrLesson(&lesson));
  for (size_t i = 1; i < 4; ++i) {
    CTeacher *instance = m_manager.GetTeachInstance(i);
    EXPECT_EQ(instance->m_netErrLesson, instance->m_lesson) << "back to the training view";
  }
  m_manager.StopTeaching(false); // before the lessons go
}

} // namespace
