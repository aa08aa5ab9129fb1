//===- StartupCommandLine.cpp - The program's command line ----------------===//

#include "app/frame/StartupCommandLine.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::string Join(std::vector<std::string>::const_iterator first,
                 std::vector<std::string>::const_iterator last) {
  std::string text;
  for (auto it = first; it != last; ++it) {
    if (it != first)
      text += ' ';
    text += *it;
  }
  return text;
}

/// \p path, when relative, taken relative to \p folder (when one is
/// named).
std::string AbsoluteFrom(const std::string &folder, const std::string &path) {
  if (path.empty() || folder.empty() || !std::filesystem::path(path).is_relative())
    return path;
  return (std::filesystem::path(folder) / path).string();
}

} // namespace

bool IsScriptSwitch(const std::string &argument, bool &compileOnly) {
  if (argument.size() != 2 || (argument[0] != '/' && argument[0] != '-'))
    return false;
  const char kind = char(std::toupper(static_cast<unsigned char>(argument[1])));
  if (kind != 'S' && kind != 'C')
    return false;
  compileOnly = kind == 'C';
  return true;
}

SStartupCommand ParseStartupArguments(const std::vector<std::string> &arguments,
                                      const std::string &currentFolder) {
  SStartupCommand command;
  auto end = arguments.end();
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (IsScriptSwitch(*it, command.compileOnly)) {
      end = it;
      command.script = Join(it + 1, arguments.end());
      break;
    }
  }
  // As the open of a document does: a leading and a trailing double quote
  // of the net file's name are no part of it.
  std::string netFile = Join(arguments.begin(), end);
  if (netFile.starts_with('"'))
    netFile.erase(0, 1);
  if (netFile.ends_with('"'))
    netFile.pop_back();
  command.netFile = AbsoluteFrom(currentFolder, netFile);
  // Quotes around the script's path (or a part of it) go before the path is
  // looked at.
  command.script = AbsoluteFrom(currentFolder, RemoveDoubleQuotes(command.script));
  return command;
}

std::string RemoveDoubleQuotes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
  return text;
}
