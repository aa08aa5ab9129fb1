// The shared window code's tests need a QApplication (on the offscreen
// platform) for the windows and the event loop, and keep every QSettings
// profile in a folder of their own.
#include "support/TempFolder.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  CTempFolder profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(profile.Path()));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(profile.Path()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
