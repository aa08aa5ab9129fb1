//===- DocumentThreadsTest.cpp - The GUI thread beside a growing teach run ===//
//
// A cascade-correlation teacher grows the document's net on the teach thread
// while the test thread, playing the GUI thread, rebuilds the selection,
// selects by rectangle, click and name, reads every status pane and pumps the
// view. Run under ThreadSanitizer this shows that the element lock keeps the
// two apart; in every build it shows that the recorded teach run lists
// exactly the neurons the teacher left in the net, and that StopAllRuns ends
// a teach run with the view attached.
//
//===----------------------------------------------------------------------===//

#include "document/DocTestSupport.h"

#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "platform/RecordingDrawContext.h"
#include "support/TempFolder.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/GradientNets.h"

#include <algorithm>
#include <chrono>

using namespace doctest;

namespace {

/// The undoable record of a teach run, as far as this test needs one: it
/// keeps the teach-time changes.
class CTestTeachCmd : public CKelvanorCmd {
public:
  CTestTeachCmd() { m_name = "CHANGES DURING TEACH"; }
  bool Execute() override { return m_applied = true; }
  bool Undo() override { return !(m_applied = false); }
  CTeachTimeChanges m_changes;
};

/// The number of neurons of \p doc's net, read as the GUI thread reads it.
size_t NeuronCount(CKelvanorDoc &doc) {
  std::lock_guard<CCriticalSection> guard(doc.GetElementLock());
  return doc.Net().GetNeurons().size();
}

/// The number of hidden neurons the teacher has installed (it locks them;
/// the candidates it still trains are not locked).
size_t InstalledCount(CKelvanorDoc &doc) {
  std::lock_guard<CCriticalSection> guard(doc.GetElementLock());
  const auto &neurons = doc.Net().GetNeurons();
  return size_t(std::count_if(neurons.begin(), neurons.end(), [](const CNeuron *neuron) {
    return neuron->m_neuronType == NT_HIDDEN && neuron->m_locked;
  }));
}

/// A growing teach run on \p doc's net, set up as the document does before
/// it starts one: XOR on a net of two inputs and one output, copied into the
/// document, the patterns in the lesson editor's lesson (the training and
/// the net-error lesson), and a cascade-correlation teacher that adds a
/// hidden neuron every few lesson runs and never reaches its target.
void PrepareGrowingRun(CKelvanorDoc &doc) {
  SetUniformRandomSeeds(1, 2);
  g_teachStopRequest.store(false);
  g_teachExitRequest.store(false);
  g_teachWaitTime.store(0);
  g_screenUpdateEnabled.store(true);
  g_updateViewDuringTeach.store(true);

  CLayeredNet xor2({2, 1}, AF_LOGISTIC, 3);
  CNeuronNet &net = doc.Net();
  net.CopyFrom(xor2.m_net, true);
  net.m_displayFlags |= CNeuronNet::kShowLinks;
  net.AnalyseStructure(nullptr, false);
  CLesson &lesson = *doc.LessonEditor().GetCurrentLesson();
  FillXorLesson(lesson);

  auto teacher = std::make_unique<CCascadeCorrelationRPropTeacher>();
  CCascadeCorrelationRPropTeacher *t = teacher.get();
  t->m_errorStableTime = 2;
  t->m_errorStableTolerance = 50.0;
  t->m_corrStableTime = 2;
  t->m_corrStableTolerance = 50.0;
  t->m_maxCandidates = 1000;
  t->m_targetNetError = 0.0;
  CTeacherManager &manager = doc.TeacherManager();
  manager.AppendTeacher(std::move(teacher));
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));

  t->m_net = &net;
  t->m_lesson = t->m_netErrLesson = t->m_viewLesson = &lesson;
  t->PrepareTeaching();
  t->m_trainFirst = t->m_netErrFirst = 0;
  t->m_trainLast = t->m_netErrLast = lesson.GetSize() - 1;
  t->m_stoppedRemotely.store(false);
  t->m_stopRequest.store(false);
  g_teachStepsToRun.store(0);
}

TEST_F(DocumentTest, AGrowingTeachRunNeverMeetsTheGuiThreadsReaders) {
  CSerialTeaching serial;
  PrepareGrowingRun(Doc());
  CTeacherManager &manager = Doc().TeacherManager();
  const size_t before = Net().GetNeurons().size();
  auto record = std::make_unique<CTestTeachCmd>();
  CTeachTimeChanges &changes = record->m_changes;
  ASSERT_TRUE(Doc().BeginRecording(ERecording::teach, std::move(record), &changes));

  CTestView view;
  CRecordingDrawContext dc;
  Doc().SelectNeuronsByName("in0", false, false);
  ASSERT_TRUE(manager.StartTeaching());

  // The GUI thread at work while the net grows.
  constexpr size_t kInstalled = 8;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  size_t reads = 0;
  while (InstalledCount(Doc()) < kInstalled && std::chrono::steady_clock::now() < deadline) {
    view.Pump();
    Doc().UpdateSelection();
    Doc().SelectInRect(CRect(0, 0, 30000, 30000), dc);
    Doc().AddToSelectionAt(CPoint(100, 100), dc, false);
    Doc().SelectNeuronsByName("out0", true, true);
    EXPECT_FALSE(Doc().m_selectedNeurons.empty());
    EXPECT_EQ(Doc().OnUpdateNetContentPane().rfind("Sel.: N: ", 0), 0u);
    EXPECT_EQ(Doc().OnUpdateStepPane().rfind("Lesson Rep. No: ", 0), 0u);
    EXPECT_EQ(Doc().OnUpdateSpeedPane(), "Teach Sleep Time [ms]:  0");
    Doc().OnUpdateNetErrorPane();
    Doc().OnUpdateStockPane();
    EXPECT_EQ(Doc().GetActiveNet(), Doc().GetNet());
    ++reads;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_TRUE(IsTeachRunning()) << "result " << view.LastWParam(WM_APP_TEACH_DONE);
  Doc().StopAllRuns();
  EXPECT_FALSE(IsTeachRunning());

  const size_t grown = NeuronCount(Doc()) - before;
  std::printf("[ grown  ] %zu hidden neurons during %zu rounds of reads\n", grown, reads);
  EXPECT_GE(grown, kInstalled);
  // The record lists exactly the neurons the teacher left in the net: the
  // rejected candidates are in neither list.
  EXPECT_EQ(changes.GetAddedNeurons().size(), grown);
  EXPECT_TRUE(changes.GetRemovedNeurons().empty());
  for (CNeuron *added : changes.GetAddedNeurons()) {
    const auto &all = Net().GetNeurons();
    EXPECT_NE(std::find(all.begin(), all.end(), added), all.end());
  }
  Doc().EndRecording(ERecording::teach, false);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "CHANGES DURING TEACH");
  Doc().UpdateSelection();
  EXPECT_EQ(Doc().OnUpdateNetContentPane(),
            "Sel.: N: " + std::to_string(Doc().m_selectedNeurons.size()) + "/" +
                std::to_string(before + grown) + ", L: " +
                std::to_string(Doc().m_selectedLinks.size()) + "/" +
                std::to_string(Net().GetLinks().size()) + ", G: 0/0");
  manager.StopTeaching(true);
}

TEST_F(DocumentTest, ANetSavedWhileItIsTaughtStaysToBeSaved) {
  CSerialTeaching serial;
  PrepareGrowingRun(Doc());
  const uint32_t reps = g_lessonRepCounter.load();
  ASSERT_TRUE(Doc().TeacherManager().StartTeaching());
  EXPECT_TRUE(WaitFor([&] { return g_lessonRepCounter.load() > reps + 2; }));
  CTempFolder folder;
  {
    // Between two steps, as a script's reader waits for them.
    CRunStepHold between;
    ASSERT_TRUE(Doc().OnSaveDocument(folder.Path() + "/taught.kvn"));
  }
  EXPECT_TRUE(Doc().IsModified()) << "the run goes on changing the net";
  Doc().StopAllRuns();
  ASSERT_TRUE(Doc().OnSaveDocument(folder.Path() + "/taught.kvn"));
  EXPECT_FALSE(Doc().IsModified());
}

TEST_F(DocumentTest, StopAllRunsEndsTeachingWithoutAView) {
  CSerialTeaching serial;
  PrepareGrowingRun(Doc());
  const uint32_t reps = g_lessonRepCounter.load();
  ASSERT_TRUE(Doc().TeacherManager().StartTeaching());
  EXPECT_TRUE(WaitFor([&] { return g_lessonRepCounter.load() > reps + 20; }));
  const auto start = std::chrono::steady_clock::now();
  Doc().StopAllRuns();
  EXPECT_FALSE(IsTeachRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
