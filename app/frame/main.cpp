//===- main.cpp - The Kelvanor program ------------------------------------===//

#include "app/frame/KelvanorApp.h"
#include "app/frame/KelvanorApplication.h"
#include "app/frame/LogindStandbyInhibitor.h"
#include "app/frame/MainFrame.h"
#include "app/frame/Profile.h"
#include "app/frame/StandbyNotice.h"
#include "app/frame/StartupCommandLine.h"
#include "app/training/TeachingDialogPorts.h"
#include "app/frame/TerminationSignal.h"
#include "app/lessons/QtMetafileRenderer.h"
#include "qtcommon/RegularProfile.h"
#include "qtcommon/ScreenFit.h"
#include "training/System.h"

#include <QApplication>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char *argv[]) {
  // SIGTERM, SIGINT and SIGHUP end the program in order from here on; one
  // that comes during the start is handled once the window's thread gets to
  // it (see CTerminationSignal below).
  CatchTerminationSignals();
  // An output whose reader has gone (`Kelvanor ... 2>&1 | true`) fails the
  // writes to it; it does not end the program. (Programs that scripts start
  // get the default back.)
  ::signal(SIGPIPE, SIG_IGN);
  // Tells the person's own questions from those of an unattended run.
  CKelvanorApplication qtApp(argc, argv);
  // A dialog larger than the screen scrolls, with its buttons in view.
  InstallDialogScreenFit();
  // The profile is read and written only where it is a regular file.
  CRegularProfile profile(kProfileCompany, kProfileProduct);
  // The desktop entry that installation puts in place names the program.
  QGuiApplication::setDesktopFileName("kelvanor");
  // The program ends when its main window closes, whatever tool windows are
  // still open (not when the last window closes, and not through Qt's quit,
  // which gives up when a window refuses to close).
  QGuiApplication::setQuitOnLastWindowClosed(false);
  CKelvanorApp theApp;
  // The teachers' own settings dialogs open as windows.
  CTeachingDialogPorts teachingDialogs;
  // The runs keep the computer out of standby through the login manager; a
  // failure is told once in the program's run: in a box that holds nothing
  // up, or, where nobody watches ("/S", "/C"), in the trace and the next
  // result file.
  CStandbyNotice standbyNotice([&theApp]() -> QWidget * { return theApp.GetMainFrame(); },
                               [&theApp](const QString &text) {
                                 if (!theApp.IsUnattended())
                                   return false;
                                 theApp.NoteUnattended(text.toStdString());
                                 return true;
                               });
  CLogindStandbyInhibitor standby(
      [&standbyNotice](const QString &text) { standbyNotice.Tell(text); });
  CSystem::GetInstance().SetInhibitor(&standby);
  // Windows metafiles are read into patterns through Qt SVG.
  CQtMetafileRenderer metafiles;
  SetMetafileRenderer(&metafiles);
  // SIGTERM, SIGINT and SIGHUP end a running script, close an open modal
  // box and the main window, which ends the program in order (also when
  // they come during start-up).
  bool terminationRequested = false;
  CTerminationSignal termination([&theApp, &terminationRequested] {
    terminationRequested = true;
    theApp.EndOnTerminationSignal();
    QCoreApplication::exit(theApp.GetExitCode());
  });
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  std::error_code noFolder;
  const std::string currentFolder = std::filesystem::current_path(noFolder).string();
  if (!theApp.InitInstance(ParseStartupArguments(arguments, currentFolder))) {
    const int code = theApp.GetStartupExitCode();
    theApp.ExitInstance();
    CSystem::GetInstance().SetInhibitor(nullptr);
    SetMetafileRenderer(nullptr);
    return code;
  }
  QObject::connect(theApp.GetMainFrame(), &CMainFrame::Closed, &qtApp,
                   [&theApp] { QCoreApplication::exit(theApp.GetExitCode()); });
  // The idle work runs with the main window's updates after every change.
  // (A window closed during start-up already has nothing to wait for.)
  if (!terminationRequested && theApp.GetMainFrame()->isVisible())
    QApplication::exec();
  const int exitCode = theApp.GetExitCode();
  theApp.ExitInstance();
  CSystem::GetInstance().SetInhibitor(nullptr);
  SetMetafileRenderer(nullptr);
  return exitCode;
}
