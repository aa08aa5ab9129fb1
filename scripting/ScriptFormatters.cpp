//===- ScriptFormatters.cpp - Debugger texts of the library types ---------===//

#include "scripting/ScriptFormatters.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

#include <cstdint>

using namespace AngelScript;

namespace {

/// The engine whose types the debugger looks up for a dictionary's values:
/// that of the script context running on this thread (the debugger formats
/// while the script is halted), else the debugger's own.
asIScriptEngine *EngineForValues(CDebugger &debugger) {
  if (asIScriptContext *context = asGetActiveContext())
    return context->GetEngine();
  return debugger.GetEngine();
}

/// Whether the container text \p text may take another element after
/// \p shown of them.
bool MayShowMore(const std::string &text, size_t shown) {
  return shown < kDebuggerElementLimit && text.size() < kDebuggerContainerTextLimit;
}

/// Ends a container's text: ", ... (N more)" for the \p hidden elements
/// not shown, then "]".
std::string &CloseContainer(std::string &text, size_t hidden) {
  if (hidden > 0)
    text += ", ... (" + std::to_string(hidden) + " more)";
  return text += "]";
}

} // namespace

void BoundDebuggerText(std::string &text, size_t limit) {
  if (text.size() <= limit)
    return;
  // The notice for the most bytes that can be cut: the real one is no longer.
  const size_t noticeRoom = std::string("... ( more bytes)").size() + std::to_string(text.size()).size();
  if (limit < noticeRoom) {
    text.resize(limit);
    return;
  }
  size_t kept = limit - noticeRoom;
  // Not inside a UTF-8 character: back up over its continuation bytes.
  while (kept > 0 && (uint8_t(text[kept]) & 0xC0) == 0x80)
    --kept;
  const size_t cut = text.size() - kept;
  text.resize(kept);
  text += "... (" + std::to_string(cut) + " more bytes)";
}

std::string FormatStringForDebugger(void *value, int, CDebugger *) {
  const std::string &text = *static_cast<const std::string *>(value);
  std::string result = "(len=" + std::to_string(text.size()) + ") \"";
  if (text.size() < kDebuggerStringLimit)
    return result + text + "\"";
  return result + text.substr(0, kDebuggerStringLimit) + "...";
}

std::string FormatArrayForDebugger(void *value, int expandLevel, CDebugger *debugger) {
  CScriptArray &array = *static_cast<CScriptArray *>(value);
  std::string result = "(len=" + std::to_string(array.GetSize()) + ")";
  if (expandLevel <= 0 || !debugger)
    return result;
  asIScriptEngine *engine = array.GetArrayObjectType()->GetEngine();
  result += " [";
  const asUINT size = array.GetSize();
  asUINT i = 0;
  for (; i < size && MayShowMore(result, i); ++i) {
    if (i > 0)
      result += ", ";
    result +=
        debugger->ToString(array.At(i), asUINT(array.GetElementTypeId()), expandLevel - 1, engine);
  }
  return CloseContainer(result, size - i);
}

std::string FormatDictionaryForDebugger(void *value, int expandLevel, CDebugger *debugger) {
  CScriptDictionary &dictionary = *static_cast<CScriptDictionary *>(value);
  std::string result = "(len=" + std::to_string(dictionary.GetSize()) + ")";
  if (expandLevel <= 0 || !debugger)
    return result;
  asIScriptEngine *engine = EngineForValues(*debugger);
  result += " [";
  size_t shown = 0;
  for (CScriptDictionary::CIterator it = dictionary.begin();
       it != dictionary.end() && MayShowMore(result, shown); ++it, ++shown) {
    if (shown > 0)
      result += ", ";
    result += "[" + it.GetKey() + "] = " +
              debugger->ToString(const_cast<void *>(it.GetAddressOfValue()), asUINT(it.GetTypeId()),
                                 expandLevel - 1, engine);
  }
  return CloseContainer(result, dictionary.GetSize() - shown);
}

std::string FormatFieldForDebugger(const void *value, int typeId, int expandLevel,
                                   CDebugger *debugger) {
  if (!debugger)
    return std::string();
  return debugger->ToString(const_cast<void *>(value), asUINT(typeId), expandLevel,
                            debugger->GetEngine());
}

std::string FormatFieldForDebugger(const void *value, const char *declaration, int expandLevel,
                                   CDebugger *debugger) {
  asIScriptEngine *engine = debugger ? debugger->GetEngine() : nullptr;
  if (!engine)
    return "{no engine}";
  const int typeId = engine->GetTypeIdByDecl(declaration);
  if (typeId < 0)
    return "ERROR";
  return debugger->ToString(const_cast<void *>(value), asUINT(typeId), expandLevel, engine);
}
