//===- QtTestSupport.h - Helpers of the programs' window tests --*- C++ -*-===//
//
// Drivers for the tests of both programs' windows: answering the next modal
// dialog while the code under test opens it, and looking at a window as a
// user sees it (offscreen).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "support/TempFolder.h"

#include <functional>
#include <string>

class QWidget;

/// Points every QSettings of the user scope (the programs' profiles, the
/// file dialogs' state) at \p folder, so that a test program never writes
/// the user's own settings nor shares its own with a test program that runs
/// beside it. Called by the test program's main() before any test.
void KeepUserSettingsIn(const std::string &folder);

/// A settings profile in a temporary folder of its own, which every
/// QSettings of the user scope uses (KeepUserSettingsIn) while the object
/// lives; then the profile used before comes back and the folder goes.
/// - The test program's profile: made first in main() as a static object.
///   Qt writes its last settings as the program ends, from its own static
///   objects, and the folder outlives them (and the QApplication).
/// - A test's own, fresh profile: a local object of the test.
class CTestSettingsProfile {
public:
  CTestSettingsProfile();
  ~CTestSettingsProfile();
  CTestSettingsProfile(const CTestSettingsProfile &) = delete;
  CTestSettingsProfile &operator=(const CTestSettingsProfile &) = delete;

  const std::string &Path() const { return m_folder.Path(); }

private:
  CTempFolder m_folder;
  /// The folder in use before, if any.
  std::string m_previous;
};

/// Runs \p answer on the next modal dialog once it is open (polled from a
/// zero-time timer), while the caller's code opens it.
void AnswerNextDialog(std::function<void(QWidget *dialog)> answer);

/// Shows \p window as a user sees it (offscreen) and checks its layout: no
/// label, button, edit or box is cut off or lies outside the window, and no
/// two of them overlap. With KV_GRAB_DIR set, the window is also saved there
/// as the PNG \p file.
void CheckWindowLook(QWidget *window, const char *file);
