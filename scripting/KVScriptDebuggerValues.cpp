//===- KVScriptDebuggerValues.cpp - Value texts and evaluation ------------===//
//
// The debugger program asks for values by name while the script is halted.
// The name is found among the locals of the halted function, the members of
// its object, then the globals of its module; its value becomes text here,
// without the C locale.
//
//===----------------------------------------------------------------------===//

#include "scripting/KVScriptDebugger.h"

#include <charconv>
#include <cstring>

using namespace AngelScript;

namespace {

/// \p value in the shortest general notation with at most \p digits
/// significant digits.
template <class T> std::string FormatReal(T value, int digits) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, digits);
  return std::string(buffer, result.ptr);
}

/// An address as "0x" and lower-case hexadecimal digits.
std::string FormatAddress(const void *address) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), reinterpret_cast<uintptr_t>(address), 16);
  return "0x" + std::string(buffer, result.ptr);
}

template <class T> T Read(const void *value) {
  T result;
  std::memcpy(&result, value, sizeof(T));
  return result;
}

/// The text of a primitive value; false when \p typeId is no primitive.
bool FormatPrimitive(const void *value, asUINT typeId, std::string &text) {
  switch (typeId) {
  case asTYPEID_VOID:
    text = "<void>";
    return true;
  case asTYPEID_BOOL:
    // As its byte: a value the script left uninitialised holds any byte.
    text = Read<uint8_t>(value) != 0 ? "true" : "false";
    return true;
  case asTYPEID_INT8:
    text = std::to_string(Read<int8_t>(value));
    return true;
  case asTYPEID_INT16:
    text = std::to_string(Read<int16_t>(value));
    return true;
  case asTYPEID_INT32:
    text = std::to_string(Read<int32_t>(value));
    return true;
  case asTYPEID_INT64:
    text = std::to_string(Read<int64_t>(value));
    return true;
  case asTYPEID_UINT8:
    text = std::to_string(Read<uint8_t>(value));
    return true;
  case asTYPEID_UINT16:
    text = std::to_string(Read<uint16_t>(value));
    return true;
  case asTYPEID_UINT32:
    text = std::to_string(Read<uint32_t>(value));
    return true;
  case asTYPEID_UINT64:
    text = std::to_string(Read<uint64_t>(value));
    return true;
  case asTYPEID_FLOAT:
    text = FormatReal(Read<float>(value), 9);
    return true;
  case asTYPEID_DOUBLE:
    text = FormatReal(Read<double>(value), 17);
    return true;
  default:
    return false;
  }
}

} // namespace

//===----------------------------------------------------------------------===//
// Value texts
//===----------------------------------------------------------------------===//

std::string CKVScriptDebugger::ToString(void *value, asUINT typeId, int expandMembersLevel,
                                        asIScriptEngine *engine) {
  if (!value)
    return "<null>";
  std::string text;
  if (FormatPrimitive(value, typeId, text))
    return text;

  if ((typeId & asTYPEID_MASK_OBJECT) == 0) {
    // An enum: its number and the name of the last constant with that value.
    const int number = Read<int>(value);
    text = std::to_string(uint32_t(number));
    asITypeInfo *type = engine ? engine->GetTypeInfoById(int(typeId)) : nullptr;
    for (asUINT n = type ? type->GetEnumValueCount() : 0; n-- > 0;) {
      int constant = 0;
      const char *name = type->GetEnumValueByIndex(n, &constant);
      if (constant == number && name)
        return text + ", " + name;
    }
    return text;
  }

  if (typeId & asTYPEID_SCRIPTOBJECT)
    return FormatScriptObject(value, typeId, expandMembersLevel, engine);

  if (typeId & asTYPEID_OBJHANDLE)
    value = *static_cast<void **>(value);
  if (!engine)
    return "{no engine}";
  asITypeInfo *type = engine->GetTypeInfoById(int(typeId));
  const bool isReference = type && (type->GetFlags() & asOBJ_REF);
  if (isReference)
    text = "{" + FormatAddress(value) + "}";
  if (!value || !type)
    return text;
  auto formatter = m_toStringCallbacks.find(type);
  if (formatter == m_toStringCallbacks.end() && (type->GetFlags() & asOBJ_TEMPLATE)) {
    // A template instance without a formatter of its own: the template's.
    formatter = m_toStringCallbacks.find(engine->GetTypeInfoByName(type->GetName()));
  }
  if (formatter == m_toStringCallbacks.end())
    return text;
  if (isReference)
    text += " ";
  return text + formatter->second(value, expandMembersLevel, this);
}

std::string CKVScriptDebugger::FormatScriptObject(void *value, asUINT typeId, int expandMembersLevel,
                                                  asIScriptEngine *engine) {
  if (typeId & asTYPEID_OBJHANDLE)
    value = *static_cast<void **>(value);
  auto *object = static_cast<asIScriptObject *>(value);
  std::string text = "{" + FormatAddress(object) + "}";
  if (!object || expandMembersLevel <= 0)
    return text;
  asITypeInfo *type = object->GetObjectType();
  for (asUINT n = 0; n < object->GetPropertyCount(); ++n) {
    ++m_valueDepth;
    text += "\n" + std::string(size_t(2 * m_valueDepth), ' ') + "-->";
    const char *declaration = type ? type->GetPropertyDeclaration(n) : nullptr;
    text += declaration ? declaration : "";
    text += " = ";
    text += ToString(object->GetAddressOfProperty(n), asUINT(object->GetPropertyTypeId(n)),
                     expandMembersLevel - 1, engine);
    --m_valueDepth;
  }
  return text;
}

std::string CKVScriptDebugger::ToStringWithEngine(void *value, asUINT typeId, int expandMembersLevel) {
  return ToString(value, typeId, expandMembersLevel, GetEngine());
}

std::string CKVScriptDebugger::ToStringByDecl(void *value, const std::string &declaration,
                                              int expandMembersLevel) {
  asIScriptEngine *engine = GetEngine();
  const int typeId = engine ? engine->GetTypeIdByDecl(declaration.c_str()) : -1;
  if (typeId < 0)
    return "ERROR";
  return ToString(value, asUINT(typeId), expandMembersLevel, engine);
}

//===----------------------------------------------------------------------===//
// Evaluation
//===----------------------------------------------------------------------===//

namespace {

/// The name an expression asks for and the scope it names ("" none, "::"
/// the global namespace).
struct SValueName {
  std::string scope;
  std::string name;
};

/// Splits \p expression into scope and name: the last identifier is the
/// name; "::" separates scopes; a one-character prefix such as "@" or a dot
/// is skipped; anything else ends the scan.
SValueName ParseValueName(asIScriptEngine *engine, const std::string &expression) {
  SValueName result;
  size_t position = 0;
  while (position < expression.size()) {
    asUINT length = 0;
    const asETokenClass token =
        engine->ParseToken(expression.c_str() + position, expression.size() - position, &length);
    if (length == 0)
      break;
    const std::string rest = expression.substr(position);
    if (token == asTC_IDENTIFIER) {
      result.name = expression.substr(position, length);
    } else if (token == asTC_KEYWORD && length == 2) {
      if (rest == "::")
        break;
      if (result.scope.empty() && result.name.empty())
        result.scope = "::";
      else if (result.scope == "::" || result.scope.empty())
        result.scope = result.name;
      else
        result.scope += "::" + result.name;
      result.name.clear();
    } else if (token == asTC_KEYWORD && length == 1) {
      if (rest == "@")
        break;
    } else {
      break;
    }
    position += length;
  }
  return result;
}

/// A local variable of the function at stack level 0 that is in scope:
/// the last one declared with \p name.
bool FindLocal(asIScriptContext *ctx, const std::string &name, void *&address, int &typeId) {
  for (int n = ctx->GetVarCount(0); n-- > 0;) {
    const char *varName = ctx->GetVarName(asUINT(n), 0);
    if (!varName || name != varName || !ctx->IsVarInScope(asUINT(n), 0))
      continue;
    address = ctx->GetAddressOfVar(asUINT(n), 0);
    typeId = ctx->GetVarTypeId(asUINT(n), 0);
    return address != nullptr;
  }
  return false;
}

/// "this" or a property of the object whose method is halted.
bool FindMember(asIScriptContext *ctx, asIScriptFunction *function, const std::string &name,
                void *&address, int &typeId) {
  asITypeInfo *type = function->GetObjectType();
  auto *object = static_cast<char *>(ctx->GetThisPointer(0));
  if (!type || !object)
    return false;
  if (name == "this") {
    address = object;
    typeId = ctx->GetThisTypeId(0);
    return true;
  }
  for (asUINT n = 0; n < type->GetPropertyCount(); ++n) {
    const char *propName = nullptr;
    int propTypeId = 0, offset = 0, compositeOffset = 0;
    bool isReference = false, isCompositeIndirect = false;
    type->GetProperty(n, &propName, &propTypeId, nullptr, nullptr, &offset, &isReference, nullptr,
                      &compositeOffset, &isCompositeIndirect);
    if (!propName || name != propName)
      continue;
    char *at = object + compositeOffset;
    if (isCompositeIndirect) {
      at = *reinterpret_cast<char **>(at);
      if (!at)
        return false;
    }
    at += offset;
    if (isReference)
      at = *reinterpret_cast<char **>(at);
    address = at;
    typeId = propTypeId;
    return address != nullptr;
  }
  return false;
}

/// A global variable of the function's module in the namespace \p space.
bool FindGlobal(asIScriptFunction *function, const std::string &space, const std::string &name,
                void *&address, int &typeId) {
  asIScriptModule *module = function->GetModule();
  if (!module)
    return false;
  for (asUINT n = 0; n < module->GetGlobalVarCount(); ++n) {
    const char *varName = nullptr;
    const char *varSpace = nullptr;
    int varTypeId = 0;
    module->GetGlobalVar(n, &varName, &varSpace, &varTypeId);
    if (!varName || name != varName || space != (varSpace ? varSpace : ""))
      continue;
    address = module->GetAddressOfGlobalVar(n);
    typeId = varTypeId;
    return address != nullptr;
  }
  return false;
}

} // namespace

bool CKVScriptDebugger::Evaluate(asIScriptContext *ctx, const std::string &expression, std::string &text) {
  text.clear();
  asIScriptEngine *engine = ctx ? ctx->GetEngine() : nullptr;
  asIScriptFunction *function = ctx ? ctx->GetFunction(0) : nullptr;
  if (!engine || !function)
    return false;
  const SValueName value = ParseValueName(engine, expression);
  if (value.name.empty())
    return false;

  void *address = nullptr;
  int typeId = 0;
  bool found = value.scope.empty() && FindLocal(ctx, value.name, address, typeId);
  found = found || FindMember(ctx, function, value.name, address, typeId);
  if (!found) {
    std::string space = value.scope;
    if (space.empty())
      space = function->GetNamespace() ? function->GetNamespace() : "";
    else if (space == "::")
      space.clear();
    found = FindGlobal(function, space, value.name, address, typeId);
  }
  if (!found)
    return false;
  text = ToString(address, asUINT(typeId), 3, engine) + "\n";
  return true;
}
