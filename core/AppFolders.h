//===- AppFolders.h - The program's folders ------------------*- C++ -*-===//
//
// Where the program keeps its user data (settings, the teacher file) and
// where the files shipped with it lie (GetProgramFolder, shared with the
// script debugger in platform/ProgramFolders.h).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/ProgramFolders.h"

#include <string>

/// The user data folder: $XDG_DATA_HOME/Kelvanor, else
/// $HOME/.local/share/Kelvanor (no trailing '/').
std::string GetUserDataFolder();
