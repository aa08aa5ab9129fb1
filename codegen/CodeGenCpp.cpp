//===- CodeGenCpp.cpp - Export of a net as C++ source ---------------------===//

#include "codegen/CodeGenCpp.h"

#include "codegen/CodeGenSettings.h"
#include "core/Constants.h"
#include "core/NetAnalyser.h"

#include <array>

namespace {

// Holds the C++ side of the net export, where the net's name shapes the result: it goes into the
// file names, the include guard and the NET_NAME macro that names the namespace. BuildFiles cleans
// that name first, then sets the file names, then writes the header and the source. The header
// defines enums, structs, count constants and the NeuralNetDef class; the source defines the
// static members of that class. The analysed figures decide which struct members and tables exist,
// so the conditions in the header, the source and the inherited row writers have to agree.
const std::vector<std::string> kCppInputFuncNames = {"IF_SUM", "IF_MUL", "IF_MAX", "IF_AVG",
                                                  "IF_RAND"};
// One list serves two uses: WriteEnums declares the enumerators from it and ActFuncName looks
// names up in it, so both spell them alike. The position is the numeric code, so a new entry
// belongs at the end.
const std::vector<std::string> kCppActFuncNames = {
    "AF_LOGISTIC",        "AF_IDENTICAL",      "AF_IDENTICAL_0_1", "AF_TAN_H",    "AF_BINARY",
    "AF_MIN_EUCLID_DIST", "AF_IDENTICAL_M1_1", "AF_RELU",          "AF_SOFTPLUS", "AF_BIN_DIFF",
    "AF_SOFTMAX",         "AF_SOFTSIGN",       "AF_ELU",           "AF_GELU"};
const std::vector<std::string> kCppFireLevelNames = {"OFL_1", "OFL_ACT"};

/// "prefix" + the name of \p value in \p names; an out-of-range value (a
/// damaged net) takes the first name, so the table stays compilable.
std::string CppNameOf(const char *prefix, const std::vector<std::string> &names, uint8_t value) {
  // With the prefix "EInputFunc::", value 3 gives "EInputFunc::IF_AVG" and value 5, one past the
  // end, gives "EInputFunc::IF_SUM". The list must not be empty, since the fallback reads entry 0.
  return prefix + names[value < names.size() ? value : 0];
}

} // namespace

CCodeGenCpp::CCodeGenCpp() = default;

CCodeGenCpp &CCodeGenCpp::GetInstance() {
  // The instance lives until the program ends, so m_netName carries over from one export to the
  // next until SetNetName replaces it.
  static CCodeGenCpp instance;
  return instance;
}

void CCodeGenCpp::SetNetName(const std::string &name) { m_netName = MakeNetIdentifier(name); }

std::string CCodeGenCpp::GetUnsignedTypeName(uint64_t value) const {
  // A width of 16 gives "std::uint16_t"; the generated header includes <cstdint> before the
  // aliases that may use it.
  return "std::uint" + std::to_string(UnsignedBits(value)) + "_t";
}

void CCodeGenCpp::WriteTypedef(SCodeGenFile &file, const std::string &name,
                               const std::string &type) {
  WriteLine(file, "using " + name + " = " + type + ";");
}

void CCodeGenCpp::WriteConstantDef(SCodeGenFile &file, const SCodeGenConstant &constant,
                                   bool inlineDoc) {
  // The cast names the type without its const: a qualified cast type is
  // ignored and warned about.
  std::string castType = constant.type;
  // The leading space is part of the match, so a type that merely ends in the letters "const" is
  // left alone, as is a const in front of the type.
  const std::string qualifier = " const";
  // "KV_FLOAT const" has 14 characters and loses 6, leaving "KV_FLOAT". The strict size test keeps
  // a type from being cut down to nothing.
  if (castType.size() > qualifier.size() && castType.ends_with(qualifier))
    castType.resize(castType.size() - qualifier.size());
  // The declaration keeps the full type with its const. Brace initialisation rejects narrowing, so
  // the explicit cast is what lets a double literal initialise a narrower float type.
  WriteDocumented(file,
                  constant.type + "\t" + constant.name + "{ static_cast<" + castType + ">(" +
                      constant.value + ") };",
                  constant.doc, inlineDoc, "\t\t///< ");
}

// File names and include guard are both built from this, so they change together: a net name of
// "Demo" gives NeuralNet_Demo.h, NeuralNet_Demo.cpp and the guard NeuralNet_Demo_included.
std::string CCodeGenCpp::Stem() const { return "NeuralNet_" + m_netName; }

std::string CCodeGenCpp::HeaderFileName() const { return Stem() + ".h"; }

std::string CCodeGenCpp::SourceFileName() const { return Stem() + ".cpp"; }

std::string CCodeGenCpp::SourceCreateError() const {
  return "Unable to create new file for Cpp-file generation.";
}

std::string CCodeGenCpp::SourceWriteError() const { return "Unable to write to Cpp-file"; }

std::string CCodeGenCpp::LibraryFolder() const { return std::string(g_cppCodeLibraryFolder); }

// The enums are written as scoped enums, so a name in a table row needs its enum in front.
std::string CCodeGenCpp::InputFuncName(uint8_t inputFunc) const {
  return CppNameOf("EInputFunc::", kCppInputFuncNames, inputFunc);
}

std::string CCodeGenCpp::ActFuncName(uint8_t actFunc) const {
  return CppNameOf("EActFunc::", kCppActFuncNames, actFunc);
}

std::string CCodeGenCpp::FireLevelName(uint8_t fireLevel) const {
  return CppNameOf("EOutFireLevel::", kCppFireLevelNames, fireLevel);
}

void CCodeGenCpp::BuildFiles(SCodeGenFile &header, SCodeGenFile &source) {
  // A name set before the generator sanitised it, or changed since, is made
  // safe again: it becomes file names and a namespace.
  m_netName = MakeNetIdentifier(m_netName);
  // The names are set again because cleaning may just have changed m_netName. This has to precede
  // the writing, as the source text includes the header by HeaderFileName.
  header.name = HeaderFileName();
  source.name = SourceFileName();
  WriteHeaderFile(header);
  WriteSourceFile(source);
}

//===----------------------------------------------------------------------===//
// Header file
//===----------------------------------------------------------------------===//

void CCodeGenCpp::WriteHeaderFile(SCodeGenFile &file) {
  WriteDocComment(file, "Auto-generated neural net Cpp Code header file by " + ProgramTitle());
  WriteLine(file, {});
  WriteLine(file, LicenceBlock());
  WriteLine(file, {});
  // The net's name in the guard lets headers of differently named nets be included in the same
  // translation unit.
  WriteLine(file, "#ifndef " + Stem() + "_included");
  WriteLine(file, "#define " + Stem() + "_included");
  WriteLine(file, {});
  WriteLine(file, "#include <cstdint>");
  WriteLine(file, "#include \"KV_NN_Types.h\"");
  WriteLine(file, "#include <array>");
  WriteLine(file, {});
  WriteDocComment(file, "Name of this specific net");
  // The header of another net may have defined NET_NAME already, and redefining a macro with a
  // different body is an error.
  WriteUndef(file, "NET_NAME");
  WriteDefine(file, "NET_NAME", m_netName);
  WriteLine(file, {});
  // Clears the switches before setting them, so that a setting from another net's header does not
  // carry over into this one.
  WriteSwitchUndefs(file);
  WriteLine(file, {});
  WriteSwitchDefines(file);
  WriteLine(file, {});
  WriteCountDefines(file);
  WriteLine(file, {});
  // The macro's name is passed, not the net's, so the namespace takes its real name when the
  // preprocessor expands NET_NAME. The source file opens its namespace the same way and relies on
  // the macro still being defined.
  OpenNamespace(file, "NET_NAME");
  // The order below follows the dependencies: structs use the aliases and enums, and the arrays in
  // NeuralNetDef use the structs and the count constants.
  WriteTypeDefs(file);
  WriteLine(file, {});
  WriteEnums(file);
  WriteStructs(file);
  WriteCountConstants(file);
  WriteLine(file, {});
  WriteNetDefClass(file);
  WriteLine(file, {});
  CloseNamespace(file, "NET_NAME");
  WriteLine(file, {});
  // Placed last and outside the namespace, so that this library header comes after the complete
  // NeuralNetDef and is not nested in the net's namespace.
  WriteLine(file, "#include \"KV_NeuralNet.h\"");
  WriteLine(file, {});
  WriteLine(file, "#endif // " + Stem() + "_included");
  WriteLine(file, {});
}

void CCodeGenCpp::WriteEnums(SCodeGenFile &file) {
  // The underlying type std::uint8_t matches the uint8_t codes that the name lookups take.
  auto write = [&](const char *doc, const char *name, const std::vector<std::string> &values) {
    WriteDocComment(file, doc);
    WriteEnumClass(file, name, values, "std::uint8_t");
    WriteLine(file, {});
  };
  write("possible input functions", "EInputFunc", kCppInputFuncNames);
  write("possible activation functions", "EActFunc", kCppActFuncNames);
  write("possible output fire levels", "EOutFireLevel", kCppFireLevelNames);
}

void CCodeGenCpp::WriteStructs(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  const bool buffer = f.m_firingModelNeeded;
  // A length of 1 is the plain case: when no link is longer, the length members are left out of
  // the structs. The recovery time below is treated the same way.
  const bool lengths = f.m_maxLinkLength > 1;
  const bool delay = f.m_maxRecoveryTime > 1;
  using Members = std::vector<SCodeGenMember>;
  // The order of the add calls becomes the order of the struct members. For structs that have a
  // table, the matching row writer has to emit its values in that order and under the same
  // conditions, or values end up in the wrong members.
  auto add = [](Members &members, bool on, SCodeGenMember member) {
    if (on)
      members.push_back(std::move(member));
  };
  auto write = [&](const char *doc, const char *name, const Members &members) {
    WriteDocComment(file, doc);
    WriteStruct(file, name, members);
    WriteLine(file, {});
  };

  write("Definition for a neuron layer", "SLayerDef",
        {{"T_NEURON_COUNT", "startIdx", "Index of the first neuron of the layer"},
         {"T_NEURON_COUNT", "endIdx", "Index of the last neuron of the layer"}});

  // The struct shrinks to what the net uses. With sum inputs only, no firing model, no sustain, no
  // thresholds, and link length and recovery time of at most 1, actFunc alone remains; a longest
  // link of 3 adds maxOutLinkLen.
  Members neuron;
  add(neuron, f.m_nonSumInputUsed, {"EInputFunc", "inputFunc", "Input function"});
  add(neuron, true, {"EActFunc", "actFunc", "Activation function"});
  add(neuron, buffer, {"T_OUT_IDX", "outIdx", "Index of first output value in output buffer"});
  add(neuron, f.m_fireLevelNotActivation, {"EOutFireLevel", "fireLevel", "Output Fire Level"});
  add(neuron, f.m_sustainUsed, {"KV_FLOAT", "sustainFact", "Activation Sustain Factor"});
  add(neuron, delay, {"T_FIRE_DELAY", "recovTime", "Output Recovery Time"});
  add(neuron, lengths, {"T_LINK_LEN", "maxOutLinkLen", "Length of longest output link"});
  // Both thresholds hang on one flag, so they appear or vanish as a pair.
  add(neuron, f.m_fireThresholdsUsed, {"KV_FLOAT", "fireThresLow", "Lower Fire Threshold"});
  add(neuron, f.m_fireThresholdsUsed, {"KV_FLOAT", "fireThresHi", "Upper Fire Threshold"});
  write("Neuron parameters common to all types of neurons", "SNeuronParms", neuron);

  // Shared by two structs: for input neurons it is the whole struct, which is dropped when unused,
  // while for output neurons it is appended to other members.
  const Members normalization = {{"bool", "useNormalize", "Use normalization?"},
                                 {"T_NORM_FLOAT", "normalizeLow", "Lower normalization limit"},
                                 {"T_NORM_FLOAT", "normalizeHigh", "Upper normalization limit"}};
  if (f.m_inputNormalizationUsed)
    write("Additional parameters of input neurons", "SInputNeuronParms", normalization);

  // This struct is written even for a net without hidden neurons; only its table depends on
  // HasHidden.
  Members hidden;
  add(hidden, true, {"KV_FLOAT", "actThres", "Activation Threshold"});
  // The index and the count below describe a run in NEURAL_LINK_PARMS: first link 10 with count 3
  // means links 10, 11 and 12.
  add(hidden, true, {"T_LINK_IDX", "inLinkIdx", "Index of first input link"});
  add(hidden, true, {"T_IN_LINK_COUNT", "inLinkCount", "Number of input links"});
  add(hidden, ParametersDiffer(),
      {"KV_FLOAT", "actFuncParm", "Activation function parametrization"});
  add(hidden, LeakageDiffers(),
      {"KV_FLOAT", "leakageParm", "Activation function leakage parametrization"});
  write("Additional parameters of hidden neurons", "SHiddenNeuronParms", hidden);

  // Copying the hidden members keeps the leading part of both structs identical; normalization
  // limits go behind it, so a change to the hidden members reaches the output struct as well.
  Members output = hidden;
  if (f.m_outputNormalizationUsed)
    output.insert(output.end(), normalization.begin(), normalization.end());
  write("Additional parameters of output neurons", "SOutputNeuronParms", output);

  // WriteSourceFile emits no table of this type, so these members have no generated rows to keep
  // in step with.
  Members data;
  add(data, true, {"T_ACT_FLOAT", "activation", "The Activation"});
  add(data, lengths, {"T_OUT_IDX", "outIdxCurrent", "Current index into output buffer array"});
  add(data, delay, {"T_FIRE_DELAY", "fireDelay", "Current fire delay countdown value"});
  add(data, f.m_sustainUsed,
      {"bool", "firstThinkStep", "First think step after applying activation?"});
  write("Data common to all types of neurons (besides buffered output value(s))", "SNeuronData",
        data);

  Members link;
  add(link, true, {"KV_FLOAT", "weight", "Link weight"});
  add(link, true, {"T_NEURON_COUNT", "sourceIdx", "Index of source neuron"});
  add(link, lengths, {"T_LINK_LEN", "len", "Link length"});
  write("Parameters of a neural link", "SNeuralLinkParms", link);
}

void CCodeGenCpp::WriteCountConstants(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  // The name argument carries its initialiser, as in "LINK_COUNT = KV_LINK_COUNT", because a
  // member consists of just type, name and doc. The constants take the macro values at this point,
  // so a later redefinition of a macro does not alter them.
  auto write = [&](const char *doc, const char *type, const char *name) {
    WriteMember(file, {type, name, doc}, false);
  };
  write("Number of neurons in the input layer", "constexpr T_NEURON_COUNT",
        "IN_NEURON_COUNT = KV_IN_NEURON_COUNT");
  write("Number of hidden neurons in all other layers (including context layer)",
        "constexpr T_NEURON_COUNT", "HID_NEURON_COUNT = KV_HID_NEURON_COUNT");
  write("Number of neurons in the output layer", "constexpr T_NEURON_COUNT",
        "OUT_NEURON_COUNT = KV_OUT_NEURON_COUNT");
  // The output buffer can be longer than the neuron count: its size takes
  // the type sized for it.
  if (f.m_firingModelNeeded)
    write("Size of output buffer array for the whole net", "constexpr T_OUT_IDX",
          "OUT_ARRAY_SIZE = KV_OUT_ARRAY_SIZE");
  // WriteNetDefClass uses this constant as an array size under the same condition.
  if (HasSoftmaxLayers())
    write("Number of neuron layers which need activation sum post-processing",
          "constexpr T_LAYER_COUNT",
          "ACT_SUM_POST_PROC_LAYER_COUNT = KV_ACT_SUM_POST_PROC_LAYER_COUNT");
  write("Number of links in the whole net", "constexpr T_LINK_IDX", "LINK_COUNT = KV_LINK_COUNT");
  // Has to follow the three constants it adds. T_NEURON_COUNT must be wide enough for the total
  // and not just for each part: 200 + 100 would wrap to 44 in an 8-bit type, without an error.
  write("number of neurons in the whole net", "constexpr T_NEURON_COUNT",
        "NEURON_COUNT = IN_NEURON_COUNT + HID_NEURON_COUNT + OUT_NEURON_COUNT");
}

void CCodeGenCpp::WriteNetDefClass(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  std::vector<SCodeGenMember> members;
  // The class only declares the tables; WriteSourceFile defines them. Unlike in the C export, the
  // length is part of the type, so surplus rows fail to compile, while missing ones would silently
  // become zero-initialised elements.
  members.push_back({"static std::array<SNeuronParms, NEURON_COUNT> const", "NEURON_PARMS",
                     "parameter array for all neurons"});
  // The optional members need the same tests as in WriteSourceFile: a definition without its
  // declaration does not compile, and a declaration without its definition fails at link time once
  // used.
  if (f.m_inputNormalizationUsed)
    members.push_back({"static std::array<SInputNeuronParms, IN_NEURON_COUNT> const",
                       "NEURON_PARMS_INPUT", "Additional parameters for all input neurons"});
  if (HasHidden())
    members.push_back({"static std::array<SHiddenNeuronParms, HID_NEURON_COUNT> const",
                       "NEURON_PARMS_HIDDEN", "Additional parameters for all hidden neurons"});
  members.push_back({"static std::array<SOutputNeuronParms, OUT_NEURON_COUNT> const",
                     "NEURON_PARMS_OUTPUT", "Additional parameters for all output neurons"});
  members.push_back({"static std::array<SNeuralLinkParms, LINK_COUNT> const", "NEURAL_LINK_PARMS",
                     "Parameters of all links in the net"});
  if (HasSoftmaxLayers())
    members.push_back({"static std::array<SLayerDef, ACT_SUM_POST_PROC_LAYER_COUNT> const",
                       "ACT_SUM_POST_PROC_LAYERS",
                       "Definitions of layers which need activation sum postprocessing"});
  // Inside the class the name stands bare; ConstantDefName adds the class qualifier for the
  // definition.
  for (const SCodeGenConstant &constant : ActFuncConstants())
    members.push_back({"static KV_FLOAT const", constant.name, constant.doc});
  WriteDocComment(file, "Class to access all neural net elements by other library code");
  WriteClass(file, "NeuralNetDef", members, {}, {});
}

//===----------------------------------------------------------------------===//
// Source file
//===----------------------------------------------------------------------===//

std::string CCodeGenCpp::ConstantDefName(const std::string &stem) const {
  return "NeuralNetDef::" + stem;
}

// The const has to trail, because WriteConstantDef strips it from the cast type only in that
// position.
std::string CCodeGenCpp::ConstantDefType() const { return "KV_FLOAT const"; }

void CCodeGenCpp::WriteSourceFile(SCodeGenFile &file) {

  WriteDocComment(file, "Auto-generated neural net Cpp Code constants definition file by " +
                            ProgramTitle());
  WriteLine(file, {});
  WriteLine(file, LicenceBlock());
  WriteLine(file, {});
  // The generated header goes first: it defines NET_NAME, the switches and the types ahead of the
  // library headers that follow.
  WriteLine(file, "#include \"" + HeaderFileName() + "\"");
  for (const char *include : {"KV_Neuron.h", "KV_NeuralLink.h", "KV_Neuron.hpp", "KV_Random.hpp",
                              "KV_NeuralLink.hpp", "KV_NeuralNet.hpp"})
    WriteLine(file, std::string("#include \"") + include + "\"");
  WriteLine(file, {});
  OpenNamespace(file, "NET_NAME");
  // Constants precede the tables because objects in one translation unit are initialised in order
  // of definition, so a row that reads a constant would find it set.
  WriteActFuncConstants(file);
  WriteLine(file, {});
  WriteTable(file, "Parameter array for all neurons",
             "std::array<SNeuronParms, NEURON_COUNT> const NeuralNetDef::NEURON_PARMS",
             &CCodeGenCpp::WriteNeuronRows, true);
  if (Figures().m_inputNormalizationUsed)
    WriteTable(
        file, nullptr,
        "std::array<SInputNeuronParms, IN_NEURON_COUNT> const NeuralNetDef::NEURON_PARMS_INPUT",
        &CCodeGenCpp::WriteInputRows, true);
  if (HasHidden())
    WriteTable(file, "Additional parameters for all hidden neurons",
               "std::array<SHiddenNeuronParms, HID_NEURON_COUNT> const "
               "NeuralNetDef::NEURON_PARMS_HIDDEN",
               &CCodeGenCpp::WriteHiddenRows, true);
  WriteTable(
      file, "Additional parameters for all output neurons",
      "std::array<SOutputNeuronParms, OUT_NEURON_COUNT> const NeuralNetDef::NEURON_PARMS_OUTPUT",
      &CCodeGenCpp::WriteOutputRows, true);
  if (HasSoftmaxLayers())
    WriteTable(file, "Definitions of layers which need activation sum postprocessing",
               "std::array<SLayerDef, ACT_SUM_POST_PROC_LAYER_COUNT> const "
               "NeuralNetDef::ACT_SUM_POST_PROC_LAYERS",
               &CCodeGenCpp::WriteLayerDefRows, true);
  // Neurons refer to links by index, so the row order has to match the inLinkIdx values written in
  // the hidden and output tables.
  WriteTable(file, "parameters for all links",
             "std::array<SNeuralLinkParms, LINK_COUNT> const NeuralNetDef::NEURAL_LINK_PARMS",
             &CCodeGenCpp::WriteLinkRows, true);
  CloseNamespace(file, "NET_NAME");
}
