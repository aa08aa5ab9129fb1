//===- main.cpp - The Kelvanor script debugger program --------------------===//

#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "debugger/shell/DebuggerConstants.h"
#include "platform/UiService.h"
#include "qtcommon/QtDialogService.h"
#include "qtcommon/RegularProfile.h"
#include "qtcommon/ScreenFit.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char *argv[]) {
  QApplication qtApp(argc, argv);
  // A dialog larger than the screen scrolls, with its buttons in view.
  InstallDialogScreenFit();
  // The profile is read and written only where it is a regular file.
  CRegularProfile profile(g_profileCompany, g_profileApplication);
  CKelvanorScriptDebuggerApp theApp;
  CQtDialogService ui(nullptr, g_profileApplication);
  CScopedUiService scopedUi(ui);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i)
    arguments.emplace_back(argv[i]);
  if (!theApp.InitInstance(arguments)) {
    theApp.ExitInstance();
    return 1;
  }
  ui.SetParent(theApp.GetMainFrame());
  const int result = QApplication::exec();
  theApp.ExitInstance();
  return result;
}
