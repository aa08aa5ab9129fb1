//===- ScriptFormatters.cpp - Debugger texts of the library types ---------===//

#include "scripting/ScriptFormatters.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>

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

} // namespace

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
  for (asUINT i = 0; i < array.GetSize(); ++i) {
    if (i > 0)
      result += ", ";
    result +=
        debugger->ToString(array.At(i), asUINT(array.GetElementTypeId()), expandLevel - 1, engine);
  }
  return result + "]";
}

std::string FormatDictionaryForDebugger(void *value, int expandLevel, CDebugger *debugger) {
  CScriptDictionary &dictionary = *static_cast<CScriptDictionary *>(value);
  std::string result = "(len=" + std::to_string(dictionary.GetSize()) + ")";
  if (expandLevel <= 0 || !debugger)
    return result;
  asIScriptEngine *engine = EngineForValues(*debugger);
  result += " [";
  bool first = true;
  for (CScriptDictionary::CIterator it = dictionary.begin(); it != dictionary.end(); ++it) {
    if (!first)
      result += ", ";
    first = false;
    result += "[" + it.GetKey() + "] = " +
              debugger->ToString(const_cast<void *>(it.GetAddressOfValue()), asUINT(it.GetTypeId()),
                                 expandLevel - 1, engine);
  }
  return result + "]";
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
