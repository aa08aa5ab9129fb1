//===- ScriptApiRegistration.cpp - Everything scripts can use -------------===//
//
// CScriptEngine::RegisterScriptApi registers, once at start-up, the library
// add-ons (access mask 1), then inside the configuration group
// "MAIN_SCRIPTING_CONFIG_GROUP" (access mask 2) the program's enumerations,
// records, script types and the functions of the declaration table, and last
// the debugger's value formatters. A script module with access mask 3 sees
// both. The parts of the script API (ScriptRegistrar.h) come in at their
// stages. Nothing is registered afterwards.
//
// The add-on that defines its own type `file` is not registered: the program
// has a script type of that name.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptEngine.h"

#include "scripting/ScriptDebugHooks.h"
#include "scripting/ScriptEnums.h"
#include "scripting/ScriptFileSystem.h"
#include "scripting/ScriptFormatters.h"

#include <angelscript/datetime.h>
#include <angelscript/scriptany.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptdictionary.h>
#include <angelscript/scriptgrid.h>
#include <angelscript/scripthandle.h>
#include <angelscript/scripthelper.h>
#include <angelscript/scriptmath.h>
#include <angelscript/scriptstdstring.h>
#include <angelscript/weakref.h>

using namespace AngelScript;

namespace {

/// The access masks: the library, and the program's own API.
constexpr asDWORD kLibraryAccess = 1;
constexpr asDWORD kProgramAccess = 2;

void RegisterFormatter(CScriptRegistrar &registrar, const char *typeName,
                       CDebugger::ToStringCallback formatter) {
  const asITypeInfo *type = registrar.GetEngine().GetTypeInfoByName(typeName);
  if (!type) {
    registrar.Fail(std::string("Script API registration: no type \"") + typeName +
                   "\" for its debugger formatter");
    return;
  }
  registrar.GetDebugger()->RegisterToStringCallback(type, formatter);
}

/// Whether \p engine builds a module.
bool CanBuild(asIScriptEngine &engine) {
  asIScriptModule *probe = engine.GetModule("RegistrationCheck", asGM_ALWAYS_CREATE);
  if (!probe)
    return false;
  const bool built =
      probe->AddScriptSection("RegistrationCheck", "void Check() {}") >= 0 && probe->Build() >= 0;
  probe->Discard();
  return built;
}

} // namespace

bool CScriptEngine::RegisterScriptApi(std::span<const ScriptApiPart> parts) {
  CDebugger *debugger = m_debugHooks ? &m_debugHooks->GetDebugger() : nullptr;
  CScriptRegistrar registrar(*m_engine, debugger);
  const int errorsBefore = m_errorCount.load();
  const size_t messagesBefore = GetMessageText().size();
  auto runStage = [&](EScriptApiStage stage) {
    for (ScriptApiPart part : parts)
      part(registrar, stage);
  };

  // Scripts are read as single-byte text.
  registrar.Check(m_engine->SetEngineProperty(asEP_SCRIPT_SCANNER, 0), "asEP_SCRIPT_SCANNER");

  m_engine->SetDefaultAccessMask(kLibraryAccess);
  RegisterScriptArray(m_engine, true);
  RegisterStdString(m_engine);
  RegisterStdStringUtils(m_engine);
  RegisterScriptMath(m_engine);
  runStage(EScriptApiStage::libraryTypes);
  RegisterScriptAny(m_engine);
  RegisterScriptDictionary(m_engine);
  RegisterScriptHandle(m_engine);
  RegisterScriptWeakRef(m_engine);
  RegisterScriptGrid(m_engine);
  RegisterScriptDateTime(m_engine);
  RegisterScriptFileSystemType(m_engine);
  RegisterExceptionRoutines(m_engine);

  const int group = m_engine->BeginConfigGroup(kConfigGroup);
  registrar.Check(group, kConfigGroup);
  m_engine->SetDefaultAccessMask(kProgramAccess);
  runStage(EScriptApiStage::firstProgramTypes);
  RegisterScriptApiEnums(registrar);
  runStage(EScriptApiStage::programTypes);
  runStage(EScriptApiStage::functions);
  if (group >= 0)
    registrar.Check(m_engine->EndConfigGroup(), kConfigGroup);

  if (debugger) {
    debugger->SetEngine(m_engine);
    RegisterFormatter(registrar, "string", FormatStringForDebugger);
    RegisterFormatter(registrar, "array", FormatArrayForDebugger);
    RegisterFormatter(registrar, "dictionary", FormatDictionaryForDebugger);
    runStage(EScriptApiStage::formatters);
  }

  // The add-ons do not return their registration results. A refusal that
  // nobody checked shows in the message callback, and leaves the engine
  // unable to build any module.
  if (!registrar.HasFailed() && (m_errorCount.load() > errorsBefore || !CanBuild(*m_engine)))
    registrar.Fail("Script API registration refused:\n" + GetMessageText().substr(messagesBefore));
  m_registrationError = registrar.GetError();
  return !registrar.HasFailed();
}
