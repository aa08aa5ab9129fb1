//===- StartupCommandLine.h - The program's command line --------*- C++ -*-===//
//
// The command line of the program is one line of text: a net file, optionally
// followed by "/S" and a script to run after start-up, or by "/C" and a
// script to compile only (the program then ends). The switches match in
// either case, anywhere in the line, also inside a path.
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

/// Splits \p commandLine: TABs are removed and blanks trimmed at both ends;
/// a line of at most 2 characters is all net file. Otherwise the first
/// "/C" or "/S" (any case; "/C" tested first at each position) at positions
/// 0 to length - 3 splits it: the text before is the net file, the text after
/// the script, and "/C" means compile only. Without a switch the whole line
/// is the net file. Both parts are trimmed. \p commandLine receives the
/// line as cleaned.
void ParseStartupCommandLine(std::string &script, std::string &commandLine,
                             std::string &netFile, bool &compileOnly);

/// ParseStartupCommandLine on \p line.
SStartupCommand ParseStartupCommandLine(std::string line);

/// The program's arguments (without the program name) joined by blanks into
/// the one command line the program reads.
std::string JoinCommandLine(const std::vector<std::string> &arguments);

/// \p text without any double quote.
std::string RemoveDoubleQuotes(std::string text);
