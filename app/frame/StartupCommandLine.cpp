//===- StartupCommandLine.cpp - The program's command line ----------------===//

#include "app/frame/StartupCommandLine.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Trim(const std::string &text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Clean(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
  return Trim(text);
}

} // namespace

void ParseStartupCommandLine(std::string &script, std::string &commandLine,
                             std::string &netFile, bool &compileOnly) {
  commandLine = Clean(commandLine);
  compileOnly = false;
  script.clear();
  netFile = commandLine;
  if (commandLine.size() <= 2)
    return;
  std::string upper = commandLine;
  for (char &c : upper)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  for (size_t pos = 0; pos + 3 <= upper.size(); ++pos) {
    if (upper[pos] != '/')
      continue;
    char kind = upper[pos + 1];
    if (kind != 'C' && kind != 'S')
      continue;
    netFile = Clean(commandLine.substr(0, pos));
    script = Clean(commandLine.substr(pos + 2));
    compileOnly = kind == 'C';
    return;
  }
}

SStartupCommand ParseStartupCommandLine(std::string line) {
  SStartupCommand command;
  ParseStartupCommandLine(command.script, line, command.netFile, command.compileOnly);
  return command;
}

std::string JoinCommandLine(const std::vector<std::string> &arguments) {
  std::string line;
  for (const std::string &argument : arguments) {
    if (!line.empty())
      line += ' ';
    line += argument;
  }
  return line;
}

std::string RemoveDoubleQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}
