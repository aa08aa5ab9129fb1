//===- ScriptRecords.cpp - The script records SNeuronProp and SLinkProp ---===//

#include "scripting/ScriptRecords.h"

#include "scripting/ScriptRegistrar.h"

#include <span>
#include <string>

using namespace AngelScript;

namespace {

struct SProperty {
  const char *declaration;
  size_t offset;
};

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

template <class Record>
void RegisterRecord(CScriptRegistrar &registrar, const char *name,
                    std::span<const SProperty> properties) {
  asIScriptEngine &engine = registrar.GetEngine();
  if (!registrar.Check(
          engine.RegisterObjectType(name, sizeof(Record),
                                    asOBJ_VALUE | asOBJ_POD | asGetTypeTraits<Record>()),
          name))
    return;
  for (const SProperty &property : properties)
    registrar.Check(engine.RegisterObjectProperty(name, property.declaration, int(property.offset)),
                    std::string(name) + "::" + property.declaration);
}

} // namespace

void RegisterScriptRecords(CScriptRegistrar &registrar) {
  RegisterRecord<SNeuronProp>(registrar, "SNeuronProp", kNeuronProperties);
  RegisterRecord<SLinkProp>(registrar, "SLinkProp", kLinkProperties);
}
