//===- RunRecordUndoTest.cpp - Think and teach runs undone bit for bit ----===//
//
// The record of a think or teach run keeps only what the run changed in a
// link (CLinkRunRecord). Undo and redo must still give back every value of
// every link, neuron and shared weight exactly, with delay lines longer than
// one step and weights shared between links.
//
//===----------------------------------------------------------------------===//

#include "document/RunControlSupport.h"
#include "document/RunSnapshot.h"
#include "support/ArchiveBytes.h"

#include "core/SharedWeight.h"
#include "document/commands/CmdChangeValues.h"
#include "document/FileTaskRunner.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/commands/CmdTeach.h"
#include "document/undo/CmdContext.h"

#include <bit>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace doctest;

namespace {

struct SRunUndoCase {
  const char *name;
  bool teach;
  /// The longest delay line given to the hidden neurons' output links.
  int32_t delay;
  /// Whether two input links of the first hidden neuron share a weight.
  bool shared;
  /// Whether the links hold no values in transit before the run (as in a
  /// net just opened): their transport states are all alike, and the
  /// record keeps them once.
  bool fresh = false;
};

void PrintTo(const SRunUndoCase &c, std::ostream *out) { *out << c.name; }

const SRunUndoCase kRunUndoCases[] = {
    {"ThinkPlain", false, 1, false},
    {"ThinkDelayLines", false, 3, false},
    {"ThinkSharedWeights", false, 1, true},
    {"ThinkDelayLinesAndSharedWeights", false, 4, true},
    {"TeachPlain", true, 1, false},
    {"TeachSharedWeights", true, 1, true},
    {"TeachDelayLines", true, 2, false},
    {"ThinkFresh", false, 1, false, true},
    {"TeachFresh", true, 1, false, true},
};

class RunRecordUndoTest : public RunControlTest,
                          public ::testing::WithParamInterface<SRunUndoCase> {
protected:
  /// The XOR net and lesson, with the case's delay lines and shared weight.
  void SetUpCase(const SRunUndoCase &c) {
    SetUpXor(0.0);
    CNeuronNet &net = Net();
    int32_t length = 1;
    for (CLink *link : net.GetLinks())
      if (link->m_targetNeuron->m_neuronType == NT_OUTPUT && c.delay > 1)
        link->SetLength(length = length % c.delay + 1); // lengths 2, 3, ... in turn
    if (c.shared) {
      auto *shared = new CSharedWeight;
      shared->m_id = net.GetNextID();
      shared->m_sharedValue = -0.375;
      net.AddElement(shared, false);
      const CNeuron *target = nullptr;
      for (CLink *link : net.GetLinks()) {
        if (link->m_sourceNeuron->m_neuronType != NT_INPUT ||
            (target && link->m_targetNeuron != target) || shared->GetSharers().size() == 2)
          continue;
        target = link->m_targetNeuron;
        shared->AddSharer(link);
      }
      ASSERT_EQ(shared->GetSharers().size(), 2u);
    }
    // Values in transit before the run, different on every link.
    double value = 0.0625;
    for (CLink *link : c.fresh ? std::vector<CLink *>() : net.GetLinks())
      for (int32_t step = 0; step <= link->GetLength(); ++step)
        link->Transport(value += 0.125);
    net.AnalyseStructure(nullptr, false);
    Doc().UpdateSelection();
  }

  /// Runs the case's think or teach run and waits for its end.
  void Run(const SRunUndoCase &c) {
    if (c.teach)
      ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
    else
      Doc().ThinkOnLesson(&Lesson(), false, false);
    ASSERT_TRUE(Doc().WaitForRuns(20000)) << "the run did not end";
  }
};

TEST_P(RunRecordUndoTest, UndoAndRedoRestoreEveryValueBitForBit) {
  const SRunUndoCase &c = GetParam();
  CSerialTeaching serial;
  SetUpCase(c);
  const SRunSnapshot before(Net());
  Run(c);
  const SRunSnapshot after(Net());
  ASSERT_NE(after.bits, before.bits) << "the run changed nothing";
  ASSERT_EQ(GetCmdManager().GetCount(), 1);
  const auto *command = dynamic_cast<const CCmdThink *>(GetCmdManager().GetAt(0));
  ASSERT_NE(command, nullptr);
  // What a run changes in a link is kept without whole copies of it.
  EXPECT_TRUE(command->GetLinkCopies().empty());
  EXPECT_EQ(command->GetRunRecord().GetSize(), command->GetLinks().size());
  EXPECT_FALSE(command->GetLinks().empty());
  const size_t recordBytes = command->GetRunRecord().GetBytes();
  if (c.fresh) {
    // A think run keeps the one transport state; a teach run the weights
    // besides (the weight deltas were all 0 before it).
    EXPECT_EQ(recordBytes, c.teach ? command->GetRunRecord().GetSize() * sizeof(double) : 0u);
  } else if (!c.teach) {
    size_t slots = 0;
    for (const CLink *link : command->GetLinks())
      slots += link->GetLength() > 1 ? size_t(link->GetLength()) : 0;
    EXPECT_EQ(command->GetRunRecord().GetBytes(),
              command->GetRunRecord().GetSize() * sizeof(SLinkTransportState) +
                  slots * sizeof(double))
        << "a think run changes no weights: the record keeps none";
  }

  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    before.ExpectIn(Net(), "after undo");
    ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
    after.ExpectIn(Net(), "after redo");
    EXPECT_EQ(command->GetRunRecord().GetBytes(), recordBytes) << "after redo";
  }
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  before.ExpectIn(Net(), "after the last undo");
}

/// The record of a run that the run's thread takes (Open with captureOnRun,
/// then Capture and CloseRecord there): what changed before the capture is
/// not the run's; a record whose capture never came records nothing.
TEST_F(RunControlTest, RunRecordTakenOnTheRunsThreadKeepsOnlyTheRunsChanges) {
  SetUpXor(0.0);
  CLink *link = Net().GetLinks().front();
  link->SetOwnWeight(0.25);
  CCmdThink record(Doc().GetCmdContext());
  record.Open(Net(), true);
  link->SetOwnWeight(0.5); // before the run's first step
  std::thread run([&] {
    record.Capture();
    link->SetOwnWeight(0.75);
    record.CloseRecord();
  });
  run.join();
  ASSERT_TRUE(record.Execute());
  record.SetExecuted(); // as the command manager records it
  EXPECT_TRUE(record.HasChanges());
  EXPECT_EQ(record.GetLinks().size(), 1u) << "only the changed link is kept";
  ASSERT_TRUE(record.Undo());
  EXPECT_EQ(link->GetOwnWeight(), 0.5);
  ASSERT_TRUE(record.Execute());
  EXPECT_EQ(link->GetOwnWeight(), 0.75);

  CCmdThink never(Doc().GetCmdContext());
  never.Open(Net(), true);
  ASSERT_TRUE(never.Execute());
  EXPECT_FALSE(never.HasChanges());
  EXPECT_TRUE(never.GetLinks().empty());
}

/// Over a net of more links than the views redraw one by one, the two
/// records a run started as a user starts it leaves (the "Randomize Net"
/// asked for at the start, and the teach run's) keep no list of the links,
/// which is the net's own, and in the teach run's the values in transit and
/// the weight steps, which take few values, as an index per link; Undo and
/// Redo of both still give back every bit.
class BigNetRunRecordTest : public RunControlTest {
protected:
  /// The XOR problem on a net of more links (4288) than the views redraw
  /// one by one, with the values in transit and the weight steps an earlier
  /// run leaves; no undo step.
  void SetUpBigXor() {
    SetUpXor(0.0);
    CLayeredNet big({2, 64, 64, 1}, AF_LOGISTIC, 7, 1.0);
    Net().CopyFrom(big.m_net, true);
    Net().AnalyseStructure(nullptr, false);
    Doc().UpdateSelection();
    ASSERT_TRUE(Doc().StartTeacher(false, false, 2));
    ASSERT_TRUE(Doc().WaitForRuns(20000));
    GetCmdManager().Clear();
  }
};

TEST_F(BigNetRunRecordTest, ARandomisationAndTeachRunKeepFewBytesPerLinkAndUndoBitForBit) {
  CSerialTeaching serial;
  SetUpBigXor();
  CTestView view;
  Doc().SetHintHandler([](int) { return IDOK; });
  Net().SetRandomizeRequest(true);
  const size_t linkCount = Net().GetLinks().size();
  ASSERT_GT(linkCount, kMostRedrawAreas);

  const SRunSnapshot before(Net());
  const uint32_t passes = g_lessonRepCounter.load();
  Doc().OnStartTeacher();
  ASSERT_TRUE(CKelvanorDoc::IsTeaching());
  ASSERT_TRUE(view.PumpUntil([&] { return g_lessonRepCounter.load() >= passes + 3; }));
  Doc().StopTeacher();
  ASSERT_TRUE(Doc().WaitForRuns(20000));
  const SRunSnapshot taught(Net());

  ASSERT_EQ(GetCmdManager().GetCount(), 2);
  const auto *randomisation =
      dynamic_cast<const CCmdChangeCoreProperties *>(GetCmdManager().GetAt(0));
  const auto *run = dynamic_cast<const CCmdTeach *>(GetCmdManager().GetAt(1));
  ASSERT_NE(randomisation, nullptr);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(randomisation->GetListedLinkCount(), linkCount);
  EXPECT_EQ(run->GetListedLinkCount(), linkCount);
  EXPECT_TRUE(run->GetLinks().empty());
  // A weight of its own per link is what must stay: the randomisation's
  // weights before, the run's after the randomisation.
  const double randomisationBytes =
      double((randomisation->GetLinks().capacity() + randomisation->GetLinkValues().capacity()) *
             sizeof(double)) /
      double(linkCount);
  EXPECT_LE(randomisationBytes, double(sizeof(double))) << "bytes per link";
  EXPECT_EQ(run->GetRunRecord().GetParts() & CLinkRunRecord::kOwnWeight,
            unsigned(CLinkRunRecord::kOwnWeight));
  const double runBytes =
      double(run->GetRunRecord().GetBytes() + run->GetLinks().capacity() * sizeof(CLink *)) /
      double(linkCount);
  EXPECT_LE(runBytes, double(sizeof(double)) + 4.0) << "bytes per link";

  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  const SRunSnapshot randomised(Net());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    before.ExpectIn(Net(), "both undone");
    ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
    randomised.ExpectIn(Net(), "the randomisation redone");
    ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
    taught.ExpectIn(Net(), "both redone");
    ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
    randomised.ExpectIn(Net(), "the run undone");
  }
}

TEST_F(BigNetRunRecordTest, ARunsRecordUndoesBitForBitAfterADeleteWasUndone) {
  // The record of the run reads the net's link list: a delete after the run
  // takes links out of the middle of it, and its undo must give them back
  // in their places before the run's undo comes.
  CSerialTeaching serial;
  SetUpBigXor();
  const SRunSnapshot before(Net());
  ASSERT_TRUE(Doc().StartTeacher(false, false, 3));
  ASSERT_TRUE(Doc().WaitForRuns(20000));
  const SRunSnapshot taught(Net());
  const auto *run = dynamic_cast<const CCmdTeach *>(GetCmdManager().GetAt(0));
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->RefersToNetLinks());

  ASSERT_EQ(Doc().SelectNeuronsByName("h1_7", false, false), 1);
  Doc().OnEditDelete();
  ASSERT_EQ(GetCmdManager().GetCount(), 2);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  taught.ExpectIn(Net(), "the delete undone");
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  before.ExpectIn(Net(), "the run undone");
  ASSERT_EQ(GetCmdManager().Redo(2), CCmdManager::CMR_DONE);
  ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  taught.ExpectIn(Net(), "the run and the delete redone, the delete undone");
}

/// A runner of long work that runs it on a thread of its own, as the
/// program's does, and notes the tasks' names and whether the document
/// counted as busy meanwhile.
class CThreadTaskRunner : public IFileTaskRunner {
public:
  explicit CThreadTaskRunner(CKelvanorDoc &doc) : m_doc(doc) {}
  void Run(const SFileTask &task, CFileProgress &, const std::function<void()> &work,
           const std::function<void()> &finish) override {
    m_tasks.push_back(task.work);
    m_busyMeanwhile = m_busyMeanwhile && m_doc.IsFileTaskRunning();
    std::thread(work).join();
    if (finish)
      finish();
  }
  std::vector<std::string> m_tasks;
  bool m_busyMeanwhile = true;

private:
  CKelvanorDoc &m_doc;
};

TEST_F(BigNetRunRecordTest, ABigRunsRecordIsExchangedBesideTheWindowAndUndoesBitForBit) {
  // Millions of links take the exchange a second: the document runs it
  // through its runner, on Undo and on Redo, and the window answers
  // meanwhile. Here "big" begins below the net's 4288 links.
  CSerialTeaching serial;
  SetUpBigXor();
  const SRunSnapshot before(Net());
  ASSERT_TRUE(Doc().StartTeacher(false, false, 2));
  ASSERT_TRUE(Doc().WaitForRuns(20000));
  const SRunSnapshot taught(Net());
  const size_t savedLinks = g_longExchangeLinks.exchange(1000);
  CThreadTaskRunner runner(Doc());
  Doc().SetFileTaskRunner(&runner);
  Doc().OnUndo();
  before.ExpectIn(Net(), "the run undone");
  Doc().OnRedo();
  taught.ExpectIn(Net(), "the run redone");
  Doc().SetFileTaskRunner(nullptr);
  g_longExchangeLinks.store(savedLinks);
  EXPECT_EQ(runner.m_tasks, (std::vector<std::string>{"Undo", "Redo"}));
  EXPECT_TRUE(runner.m_busyMeanwhile) << "the document keeps everything else away";
  EXPECT_FALSE(Doc().IsFileTaskRunning());
}

/// The net's record (what its file holds) after a teach run: Undo gives
/// back the bytes from before the run and Redo the bytes the run left, the
/// RPROP teacher's per-element gradient and step size and the net's mark
/// that they belong to its weights included. First a net no teacher has
/// touched (the mark is off before and on after), then one taught already
/// (on before and after).
TEST_F(RunControlTest, TeachRunUndoAndRedoGiveBackTheNetRecordsBytes) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  auto record = [this] { return StoreWith([this](CArchive &ar) { Net().Serialize(ar); }); };
  for (const bool taughtBefore : {false, true}) {
    SCOPED_TRACE(taughtBefore ? "taught before" : "untaught");
    if (taughtBefore) {
      ASSERT_TRUE(Doc().StartTeacher(false, false, 2));
      ASSERT_TRUE(Doc().WaitForRuns(20000));
      GetCmdManager().Clear();
    }
    ASSERT_EQ(Net().m_teacherStateValid, taughtBefore);
    const std::vector<uint8_t> before = record();
    ASSERT_TRUE(Doc().StartTeacher(false, false, 1));
    ASSERT_TRUE(Doc().WaitForRuns(20000));
    ASSERT_TRUE(Net().m_teacherStateValid);
    const std::vector<uint8_t> after = record();
    ASSERT_NE(after, before) << "the run changed nothing";
    ASSERT_EQ(GetCmdManager().GetCount(), 1);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
      EXPECT_EQ(Net().m_teacherStateValid, taughtBefore) << "after undo";
      EXPECT_EQ(record(), before) << "after undo";
      ASSERT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
      EXPECT_TRUE(Net().m_teacherStateValid) << "after redo";
      EXPECT_EQ(record(), after) << "after redo";
    }
    GetCmdManager().Clear();
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunRecordUndoTest, ::testing::ValuesIn(kRunUndoCases),
                         [](const ::testing::TestParamInfo<SRunUndoCase> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
