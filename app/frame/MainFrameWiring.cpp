//===- MainFrameWiring.cpp - The main window's windows and dialogs --------===//

#include "app/frame/MainFrameWiring.h"

#include "app/common/QtFileTaskRunner.h"
#include "app/codegen/CodeGenCommands.h"
#include "app/stock/StockManagerDlg.h"
#include "app/structure/AddDecayNeuronsDlg.h"
#include "app/structure/AddDelayNeuronsDlg.h"
#include "app/structure/AddIntegratorNeuronsDlg.h"
#include "app/structure/ConfigureLstmGroupDlg.h"
#include "app/structure/LstmBlockCommand.h"
#include "app/structure/MatrixConnectDlg.h"
#include "app/structure/NeuronLayerCommand.h"
#include "app/dialogs/RandomConnectDlg.h"
#include "app/common/CommandIds.h"
#include "app/common/DontShowAgainDlg.h"
#include "app/common/Hints.h"
#include "app/dialogs/EditRelationRandomizationDlg.h"
#include "app/frame/KelvanorApp.h"
#include "app/canvas/KelvanorView.h"
#include "app/properties/LaunchExeDlg.h"
#include "app/lessons/LessonEditorDlg.h"
#include "app/frame/MainFrame.h"
#include "app/properties/NormalizeWizard.h"
#include "app/properties/PropPageActFunc.h"
#include "app/properties/PropPageNeurons.h"
#include "app/properties/PropertyCommands.h"
#include "app/properties/PropertySheetRunner.h"
#include "app/lessons/SetCsvFileSeparatorsDlg.h"
#include "app/dialogs/SmallDialogCommands.h"
#include "app/frame/SystemClipboard.h"
#include "app/frame/ToolbarBoxes.h"
#include "app/training/TrainingCommands.h"
#include "app/frame/ViewerWindows.h"
#include "app/scripting/ScriptCommandWindows.h"
#include "app/scripting/ScriptWindows.h"
#include "codegen/CodeGenSettings.h"
#include "core/NetStock.h"
#include "app/weblink/WebLinkWindows.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptedElements.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptRunControlWindows.h"
#include "scripting/StringHistory.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>

namespace {

/// What the property sheets take from outside: the relation noise dialog
/// installed at start-up.
SPropertyPageMakers PageMakers() {
  SPropertyPageMakers makers;
  makers.randomization = [](CRandomizeDefinition &noise, double &patternProbability, double &inputProbability) {
    // The dialog is looked up when it is needed, not when the makers are built, so the order of
    // installation does not matter. With none installed the result is false and the three values
    // stay untouched.
    const RelationRandomizationDialog &dialog = GetRelationRandomizationDialog();
    return dialog && dialog(noise, patternProbability, inputProbability);
  };
  return makers;
}

/// The grid spacing new special neurons are placed with.
uint32_t Spacing(CKelvanorView *view) {
  // The sign is tested before the cast, so a spacing of zero or below gives 0 rather than wrapping
  // to a huge unsigned number. A missing view gives 0 too.
  return view && view->Grid().m_spacing > 0 ? uint32_t(view->Grid().m_spacing) : 0;
}

} // namespace

// The order of the calls matters. The viewers come before HostView, which captures them, and the
// view before the methods that set handlers on it. AddEditCommands makes the clipboard that
// scripted copies use, AddWebLinkCommands makes the windows AddRunControl dereferences, and
// AddScriptCommands makes the runs that the dispatcher and the hint handler need.
CMainFrameWiring::CMainFrameWiring(CMainFrame &frame, CKelvanorDoc &doc, CKelvanorApp &app)
    : m_frame(frame), m_doc(doc), m_app(app) {
  m_viewers = std::make_unique<CViewerWindows>(doc, &app, &frame);
  HostView();
  AddViewCommands();
  AddEditCommands();
  AddPropertyCommands();
  AddInsertCommands();
  AddSettingDialogs();
  AddTrainingCommands();
  AddViewerCommands();
  AddStockCommands();
  AddCodeGenCommands();
  AddAppCommands();
  AddWebLinkCommands();
  AddToolbarBoxes();
  AddScriptCommands();
  AddScriptDispatcher();
  AddRunControl();
  AddFrameHooks();
  // The step command may leave link states deferred; every other command
  // may read or change links, so it gets them up to date first.
  m_frame.Router().SetBeforeRun([this](int id) {
    // For example, a step followed by Copy brings the links up to date before the copy, while a
    // row of steps does not pay for it each time.
    if (id != cmd::kThinkStep)
      m_doc.BringLinkStatesUpToDate();
  });
  // Comes last, so that the first refresh finds the commands and hooks registered above.
  m_frame.UpdateAllCommands();
}

// Takes the wiring apart in stages: first the ways in (handlers, connections, router entries),
// then the objects those called, and the view at the end. The frame, the document and the
// application must still be alive, because they are told to drop their callbacks here.
CMainFrameWiring::~CMainFrameWiring() {
  // The handler captures this object, while the teacher manager belongs to the document and lives
  // on.
  m_doc.TeacherManager().SetSelectionHandler({});
  // Many of these connections have the frame as their context, which outlives this object, so Qt
  // would not drop them by itself and their lambdas would be left with dangling pointers.
  for (const QMetaObject::Connection &connection : m_connections)
    QObject::disconnect(connection);
  CCommandRouter &router = m_frame.Router();
  router.SetBeforeRun({});
  // Entries leave in the reverse order of their registration, each under the layer it was added
  // to, since one id can stand in several layers.
  for (auto it = m_registered.rbegin(); it != m_registered.rend(); ++it)
    router.Remove(it->first, it->second);
  m_frame.SetLessonEditorWindow({});
  m_frame.SetStartupScriptDialog({});
  // These handlers hold raw pointers to the runs and the dispatcher, so they are emptied before
  // the two are destroyed below.
  if (m_view) {
    m_view->SetMessageHandler(WM_APP_SCRIPT_FINISHED, {});
    m_view->SetMessageHandler(WM_APP_RUN_QUEUED_SCRIPT, {});
    m_view->SetMessageHandler(WM_APP_DEBUGGER_COMPILE, {});
    m_view->SetMessageHandler(WM_APP_DEBUGGER_RUN, {});
    m_view->SetMessageHandler(WM_APP_SCRIPT_COMMAND, {});
    m_view->SetMessageHandler(WM_APP_TIMER_EXPIRED, {});
    m_view->SetMessageHandler(WM_APP_SCRIPT_TRACE, {});
  }
  m_frame.SetDebuggerConnectedQuery({});
  // The runs end before their windows go; the trace window stores its place.
  m_scriptRuns.reset();
  m_scriptDispatcher.reset();
  // Goes after the dispatcher, which was given a raw pointer to it, and before m_webLink, to which
  // it holds a reference.
  m_runControlWindows.reset();
  m_doc.SetScriptedElementsPreparer({});
  // The scripted elements are not owned here and keep a raw pointer to the script windows, so it
  // is cleared before those windows are destroyed.
  GetScriptedElements().SetWindows(nullptr);
  m_scriptCommandWindows.reset();
  m_scriptWindows.reset();
  m_webLink.reset();
  // The idle function calls into the application object, so it is withdrawn before the frame is
  // left without this wiring.
  m_frame.SetIdleWork({});
  m_doc.SetHintHandler({});
  m_relationBox.reset();
  m_systemClipboard.reset();
  m_scriptBox.reset();
  m_teacherBox.reset();
  // The viewers own the lesson editor window; both leave the document here.
  m_viewers->StoreSettings();
  // The settings are stored just before, while the viewer windows still exist to be asked.
  m_viewers.reset();
  // The frame forgets the view and its message function before the view is deleted below.
  m_frame.SetView(nullptr, {});
  // The document held a raw pointer to m_fileTasks, which is destroyed with the remaining members
  // after this body ends.
  m_doc.SetFileTaskRunner(nullptr);
  if (m_view) {
    m_view->SetMessageHandler(WM_APP_PATTERN_ERROR_UPDATE, {});
    m_view->SetMessageHandler(WM_APP_REMOTE_RUN, {});
    // Taking the widget out hands its ownership back from the main window, so the delete below is
    // the sole one. A central widget that is not this view stays where it is.
    if (m_frame.centralWidget() == m_view)
      m_frame.takeCentralWidget();
    delete m_view;
    m_view = nullptr;
  }
}

// Registers a command and remembers its layer and id for the destructor. A command put on the
// router directly would stay there after this object is gone, with its captured pointers dangling.
void CMainFrameWiring::Add(ECommandLayer layer, int id, CCommandRouter::RunFn run,
                           CCommandRouter::UpdateFn update) {
  m_frame.Router().Add(layer, id, std::move(run), std::move(update));
  m_registered.emplace_back(layer, id);
}

//===----------------------------------------------------------------------===//
// The canvas
//===----------------------------------------------------------------------===//

void CMainFrameWiring::HostView() {
  // The frame is the Qt parent and would delete the view in the end, but the destructor does so
  // earlier, while the document the view works on is still wired up.
  m_view = new CKelvanorView(m_doc, &m_frame);
  CKelvanorView *view = m_view;
  m_frame.SetView(view, [view](SAppMessage &message) { view->HandleMessage(message); });
  CViewerWindows *viewers = m_viewers.get();
  // The viewers pointer is captured raw, which is why the constructor creates m_viewers before
  // calling this method.
  view->SetMessageHandler(WM_APP_PATTERN_ERROR_UPDATE, [viewers](SAppMessage &message) {
    viewers->OnPatternErrorMessage(message.wParam);
  });
  CMainFrame *frame = &m_frame;
  // A command asked for on the canvas goes through the frame's RunCommand, the same entry for each
  // id, instead of calling the document from the view.
  m_connections.push_back(QObject::connect(view, &CKelvanorView::CommandRequested, &m_frame,
                                           [frame](int id) { frame->RunCommand(id); }));
  m_connections.push_back(QObject::connect(view, &CKelvanorView::CursorMoved, &m_frame,
                                           [frame] { frame->UpdatePanes(); }));
  m_connections.push_back(QObject::connect(view, &CKelvanorView::ModeChanged, &m_frame,
                                           [frame] { frame->RequestUpdate(); }));
  view->setFocus();
  // Big net files are read and written beside the event loop, the view
  // showing a still picture meanwhile.
  m_fileTasks = std::make_unique<CQtFileTaskRunner>(&m_frame);
  // Started and Finished form a pair: the first freezes the picture and the second releases it.
  // Both are connected before the document learns of the runner, so no file task can start
  // unnoticed.
  m_connections.push_back(QObject::connect(m_fileTasks.get(), &CQtFileTaskRunner::Started, view,
                                           [view] { view->FreezePicture(true); }));
  m_connections.push_back(QObject::connect(m_fileTasks.get(), &CQtFileTaskRunner::Finished, view,
                                           [view, frame] {
                                             view->FreezePicture(false);
                                             // Asked for after the picture is released, so command
                                             // states are worked out again once the file work is
                                             // over.
                                             frame->RequestUpdate();
                                           }));
  m_doc.SetFileTaskRunner(m_fileTasks.get());
}

void CMainFrameWiring::AddViewCommands() {
  CKelvanorView *view = m_view;
  // The view supplies its own list of ids, and each entry captures its id by value. A command
  // added to that list needs no change here, as the view also answers for its enabling and its
  // check mark.
  for (int id : CKelvanorView::ViewCommands()) {
    Add(
        ECommandLayer::View, id, [view, id] { view->OnCommand(id); },
        [view, id](SCommandState &state) {
          state.enabled = view->IsCommandEnabled(id);
          state.checked = view->CheckState(id);
        });
  }
  // The view's grid and the precision of its numbers.
  Add(ECommandLayer::View, cmd::kSetGridWidth, [view] { OpenGridWidthDialog(view->Grid(), view); });
  Add(ECommandLayer::View, cmd::kAdjustPrecision, [view] { OpenAdjustDecPlacesDialog(view); });
}

void CMainFrameWiring::AddEditCommands() {
  CKelvanorDoc &doc = m_doc;
  QWidget *parent = &m_frame;
  const auto D = ECommandLayer::Document;
  // Copied elements also go to the system clipboard, with the picture of the
  // selection, so that another Kelvanor pastes them.
  m_systemClipboard = std::make_unique<CSystemClipboard>(doc.GetClipboardPort());
  CSystemClipboard *clipboard = m_systemClipboard.get();
  // Another program's copy may make Paste possible.
  CMainFrame *frame = &m_frame;
  // The clipboard belongs to the whole application and outlives the frame, so this connection is
  // among those the destructor cuts by hand.
  m_connections.push_back(QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                                           frame, [frame] { frame->RequestUpdate(); }));
  AddIf(
      D, cmd::kEditCopy, [&doc, this] { CopySelection([&doc] { doc.CopyToClipboard(); }); },
      [&doc] { return doc.OnUpdateCopy(); });
  AddIf(
      D, cmd::kEditPaste,
      [&doc, clipboard] {
        // Receive has to come first, so that content from another program is taken in before the
        // document pastes. In the other order, Paste would insert what the document held before.
        clipboard->Receive();
        doc.PasteClipboard();
      },
      [&doc] { return doc.OnUpdatePaste(); });
  AddIf(D, cmd::kTraceSelectionDown, [&doc] { doc.TraceSelectionDownwards(false); },
        [&doc] { return doc.OnUpdateTraceDownwards(); });
  AddIf(D, cmd::kTraceSelectionUp, [&doc] { doc.TraceSelectionUpwards(false); },
        [&doc] { return doc.OnUpdateTraceUpwards(); });
  AddIf(D, cmd::kSetUndoBufferSize, [&doc, parent] { OpenUndoSizeDialog(doc, parent); },
        [&doc] { return doc.OnUpdateSetUndoBufferSize(); });
  // One dialog serves both directions: true connects from the extra selection and false, in the
  // next command, to it.
  AddIf(D, cmd::kRandomConnectFromExtra, [&doc, parent] { OpenRandomConnectDialog(doc, true, parent); },
        [&doc] { return doc.OnUpdateRandomConnectFromExtraSelection(); });
  AddIf(D, cmd::kRandomConnectToExtra, [&doc, parent] { OpenRandomConnectDialog(doc, false, parent); },
        [&doc] { return doc.OnUpdateRandomConnectToExtraSelection(); });
  AddIf(D, cmd::kExport, [&doc, parent] { OpenNetExportDialog(doc, parent); },
        [&doc] { return doc.OnUpdateFileExport(); });
  AddIf(D, cmd::kNeuronAutoNaming, [&doc, parent] { OpenAutoNamingDialog(doc, parent); },
        [&doc] { return doc.OnUpdateNeuronAutoNaming(); });
  // The dialog function is made anew for each run, with the frame as parent, and the document
  // calls it when it needs the user's answer.
  AddIf(D, cmd::kMatrixConnectFromExtra,
        [&doc, parent] { doc.OnMatrixConnectFromExtraSelection(MakeMatrixConnectDialog(parent)); },
        [&doc] { return doc.OnUpdateConnectFromExtraSelection(); });
  AddIf(D, cmd::kMatrixConnectToExtra,
        [&doc, parent] { doc.OnMatrixConnectToExtraSelection(MakeMatrixConnectDialog(parent)); },
        [&doc] { return doc.OnUpdateConnectToExtraSelection(); });
  Add(D, cmd::kLinkSegmentLength, [&doc, parent] { OpenLinkSegmentLengthDialog(doc, parent); });
  Add(D, cmd::kRandomizationSettings, [&doc, parent] { OpenRandomizationSettingsDialog(doc, parent); });
}

// Shared by the Copy command and the scripts' copy. The picture is rendered as an argument, hence
// before Copy is entered and before the given function can change anything.
void CMainFrameWiring::CopySelection(const std::function<void()> &copy) {
  m_systemClipboard->Copy(m_view->RenderSelection(), copy);
}

void CMainFrameWiring::AddPropertyCommands() {
  CKelvanorDoc &doc = m_doc;
  QWidget *parent = &m_frame;
  const auto D = ECommandLayer::Document;
  // The lambdas below take their own copies, because this local is gone by the time a command
  // runs.
  const SPropertyPageMakers makers = PageMakers();
  AddIf(D, cmd::kProperties, [&doc, makers] { EditProperties(doc, MakePropertySheetRunner(makers)); },
        [&doc] { return OnUpdateEditProperties(doc); });
  AddIf(D, cmd::kEditOwningGroups, [&doc, makers] { EditOwningGroups(doc, MakePropertySheetRunner(makers)); },
        [&doc] { return OnUpdateEditOwningGroups(doc); });
  Add(D, cmd::kDefaultProperties, [&doc, makers] {
    // The document supplies the default neuron and link and this callback edits them. The sheet
    // runner is moved into the callback's own capture, so it lives as long as the document keeps
    // the callback.
    doc.OnDefaultProperties([run = MakePropertySheetRunner(makers)](CNeuron &neuron, CLink &link) {
      return EditDefaultProperties(neuron, link, run);
    });
  });
  // The relation dialog gets the same noise function as the property sheets, so both open the one
  // dialog installed at start-up.
  AddIf(
      D, cmd::kEditCurrentGroupRelation,
      [&doc, makers, parent] { doc.OnEditCurrentRelation(MakeEditRelationDialog(makers.randomization, parent)); },
      [&doc] { return doc.OnUpdateEditCurrentRelation(); });
  AddIf(
      D, cmd::kNormalizationWizard,
      [&doc, parent] {
        // The wizard works on the setup the document passes in by reference, and its result goes
        // back to the document, which decides what to do with it.
        doc.OnNormalizationWizard(
            [parent](SNormalizationWizardSetup &setup) { return RunNormalizeWizard(setup, parent); });
      },
      [&doc] { return doc.OnUpdateNormalizationWizard(); });
}

void CMainFrameWiring::AddInsertCommands() {
  CKelvanorDoc &doc = m_doc;
  CKelvanorView *view = m_view;
  QWidget *parent = &m_frame;
  CKelvanorApp *app = &m_app;
  const auto D = ECommandLayer::Document;
  const SPropertyPageMakers makers = PageMakers();
  AddIf(D, cmd::kNeuronMatrix, [&doc, makers, parent] { OnNeuronMatrix(doc, MakeNeuronMatrixDialog(makers, parent)); },
        [] { return !CKelvanorDoc::IsBusy(); });
  AddIf(
      D, cmd::kNeuronLayer,
      [&doc, makers, parent] {
        SNeuronLayerDialogs dialogs =
            MakeNeuronLayerDialogs(MakeLayerTemplateEditor(makers), parent);
        // Adds the one dialog the layer command takes from here. An empty result means the user
        // cancelled, which keeps that case apart from an accepted value of 0.
        dialogs.randomLinks = [parent]() -> std::optional<uint32_t> {
          CRandomConnectDlg dialog(parent);
          if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
          return uint32_t(dialog.GetValue());
        };
        OnNeuronLayer(doc, dialogs);
      },
      [&doc] { return OnUpdateNeuronLayer(doc); });
  AddIf(D, cmd::kLstmBlock,
        [&doc, parent] {
          // The settings are edited in place through the reference, and the dialog's result is
          // returned to OnLstmBlock.
          OnLstmBlock(doc, [parent](CLstmConfig &config) {
            return RunConfigureLstmGroupDialog(config, parent);
          });
        },
        [] { return OnUpdateLstmBlock(); });
  // One rule for four commands: decay, delay and integrator neurons and the program launched when
  // firing. The differential neuron has a rule of its own.
  auto special = [&doc] { return doc.OnUpdateAddSpecialNeurons(); };
  // The spacing is read when the command runs, so a grid width changed since start-up counts for
  // the new neurons.
  AddIf(D, cmd::kDecayNeurons, [&doc, view, parent] { CAddDecayNeuronsDlg::Run(doc, Spacing(view), parent); },
        special);
  AddIf(D, cmd::kDelayNeurons, [&doc, view, parent] { CAddDelayNeuronsDlg::Run(doc, Spacing(view), parent); },
        special);
  AddIf(D, cmd::kIntegratorNeurons,
        [&doc, view, parent] { CAddIntegratorNeuronsDlg::Run(doc, Spacing(view), parent); }, special);
  AddIf(D, cmd::kDifferentialNeuron, [&doc, view] { doc.OnAddDifferentialNeuron(Spacing(view)); },
        [&doc] { return doc.OnUpdateAddDifferentialNeuron(); });
  AddIf(D, cmd::kExecutableWhenFiring,
        [&doc, app, parent] { CLaunchExeDlg::Run(doc, app->m_documentsFolder, parent); }, special);
}

// These dialogs get the parent window and no document, so they sit in the frame layer and are
// registered without a state function.
void CMainFrameWiring::AddSettingDialogs() {
  QWidget *parent = &m_frame;
  const auto F = ECommandLayer::Frame;
  Add(F, cmd::kQuickActivationValue, [parent] { OpenQuickActivationDialog(parent); });
  Add(F, cmd::kSetSimulationSpeed, [parent] { OpenThinkSpeedDialog(parent); });
  Add(F, cmd::kSetTeachSpeed, [parent] { OpenTeachSpeedDialog(parent); });
  Add(F, cmd::kNeuronAutoSelectThresholds, [parent] { OpenNeuronAutoSelectDialog(parent); });
  Add(F, cmd::kLinkAutoSelectThresholds, [parent] { OpenLinkAutoSelectDialog(parent); });
  Add(F, cmd::kCsvSeparatorSettings, [parent] {
    CSetCsvFileSeparatorsDlg dialog(parent);
    dialog.exec();
  });
}

void CMainFrameWiring::AddTrainingCommands() {
  CKelvanorDoc &doc = m_doc;
  CKelvanorApp &app = m_app;
  QWidget *parent = &m_frame;
  const auto D = ECommandLayer::Document;
  auto idle = [] { return CKelvanorDoc::IsIdle(); };
  AddIf(
      D, cmd::kTeacherManager,
      [this, &doc, parent] {
        // A false result leaves the viewers and the teacher box as they were. Otherwise the
        // viewers are given the function that refills the box.
        if (RunTeacherManagerCommand(doc, parent))
          m_viewers->AfterTeacherManager([this] { RefillTeacherBox(); });
      },
      [&doc] { return doc.OnUpdateTeacherManager(); });
  AddIf(D, cmd::kConfigureNetErrorFunction, [parent] { RunNetErrorFunctionCommand(parent); }, idle);
  AddIf(D, cmd::kConfigureShotgun, [parent] { RunConfigureShotgunCommand(parent); }, idle);
  // Registered without the idle rule of its neighbours. Dialogs left open are refreshed by script
  // commands through RefreshMultithreadingDialog.
  Add(D, cmd::kConfigureMultiThreading, [&doc, parent] { RunMultiThreadingCommand(&doc, parent); });
  // The document's flag is the one in force: a script may set it.
  Add(
      D, cmd::kCaptureBestNetOnStock,
      [&doc, &app, parent] {
        // The application's copy is brought in line first, since the command below works on that
        // copy and would otherwise start from a value a script has since changed.
        app.m_captureBestNet = doc.IsCaptureBestNetOn();
        RunCaptureBestNetCommand(app.m_captureBestNet, &doc, parent);
      },
      [&doc](SCommandState &state) { state.checked = doc.IsCaptureBestNetOn(); });
}

//===----------------------------------------------------------------------===//
// The net stock, code generation and the application's own commands
//===----------------------------------------------------------------------===//

void CMainFrameWiring::AddStockCommands() {
  CKelvanorDoc &doc = m_doc;
  CMainFrame *frame = &m_frame;
  const auto A = ECommandLayer::App;
  AddIf(
      A, cmd::kStockManager,
      [&doc, frame] {
        // Without a stock the command does nothing. The function passed last lets the manager ask
        // for fresh command states.
        if (CNetStock *stock = doc.GetNetStock())
          RunStockManager(doc, *stock, doc.m_netFolder, frame, [frame] { frame->RequestUpdate(); });
      },
      [] { return CKelvanorDoc::IsIdle(); });
  Add(A, cmd::kCaptureNetOnStock, [&doc] { doc.CaptureNetOnStockDefault(std::string()); });
}

void CMainFrameWiring::AddCodeGenCommands() {
  CKelvanorDoc &doc = m_doc;
  CKelvanorApp &app = m_app;
  QWidget *parent = &m_frame;
  const auto D = ECommandLayer::Document;
  // C and C++ share one configuration function and differ in the language constant. The working
  // folder is read at the time of the call.
  Add(D, cmd::kCCodeConfiguration,
      [&app, parent] { RunCodeGenConfiguration(CGL_C, app.m_workingFolder, parent); });
  Add(D, cmd::kCppCodeConfiguration,
      [&app, parent] { RunCodeGenConfiguration(CGL_CPP, app.m_workingFolder, parent); });
  // Both generate commands use this rule, so they are enabled and greyed together.
  auto canGenerate = [&doc] { return CanGenerateCode(doc); };
  AddIf(D, cmd::kCCodeGenerate, [&doc] { RunGenerateCCode(doc); }, canGenerate);
  AddIf(D, cmd::kCppCodeGenerate, [&doc, parent] { RunGenerateCppCode(doc, parent); }, canGenerate);
}

void CMainFrameWiring::AddAppCommands() {
  CKelvanorApp &app = m_app;
  const auto A = ECommandLayer::App;
  AddIf(A, cmd::kResetToDefaultSettings, [&app] { app.OnResetToDefaultSettings(); },
        [&app] { return app.OnUpdateResetToDefaultSettings(); });
  AddIf(A, cmd::kCheckForUpdates, [] { CKelvanorApp::OnCheckForUpdates(); },
        [] { return CKelvanorDoc::IsIdle(); });
  // The mark is read back from the application's state instead of being flipped here, so it shows
  // the setting in force.
  Add(A, cmd::kAutomaticUpdateSearch, [] { CKelvanorApp::OnAutomaticUpdateSearch(); },
      [](SCommandState &state) { state.checked = CKelvanorApp::IsAutomaticUpdateSearchOn(); });
}

void CMainFrameWiring::AddViewerCommands() {
  CViewerWindows *viewers = m_viewers.get();
  const auto F = ECommandLayer::Frame;
  Add(F, cmd::kLessonEditor, [this] { OpenLessonEditor(); });
  AddIf(F, cmd::kNetErrorViewer, [viewers] { viewers->OnNetErrorViewer(); },
        [viewers] { return viewers->OnUpdateNetErrorViewer(); });
  // The enable rule is told whether a lesson editor window exists, not whether it is visible. The
  // run function gets a way to open that editor itself.
  AddIf(
      F, cmd::kPatternErrorViewer, [this, viewers] { viewers->OnPatternErrorViewer([this] { OpenLessonEditor(); }); },
      [viewers] { return viewers->OnUpdatePatternErrorViewer(viewers->GetLessonEditorWindow() != nullptr); });
}

void CMainFrameWiring::AddWebLinkCommands() {
  SWebLinkPlaces places;
  places.dataFolder = m_app.m_userDataFolder;
  places.programFolder = m_app.m_programFolder;
  // The two rectangles are handed over by address, so the application object must outlive
  // m_webLink.
  places.externalNeuronsRect = &m_app.m_externalNeuronsRect;
  places.activeConnectionsRect = &m_app.m_activeConnectionsRect;
  m_webLink = std::make_unique<CWebLinkWindows>(m_doc, &m_frame, std::move(places));
  CWebLinkWindows *web = m_webLink.get();
  CKelvanorDoc &doc = m_doc;
  // The cast keeps the low eight bits of wParam, so 258 would arrive as 2; the notice codes have
  // to fit in one byte.
  m_view->SetMessageHandler(WM_APP_REMOTE_RUN,
                            [&doc](SAppMessage &message) { doc.OnPeerRunNotice(uint8_t(message.wParam)); });
  const auto D = ECommandLayer::Document;
  auto active = [] { return CWebLinkWindows::IsWeblinkActive(); };
  // The commands that need WebLink off or on say so when it is not.
  auto whileActive = [active](bool on) {
    // With on false and WebLink running, true == false greys the command and the reason reads
    // "WebLink is already on". The reason is filled in even while the command is enabled, so it
    // has meaning only together with a false enabled state.
    return [active, on](SCommandState &state) {
      state.enabled = active() == on;
      state.reason = on ? "WebLink is off" : "WebLink is already on";
    };
  };
  Add(D, cmd::kActivateWebLink, [web] { web->ActivateWeblink(); }, whileActive(false));
  Add(D, cmd::kDeactivateWebLink, [web] { web->DeactivateWeblink(); }, whileActive(true));
  Add(D, cmd::kActiveConnections, [web] { web->OnActiveConnections(); }, whileActive(true));
  Add(D, cmd::kServerSettings, [web] { web->OnServerSettings(); });
  Add(D, cmd::kExternalNeuronsManager, [web] { web->OnExternalNeuronsManager(); });
  Add(D, cmd::kReconnectExternNeurons, [web] { web->OnReconnectExternNeurons(); },
      [&doc, active](SCommandState &state) {
        state.enabled = active() && doc.HasExternNeurons();
        // WebLink being off is named first, even when the net has no extern neurons either,
        // because the command needs both.
        state.reason = active() ? "the net has no extern neurons" : "WebLink is off";
      });
  AddIf(D, cmd::kMakeNeuronsPublic, [&doc] { doc.OnMakeNeuronsPublic(); },
        [&doc] { return doc.OnUpdateMakeNeuronsPublic(); });
  AddIf(D, cmd::kMakeNeuronsExtern, [&doc] { doc.OnMakeNeuronsExtern(); },
        [&doc] { return doc.OnUpdateMakeNeuronsExtern(); });
  AddIf(D, cmd::kMakeNeuronsPrivate, [&doc] { doc.OnMakeNeuronsPrivate(); },
        [&doc] { return doc.OnUpdateMakeNeuronsPrivate(); });
  // The flag is captured by reference and read at each update, so it must live as long as the
  // router entry. The three globals below do; a local variable would not.
  auto toggle = [this, D](int id, std::function<void()> run, const std::atomic<bool> &flag) {
    Add(D, id, std::move(run), [&flag](SCommandState &state) { state.checked = flag.load(); });
  };
  toggle(cmd::kEnableRemoteThink, [web] { web->OnToggleRemoteThink(); }, g_remoteThinkEnabled);
  toggle(cmd::kWebLinkSyncDuringThink, [web] { web->OnToggleSyncDuringThink(); }, g_weblinkSyncDuringThink);
  toggle(cmd::kEnableNagle, [web] { web->OnToggleNagle(); }, g_nagleEnabled);
}

// The menu command, the scripts and the pattern error viewer all open the editor through here, so
// it is built the same way for each.
void CMainFrameWiring::OpenLessonEditor() {
  CKelvanorDoc &doc = m_doc;
  CKelvanorApp &app = m_app;
  QWidget *parent = &m_frame;
  // The viewers get a function that builds the window and not a window, which leaves it to them
  // whether a new one is needed.
  m_viewers->OnLessonEditor(
      [&doc, &app, parent]() -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<CLessonEditorDlg>(doc.LessonEditor(), &doc, parent);
        // Set before InitWindow, so the folder is already in place while the window sets itself
        // up.
        window->m_lessonFolder = app.m_lessonFolder;
        window->InitWindow();
        return window;
      },
      m_frame.isMinimized());
}

//===----------------------------------------------------------------------===//
// Tool bar boxes and the frame's own hooks
//===----------------------------------------------------------------------===//

void CMainFrameWiring::RefillTeacherBox() {
  // Callbacks can ask for a refill while there is no box, as before AddToolbarBoxes has run or
  // during destruction, hence the test.
  if (m_teacherBox)
    m_teacherBox->Update(m_doc.TeacherManager());
}

void CMainFrameWiring::RefillScriptBox() {
  if (m_scriptBox)
    m_scriptBox->Update(GetRecentScripts());
  // Done even without a box: the document's chosen path must follow the engine's current script
  // whichever way that was selected.
  m_doc.m_chosenScriptPath = GetScriptEngine().GetCurrentScript();
}

void CMainFrameWiring::AddToolbarBoxes() {
  m_teacherBox = std::make_unique<CTeacherBox>(m_frame.TeacherCombo());
  m_scriptBox = std::make_unique<CScriptBox>(m_frame.ScriptCombo());
  // Both boxes are filled once here; later refills come from the handlers and connections set up
  // below.
  RefillTeacherBox();
  RefillScriptBox();
  // The box follows the selected teacher whoever selects it (a script's
  // SelectTeacher among others).
  m_doc.TeacherManager().SetSelectionHandler([this] { RefillTeacherBox(); });
  CKelvanorDoc &doc = m_doc;
  CTeacherBox *teacherBox = m_teacherBox.get();
  CScriptBox *scriptBox = m_scriptBox.get();
  // The activated signal is sent for a user's choice and not for an index set by the program, so a
  // refill does not come back as a new selection. Without a combo box there is nothing to connect.
  if (QComboBox *box = m_frame.TeacherCombo())
    m_connections.push_back(QObject::connect(box, &QComboBox::activated, box, [teacherBox, &doc](int) {
      teacherBox->OnChange(doc.TeacherManager());
    }));
  if (QComboBox *box = m_frame.ScriptCombo())
    m_connections.push_back(QObject::connect(box, &QComboBox::activated, box, [scriptBox, &doc](int) {
      // The chosen script becomes the current one, which F5 runs.
      scriptBox->OnChange(GetRecentScripts(), [&doc](const std::string &path) {
        GetScriptEngine().SelectScriptFile(path);
        // The path is read back from the engine rather than taken from the box, so the document
        // holds what the engine really made current.
        doc.m_chosenScriptPath = GetScriptEngine().GetCurrentScript();
      });
    }));
  // The script box is usable only while no script runs; the frame applies
  // the state.
  AddIf(ECommandLayer::Frame, cmd::kScriptCombo, [] {}, [] { return g_scriptIdle.load(); });
  // The teacher box while neither a teach run nor a script runs; the
  // relation box once relations are registered.
  AddIf(ECommandLayer::Document, cmd::kTeacherCombo, [] {}, [&doc] { return doc.OnUpdateTeacherManager(); });
  m_relationBox = std::make_unique<CRelationComboBox>(m_frame.RelationCombo(), doc);
  // Like the two other box entries, this has an empty run function: choosing an item is handled by
  // the box, and the entry exists for its enabled state.
  AddIf(ECommandLayer::Document, cmd::kRelationCombo, [] {}, [&doc] { return doc.OnUpdateRelationBox(); });
  // A new or opened net comes with the teacher file read again.
  m_connections.push_back(QObject::connect(&m_frame, &CMainFrame::DocumentReplaced, &m_frame, [this] {
    // The frame emits DocumentReplaced before it requests its update, so the boxes are already
    // refilled when the command states are worked out.
    RefillTeacherBox();
    RefillScriptBox();
  }));
}

// Comes after AddScriptCommands, because the hint handler keeps a pointer to the script runs. The
// functions installed here are taken back one by one in the destructor.
void CMainFrameWiring::AddFrameHooks() {
  CKelvanorApp *app = &m_app;
  // The document's hints in the hint box; a hint switched off answers as
  // suppressed.
  // Nobody answers during a run that is not interactive ("/S", a remote
  // request): the hint counts as suppressed, and the trace and the result
  // file say so; a hint that follows the person's own command is shown.
  QWidget *frame = &m_frame;
  CScriptRunCommands *runs = &ScriptRuns();
  // Gives one of three answers: suppressed, IDOK or IDCANCEL. The switched-off test stands first,
  // so a hint the user has turned off leaves no note in an unattended run.
  m_doc.SetHintHandler([frame, runs](int hint) {
    if (!ShouldShowHint(hint))
      return kHintSuppressed;
    // Both conditions are needed. During an unattended run, a hint from the run itself is noted
    // and suppressed, while one caused by a person's command at the same time still opens the box.
    if (runs->IsUnattendedRunActive() && GetQuestionOrigin() != EQuestionOrigin::person) {
      runs->NoteUnattendedAnswer("Unattended run: \"" + std::string(GetHint(hint).caption) +
                                 "\" was not shown; answered as when it is switched off.");
      return kHintSuppressed;
    }
    return ShowHintBox(hint, {}, frame) ? IDOK : IDCANCEL;
  });
  // The structure analysis of the layer display runs with the frame's
  // updates while nothing runs.
  m_frame.SetIdleWork([app] { app->OnIdle(0); });
  // Installing this function is also what enables the start-up script command. The frame passes
  // local copies of path and flag and stores them only when the result is true.
  m_frame.SetStartupScriptDialog([app](QWidget *parent, std::string &path, bool &enabled) {
    return AskStartupScript(app->m_scriptFolder, path, enabled, parent);
  });
  CViewerWindows *viewers = m_viewers.get();
  // Each of the four functions looks the window up again, because it may not exist yet or may have
  // been replaced since; a kept pointer could dangle.
  SLessonEditorWindow editor;
  editor.isShown = [viewers] {
    QWidget *window = viewers->GetLessonEditorWindow();
    // Qt counts a minimised window as visible, so such an editor is both shown and minimised, and
    // isMinimised tells the two cases apart.
    return window && window->isVisible();
  };
  editor.isMinimised = [viewers] {
    QWidget *window = viewers->GetLessonEditorWindow();
    return window && window->isMinimized();
  };
  editor.minimise = [viewers] {
    // With no editor open, minimising and restoring do nothing.
    if (QWidget *window = viewers->GetLessonEditorWindow())
      window->showMinimized();
  };
  editor.restore = [viewers] {
    if (QWidget *window = viewers->GetLessonEditorWindow())
      window->showNormal();
  };
  m_frame.SetLessonEditorWindow(std::move(editor));
}

// The caller owns the result and has to destroy it before the frame, the document and the
// application, since the wiring keeps references to all three and uses them in its destructor.
std::unique_ptr<CMainFrameWiring> WireMainFrame(CMainFrame &frame, CKelvanorDoc &doc, CKelvanorApp &app) {
  return std::make_unique<CMainFrameWiring>(frame, doc, app);
}
