//===- ScriptCommandTable.cpp - What each posted command code runs --------===//

#include "scripting/commands/ScriptCommandTable.h"

// Keeps one row per command code, indexed directly by the code; a rejected Add leaves the table
// unchanged, so the first row for a code wins.
void CScriptCommandTable::Add(int code, ScriptCommandFn run, EScriptCommandEnd end) {
  std::string failure;
  if (!IsPostedCommand(code))
    failure = "Script command table: code " + std::to_string(code) + " is no posted command";
  else if (!run)
    failure = "Script command table: code " + std::to_string(code) + " has no operation";
  else if (m_rows[size_t(code)].run)
    failure = "Script command table: code " + std::to_string(code) + " has a row already";
  if (!failure.empty()) {
    // Later failures are dropped: if code 5 is added twice and then code 6 without an operation,
    // the error names 5.
    if (m_error.empty())
      m_error = failure;
    return;
  }
  m_rows[size_t(code)] = {run, end};
}

const SScriptCommandRow *CScriptCommandTable::Find(int code) const {
  if (code < 0 || code >= kScriptApiCount || !m_rows[size_t(code)].run)
    return nullptr;
  return &m_rows[size_t(code)];
}
