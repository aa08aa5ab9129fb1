//===- DebuggerFolders.cpp - The script debugger's folders ----------------===//

#include "debugger/shell/DebuggerFolders.h"

#include "debugger/shell/DebuggerConstants.h"
#include "platform/ProgramFolders.h"

#include <filesystem>
#include <system_error>

// Derives every path from the program folder and the user's data home. FindDebuggerFolders only
// computes paths, so CreateDebuggerFolders has to run before settings can be saved where the
// Config folder does not exist yet.
std::string SDebuggerFolders::ConfigFolder() const {
  return userDataFolder + "/" + g_configFolderName;
}

std::string SDebuggerFolders::SettingsPath() const {
  return ConfigFolder() + "/" + g_settingsFileName;
}

SDebuggerFolders FindDebuggerFolders(const std::string &programFolder) {
  SDebuggerFolders folders;
  folders.programFolder = programFolder;
  folders.kelvanorFolder = FindProgramFolder(programFolder, g_kelvanorExeName);
  const std::string dataHome = GetUserDataHome();
  folders.userDataFolder =
      dataHome.empty() ? programFolder : dataHome + "/" + g_productFolderName;
  folders.commonDataFolder = folders.userDataFolder;
  return folders;
}

void CreateDebuggerFolders(const SDebuggerFolders &folders) {
  for (const std::string &folder :
       {folders.userDataFolder, folders.ConfigFolder(), folders.commonDataFolder}) {
    // With an error code the call reports a file system error instead of throwing, so a folder
    // that cannot be made does not keep the loop from the next one.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  }
}
