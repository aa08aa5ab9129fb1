//===- StartupCommandLine.h - The program's command line --------*- C++ -*-===//
//
// The program's arguments: a net file to open, optionally followed by "/S"
// and a script to run after start-up, or by "/C" and a script to compile
// only (the program then ends). A switch is an argument of its own ("/S",
// "/C", "-S" or "-C", either case); a slash inside a path is no switch.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

/// What the command line asks for.
struct SStartupCommand {
  std::string netFile;
  std::string script;
  bool compileOnly = false;
};

/// Whether \p argument is the script switch: "/S", "/C", "-S" or "-C" in
/// either case; \p compileOnly receives whether it is the "C" one.
bool IsScriptSwitch(const std::string &argument, bool &compileOnly);

/// The command of the program's \p arguments (without the program name).
/// The arguments before the first script switch name the net file (one
/// argument, blanks allowed; more are joined with a blank; a leading and a
/// trailing double quote are dropped), those after it the script (joined
/// likewise, without double quotes). A relative net file
/// or script is taken relative to \p currentFolder, the folder the program
/// was started in, since the program changes its working folder during
/// start-up.
SStartupCommand ParseStartupArguments(const std::vector<std::string> &arguments,
                                      const std::string &currentFolder);

/// \p text without any double quote.
std::string RemoveDoubleQuotes(std::string text);
