//===- KelvanorLaunch.h - Starting the main program -------------*- C++ -*-===//
//
// "Launch Kelvanor" starts the main program by its path alone: the file
// "Kelvanor" in the folder where it was found (SDebuggerFolders), with no
// arguments, through posix_spawn (never a shell, never cut to a length), in
// the debugger's environment and current folder.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// How a launch went.
enum class ELaunchResult {
  noProgram, ///< no main program was found: nothing was tried
  started,   ///< the process runs
  failed,    ///< the process could not be started
};

/// The main program's path in \p kelvanorFolder; empty for an empty folder.
std::string KelvanorProgramPath(const std::string &kelvanorFolder);

/// Starts the main program of \p kelvanorFolder.
ELaunchResult LaunchKelvanor(const std::string &kelvanorFolder);
