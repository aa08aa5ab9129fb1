// The script debugger's tests need a QApplication (on the offscreen
// platform) for the dialogs, the main window and the event loop, and keep
// the program's QSettings profile in a folder of their own.
#include "tests/qtsupport/QtTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static const CTestSettingsProfile profile;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
