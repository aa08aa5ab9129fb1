//===- DebuggerFolders.h - The script debugger's folders --------*- C++ -*-===//
//
// Where the script debugger lives and keeps its data:
//
//   program folder   the folder of the running program
//   main program     the folder of "Kelvanor": beside this program, else the
//                    first on PATH; empty when there is none
//   user data        $XDG_DATA_HOME/KelvanorScriptDebugger (default
//                    ~/.local/share/KelvanorScriptDebugger); the program
//                    folder when neither XDG_DATA_HOME nor HOME is set
//   common data      the same as the user data (Linux has no data folder
//                    common to all users that a user may write)
//
// The settings file lies in the Config folder of the user data folder.
// The folders are created at start-up but never entered: the current folder
// stays the one the program was started in, so that relative paths on the
// command line name the files the user meant.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The script debugger's folders (see the file comment).
struct SDebuggerFolders {
  std::string programFolder;
  std::string kelvanorFolder;
  std::string userDataFolder;
  std::string commonDataFolder;

  /// The Config folder of the user data folder.
  std::string ConfigFolder() const;
  /// The settings file.
  std::string SettingsPath() const;
};

/// The folders of a debugger program that runs from \p programFolder.
SDebuggerFolders FindDebuggerFolders(const std::string &programFolder);

/// Creates the user data folder, its Config folder and the common data
/// folder where they are missing (with missing parents). Errors are ignored:
/// the settings are then not kept.
void CreateDebuggerFolders(const SDebuggerFolders &folders);
