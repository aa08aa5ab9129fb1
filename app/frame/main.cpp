//===- main.cpp - The Kelvanor program ------------------------------------===//

#include "app/frame/KelvanorApp.h"
#include "app/frame/LogindStandbyInhibitor.h"
#include "app/frame/MainFrame.h"
#include "app/frame/StartupCommandLine.h"
#include "app/training/TeachingDialogPorts.h"
#include "app/frame/TerminationSignal.h"
#include "app/lessons/QtMetafileRenderer.h"
#include "training/System.h"

#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

int main(int argc, char *argv[]) {
  QApplication qtApp(argc, argv);
  // The desktop entry that installation puts in place names the program.
  QGuiApplication::setDesktopFileName("kelvanor");
  CKelvanorApp theApp;
  // The teachers' own settings dialogs open as windows.
  CTeachingDialogPorts teachingDialogs;
  // The runs keep the computer out of standby through the login manager; a
  // failure is shown once, in a box that does not hold the runs up.
  CLogindStandbyInhibitor standby([&theApp](const QString &text) {
    auto *box = new QMessageBox(QMessageBox::Warning, "Kelvanor", text, QMessageBox::Ok,
                                theApp.GetMainFrame());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
  });
  CSystem::GetInstance().SetInhibitor(&standby);
  // Windows metafiles are read into patterns through Qt SVG.
  CQtMetafileRenderer metafiles;
  SetMetafileRenderer(&metafiles);
  // SIGTERM and SIGINT close an open modal box and the main window, which
  // ends the program in order (also when they come during start-up).
  bool terminationRequested = false;
  CTerminationSignal termination([&theApp, &terminationRequested] {
    terminationRequested = true;
    while (QWidget *modal = QApplication::activeModalWidget()) {
      if (!modal->close())
        break;
    }
    // Asked to end from outside: no questions that would keep it running.
    if (CMainFrame *frame = theApp.GetMainFrame(); frame && frame->isVisible())
      frame->CloseWithoutQuestions();
    QApplication::quit();
  });
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  if (!theApp.InitInstance(JoinCommandLine(arguments))) {
    const int code = theApp.GetStartupExitCode();
    theApp.ExitInstance();
    CSystem::GetInstance().SetInhibitor(nullptr);
    SetMetafileRenderer(nullptr);
    return code;
  }
  // The idle work runs with the main window's updates after every change.
  const int loopResult = terminationRequested ? 0 : QApplication::exec();
  const int exitResult = theApp.ExitInstance();
  CSystem::GetInstance().SetInhibitor(nullptr);
  SetMetafileRenderer(nullptr);
  return loopResult != 0 ? loopResult : exitResult;
}
