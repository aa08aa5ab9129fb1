//===- DebuggerConstants.cpp - The script debugger's fixed names ----------===//

#include "debugger/shell/DebuggerConstants.h"

bool g_showLineNumbers = false;

std::string AboutVersionText() {
  return std::string(g_versionText) + "\r\n(" + g_buildDate + ")";
}
