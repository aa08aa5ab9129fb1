//===- ScriptedElements.h - The scripted-elements object ---------*- C++ -*-===//
//
// CScriptedElements is the one process-wide object that names the script
// file of the scripted elements (user-defined pattern error summand and net
// error functions) and says whether they are in use. The settings file keeps
// both. Compiling the file and binding its functions needs the script engine;
// until the engine is part of the program nothing can be compiled, so
// CompileScriptedElements reports failure.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>

class CArchive;

/// The scripted-elements settings (see the file comment).
class CScriptedElements : public CObject {
  KV_DECLARE_SERIAL(CScriptedElements)

public:
  static constexpr int32_t kRecordVersion = 1;

  /// The record: int32 version 1, the path as an archive string, the enabled
  /// flag as int32 1 or 0. Reading empties the path first; another version
  /// ends the reading there (enabled unchanged); a record that ends early
  /// or fails leaves the path empty and the feature disabled, and the
  /// failure goes no further.
  void Serialize(CArchive &ar) override;

  /// Releases the bound functions (none are bound without a script engine).
  void ReleaseFunctions() {}

  std::string m_path;
  bool m_enabled = false;
};

/// The process-wide object, created on first use.
CScriptedElements &GetScriptedElements();

/// Compiles the scripted-elements file and binds its functions. Returns
/// false: this program has no script engine yet, so nothing compiles.
bool CompileScriptedElements(CScriptedElements &elements);
