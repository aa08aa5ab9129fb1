//===- DebuggerProfile.h - The script debugger's profile --------*- C++ -*-===//
//
// The script debugger keeps small per-user values in its QSettings profile
// (organisation "Local AppWizard-Generated Applications", program
// "KelvanorScriptDebugger"): the recent-file list of 8 scripts, the newest
// first, the window look "ApplicationLook" (214 until one is chosen) and the
// tool bars' customised layout (group "Toolbars", CToolbarLayout).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>
#include <string>
#include <vector>

class QSettings;

/// The profile.
std::unique_ptr<QSettings> OpenDebuggerProfile();

/// The recent scripts, the newest first.
std::vector<std::string> LoadRecentScripts();
/// Puts \p path first among the recent scripts (8 kept).
void AddToRecentScripts(const std::string &path);

/// The window look (a command number 210..220), 214 when none is stored.
int LoadApplicationLook();
void StoreApplicationLook(int look);
