//===- KelvanorLaunch.cpp - Starting the main program ---------------------===//

#include "debugger/shell/KelvanorLaunch.h"

#include "debugger/shell/DebuggerConstants.h"
#include "platform/LaunchProcess.h"
#include "platform/ProgramFolders.h"

// Builds the main program's path from the folder it was found in and spawns it; an empty path ends
// the launch as noProgram before any process is tried.
std::string KelvanorProgramPath(const std::string &kelvanorFolder) {
  return ProgramPathIn(kelvanorFolder, g_kelvanorExeName);
}

ELaunchResult LaunchKelvanor(const std::string &kelvanorFolder) {
  const std::string program = KelvanorProgramPath(kelvanorFolder);
  if (program.empty())
    return ELaunchResult::noProgram;
  return SpawnProgram(program, {program}) > 0 ? ELaunchResult::started : ELaunchResult::failed;
}
