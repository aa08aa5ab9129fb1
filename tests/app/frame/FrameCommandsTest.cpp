// The main window's commands run as a user runs them, through the wired
// frame's routing with the channel delivered to the frame: files (New, Open,
// closing with a modified net), runs (Stop Teacher, Start/Stop Thinking,
// Teach Step, pre-training of the relation chosen in the relation box), the
// analysis report, refusals in the status bar, the fresh net whose teaching
// asks for randomisation, and the menus' keys and the tool bars' icons.

#include "app/canvas/KelvanorView.h"
#include "support/HangBound.h"
#include "app/common/CommandIds.h"
#include "app/common/Hints.h"
#include "app/frame/CommandsNotBuilt.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/FrameRules.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "qtcommon/MessagePump.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/frame/Profile.h"
#include "core/Encryption.h"
#include "core/Group.h"
#include "core/Relation.h"
#include "document/RunControlSupport.h"
#include "document/display/StatusTexts.h"
#include "document/io/NetClipboard.h"
#include "document/undo/CmdManager.h"
#include "tests/app/AppTestSupport.h"
#include "training/RelationNets.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

namespace {

using doctest::FillXorLesson;
using doctest::RunControlTest;
using doctest::TakeValues;

/// The XOR problem with the program's main window wired to the document, the
/// channel delivered to the window (so the document has a view).
class FrameCommandsTest : public RunControlTest {
protected:
  FrameCommandsTest() {
    m_frame = std::make_unique<CMainFrame>(Doc());
    m_wiring = WireMainFrame(*m_frame, Doc(), m_folders.app);
    m_pump = std::make_unique<CMessagePump>(Doc().GetChannel(),
                                            [this](SAppMessage &message) { m_frame->HandleMessage(message); });
    // Runs that do not look at the hints see them switched off.
    Doc().SetHintHandler([](int) { return kHintSuppressed; });
  }
  ~FrameCommandsTest() override {
    Doc().StopAllRuns();
    Doc().CompleteFinishedRuns();
    m_pump.reset();
    m_wiring.reset();
    m_frame.reset();
  }

  bool Run(int id) { return m_frame->RunCommand(id); }
  using RunControlTest::Select;
  void Select(std::initializer_list<CGraphObj *> elements) { Doc().SetSelection(CGraphObjList(elements)); }
  bool Enabled(int id) { return m_frame->Router().Update(id).enabled; }
  void Settle() {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  /// Waits until \p condition holds (or a hang is certain), handling the
  /// channel.
  template <class Condition> bool WaitFor(Condition condition) {
    return QTest::qWaitFor(condition, kHangBoundMs);
  }
  /// The boxes shown so far whose caption is \p caption.
  int BoxesCaptioned(const std::string &caption) {
    int count = 0;
    for (const auto &box : m_ui.GetBoxes())
      count += box.caption == caption;
    return count;
  }

  SAppFolders m_folders;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<CMainFrameWiring> m_wiring;
  std::unique_ptr<CMessagePump> m_pump;
};

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

struct SNewCase {
  int answer;
  bool cleared;
};

class FrameNewTest : public FrameCommandsTest, public ::testing::WithParamInterface<SNewCase> {};

TEST_P(FrameNewTest, NewAfterEditsAsksAndClearsOnlyWhenAllowed) {
  SetUpXor(0.01);
  Doc().SetModifiedFlag();
  m_ui.QueueAnswer(GetParam().answer);
  Run(cmd::kFileNew);
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to Untitled?");
  EXPECT_EQ(m_ui.GetBoxes()[0].type & 0xF, unsigned(MB_YESNOCANCEL));
  EXPECT_EQ(Net().GetNeurons().empty(), GetParam().cleared);
  EXPECT_EQ(Doc().IsModified(), !GetParam().cleared);
}

INSTANTIATE_TEST_SUITE_P(Answers, FrameNewTest,
                         ::testing::Values(SNewCase{IDNO, true}, SNewCase{IDCANCEL, false}));

TEST_F(FrameCommandsTest, OpenLoadsASavedNetTitlesItAndListsItFirst) {
  SetUpXor(0.01);
  const std::string path = (m_folder / "xor.kvn").string();
  ASSERT_TRUE(Doc().OnSaveDocument(path));
  const size_t neurons = Net().GetNeurons().size();
  Run(cmd::kFileNew);
  ASSERT_TRUE(Net().GetNeurons().empty());
  m_ui.QueueFile(path);
  Run(cmd::kFileOpen);
  EXPECT_EQ(Net().GetNeurons().size(), neurons);
  EXPECT_TRUE(m_frame->windowTitle().startsWith("xor.kvn")) << m_frame->windowTitle().toStdString();
  ASSERT_FALSE(LoadRecentFiles().empty());
  EXPECT_EQ(LoadRecentFiles().front(), path);
  // The chooser started in the net folder, which is now the file's.
  ASSERT_FALSE(m_ui.GetQuestions().empty());
  EXPECT_EQ(Doc().m_netFolder, m_folder.string());
}

TEST_F(FrameCommandsTest, ARecentFileThatNamesNoFileSaysWhyAndLeavesTheList) {
  SetUpXor(0.01);
  Doc().SetModifiedFlag();
  const std::string kept = (m_folder / "kept.kvn").string();
  ASSERT_TRUE(Doc().OnSaveDocument(kept));
  Doc().SetModifiedFlag();
  // A file that is gone, and a link to itself (a loop of links names no
  // file either).
  const std::string loop = (m_folder / "loop.kvn").string();
  std::filesystem::create_symlink("loop.kvn", loop);
  struct SCase {
    std::string path;
    const char *reason;
  };
  const SCase cases[] = {{(m_folder / "gone.kvn").string(), "No such file"},
                         {loop, "Too many levels of symbolic links"}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.path);
    AddToRecentFiles(kept);
    AddToRecentFiles(c.path);
    const size_t boxes = m_ui.GetBoxes().size();
    m_ui.QueueAnswer(IDOK);
    EXPECT_FALSE(m_frame->OpenNetFile(c.path));
    ASSERT_EQ(m_ui.GetBoxes().size(), boxes + 1) << "the open net is not asked about first";
    const std::string text = m_ui.GetBoxes().back().text;
    EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    EXPECT_NE(text.find(c.path), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    const std::vector<std::string> recent = LoadRecentFiles();
    EXPECT_EQ(std::count(recent.begin(), recent.end(), c.path), 0) << "the file left the list";
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front(), kept);
    EXPECT_TRUE(Doc().IsModified()) << "the net stays as it was";
  }
}

TEST_F(FrameCommandsTest, AnUnreadableNetFileSaysWhyWhenOpenedDirectly) {
  const std::string gone = (m_folder / "nowhere" / "x.kvn").string();
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(Doc().OnOpenDocument(gone));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to open net file " + gone + ":\nNo such file or directory");
}

TEST_F(FrameCommandsTest, TheTitleMarksAModifiedNet) {
  m_frame->UpdateFromDocument();
  EXPECT_EQ(m_frame->windowTitle(), "Untitled[*] - Kelvanor");
  EXPECT_FALSE(m_frame->isWindowModified());
  Doc().SetModifiedFlag();
  m_frame->UpdateFromDocument();
  EXPECT_TRUE(m_frame->isWindowModified());
  m_ui.QueueFile((m_folder / "marked.kvn").string());
  Run(cmd::kFileSaveAs);
  EXPECT_FALSE(m_frame->isWindowModified());
  EXPECT_EQ(m_frame->windowTitle(), "marked.kvn[*] - Kelvanor");
}

TEST_F(FrameCommandsTest, SaveAsRetitlesAndListsTheNewName) {
  SetUpXor(0.01);
  const std::string path = (m_folder / "renamed.kvn").string();
  m_ui.QueueFile(path);
  Run(cmd::kFileSaveAs);
  EXPECT_EQ(Doc().GetPathName(), path);
  EXPECT_TRUE(m_frame->windowTitle().startsWith("renamed.kvn"));
  EXPECT_EQ(LoadRecentFiles().front(), path);
  // Every net chooser starts in the folder chosen last: Add Net's too.
  m_ui.QueueFile(std::nullopt);
  Doc().OnAddNetToCurrent();
  ASSERT_EQ(m_ui.GetQuestions().size(), 2u);
  EXPECT_EQ(m_ui.GetQuestions()[1].initialFolder, m_folder.string());
}

TEST_F(FrameCommandsTest, ClosingAModifiedNetAsksAndCancelKeepsTheWindow) {
  SetUpXor(0.01);
  Doc().SetModifiedFlag();
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  m_ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(m_frame->close());
  EXPECT_TRUE(m_frame->isVisible());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to Untitled?");
  EXPECT_EQ(m_ui.GetBoxes()[0].type & 0xF, unsigned(MB_YESNOCANCEL)) << "Yes saves, No discards";
  // "Yes" saves under a chosen name before the window goes.
  const std::string path = (m_folder / "kept.kvn").string();
  m_ui.QueueAnswer(IDYES);
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(IDNO); // the XOR lesson, filled in, is not kept
  EXPECT_TRUE(m_frame->close());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Save changes to lesson 1 (New Lesson)?");
  EXPECT_FALSE(Doc().IsModified());
}

//===----------------------------------------------------------------------===//
// Runs and reports
//===----------------------------------------------------------------------===//

TEST_F(FrameCommandsTest, StopTeacherEndsTheRunWithItsResult) {
  doctest::CSerialTeaching serial;
  SetUpXor(0.0); // never reached: the run goes on until stopped
  EXPECT_FALSE(Enabled(cmd::kStopTeacher));
  ASSERT_TRUE(Run(cmd::kStartTeacher));
  ASSERT_TRUE(CKelvanorDoc::IsTeaching());
  EXPECT_TRUE(m_frame->Router().Update(cmd::kStartTeacher).checked.value_or(false));
  ASSERT_TRUE(WaitFor([] { return g_lessonRepCounter.load() > 2; }));
  ASSERT_TRUE(Run(cmd::kStopTeacher));
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsTeaching(); }));
  Settle();
  EXPECT_EQ(Doc().m_lastTeachResult, TR_OK) << "a stop ends the run as done, not aborted";
  EXPECT_EQ(BoxesCaptioned("Teacher aborted!"), 0);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoTeach);
  EXPECT_GT(Net().GetNetError(), 0.0) << "the run's net error stands";
  // A second stop has nothing to stop and says so.
  EXPECT_FALSE(Run(cmd::kStopTeacher));
  EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(),
            "\"Stop Teacher (Auto)\" cannot run now: no teach run is in progress.");
}

/// The scripted summand as a function that never returns: a call runs
/// until a stop's grace (a second) is over, and then fails, as an aborted
/// call does. So that a test never hangs, a call also ends after a minute.
class CStuckSummandPort final : public IScriptedElementsPort {
public:
  static constexpr auto kGrace = std::chrono::seconds(1);
  static constexpr auto kBound = std::chrono::minutes(1);

  bool IsEnabled() const override { return true; }
  bool HasSummandFunction() const override { return true; }
  bool HasNetErrorFunction() const override { return false; }
  bool CallSummand(double, double, uint32_t, double &) override {
    m_running.store(++m_calls);
    const auto bound = std::chrono::steady_clock::now() + kBound;
    while (!IsStopDue() && std::chrono::steady_clock::now() < bound)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_running.store(0);
    m_boundReached.store(!IsStopDue());
    return false;
  }
  bool CallNetError(double, uint32_t, double &) override { return false; }
  void StopRunningCalls() override {
    if (!m_stopping.exchange(true))
      m_stopAt.store(std::chrono::steady_clock::now() + kGrace);
  }
  void ResumeCalls() override { m_stopping.store(false); }
  uint64_t GetRunningCall() const override { return m_running.load(); }

  /// Whether a call ended by the bound, not by a stop.
  bool BoundReached() const { return m_boundReached.load(); }

private:
  bool IsStopDue() const {
    return m_stopping.load() && std::chrono::steady_clock::now() >= m_stopAt.load();
  }

  std::atomic<bool> m_stopping{false};
  std::atomic<std::chrono::steady_clock::time_point> m_stopAt{};
  uint64_t m_calls = 0;
  std::atomic<uint64_t> m_running{0};
  std::atomic<bool> m_boundReached{false};
};

TEST_F(FrameCommandsTest, AStuckScriptedSummandHoldsNeitherThePaintNorTheTeachMenuNorStop) {
  doctest::CSerialTeaching serial;
  SetUpXor(0.0);
  CStuckSummandPort port;
  SetScriptedElementsPort(&port);
  GetNetErrorFunction().m_summandKind.store(PATT_SUM_USR);
  struct SRestore {
    ~SRestore() {
      GetNetErrorFunction().ResetToDefaults();
      SetScriptedElementsPort(nullptr);
    }
  } restore;
  CKelvanorView *view = m_wiring->View();
  view->resize(800, 600);
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  ASSERT_TRUE(Run(cmd::kStartTeacher));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (port.GetRunningCall() == 0 && std::chrono::steady_clock::now() < deadline)
    QTest::qWait(1);
  ASSERT_NE(port.GetRunningCall(), 0u) << "the run is not in the summand";

  // The window paints from what it can take; the Teach menu shows.
  const auto painting = std::chrono::steady_clock::now();
  view->repaint();
  m_frame->repaint();
  QMenu *teach = nullptr;
  for (QAction *action : m_frame->menuBar()->actions())
    if (action->menu() && action->text().contains("Teach"))
      teach = action->menu();
  ASSERT_NE(teach, nullptr);
  Q_EMIT teach->aboutToShow();
  EXPECT_TRUE(Enabled(cmd::kStopTeacher));
  Settle();
  const auto painted = std::chrono::steady_clock::now() - painting;
  EXPECT_FALSE(port.BoundReached()) << "the window waited for the summand";
  EXPECT_NE(port.GetRunningCall(), 0u) << "the summand still runs";

  // Stop Teacher ends the run after the stop's grace, as a stop.
  ASSERT_TRUE(Run(cmd::kStopTeacher));
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsTeaching(); }));
  Settle();
  EXPECT_FALSE(port.BoundReached()) << "the stop did not end the summand";
  EXPECT_EQ(Doc().m_lastTeachResult, TR_OK);
  EXPECT_EQ(BoxesCaptioned("Teacher Error"), 0);
  EXPECT_LT(painted, std::chrono::seconds(30)) << "the window waited for the summand";
}

TEST_F(FrameCommandsTest, StartAndStopThinkingRunAndEndAThinkRun) {
  SetUpXor(0.01);
  g_updateViewDuringThink.store(false);
  ASSERT_TRUE(Run(cmd::kStartThinking));
  ASSERT_TRUE(WaitFor([] { return CKelvanorDoc::IsThinking(); }));
  EXPECT_TRUE(m_frame->Router().Update(cmd::kStartThinking).checked.value_or(false));
  EXPECT_FALSE(Enabled(cmd::kStartThinking));
  ASSERT_TRUE(WaitFor([this] { return Net().GetThinkStepCount() > 2; }));
  ASSERT_TRUE(Run(cmd::kStopThinking));
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsThinking(); }));
  ASSERT_TRUE(WaitFor([this] { return GetCmdManager().GetUndoName() == kUndoContinuousThink; }));
  EXPECT_GT(Net().GetThinkStepCount(), 0u);
  EXPECT_FALSE(Enabled(cmd::kStopThinking));
}

TEST_F(FrameCommandsTest, StopThinkingReturnsBeforeTheRunHasEnded) {
  // The run's end (closing its undo record) takes a second or more on a big
  // net; the window's thread does not wait for it. Here a thread holds the
  // run between two steps until the stop command has returned, or for 3 s.
  SetUpXor(0.01);
  g_updateViewDuringThink.store(false);
  ASSERT_TRUE(Run(cmd::kStartThinking));
  ASSERT_TRUE(WaitFor([this] { return Net().GetThinkStepCount() > 2; }));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    CRunStepHold hold;
    held.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!release.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held.load())
    std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  const bool ran = Run(cmd::kStopThinking);
  const auto took = std::chrono::steady_clock::now() - start;
  const bool stillRunning = CKelvanorDoc::IsThinking();
  release.store(true);
  holder.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(took, std::chrono::seconds(1)) << "the command waited for the run's end";
  EXPECT_TRUE(stillRunning);
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsThinking(); }));
  ASSERT_TRUE(WaitFor([this] { return GetCmdManager().GetUndoName() == kUndoContinuousThink; }));
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
  EXPECT_FALSE(Enabled(cmd::kStopThinking));
}

TEST_F(FrameCommandsTest, AnalyseNetShowsTheReport) {
  SetUpXor(0.01);
  m_ui.QueueAnswer(IDOK);
  ASSERT_TRUE(Run(cmd::kAnalyseNet));
  ASSERT_EQ(BoxesCaptioned("Net Analysis Result"), 1);
  EXPECT_NE(m_ui.GetBoxes().back().text.find("5"), std::string::npos);
}

TEST_F(FrameCommandsTest, TeachStepChangesTheWeightsByOneStep) {
  doctest::CSerialTeaching serial;
  SetUpXor(0.0);
  const doctest::SNetValues before = TakeValues(Net());
  g_lessonRepCounter.store(0);
  ASSERT_TRUE(Run(cmd::kTeachStep));
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsTeaching(); }));
  Settle();
  EXPECT_EQ(g_lessonRepCounter.load(), 1) << "one pass over the lesson";
  EXPECT_NE(TakeValues(Net()), before);
  Run(cmd::kEditUndo);
  EXPECT_EQ(TakeValues(Net()), before) << "the step is one undo";
}

TEST_F(FrameCommandsTest, TheRelationBoxListsARelationAndPreTrainingTeachesItsSubNet) {
  doctest::CSerialTeaching serial;
  CRelationTeachNet source;
  Net().CopyFrom(source.m_net, true);
  Net().AnalyseStructure(nullptr, false);
  ASSERT_TRUE(Doc().LessonEditor().LoadLesson(&source.m_document, 1));
  Select(std::make_unique<CRPropTeacher>());
  Doc().UpdateSelection();
  QComboBox *box = m_frame->RelationCombo();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), "Full Net");
  Settle();
  EXPECT_TRUE(box->isEnabled());
  EXPECT_FALSE(Enabled(cmd::kPreTrainingTeachStep)) << "no relation chosen yet";
  // The user chooses the relation in the box.
  box->setCurrentIndex(1);
  Q_EMIT box->activated(1);
  ASSERT_NE(Doc().GetCurrentRelation(), nullptr);
  CNeuron *side = nullptr;
  for (CNeuron *neuron : Net().GetNeurons())
    if (neuron->m_name == "s0")
      side = neuron;
  ASSERT_NE(side, nullptr);
  const CLink *outside = side->m_inputLinks[0];
  const double outsideWeight = outside->GetEffectiveWeight();
  const doctest::SNetValues before = TakeValues(Net());
  ASSERT_TRUE(Run(cmd::kPreTrainingTeachStep));
  ASSERT_TRUE(WaitFor([] { return !CKelvanorDoc::IsTeaching(); }));
  Settle();
  EXPECT_EQ(Doc().m_lastTeachResult, TR_OK);
  EXPECT_FALSE(Doc().TeacherManager().m_fullNet);
  EXPECT_NE(TakeValues(Net()), before) << "the sub-net learnt";
  EXPECT_EQ(outside->GetEffectiveWeight(), outsideWeight) << "outside the sub-net nothing changed";
  // "Full Net" again: pre-training has no relation to teach.
  box->setCurrentIndex(0);
  Q_EMIT box->activated(0);
  EXPECT_EQ(Doc().GetCurrentRelation(), nullptr);
  EXPECT_FALSE(Enabled(cmd::kPreTrainingTeachStep));
}

//===----------------------------------------------------------------------===//
// A fresh net drawn and taught
//===----------------------------------------------------------------------===//

TEST_F(FrameCommandsTest, AFreshNetAsksForRandomisationAndThenLearnsXor) {
  doctest::CSerialTeaching serial;
  // Five neurons placed with the mouse, two input and one output neuron,
  // then every layer joined to the next: a 2-2-1 net whose weights are all
  // the default 0.5, which cannot learn XOR.
  CKelvanorView *view = m_wiring->View();
  view->resize(800, 600);
  view->SetPosition({37.5, {15000, 15000}, true});
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  ASSERT_TRUE(Run(cmd::kNewNeurons));
  const std::vector<QPoint> places = {{300, 150}, {500, 150}, {300, 300}, {500, 300}, {400, 450}};
  for (const QPoint &at : places) {
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  }
  ASSERT_TRUE(Run(cmd::kStandardSelectionMode));
  ASSERT_EQ(Net().GetNeurons().size(), 5u);
  std::vector<CNeuron *> neurons = Net().GetNeurons();
  std::sort(neurons.begin(), neurons.end(), [](CNeuron *a, CNeuron *b) {
    return a->GetPosition().y != b->GetPosition().y ? a->GetPosition().y < b->GetPosition().y
                                                    : a->GetPosition().x < b->GetPosition().x;
  });
  // As the neuron page sets them: two inputs that keep no state, one output.
  for (int i : {0, 1}) {
    neurons[size_t(i)]->m_neuronType = NT_INPUT;
    neurons[size_t(i)]->m_actSustain = 1.0;
    neurons[size_t(i)]->m_name = "in" + std::to_string(i);
  }
  neurons[4]->m_neuronType = NT_OUTPUT;
  neurons[4]->m_name = "out0";
  Net().ResetStructure(false, true);
  m_ui.QueueAnswer(IDOK); // "Added 6 links."
  ASSERT_TRUE(Run(cmd::kInterconnectLayersDown));
  ASSERT_EQ(Net().GetLinks().size(), 6u);
  for (const CLink *link : Net().GetLinks())
    ASSERT_EQ(link->GetEffectiveWeight(), 0.5);
  ASSERT_TRUE(Net().IsRandomizeRequested());

  FillXorLesson(Lesson());
  CRPropTeacher &teacher = Select(std::make_unique<CRPropTeacher>());
  teacher.m_targetNetError = 0.02;
  // A start from which RPROP reaches the target (from others a 2-2-1 net
  // stays in the local minimum of one wrong pattern).
  SetUniformRandomSeeds(5, 4);
  g_updateViewDuringTeach.store(false);
  // The real hints: "Randomization Request" comes up and is answered Yes.
  m_wiring.reset();
  m_wiring = WireMainFrame(*m_frame, Doc(), m_folders.app);
  ResetDontShowAgainFlags();
  std::string hintCaption;
  AnswerNextDialog([&hintCaption](QWidget *dialog) {
    hintCaption = dialog->windowTitle().toStdString();
    if (auto *yes = dialog->findChild<QAbstractButton *>("ok"))
      yes->click();
  });
  m_ui.QueueAnswer(IDOK); // "The target net error has been reached!"
  ASSERT_TRUE(Run(cmd::kStartTeacher));
  EXPECT_EQ(hintCaption, "Randomization Request");
  ASSERT_TRUE(Doc().WaitForRuns(10000));
  Settle();
  EXPECT_EQ(Doc().m_lastTeachResult, TR_TARGET_NET_ERROR_REACHED);
  EXPECT_EQ(BoxesCaptioned("Teacher terminated successfully!"), 1);
  EXPECT_LE(Net().GetNetError(), 0.02);
  EXPECT_FALSE(Net().IsRandomizeRequested());
}

//===----------------------------------------------------------------------===//
// Clipboard, quick activation, keys and icons
//===----------------------------------------------------------------------===//

TEST_F(FrameCommandsTest, CopiedElementsReachTheSystemClipboardAndPasteFromThere) {
  SetUpXor(0.01);
  Select({Net().GetNeurons()[0], Net().GetNeurons()[1]});
  ASSERT_TRUE(Run(cmd::kEditCopy));
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasFormat(kNetElementsMimeType));
  const QByteArray bytes = data->data(kNetElementsMimeType);
  // Another Kelvanor put these bytes there: this one pastes them.
  Run(cmd::kFileNew);
  Doc().SetModifiedFlag(false);
  auto *foreign = new QMimeData;
  foreign->setData(kNetElementsMimeType, bytes);
  QGuiApplication::clipboard()->setMimeData(foreign);
  Settle();
  ASSERT_TRUE(Enabled(cmd::kEditPaste));
  ASSERT_TRUE(Run(cmd::kEditPaste));
  EXPECT_EQ(Net().GetNeurons().size(), 2u);
}

TEST_F(FrameCommandsTest, CutCopiesThenDeletesAsOneUndo) {
  SetUpXor(0.01);
  CNeuron *first = Net().GetNeurons()[0];
  Select({first});
  const size_t count = Net().GetNeurons().size();
  ASSERT_TRUE(Run(cmd::kEditCut));
  EXPECT_EQ(Net().GetNeurons().size(), count - 1);
  EXPECT_EQ(Doc().GetElementClipboard().GetNeurons().size(), 1u);
  Run(cmd::kEditUndo);
  EXPECT_EQ(Net().GetNeurons().size(), count);
}

TEST_F(FrameCommandsTest, KeysZeroToThreeSetTheQuickActivationAsOneStep) {
  SetUpXor(0.01);
  CNeuron *output = Net().GetNeurons().back();
  output->m_useNormalization = true;
  output->m_normRangeLow = 0.0;
  output->m_normRangeHigh = 10.0;
  Select({output});
  CKelvanorView *view = m_wiring->View();
  QTest::keyClick(view, Qt::Key_1);
  EXPECT_DOUBLE_EQ(output->m_act, output->NormalizeValue(1.0)) << "the normalised value";
  EXPECT_EQ(GetCmdManager().GetUndoName(), kUndoSetActivation);
  // The Edit menu names what Undo takes back.
  Q_EMIT m_frame->menuBar()->actions()[1]->menu()->aboutToShow();
  EXPECT_EQ(m_frame->Action(cmd::kEditUndo)->text().toStdString(), "&Undo: Set Activation");
}

TEST_F(FrameCommandsTest, MenusShowTheActionsShortcutsNotTypedHints) {
  EXPECT_EQ(m_frame->Action(cmd::kEditDelete)->shortcut(), QKeySequence(QKeySequence::Delete));
  EXPECT_EQ(m_frame->Action(cmd::kFileNew)->shortcut(), QKeySequence(QKeySequence::New));
  EXPECT_EQ(m_frame->Action(cmd::kEditRedo)->shortcut(), QKeySequence("Ctrl+Y"));
  EXPECT_EQ(m_frame->Action(cmd::kEditDelete)->text(), "&Delete");
  // No key belongs to two commands.
  std::set<int> keys;
  for (int id : cmd::kAllCommands)
    for (const QKeySequence &key : m_frame->Action(id)->shortcuts())
      EXPECT_TRUE(keys.insert(key[0].toCombined()).second) << id << " " << key.toString().toStdString();
}

TEST_F(FrameCommandsTest, EveryToolBarButtonHasAnIconOfItsOwn) {
  std::vector<QImage> faces;
  for (int index = 0; index < kToolbarCount; ++index) {
    for (QAction *action : m_frame->Toolbar(index)->actions()) {
      // The combo boxes are no buttons.
      if (action->isSeparator() || !action->data().isValid() || qobject_cast<QWidgetAction *>(action))
        continue;
      const int id = action->data().toInt();
      ASSERT_FALSE(action->icon().isNull()) << id;
      const QImage face = action->icon().pixmap(23, 23).toImage();
      ASSERT_FALSE(face.isNull()) << id;
      for (size_t other = 0; other < faces.size(); ++other)
        EXPECT_NE(face, faces[other]) << id << " looks like another button";
      faces.push_back(face);
      EXPECT_FALSE(action->toolTip().isEmpty()) << id;
    }
  }
  EXPECT_GT(faces.size(), 60u);
}

TEST_F(FrameCommandsTest, KeysWithoutAMenuItemAndSpeedKeysSayWhatAndWhy) {
  // An empty net: nothing to cut or copy; the think speed at its maximum.
  g_thinkWaitTime.store(0);
  struct SCase {
    int id;
    const char *status;
  };
  const SCase cases[] = {
      {cmd::kEditCut, "\"Cut\" cannot run now: it does not apply to the current net and selection."},
      {cmd::kAltC,
       "\"Copy to Net Clipboard\" cannot run now: it does not apply to the current net and selection."},
      {cmd::kIncreaseSimulationSpeed,
       "\"Increase Simulation Speed\" cannot run now: the simulation speed is already at its "
       "maximum."},
  };
  for (const SCase &c : cases) {
    EXPECT_FALSE(Run(c.id)) << c.id;
    EXPECT_EQ(m_frame->statusBar()->currentMessage().toStdString(), c.status);
  }
}

TEST_F(FrameCommandsTest, ARefusalGoesOnceALaterCommandRuns) {
  auto message = [this] { return m_frame->statusBar()->currentMessage().toStdString(); };
  auto refused = [&] { return message().find("cannot run now") != std::string::npos; };
  // No default password: there is none to remove.
  CEncryption::GetInstance()->RemoveDefaultPassword();
  EXPECT_FALSE(Run(cmd::kRemoveDefaultPassword));
  ASSERT_TRUE(refused()) << message();
  // A command that runs and says nothing takes the refusal away.
  ASSERT_TRUE(Run(cmd::kShowGrid));
  EXPECT_EQ(message(), "");
  ASSERT_TRUE(Run(cmd::kShowGrid));
  // One that says what it did shows that.
  EXPECT_FALSE(Run(cmd::kRemoveDefaultPassword));
  ASSERT_TRUE(refused());
  CEncryption::GetInstance()->SetDefaultPassword("secret");
  ASSERT_TRUE(Run(cmd::kRemoveDefaultPassword));
  EXPECT_EQ(message(), "Default password removed.");
}

TEST_F(FrameCommandsTest, ResetThinkStepCounterOnlyWhileItCounts) {
  SetUpXor(0.01);
  Net().ResetThinkStepCount();
  EXPECT_FALSE(Enabled(cmd::kResetThinkStepCounter));
  ASSERT_TRUE(Run(cmd::kThinkStep));
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  Settle();
  ASSERT_NE(Net().GetThinkStepCount(), 0u);
  EXPECT_TRUE(Enabled(cmd::kResetThinkStepCounter));
  ASSERT_TRUE(Run(cmd::kResetThinkStepCounter));
  EXPECT_FALSE(Enabled(cmd::kResetThinkStepCounter));
}

TEST(FrameRulesTest, RefusalsNameTheirReason) {
  EXPECT_EQ(RefusalText("Paste", "", true, false, false),
            "\"Paste\" cannot run now: a teach run is in progress.");
  EXPECT_EQ(RefusalText("Paste", "", false, true, false),
            "\"Paste\" cannot run now: a think run is in progress.");
  EXPECT_EQ(RefusalText("Paste", "", false, false, true), "\"Paste\" cannot run now: a script is running.");
  EXPECT_EQ(RefusalText("Paste", "the clipboard is empty", true, false, false),
            "\"Paste\" cannot run now: the clipboard is empty.");
}

TEST(FrameRulesTest, PanesCycleOverTheUsableOnes) {
  const std::vector<bool> usable = {true, false, true, true};
  EXPECT_EQ(NextPaneIndex(usable, -1, 1), 0);
  EXPECT_EQ(NextPaneIndex(usable, 0, 1), 2);
  EXPECT_EQ(NextPaneIndex(usable, 3, 1), 0);
  EXPECT_EQ(NextPaneIndex(usable, 0, -1), 3);
  EXPECT_EQ(NextPaneIndex(usable, -1, -1), 3);
  EXPECT_EQ(NextPaneIndex({false, false}, 0, 1), -1);
}

} // namespace
