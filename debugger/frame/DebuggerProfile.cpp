//===- DebuggerProfile.cpp - The script debugger's profile ----------------===//

#include "debugger/frame/DebuggerProfile.h"

#include "debugger/shell/DebuggerConstants.h"
#include "qtcommon/RecentFileList.h"

#include <QSettings>

// Reads and writes small per-user values. Each function opens a QSettings of its own, and its
// destructor at the end of the statement writes what was changed.
std::unique_ptr<QSettings> OpenDebuggerProfile() {
  return std::make_unique<QSettings>(g_profileCompany, g_profileApplication);
}

std::vector<std::string> LoadRecentScripts() {
  return ReadRecentFileList(*OpenDebuggerProfile(), g_recentFileCount);
}

void AddToRecentScripts(const std::string &path) {
  PutFirstInRecentFileList(*OpenDebuggerProfile(), path, g_recentFileCount);
}

int LoadApplicationLook() {
  // The default serves a missing value; a stored text that is no number reads as 0.
  return OpenDebuggerProfile()->value(g_applicationLookValue, g_applicationLookDefault).toInt();
}

void StoreApplicationLook(int look) {
  OpenDebuggerProfile()->setValue(g_applicationLookValue, look);
}
