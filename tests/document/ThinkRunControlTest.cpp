//===- ThinkRunControlTest.cpp - Think runs and net commands of the document -===//

#include "document/RunControlSupport.h"

#include "core/RandomizeDefinition.h"
#include "document/commands/CmdThink.h"
#include "document/display/StatusTexts.h"

using namespace doctest;

namespace {

// Drives a document's think runs and net commands and checks what they leave in the net, the
// lesson and the undo list. A run is started through Doc(), ended by WaitForRuns() or StopThink(),
// and then the net is read. Activations and outputs are compared as bit patterns, so a match means
// the exact same doubles. Tests that apply a pattern to the net themselves sync the lesson with
// the net first. The speed and repetition counters are globals shared by the whole process.
class ThinkRunControlTest : public RunControlTest {
protected:
  /// A net of three inputs and two outputs that keeps no state between
  /// steps, and a lesson of \p patterns patterns for it as the current one.
  void SetUpLayered(int patterns) {
    runtest::BuildLayeredNet(Net(), 3, 2);
    runtest::FillLesson(Lesson(), 3, 2, patterns);
  }
  /// The recorded outputs of every pattern of the current lesson, as bits.
  std::vector<uint64_t> RecordedOutputs() {
    // The order is pattern by pattern with the outputs inside, so 6 patterns with 2 outputs give
    // 12 entries, and entry 5 is output 1 of pattern 2.
    std::vector<uint64_t> bits;
    for (int64_t p = 0; p < Lesson().GetSize(); ++p)
      for (int64_t o = 0; o < int64_t(Lesson().GetOutputCount()); ++o)
        bits.push_back(std::bit_cast<uint64_t>(Lesson().GetCurrentOutputSet(p)->GetOutput(o)));
    return bits;
  }
  /// Every neuron's activation, as bits.
  std::vector<uint64_t> Activations() {
    std::vector<uint64_t> bits;
    // The widening to double is exact, so equal bits here mean equal activations; unlike a
    // floating-point compare, 0.0 and -0.0 count as different.
    for (const CNeuron *neuron : Net().GetNeurons())
      bits.push_back(std::bit_cast<uint64_t>(double(neuron->m_act)));
    return bits;
  }
};

TEST_F(ThinkRunControlTest, ALessonRunRecordsWhatSingleStepsGive) {
  SetUpLayered(6);
  Doc().ThinkOnLesson(&Lesson(), false, false);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  ASSERT_TRUE(Lesson().AreCurrentOutputsValid());
  // The copy has to be taken before the loop below, which stores the single-step results over the
  // same lesson outputs.
  const std::vector<uint64_t> byRun = RecordedOutputs();
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoThinkOnLesson);

  for (int64_t p = 0; p < Lesson().GetSize(); ++p) {
    Doc().ThinkOnPattern(&Lesson(), p);
    ASSERT_TRUE(Doc().WaitForRuns(5000));
    EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoThinkOnPattern);
    // The step leaves its result in the net's output neurons. Storing it under p before the next
    // pattern is what lets RecordedOutputs() read it back from the lesson.
    Lesson().StoreCurrentOutputs(p);
  }
  EXPECT_EQ(RecordedOutputs(), byRun);
  // The lesson run counts as one command however many patterns it has, and each single pattern
  // adds its own: 1 + 6 = 7 here.
  EXPECT_EQ(GetCmdManager().GetCount(), 1 + int(Lesson().GetSize()));
}

TEST_F(ThinkRunControlTest, ThinkStepsAreOneUndoableCommand) {
  SetUpLayered(2);
  uint32_t flags = 0;
  ASSERT_TRUE(Lesson().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  // The pattern is written straight to the net, outside any command, so the inputs already belong
  // to the state that undo has to return to.
  Lesson().ApplyPattern(&Net(), 1, nullptr);
  const std::vector<uint64_t> before = Activations();
  // The counter is compared as a difference, so the test does not depend on steps counted earlier.
  const uint64_t counted = Net().GetThinkStepCount();
  Doc().ThinkSteps(3, false);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Net().GetThinkStepCount(), counted + 3);
  const std::vector<uint64_t> after = Activations();
  // Without a real change the undo and redo checks below would hold even if neither did anything.
  ASSERT_NE(after, before);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoThink);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Activations(), before);
  ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Activations(), after);
}

TEST_F(ThinkRunControlTest, AThinkRunThatChangesNothingKeepsNoCopies) {
  SetUpLayered(2);
  Doc().ThinkSteps(1, false);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  Doc().ThinkSteps(1, false); // the same inputs again: the same state
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  // Index 1 is the second think command, as the first one sits at 0. It stays in the list although
  // it holds no neurons or links. The cast gives null for another command type, which the assert
  // catches before the pointer is used.
  auto *command = dynamic_cast<CCmdThink *>(GetCmdManager().GetAt(1));
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(command->GetNeurons().empty());
  EXPECT_TRUE(command->GetLinks().empty());
  EXPECT_FALSE(command->HasChanges());
}

TEST_F(ThinkRunControlTest, AContinuousRunEndsOnStopAndIsRecorded) {
  SetUpLayered(2);
  // Starting from zero makes the wait below count steps of this run alone; it goes on once at
  // least 6 are done.
  Net().ResetThinkStepCount();
  Doc().StartThink();
  EXPECT_EQ(Doc().m_stepPaneMode, 0);
  ASSERT_TRUE(WaitFor([&] { return Net().GetThinkStepCount() > 5; }));
  Doc().ThinkSteps(1, true); // a think step during the run does nothing
  Doc().StopThink();
  // There is no WaitForRuns() in between: when StopThink() returns, the run must already be over
  // and its command closed.
  EXPECT_FALSE(CKelvanorDoc::IsThinking());
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  // One command in total also shows that the think step asked for during the run left no entry of
  // its own.
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoContinuousThink);
}

TEST_F(ThinkRunControlTest, AStopRightAfterTheStartEndsEveryRun) {
  SetUpLayered(2);
  // From the second round on the parked thread is woken for the run.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Doc().StartThink();
    // Nothing waits for a first step here, so the stop can arrive before the thread has begun to
    // think, and it must still end the run.
    Doc().StopThink();
    ASSERT_FALSE(CKelvanorDoc::IsThinking());
    ASSERT_EQ(Doc().GetCmdInProgress(), nullptr);
  }
}

TEST_F(ThinkRunControlTest, APatternDuringATeachRecordingIsOnlyApplied) {
  SetUpXor(0.0);
  uint32_t flags = 0;
  ASSERT_TRUE(Lesson().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  // This opens a teach recording without a teach run, so the pattern below meets an open command
  // but no running thread.
  ASSERT_TRUE(Doc().BeginTeachCommand(kUndoTeach));
  Doc().ThinkOnPattern(&Lesson(), 3);
  EXPECT_FALSE(CKelvanorDoc::IsThinking());
  // Pattern 3 is the XOR case with both inputs at 1, so these two values show that the pattern
  // reached the net although no think run was started.
  EXPECT_EQ(Net().GetNeurons()[0]->m_act, 1.0);
  EXPECT_EQ(Net().GetNeurons()[1]->m_act, 1.0);
  EXPECT_TRUE(Doc().IsRecording(ERecording::teach));
  Doc().EndTeachCommand(true);
}

TEST_F(ThinkRunControlTest, PatternsAndPastedActivationsReachARunningThinkBetweenSteps) {
  // The inputs a running think gets from the lesson editor and from an
  // activation paste are written by the run itself, between two steps (the
  // point of running this under ThreadSanitizer); the last of them is what
  // the inputs hold when the run has ended.
  SetUpLayered(4);
  uint32_t flags = 0;
  ASSERT_TRUE(Lesson().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  const std::vector<CNeuron *> inputs = Lesson().GetInputNeurons();
  ASSERT_EQ(inputs.size(), 3u);
  inputs[0]->m_act = 0.625;
  Doc().SetSelection({inputs[0]});
  Doc().CopyToClipboard();
  // With the input back at 0, the value 0.625 is held by the clipboard and no longer by the net.
  inputs[0]->m_act = 0.0;

  Doc().StartThink();
  ASSERT_TRUE(WaitFor([&] { return Net().GetThinkStepCount() > 2; }));
  for (int round = 0; round < 50; ++round) {
    // The rounds go through patterns 0 to 3 in turn, each followed by pastes that write to an
    // input as well; the last round, 49, uses pattern 1.
    Doc().ThinkOnPattern(&Lesson(), round % 4);
    ASSERT_TRUE(Doc().OnUpdatePasteActivations());
    Doc().OnPasteActivations();
    Doc().PasteActivations();
  }
  // This request comes after the last paste and differs from the last round's pattern, so the
  // inputs can match pattern 2 only if requests take effect in the order they were made.
  Doc().ThinkOnPattern(&Lesson(), 2);
  Doc().StopThink();
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoContinuousThink) << "nothing else recorded";

  std::vector<CLesson::SPatternInput> expected;
  // The expected values are taken from the lesson and not from the net, in the same order as the
  // input neurons.
  ASSERT_TRUE(Lesson().GetPatternInputs(&Net(), 2, expected));
  for (size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(inputs[i]->m_act, expected[i].activation) << "input " << i;
}

TEST_F(ThinkRunControlTest, QuickActivationAndResetNetReachARunningThinkBetweenSteps) {
  // Keys 0-3 and Reset Net write activations the running think steps: the
  // run itself writes them, between two steps (run under ThreadSanitizer).
  SetUpLayered(4);
  std::vector<CNeuron *> neurons;
  for (CNeuron *neuron : Net().GetNeurons())
    if (neuron->m_neuronType == NT_INPUT)
      neurons.push_back(neuron);
  ASSERT_EQ(neurons.size(), 3u);
  // The quick activation below takes no neurons as arguments; it works on the selection, so the
  // three inputs are selected first.
  Doc().SetSelection(CGraphObjList(neurons.begin(), neurons.end()));
  Doc().StartThink();
  ASSERT_TRUE(WaitFor([&] { return Net().GetThinkStepCount() > 2; }));
  // Even rounds give 0.5 and odd rounds 1.0, each followed by a reset, so an order mixed up
  // between the two kinds of request would show in the final values.
  for (int round = 0; round < 1000; ++round) {
    Doc().ApplyQuickActivation(round % 2 ? 1.0 : 0.5);
    Doc().ResetNet();
  }
  Doc().ApplyQuickActivation(1.0);
  Doc().StopThink();
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoContinuousThink) << "nothing else recorded";
  // The expected value goes through the neuron's own NormalizeValue(), since what it stores for
  // 1.0 need not be 1.0 itself.
  for (const CNeuron *neuron : neurons)
    EXPECT_EQ(neuron->m_act, neuron->NormalizeValue(1.0)) << "the last value given stands";
}

TEST_F(ThinkRunControlTest, APatternDuringATeachRunIsRefused) {
  // The teach run applies its own patterns all the time.
  SetUpLayered(2);
  uint32_t flags = 0;
  ASSERT_TRUE(Lesson().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  const std::vector<uint64_t> before = Activations();
  // The log is declared outside the block so that it outlives the pretended run and can be read
  // after both guards are gone.
  CAbortLog aborts;
  {
    CScriptRunning script;
    CPretendedRun teaching(true);
    Doc().ThinkOnPattern(&Lesson(), 1);
  }
  // The refusal has to come before the pattern is applied: not one activation may differ.
  EXPECT_EQ(Activations(), before);
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].second, "Think process error: Teaching is currently in progress!");
}

TEST_F(ThinkRunControlTest, ResetNetIsRecordedAndUndone) {
  SetUpLayered(2);
  Doc().ThinkSteps(1, false);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  // Taken after the think step, so undoing the reset must lead back to this state and not to that
  // of the fresh net.
  const std::vector<uint64_t> thought = Activations();
  Doc().ResetNet();
  for (const CNeuron *neuron : Net().GetNeurons())
    EXPECT_EQ(neuron->m_act, 0.0);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoResetNet);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Activations(), thought);
}

TEST_F(ThinkRunControlTest, RandomizeKeepsLockedValuesAndInputThresholds) {
  SetUpXor(0.0);
  CNeuron *locked = Net().GetNeurons()[2];
  locked->m_locked = true;
  // A locked neuron keeps its threshold but not its teach temporaries; the nonzero value makes the
  // clearing visible.
  locked->m_rpropUpdate = 0.5;
  CLink *lockedLink = Net().GetLinks()[0];
  lockedLink->m_locked = true;
  const double lockedThreshold = locked->GetThreshold();
  const double lockedWeight = lockedLink->GetEffectiveWeight();
  CNeuron *input = Net().GetNeurons()[0];
  // The input is unlocked on purpose, so that being an input is the one reason left for its
  // threshold to stay at 0.25.
  input->m_locked = false;
  input->m_actThres = 0.25;
  // The snapshot follows the edits above, so undo has to bring back the edited values as well.
  const SNetValues before = TakeValues(Net());
  // The error, the graph point and the repetition counter get values other than their reset ones,
  // or the checks for -1, 0 points and 0 would prove nothing.
  Net().SetNetError(0.3);
  Doc().GetNetErrorGraph().GetPoints().AddPair(1, 0.3, 0.3);
  g_lessonRepCounter.store(9);

  Doc().RandomizeNet();
  EXPECT_EQ(locked->GetThreshold(), lockedThreshold);
  EXPECT_EQ(locked->m_rpropUpdate, 0.0) << "its teach temporaries are cleared";
  EXPECT_EQ(lockedLink->GetEffectiveWeight(), lockedWeight);
  EXPECT_EQ(Net().GetNeurons()[0]->GetThreshold(), 0.25);
  // Something not locked must have changed; otherwise the checks on kept values would pass for a
  // command that does nothing.
  EXPECT_NE(TakeValues(Net()), before);
  EXPECT_EQ(Net().GetNetError(), -1.0);
  EXPECT_FALSE(Net().IsRandomizeRequested());
  EXPECT_EQ(Doc().GetNetErrorGraph().GetPoints().GetPlottedCount(), 0u);
  EXPECT_EQ(g_lessonRepCounter.load(), 0u);
  EXPECT_EQ(Doc().m_stepPaneMode, 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoRandomizeNet);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
}

TEST_F(ThinkRunControlTest, SpeedsStayInTheirRanges) {
  // The speed is held as a wait time, so reducing the speed raises the number. 1000000 is the
  // upper end: reducing is disabled there and leaves the value alone, and 1000001 is refused
  // without changing it.
  EXPECT_TRUE(Doc().SetThinkSpeed(1000000));
  EXPECT_FALSE(Doc().OnUpdateReduceThinkSpeed());
  Doc().OnReduceThinkSpeed();
  EXPECT_EQ(g_thinkWaitTime.load(), 1000000u);
  EXPECT_FALSE(Doc().SetThinkSpeed(1000001));
  EXPECT_EQ(g_thinkWaitTime.load(), 1000000u);
  EXPECT_TRUE(Doc().SetThinkSpeed(0));
  EXPECT_FALSE(Doc().OnUpdateIncreaseThinkSpeed());
  Doc().OnIncreaseThinkSpeed();
  EXPECT_EQ(g_thinkWaitTime.load(), 0u);
  // One step slower from 0 gives a wait of 1, so the commands can leave the zero end again.
  Doc().OnReduceThinkSpeed();
  EXPECT_EQ(g_thinkWaitTime.load(), 1u);
  // The teach wait is not bound by the think limit; 4000000000 is above the signed 32-bit range
  // but still fits an unsigned one.
  Doc().SetTeachSpeed(4000000000u);
  EXPECT_EQ(g_teachWaitTime.load(), 4000000000u);
  // These globals outlive the test, and a wait left in them would slow down the runs of later
  // tests.
  g_thinkWaitTime.store(0);
  g_teachWaitTime.store(0);
}

TEST_F(ThinkRunControlTest, NamesGoToTheNetInReadingOrderAndComeBack) {
  CNetBuilder builder(Net());
  // Six inputs: rows at y 100 (with 110 and 111) and 200 (with 200, 205).
  const int ys[] = {100, 110, 111, 200, 200, 205};
  const int xs[] = {500, 300, 100, 600, 400, 200};
  std::vector<CNeuron *> inputs;
  for (int i = 0; i < 6; ++i)
    inputs.push_back(builder.Neuron(NT_INPUT, "i" + std::to_string(i), CPoint(xs[i], ys[i])));
  CNeuron *out = builder.Neuron(NT_OUTPUT, "o", CPoint(300, 1000));
  for (CNeuron *input : inputs)
    builder.Link(input, out, 0.1);
  Net().AnalyseStructure(nullptr, false);
  CLesson &lesson = Lesson();
  lesson.SetInputCount(6);
  lesson.SetOutputCount(1);
  for (int i = 0; i < 6; ++i)
    lesson.GetNames().SetInputName(i, "col" + std::to_string(i));
  lesson.GetNames().SetOutputName(0, "target");
  // The counts are held by the lesson and by the editor's fields, and both are set to 6 and 1 so
  // that they agree.
  Doc().LessonEditor().SetInputCountField(6);
  Doc().LessonEditor().SetOutputCountField(1);

  Doc().NamesToNet();
  // Reading order: (100, 110, 111) by x, then (200, 200, 205) by x.
  const int order[] = {2, 1, 0, 5, 4, 3};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(inputs[order[i]]->m_name, "col" + std::to_string(i));
  EXPECT_EQ(out->m_name, "target");
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoNamesToNet);

  // The lesson's name is altered so that reading col0 back proves it came from the net.
  lesson.GetNames().SetInputName(0, "changed");
  Doc().NamesFromNet();
  EXPECT_EQ(lesson.GetNames().GetInputName(0), "col0");
  // A single undo gives the neurons their old names, so NamesFromNet() put no command on top of
  // the one from NamesToNet().
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(inputs[2]->m_name, "i2");
}

TEST_F(ThinkRunControlTest, BusyFollowsTheRuns) {
  EXPECT_FALSE(CKelvanorDoc::IsBusy());
  {
    CPretendedRun teaching(true);
    EXPECT_TRUE(CKelvanorDoc::IsBusy());
    EXPECT_TRUE(CKelvanorDoc::IsTeaching());
    EXPECT_FALSE(CKelvanorDoc::IsThinking());
  }
  {
    // A running script alone makes the document busy without counting as teaching; each guard ends
    // with its block, so the final check finds nothing running.
    CScriptRunning script;
    EXPECT_TRUE(CKelvanorDoc::IsBusy());
    EXPECT_FALSE(CKelvanorDoc::IsTeaching());
  }
  EXPECT_FALSE(CKelvanorDoc::IsBusy());
}

} // namespace
