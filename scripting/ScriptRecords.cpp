//===- ScriptRecords.cpp - The script records SNeuronProp and SLinkProp ---===//

#include "scripting/ScriptRecords.h"

#include "scripting/ScriptFormatters.h"
#include "scripting/ScriptRegistrar.h"

#include <span>
#include <string>

using namespace AngelScript;

namespace {

// One field as the engine registers it: the declaration is script source text, type and name, and
// the offset is the field's place in the C++ record.
struct SProperty {
  const char *declaration;
  size_t offset;
};

// Adjacent string literals are joined, so KV_FIELD(SLinkProp, "double", weight) yields "double
// weight" and the offset of weight. Name and offset come from the same token and cannot drift
// apart, but the type is free text: it must match the size and meaning of the C++ member, which
// the compiler does not check.
#define KV_FIELD(record, type, name)                                                               \
  { type " " #name, offsetof(record, name) }

// In registration order (actFunc before inputFunc), each at its own place.
constexpr SProperty kNeuronProperties[] = {
    KV_FIELD(SNeuronProp, "double", act),
    KV_FIELD(SNeuronProp, "EActFunc", actFunc),
    KV_FIELD(SNeuronProp, "EInputFunc", inputFunc),
    KV_FIELD(SNeuronProp, "double", actThres),
    KV_FIELD(SNeuronProp, "bool", lockActThres),
    KV_FIELD(SNeuronProp, "double", actSustain),
    KV_FIELD(SNeuronProp, "EOutputFireLevel", outputFireLevel),
    KV_FIELD(SNeuronProp, "uint", outputRecovTime),
    KV_FIELD(SNeuronProp, "double", fireThresLow),
    KV_FIELD(SNeuronProp, "double", fireThresHi),
    KV_FIELD(SNeuronProp, "bool", useNormalization),
    KV_FIELD(SNeuronProp, "double", normRangeLow),
    KV_FIELD(SNeuronProp, "double", normRangeHigh),
    KV_FIELD(SNeuronProp, "bool", useActIgnoreVal),
    KV_FIELD(SNeuronProp, "double", actIgnoreVal),
    KV_FIELD(SNeuronProp, "double", expLogistic),
    KV_FIELD(SNeuronProp, "double", parmTanHyp),
    KV_FIELD(SNeuronProp, "double", leakage),
    KV_FIELD(SNeuronProp, "double", binDiffSlope),
    KV_FIELD(SNeuronProp, "double", alphaElu),
    KV_FIELD(SNeuronProp, "bool", allowTeacherOutputConnect),
    KV_FIELD(SNeuronProp, "bool", displayName),
    KV_FIELD(SNeuronProp, "bool", displayAct),
    KV_FIELD(SNeuronProp, "bool", isPixel),
    KV_FIELD(SNeuronProp, "uint16", width),
};

constexpr SProperty kLinkProperties[] = {
    KV_FIELD(SLinkProp, "double", weight),
    KV_FIELD(SLinkProp, "bool", lockWeight),
    KV_FIELD(SLinkProp, "uint16", length),
    KV_FIELD(SLinkProp, "bool", displayWeight),
};

#undef KV_FIELD

// Record appears in no parameter, so callers name it explicitly; it supplies the size and the type
// traits. It must match both the name and the property table passed with it.
template <class Record>
void RegisterRecord(CScriptRegistrar &registrar, const char *name,
                    std::span<const SProperty> properties) {
  asIScriptEngine &engine = registrar.GetEngine();
  if (!registrar.Check(
          engine.RegisterObjectType(name, sizeof(Record),
                                    asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<Record>()),
          name))
    return;
  // Properties can only be added to a type the engine knows, hence the early return above. A
  // property that fails does not stop the loop; its error is labelled by record and declaration,
  // such as "SLinkProp::double weight".
  for (const SProperty &property : properties)
    registrar.Check(engine.RegisterObjectProperty(name, property.declaration, int(property.offset)),
                    std::string(name) + "::" + property.declaration);
}

/// One field of a record's debugger text: its name, its place and its type
/// (a type id, or for enums the type's name).
struct STextField {
  const char *name;
  size_t offset;
  // Left at 0 for enum fields, where RecordText does not read it.
  int typeId;
  // Null for fields of a built-in type; otherwise it selects the formatter that takes a type name.
  const char *enumType;
};

#define KV_TEXT(record, name, typeId)                                                              \
  { #name, offsetof(record, name), typeId, nullptr }
// Enum type ids are handed out by the engine at registration and cannot stand in a constexpr
// table, so enum fields carry the type's name. The built-in asTYPEID values are constants and can
// be used directly.
#define KV_ENUM_TEXT(record, name, enumType)                                                       \
  { #name, offsetof(record, name), 0, enumType }

// In the records' field order.
constexpr STextField kNeuronTexts[] = {
    KV_TEXT(SNeuronProp, act, asTYPEID_DOUBLE),
    KV_ENUM_TEXT(SNeuronProp, inputFunc, "EInputFunc"),
    KV_ENUM_TEXT(SNeuronProp, actFunc, "EActFunc"),
    KV_TEXT(SNeuronProp, actThres, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, lockActThres, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, actSustain, asTYPEID_DOUBLE),
    KV_ENUM_TEXT(SNeuronProp, outputFireLevel, "EOutputFireLevel"),
    KV_TEXT(SNeuronProp, outputRecovTime, asTYPEID_UINT32),
    KV_TEXT(SNeuronProp, fireThresLow, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, fireThresHi, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, useNormalization, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, normRangeLow, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, normRangeHigh, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, useActIgnoreVal, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, actIgnoreVal, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, expLogistic, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, parmTanHyp, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, leakage, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, binDiffSlope, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, alphaElu, asTYPEID_DOUBLE),
    KV_TEXT(SNeuronProp, allowTeacherOutputConnect, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, displayName, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, displayAct, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, isPixel, asTYPEID_BOOL),
    KV_TEXT(SNeuronProp, width, asTYPEID_UINT16),
};

// This table is separate from kLinkProperties: a new field needs an entry in both, or it is
// missing either in scripts or in the debugger text.
constexpr STextField kLinkTexts[] = {
    KV_TEXT(SLinkProp, weight, asTYPEID_DOUBLE),
    KV_TEXT(SLinkProp, lockWeight, asTYPEID_BOOL),
    KV_TEXT(SLinkProp, length, asTYPEID_UINT16),
    KV_TEXT(SLinkProp, displayWeight, asTYPEID_BOOL),
};

#undef KV_TEXT
#undef KV_ENUM_TEXT

// Builds one line from a record of any layout the table describes, in table order. For a link the
// text has the form "weight:A; lockWeight:B; length:C; displayWeight:D", each value written by the
// debugger formatter.
std::string RecordText(const void *record, std::span<const STextField> fields, int expandLevel,
                       CDebugger *debugger) {
  std::string text;
  for (const STextField &field : fields) {
    // The separator goes in front of each field but the first, so the text does not end with one.
    if (!text.empty())
      text += "; ";
    // Offsets count bytes, so the address is computed on a char pointer. The field's type is lost
    // here and comes back only through the type id or enum name in the table.
    const void *value = static_cast<const char *>(record) + field.offset;
    text += std::string(field.name) + ":";
    text += field.enumType ? FormatFieldForDebugger(value, field.enumType, expandLevel, debugger)
                           : FormatFieldForDebugger(value, field.typeId, expandLevel, debugger);
  }
  return text;
}

} // namespace

// The pointer is untyped and is read with the neuron table without a check, so it must point to an
// SNeuronProp; a link record is laid out differently.
std::string SNeuronPropToString(void *value, int expandLevel, CDebugger *debugger) {
  return RecordText(value, kNeuronTexts, expandLevel, debugger);
}

std::string SLinkPropToString(void *value, int expandLevel, CDebugger *debugger) {
  return RecordText(value, kLinkTexts, expandLevel, debugger);
}

// The enums EActFunc, EInputFunc and EOutputFireLevel have to be registered before this runs,
// because the neuron's property declarations name them. The two records do not refer to each
// other.
void RegisterScriptRecords(CScriptRegistrar &registrar) {
  RegisterRecord<SNeuronProp>(registrar, "SNeuronProp", kNeuronProperties);
  RegisterRecord<SLinkProp>(registrar, "SLinkProp", kLinkProperties);
}
