//===- ScriptRegistrar.h - Checked registration of the script API -*- C++ -*-===//
//
// CScriptRegistrar is what the parts of the script API register through. It
// checks every registration result: AngelScript reports a refused
// registration (a malformed declaration, a duplicate) only through its return
// value and the message callback, and from then on refuses to build any
// module ("Invalid configuration"). The first refusal is kept with the
// declaration it concerns, and CScriptEngine::RegisterScriptApi then fails.
//
// A part of the script API (a family of functions, a script type) is one
// function of type ScriptApiPart. RegisterScriptApi calls every part once per
// stage, in the order of EScriptApiStage; a part does at each stage what
// belongs there and nothing at the others:
//
//   void RegisterThinkFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
//     if (stage != EScriptApiStage::functions)
//       return;
//     registrar.BindApiFunction(ScriptApiCode("void ThinkSteps(uint count)"),
//                               asFUNCTION(ScriptThinkSteps));
//   }
//
// The program's parts are listed by GetScriptApiParts (ScriptApiParts.cpp).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptApiTable.h"

#include <angelscript.h>
#include <angelscript/debugger.h>

#include <array>
#include <span>
#include <string>
#include <string_view>

/// The stages of the script API registration, in the order they run.
enum class EScriptApiStage {
  /// Library types with access mask 1, before the configuration group,
  /// between the math functions and `any` (the script type `file`).
  libraryTypes,
  /// Inside the configuration group with access mask 2, before the API
  /// enums (the script type `SerialPort` with its enums).
  firstProgramTypes,
  /// After the API enums and the records SNeuronProp and SLinkProp
  /// (NeuronArrayDefinition, Lesson, NeuronLayerDefinition,
  /// MatrixConnectSpec, in this order).
  programTypes,
  /// The part's rows of the declaration table (BindApiFunction).
  functions,
  /// Value formatters for the debugger (only when a debugger is attached:
  /// CScriptRegistrar::GetDebugger is not null).
  formatters,
};

class CScriptRegistrar;

/// One part of the script API (see the file comment).
using ScriptApiPart = void (*)(CScriptRegistrar &registrar, EScriptApiStage stage);

/// The program's parts of the script API, in registration order.
std::span<const ScriptApiPart> GetScriptApiParts();

/// Checked registration on one engine (see the file comment).
class CScriptRegistrar {
public:
  /// Registers on \p engine; \p debugger (may be null) receives the value
  /// formatters.
  CScriptRegistrar(AngelScript::asIScriptEngine &engine, AngelScript::CDebugger *debugger);

  AngelScript::asIScriptEngine &GetEngine() { return m_engine; }
  /// The debugger that takes value formatters, or null.
  AngelScript::CDebugger *GetDebugger() { return m_debugger; }

  /// Whether the library calls native functions (its options do not name
  /// AS_MAX_PORTABILITY). The program's script types need it.
  static bool HasNativeCalls();

  /// Checks the \p result of registering \p what (a declaration or a name):
  /// a negative result is remembered as the first failure. Answers whether
  /// the registration was accepted.
  bool Check(int result, std::string_view what);

  /// Registers row \p code of the declaration table (ScriptApiTable.h) as a
  /// global function calling \p function with \p callConv. A code outside
  /// the table, a row bound before or a refused registration is a failure.
  void BindApiFunction(int code, const AngelScript::asSFuncPtr &function,
                       AngelScript::asDWORD callConv = AngelScript::asCALL_CDECL);
  /// Whether row \p code has been bound.
  bool IsApiFunctionBound(int code) const;

  /// Records a failure that is no registration result (for example a type
  /// that a part needs and does not find).
  void Fail(const std::string &text);

  /// Whether a registration failed, and the text of the first failure
  /// ("" while none failed), which names the declaration.
  bool HasFailed() const { return !m_error.empty(); }
  const std::string &GetError() const { return m_error; }

private:
  AngelScript::asIScriptEngine &m_engine;
  AngelScript::CDebugger *m_debugger;
  std::array<bool, kScriptApiCount> m_bound{};
  std::string m_error;
};
