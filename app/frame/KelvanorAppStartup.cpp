//===- KelvanorAppStartup.cpp - Start-up, idle work and shut-down ---------===//

#include "app/common/AppSettings.h"
#include "app/common/CommandIds.h"
#include "app/common/DontShowAgainDlg.h"
#include "app/common/Hints.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "qtcommon/MessagePump.h"
#include "app/frame/OutOfMemory.h"
#include "app/frame/Profile.h"
#include "app/frame/ProcessorCores.h"
#include "app/common/QtUiService.h"
#include "app/dialogs/SmallDialogCommands.h"
#include "app/scripting/RemoteScripting.h"
#include "core/MultiThreadingConfig.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdManager.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/TerminationRequest.h"
#include "platform/UiService.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptedElements.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"
#include "core/Neuron.h"
#include "weblink/KelvanorServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

/// The detail of a script run the user closed the main window on.
constexpr const char *kClosedDuringRunText = "The program was closed while the script ran";
/// The detail of a script run ended by a termination signal.
constexpr const char *kTerminatedText =
    "The run was terminated: the program was asked to end (termination signal).";

} // namespace

//===----------------------------------------------------------------------===//
// Start-up
//===----------------------------------------------------------------------===//

bool CKelvanorApp::InitInstance(const SStartupCommand &startup) {
  m_startupExitCode = 0;
  // Nobody answers questions for "/S" and "/C", from the first line of
  // start-up on: what would ask is noted and gets its answer without a
  // window (then the queued run is pending, then it runs unattended).
  m_unattended = startup.compileOnly || !RemoveDoubleQuotes(startup.script).empty();
  m_startingUnattended = m_unattended;
  // The profile (QSettings) of the program.
  QCoreApplication::setOrganizationName(kProfileCompany);
  QCoreApplication::setApplicationName(kProfileProduct);
  m_settingsReset = false;

  // WebLink: the interface with its server publisher.
  m_extInterface = std::make_unique<CExtInterface>();
  m_coreCount = GetStartupCoreCount();

  // The document, the main window as its first view, and the questions to
  // the user on Qt's dialogs.
  m_ownedDocument = std::make_unique<CKelvanorDoc>();
  m_document = m_ownedDocument.get();
  m_mainFrame = std::make_unique<CMainFrame>(*m_document);
  m_messagePump = std::make_unique<CMessagePump>(
      m_document->GetChannel(), [this](SAppMessage &message) {
        if (m_mainFrame)
          m_mainFrame->HandleMessage(message);
      });
  m_uiService = std::make_unique<CQtUiService>(m_mainFrame.get());
  m_uiService->SetUnattended([this] { return m_startingUnattended; }, {});
  m_previousUiService = SetUiService(m_uiService.get());
  // "Extended Properties..." of a noisy relation edits its noise here.
  InstallRelationRandomizationDialog(m_mainFrame.get());
  m_document->OnNewDocument();

  FindFolders();
  if (QScreen *screen = QGuiApplication::primaryScreen())
    m_screenSize = CSize(screen->geometry().width(), screen->geometry().height());
  try {
    LoadSettings();
  } catch (const std::exception &) {
    // A settings file that cannot be used leaves the values read so far.
  }
  // The canvas, the windows and the dialogs behind the menu commands.
  m_wiring = WireMainFrame(*m_mainFrame, *m_document, *this);
  // Nobody answers during a run that is not interactive: no box waits.
  CScriptRunCommands *runs = &m_wiring->ScriptRuns();
  runs->SetProgramUnattended(m_unattended);
  runs->SetStartingUnattended(m_startingUnattended);
  m_uiService->SetUnattended([runs] { return runs->IsUnattendedRunActive(); },
                             [runs](const std::string &text) { runs->NoteUnattendedAnswer(text); });
  // Files of versions 11 to 32 knew other tool bars: the frame docks and
  // shows all of them.
  if (m_dockToolbarsDue)
    PostMessageToView(WM_COMMAND, cmd::kDockAndShowAllToolbars);

  SStartupCommand command = startup;
  command.script = RemoveDoubleQuotes(command.script);
  if (!command.compileOnly) {
    // Shown and painted before any start-up question opens over it.
    m_mainFrame->show();
    QCoreApplication::processEvents();
    if (m_terminated)
      return true; // a termination signal came: nothing more starts
    SetWorkingFolder();
  }
  // Every net file chooser starts in the net folder.
  m_document->m_netFolder = m_netFolder;
  SetProcessorCount(m_coreCount);

  // The script engine with the whole script API and the debugger host.
  // Without it the program runs on; every script run then reports why it
  // cannot start.
  GetScriptEngine().SetDebugHooks(&GetScriptDebugger());
  if (!GetScriptEngine().Initialize() && !GetScriptEngine().GetRegistrationError().empty())
    std::cerr << GetScriptEngine().GetRegistrationError() << "\n";
  // The scripted elements compile into the same engine; the net error
  // function calls them from now on.
  InstallScriptedElements(GetScriptEngine().GetEngine() ? &GetScriptEngine() : nullptr);
  m_netStock = std::make_unique<CNetStock>();
  m_document->SetNetStock(m_netStock.get());
  m_document->SetCaptureBestNet(m_captureBestNet);

  if (command.compileOnly) {
    // The result file tells what the check found; the exit status too.
    m_startupExitCode = m_wiring->ScriptRuns().CompileOnly(command.script) ? 0 : 1;
    EndUnattendedStart();
    return false;
  }

  SetProcessPriority(m_priorityIndex);
  // The WebLink server's notices come to the main window.
  m_extInterface->GetServer().SetOwner(&m_document->GetChannel());
  SetOutOfMemoryNotifier(std::this_thread::get_id(), [runs = &m_wiring->ScriptRuns()] {
    // Nobody could answer during a run that is not interactive: the
    // allocation fails at once, and with it the script's command.
    if (runs->IsUnattendedRunActive())
      throw std::bad_alloc();
    GetUiService().MessageBox(std::string(g_outOfMemoryText), "", MB_OK | MB_ICONERROR);
  });
  m_previousNewHandler = InstallOutOfMemoryHandler();
  ShowStartupHints();

  // Random seeds: the Mersenne Twister from the time in 100 ns units, the
  // combined generator from the time in seconds.
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  g_randomEngine.seed(uint32_t(uint64_t(ticks) & 0xFFFFFFFFu));
  SeedUniformRandomAtStartup(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());

  OpenStartupNet(command.netFile);
  if (m_terminated)
    return true; // a termination signal came while the net was read
  RunStartupScripts(command);
  if (g_remoteScriptingEnabled) {
    // Unattended, a refused folder only switches remote scripting off.
    CNoWindowUiService silent;
    StartRemoteScripting(GetRemoteScriptProcessor(), m_scriptFolder,
                         m_unattended ? silent : GetUiService());
  }
  // The debugger link: a program that cannot take the socket (another
  // Kelvanor has it) runs without one.
  GetScriptDebugger().StartLink();
  EndUnattendedStart();
  return true;
}

void CKelvanorApp::EndUnattendedStart() {
  // From here on the queued run (pending, then running) is what nobody
  // watches.
  m_startingUnattended = false;
  if (m_wiring)
    m_wiring->ScriptRuns().SetStartingUnattended(false);
}

void CKelvanorApp::OpenStartupNet(const std::string &netFile) {
  if (netFile.empty()) {
    m_document->OnNewDocument();
  } else {
    std::error_code unknown; // a loop of links names no file either
    if (m_document->OnOpenDocument(netFile))
      AddToRecentFiles(netFile);
    else if (!std::filesystem::exists(netFile, unknown))
      RemoveFromRecentFiles(netFile);
  }
  m_mainFrame->UpdateFromDocument();
}

bool CKelvanorApp::RunStartupScripts(const SStartupCommand &command) {
  CScriptRunCommands &runs = m_wiring->ScriptRuns();
  if (!PrepareScriptedElements()) {
    if (m_unattended) {
      // The question stays unasked (No: they stay enabled); the queued
      // script cannot run, which its result file says, and the program
      // ends.
      NoteUnattended("Unattended start: \"Disable scripted elements?\" was not asked; answered No.");
      runs.Remote().WriteError("Unable to compile Scripted Elements! The script \"" +
                               command.script + "\" was not run.");
      m_document->EndWithoutQuestions(1);
      PostMessageToView(WM_CLOSE, 0);
      return false;
    }
    // A compile cut short because the program is ending asks nothing.
    if (IsTerminationRequested())
      return false;
    int answer = GetUiService().MessageBox(
        "Unable to compile Scripted Elements!\r\nSee Script Trace window for details.\r\n\r\n"
        "Disable scripted elements?",
        "Error", MB_YESNO | MB_ICONEXCLAMATION);
    if (answer == IDYES)
      GetScriptedElements().m_enabled = false;
    return false;
  }
  if (!command.script.empty()) {
    // Runs unattended as a queued run: one that fails ends the program.
    return runs.Remote().QueueScript(command.script);
  }
  if (m_startupScriptEnabled && !m_startupScriptPath.empty())
    return runs.ExecuteScript(m_startupScriptPath);
  return true;
}

bool CKelvanorApp::PrepareScriptedElements() { return ::PrepareScriptedElements(); }

bool CKelvanorApp::ShowHint(int hint, const std::string &argument) {
  if (m_unattended) {
    const SHint &shown = GetHint(hint);
    NoteUnattended("Unattended start: \"" + std::string(shown.caption) + "\" was not shown; " +
                   (shown.yesNo ? "answered No, nothing changed." : "passed over."));
    return false;
  }
  if (m_hintPresenter)
    return m_hintPresenter(hint, argument);
  return ShowHintBox(hint, argument, m_mainFrame.get());
}

void CKelvanorApp::ShowStartupHints() {
  if (m_priorityIndex >= 2 && ShouldShowHint(HINT_HIGH_PRIORITY))
    ShowHint(HINT_HIGH_PRIORITY);
  if (GetCmdManager().GetMaxSize() == 0 && ShouldShowHint(HINT_UNDO_DISABLED))
    ShowHint(HINT_UNDO_DISABLED);
  if (g_thinkWaitTime != 0 && ShouldShowHint(HINT_LOW_SIMULATION_SPEED) &&
      ShowHint(HINT_LOW_SIMULATION_SPEED))
    g_thinkWaitTime = 0;
  if (g_teachWaitTime != 0 && ShouldShowHint(HINT_LOW_TEACHING_SPEED) &&
      ShowHint(HINT_LOW_TEACHING_SPEED))
    g_teachWaitTime = 0;
  CMultiThreadingConfig threading = GetMultiThreadingConfig();
  if ((!threading.m_enabled || !threading.m_lessonBasedEnabled) &&
      ShouldShowHint(HINT_MULTITHREADING_DISABLED) && ShowHint(HINT_MULTITHREADING_DISABLED)) {
    threading.m_enabled = true;
    threading.m_lessonBasedEnabled = true;
    SetMultiThreadingConfig(threading);
  }
}

void CKelvanorApp::NoteUnattended(const std::string &text) {
  if (m_wiring)
    m_wiring->ScriptRuns().NoteUnattendedAnswer(text);
}

int CKelvanorApp::GetExitCode() const { return m_document ? m_document->GetExitCode() : 0; }

void CKelvanorApp::EndOnTerminationSignal() {
  m_terminated = true;
  int exitCode = 0;
  if (m_wiring && m_wiring->ScriptRuns().TerminateRun(kTerminatedText))
    exitCode = 1; // a failed run that nobody watched
  if (m_wiring && m_wiring->ScriptRuns().IsRunStuck()) {
    // The script thread is stuck in a call that never returns (its result
    // file is written): no orderly end would ever finish waiting for it.
    std::fflush(nullptr);
    ::_exit(exitCode);
  }
  while (QWidget *modal = QApplication::activeModalWidget()) {
    if (!modal->close())
      break;
  }
  if (m_document)
    m_document->EndWithoutQuestions(exitCode);
  if (m_mainFrame && m_mainFrame->isVisible())
    m_mainFrame->CloseWithoutQuestions(exitCode);
}

void CKelvanorApp::PostMessageToView(unsigned message, intptr_t wParam) {
  CMessageChannel &channel = m_document ? m_document->GetChannel() : CMessageChannel::Default();
  channel.Post(message, wParam, 0);
}

//===----------------------------------------------------------------------===//
// Idle work and the update service
//===----------------------------------------------------------------------===//

bool CKelvanorApp::OnIdle(long) {
  // The out-of-memory box's reserve, used up by a failure, comes back once
  // memory is.
  if (std::get_new_handler() == &OnOutOfMemory)
    RestoreOutOfMemoryReserve();
  if (!g_screenUpdateEnabled)
    return false;
  if (!m_document || !g_showLayerInfo || IsThinkRunning() || IsTeachRunning() || !g_scriptIdle)
    return false;
  CNeuronNet &net = m_document->Net();
  if (net.IsStructureValid())
    return false;
  {
    std::lock_guard<CCriticalSection> guard(m_document->GetElementLock());
    // A big net's analysis takes a good part of a second: the window
    // answers meanwhile.
    if (net.GetLinks().size() >= kLongAnalysisLinks)
      m_document->RunLongWork("Layers", [&net] { net.AnalyseStructure(nullptr, false); });
    else
      net.AnalyseStructure(nullptr, false);
  }
  // The layer numbers on the neurons changed.
  const CGraphObjList neurons(net.GetNeurons().begin(), net.GetNeurons().end());
  m_document->UpdateAllViews(kHintRedrawElements, &neurons);
  return false;
}

bool CKelvanorApp::CanShutDownForUpdate() {
  CKelvanorApp *app = GetInstance();
  if (!app || !app->m_document)
    return true;
  return !app->m_document->IsModified();
}

void CKelvanorApp::OnUpdateShutdownRequest() {
  if (CKelvanorApp *app = GetInstance())
    app->PostMessageToView(WM_CLOSE, 0);
}

//===----------------------------------------------------------------------===//
// Shut-down
//===----------------------------------------------------------------------===//

int CKelvanorApp::ExitInstance() {
  // The debugger link first: no debugger program's request comes in while
  // the program ends.
  GetScriptDebugger().StopLink();
  // A run the user closed the window on ends as the user's abort; a
  // request's result file says so.
  if (m_wiring)
    m_wiring->ScriptRuns().EndRunOnClose(kClosedDuringRunText);
  if (m_document) {
    m_document->OnCloseDocument();
    // A run's released teacher copies go on a thread of their own, and each
    // tells the WebLink server, which goes below.
    m_document->WaitForRunMemoryReturn();
  }
  // The windows store their places before the settings are saved.
  if (m_uiService)
    m_uiService->SetUnattended({}, {});
  m_wiring.reset();
  // The scripted elements' contexts go before the script engine.
  InstallScriptedElements(nullptr);
  if (m_extInterface) {
    m_extInterface->GetServer().SetOwner(nullptr);
    m_extInterface->Deactivate();
  }
  if (!m_settingsReset)
    SaveSettings();
  if (m_document)
    m_document->SetNetStock(nullptr);
  m_netStock.reset();
  m_extInterface.reset();
  if (m_previousNewHandler || std::get_new_handler() == &OnOutOfMemory)
    std::set_new_handler(m_previousNewHandler);
  SetOutOfMemoryNotifier({}, {});
  m_messagePump.reset();
  if (m_uiService) {
    SetUiService(m_previousUiService);
    m_uiService.reset();
  }
  UninstallRelationRandomizationDialog();
  m_mainFrame.reset();
  m_document = nullptr;
  m_ownedDocument.reset();
  return 0;
}
