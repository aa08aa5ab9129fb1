//===- ScriptStructureTypes.cpp - Structures scripts add in one step ------===//

#include "scripting/ScriptStructureTypes.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "scripting/ScriptFormatters.h"
#include "scripting/ScriptPropertyTransfer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>

using namespace AngelScript;

namespace {

/// \p value as a size or distance of the net model (larger ones are kept
/// too large rather than wrapped, so that the command refuses them).
int32_t ToModelSize(uint32_t value) {
  // A plain cast would turn 4294967295 into -1; the minimum makes it 2147483647.
  return int32_t(std::min<uint32_t>(value, uint32_t(std::numeric_limits<int32_t>::max())));
}

// A range test, so it relies on the neuron kinds being numbered without gaps from NT_INPUT to
// NT_OUTPUT.
bool IsNeuronKind(int32_t kind) { return kind >= NT_INPUT && kind <= NT_OUTPUT; }

/// The reference counting of the three records: the last Release frees.
template <class Record> void Unreference(Record *record) {
  // fetch_sub returns the count before the subtraction, so 1 means that this call dropped the last
  // reference. As the step is atomic, only one thread can see that value and delete.
  if (record->refCount.fetch_sub(1) == 1)
    delete record;
}

} // namespace

//===----------------------------------------------------------------------===//
// NeuronArrayDefinition
//===----------------------------------------------------------------------===//

SNeuronArrayDefinition::SNeuronArrayDefinition() {
  // The start values are read from a default-built model definition instead of being repeated
  // here, so a script's new record follows the model when its defaults change.
  const CNeuronArrayDefinition defaults;
  dimX = uint32_t(defaults.m_dimX);
  dimY = uint32_t(defaults.m_dimY);
  distX = uint32_t(defaults.m_distX);
  distY = uint32_t(defaults.m_distY);
  convolutionalThresholds = defaults.m_convolutionalThresholds;
  neuronType = defaults.m_neuronPropTemplate.m_neuronType;
  GetNeuronProp(neuronPropTemplate, defaults.m_neuronPropTemplate);
}

SNeuronArrayDefinition *SNeuronArrayDefinition::Create() { return new SNeuronArrayDefinition; }

// An array definition exists either alone or as the arrayDef member of a layer definition. In a
// layer it has an owner, and its references count on the layer: a script handle to the member
// keeps the whole layer alive, and the member's own count isn't used.
void SNeuronArrayDefinition::AddRef() {
  if (owner) {
    owner->AddRef();
    return;
  }
  refCount.fetch_add(1);
}

// Must forward exactly as AddRef does. Counting an embedded record by itself would end in a delete
// of memory that lies inside the layer object.
void SNeuronArrayDefinition::Release() {
  if (owner) {
    owner->Release();
    return;
  }
  Unreference(this);
}

// Sizes must be from 1 to maxDim, while distances may be 0. The fields are unsigned, so a script's
// -1 arrives as a huge number and fails the upper bound.
bool SNeuronArrayDefinition::IsAccepted() const {
  return dimX >= 1 && dimX <= maxDim && dimY >= 1 && dimY <= maxDim && distX <= maxDist &&
         distY <= maxDist && IsNeuronKind(neuronType);
}

void SNeuronArrayDefinition::ToArrayDefinition(CNeuronArrayDefinition &definition) const {
  // Resets the target first, so nothing that an earlier use left in it survives in the fields that
  // aren't set below.
  definition.SetDefaults();
  definition.m_dimX = ToModelSize(dimX);
  definition.m_dimY = ToModelSize(dimY);
  definition.m_distX = ToModelSize(distX);
  definition.m_distY = ToModelSize(distY);
  // The neuron takes the rules of the kind it will have.
  CNeuron neuron;
  // The range test comes before the narrowing: a kind of 257 would otherwise become 1 in the 8-bit
  // field and pass for a real kind. An unknown kind leaves the neuron with its default one.
  if (IsNeuronKind(neuronType))
    neuron.m_neuronType = uint8_t(neuronType);
  // The properties go through a real neuron and not straight into the template, so the kind has to
  // be set before this call.
  ApplyNeuronProp(neuronPropTemplate, neuron);
  definition.m_neuronPropTemplate.CopyFrom(neuron);
}

//===----------------------------------------------------------------------===//
// NeuronLayerDefinition
//===----------------------------------------------------------------------===//

SNeuronLayerDefinition::SNeuronLayerDefinition() {
  // Makes the embedded record count its references on this layer. It has to be set before a script
  // can reach arrayDef, or the first reference would be counted on the member and its release on
  // the layer.
  arrayDef.owner = this;
  const CLink link;
  GetLinkProp(linkPropTemplate, link);
}

SNeuronLayerDefinition *SNeuronLayerDefinition::Create() { return new SNeuronLayerDefinition; }

void SNeuronLayerDefinition::AddRef() { refCount.fetch_add(1); }

void SNeuronLayerDefinition::Release() { Unreference(this); }

// The connect mode is tested as a range, so MCM_FULL to MCM_GROUPED must stay contiguous. One pair
// of known modes is refused as well: MCM_1_1 with NLCM_MANUAL. Of the array definition only the
// neuron kind is looked at; its sizes and distances aren't part of this test.
bool SNeuronLayerDefinition::IsAccepted() const {
  const bool knownModes = (createMode == NLCM_MANUAL || createMode == NLCM_AUTO) &&
                          connectMode >= MCM_FULL && connectMode <= MCM_GROUPED;
  return knownModes && !(connectMode == MCM_1_1 && createMode == NLCM_MANUAL) &&
         IsNeuronKind(arrayDef.neuronType);
}

// Works like ToArrayDefinition, to which it hands the nested part: reset the target, copy the
// modes, then run the link properties through a real link whose state becomes the template. The
// modes are copied unchecked; IsAccepted is the place that judges them.
void SNeuronLayerDefinition::ToLayerDefinition(CNeuronLayerDefinition &definition) const {
  definition.SetDefaults();
  arrayDef.ToArrayDefinition(definition.m_arrayDef);
  definition.m_createMode = createMode;
  definition.m_connectMode = connectMode;
  CLink link;
  ApplyLinkProp(linkPropTemplate, link);
  definition.m_linkPropTemplate.CopyFrom(link);
}

//===----------------------------------------------------------------------===//
// MatrixConnectSpec
//===----------------------------------------------------------------------===//

SMatrixConnectSpec *SMatrixConnectSpec::Create() { return new SMatrixConnectSpec; }

void SMatrixConnectSpec::AddRef() { refCount.fetch_add(1); }

void SMatrixConnectSpec::Release() { Unreference(this); }

//===----------------------------------------------------------------------===//
// Debugger texts
//===----------------------------------------------------------------------===//

namespace {

// Ends every line of a debugger text but the last, which the formatters append without it.
constexpr const char *kLineEnd = " \r\n";

/// "name:" and the value of type \p typeId at \p value.
std::string Field(const char *name, const void *value, int typeId, int expandLevel,
                  CDebugger *debugger) {
  // This overload serves the built-in types, which have constant type ids. The one below takes a
  // declaration, for enums and records whose ids exist only once they are registered.
  return std::string(name) + ":" + FormatFieldForDebugger(value, typeId, expandLevel, debugger);
}

/// "name:" and the value of the type declared \p type at \p value.
std::string Field(const char *name, const void *value, const char *type, int expandLevel,
                  CDebugger *debugger) {
  return std::string(name) + ":" + FormatFieldForDebugger(value, type, expandLevel, debugger);
}

} // namespace

// The value arrives untyped and is cast, so this formatter may only be registered for
// MatrixConnectSpec. It also shows sDimX, sDimY, tDimX and tDimY, which scripts can't access
// because kConnectProperties leaves them out.
std::string MatrixConnectSpecToString(void *value, int expandLevel, CDebugger *debugger) {
  const SMatrixConnection &c = static_cast<const SMatrixConnectSpec *>(value)->connection;
  // The table holds pointers into the inspected record, so the loop formats its current values
  // without a copy.
  const std::pair<const char *, const uint32_t *> sizes[] = {
      {"sDimX", &c.sDimX},       {"sDimY", &c.sDimY},       {"sGrpDimX", &c.sGrpDimX},
      {"sGrpDimY", &c.sGrpDimY}, {"sGrpOverlap", &c.sGrpOverlap}, {"tDimX", &c.tDimX},
      {"tDimY", &c.tDimY},       {"tGrpDimX", &c.tGrpDimX}, {"tGrpDimY", &c.tGrpDimY},
      {"tGrpOverlap", &c.tGrpOverlap},
  };
  std::string text;
  for (const auto &[name, size] : sizes)
    text += Field(name, size, asTYPEID_UINT32, expandLevel, debugger) + kLineEnd;
  return text + Field("convolutionalWeights", &c.convolutionalWeights, asTYPEID_BOOL,
                      expandLevel, debugger);
}

std::string NeuronArrayDefinitionToString(void *value, int expandLevel, CDebugger *debugger) {
  const SNeuronArrayDefinition &d = *static_cast<const SNeuronArrayDefinition *>(value);
  std::string text;
  text += Field("dimX", &d.dimX, asTYPEID_UINT32, expandLevel, debugger) + kLineEnd;
  text += Field("dimY", &d.dimY, asTYPEID_UINT32, expandLevel, debugger) + kLineEnd;
  text += Field("distX", &d.distX, asTYPEID_UINT32, expandLevel, debugger) + kLineEnd;
  text += Field("distY", &d.distY, asTYPEID_UINT32, expandLevel, debugger) + kLineEnd;
  text += Field("neuronType", &d.neuronType, "ENeuronType", expandLevel, debugger) + kLineEnd;
  text += Field("convolutionalThresholds", &d.convolutionalThresholds, asTYPEID_BOOL,
                expandLevel, debugger) +
          kLineEnd;
  // The nested record is put in parentheses, so its own lines can be told from those of the record
  // around it.
  return text + "neuronPropTemplate: (" +
         FormatFieldForDebugger(&d.neuronPropTemplate, "SNeuronProp", expandLevel, debugger) + ")";
}

std::string NeuronLayerDefinitionToString(void *value, int expandLevel, CDebugger *debugger) {
  const SNeuronLayerDefinition &d = *static_cast<const SNeuronLayerDefinition *>(value);
  std::string text;
  text += Field("createMode", &d.createMode, "ENeuronLayerCreationMode", expandLevel, debugger) +
          kLineEnd;
  text += Field("connectMode", &d.connectMode, "EMatrixConnectMode", expandLevel, debugger) +
          kLineEnd;
  // The address passed is that of the member inside the layer; no reference is taken for the time
  // of the formatting.
  text += "arrayDef: (" +
          FormatFieldForDebugger(&d.arrayDef, "NeuronArrayDefinition", expandLevel, debugger) +
          ")" + kLineEnd;
  return text + "linkPropTemplate: (" +
         FormatFieldForDebugger(&d.linkPropTemplate, "SLinkProp", expandLevel, debugger) + ")";
}

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

namespace {

// One script property: its declaration and the byte offset of the field behind it. The engine
// accesses the memory at that offset directly, so the declared type must have the size and layout
// of the C++ field, such as "uint" for a uint32_t.
struct SProperty {
  const char *declaration;
  size_t offset;
};

// Adjacent string literals join: "uint" with dimX gives "uint dimX" and the offset of dimX. The
// script name is therefore the C++ field's name, and renaming the field changes what scripts must
// write.
#define KV_PROPERTY(record, type, name)                                                            \
  SProperty { type " " #name, offsetof(record, name) }
// The fields lie in the nested connection member, so two offsets are added: that of connection in
// the record and that of the field in connection. Scripts see them as direct properties of
// MatrixConnectSpec.
#define KV_CONNECTION(type, name)                                                                  \
  SProperty {                                                                                      \
    type " " #name, offsetof(SMatrixConnectSpec, connection) + offsetof(SMatrixConnection, name)   \
  }

const SProperty kArrayProperties[] = {
    KV_PROPERTY(SNeuronArrayDefinition, "uint", dimX),
    KV_PROPERTY(SNeuronArrayDefinition, "uint", dimY),
    KV_PROPERTY(SNeuronArrayDefinition, "uint", distX),
    KV_PROPERTY(SNeuronArrayDefinition, "uint", distY),
    KV_PROPERTY(SNeuronArrayDefinition, "bool", convolutionalThresholds),
    KV_PROPERTY(SNeuronArrayDefinition, "SNeuronProp", neuronPropTemplate),
    KV_PROPERTY(SNeuronArrayDefinition, "ENeuronType", neuronType),
};

// "NeuronArrayDefinition" is declared without a handle, so the engine treats the member as lying
// inside the layer. That type must be registered before this table is used, as the library rejects
// a property of an unknown type.
const SProperty kLayerProperties[] = {
    KV_PROPERTY(SNeuronLayerDefinition, "NeuronArrayDefinition", arrayDef),
    KV_PROPERTY(SNeuronLayerDefinition, "SLinkProp", linkPropTemplate),
    KV_PROPERTY(SNeuronLayerDefinition, "ENeuronLayerCreationMode", createMode),
    KV_PROPERTY(SNeuronLayerDefinition, "EMatrixConnectMode", connectMode),
};

const SProperty kConnectProperties[] = {
    KV_CONNECTION("uint", sGrpDimX),    KV_CONNECTION("uint", sGrpDimY),
    KV_CONNECTION("uint", sGrpOverlap), KV_CONNECTION("uint", tGrpDimX),
    KV_CONNECTION("uint", tGrpDimY),    KV_CONNECTION("uint", tGrpOverlap),
    KV_CONNECTION("bool", convolutionalWeights),
};

#undef KV_PROPERTY
#undef KV_CONNECTION

/// Registers the reference type \p name of \p Record: its factory, its
/// reference behaviours and \p properties.
template <class Record>
void RegisterRecordType(CScriptRegistrar &registrar, const char *name,
                        std::span<const SProperty> properties) {
  asIScriptEngine &engine = registrar.GetEngine();
  // Without the type every later call would fail too, so the first failure ends the registration
  // and is the only one reported.
  if (!registrar.Check(engine.RegisterObjectType(name, 0, asOBJ_REF), name))
    return;
  const std::string type(name);
  const std::string factory = type + " @f()";
  // Record::Create is a static function without arguments, as the declaration "f()" demands; each
  // record type used with this template must offer Create, AddRef and Release.
  registrar.Check(engine.RegisterObjectBehaviour(name, asBEHAVE_FACTORY, factory.c_str(),
                                                 asFUNCTION(Record::Create), asCALL_CDECL),
                  factory);
  registrar.Check(engine.RegisterObjectBehaviour(name, asBEHAVE_ADDREF, "void f()",
                                                 asMETHOD(Record, AddRef), asCALL_THISCALL),
                  type + ": void f() (add reference)");
  registrar.Check(engine.RegisterObjectBehaviour(name, asBEHAVE_RELEASE, "void f()",
                                                 asMETHOD(Record, Release), asCALL_THISCALL),
                  type + ": void f() (release)");
  // The library takes the offset as an int, hence the cast. Each property is checked by itself, so
  // a failure names the property concerned, as in "MatrixConnectSpec::uint sGrpDimX".
  for (const SProperty &property : properties)
    registrar.Check(engine.RegisterObjectProperty(name, property.declaration, int(property.offset)),
                    type + "::" + property.declaration);
}

void RegisterFormatter(CScriptRegistrar &registrar, const char *typeName,
                       CDebugger::ToStringCallback formatter) {
  const asITypeInfo *type = registrar.GetEngine().GetTypeInfoByName(typeName);
  // A missing type is reported as a failed registration and the debugger is left alone, so it
  // never gets a null type.
  if (!type) {
    registrar.Fail(std::string("Script API registration: no type \"") + typeName +
                   "\" for its debugger formatter");
    return;
  }
  registrar.GetDebugger()->RegisterToStringCallback(type, formatter);
}

} // namespace

// Has to run before RegisterScriptLayerTypes within the same stage, because the layer type has a
// property of this type.
void RegisterScriptNeuronArrayDefinition(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::programTypes || !CScriptRegistrar::HasNativeCalls())
    return;
  RegisterRecordType<SNeuronArrayDefinition>(registrar, "NeuronArrayDefinition", kArrayProperties);
}

// Acts in two stages: the types come first and the formatters later, as a formatter is attached to
// a type that is looked up by name. In the other stages it does nothing.
void RegisterScriptLayerTypes(CScriptRegistrar &registrar, EScriptApiStage stage) {
  const bool types = CScriptRegistrar::HasNativeCalls();
  if (stage == EScriptApiStage::programTypes && types) {
    RegisterRecordType<SNeuronLayerDefinition>(registrar, "NeuronLayerDefinition",
                                               kLayerProperties);
    RegisterRecordType<SMatrixConnectSpec>(registrar, "MatrixConnectSpec", kConnectProperties);
    return;
  }
  if (stage != EScriptApiStage::formatters)
    return;
  // The records exist in every build of the library, the types only with
  // native calls.
  if (types) {
    RegisterFormatter(registrar, "MatrixConnectSpec", MatrixConnectSpecToString);
    RegisterFormatter(registrar, "NeuronArrayDefinition", NeuronArrayDefinitionToString);
  }
  // These two are registered even without native calls, so SNeuronProp and SLinkProp must exist by
  // this stage in either case; otherwise RegisterFormatter reports a failure.
  RegisterFormatter(registrar, "SNeuronProp", SNeuronPropToString);
  RegisterFormatter(registrar, "SLinkProp", SLinkPropToString);
  if (types)
    RegisterFormatter(registrar, "NeuronLayerDefinition", NeuronLayerDefinitionToString);
}
