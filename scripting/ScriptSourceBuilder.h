//===- ScriptSourceBuilder.h - Script files into a module, kind-checked -*- C++ -*-===//
//
// CScriptSourceBuilder is the library's script builder (the #include and
// #if pre-processor, metadata) with the files read by the program: a script
// file and every file it includes must be a regular file. A folder, a FIFO
// (whose open would wait for ever for a writer), a device or a socket fails
// the build with a compiler error that names the file and says what it is;
// a file that cannot be read says why, and so does one larger than
// kMaxScriptFileSize bytes (which is not read). Includes resolve as the
// library resolves them: against the folder of the including file, each
// file once.
//
// The library's compiler also stops on an internal assertion at a class or
// enum name of kMaxTypeNameLength or more characters; such a name fails the
// build with a compiler error at the name instead.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>
#include <angelscript/scriptbuilder.h>

#include <cstdint>
#include <string>

/// The script builder of every script build (see the file comment).
class CScriptSourceBuilder : public AngelScript::CScriptBuilder {
public:
  /// A class or enum name has fewer characters than this.
  static constexpr size_t kMaxTypeNameLength = 100;
  /// The most bytes a script file (or an included file) may hold: far more
  /// than any script is written by hand or generated, far less than the
  /// compiler gets through.
  static constexpr uint64_t kMaxScriptFileSize = 16u << 20;

  CScriptSourceBuilder();

  /// Adds the script file \p path (and what it includes) to the module
  /// started last. 1 when added, 0 when it was added before, negative (with a
  /// compiler error) when it cannot be read or is refused.
  int AddScriptFile(const std::string &path);

  /// The bytes of script text added so far, includes counted.
  uint64_t GetSourceBytes() const { return m_sourceBytes; }

private:
  static int OnInclude(const char *include, const char *from, AngelScript::CScriptBuilder *builder,
                       void *self);
  /// Writes a compiler error about \p section at \p offset of \p code.
  void ReportError(const std::string &section, const std::string &code, size_t offset,
                   const std::string &text);
  /// Whether \p code of \p section declares no class or enum whose name is
  /// too long (otherwise the error is reported).
  bool CheckTypeNames(const std::string &section, const std::string &code);

  uint64_t m_sourceBytes = 0;
};

/// \p path as the library's builder names a file: absolute, without "/./"
/// and "/../" steps.
std::string ScriptSectionPath(const std::string &path);
