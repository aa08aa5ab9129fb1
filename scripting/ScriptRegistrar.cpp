//===- ScriptRegistrar.cpp - Checked registration of the script API -------===//

#include "scripting/ScriptRegistrar.h"

#include <cstring>

using namespace AngelScript;

// Routes refused registrations and binding mistakes into one error text that keeps the first
// failure, without stopping the registrations that follow.
CScriptRegistrar::CScriptRegistrar(asIScriptEngine &engine, CDebugger *debugger)
    : m_engine(engine), m_debugger(debugger) {}

bool CScriptRegistrar::HasNativeCalls() {
  return std::strstr(asGetLibraryOptions(), "AS_MAX_PORTABILITY") == nullptr;
}

bool CScriptRegistrar::Check(int result, std::string_view what) {
  // Zero is not the only success: AngelScript returns a function's id, a positive number, when it
  // registers one.
  if (result >= 0)
    return true;
  Fail("Script API registration refused \"" + std::string(what) + "\" (code " +
       std::to_string(result) + ")");
  return false;
}

void CScriptRegistrar::BindApiFunction(int code, const asSFuncPtr &function, asDWORD callConv) {
  // Must come before both table accesses, since a code of -1 cast to size_t would become a huge
  // index.
  if (code < 0 || code >= kScriptApiCount) {
    Fail("Script API registration: no declaration has the code " + std::to_string(code));
    return;
  }
  const std::string declaration(kScriptApi[size_t(code)].declaration);
  if (m_bound[size_t(code)]) {
    Fail("Script API registration: \"" + declaration + "\" is bound twice");
    return;
  }
  // Set before the engine answers, so a refused row also counts as bound.
  m_bound[size_t(code)] = true;
  Check(m_engine.RegisterGlobalFunction(declaration.c_str(), function, callConv), declaration);
}

bool CScriptRegistrar::IsApiFunctionBound(int code) const {
  return code >= 0 && code < kScriptApiCount && m_bound[size_t(code)];
}

void CScriptRegistrar::Fail(const std::string &text) {
  // An empty text would leave HasFailed false.
  if (m_error.empty())
    m_error = text;
}
