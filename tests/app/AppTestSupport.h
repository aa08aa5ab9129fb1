//===- AppTestSupport.h - Helpers of the application tests ------*- C++ -*-===//
//
// A temporary folder tree for an application object, a settings file builder
// that writes the fields of any file version from the file's table, and a
// driver that answers the next modal dialog from a zero-time timer.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/frame/KelvanorApp.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

/// An application object whose user data and program folders lie in a
/// temporary folder (both with their "Config"), with a 1920 x 1080 screen.
struct SAppFolders {
  CTempFolder temp;
  CKelvanorApp app;
  SAppFolders();
  std::string UserFile() const { return app.GetSettingsPath(); }
  std::string ProgramFile() const { return app.m_programFolder + "/Config/Settings.cfg"; }
};

/// Puts the process-wide values that the settings tests look at back to
/// their built-in values.
void ResetSettingsGlobals();

/// The values a built settings file holds (chosen exactly representable as
/// floats, so files of old versions keep them).
struct SFixtureValues {
  int32_t thinkWait = 0;
  int32_t teachWait = 0;
  double neuronLow = 0.25;
  double neuronHigh = 0.75;
  double linkSegment = 33.5;
  double quickActivation = 0.125;
  std::string serverIp = "10.0.0.7";
  int32_t serverPort = 3000;
  uint8_t priority = 3;
  int32_t undoSize = 12;
  uint32_t exportBits = 0x55;
  double linkLow = -0.125;
  double linkHigh = 0.375;
  std::string lastScript = "/scripts/run.as";
  std::vector<uint8_t> hintFlags = std::vector<uint8_t>(15, 0);
  /// Rectangles of fields 39 to 44, 55 and 61 in file order.
  std::vector<CRect> rects = std::vector<CRect>(8, CRect(10, 20, 310, 220));
  uint8_t activationDecimals = 40;
  uint8_t weightDecimals = 5;
};

/// A settings file of \p version holding \p values; object fields hold their
/// objects' default records.
std::vector<uint8_t> BuildSettingsFile(int version, const SFixtureValues &values);

/// The child process of the process priority test (started by it as this
/// test program with the argument "--priority-child"): sets the priority of
/// a process with two threads and checks both. \returns the exit status.
int RunPriorityChild();

/// The child process of the lock-key pane test (started by it as this test
/// program with the argument "--lock-key-child", on the test's own X
/// server): shows the main window and checks that its lock-key panes follow
/// the keys set through the server. \returns the exit status.
int RunLockKeyChild();
