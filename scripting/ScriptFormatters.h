//===- ScriptFormatters.h - Debugger texts of the library types -*- C++ -*-===//
//
// The value formatters that the script debugger calls to show watched
// values of the library types "string", "array" and "dictionary". Each has
// the add-on debugger's to-string callback signature: the address of the
// value, how many levels of members to expand, and the debugger, whose
// general formatter (CDebugger::ToString) formats elements and entries.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>
#include <angelscript/debugger.h>

#include <string>

/// Strings shorter than this are shown whole; longer ones are cut to it.
inline constexpr size_t kDebuggerStringLimit = 100;
/// An array or a dictionary shows at most this many elements or entries...
inline constexpr size_t kDebuggerElementLimit = 100;
/// ...and no more once its text has grown to this many bytes. The rest is
/// summed up as ", ... (N more)".
inline constexpr size_t kDebuggerContainerTextLimit = 4096;

/// Cuts \p text to at most \p limit bytes: when it is longer, its first
/// bytes (not splitting a UTF-8 character) followed by "... (N more bytes)",
/// N counting what was cut, all within \p limit. A limit too small for the
/// notice keeps only the bytes that fit.
void BoundDebuggerText(std::string &text, size_t limit);

/// "(len=" + byte count + ") \"" + the text + "\"" for a string of fewer
/// than 100 bytes; otherwise its first 100 bytes + "..." (no closing quote).
std::string FormatStringForDebugger(void *value, int expandLevel, AngelScript::CDebugger *debugger);

/// "(len=" + element count + ")"; at an expand level above 0 followed by
/// " [" + the elements formatted by the debugger one level less deep,
/// separated by ", ", + "]". Only the first elements are shown (see
/// kDebuggerElementLimit): the rest becomes ", ... (N more)" before the "]".
std::string FormatArrayForDebugger(void *value, int expandLevel, AngelScript::CDebugger *debugger);

/// "(len=" + entry count + ")"; at an expand level above 0 followed by
/// " [" + "[key] = value" for each entry in the dictionary's order, the value
/// formatted by the debugger one level less deep, separated by ", ", + "]";
/// bounded as an array is.
std::string FormatDictionaryForDebugger(void *value, int expandLevel,
                                        AngelScript::CDebugger *debugger);

/// One field of a record as the debugger shows it: \p value, of the type
/// with id \p typeId, formatted by \p debugger's general formatter at
/// \p expandLevel; "" without a debugger.
std::string FormatFieldForDebugger(const void *value, int typeId, int expandLevel,
                                   AngelScript::CDebugger *debugger);
/// The same for a field whose type is given by its declaration (an enum or
/// a record type): "ERROR" when the engine knows no such type, "{no engine}"
/// when the debugger has no engine.
std::string FormatFieldForDebugger(const void *value, const char *declaration, int expandLevel,
                                   AngelScript::CDebugger *debugger);
