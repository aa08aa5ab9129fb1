//===- MainFrameWiring.h - The main window's windows and dialogs -*- C++ -*-===//
//
// WireMainFrame connects the main window to the program's windows and
// dialogs: it puts the net canvas in the centre, registers the canvas's own
// commands and every command that opens a dialog or a window with the
// frame's command routing (each with its enable rule), fills the teacher and
// script boxes of the tool bars and gives the frame its start-up script
// dialog and lesson editor window. The Scripting menu's commands and the
// view's script messages go to the script runs (CScriptRunCommands), which
// report to the trace window (MainFrameScripting.cpp); the scripted elements
// and the script commands' WebLink switch are MainFrameRunControl.cpp's.
//
// The returned CMainFrameWiring owns what it made (the canvas, the error
// viewer and lesson editor windows, the tool bar boxes, the script runs and
// their windows). Destroying it takes every registration back and destroys
// those windows; it must go before the main frame and the document.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/frame/CommandRouter.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CKelvanorApp;
class CKelvanorDoc;
class CKelvanorView;
class CQtFileTaskRunner;
class CMainFrame;
class CRelationComboBox;
class CScriptBox;
class CScriptCommandDispatcher;
class CScriptCommandWindows;
class CScriptRunCommands;
class CScriptWindows;
class CSystemClipboard;
class CTeacherBox;
class CViewerWindows;
class CWebLinkWindows;
class IScriptRunControlWindows;


/// A command number registered by the wiring and the layer that has it.
using SWiredCommand = std::pair<ECommandLayer, int>;

/// What WireMainFrame made and registered (see the file comment).
class CMainFrameWiring {
public:
  /// Wires \p frame to \p doc and \p app; the three outlive this object.
  CMainFrameWiring(CMainFrame &frame, CKelvanorDoc &doc, CKelvanorApp &app);
  ~CMainFrameWiring();
  CMainFrameWiring(const CMainFrameWiring &) = delete;
  CMainFrameWiring &operator=(const CMainFrameWiring &) = delete;

  /// The net canvas in the frame's centre.
  CKelvanorView *View() const { return m_view; }
  /// The error viewer windows (and the lesson editor window) of the
  /// document.
  CViewerWindows &Viewers() { return *m_viewers; }
  /// Lists the document's teachers in the teacher box.
  void RefillTeacherBox();
  /// Lists the recently run scripts in the script box.
  void RefillScriptBox();
  /// "Lesson Editor...": creates the lesson editor window on first use and
  /// shows it.
  void OpenLessonEditor();
  /// The document's script runs (start-up, menu, remote requests).
  CScriptRunCommands &ScriptRuns() { return *m_scriptRuns; }
  /// The windows the script runs report to (the trace window).
  CScriptWindows &ScriptWindows() { return *m_scriptWindows; }
  /// The view's handler of the scripts' commands.
  CScriptCommandDispatcher &ScriptDispatcher() { return *m_scriptDispatcher; }
  /// The program's side of WebLink and its windows.
  CWebLinkWindows &WebLink() { return *m_webLink; }
  /// Every command number this wiring registered, in order.
  const std::vector<SWiredCommand> &Registered() const { return m_registered; }

private:
  /// Registers \p run / \p update for \p id in \p layer and remembers it.
  void Add(ECommandLayer layer, int id, CCommandRouter::RunFn run,
           CCommandRouter::UpdateFn update = {});
  /// Same with an enable rule returning bool.
  template <class Rule> void AddIf(ECommandLayer layer, int id, CCommandRouter::RunFn run, Rule rule) {
    Add(layer, id, std::move(run), [rule](SCommandState &state) { state.enabled = rule(); });
  }
  void HostView();
  void AddViewCommands();
  void AddEditCommands();
  /// The menu's Copy and the scripts': \p copy fills the document's
  /// clipboard; the system clipboard takes it with the selection's picture.
  void CopySelection(const std::function<void()> &copy);
  void AddPropertyCommands();
  void AddInsertCommands();
  void AddSettingDialogs();
  void AddTrainingCommands();
  void AddViewerCommands();
  void AddStockCommands();
  void AddCodeGenCommands();
  void AddAppCommands();
  void AddWebLinkCommands();
  void AddToolbarBoxes();
  void AddScriptCommands();
  /// The debugger program's compile and run requests and the frame's
  /// question whether a debugger program is connected.
  void AddDebuggerRequests();
  void AddScriptDispatcher();
  /// The scripted elements (their command, trace reports and the document's
  /// compilation) and the run commands' WebLink and multithreading dialog.
  void AddRunControl();
  void AddFrameHooks();

  CMainFrame &m_frame;
  CKelvanorDoc &m_doc;
  CKelvanorApp &m_app;
  CKelvanorView *m_view = nullptr;
  std::unique_ptr<CQtFileTaskRunner> m_fileTasks;
  std::unique_ptr<CViewerWindows> m_viewers;
  std::unique_ptr<CWebLinkWindows> m_webLink;
  std::unique_ptr<CTeacherBox> m_teacherBox;
  std::unique_ptr<CScriptBox> m_scriptBox;
  std::unique_ptr<CScriptWindows> m_scriptWindows;
  std::unique_ptr<CScriptRunCommands> m_scriptRuns;
  std::unique_ptr<CScriptCommandWindows> m_scriptCommandWindows;
  std::unique_ptr<CScriptCommandDispatcher> m_scriptDispatcher;
  std::unique_ptr<IScriptRunControlWindows> m_runControlWindows;
  std::unique_ptr<CRelationComboBox> m_relationBox;
  std::unique_ptr<CSystemClipboard> m_systemClipboard;
  std::vector<SWiredCommand> m_registered;
  std::vector<QMetaObject::Connection> m_connections;
};

/// Wires \p frame to \p doc and \p app (see the file comment). Called once
/// after the frame exists; the result is destroyed before the frame and the
/// document.
std::unique_ptr<CMainFrameWiring> WireMainFrame(CMainFrame &frame, CKelvanorDoc &doc,
                                                CKelvanorApp &app);
