// The script debugger's tests need a QApplication (on the offscreen
// platform) for the dialogs, the main window and the event loop, and keep
// the program's QSettings profile in a folder of their own.
#include "tests/debugger/DebuggerTestSupport.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static const CTestSettingsProfile profile;
  QApplication app(argc, argv);
  // The child process of the lock-key pane test, on an X server.
  if (argc > 1 && std::string_view(argv[1]) == "--lock-key-child")
    return RunDebuggerLockKeyChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
