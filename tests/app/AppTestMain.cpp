// The app tests need a QApplication (on the offscreen platform, see the
// test's environment) for the dialogs and the event loop, and keep every
// QSettings profile in a folder of their own.
#include "AppTestSupport.h"
#include "app/frame/KelvanorApplication.h"
#include "tests/qtsupport/QtTestSupport.h"
#include "tests/support/KeepWorkingFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static const CTestSettingsProfile profile;
  // The program's application: the person's input is told as it is there.
  CKelvanorApplication app(argc, argv);
  // The child process of the priority test.
  if (argc > 1 && std::string_view(argv[1]) == "--priority-child")
    return RunPriorityChild();
  if (argc > 1 && std::string_view(argv[1]) == "--lock-key-child")
    return RunLockKeyChild();
  ::testing::InitGoogleTest(&argc, argv);
  CKeepWorkingFolder::Install();
  return RUN_ALL_TESTS();
}
