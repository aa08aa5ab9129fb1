//===- ScriptEnums.h - The script API's enumerations ------------*- C++ -*-===//
//
// The 20 enumerations through which scripts name settings, modes and results,
// with the values scripts see. The numbers are part of the script interface:
// activation function, input function, output fire level and neuron type ids
// are the net model's ids (core/Constants.h), and the message box styles and
// answers are those of the user-interaction port (platform/UiService.h).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <span>
#include <string_view>

class CScriptRegistrar;

/// One constant of an enumeration.
struct SScriptEnumValue {
  std::string_view name;
  int value;
};

/// One enumeration with its constants in registration order.
struct SScriptEnum {
  std::string_view name;
  std::span<const SScriptEnumValue> values;
};

/// The API enumerations in registration order. Constants are registered in
/// value order, except those of EMsgBoxType and EDlgRet, which are registered
/// in alphabetical order of their names.
std::span<const SScriptEnum> GetScriptApiEnums();

/// Registers the API enumerations in their order, with the records
/// SNeuronProp and SLinkProp (ScriptRecords.h) right after EOutputFireLevel.
void RegisterScriptApiEnums(CScriptRegistrar &registrar);
