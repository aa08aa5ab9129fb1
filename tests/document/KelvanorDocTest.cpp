//===- KelvanorDocTest.cpp - The document's life cycle, errors and runs ---===//

#include "document/DocTestSupport.h"

#include "core/NeuronNet.h"
#include "document/commands/CmdExchangeNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "training/TeacherManager.h"
#include "training/ThinkProcessor.h"

#include <chrono>
#include <thread>

using namespace doctest;

namespace {

//===----------------------------------------------------------------------===//
// Process-wide pointers
//===----------------------------------------------------------------------===//

TEST_F(DocumentTest, PublishesItselfAndLeavesNothingBehind) {
  // The document is published under several interfaces. The casts spell out which base is meant,
  // since a base part of an object may have another address than the object.
  EXPECT_EQ(g_currentDoc.load(), &Doc());
  EXPECT_EQ(g_document.load(), static_cast<IDocumentServices *>(&Doc()));
  EXPECT_EQ(GetTeachHost(), static_cast<ITeachHost *>(&Doc()));
  EXPECT_EQ(GetTeachRecording(), static_cast<ITeachRecording *>(&Doc()));
  EXPECT_EQ(g_thinkDoc.load(), static_cast<ITeachHost *>(&Doc()));
  EXPECT_EQ(Doc().GetDocumentNet(), Doc().GetNet());
  EXPECT_EQ(Doc().GetLessonEditor()->GetLessonCount(), 1);
  EXPECT_EQ(Doc().TeacherManager().GetTeacherCount(), 1u) << "no teacher file: one RPROP teacher";

  // Destroys the document, so Doc() can't be used from here on; the global pointers have to be
  // null and not dangling.
  m_doc.reset();
  EXPECT_EQ(g_currentDoc.load(), nullptr);
  EXPECT_EQ(g_document.load(), nullptr);
  EXPECT_EQ(GetTeachHost(), nullptr);
  EXPECT_EQ(GetTeachRecording(), nullptr);
  EXPECT_EQ(g_thinkDoc.load(), nullptr);
  CNeuronNet orphan;
  // The null result also tells the caller that the net was not taken over; here it is a local
  // object and stays with the test.
  EXPECT_EQ(ExchangeDocumentNet(&orphan), nullptr) << "no document";
}

//===----------------------------------------------------------------------===//
// Messages and errors
//===----------------------------------------------------------------------===//

TEST_F(DocumentTest, WithoutAViewNoBoxIsShownAndAQuestionCountsAsNo) {
  EXPECT_EQ(Doc().ShowMessage("Go on?", "Request", MB_YESNO), IDNO);
  // The error is dropped without a box, since there is neither a view nor a running script.
  Doc().ReportError("script", "box", "Error");
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(DocumentTest, WithAViewTheBoxIsShownAndAnswered) {
  CTestView view;
  m_ui.QueueAnswer(IDYES);
  EXPECT_EQ(Doc().ShowMessage("Go on?", "Request", MB_YESNO), IDYES);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Go on?");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Request");
}

TEST_F(DocumentTest, ReportErrorShowsTheBoxTextWhenNoScriptRuns) {
  CTestView view;
  CAbortLog aborts;
  // Queued up front because the box is answered within ReportError.
  m_ui.QueueAnswer(IDOK);
  Doc().ReportError("Script text", "Box text", "Caption");
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Box text");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Caption");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  // The two texts go separate ways: without a script the box text is shown, and the script text
  // must not reach the abort log.
  EXPECT_TRUE(aborts.m_aborts.empty());
}

TEST_F(DocumentTest, ReportErrorEndsTheRunningScriptInsteadOfShowingABox) {
  CTestView view;
  CAbortLog aborts;
  // Marks a script as running until the end of the test. A view exists as well, so it is the
  // script and not a missing view that keeps the box away.
  CScriptRunning script;
  Doc().ReportError("Script text", "Box text", "Caption");
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  ASSERT_EQ(aborts.m_aborts.size(), 1u);
  EXPECT_EQ(aborts.m_aborts[0].first, 1) << "command execution error";
  EXPECT_EQ(aborts.m_aborts[0].second, "Script text");
}

//===----------------------------------------------------------------------===//
// New document and the net
//===----------------------------------------------------------------------===//

TEST_F(DocumentTest, ANewDocumentStartsEmpty) {
  // The lines up to OnNewDocument move the state away from its starting values, so that the checks
  // after it prove a reset and not just an untouched default.
  AddNeuron("A", CPoint(1000, 1000));
  Doc().ViewState().cursor = CPoint(10, 20);
  Doc().ViewState().zoom = 2.0;
  Doc().m_stepPaneMode = 0;
  Doc().m_fileEncrypted = true;
  Doc().SetModifiedFlag();
  // Makes two teachers, so the count of 1 below shows that the list was built anew.
  Doc().TeacherManager().AppendTeacher(CreateFallbackTeacher());
  g_lessonRepCounter.store(17);

  EXPECT_TRUE(Doc().OnNewDocument());
  EXPECT_TRUE(Net().GetNeurons().empty());
  EXPECT_EQ(Net().GetHighestID(), 0);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_FALSE(Doc().m_fileEncrypted);
  EXPECT_EQ(Doc().ViewState().zoom, 30.0);
  EXPECT_TRUE(Doc().ViewState().centre);
  // The cursor was put at 10, 20 before; the new document reports the middle position 15000 /
  // 15000 again.
  EXPECT_EQ(Doc().OnUpdatePositionPane(), "Pos: 15000 / 15000");
  EXPECT_EQ(Doc().OnUpdateStepPane(), "Lesson Rep. No: 0");
  EXPECT_EQ(Doc().TeacherManager().GetTeacherCount(), 1u) << "the teacher file is read again";
}

TEST_F(DocumentTest, OpeningAFileThatFailsLeavesTheDocumentAsItWasAndReports) {
  CTestView view;
  AddNeuron("A", CPoint(1000, 1000));
  const std::string damaged = (m_folder / "net.kvn").string();
  {
    // The block ends the life of the file object before the document opens the same path.
    CFile file;
    ASSERT_TRUE(file.Open(damaged, CFile::modeCreate | CFile::modeWrite));
    const uint8_t bytes[] = {0x5A, 0xA5, 0xA5, 0x5A, 0x01, 0x00};
    file.Write(bytes, sizeof bytes);
    file.Close();
  }
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnOpenDocument(damaged));
  // The neuron added before must survive, so the failed read may not have emptied the net on the
  // way.
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "A");
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Error reading from File!\n\n" + damaged +
                                         "\n\nPossibly the file has been created by a newer "
                                         "version of Kelvanor.");

  // The second half opens a readable file on the same document, which shows that the failure did
  // not block later opening, and that path and folder follow the opened file.
  CNeuronNet good;
  CNetBuilder(good).Neuron(NT_HIDDEN, "read");
  const std::string goodPath = (m_folder / "good.kvn").string();
  ASSERT_EQ(WriteNetFile(goodPath, good, CGrid(), {}), ENetFileResult::ok);
  EXPECT_TRUE(Doc().OnOpenDocument(goodPath));
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons()[0]->m_name, "read");
  EXPECT_EQ(Doc().GetPathName(), goodPath);
  EXPECT_EQ(Doc().GetDocumentFolder(), m_folder.string());
}

TEST_F(DocumentTest, TheActiveNetIsTheDocumentsNetWhileNothingIsTaught) {
  // An empty relation is current, yet the document's net must be returned: choosing a relation is
  // not enough while no teaching runs. The relation is local, so it is taken off the document
  // before the test ends.
  CRelation relation;
  Doc().SetCurrentRelation(&relation);
  EXPECT_EQ(Doc().GetActiveNet(), Doc().GetNet());
  Doc().SetCurrentRelation(nullptr);
}

TEST_F(DocumentTest, ExchangingTheNetKeepsTheInstalledNetsErrors) {
  CNeuronNet *original = Doc().GetNet();
  // A neuron of the old net is selected first, because the selection list holds pointers into that
  // net and must not keep them after the exchange.
  AddNeuron("old", CPoint(1000, 1000))->m_selected = true;
  Doc().UpdateSelection();
  ASSERT_EQ(Doc().m_selectedNeurons.size(), 1u);

  // Allocated on the heap because ownership changes hands: the document owns it after the
  // exchange, and the test again after the exchange back.
  auto *other = new CNeuronNet;
  CNetBuilder builder(*other);
  CNeuron *in = builder.Neuron(NT_INPUT, "in");
  CNeuron *out = builder.Neuron(NT_OUTPUT, "out");
  builder.Link(in, out);
  // Both errors are set before the exchange. Installing a net analyses its structure, and these
  // values must come through that unchanged.
  other->SetNetError(0.25);
  other->SetTrainError(0.5);

  // A null net is refused and the installed one stays, so the document is not left without a net.
  EXPECT_EQ(ExchangeDocumentNet(nullptr), nullptr);
  EXPECT_EQ(Doc().GetNet(), original);

  // The return value is the net that was displaced, and the caller now owns it; dropping it would
  // leak the original.
  CNeuronNet *previous = ExchangeDocumentNet(other);
  EXPECT_EQ(previous, original);
  EXPECT_EQ(Doc().GetNet(), other);
  EXPECT_TRUE(other->IsStructureValid());
  EXPECT_EQ(other->GetNetError(), 0.25);
  EXPECT_EQ(other->GetTrainError(), 0.5);
  EXPECT_TRUE(Doc().m_selectedNeurons.empty()) << "the selection follows the installed net";
  EXPECT_EQ(Doc().OnUpdateNetErrorPane(), "Net Error:  0.25");

  // Back again: the document owns its net, the caller the other.
  EXPECT_EQ(ExchangeDocumentNet(previous), other);
  delete other;
}

TEST_F(DocumentTest, TheNetExchangeCommandSwapsTheDocumentsNetAndBack) {
  CNeuronNet *original = Doc().GetNet();
  AddNeuron("old", CPoint(1000, 1000));
  CNeuronNet stock;
  CNetBuilder(stock).Neuron(NT_INPUT, "from stock");
  stock.m_name = "stock";

  auto command = std::make_unique<CCmdExchangeNet>(Doc().GetCmdContext());
  // The source is a local net that the test goes on owning, so the command may not install this
  // object itself but has to work with a copy.
  command->SetSourceNet(&stock);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(Doc().GetNet()->m_name, "stock");
  // After Execute the command holds the displaced net. Undo hands this same object back, which is
  // why the pointer comparison with the original holds.
  EXPECT_EQ(command->GetHeldNet(), original);

  CCmdManager &manager = GetCmdManager();
  // The command was already executed by hand and is just put on the undo list here; from now on
  // the manager owns it and the local pointer is null.
  manager.AddCommand(std::move(command));
  ASSERT_EQ(manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Doc().GetNet(), original);
  ASSERT_EQ(manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(Doc().GetNet()->m_name, "stock");
  manager.Clear();
}

//===----------------------------------------------------------------------===//
// Runs: refusals and stopping
//===----------------------------------------------------------------------===//

/// A net of two inputs feeding one output, built into \p net.
void BuildSmallNet(CNeuronNet &net) {
  CNetBuilder builder(net);
  CNeuron *a = builder.Neuron(NT_INPUT, "a", CPoint(1000, 1000));
  CNeuron *b = builder.Neuron(NT_INPUT, "b", CPoint(1100, 1000));
  CNeuron *out = builder.Neuron(NT_OUTPUT, "out", CPoint(1050, 1200));
  builder.Link(a, out, 0.3);
  builder.Link(b, out, -0.2);
  // The net is built without document commands, so it is analysed here to be ready for a run.
  net.AnalyseStructure(nullptr, false);
}

/// Starts continuous thinking of the document's net.
void StartContinuousThinking(CKelvanorDoc &doc) {
  // The wait time and the run parameters are set before the start, so the run finds them in place.
  g_thinkWaitTime.store(1);
  SetThinkRunParameters(&doc, false, 0);
  // A failing ASSERT returns from this helper only, and the calling test would carry on after the
  // recorded failure.
  ASSERT_TRUE(doc.ThinkProcessor().StartThink(nullptr, false));
  // The run goes on in the background, so the helper waits until it is reported as running;
  // otherwise a test could ask for a refusal too early.
  ASSERT_TRUE(WaitFor([] { return IsThinkRunning(); }));
}

// One way of reporting a refusal: the script flag decides whether the text is expected in a box or
// in the abort log. The caption is not compared for a script.
struct SRefusalCase {
  const char *what;
  bool script;
  const char *text; ///< box text, or the script's text
  const char *caption;
};

class DocumentRefusalTest : public DocumentTest,
                            public ::testing::WithParamInterface<SRefusalCase> {};

TEST_P(DocumentRefusalTest, StartingARunWhileThinkingIsRefusedAndChangesNothing) {
  const SRefusalCase &c = GetParam();
  BuildSmallNet(Net());
  CTestView view;
  CAbortLog aborts;
  // Thinking starts before the script is marked as running, so both rows meet the same run and
  // differ just in who asks for the teacher.
  StartContinuousThinking(Doc());

  const size_t neurons = Net().GetNeurons().size();
  const int commands = GetCmdManager().GetCount();
  {
    // The marker is created for the script row alone and ends with the block. The other row queues
    // an answer, because its refusal opens a box.
    std::unique_ptr<CScriptRunning> script;
    if (c.script)
      script = std::make_unique<CScriptRunning>();
    else
      m_ui.QueueAnswer(IDOK);
    EXPECT_TRUE(Doc().RefuseTeachStart());
  }
  if (c.script) {
    EXPECT_TRUE(m_ui.GetBoxes().empty());
    ASSERT_EQ(aborts.m_aborts.size(), 1u);
    EXPECT_EQ(aborts.m_aborts[0].second, c.text);
  } else {
    ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
    EXPECT_EQ(m_ui.GetBoxes()[0].text, c.text);
    EXPECT_EQ(m_ui.GetBoxes()[0].caption, c.caption);
    EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  }
  // The same running think process does not stand in the way of a counted think start, so the
  // refusal depends on the kind of run requested.
  EXPECT_FALSE(Doc().RefuseThinkStart(CKelvanorDoc::EThinkStart::steps))
      << "only teaching refuses a counted think start";
  EXPECT_TRUE(IsThinkRunning()) << "the running think goes on";
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_EQ(GetCmdManager().GetCount(), commands);
  EXPECT_EQ(Net().GetNeurons().size(), neurons);
  EXPECT_FALSE(IsTeachRunning());

  // The run uses the document's net, so it is stopped before the fixture takes the document down.
  Doc().StopAllRuns();
  EXPECT_FALSE(IsThinkRunning());
}

// The field what becomes the ending of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    BoxOrScript, DocumentRefusalTest,
    ::testing::Values(
        SRefusalCase{"box", false,
                     "You must stop the current Think process before to start the teacher!",
                     "Error"},
        SRefusalCase{"script", true,
                     "Unable to start teacher because Think process already in progress!", ""}),
    [](const auto &param) { return std::string(param.param.what); });

TEST_F(DocumentTest, ThinkingOnALessonIsRefusedWhileThinkingRuns) {
  BuildSmallNet(Net());
  CTestView view;
  StartContinuousThinking(Doc());
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(Doc().RefuseThinkStart(CKelvanorDoc::EThinkStart::onLesson));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Think process is already in progress!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Think process error");
  Doc().StopAllRuns();
  // With the run stopped the same requests are granted. No answer is queued for them, as no box
  // should come up.
  EXPECT_FALSE(Doc().RefuseThinkStart(CKelvanorDoc::EThinkStart::onLesson));
  EXPECT_FALSE(Doc().RefuseTeachStart());
}

TEST_F(DocumentTest, StopAllRunsEndsThinkingWithoutAView) {
  BuildSmallNet(Net());
  StartContinuousThinking(Doc());
  // Without a view nobody acknowledges the steps of the run. The bound of five seconds catches a
  // stop that hangs for a while but does return in the end.
  const auto start = std::chrono::steady_clock::now();
  Doc().StopAllRuns();
  EXPECT_FALSE(IsThinkRunning());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(DocumentTest, StopAllRunsEndsThinkingWithAViewThatOnlyItPumps) {
  BuildSmallNet(Net());
  CTestView view;
  StartContinuousThinking(Doc());
  const uint64_t steps = Net().GetThinkStepCount();
  // The view is pumped on this thread inside the wait condition. Seeing more than two further
  // steps shows that the run really passes through several acknowledgements.
  EXPECT_TRUE(WaitFor([&] {
    view.Pump();
    return Net().GetThinkStepCount() > steps + 2;
  })) << "the think run waits for the view's acknowledgement of each step";
  // This thread no longer calls Pump, so StopAllRuns has to handle the view's messages itself
  // while it waits; a run held up by a missing acknowledgement could not end.
  Doc().StopAllRuns();
  EXPECT_FALSE(IsThinkRunning());
  EXPECT_GT(view.Count(WM_APP_UPDATE_VIEW), 0u);
}

TEST_F(DocumentTest, ClosingStopsTheRunsAndEmptiesTheDocument) {
  BuildSmallNet(Net());
  StartContinuousThinking(Doc());
  // Closing has to end the run before it empties the net, because the run is still working on
  // those neurons.
  Doc().OnCloseDocument();
  EXPECT_FALSE(IsThinkRunning());
  EXPECT_TRUE(Net().GetNeurons().empty());
}

} // namespace
