//===- main.cpp - The script compiler, the child of a trial build ---------===//
//
// KelvanorScriptCompiler is started by the program for each script build
// (scripting/ScriptTrialBuild.h): it reads the build's request on its
// standard input, compiles the script on an engine configured with the
// program's script API and writes the result on its standard output. It is
// of no use by itself.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptTrialBuild.h"

#include <unistd.h>

int main() { return RunTrialBuildChild(STDIN_FILENO, STDOUT_FILENO); }
