//===- AppFolders.h - The program's folders ------------------*- C++ -*-===//
//
// Where the program keeps its user data (settings, the teacher file) and
// where the files shipped with it lie.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The user data folder: $XDG_DATA_HOME/Kelvanor, else
/// $HOME/.local/share/Kelvanor (no trailing '/').
std::string GetUserDataFolder();
/// The program folder: the folder of the executable or shared library that
/// holds this code (no trailing '/'); "." when it cannot be found.
std::string GetProgramFolder();
