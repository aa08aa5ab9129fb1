// Tests of the main window's wiring: the canvas in the centre, every wired
// command in its layer, and a few commands run end to end through the
// frame's routing with real dialogs answered from a zero-time timer.

#include "app/frame/MainFrameWiring.h"

#include "tests/app/AppTestSupport.h"
#include "tests/app/frame/WiredFrame.h"
#include "app/common/AuxAppSettings.h"
#include "app/common/CommandIds.h"
#include "app/viewers/ErrorViewer.h"
#include "app/canvas/KelvanorView.h"
#include "app/frame/MainFrame.h"
#include "app/frame/ToolbarBoxes.h"
#include "app/frame/ViewerWindows.h"
#include "app/structure/LstmWizard.h"
#include "app/structure/DefineNeuronLayerDlg.h"
#include "app/structure/LstmBlockCommand.h"
#include "app/structure/Wizards.h"
#include "core/Link.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Grid.h"
#include "document/KelvanorDoc.h"
#include "document/io/NetClipboard.h"
#include "document/undo/CmdManager.h"
#include "platform/AppMessages.h"
#include "qtcommon/MessagePump.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/qtsupport/ChildWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Each test builds its own SWiredFrame, drives it through RunCommand, the router or synthetic Qt
// events, and reads the effect from the document, the view or the toolbar boxes. A modal dialog
// holds RunCommand until it closes, so its answer has to be queued with AnswerNextDialog
// beforehand. The table of SLayerCase rows is used twice: with the wiring in place and after the
// wiring is destroyed. Settings that outlive a frame, such as the grid defaults and the array and
// layer definitions, are copied first and put back at the end.
struct SLayerCase {
  int id;
  ECommandLayer layer;
};

// The commands the wiring adds (beside the view's own list) and the layer
// that must carry each.
const SLayerCase kLayerCases[] = {
    {cmd::kSetGridWidth, ECommandLayer::View},
    {cmd::kAdjustPrecision, ECommandLayer::View},
    {cmd::kZoomIn, ECommandLayer::View},
    {cmd::kShowGrid, ECommandLayer::View},
    {cmd::kFilePrint, ECommandLayer::View},
    {cmd::kApplyQuickActivation, ECommandLayer::View},
    {cmd::kEditCopy, ECommandLayer::Document},
    {cmd::kEditPaste, ECommandLayer::Document},
    {cmd::kTraceSelectionDown, ECommandLayer::Document},
    {cmd::kTraceSelectionUp, ECommandLayer::Document},
    {cmd::kSetUndoBufferSize, ECommandLayer::Document},
    {cmd::kRandomConnectFromExtra, ECommandLayer::Document},
    {cmd::kRandomConnectToExtra, ECommandLayer::Document},
    {cmd::kExport, ECommandLayer::Document},
    {cmd::kNeuronAutoNaming, ECommandLayer::Document},
    {cmd::kLinkSegmentLength, ECommandLayer::Document},
    {cmd::kRandomizationSettings, ECommandLayer::Document},
    {cmd::kProperties, ECommandLayer::Document},
    {cmd::kEditOwningGroups, ECommandLayer::Document},
    {cmd::kDefaultProperties, ECommandLayer::Document},
    {cmd::kEditCurrentGroupRelation, ECommandLayer::Document},
    {cmd::kNormalizationWizard, ECommandLayer::Document},
    {cmd::kNeuronMatrix, ECommandLayer::Document},
    {cmd::kDecayNeurons, ECommandLayer::Document},
    {cmd::kDelayNeurons, ECommandLayer::Document},
    {cmd::kIntegratorNeurons, ECommandLayer::Document},
    {cmd::kDifferentialNeuron, ECommandLayer::Document},
    {cmd::kExecutableWhenFiring, ECommandLayer::Document},
    {cmd::kNeuronLayer, ECommandLayer::Document},
    {cmd::kLstmBlock, ECommandLayer::Document},
    {cmd::kMatrixConnectFromExtra, ECommandLayer::Document},
    {cmd::kMatrixConnectToExtra, ECommandLayer::Document},
    {cmd::kTeacherManager, ECommandLayer::Document},
    {cmd::kConfigureNetErrorFunction, ECommandLayer::Document},
    {cmd::kConfigureShotgun, ECommandLayer::Document},
    {cmd::kConfigureMultiThreading, ECommandLayer::Document},
    {cmd::kCaptureBestNetOnStock, ECommandLayer::Document},
    {cmd::kCCodeConfiguration, ECommandLayer::Document},
    {cmd::kCCodeGenerate, ECommandLayer::Document},
    {cmd::kCppCodeConfiguration, ECommandLayer::Document},
    {cmd::kCppCodeGenerate, ECommandLayer::Document},
    {cmd::kStockManager, ECommandLayer::App},
    {cmd::kCaptureNetOnStock, ECommandLayer::App},
    {cmd::kResetToDefaultSettings, ECommandLayer::App},
    {cmd::kCheckForUpdates, ECommandLayer::App},
    {cmd::kScriptedElements, ECommandLayer::App},
    {cmd::kAutomaticUpdateSearch, ECommandLayer::App},
    {cmd::kQuickActivationValue, ECommandLayer::Frame},
    {cmd::kSetSimulationSpeed, ECommandLayer::Frame},
    {cmd::kSetTeachSpeed, ECommandLayer::Frame},
    {cmd::kNeuronAutoSelectThresholds, ECommandLayer::Frame},
    {cmd::kLinkAutoSelectThresholds, ECommandLayer::Frame},
    {cmd::kCsvSeparatorSettings, ECommandLayer::Frame},
    {cmd::kLessonEditor, ECommandLayer::Frame},
    {cmd::kNetErrorViewer, ECommandLayer::Frame},
    {cmd::kPatternErrorViewer, ECommandLayer::Frame},
    {cmd::kScriptCombo, ECommandLayer::Frame},
    // The frame's own start-up script command, enabled once its dialog is set.
    {cmd::kUseStartupScript, ECommandLayer::Frame},
};

} // namespace

TEST(MainFrameWiringTest, CommandsLandInTheirLayers) {
  SWiredFrame f;
  CCommandRouter &router = f.frame->Router();
  for (const SLayerCase &c : kLayerCases) {
    // EXPECT instead of ASSERT lets one run report every wrong row, and the printed id tells which
    // row it was.
    EXPECT_TRUE(router.IsHandled(c.id)) << c.id;
    EXPECT_EQ(router.HandlerLayer(c.id), c.layer) << c.id;
  }
  for (int id : CKelvanorView::ViewCommands())
    EXPECT_EQ(router.HandlerLayer(id), ECommandLayer::View) << id;
  // This command sits in the frame's layer with or without the wiring, so its layer says nothing
  // about the wiring. Its enabled state does: the next test expects it to be disabled once the
  // wiring is gone.
  EXPECT_TRUE(router.Update(cmd::kUseStartupScript).enabled);
  // Commands of the document's own list keep their layer.
  EXPECT_EQ(router.HandlerLayer(cmd::kFileSave), ECommandLayer::Document);
}

TEST(MainFrameWiringTest, TheCanvasIsTheCentreAndLeavesWithTheWiring) {
  SWiredFrame f;
  ASSERT_NE(f.wiring->View(), nullptr);
  EXPECT_EQ(f.frame->centralWidget(), f.wiring->View());
  // A QPointer becomes null when its widget is destroyed, so it can still be asked after the
  // reset, when a plain pointer would dangle.
  QPointer<QWidget> view = f.wiring->View();
  f.wiring.reset();
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(f.frame->centralWidget(), nullptr);
  CCommandRouter &router = f.frame->Router();
  for (const SLayerCase &c : kLayerCases) {
    const bool keptByFrame = c.id == cmd::kUseStartupScript;
    // The comparison must come out false for every row except kUseStartupScript. For kZoomIn, for
    // example, HandlerLayer may no longer answer View, so both sides are false and the row passes.
    EXPECT_EQ(router.HandlerLayer(c.id) == c.layer, keptByFrame) << c.id;
  }
  EXPECT_FALSE(router.Update(cmd::kUseStartupScript).enabled);
  // Messages for the view are acknowledged by the frame alone now.
  SAppMessage message;
  // The view that handled kZoomIn is deleted by now. The step passes if the frame takes the
  // message without reaching for the view, so no expectation follows it.
  message.id = WM_COMMAND;
  message.wParam = cmd::kZoomIn;
  f.frame->HandleMessage(message);
}

TEST(MainFrameWiringTest, GridWidthDialogChangesTheViewsGrid) {
  // Accepting the dialog changes this global as well as the view's own grid, so the old values are
  // kept for the tests that run later.
  const SGridDefaults saved = g_gridDefaults;
  SWiredFrame f;
  CGrid &grid = f.wiring->View()->Grid();
  const int32_t before = grid.m_spacing;
  // The wanted width always differs from the present one: 25 becomes 35, and anything else becomes
  // 25. The checks below therefore cannot pass on an unchanged grid.
  const int32_t wanted = before == 25 ? 35 : 25;
  AnswerNextDialog([wanted](QWidget *dialog) {
    auto *edit = dialog->findChild<QLineEdit *>("value");
    ASSERT_NE(edit, nullptr);
    // The old number is removed first so that the new digits stand alone. Key events take the path
    // of real typing, including any validator on the field, which setText would bypass.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::number(wanted));
    Press(dialog, "ok");
  });
  EXPECT_TRUE(f.frame->RunCommand(cmd::kSetGridWidth));
  EXPECT_EQ(grid.m_spacing, wanted);
  EXPECT_EQ(g_gridDefaults.spacing, wanted);
  // Cancel leaves the grid.
  AnswerNextDialog([](QWidget *dialog) { Press(dialog, "cancel"); });
  // RunCommand returns true after a cancel too: the result says that the command ran, not that it
  // changed anything. Only the spacing shows that the cancel was respected.
  EXPECT_TRUE(f.frame->RunCommand(cmd::kSetGridWidth));
  EXPECT_EQ(grid.m_spacing, wanted);
  g_gridDefaults = saved;
}

TEST(MainFrameWiringTest, TeacherManagerRefillsTheTeacherBox) {
  SWiredFrame f;
  CTeacherManager &manager = f.doc.TeacherManager();
  ASSERT_GT(manager.GetTeacherCount(), 0u);
  QComboBox *box = f.frame->TeacherCombo();
  ASSERT_NE(box, nullptr);
  // The box was filled at wiring time.
  EXPECT_EQ(size_t(box->count()), manager.GetTeacherCount());
  // The box already has the right entries from the wiring, so it is emptied by hand. Otherwise the
  // checks below would pass even if the command never refilled it.
  box->clear();
  AnswerNextDialog([](QWidget *dialog) { Press(dialog, "ok"); });
  EXPECT_TRUE(f.frame->RunCommand(cmd::kTeacherManager));
  const std::vector<std::string> texts = TeacherBoxEntries(manager);
  ASSERT_EQ(size_t(box->count()), texts.size());
  // rfind with position 0 can match only at the start, so this is a prefix test: an item may carry
  // more text after its entry. "abc xyz" passes for "abc", while "x abc" does not.
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(box->itemText(int(i)).toStdString().rfind(texts[i], 0), 0u) << i;
  EXPECT_EQ(box->currentIndex(), manager.GetSelectedIndex());
}

TEST(MainFrameWiringTest, TheTeacherBoxFollowsATeacherSelectedElsewhere) {
  SWiredFrame f;
  CTeacherManager &manager = f.doc.TeacherManager();
  // A second teacher in the (test's own) teacher file.
  auto second = std::make_unique<CRPropTeacher>();
  second->m_name = "Second RPROP";
  // The manager takes the teacher over here, so second is empty from now on and the teacher can be
  // reached only through the manager.
  manager.AppendTeacher(std::move(second));
  ASSERT_TRUE(manager.SaveTeacherFile());
  const std::vector<std::string> names = manager.GetTeacherNames();
  ASSERT_GT(names.size(), 1u);
  QComboBox *box = f.frame->TeacherCombo();
  ASSERT_NE(box, nullptr);
  // As a script's SelectTeacher selects (the Teacher Manager is not open).
  const int other = manager.GetSelectedIndex() == 0 ? 1 : 0;
  // The index is 1 when the first teacher is selected and 0 otherwise, so the selection is sure to
  // move. The size check above guarantees that both indexes exist.
  ASSERT_TRUE(manager.SelectTeacher(names[size_t(other)]));
  ASSERT_EQ(manager.GetSelectedIndex(), other);
  // No command and no event loop runs between the selection and this check, so the box has to be
  // brought up to date within SelectTeacher itself.
  EXPECT_EQ(box->currentIndex(), other);
  EXPECT_EQ(box->currentText().toStdString().rfind(names[size_t(other)], 0), 0u)
      << box->currentText().toStdString();
}

TEST(MainFrameWiringTest, NetErrorViewerCommandShowsTheViewer) {
  SWiredFrame f;
  CViewerWindows &viewers = f.wiring->Viewers();
  ASSERT_TRUE(viewers.OnUpdateNetErrorViewer()) << "a supervised teacher is selected by default";
  // The viewer window is made on demand: the pointer stays null until the command has run, even
  // though the command is already enabled.
  EXPECT_EQ(viewers.GetErrorViewer(), nullptr);
  EXPECT_TRUE(f.frame->RunCommand(cmd::kNetErrorViewer));
  ASSERT_NE(viewers.GetErrorViewer(), nullptr);
  EXPECT_TRUE(viewers.GetErrorViewer()->isVisible());
}

TEST(MainFrameWiringTest, ContextMenuCommandsReachTheRouter) {
  SWiredFrame f;
  // CommandRequested goes through the frame's routing: a disabled command
  // (nothing selected) does not run, "Show Grid" of the view does.
  const bool shown = f.wiring->View()->Grid().m_shown;
  // The next line reads the grid without running an event loop, so the command must have been
  // carried out by the time the signal returns.
  Q_EMIT f.wiring->View()->CommandRequested(cmd::kShowGrid);
  EXPECT_NE(f.wiring->View()->Grid().m_shown, shown);
}

TEST(MainFrameWiringTest, LstmBlockRunsItsDialogAndAddsTheBlock) {
  CLstmWizard *wizard = FirstLstmWizard(GetWizards());
  ASSERT_NE(wizard, nullptr);
  // The wizard comes from GetWizards and not from the frame, so its configuration outlives this
  // test. The accepted dialog stores its input count there, which is why the old configuration is
  // put back at the end.
  const CLstmConfig saved = wizard->m_config;
  SWiredFrame f;
  CCommandRouter &router = f.frame->Router();
  EXPECT_TRUE(router.Update(cmd::kLstmBlock).enabled);
  AnswerNextDialog([](QWidget *dialog) {
    auto *inputs = dialog->findChild<QLineEdit *>("edit1398");
    auto *cells = dialog->findChild<QLineEdit *>("edit1399");
    ASSERT_TRUE(inputs && cells);
    inputs->setText("2");
    cells->setText("1");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(f.frame->RunCommand(cmd::kLstmBlock));
  // The net of a new frame holds no neurons, so the totals describe the block alone: 2 inputs and
  // 1 cell give 13 neurons in 2 groups.
  EXPECT_EQ(f.doc.Net().GetNeurons().size(), 13u);
  EXPECT_EQ(f.doc.Net().GetGroups().size(), 2u);
  EXPECT_EQ(wizard->m_config.m_inputCount, 2);
  wizard->m_config = saved;
}

TEST(MainFrameWiringTest, NeuronMatrixFromTheMenuAddsAMatrixThatFollowsTheMouse) {
  CNeuronArrayDefinition saved;
  // The definition belongs to the application's settings and not to the frame. It is copied before
  // the dialog can change it, and copied back as the last step.
  saved.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  SWiredFrame f;
  // The view receives the document's messages, as in the program.
  CMessagePump pump(f.doc.GetChannel(), [&f](SAppMessage &m) { f.frame->HandleMessage(m); });
  // The mouse position below is worked out from the view's width and height, so the frame is shown
  // first to have the canvas laid out.
  f.frame->show();
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Create Neuron Matrix");
    auto *countX = dialog->findChild<QLineEdit *>("countX");
    auto *countY = dialog->findChild<QLineEdit *>("countY");
    ASSERT_TRUE(countX && countY);
    countX->setText("3");
    countY->setText("2");
    Press(dialog, "ok");
  });
  EXPECT_TRUE(f.frame->RunCommand(cmd::kNeuronMatrix));
  CNeuronNet &net = f.doc.Net();
  // 3 columns by 2 rows make 6 neurons. They are in the net, with their undo step, while the
  // matrix is still being placed.
  ASSERT_EQ(net.GetNeurons().size(), 6u);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Add Neuron Matrix");
  EXPECT_TRUE(f.doc.m_placingPaste);
  // The new matrix follows the mouse: centred on where it moves.
  CKelvanorView *view = f.wiring->View();
  const QPoint client(view->width() / 2, view->height() / 3);
  QMouseEvent move(QEvent::MouseMove, QPointF(client), view->mapToGlobal(QPointF(client)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  CPoint mouse = view->ClientToCanvas(client);
  // With snapping on, the matrix is centred on a grid point and not on the raw pointer position,
  // so the expected point is snapped in the same way.
  if (view->Grid().m_snapOn)
    mouse = view->Grid().SnapPoint(mouse);
  // The rectangle starts inside out, so the first neuron replaces all four sides: min(INT_MAX, x)
  // and max(INT_MIN, x) are both x. Starting from zeros would wrongly take the origin into the
  // box.
  CRect bounds(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (CNeuron *neuron : net.GetNeurons()) {
    const CPoint p = neuron->GetPosition();
    bounds = CRect(std::min(bounds.left, p.x), std::min(bounds.top, p.y),
                   std::max(bounds.right, p.x), std::max(bounds.bottom, p.y));
  }
  EXPECT_NEAR((bounds.left + bounds.right) / 2, mouse.x, 60);
  EXPECT_NEAR((bounds.top + bounds.bottom) / 2, mouse.y, 60);
  // If the pointer happened to lie where the matrix was built, the two checks above would pass
  // without any move.
  EXPECT_GT(mouse.x, 200) << "away from where the matrix was built";
  GetAuxAppSettings().m_arrayDefinition.CopyFrom(saved);
}

/// The centre of the box around \p neurons' positions.
CPoint CentreOf(const std::vector<CNeuron *> &neurons) {
  // The sides start inside out so that the first position sets them all. Neurons at x 100, 150 and
  // 300 give left 100 and right 300, hence a centre of 200, not the average of the positions.
  // Callers check the size of the list first, since an empty one has no centre.
  CRect bounds(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
  for (const CNeuron *neuron : neurons) {
    const CPoint p = neuron->GetPosition();
    bounds = CRect(std::min(bounds.left, p.x), std::min(bounds.top, p.y),
                   std::max(bounds.right, p.x), std::max(bounds.bottom, p.y));
  }
  return CPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
}

/// Sends \p view a mouse event of \p type with the left button at \p client.
void SendLeft(QWidget *view, QEvent::Type type, QPoint client) {
  // Qt's convention is that button() names the button that caused the event, while buttons() gives
  // those held after it. The left button is therefore held on a press and no longer held on a
  // release.
  const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, QPointF(client), view->mapToGlobal(QPointF(client)), Qt::LeftButton,
                    held, Qt::NoModifier);
  QApplication::sendEvent(view, &event);
}

TEST(MainFrameWiringTest, ANewLayerComesToThePointerAndStaysWhereTheClickIs) {
  CNeuronArrayDefinition savedMatrix;
  savedMatrix.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  CNeuronLayerDefinition savedLayer;
  savedLayer.CopyFrom(GetAuxAppSettings().m_layerDefinition);
  SWiredFrame f;
  CMessagePump pump(f.doc.GetChannel(), [&f](SAppMessage &m) { f.frame->HandleMessage(m); });
  f.frame->show();
  CKelvanorView *view = f.wiring->View();
  const int w = view->width();
  const int h = view->height();
  // Three neurons in a row, placed with a click at the top left.
  AnswerNextDialog([](QWidget *dialog) {
    dialog->findChild<QLineEdit *>("countX")->setText("3");
    dialog->findChild<QLineEdit *>("countY")->setText("1");
    Press(dialog, "ok");
  });
  ASSERT_TRUE(f.frame->RunCommand(cmd::kNeuronMatrix));
  const QPoint sources(w / 4, h / 4);
  // The press and release together end the placing that the command began. Until then
  // m_placingPaste stays set and the row would still follow the pointer.
  SendLeft(view, QEvent::MouseButtonPress, sources);
  SendLeft(view, QEvent::MouseButtonRelease, sources);
  ASSERT_FALSE(f.doc.m_placingPaste);
  // This is a copy of the list, because the document's selection changes to the new layer later on
  // and the row's neurons are still needed for comparison.
  const std::vector<CNeuron *> row = f.doc.m_selectedNeurons;
  ASSERT_EQ(row.size(), 3u);

  // "Neuron Layer...": OK is pressed with the mouse over the lower right of
  // the canvas; as the dialog closes, the pointer comes over the canvas
  // there, without a move.
  const QPoint pointer(3 * w / 4, 3 * h / 4);
  AnswerNextDialog([&](QWidget *modal) {
    auto *dialog = qobject_cast<CDefineNeuronLayerDlg *>(modal);
    ASSERT_NE(dialog, nullptr);
    // The selected row supplies the sources, so the dialog needs only the connection scheme, the
    // manual mode and the size of the new layer, 2 by 1.
    dialog->SchemeButton(MCM_FULL)->click();
    dialog->ModeButton(NLCM_MANUAL)->click();
    dialog->Fields().countX->setText("2");
    dialog->Fields().countY->setText("1");
    dialog->accept();
  });
  ASSERT_TRUE(f.frame->RunCommand(cmd::kNeuronLayer));
  // Only an enter event is sent, so the view has to bring the layer to the pointer on entry and
  // may not wait for a mouse move.
  QEnterEvent enter{QPointF(pointer), QPointF(pointer), view->mapToGlobal(QPointF(pointer))};
  QApplication::sendEvent(view, &enter);
  const std::vector<CNeuron *> layer = f.doc.m_selectedNeurons;
  // The command leaves its 2 new neurons selected in place of the row. With the 3 sources the net
  // comes to 5.
  ASSERT_EQ(layer.size(), 2u);
  ASSERT_EQ(f.doc.Net().GetNeurons().size(), 5u);
  EXPECT_TRUE(f.doc.m_placingPaste);
  auto expectNear = [](CPoint at, CPoint target, const char *what) {
    EXPECT_NEAR(at.x, target.x, 60) << what;
    EXPECT_NEAR(at.y, target.y, 60) << what;
  };
  expectNear(CentreOf(layer), view->ClientToCanvas(pointer), "the layer comes to the pointer");
  // The row was put at a quarter of the width and the pointer is at three quarters, so a layer
  // left above its sources would fail here.
  EXPECT_GT(std::abs(CentreOf(layer).x - CentreOf(row).x), 200) << "not over its sources";

  // A click at the top right, with no move before it, leaves the layer there.
  const QPoint click(3 * w / 4, h / 4);
  // The click has the same x as the pointer but lies at h / 4 instead of 3 * h / 4. The height
  // thus shows that the press itself moved the layer before the placing ended.
  SendLeft(view, QEvent::MouseButtonPress, click);
  SendLeft(view, QEvent::MouseButtonRelease, click);
  EXPECT_FALSE(f.doc.m_placingPaste);
  expectNear(CentreOf(layer), view->ClientToCanvas(click), "the click leaves the layer there");
  expectNear(CentreOf(row), view->ClientToCanvas(sources), "the sources stay");
  EXPECT_EQ(f.doc.m_selectedNeurons.size(), 2u);

  GetAuxAppSettings().m_arrayDefinition.CopyFrom(savedMatrix);
  GetAuxAppSettings().m_layerDefinition.CopyFrom(savedLayer);
}

TEST(MainFrameWiringTest, NeuronLayerAndMatrixConnectFollowTheSelection) {
  SWiredFrame f;
  CCommandRouter &router = f.frame->Router();
  EXPECT_FALSE(router.Update(cmd::kNeuronLayer).enabled);
  EXPECT_FALSE(router.Update(cmd::kMatrixConnectFromExtra).enabled);
  CNeuronNet &net = f.doc.Net();
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 4; ++i) {
    auto *neuron = new CNeuron;
    neuron->SetID(uint32_t(net.GetNextID()), true);
    // This gives two rows of two: indexes 0 and 1 at (1000, 1000) and (1100, 1000), indexes 2 and
    // 3 at the same x values with y 1300.
    neuron->SetPosition(CPoint(1000 + 100 * (i % 2), 1000 + 300 * (i / 2)));
    net.AddElement(neuron, false);
    neurons.push_back(neuron);
  }
  // The extra selection is a flag on each neuron, kept apart from the document's selection. The
  // upper row gets the flag and the lower row is selected, which gives the commands both sides of
  // a connection.
  neurons[0]->m_extraSelected = neurons[1]->m_extraSelected = true;
  f.doc.SetSelection({neurons[2], neurons[3]});
  EXPECT_TRUE(router.Update(cmd::kNeuronLayer).enabled);
  EXPECT_TRUE(router.Update(cmd::kMatrixConnectFromExtra).enabled);
  EXPECT_TRUE(router.Update(cmd::kMatrixConnectToExtra).enabled);

  // From the canvas's context menu: the matrix connection dialog, accepted
  // with its 1 x 1 groups, links the two rows one to one.
  std::string title;
  AnswerNextDialog([&title](QWidget *dialog) {
    title = dialog->windowTitle().toStdString();
    Press(dialog, "ok");
  });
  Q_EMIT f.wiring->View()->CommandRequested(cmd::kMatrixConnectFromExtra);
  EXPECT_EQ(title, "Matrix Connection Specification");
  // Two links, not the four that joining every source with every target would give. Each runs from
  // an extra selected neuron to the selected one in the same column.
  ASSERT_EQ(net.GetLinks().size(), 2u);
  EXPECT_EQ(neurons[2]->m_inputLinks.at(0)->m_sourceNeuron, neurons[0]);
  EXPECT_EQ(neurons[3]->m_inputLinks.at(0)->m_sourceNeuron, neurons[1]);
}

TEST(MainFrameWiringTest, ToolBarsMarkTheModeThatEscapeReturnsTo) {
  SWiredFrame f;
  f.frame->DockAndShowAllToolbars();
  f.frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.frame.get()));
  QAction *standard = f.frame->Action(cmd::kStandardSelectionMode);
  QAction *newNeurons = f.frame->Action(cmd::kNewNeurons);
  ASSERT_TRUE(standard && newNeurons);
  // The actions' check marks are brought up to date from the event loop, so pending events are
  // processed before the marks are read.
  auto settle = [] { QCoreApplication::processEvents(); };
  ASSERT_TRUE(f.frame->RunCommand(cmd::kNewNeurons));
  settle();
  EXPECT_TRUE(newNeurons->isChecked());
  EXPECT_FALSE(standard->isChecked());
  // Esc on the canvas ends the mode: the bars follow without a command.
  QTest::keyClick(f.wiring->View(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(f.wiring->View()->Mode(), kModeStandard);
  EXPECT_FALSE(newNeurons->isChecked());
  EXPECT_TRUE(standard->isChecked());
}

TEST(MainFrameWiringTest, CommandStatesAreCurrentWithoutTheirMenuShown) {
  // Assistive tools read a menu item's state, and press it, without the
  // menu being shown: each state follows what it depends on. (Another
  // test may have left elements on the system clipboard.)
  QGuiApplication::clipboard()->clear();
  SWiredFrame f;
  f.frame->DockAndShowAllToolbars();
  f.frame->showNormal();
  // The cases below use fixed pixel positions, up to x 400 and y 300, so the window is made large
  // enough for them to fall on the canvas.
  f.frame->resize(1600, 900);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.frame.get()));
  CKelvanorView *view = f.wiring->View();
  auto isEnabled = [&f](int id) { return f.frame->Action(id)->isEnabled(); };
  // Each act brings about the condition that must enable the command id. The cases run in order on
  // one frame, so a command also has to stay disabled through the acts of the cases before it.
  struct SCase {
    const char *what;
    std::function<void()> act;
    int id;
  };
  const SCase cases[] = {
      {"three neurons placed with the mouse", [&] {
         ASSERT_TRUE(f.frame->RunCommand(cmd::kNewNeurons));
         // The mode stays on from click to click, so one command places all three neurons. Escape
         // then ends it.
         for (int x : {200, 300, 400}) {
           QTest::mouseMove(view, QPoint(x, 200));
           QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x, 200));
         }
         QTest::keyClick(view, Qt::Key_Escape);
         ASSERT_EQ(f.doc.Net().GetNeurons().size(), 3u);
       }, cmd::kEditSelectAll},
      {"the view scrolled with the wheel", [&] {
         // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user.
         QWheelEvent wheel(QPointF(300, 300), view->mapToGlobal(QPointF(300, 300)), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                           false);
         QApplication::sendEvent(view, &wheel);
       }, cmd::kCenter},
      {"another program's elements on the system clipboard", [] {
         // The clipboard takes ownership of the data, so it is not deleted here. The bytes are no
         // real net: the MIME type alone has to enable Paste.
         auto *data = new QMimeData;
         data->setData(kNetElementsMimeType, QByteArray("elements"));
         QGuiApplication::clipboard()->setMimeData(data);
       }, cmd::kEditPaste},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(isEnabled(c.id)) << "before";
    c.act();
    // The state may change only in a later turn of the event loop. qWaitFor keeps processing
    // events and returns as soon as the command is enabled, or fails after 2 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return isEnabled(c.id); }, 2000));
  }
  // The system clipboard outlives the frame, so the elements are removed before another test can
  // find them.
  QGuiApplication::clipboard()->clear();
}
