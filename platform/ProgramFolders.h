//===- ProgramFolders.h - Where programs and user data live -----*- C++ -*-===//
//
// The folders both programs (the editor and the script debugger) look up the
// same way: the folder of the running program, the base of the user's data
// folders, and the folder of the other program (beside this one, else on
// PATH).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// The program folder: the folder of the executable or shared library that
/// holds this code (no trailing '/'); "." when it cannot be found.
std::string GetProgramFolder();

/// The base of the user's data folders: $XDG_DATA_HOME when it is an
/// absolute path, else $HOME/.local/share (no trailing '/'); empty when
/// neither is set.
std::string GetUserDataHome();

/// The folder of the program called \p name: \p ownFolder when it holds an
/// executable file of that name, else the folder of the first one on PATH;
/// empty when there is none (or \p name is empty).
std::string FindProgramFolder(const std::string &ownFolder, const std::string &name);

/// \p folder + "/" + \p name, without doubling a trailing '/'; empty when
/// \p folder is empty.
std::string ProgramPathIn(const std::string &folder, const std::string &name);

/// The documentation an installed program finds beside itself:
/// <prefix>/share/doc/kelvanor/README.md for the program in <prefix>/bin;
/// empty when it is not there.
std::string InstalledDocumentation(const std::string &programFolder);
