//===- QtTestSupport.h - Helpers of the programs' window tests --*- C++ -*-===//
//
// Drivers for the tests of both programs' windows: answering the next modal
// dialog while the code under test opens it, and looking at a window as a
// user sees it (offscreen).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <string>

class QWidget;

/// Points every QSettings of the user scope (the programs' profiles, the
/// file dialogs' state) at \p folder, so that a test program never writes
/// the user's own settings nor shares its own with a test program that runs
/// beside it. Called by the test program's main() before any test.
void KeepUserSettingsIn(const std::string &folder);

/// Runs \p answer on the next modal dialog once it is open (polled from a
/// zero-time timer), while the caller's code opens it.
void AnswerNextDialog(std::function<void(QWidget *dialog)> answer);

/// Shows \p window as a user sees it (offscreen) and checks its layout: no
/// label, button, edit or box is cut off or lies outside the window, and no
/// two of them overlap. With KV_GRAB_DIR set, the window is also saved there
/// as the PNG \p file.
void CheckWindowLook(QWidget *window, const char *file);
