//===- AppSettings.cpp - Process-wide options of the program --------------===//

#include "app/common/AppSettings.h"

#include <mutex>

// Each atomic is consistent only by itself; a reader of two options may see one new and one old
// value.
std::atomic<bool> g_showSpikes{false};
std::atomic<bool> g_linksInFront{false};
std::atomic<bool> g_showWinner{false};

std::atomic<double> g_quickActivation{0.5};

std::atomic<bool> g_netErrorLogScale{false};
std::atomic<bool> g_remoteScriptingEnabled{false};

namespace {
std::mutex g_remoteFolderLock;
std::string g_remoteScriptFolder;
} // namespace

std::string GetRemoteScriptFolder() {
  std::lock_guard<std::mutex> lock(g_remoteFolderLock);
  // The returned copy is made before the lock is released, so a concurrent SetRemoteScriptFolder
  // cannot change the string during copying.
  return g_remoteScriptFolder;
}

void SetRemoteScriptFolder(const std::string &folder) {
  std::lock_guard<std::mutex> lock(g_remoteFolderLock);
  g_remoteScriptFolder = folder;
}
