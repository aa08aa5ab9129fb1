//===- TeachRunControlTest.cpp - Teach runs through the document ----------===//
//
// A teach run started by the document is one undoable command: XOR taught to
// its target and undone and redone bit for bit, a run stopped from another
// thread at random moments, runs that end with an error code, the refusals of
// a start, the report texts and the net error evaluation.
//
//===----------------------------------------------------------------------===//

#include "document/RunControlSupport.h"
#include "support/ArchiveBytes.h"
#include "support/HangBound.h"

#include "document/commands/CmdTeach.h"
#include "document/display/StatusTexts.h"
#include "core/NetComparison.h"
#include "core/NetStock.h"
#include "training/BackPropTeacher.h"
#include "training/StandardBackPropTeacher.h"

#include <functional>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace doctest;

namespace {

TEST_F(RunControlTest, XorIsTaughtToItsTargetAndUndoneAndRedoneBitForBit) {
  CSerialTeaching serial;
  SetUpXor(0.02);
  const SNetValues before = TakeValues(Net());

  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());
  ASSERT_TRUE(Doc().WaitForRuns(10000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_TARGET_NET_ERROR_REACHED);
  EXPECT_LE(Net().GetNetError(), 0.02);
  EXPECT_FALSE(Doc().IsRecording(ERecording::teach));
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);

  const SNetValues taught = TakeValues(Net());
  ASSERT_NE(taught, before);
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);

  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
  EXPECT_FALSE(Net().m_teacherStateValid) << "the step sizes belong to the taught weights";
  ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), taught);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
}

TEST_F(RunControlTest, TheRunsResultIsThereAsSoonAsTheRunReadsAsEnded) {
  // A script's `while (IsTeaching()) Sleep(20);` reads the result next,
  // before the window's thread has handled the run's end.
  SetUpXor(0.02);
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  ASSERT_TRUE(WaitUntilHangBound([] { return !CKelvanorDoc::IsTeaching(); }));
  EXPECT_EQ(Doc().GetLastTeachResult(), TR_TARGET_NET_ERROR_REACHED);
  ASSERT_TRUE(Doc().WaitForRuns(10000));
  EXPECT_EQ(Doc().GetLastTeachResult(), TR_TARGET_NET_ERROR_REACHED);
}

TEST_F(RunControlTest, MomentumTeachersLearnXorFromAFreshRandomisationAtTheirDefaults) {
  // As a user teaches a 2-3-1 XOR net: randomised with the program's
  // settings (weights and thresholds near 0, where every output is 0.5 and
  // the net error 0.25), then taught by the teach run at the teacher's
  // defaults. The momentum teachers leave that plateau sooner than the
  // plain ones, which need nearly 3000 lesson runs for 0.01 here.
  const std::function<std::unique_ptr<CTeacher>()> makers[] = {
      [] { return std::make_unique<CStandardBackPropMomentumTeacher>(); },
      [] { return std::make_unique<CBackPropMomentumTeacher>(); },
  };
  for (const auto &make : makers) {
    SetUpXor(0.0);
    CLayeredNet xor3({2, 3, 1}, AF_LOGISTIC, 7, 1.0);
    Net().CopyFrom(xor3.m_net, true);
    Net().AnalyseStructure(nullptr, false);
    Doc().UpdateSelection();
    Doc().RandomizeNet();
    CTeacher &teacher = Select(make());
    SCOPED_TRACE(teacher.GetTypeName());
    ASSERT_TRUE(Doc().StartTeacher(false, false, 1000));
    ASSERT_TRUE(Doc().WaitForRuns(20000));
    Doc().CompleteFinishedRuns();
    EXPECT_LT(Net().GetNetError(), 0.01);
  }
}

TEST_F(RunControlTest, TheClosedTeachCommandKeepsOnlyWhatChanged) {
  CSerialTeaching serial;
  SetUpXor(0.5);
  // A neuron outside the taught net that nothing changes.
  CNeuron *spare = AddNeuron("spare", CPoint(5000, 5000));
  spare->m_locked = true;
  Net().AnalyseStructure(nullptr, false);
  // The first step settles the spare neuron's state; the second leaves it.
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(Doc().StartTeacher(false, false, 1));
    ASSERT_TRUE(Doc().WaitForRuns(5000));
  }
  auto *command = dynamic_cast<CCmdTeach *>(GetCmdManager().GetAt(1));
  ASSERT_NE(command, nullptr);
  const auto &neurons = command->GetNeurons();
  const auto &copies = command->GetNeuronCopies();
  ASSERT_EQ(neurons.size(), copies.size());
  EXPECT_LT(neurons.size(), Net().GetNeurons().size());
  for (size_t i = 0; i < neurons.size(); ++i)
    EXPECT_FALSE(neurons[i]->IsEqual(*copies[i])) << neurons[i]->m_name;
  EXPECT_EQ(std::find(neurons.begin(), neurons.end(), spare), neurons.end());
  EXPECT_EQ(command->GetLinks().size(), Net().GetLinks().size()) << "every weight was taught";
}

TEST_F(RunControlTest, WithUndoOffATeachRunLeavesNoEntry) {
  CSerialTeaching serial;
  SetUpXor(0.5);
  GetCmdManager().SetUndoBufferSize(0);
  ASSERT_TRUE(Doc().StartTeacher(false, false, 2));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
}

TEST_F(RunControlTest, ARunStoppedFromAnotherThreadAlwaysEndsUndoable) {
  CSerialTeaching serial;
  SetUpXor(0.0); // never reached: only the stop ends the run
  std::mt19937 random(20);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const SNetValues before = TakeValues(Net());
    const int entries = GetCmdManager().GetCurrentIndex();
    ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
    const int delay = delayUs(random);
    std::thread stopper([this, delay] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      Doc().StopTeacher();
    });
    stopper.join();
    ASSERT_TRUE(Doc().WaitForRuns(5000));
    EXPECT_TRUE(Doc().m_lastTeachResult == TR_OK || Doc().m_lastTeachResult == TR_TEACH_ABORTED)
        << Doc().m_lastTeachResult;
    EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
    EXPECT_FALSE(Doc().IsRecording(ERecording::teach));
    ASSERT_EQ(GetCmdManager().GetCurrentIndex(), std::min(entries + 1, CCmdManager::kDefaultMaxSize - 1));
    EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);

    const SNetValues after = TakeValues(Net());
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    ASSERT_EQ(TakeValues(Net()), before);
    ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
    ASSERT_EQ(TakeValues(Net()), after);
  }
}

TEST_F(RunControlTest, AStopWhileANonContinuousRunSetsUpAlwaysEndsIt) {
  // A teacher without a continuous mode is stopped through its instances'
  // stop requests, which the teach thread sets up when the run begins: a
  // stop that came before must not be cleared by that set-up. Without the
  // stop the run would go on for practically ever.
  CSerialTeaching serial;
  SetUpXor(0.0);
  auto &teacher = Select(std::make_unique<CFailingTeacher>(TR_LESSON_FORMAT, INT32_MAX));
  teacher.m_continuous = false;
  std::mt19937 random(47);
  std::uniform_int_distribution<int> delayUs(0, 2000);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(Doc().StartTeacher(false, false, UINT32_MAX));
    const int delay = delayUs(random);
    std::thread stopper([this, delay] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      Doc().StopTeacher();
    });
    stopper.join();
    ASSERT_TRUE(Doc().WaitForRuns(5000)) << "the stop after " << delay << " us was lost";
    EXPECT_TRUE(Doc().m_lastTeachResult == TR_OK || Doc().m_lastTeachResult == TR_TEACH_ABORTED)
        << Doc().m_lastTeachResult;
    EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  }
}

//===----------------------------------------------------------------------===//
// Runs that end with an error code
//===----------------------------------------------------------------------===//

TEST_F(RunControlTest, ARunThatFailsAfterChangingTheNetStaysUndoable) {
  SetUpXor(0.0);
  Select(std::make_unique<CFailingTeacher>(TR_PATTERN_MISSING, 6));
  const SNetValues before = TakeValues(Net());
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_PATTERN_MISSING);
  ASSERT_NE(TakeValues(Net()), before);
  ASSERT_EQ(GetCmdManager().GetCount(), 1) << "the changed net can be taken back";
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
}

TEST_F(RunControlTest, ARunThatFailsBeforeChangingAnythingLeavesNoEntry) {
  SetUpXor(0.0);
  Lesson().SetSize(0);
  // The record, RPROP values included, which the start sets afresh.
  auto record = [this] { return StoreWith([this](CArchive &ar) { Net().Serialize(ar); }); };
  const std::vector<uint8_t> before = record();
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_LESSON_EMPTY);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_EQ(record(), before) << "the failed run changed the net";
}

/// The report of each result code: the box without a script, the script text
/// (or the box) while one runs.
struct SReportCase {
  uint64_t code;
  const char *box;     ///< nullptr: no box
  const char *caption;
  const char *script;  ///< nullptr: the script is not aborted
  bool boxWithScript;  ///< the box is shown also while a script runs
};

const SReportCase kReports[] = {
    {0, nullptr, nullptr, nullptr, false},
    {1, "The target net error has been reached!\n", "Teacher terminated successfully!", nullptr,
     false},
    {2, "The maximum number of added neurons has been reached!\n", "Teacher terminated!", nullptr,
     true},
    {3, "The teaching process has been aborted!\n\nNet error viewer may show incorrect data!",
     "Teacher aborted!", nullptr, true},
    {4, "Lesson is not in correct format for net!", "Teacher Error",
     "Teacher Error: Lesson is not in correct format for net!", false},
    {5, "The teacher is not capable of at least one neuron activation function!", "Teacher Error",
     "Teacher Error: The teacher is not capable of at least one neuron activation function!",
     false},
    {6, "The currently active IO set seems to be not present in the\r\ncurrent lesson!",
     "Software Error",
     "Software Error: The currently active IO set seems to be not present in the current lesson!",
     false},
    {7,
     "The teacher is not compatible with the net!\r\nThe reasons are:\r\n\r\n- no reason\r\n\r\n"
     "Use net analysis to get more details on the findings!",
     "Teacher Error", "Teacher Error: The teacher is not compatible with the net!", false},
    {8, "The currently active lesson is empty!\nUse Lesson Editor first!", "Teacher Error",
     "Teacher Error: The currently active lesson is empty!", false},
    {9, "The selected net error lesson is empty!\nUse Lesson Editor first!", "Teacher Error",
     "Teacher Error: The selected net error lesson is empty!", false},
    {10, "Net error lesson is not in correct format for net!", "Teacher Error",
     "Teacher Error: Net error lesson is not in correct format for net!", false},
    {11, "Scripted function to calculate a net error summand failed\r\nor is unavailable!",
     "Teacher Error",
     "Teacher Error: Scripted function to calculate a net error summand failed\r\nor is "
     "unavailable!",
     false},
    {12, "Scripted function to calculate the net error failed\r\nor is unavailable!",
     "Teacher Error",
     "Teacher Error: Scripted function to calculate the net error failed\r\nor is unavailable!",
     false},
    {13, "Unknown Teacher Error!", "Teacher Error", "Teacher Error: Reason unknown!", false},
};

TEST_F(RunControlTest, EveryResultCodeIsReportedWithItsTexts) {
  SetUpXor(0.0);
  Doc().GetSelectedTeacher()->m_errorText = "- no reason\r\n\r\n";
  CTestView view;
  CAbortLog aborts;
  for (const SReportCase &report : kReports) {
    SCOPED_TRACE(report.code);
    const size_t boxes = m_ui.GetBoxes().size();
    if (report.box)
      m_ui.QueueAnswer(IDOK);
    Doc().ReportTeachResult(report.code);
    ASSERT_EQ(m_ui.GetBoxes().size(), boxes + (report.box ? 1 : 0));
    if (report.box) {
      EXPECT_EQ(m_ui.GetBoxes().back().text, report.box);
      EXPECT_EQ(m_ui.GetBoxes().back().caption, report.caption);
    }

    const size_t scriptBoxes = m_ui.GetBoxes().size();
    aborts.m_aborts.clear();
    {
      CScriptRunning script;
      if (report.boxWithScript)
        m_ui.QueueAnswer(IDOK);
      Doc().ReportTeachResult(report.code);
    }
    EXPECT_EQ(m_ui.GetBoxes().size(), scriptBoxes + (report.boxWithScript ? 1 : 0));
    if (report.script) {
      ASSERT_EQ(aborts.m_aborts.size(), 1u);
      EXPECT_EQ(aborts.m_aborts[0].first, 1);
      EXPECT_EQ(aborts.m_aborts[0].second, report.script);
    } else {
      EXPECT_TRUE(aborts.m_aborts.empty());
    }
  }
}

TEST_F(RunControlTest, TheBestNetOfferLoadsTheStoredNet) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  CNetStock stock;
  Doc().SetNetStock(&stock);
  Doc().SetCaptureBestNet(true);
  GetNetComparison().Reset();
  CTestView view;
  ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
  m_ui.QueueAnswer(IDYES);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  const int32_t slot = g_teachCaptureSlot.load();
  ASSERT_GE(slot, 0);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Reload minimum error net from stock?");
  CNeuronNet *best = stock.GetNet(slot);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(TakeValues(Net()), TakeValues(*best));
  EXPECT_NE(Doc().GetNet(), best);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Load net from stock: " + best->m_name);
  EXPECT_EQ(GetCmdManager().GetCount(), 2) << "the teach run, then the load";
  Doc().SetNetStock(nullptr);
  Doc().SetCaptureBestNet(false);
  g_teachCaptureSlot.store(-1);
}

TEST_F(RunControlTest, TheBestNetOfferNamesTheSlotCountedFromOne) {
  SetUpXor(0.0);
  CTestView view;
  Doc().SetCaptureBestNet(true);
  int loaded = -1;
  Doc().SetStockLoader([&loaded](int slot) {
    loaded = slot;
    return true;
  });
  // A run that ends at once: the capture slot is the test's own.
  Select(std::make_unique<CFailingTeacher>(TR_OK, 1000));
  ASSERT_TRUE(Doc().StartTeacher(false, false, 1));
  ASSERT_TRUE(view.PumpUntil([] { return !CKelvanorDoc::IsTeaching(); }));
  g_teachCaptureSlot.store(0);
  m_ui.QueueAnswer(IDYES);
  Doc().OnTeacherFinished(TR_OK);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u) << "the reload evaluates the net error silently";
  EXPECT_EQ(m_ui.GetBoxes()[0].text,
            "The best net (minimum net error) during this training cycle\r\nhas been captured at "
            "stock slot No. 1.\r\n\r\nReload this net from stock now?");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Reload minimum error net from stock?");
  EXPECT_EQ(loaded, 0);
  g_teachCaptureSlot.store(-1);
}

} // namespace

#include "core/Group.h"
#include "core/Relation.h"
#include "training/RelationNets.h"

namespace {

TEST_F(RunControlTest, ARelationsSubNetIsTaughtAndTheRunUndone) {
  CSerialTeaching serial;
  CRelationTeachNet source;
  Net().CopyFrom(source.m_net, true);
  Net().AnalyseStructure(nullptr, false);
  ASSERT_TRUE(Doc().LessonEditor().LoadLesson(&source.m_document, 1));
  CRelation *relation = nullptr;
  for (CGroup *group : Net().GetGroups())
    if (group->m_name == "Sources")
      relation = group->GetRelations().front();
  ASSERT_NE(relation, nullptr);
  Doc().SetCurrentRelation(relation);
  Select(std::make_unique<CRPropTeacher>());
  CNeuron *side = nullptr;
  for (CNeuron *neuron : Net().GetNeurons())
    if (neuron->m_name == "s0")
      side = neuron;
  ASSERT_NE(side, nullptr);
  const uint64_t sideWeight = std::bit_cast<uint64_t>(side->m_inputLinks[0]->GetEffectiveWeight());
  const SNetValues before = TakeValues(Net());

  ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
  EXPECT_FALSE(Doc().TeacherManager().m_fullNet);
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_OK);
  {
    // A start refused while a whole-net run goes on leaves that run teaching
    // the whole net.
    Doc().SetCurrentRelation(nullptr);
    ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
    Doc().SetCurrentRelation(relation);
    EXPECT_FALSE(Doc().StartTeacher(false, false, 3));
    EXPECT_TRUE(Doc().TeacherManager().m_fullNet);
    Doc().StopTeacher();
    ASSERT_TRUE(Doc().WaitForRuns(5000));
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  }
  EXPECT_NE(TakeValues(Net()), before);
  EXPECT_EQ(std::bit_cast<uint64_t>(side->m_inputLinks[0]->GetEffectiveWeight()), sideWeight)
      << "the side branch lies outside the sub-net";
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
  Doc().SetCurrentRelation(nullptr);
}

TEST_F(RunControlTest, TheAbortQuestionAnsweredNoLetsTheRunGoOn) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  CTestView view;
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  m_ui.QueueAnswer(IDNO);
  Doc().OnAbortTeacher();
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Really Abort Teacher?");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Request");
  const uint32_t reps = g_lessonRepCounter.load();
  EXPECT_TRUE(view.PumpUntil([reps] { return g_lessonRepCounter.load() > reps + 3; }));
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());

  m_ui.QueueAnswer(IDYES);
  Doc().OnAbortTeacher();
  m_ui.QueueAnswer(IDOK); // "The teaching process has been aborted!"
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_TEACH_ABORTED);
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Teacher aborted!");
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach) << "an aborted run stays undoable";
}

TEST_F(RunControlTest, WithoutAViewTheAbortQuestionCountsAsNo) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  Doc().OnAbortTeacher();
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());
  Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().m_lastTeachResult, TR_OK);
}

TEST_F(RunControlTest, ARandomisationRequestHintRandomisesOnOk) {
  SetUpXor(0.0);
  CTestView view;
  std::vector<int> shown;
  Doc().SetHintHandler([&shown](int hint) {
    shown.push_back(hint);
    return hint == DH_RANDOMIZATION_REQUEST ? IDOK : kHintSuppressed;
  });
  Net().SetRandomizeRequest(true);
  const SNetValues before = TakeValues(Net());
  Doc().HintRandomizationRequest();
  EXPECT_EQ(shown, std::vector<int>{DH_RANDOMIZATION_REQUEST});
  EXPECT_NE(TakeValues(Net()), before);
  EXPECT_FALSE(Net().IsRandomizeRequested());

  // Any other answer only clears the request.
  Doc().SetHintHandler([](int) { return IDCANCEL; });
  Net().SetRandomizeRequest(true);
  const SNetValues kept = TakeValues(Net());
  Doc().HintRandomizationRequest();
  EXPECT_EQ(TakeValues(Net()), kept);
  EXPECT_FALSE(Net().IsRandomizeRequested());
}

TEST_F(RunControlTest, ARandomisationAskedForAtTheStartRunsOnTheRunsThreadBeforeTheRun) {
  // A big net's randomisation would hold up the window: Start Teacher hands
  // it to the run, which makes it before its first step and records it as
  // the "Randomize Net" command before its own.
  CSerialTeaching serial;
  SetUpXor(0.0);
  CTestView view;
  Doc().SetHintHandler([](int) { return IDOK; });
  Net().SetRandomizeRequest(true);
  const SNetValues before = TakeValues(Net());
  const uint32_t passes = g_lessonRepCounter.load();
  {
    // Held as a script's query holds it: the run waits with its change.
    std::lock_guard<CCriticalSection> reader(g_runStepLock);
    Doc().OnStartTeacher();
    ASSERT_TRUE(CKelvanorDoc::IsTeaching());
    EXPECT_EQ(TakeValues(Net()), before) << "the window's thread randomised";
    EXPECT_FALSE(Net().IsRandomizeRequested());
  }
  ASSERT_TRUE(view.PumpUntil([&] { return g_lessonRepCounter.load() > passes; }));
  Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(10000));
  const SNetValues taught = TakeValues(Net());
  EXPECT_NE(taught, before);

  ASSERT_EQ(GetCmdManager().GetCount(), 2);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  const SNetValues randomised = TakeValues(Net());
  EXPECT_NE(randomised, before);
  EXPECT_NE(randomised, taught);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoRandomizeNet);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), before);
  ASSERT_EQ(GetCmdManager().Redo(2), CCmdManager::CMR_DONE);
  EXPECT_EQ(TakeValues(Net()), taught);
}

TEST_F(RunControlTest, ARandomisationAskedForBeforeACancelledStartRunsAtOnce) {
  SetUpXor(0.0);
  CTestView view;
  Doc().GetSelectedTeacher()->m_patternSelect = RAND_ORDER;
  Net().GetNeurons()[2]->m_actSustain = 0.5; // time variant: the start may be cancelled
  Doc().SetHintHandler(
      [](int hint) { return hint == DH_RANDOMIZATION_REQUEST ? IDOK : IDCANCEL; });
  Net().SetRandomizeRequest(true);
  const SNetValues before = TakeValues(Net());
  Doc().OnStartTeacher();
  EXPECT_FALSE(CKelvanorDoc::IsTeaching());
  EXPECT_NE(TakeValues(Net()), before);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoRandomizeNet);
}

TEST_F(RunControlTest, AnUnorderedTeacherOnATimeVariantNetMayBeCancelled) {
  SetUpXor(0.0);
  CTestView view;
  Doc().GetSelectedTeacher()->m_patternSelect = RAND_ORDER;
  for (CNeuron *input : {Net().GetNeurons()[0], Net().GetNeurons()[1]})
    input->m_actSustain = 1.0; // inputs that keep no state
  Net().GetNeurons()[2]->m_actSustain = 0.5; // a hidden neuron that keeps activation
  std::vector<int> shown;
  Doc().SetHintHandler([&shown](int hint) {
    shown.push_back(hint);
    return IDCANCEL;
  });
  EXPECT_TRUE(Doc().HintTimeVariantNet());
  EXPECT_EQ(shown, std::vector<int>{DH_TIME_VARIANT_UNORDERED});
  Net().GetNeurons()[2]->m_actSustain = 0.0;
  EXPECT_FALSE(Doc().HintTimeVariantNet()) << "a net without state asks nothing";
  EXPECT_EQ(shown.size(), 1u);
}

} // namespace

#include "training/CascadeCorrelationTeacher.h"

namespace {

TEST_F(RunControlTest, UndoOfAGrowingRunTakesItsNeuronsOutAndRedoBringsThemBack) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  auto teacher = std::make_unique<CCascadeCorrelationRPropTeacher>();
  teacher->m_errorStableTime = 2;
  teacher->m_errorStableTolerance = 50.0;
  teacher->m_corrStableTime = 2;
  teacher->m_corrStableTolerance = 50.0;
  teacher->m_maxCandidates = 1000;
  Select(std::move(teacher));
  CLayeredNet direct({2, 1}, AF_LOGISTIC, 3);
  Net().CopyFrom(direct.m_net, true);
  Net().AnalyseStructure(nullptr, false);
  const size_t neurons = Net().GetNeurons().size();
  const size_t links = Net().GetLinks().size();
  const SNetValues before = TakeValues(Net());

  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  // Two hidden neurons installed (the teacher locks them; its candidates
  // are not locked).
  auto grown = [this] {
    std::lock_guard<CCriticalSection> guard(Doc().GetElementLock());
    const auto &all = Net().GetNeurons();
    return std::count_if(all.begin(), all.end(), [](const CNeuron *neuron) {
             return neuron->m_neuronType == NT_HIDDEN && neuron->m_locked;
           }) >= 2;
  };
  ASSERT_TRUE(WaitFor(grown) || WaitFor(grown));
  Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  const std::vector<CNeuron *> after = Net().GetNeurons();
  ASSERT_GT(after.size(), neurons);
  ASSERT_GT(Net().GetLinks().size(), links);
  const SNetValues taught = TakeValues(Net());

  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Net().GetNeurons().size(), neurons);
  EXPECT_EQ(Net().GetLinks().size(), links);
  EXPECT_EQ(TakeValues(Net()), before);
  EXPECT_TRUE(Net().IsStructureValid());
  ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Net().GetNeurons(), after) << "the same neurons come back";
  EXPECT_EQ(TakeValues(Net()), taught);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  GetCmdManager().Clear(); // deletes the grown neurons, which are the command's now
}

} // namespace

namespace {

TEST_F(RunControlTest, EmptyingTheDocumentClosesARunningTeachRun) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  Doc().DeleteContents();
  EXPECT_FALSE(CKelvanorDoc::IsTeaching());
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_FALSE(Doc().CompleteFinishedRuns()) << "nothing is left to close or report";
  EXPECT_TRUE(Net().GetNeurons().empty());
}

TEST_F(RunControlTest, ResetNetReachesARunningTeachBetweenSteps) {
  // Reset Net stays enabled while a teacher runs, whose steps write the
  // activations it resets: the run itself resets them, between two of its
  // steps (run under ThreadSanitizer), within its one recording.
  CSerialTeaching serial;
  SetUpXor(0.0); // never reached: only the stop ends the run
  g_lessonRepCounter.store(0);
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  ASSERT_TRUE(WaitFor([] { return g_lessonRepCounter.load() > 2; }));
  for (int round = 0; round < 1000; ++round)
    Doc().ResetNet();
  // The last reset follows the last step: the run is held between two steps
  // while the stop is asked and the reset handed, so that no step can come
  // after it however the threads are scheduled.
  std::atomic<bool> held{false}, release{false};
  Doc().ApplyBetweenRunSteps([&] {
    held.store(true);
    while (!release.load())
      std::this_thread::yield();
  });
  const bool wasHeld = WaitFor([&] { return held.load(); });
  if (!wasHeld)
    release.store(true);
  ASSERT_TRUE(wasHeld) << "the run took no change between its steps";
  g_teachStopRequest.store(true);
  Doc().ResetNet();
  release.store(true);
  Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  ASSERT_EQ(GetCmdManager().GetCount(), 1) << "nothing else recorded";
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);
  for (const CNeuron *neuron : Net().GetNeurons())
    EXPECT_EQ(neuron->m_act, 0.0) << neuron->m_name << ": the last reset stands";
}

/// RPROP whose clones note the threads that delete them.
class CNotingRPropTeacher : public CRPropTeacher {
public:
  struct SDeletions {
    std::mutex lock;
    std::vector<std::thread::id> threads;
  };
  explicit CNotingRPropTeacher(std::shared_ptr<SDeletions> deletions, bool clone = false)
      : m_deletions(std::move(deletions)), m_clone(clone) {}
  ~CNotingRPropTeacher() override {
    if (!m_clone)
      return;
    std::lock_guard<std::mutex> guard(m_deletions->lock);
    m_deletions->threads.push_back(std::this_thread::get_id());
  }
  std::unique_ptr<CTeacher> Clone() const override {
    auto clone = std::make_unique<CNotingRPropTeacher>(m_deletions, true);
    clone->CopyGradientSettings(*this);
    clone->m_params = m_params;
    return clone;
  }

private:
  std::shared_ptr<SDeletions> m_deletions;
  bool m_clone;
};

struct SReleaseCase {
  const char *name;
  /// Two outputs of 100 sources each are rows: the copies copy the links.
  /// Nine are a block of tiles, which the plan walks: they share them.
  int outputs;
  bool stopped; ///< stopped by Stop Teacher, or after its steps
};

class TeachCopiesReleaseTest : public RunControlTest,
                               public testing::WithParamInterface<SReleaseCase> {};

TEST_P(TeachCopiesReleaseTest, TheEndOfALessonParallelRunReleasesItsCopies) {
  runtest::CMultithreadingScope parallel(true, 4);
  const int outputs = GetParam().outputs;
  CLayeredNet layered({100, 100, outputs}, AF_LOGISTIC, 3);
  Net().CopyFrom(layered.m_net, true);
  Net().AnalyseStructure(nullptr, false);
  Doc().UpdateSelection();
  CLesson &lesson = Lesson();
  lesson.SetInputCount(100);
  lesson.SetOutputCount(size_t(outputs));
  for (int i = 0; i < 100; ++i)
    lesson.GetNames().SetInputName(i, "in" + std::to_string(i));
  for (int o = 0; o < outputs; ++o)
    lesson.GetNames().SetOutputName(o, "out" + std::to_string(o));
  lesson.SetSize(12);
  for (int p = 0; p < 12; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    for (int i = 0; i < 100; ++i)
      pattern->SetInput(i, 0.01 * double((p * 7 + i) % 100));
    for (int o = 0; o < outputs; ++o)
      pattern->SetOutput(o, (p + o) % 2 ? 0.9 : 0.1);
  }
  uint32_t flags = 0;
  ASSERT_TRUE(Lesson().SyncWithNet(&Net(), flags, nullptr, LSM_BY_NAME, LSS_ALL));
  auto deletions = std::make_shared<CNotingRPropTeacher::SDeletions>();
  auto owned = std::make_unique<CNotingRPropTeacher>(deletions);
  owned->m_targetNetError = 0.0;
  Select(std::move(owned));
  CTeacherManager &manager = Doc().TeacherManager();

  // A first run gives the net's links the side parts in which RPROP keeps
  // its values; the second run's copies are looked at.
  ASSERT_TRUE(Doc().StartTeacher(false, false, 6));
  ASSERT_TRUE(Doc().WaitForRuns(20000));
  Doc().WaitForRunMemoryReturn();
  const size_t poolBefore = GetLinkPoolBytes();
  deletions->threads.clear();
  std::atomic<size_t> instances{0};
  std::atomic<bool> shared{false};
  const uint32_t passesBefore = g_lessonRepCounter.load();
  ASSERT_TRUE(Doc().StartTeacher(false, GetParam().stopped, GetParam().stopped ? 0 : 6));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Until a pass of this run is taught on its copies (a stop while they are
  // made releases them).
  while (g_lessonRepCounter.load() == passesBefore && CKelvanorDoc::IsTeaching() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  instances = manager.GetTeachInstanceCount();
  if (CTeacher *copy = manager.GetTeachInstance(3))
    shared = copy->m_net && copy->m_net->SharesLinks();
  if (GetParam().stopped)
    Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(20000));
  EXPECT_EQ(instances.load(), 4u) << "the lesson was split";
  EXPECT_EQ(shared.load(), GetParam().outputs == 9);

  // The copies went with the run, and with them the memory of their links:
  // on a thread of their own, as deleting a big net's copies takes long.
  EXPECT_EQ(manager.GetTeachInstanceCount(), 1u);
  EXPECT_EQ(manager.GetTeachInstance(0), manager.GetSelectedTeacher());
  Doc().WaitForRunMemoryReturn();
  EXPECT_EQ(GetLinkPoolBytes(), poolBefore);
  ASSERT_EQ(deletions->threads.size(), 3u) << "every clone was deleted";
  for (const std::thread::id &thread : deletions->threads)
    EXPECT_NE(thread, std::this_thread::get_id()) << "a clone was deleted on the window's thread";
}

INSTANTIATE_TEST_SUITE_P(Nets, TeachCopiesReleaseTest,
                         testing::Values(SReleaseCase{"CopiedLinksAfterItsSteps", 2, false},
                                         SReleaseCase{"CopiedLinksStopped", 2, true},
                                         SReleaseCase{"SharedLinksStopped", 9, true}),
                         [](const testing::TestParamInfo<SReleaseCase> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
