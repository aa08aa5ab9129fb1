// The structure-building script types: their defaults and fields as scripts
// see them, the limits and conversions of AddNeuronArray and
// AddNeuronLayer, the reference counting of the embedded arrayDef (a handle
// to it keeps its layer definition), and the debugger's texts of the three
// types and of the records.

#include "ScriptTestSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptPropertyTransfer.h"
#include "scripting/ScriptStructureTypes.h"

#include <cfloat>
#include <cstring>

using namespace AngelScript;

namespace {

using scripttest::ScriptHostTest;

//===----------------------------------------------------------------------===//
// Defaults, limits and conversions
//===----------------------------------------------------------------------===//

TEST(ScriptStructureTypesTest, NewRecordsHaveTheDefaults) {
  // Create hands out the object with a count of 1, so each block of this test ends with one
  // Release that gives back that only reference.
  SNeuronArrayDefinition *array = SNeuronArrayDefinition::Create();
  EXPECT_EQ(array->dimX, 5u);
  EXPECT_EQ(array->dimY, 5u);
  EXPECT_EQ(array->distX, 60u);
  EXPECT_EQ(array->distY, 60u);
  EXPECT_EQ(array->maxDim, 100000u);
  EXPECT_EQ(array->maxDist, 10000u);
  EXPECT_FALSE(array->convolutionalThresholds);
  const CNeuron fresh;
  EXPECT_EQ(array->neuronType, fresh.m_neuronType);
  // The expected record is taken from a default CNeuron through GetNeuronProp instead of literals,
  // so the test follows the neuron's own defaults when they change.
  SNeuronProp freshProp;
  GetNeuronProp(freshProp, fresh);
  EXPECT_EQ(std::memcmp(&array->neuronPropTemplate, &freshProp, sizeof(freshProp)), 0);
  EXPECT_EQ(array->refCount.load(), 1);
  array->Release();

  SNeuronLayerDefinition *layer = SNeuronLayerDefinition::Create();
  EXPECT_EQ(layer->createMode, NLCM_MANUAL);
  EXPECT_EQ(layer->connectMode, MCM_1_1);
  EXPECT_EQ(layer->arrayDef.dimX, 5u);
  // The back pointer to the enclosing layer has to be set from the start: a handle to arrayDef is
  // counted on the layer, as TheEmbeddedArrayCountsOnItsLayer checks.
  EXPECT_EQ(layer->arrayDef.owner, layer);
  const CLink link;
  EXPECT_EQ(layer->linkPropTemplate.weight, link.GetValue());
  EXPECT_EQ(layer->linkPropTemplate.length, link.GetLength());
  // A newly created layer is refused until one of its two modes is changed; the same pair is the
  // first row of the modes table in ArrayLimits.
  EXPECT_FALSE(layer->IsAccepted()) << "MCM_1_1 with NLCM_MANUAL";
  layer->Release();

  SMatrixConnectSpec *matrix = SMatrixConnectSpec::Create();
  const SMatrixConnection &c = matrix->connection;
  EXPECT_EQ(c.sourceGrid, nullptr);
  // One sum covers six unsigned fields whose default is 0, and the product below covers four whose
  // default is 1. A single field that differs changes the result: one group size of 2 makes the
  // product 2, one of 0 makes it 0.
  EXPECT_EQ(c.sDimX + c.sDimY + c.tDimX + c.tDimY + c.sGrpOverlap + c.tGrpOverlap, 0u);
  EXPECT_EQ(c.sGrpDimX * c.sGrpDimY * c.tGrpDimX * c.tGrpDimY, 1u);
  EXPECT_FALSE(c.convolutionalWeights);
  matrix->Release();
}

TEST(ScriptStructureTypesTest, ArrayLimits) {
  struct SCase {
    uint32_t dimX, dimY, distX, distY;
    // Signed, so that a row can give -1 as a kind below the first valid one.
    int32_t kind;
    bool accepted;
  };
  // The upper limits are inclusive: 100000 and 10000 pass, 100001 and 10001 do not. The lower
  // limit is 1 for a dimension but 0 for a distance. Each refused row breaks exactly one rule, so
  // a failure points at the check concerned. The last row, 4294967295, would be -1 as a signed
  // number and would slip past a signed comparison with the upper limit.
  const SCase cases[] = {
      {5, 5, 60, 60, NT_HIDDEN, true},        {100000, 100000, 10000, 10000, NT_INPUT, true},
      {1, 1, 0, 0, NT_OUTPUT, true},          {100001, 5, 60, 60, NT_HIDDEN, false},
      {5, 100001, 60, 60, NT_HIDDEN, false},  {0, 5, 60, 60, NT_HIDDEN, false},
      {5, 0, 60, 60, NT_HIDDEN, false},       {5, 5, 10001, 60, NT_HIDDEN, false},
      {5, 5, 60, 10001, NT_HIDDEN, false},    {5, 5, 60, 60, 3, false},
      {5, 5, 60, 60, -1, false},              {4294967295u, 5, 60, 60, NT_HIDDEN, false},
  };
  for (const SCase &c : cases) {
    // A fresh object on the stack for each row, without Create or Release; it ends with the loop
    // body, so no row sees values of the one before.
    SNeuronArrayDefinition array;
    array.dimX = c.dimX;
    array.dimY = c.dimY;
    array.distX = c.distX;
    array.distY = c.distY;
    array.neuronType = c.kind;
    EXPECT_EQ(array.IsAccepted(), c.accepted)
        << c.dimX << " " << c.dimY << " " << c.distX << " " << c.distY << " " << c.kind;
  }
  struct SModes {
    int32_t create, connect;
    bool accepted;
  };
  // MCM_1_1 is refused only together with NLCM_MANUAL. The last three rows use numbers outside the
  // enumerations: 2 as creation mode, 4 and -1 as connection mode. The layer's other fields keep
  // their defaults, so the modes alone decide.
  const SModes modes[] = {{NLCM_MANUAL, MCM_1_1, false}, {NLCM_AUTO, MCM_1_1, true},
                          {NLCM_MANUAL, MCM_FULL, true}, {NLCM_MANUAL, MCM_GROUPED, true},
                          {2, MCM_FULL, false},          {NLCM_AUTO, 4, false},
                          {NLCM_AUTO, -1, false}};
  for (const SModes &m : modes) {
    SNeuronLayerDefinition layer;
    layer.createMode = m.create;
    layer.connectMode = m.connect;
    EXPECT_EQ(layer.IsAccepted(), m.accepted) << m.create << " " << m.connect;
  }
}

TEST(ScriptStructureTypesTest, ConversionsLimitTheLinkAndDropConvolution) {
  SNeuronLayerDefinition layer;
  layer.arrayDef.dimX = 7;
  // Larger than INT32_MAX (2147483647), while the converted field is signed. A plain cast would
  // wrap to -294967296; the conversion is expected to stop at INT32_MAX, which is still far above
  // the limit of 10000.
  layer.arrayDef.distY = 4000000000u;
  layer.arrayDef.convolutionalThresholds = true;
  // The kind is a field of the array definition, not of the neuron record, so the conversion has
  // to combine it with neuronPropTemplate to fill the converted template neuron.
  layer.arrayDef.neuronType = NT_OUTPUT;
  layer.arrayDef.neuronPropTemplate.useActIgnoreVal = true;
  layer.createMode = NLCM_AUTO;
  layer.connectMode = MCM_RAND;
  struct SCase {
    uint16_t length;
    double weight;
    int32_t wantLength;
    double wantWeight;
  };
  // Lengths are brought into 1 to 10000: 0 becomes 1, 60000 becomes 10000. Weights are limited to
  // the range of a float with their sign kept, so -1e300 becomes -FLT_MAX, while -2.0 passes
  // unchanged.
  const SCase cases[] = {{0, 0.5, 1, 0.5},
                         {60000, -2.0, 10000, -2.0},
                         {10000, 1e300, 10000, double(FLT_MAX)},
                         {7, -1e300, 7, -double(FLT_MAX)}};
  for (const SCase &c : cases) {
    layer.linkPropTemplate.length = c.length;
    layer.linkPropTemplate.weight = c.weight;
    layer.linkPropTemplate.lockWeight = true;
    layer.linkPropTemplate.displayWeight = true;
    // Constructed anew for each case, so a field the conversion failed to write cannot pass with
    // the value of the previous round.
    CNeuronLayerDefinition converted;
    layer.ToLayerDefinition(converted);
    const CLink &link = converted.m_linkPropTemplate;
    EXPECT_EQ(link.GetLength(), c.wantLength) << c.length;
    EXPECT_EQ(link.GetValue(), c.wantWeight) << c.weight;
    EXPECT_TRUE(link.m_locked);
    EXPECT_TRUE(link.m_displayWeight);
    EXPECT_EQ(converted.m_arrayDef.m_dimX, 7);
    EXPECT_EQ(converted.m_arrayDef.m_distY, INT32_MAX) << "too large stays too large";
    EXPECT_FALSE(converted.m_arrayDef.m_convolutionalThresholds);
    EXPECT_EQ(converted.m_arrayDef.m_neuronPropTemplate.m_neuronType, NT_OUTPUT);
    EXPECT_TRUE(converted.m_arrayDef.m_neuronPropTemplate.m_useActIgnoreVal)
        << "the template takes the rules of its own kind";
    EXPECT_EQ(converted.m_createMode, NLCM_AUTO);
    EXPECT_EQ(converted.m_connectMode, MCM_RAND);
  }
}

//===----------------------------------------------------------------------===//
// Reference counting
//===----------------------------------------------------------------------===//

TEST(ScriptStructureTypesTest, TheEmbeddedArrayCountsOnItsLayer) {
  SNeuronLayerDefinition *layer = SNeuronLayerDefinition::Create();
  // AddRef on the embedded array goes to its owner: the layer's count rises from 1 to 2 while the
  // array's own stays at 1. Releasing the layer then leaves the one reference taken here, and the
  // last Release, made through the array, destroys both, so neither may be used afterwards.
  layer->arrayDef.AddRef();
  EXPECT_EQ(layer->refCount.load(), 2);
  EXPECT_EQ(layer->arrayDef.refCount.load(), 1) << "its own count is not used";
  layer->Release();
  EXPECT_EQ(layer->refCount.load(), 1);
  layer->arrayDef.dimX = 9; // still there
  layer->arrayDef.Release(); // the last reference: the layer goes
}

class ScriptStructureScriptTest : public ScriptHostTest {
protected:
  // The fatal assertion keeps the test body from running on a host whose registration failed, and
  // the message names the registration error.
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }
};

TEST_F(ScriptStructureScriptTest, AHandleToArrayDefOutlivesItsLayersVariable) {
  // Freed memory would be read here if the handle did not hold the layer.
  const char *script = "NeuronArrayDefinition@ Keep()\n"
                       "{\n"
                       "  NeuronLayerDefinition layer;\n"
                       "  layer.arrayDef.dimX = 11;\n"
                       "  return layer.arrayDef;\n"
                       "}\n"
                       "void main()\n"
                       "{\n"
                       "  NeuronArrayDefinition@ a = Keep();\n"
                       "  NeuronLayerDefinition@ l = NeuronLayerDefinition();\n"
                       "  NeuronArrayDefinition@ b = l.arrayDef;\n"
                       "  @l = null;\n"
                       "  b.dimY = 3;\n"
                       "  a.neuronPropTemplate.width = 77;\n"
                       "  if (a.dimX != 11 || a.dimY != 5 || b.dimY != 3 || b.distX != 60)\n"
                       "    throw(\"lost\");\n"
                       "  NeuronArrayDefinition@ c = a;\n"
                       "  @a = null;\n"
                       "  if (c.neuronPropTemplate.width != 77) throw(\"lost again\");\n"
                       "  // A refused definition is released by the function that took it.\n"
                       "  c.dimX = 0;\n"
                       "  b.distX = 10001;\n"
                       "  if (AddNeuronArray(c) || AddNeuronArray(b)) throw(\"accepted\");\n"
                       "  if (c.dimX != 0 || b.dimY != 3) throw(\"released too often\");\n"
                       "}\n";
  // Each failed check in the script throws, which ends the run with another result than SR_OK; a
  // run that does not end gives -1. The details carry the text of the throw.
  EXPECT_EQ(Run(script), SR_OK) << m_host->GetDetails();
}

TEST_F(ScriptStructureScriptTest, FieldsAreRegisteredAtTheirPlaces) {
  struct SField {
    const char *declaration;
    size_t offset;
  };
  struct SType {
    const char *name;
    std::vector<SField> fields;
  };
  // The fields of MatrixConnectSpec lie inside its embedded connection, so their offsets from the
  // start of the object are the offset of connection plus the one within it.
  const size_t c = offsetof(SMatrixConnectSpec, connection);
  // The rows must stand in the order of registration, for types and for fields, because the loop
  // compares sequence numbers and looks up properties by index. MatrixConnectSpec lists seven
  // fields only: the source grid and the matrix dimensions are not visible to scripts.
  const SType types[] = {
      {"NeuronArrayDefinition",
       {{"uint dimX", offsetof(SNeuronArrayDefinition, dimX)},
        {"uint dimY", offsetof(SNeuronArrayDefinition, dimY)},
        {"uint distX", offsetof(SNeuronArrayDefinition, distX)},
        {"uint distY", offsetof(SNeuronArrayDefinition, distY)},
        {"bool convolutionalThresholds", offsetof(SNeuronArrayDefinition, convolutionalThresholds)},
        {"SNeuronProp neuronPropTemplate", offsetof(SNeuronArrayDefinition, neuronPropTemplate)},
        {"ENeuronType neuronType", offsetof(SNeuronArrayDefinition, neuronType)}}},
      {"NeuronLayerDefinition",
       {{"NeuronArrayDefinition arrayDef", offsetof(SNeuronLayerDefinition, arrayDef)},
        {"SLinkProp linkPropTemplate", offsetof(SNeuronLayerDefinition, linkPropTemplate)},
        {"ENeuronLayerCreationMode createMode", offsetof(SNeuronLayerDefinition, createMode)},
        {"EMatrixConnectMode connectMode", offsetof(SNeuronLayerDefinition, connectMode)}}},
      {"MatrixConnectSpec",
       {{"uint sGrpDimX", c + offsetof(SMatrixConnection, sGrpDimX)},
        {"uint sGrpDimY", c + offsetof(SMatrixConnection, sGrpDimY)},
        {"uint sGrpOverlap", c + offsetof(SMatrixConnection, sGrpOverlap)},
        {"uint tGrpDimX", c + offsetof(SMatrixConnection, tGrpDimX)},
        {"uint tGrpDimY", c + offsetof(SMatrixConnection, tGrpDimY)},
        {"uint tGrpOverlap", c + offsetof(SMatrixConnection, tGrpOverlap)},
        {"bool convolutionalWeights", c + offsetof(SMatrixConnection, convolutionalWeights)}}},
  };
  asIScriptEngine &engine = *m_host->GetEngine();
  int previous = 0;
  for (const SType &type : types) {
    SCOPED_TRACE(type.name);
    asITypeInfo *info = engine.GetTypeInfoByName(type.name);
    ASSERT_NE(info, nullptr);
    // Scripts can hold handles only to reference types, and the handle tests above depend on that.
    EXPECT_TRUE(info->GetFlags() & asOBJ_REF);
    EXPECT_EQ(info->GetAccessMask(), 2u);
    // Registered in this order, Lesson between the array and the layer.
    const int sequence = info->GetTypeId() & asTYPEID_MASK_SEQNBR;
    EXPECT_GT(sequence, previous);
    previous = sequence;
    // Fatal, because the loop below uses one index for both the registered properties and the
    // expected fields.
    ASSERT_EQ(info->GetPropertyCount(), type.fields.size());
    for (asUINT i = 0; i < type.fields.size(); ++i) {
      // Stays -1 if GetProperty does not write it, which as size_t is a huge number that matches
      // no real offset.
      int offset = -1;
      info->GetProperty(i, nullptr, nullptr, nullptr, nullptr, &offset);
      EXPECT_EQ(std::string(info->GetPropertyDeclaration(i)), type.fields[i].declaration);
      EXPECT_EQ(size_t(offset), type.fields[i].offset) << type.fields[i].declaration;
    }
  }
  const int lesson = engine.GetTypeIdByDecl("Lesson") & asTYPEID_MASK_SEQNBR;
  EXPECT_LT(engine.GetTypeIdByDecl("NeuronArrayDefinition") & asTYPEID_MASK_SEQNBR, lesson);
  EXPECT_GT(engine.GetTypeIdByDecl("NeuronLayerDefinition") & asTYPEID_MASK_SEQNBR, lesson);
}

//===----------------------------------------------------------------------===//
// Debugger texts
//===----------------------------------------------------------------------===//

class StructureTextTest : public ScriptHostTest {
protected:
  StructureTextTest() {
    // The debugger refers to the host, which the base constructor has already created; the hooks
    // are set before SetUp initializes the host.
    m_debugger = std::make_unique<CKVScriptDebugger>(*m_host, "StructureTextTest");
    m_host->SetDebugHooks(m_debugger.get());
  }
  ~StructureTextTest() override {
    // The order matters. The script thread is stopped first so that it can no longer call the
    // hooks, then the hooks are removed. m_debugger is destroyed before the base class destroys
    // the host, which would otherwise be left with a pointer to a dead debugger.
    m_host->StopThread();
    m_host->SetDebugHooks(nullptr);
  }
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }

  /// \p value as the debugger shows a value of the type declared \p type.
  std::string Shown(void *value, const char *type, int expand = 1) {
    // Takes the debugger's general path, which picks the formatter by type id; the tests also call
    // the formatters directly to compare the two.
    asIScriptEngine *engine = m_host->GetEngine();
    return m_debugger->ToString(value, asUINT(engine->GetTypeIdByDecl(type)), expand, engine);
  }

  std::unique_ptr<CKVScriptDebugger> m_debugger;
};

/// The neuron record's text of \p prop's defaults as the record formatter
/// writes it, built field by field.
std::string NeuronText(const SNeuronProp &p) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  auto d = [](double v) {
    char buffer[64];
    // 17 significant digits are enough to tell any two doubles apart, at the price of texts such
    // as 0.10000000000000001 for 0.1; 0.5 stays 0.5.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return std::string(buffer);
  };
  // Indexed with the record's raw values, so the names must follow the enumerators' numbers, and a
  // caller may pass only inputFunc 0 to 4 and outputFireLevel 0 or 1.
  const char *inputFuncs[] = {"IF_SUM", "IF_MUL", "IF_MAX", "IF_AVG", "IF_RAND"};
  const char *levels[] = {"OFL_1", "OFL_ACT"};
  // Enumerations appear as number and name, for example "inputFunc:2, IF_MAX". The name of actFunc
  // is fixed, so the text fits only records whose actFunc is AF_LOGISTIC.
  return "act:" + d(p.act) + "; inputFunc:" + std::to_string(p.inputFunc) + ", " +
         inputFuncs[p.inputFunc] + "; actFunc:" + std::to_string(p.actFunc) +
         ", AF_LOGISTIC; actThres:" + d(p.actThres) + "; lockActThres:" + b(p.lockActThres) +
         "; actSustain:" + d(p.actSustain) + "; outputFireLevel:" +
         std::to_string(p.outputFireLevel) + ", " + levels[p.outputFireLevel] +
         "; outputRecovTime:" + std::to_string(p.outputRecovTime) + "; fireThresLow:" +
         d(p.fireThresLow) + "; fireThresHi:" + d(p.fireThresHi) + "; useNormalization:" +
         b(p.useNormalization) + "; normRangeLow:" + d(p.normRangeLow) + "; normRangeHigh:" +
         d(p.normRangeHigh) + "; useActIgnoreVal:" + b(p.useActIgnoreVal) + "; actIgnoreVal:" +
         d(p.actIgnoreVal) + "; expLogistic:" + d(p.expLogistic) + "; parmTanHyp:" +
         d(p.parmTanHyp) + "; leakage:" + d(p.leakage) + "; binDiffSlope:" + d(p.binDiffSlope) +
         "; alphaElu:" + d(p.alphaElu) + "; allowTeacherOutputConnect:" +
         b(p.allowTeacherOutputConnect) + "; displayName:" + b(p.displayName) +
         "; displayAct:" + b(p.displayAct) + "; isPixel:" + b(p.isPixel) +
         "; width:" + std::to_string(p.width);
}

TEST_F(StructureTextTest, RecordsShowEveryFieldInTheirOrder) {
  SLinkProp link{};
  link.weight = 0.5;
  link.length = 1;
  EXPECT_EQ(Shown(&link, "SLinkProp"), "weight:0.5; lockWeight:false; length:1; displayWeight:false");
  link.weight = 0.1;
  link.lockWeight = true;
  EXPECT_EQ(Shown(&link, "SLinkProp"),
            "weight:0.10000000000000001; lockWeight:true; length:1; displayWeight:false");

  SNeuronProp neuron{};
  // Needed because NeuronText always writes this name; the other values set here differ from zero
  // so that a field that is skipped or swapped shows up.
  neuron.actFunc = AF_LOGISTIC;
  neuron.inputFunc = IF_MAX;
  neuron.outputFireLevel = OFL_ACT;
  neuron.width = 45;
  neuron.fireThresHi = -2.5;
  EXPECT_EQ(Shown(&neuron, "SNeuronProp"), NeuronText(neuron));
  // The direct call with expand level 0 must give the same text as the general path with level 1:
  // a record is written in full at either level.
  EXPECT_EQ(SNeuronPropToString(&neuron, 0, m_debugger.get()), NeuronText(neuron));
}

TEST_F(StructureTextTest, TypesShowTheirFieldsLineByLine) {
  SMatrixConnectSpec *matrix = SMatrixConnectSpec::Create();
  EXPECT_EQ(MatrixConnectSpecToString(matrix, 1, m_debugger.get()),
            "sDimX:0 \r\nsDimY:0 \r\nsGrpDimX:1 \r\nsGrpDimY:1 \r\nsGrpOverlap:0 \r\n"
            "tDimX:0 \r\ntDimY:0 \r\ntGrpDimX:1 \r\ntGrpDimY:1 \r\ntGrpOverlap:0 \r\n"
            "convolutionalWeights:false");
  // A reference type shows its address first.
  const std::string shown = Shown(matrix, "MatrixConnectSpec");
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test;
  // the address itself differs from run to run and is not compared.
  EXPECT_EQ(shown.rfind("{0x", 0), 0u) << shown;
  EXPECT_NE(shown.find("} sDimX:0 \r\n"), std::string::npos) << shown;
  matrix->Release();

  SNeuronLayerDefinition *layer = SNeuronLayerDefinition::Create();
  layer->arrayDef.neuronType = NT_INPUT;
  layer->arrayDef.convolutionalThresholds = true;
  // The text has its own order: the kind and the convolution flag come before the neuron template,
  // unlike the order in which the fields are registered.
  const std::string arrayText = "dimX:5 \r\ndimY:5 \r\ndistX:60 \r\ndistY:60 \r\n"
                                "neuronType:0, NT_INPUT \r\nconvolutionalThresholds:true \r\n"
                                "neuronPropTemplate: (" +
                                NeuronText(layer->arrayDef.neuronPropTemplate) + ")";
  EXPECT_EQ(NeuronArrayDefinitionToString(&layer->arrayDef, 1, m_debugger.get()), arrayText);
  const std::string layerText = NeuronLayerDefinitionToString(layer, 1, m_debugger.get());
  // The embedded array is shown as a reference type, with its address in braces. Only the parts
  // before and after that address can be predicted, so the text is checked as a head and a tail.
  const std::string head = "createMode:0, NLCM_MANUAL \r\nconnectMode:1, MCM_1_1 \r\narrayDef: ({";
  EXPECT_EQ(layerText.substr(0, head.size()), head) << layerText;
  const std::string tail = "} " + arrayText + ") \r\nlinkPropTemplate: (" +
                           Shown(&layer->linkPropTemplate, "SLinkProp") + ")";
  // Fatal, because with a shorter text the subtraction below would wrap around and substr would
  // throw.
  ASSERT_GE(layerText.size(), tail.size());
  EXPECT_EQ(layerText.substr(layerText.size() - tail.size()), tail) << layerText;
  layer->Release();
}

} // namespace
