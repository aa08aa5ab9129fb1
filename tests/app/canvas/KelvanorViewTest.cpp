//===- KelvanorViewTest.cpp - The net canvas view on the real widget ------===//

#include "app/canvas/KelvanorView.h"
#include "support/HangBound.h"

#include "app/common/AppSettings.h"
#include "qtcommon/MessagePump.h"
#include "app/canvas/QtDrawContext.h"
#include "app/canvas/ViewCoordinates.h"
#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdContext.h"
#include "document/undo/CmdManager.h"
#include "document/DocTestSupport.h"
#include "document/KelvanorDoc.h"
#include "document/display/ErrorViewerWindows.h"
#include "document/display/NetErrorGraph.h"
#include "platform/AppMessages.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "training/TeachRunState.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <unistd.h>

namespace {

using namespace viewcmd;

/// A document with its teacher files in a temporary folder, a shown view of
/// 800 x 600 pixels on which one pixel is one canvas unit (zoom 37.5,
/// centred: the client point (x, y) is the canvas point (14600 + x,
/// 14700 + y)), and the view as the receiver of the default channel.
class KelvanorViewTest : public doctest::DocumentTest {
protected:
  KelvanorViewTest() {
    g_gridDefaults = SGridDefaults();
    m_view = std::make_unique<CKelvanorView>(*m_doc);
    m_pump = std::make_unique<CMessagePump>(CMessageChannel::Default(), [this](SAppMessage &m) {
      if (m.id == WM_APP_UPDATE_VIEW)
        ++m_updates;
      if (m.id == WM_APP_THINK_DONE)
        ++m_thinkDone;
      m_view->HandleMessage(m);
    });
    m_view->resize(800, 600);
    m_view->SetPosition({37.5, {15000, 15000}, true});
    m_view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
  }
  ~KelvanorViewTest() override {
    m_doc->StopAllRuns();
    m_pump.reset();
    m_view.reset();
    m_doc.reset();
    GetCmdManager().Clear();
  }

  static QPoint Client(CPoint canvas) { return QPoint(canvas.x - 14600, canvas.y - 14700); }

  /// Delivers messages and repaints until \p done holds or \p seconds have
  /// passed (a hang); whether \p done holds.
  static bool PumpUntil(const std::function<bool()> &done, int seconds = kHangBoundSeconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < until)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  /// Delivers the messages posted so far and the repaints they ask for.
  void Settle() {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), m_view->mapToGlobal(QPointF(at)), button, buttons,
                      modifiers);
    QCoreApplication::sendEvent(m_view.get(), &event);
  }
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(QEvent::MouseButtonPress, at, button, button, modifiers);
    Settle();
  }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    Settle();
  }
  void Move(QPoint at, Qt::MouseButtons held = Qt::NoButton,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Send(QEvent::MouseMove, at, Qt::NoButton, held, modifiers);
    Settle();
  }
  void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Press(at, Qt::LeftButton, modifiers);
    Release(at, Qt::LeftButton, modifiers);
  }

  std::unique_ptr<CKelvanorView> m_view;
  std::unique_ptr<CMessagePump> m_pump;
  int m_updates = 0;
  int m_thinkDone = 0;
};

TEST_F(KelvanorViewTest, TheTestMappingIsOnePixelPerUnit) {
  EXPECT_EQ(m_view->ClientToCanvas(QPoint(0, 0)), CPoint(14600, 14700));
  EXPECT_EQ(m_view->ClientToCanvas(QPoint(400, 300)), CPoint(15000, 15000));
  EXPECT_EQ(m_view->CanvasToClient(CPoint(15100, 15000)), QPoint(500, 300));
}

TEST_F(KelvanorViewTest, AModeOneClickRecordsInsertNeuron) {
  ASSERT_TRUE(m_view->OnCommand(kAddSingleNeurons));
  EXPECT_EQ(m_view->Mode(), kModePlaceNeurons);
  EXPECT_TRUE(m_view->IsCommandChecked(kAddSingleNeurons));
  Move(QPoint(410, 250));
  ASSERT_NE(m_doc->GetFloatingNeuron(), nullptr);
  EXPECT_EQ(m_doc->GetFloatingNeuron()->GetPosition(), CPoint(15000, 14940))
      << "the floating neuron follows the snapped point";
  Click(QPoint(410, 250));
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons().front()->GetPosition(), CPoint(15000, 14940));
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Insert Neuron");
  EXPECT_EQ(m_doc->GetFloatingNeuron(), nullptr);
  Move(QPoint(530, 300));
  EXPECT_NE(m_doc->GetFloatingNeuron(), nullptr) << "the next move brings a new floating neuron";
  QTest::keyClick(m_view.get(), Qt::Key_Escape);
  EXPECT_EQ(m_view->Mode(), kModeStandard);
  EXPECT_EQ(m_doc->GetFloatingNeuron(), nullptr);
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
}

TEST_F(KelvanorViewTest, OutputAnchorThenInputAnchorRecordsConnect) {
  CNeuron *a = AddNeuron("A", {14800, 14800});
  CNeuron *b = AddNeuron("B", {15200, 15200});
  Net().AnalyseStructure(nullptr, false);
  const QPoint from = Client(a->GetOutputAnchor());
  Move(from);
  ASSERT_TRUE(a->IsOutputAnchorHighlighted());
  Click(from);
  ASSERT_EQ(m_doc->m_pendingLinks.size(), 1u) << "a link hangs at the output";
  const QPoint to = Client(b->GetInputAnchor());
  Move(to);
  EXPECT_TRUE(b->IsInputAnchorHighlighted());
  Click(to);
  EXPECT_TRUE(m_doc->m_pendingLinks.empty());
  ASSERT_EQ(Net().GetLinks().size(), 1u);
  EXPECT_EQ(Net().GetLinks().front()->m_sourceNeuron, a);
  EXPECT_EQ(Net().GetLinks().front()->m_targetNeuron, b);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "CONNECT");
}

TEST_F(KelvanorViewTest, OutputLinksGoOnFromTheSelectionUntilEscape) {
  CNeuron *a = AddNeuron("A", {14700, 15000});
  std::vector<CNeuron *> targets{AddNeuron("B", {15100, 14800}), AddNeuron("C", {15100, 15000}),
                                 AddNeuron("D", {15100, 15200})};
  Net().AnalyseStructure(nullptr, false);
  Click(Client(a->GetPosition()));
  ASSERT_TRUE(a->m_selected);
  ASSERT_TRUE(m_view->OnCommand(kOutputLinks));
  for (CNeuron *target : targets) {
    ASSERT_EQ(m_doc->m_pendingLinks.size(), 1u) << "no link follows the cursor";
    const QPoint to = Client(target->GetInputAnchor());
    Move(to);
    ASSERT_TRUE(target->IsInputAnchorHighlighted());
    Click(to);
  }
  ASSERT_EQ(Net().GetLinks().size(), 3u);
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(Net().GetLinks()[i]->m_sourceNeuron, a);
    EXPECT_EQ(Net().GetLinks()[i]->m_targetNeuron, targets[i]);
  }
  EXPECT_EQ(m_doc->m_pendingLinks.size(), 1u) << "the insertion goes on";
  QTest::keyClick(m_view.get(), Qt::Key_Escape);
  EXPECT_TRUE(m_doc->m_pendingLinks.empty());
  EXPECT_FALSE(m_doc->m_insertingLinks);
  EXPECT_EQ(Net().GetLinks().size(), 3u);
}

TEST_F(KelvanorViewTest, SnappedDragMovesSixtyAndKeepsForty) {
  CNeuron *n = AddNeuron("N", {15000, 15000});
  ASSERT_EQ(m_view->Grid().m_spacing, 60);
  ASSERT_TRUE(m_view->Grid().m_snapOn);
  Press(QPoint(400, 300));
  ASSERT_TRUE(n->m_selected);
  Move(QPoint(500, 300), Qt::LeftButton);
  EXPECT_EQ(n->GetPosition(), CPoint(15060, 15000)) << "100 units move by 60";
  Move(QPoint(520, 300), Qt::LeftButton);
  EXPECT_EQ(n->GetPosition(), CPoint(15120, 15000)) << "the kept 40 and 20 more make 60";
  Release(QPoint(520, 300));
  EXPECT_EQ(GetCmdManager().GetUndoName(), "MOVE");
  m_doc->OnUndo();
  EXPECT_EQ(n->GetPosition(), CPoint(15000, 15000)) << "one undo takes the whole drag back";
}

TEST_F(KelvanorViewTest, CtrlDragTogglesTheElementsInTheBand) {
  CNeuron *a = AddNeuron("A", {14800, 14800});
  CNeuron *b = AddNeuron("B", {14900, 14800});
  CNeuron *outside = AddNeuron("C", {15300, 15200});
  Click(Client({14800, 14800}));
  ASSERT_TRUE(a->m_selected);
  ASSERT_FALSE(b->m_selected);
  const QPoint start(60, 20);
  Press(start, Qt::LeftButton, Qt::ControlModifier);
  Move(QPoint(440, 220), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(m_view->RubberBand().isEmpty()) << "Ctrl draws a band even with neurons selected";
  EXPECT_EQ(a->GetPosition(), CPoint(14800, 14800)) << "nothing was dragged";
  Release(QPoint(440, 220), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_FALSE(a->m_selected) << "toggled off";
  EXPECT_TRUE(b->m_selected) << "toggled on";
  EXPECT_FALSE(outside->m_selected);
  EXPECT_TRUE(m_view->RubberBand().isEmpty());
  EXPECT_EQ(m_doc->m_selectedNeurons, std::vector<CNeuron *>{b});
}

TEST_F(KelvanorViewTest, ContextMenusMatchTheSelection) {
  AddNeuron("A", {14800, 14800});
  AddNeuron("B", {15200, 15200});
  std::vector<std::vector<QString>> shown;
  m_view->SetMenuRunner([&](QMenu &menu, const QPoint &) -> QAction * {
    std::vector<QString> texts;
    QAction *zoomIn = nullptr;
    for (QAction *action : menu.actions()) {
      texts.push_back(action->isSeparator() ? QString("-") : action->text());
      if (action->data().toInt() == kZoomIn)
        zoomIn = action;
    }
    shown.push_back(texts);
    return zoomIn;
  });
  QSignalSpy commands(m_view.get(), &CKelvanorView::CommandRequested);
  const auto contains = [](const std::vector<QString> &texts, const char *text) {
    return std::find(texts.begin(), texts.end(), QString(text)) != texts.end();
  };

  // Empty spot: no selection.
  Press(QPoint(700, 500), Qt::RightButton);
  Release(QPoint(700, 500), Qt::RightButton);
  // One neuron.
  Press(Client({14800, 14800}), Qt::RightButton);
  Release(Client({14800, 14800}), Qt::RightButton);
  // Add the second with Ctrl, then a right click on a selected one keeps both.
  Click(Client({15200, 15200}), Qt::ControlModifier);
  Press(Client({14800, 14800}), Qt::RightButton);
  Release(Client({14800, 14800}), Qt::RightButton);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(m_doc->m_selectedNeurons.size(), 2u) << "the multiple selection stays";

  EXPECT_FALSE(contains(shown[0], "Copy"));
  EXPECT_TRUE(contains(shown[0], "Add Single Neurons (Press <Esc> when finished)"));
  EXPECT_TRUE(contains(shown[1], "Add Decay Neurons..."));
  EXPECT_FALSE(contains(shown[1], "Add Differential Neuron"));
  EXPECT_TRUE(contains(shown[2], "Add Differential Neuron"));
  EXPECT_TRUE(contains(shown[2], "Equal Spaces vertically"));
  // The menu is the item table for the state, separators included.
  std::vector<QString> expected;
  for (const SContextMenuItem &item : m_view->ContextMenuItems()) {
    if (item.separatorBefore)
      expected.push_back("-");
    expected.push_back(QString::fromStdString(item.text));
  }
  EXPECT_EQ(shown[2], expected);
  ASSERT_EQ(commands.count(), 3);
  EXPECT_EQ(commands.at(0).at(0).toInt(), kZoomIn) << "the chosen item goes out as a command";
}

TEST_F(KelvanorViewTest, KeysZoomAndSetActivations) {
  CNeuron *n = AddNeuron("N", {15000, 15000});
  Click(QPoint(400, 300));
  ASSERT_TRUE(n->m_selected);
  QTest::keyClick(m_view.get(), Qt::Key_1);
  EXPECT_EQ(n->m_act, 1.0);
  QTest::keyClick(m_view.get(), Qt::Key_0);
  EXPECT_EQ(n->m_act, 0.0);
  m_doc->OnUndo();
  EXPECT_EQ(n->m_act, 1.0) << "key activations are undoable";
  QTest::keyClick(m_view.get(), Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(m_view->Position().zoom, 56.25);
  QTest::keyClick(m_view.get(), Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(m_view->Position().zoom, 37.5);
  QTest::keyPress(m_view.get(), Qt::Key_Shift);
  EXPECT_EQ(m_view->PanMode(), 1);
  QTest::keyRelease(m_view.get(), Qt::Key_Shift);
  EXPECT_EQ(m_view->PanMode(), 0);
}

TEST_F(KelvanorViewTest, WheelScrollsAndCtrlWheelZooms) {
  QWheelEvent down(QPointF(400, 300), m_view->mapToGlobal(QPointF(400, 300)), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(m_view.get(), &down);
  EXPECT_FALSE(m_view->Position().centred);
  EXPECT_EQ(m_view->Position().centre, CPoint(15000, 15026));
  QWheelEvent zoom(QPointF(400, 300), m_view->mapToGlobal(QPointF(400, 300)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(m_view.get(), &zoom);
  EXPECT_DOUBLE_EQ(m_view->Position().zoom, 56.25);
  EXPECT_TRUE(m_view->OnCommand(kCentre));
  EXPECT_TRUE(m_view->Position().centred);
}

TEST_F(KelvanorViewTest, CopyAsPictureNeedsASelection) {
  AddNeuron("N", {15000, 15000});
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(m_view->CopyNetAsBitmap()) << "nothing selected";
  Click(QPoint(400, 300));
  ASSERT_TRUE(m_view->CopyNetAsBitmap());
  const QImage image = QGuiApplication::clipboard()->image();
  EXPECT_FALSE(image.isNull());
  EXPECT_LE(double(image.width()) * image.height(), kMaxCopyPixels);
}

TEST_F(KelvanorViewTest, ZoomFitShowsTheNet) {
  m_view->ZoomFit();
  EXPECT_DOUBLE_EQ(m_view->Position().zoom, 37.5) << "an empty net does nothing";
  AddNeuron("A", {1000, 1000});
  AddNeuron("B", {3000, 2000});
  m_view->ZoomFit();
  EXPECT_FALSE(m_view->Position().centred);
  const CPoint a = m_view->ClientToCanvas(QPoint(0, 0));
  const CPoint b = m_view->ClientToCanvas(QPoint(799, 599));
  EXPECT_LE(a.x, 1000);
  EXPECT_GE(b.x, 3000);
  EXPECT_LE(a.y, 1000);
  EXPECT_GE(b.y, 2000);
}

TEST_F(KelvanorViewTest, ZoomFitShowsEveryNeuronWholeAtEveryViewSize) {
  // Nets of rows of named neurons anywhere on the canvas, the bottom row
  // with the longest names, in views of several shapes: after Zoom Fit the
  // whole rectangle of every neuron (body, marks, name and activation
  // labels) lies in the view, as far as it lies on the canvas at all (the
  // view never looks past the canvas edge). Every net fits the views at the
  // smallest zoom (1: the view shows 30000 units across).
  const struct {
    const char *name;
    CPoint topLeft;
    int columns;
    int rows;
    int spacing;
  } nets[] = {
      {"middle of the canvas", {14000, 14000}, 4, 3, 300},
      {"top row at the canvas top", {1000, 20}, 5, 3, 200},
      {"top row above the canvas top", {1000, 0}, 3, 4, 150},
      {"bottom row at the canvas bottom", {2000, 29000}, 4, 3, 470},
      {"bottom row on the canvas bottom", {2000, 29400}, 3, 3, 300},
      {"left column at the canvas left", {10, 5000}, 3, 5, 120},
      {"one tall column", {8000, 1000}, 1, 40, 200},
      {"one wide row", {500, 9000}, 60, 1, 480},
      {"one neuron", {15000, 15000}, 1, 1, 100},
  };
  const QSize views[] = {{800, 600}, {1000, 300}, {300, 900}, {1279, 707}, {640, 641}};
  for (const auto &n : nets) {
    Net().DeleteContents();
    for (int row = 0; row < n.rows; ++row)
      for (int column = 0; column < n.columns; ++column) {
        const std::string name = row == n.rows - 1 ? "bottom neuron " + std::to_string(column)
                                                   : "n" + std::to_string(column);
        AddNeuron(name, {n.topLeft.x + column * n.spacing, n.topLeft.y + row * n.spacing})
            ->m_displayAct = true;
      }
    for (const QSize &size : views) {
      SCOPED_TRACE(std::string(n.name) + " in " + std::to_string(size.width()) + " x " +
                   std::to_string(size.height()));
      m_view->resize(size);
      m_view->ZoomFit();
      const QRect client(QPoint(0, 0), size);
      for (const CNeuron *neuron : Net().GetNeurons()) {
        CRect area;
        neuron->GetRect(area);
        area = CRect(std::max(area.left, 0), std::max(area.top, 0),
                     std::min(area.right, kCanvasSize), std::min(area.bottom, kCanvasSize));
        const QRect shown(m_view->CanvasToClient(area.TopLeft()),
                          m_view->CanvasToClient(area.BottomRight()) - QPoint(1, 1));
        EXPECT_TRUE(client.contains(shown))
            << neuron->m_name << " at (" << neuron->GetPosition().x << ", "
            << neuron->GetPosition().y << ") is shown at (" << shown.left() << ", " << shown.top()
            << ") - (" << shown.right() << ", " << shown.bottom() << ")";
      }
    }
  }
}

/// A small chain net for the think runs.
void BuildChain(CNeuronNet &net) {
  CNetBuilder build(net);
  CNeuron *in = build.Neuron(NT_INPUT, "in", {14800, 14800});
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "hidden", {15000, 15000});
  CNeuron *out = build.Neuron(NT_OUTPUT, "out", {15200, 15200});
  build.Link(in, hidden, 0.7);
  build.Link(hidden, out, -0.4);
  in->SetActivation(1.0, true);
}

/// Runs 50 think steps with view updates and returns the seconds they took.
double ThinkFifty(CKelvanorDoc &doc, const int &thinkDone) {
  const int before = thinkDone;
  const auto start = std::chrono::steady_clock::now();
  doc.ThinkSteps(50, false);
  const auto deadline = start + std::chrono::seconds(8);
  while (thinkDone == before && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(KelvanorViewTest, FiftyThinkStepsNeverWaitForTheTimeOut) {
  BuildChain(Net());
  g_updateViewDuringThink = true;
  g_screenUpdateEnabled = true;
  // Below 65536 pixels Qt converts the window's image on this thread alone.
  m_view->resize(250, 250);
  Settle();
  // Shown: the steps are shown as often as the screen follows, never more
  // than once each, and the end shows the last one.
  const int updatesBefore = m_updates;
  double seconds = ThinkFifty(*m_doc, m_thinkDone);
  EXPECT_EQ(m_thinkDone, 1);
  EXPECT_EQ(Net().GetThinkStepCount(), 50u);
  EXPECT_GE(m_updates - updatesBefore, 1);
  EXPECT_LE(m_updates - updatesBefore, 51);
  // One acknowledgement time-out alone takes 10 s; the run itself is far
  // shorter even under a sanitizer on a loaded machine.
  EXPECT_LT(seconds, 10.0) << "an acknowledgement time-out happened";
  // Minimised: nothing can be painted, so each step is acknowledged at once.
  m_view->showMinimized();
  Settle();
  seconds = ThinkFifty(*m_doc, m_thinkDone);
  EXPECT_EQ(m_thinkDone, 2);
  EXPECT_EQ(Net().GetThinkStepCount(), 100u);
  EXPECT_LT(seconds, 10.0) << "an acknowledgement time-out happened";
  // Screen updates off: the same.
  m_view->showNormal();
  m_view->EnableScreenUpdate(false);
  seconds = ThinkFifty(*m_doc, m_thinkDone);
  m_view->EnableScreenUpdate(true);
  EXPECT_EQ(m_thinkDone, 3);
  EXPECT_LT(seconds, 10.0) << "an acknowledgement time-out happened";
}

/// Every link's transport state, in link order.
std::vector<std::tuple<double, double, int32_t>> LinkStates(const CNeuronNet &net) {
  std::vector<std::tuple<double, double, int32_t>> states;
  for (const CLink *link : net.GetLinks())
    states.emplace_back(link->GetCurrentValue(), link->GetPreviousValue(),
                        link->GetActivityCountdown());
  return states;
}

TEST_F(KelvanorViewTest, StepCommandLeavesLinkStatesToTheNextEditOrTransportDrawing) {
  const int undoSize = GetCmdManager().GetMaxSize();
  GetCmdManager().SetUndoBufferSize(0);
  g_updateViewDuringThink = false;
  g_screenUpdateEnabled = true;
  BuildChain(Net());
  Net().AnalyseStructure(nullptr, false);
  // The same net stepped with every link's state kept.
  CNeuronNet kept;
  BuildChain(kept);
  kept.AnalyseStructure(nullptr, false);
  kept.SetLinkStateDeferral(FD_NONE);
  const auto step = [&] {
    const int before = m_thinkDone;
    m_doc->ThinkSteps(1, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_thinkDone == before && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(m_thinkDone, before);
    ASSERT_TRUE(kept.ThinkStep(nullptr, false));
    Settle();
  };

  // Without link transport shown, the steps leave the states deferred; a
  // click on the canvas brings them up to date before it edits anything.
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(step());
  EXPECT_EQ(Net().GetLinkStateDeferral(), FD_ALL);
  Send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(Net().GetLinkStateDeferral(), FD_NONE);
  EXPECT_EQ(LinkStates(Net()), LinkStates(kept));

  // With link transport shown, the view brings them up to date to draw them.
  g_showSpikes = true;
  for (int i = 0; i < 2; ++i)
    ASSERT_NO_FATAL_FAILURE(step());
  (void)m_view->grab(); // paints
  EXPECT_EQ(Net().GetLinkStateDeferral(), FD_NONE);
  EXPECT_EQ(LinkStates(Net()), LinkStates(kept));
  g_showSpikes = false;
  GetCmdManager().SetUndoBufferSize(undoSize);
}

TEST_F(KelvanorViewTest, DrawsNeuronsLinksNamesAndGrid) {
  BuildChain(Net());
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition({30.0, {15000, 15000}, true});
  Settle();
  const QImage image = m_view->grab().toImage();
  if (const char *path = std::getenv("KV_VIEW_PNG")) {
    // For a look by eye: the whole net, then the hidden neuron close up.
    image.save(path);
    m_view->SetPosition({120.0, {15000, 15020}, false});
    Settle();
    m_view->grab().save(QString(path) + ".close.png");
    m_view->SetPosition({30.0, {15000, 15000}, true});
    Settle();
  }
  // The black canvas shows more than one colour: grid dots, neurons, links.
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3)
      colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);
  EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0)) << "black background with the display cache";
}

} // namespace

namespace {

/// Two rows of \p count neurons three units apart, 500 units between the
/// rows, each neuron of the upper row linked to each of the lower one
/// (linked without the checks of single edits).
void BuildDenseRowsForView(CNeuronNet &net, int count) {
  CNetBuilder build(net);
  std::vector<CNeuron *> upper, lower;
  for (int i = 0; i < count; ++i) {
    upper.push_back(build.Neuron(NT_INPUT, "", CPoint(14610 + 3 * i, 14750)));
    lower.push_back(build.Neuron(NT_OUTPUT, "", CPoint(14610 + 3 * i, 15250)));
  }
  double weight = 0.5;
  for (CNeuron *source : upper)
    for (CNeuron *target : lower) {
      auto *link = new CLink;
      link->SetOwnWeight(weight = -weight * 0.9999);
      AttachNewLink(*source, *target, *link);
      net.AddElement(link, false);
    }
}

TEST_F(KelvanorViewTest, DenseLinksShowASampleThenExactlyEveryElement) {
  const bool showWinner = g_showWinner.load();
  g_showWinner = false;
  BuildDenseRowsForView(Net(), 260); // 67,600 links, 500 pixels long
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition(m_view->Position());
  const QImage sample = m_view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_TRUE(m_view->ShowsLinkSample()) << "the links lie far below a pixel apart";

  // What the view draws when it draws every element one by one.
  QImage exact(m_view->size(), QImage::Format_RGB32);
  exact.fill(CKelvanorView::BackgroundColor());
  {
    QPainter painter(&exact);
    CQtDrawContext dc(&painter, *m_view->PrepareMapping());
    m_view->Grid().Draw(dc);
    const CRect clip(0, 0, exact.width(), exact.height());
    if (g_linksInFront.load())
      CNetCanvas(Net()).DrawLinksInFront(dc, CKelvanorView::ClipFilter(dc, &clip));
    else
      CNetCanvas(Net()).DrawLinksBehind(dc, CKelvanorView::ClipFilter(dc, &clip));
  }
  EXPECT_NE(sample, exact) << "the sample is drawn with fewer links";

  // Once the view holds still, the exact picture follows, drawn in slices.
  ASSERT_TRUE(PumpUntil([this] { return m_view->ShowsExactPicture(); }, 30))
      << "no exact picture after 30 s";
  EXPECT_EQ(m_view->grab().toImage().convertToFormat(QImage::Format_RGB32), exact);

  // A change of the net shows the sample again until the view holds still.
  m_view->OnUpdate(0, nullptr);
  Settle();
  EXPECT_TRUE(m_view->ShowsLinkSample());
  g_showWinner = showWinner;
}

TEST_F(KelvanorViewTest, ViewAndRunStepsKeepTheLinksGeometryOfADenseView) {
  BuildDenseRowsForView(Net(), 260);
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition(m_view->Position());
  const SViewPosition start = m_view->Position();
  (void)m_view->grab();
  ASSERT_TRUE(m_view->ShowsLinkSample());
  const size_t builds = m_view->LinkGeometryBuilds();
  EXPECT_GE(builds, 1u);

  // Zoom and scroll steps measure the geometry taken before.
  m_view->ZoomBy(1.25);
  (void)m_view->grab();
  SViewPosition scrolled = start;
  scrolled.centre.x += 40;
  scrolled.centred = false;
  m_view->SetPosition(scrolled);
  (void)m_view->grab();
  m_view->SetPosition(start);
  const QImage before = m_view->grab().toImage();
  EXPECT_TRUE(m_view->ShowsLinkSample());
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds) << "a view step took the geometry anew";

  // A run's step changes values only: the sample is drawn again in the new
  // colours from the same geometry.
  // A think run counts as going while its thread is neither idle nor off.
  const bool wasIdle = g_thinkThreadIdle.exchange(false);
  const bool wasDisabled = g_thinkDisabled.exchange(false);
  ASSERT_TRUE(CKelvanorDoc::IsThinking());
  for (CLink *link : Net().GetLinks())
    link->SetOwnWeight(-link->GetOwnWeight());
  m_view->OnUpdate(kHintRedrawAll, nullptr);
  const QImage during = m_view->grab().toImage();
  const size_t buildsDuringRun = m_view->LinkGeometryBuilds();
  g_thinkThreadIdle = wasIdle;
  g_thinkDisabled = wasDisabled;
  EXPECT_EQ(buildsDuringRun, builds) << "a run's step took the geometry anew";
  EXPECT_NE(during, before) << "the sample kept the colours of before the step";

  // An edit of the net (no run going) takes it anew.
  m_view->OnUpdate(kHintRedrawAll, nullptr);
  (void)m_view->grab();
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds + 1);
}

TEST_F(KelvanorViewTest, ARunsEndKeepsTheLinksGeometryAndShowsTheRunsValues) {
  BuildDenseRowsForView(Net(), 260);
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition(m_view->Position());
  const QImage before = m_view->grab().toImage();
  ASSERT_TRUE(m_view->ShowsLinkSample());
  const size_t builds = m_view->LinkGeometryBuilds();
  const size_t samples = m_view->SamplePicturesDrawn();
  const int updates = m_updates;

  // The run is over when its last update, and the update of its record,
  // reach the view: both say that values changed, not places.
  for (CLink *link : Net().GetLinks())
    link->SetOwnWeight(-link->GetOwnWeight());
  ASSERT_TRUE(CMessageChannel::Default().Post(WM_APP_UPDATE_VIEW, kHintRedrawAll,
                                              kUpdateValuesOnly));
  m_doc->RedrawValues();
  ASSERT_TRUE(CMessageChannel::Default().Post(WM_APP_THINK_DONE));
  ASSERT_TRUE(PumpUntil([&] { return m_updates == updates + 2 && m_thinkDone == 1; }));
  const QImage after = m_view->grab().toImage();
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds) << "a run's end took the geometry anew";
  // Nobody waits for these paints: the three redraws come as one.
  EXPECT_EQ(m_view->SamplePicturesDrawn(), samples + 1)
      << "the sample was drawn for every update of the run's end";
  EXPECT_NE(after, before) << "the view kept the colours of before the run";

  // The picture is the one that geometry taken anew gives.
  m_view->OnUpdate(kHintRedrawAll, nullptr);
  EXPECT_EQ(m_view->grab().toImage(), after);
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds + 1);

  // A teacher's structural change (a neuron grown, its place set) is not a
  // change of values only.
  m_doc->BeginStructureChange();
  m_doc->EndStructureChange();
  m_doc->RedrawValues();
  ASSERT_TRUE(PumpUntil([&] { return m_updates == updates + 3; }));
  (void)m_view->grab();
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds + 2);
}

TEST_F(KelvanorViewTest, SelectAllKeepsTheLinksGeometryAndShowsTheSelection) {
  BuildDenseRowsForView(Net(), 260);
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition(m_view->Position());
  const QImage before = m_view->grab().toImage();
  ASSERT_TRUE(m_view->ShowsLinkSample());
  const size_t builds = m_view->LinkGeometryBuilds();

  const int updates = m_updates;
  m_doc->OnSelectAll();
  ASSERT_TRUE(PumpUntil([&] { return m_updates > updates; }));
  const QImage selected = m_view->grab().toImage();
  EXPECT_EQ(m_view->LinkGeometryBuilds(), builds) << "a selection took the geometry anew";
  EXPECT_NE(selected, before) << "the selection is not shown";
}

TEST_F(KelvanorViewTest, SparseLinksAreAlwaysDrawnOneByOne) {
  BuildDenseRowsForView(Net(), 60); // 3,600 links
  Net().AnalyseStructure(nullptr, false);
  m_view->SetPosition(m_view->Position());
  (void)m_view->grab();
  EXPECT_FALSE(m_view->ShowsLinkSample());
  EXPECT_FALSE(m_view->ShowsExactPicture());
}

/// The error viewer windows as the document sees them, counting the pattern
/// error viewer's redraws (its update rate 0: every notice is due).
class CCountingViewerWindows : public IErrorViewerWindows {
public:
  void CreateNetErrorWindow() override {}
  void ShowNetErrorWindow() override {}
  void HideErrorViewers() override {}
  bool HasPatternErrorWindow() const override { return true; }
  int GetPatternErrorUpdateRate() const override { return 0; }
  void RefreshPatternErrorWindow() override { ++m_refreshes; }
  int m_refreshes = 0;
};

TEST_F(KelvanorViewTest, NetErrorNoticesQueuedTogetherRedrawTheViewersOnce) {
  CCountingViewerWindows windows;
  m_doc->SetErrorViewerWindows(&windows);
  m_doc->OnNetErrorViewer();
  CNetErrorGraph &graph = m_doc->GetNetErrorGraph();
  graph.SetShown(true);
  graph.SetUpdateRateMs(0);
  // A run whose steps come faster than the window draws: a notice per
  // point, all queued before the window gets to them. Redrawing for each
  // would keep the window busy longer the longer the run outpaces it.
  for (int i = 0; i < 1000; ++i)
    m_doc->AddNetErrorPoint(1);
  ASSERT_TRUE(PumpUntil([&] { return CMessageChannel::Default().GetPendingCount() == 0; }));
  EXPECT_EQ(windows.m_refreshes, 1);
  EXPECT_EQ(graph.GetDrawnPoints().size(), 2002u) << "every point drawn";

  // A notice on its own redraws at once.
  m_doc->AddNetErrorPoint(1);
  ASSERT_TRUE(PumpUntil([&] { return windows.m_refreshes == 2; }));
  EXPECT_EQ(graph.GetDrawnPoints().size(), 2004u);
  m_doc->SetErrorViewerWindows(nullptr);
}

} // namespace
