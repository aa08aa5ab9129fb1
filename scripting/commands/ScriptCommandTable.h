//===- ScriptCommandTable.h - What each posted command code runs -*- C++ -*-===//
//
// CScriptCommandTable maps each command code that a script function posts
// (ScriptApiTable.h) to the GUI thread's operation of that command: one row
// per code. The rows come from the command families, one file each
// (ScriptWindowCommands.cpp, ScriptDialogCommands.cpp, ...); a family adds
// its rows in one function:
//
//   void AddScriptWindowCommands(CScriptCommandTable &table) {
//     table.Add(ScriptApiCode("void ZoomFit()"),
//               [](CScriptCommandDispatcher &d) { d.CommandWindows().ZoomFit(); });
//   }
//
// and is listed by GetScriptCommandFamilies (ScriptCommandFamilies.cpp). A
// family usually also binds the posting script functions of its codes (a
// part of the script API, ScriptRegistrar.h).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptApiTable.h"

#include <array>
#include <span>
#include <string>

class CScriptCommandDispatcher;

/// The GUI thread's operation of one command: reads the argument slots,
/// acts, writes the result slots.
using ScriptCommandFn = void (*)(CScriptCommandDispatcher &dispatcher);

/// How a command ends.
enum class EScriptCommandEnd {
  /// The dispatcher's common end follows (re-analysis, completion, ...).
  common,
  /// No common end and no completion: the command ends the run itself
  /// (ExitKelvanor).
  none,
  /// No common end; the script's wait ends with the end of a think or teach
  /// run (StopThink, StopTeaching). Such a command also runs when its wait
  /// has already ended, as long as the run that posted it goes on: it reads
  /// no slot and writes none.
  runEnd,
};

/// One row of the table.
struct SScriptCommandRow {
  ScriptCommandFn run = nullptr;
  EScriptCommandEnd end = EScriptCommandEnd::common;
};

/// The rows of every posted command code (see the file comment).
class CScriptCommandTable {
public:
  /// Adds the row of \p code. A code that is no posted command, a code
  /// outside the table or a second row for a code is a failure (kept, see
  /// GetError) and changes nothing.
  void Add(int code, ScriptCommandFn run, EScriptCommandEnd end = EScriptCommandEnd::common);
  /// The row of \p code, or null when it has none (script-thread codes,
  /// codes outside the table, codes of families not built).
  const SScriptCommandRow *Find(int code) const;
  /// Whether \p code has a row.
  bool Has(int code) const { return Find(code) != nullptr; }

  /// The first failure of Add ("" while none failed).
  const std::string &GetError() const { return m_error; }

private:
  std::array<SScriptCommandRow, kScriptApiCount> m_rows{};
  std::string m_error;
};

/// One family of commands: adds its rows.
using ScriptCommandFamily = void (*)(CScriptCommandTable &table);

/// The program's command families.
std::span<const ScriptCommandFamily> GetScriptCommandFamilies();
