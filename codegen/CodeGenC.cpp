//===- CodeGenC.cpp - Export of a net as C source -------------------------===//

#include "codegen/CodeGenC.h"

#include "core/Constants.h"
#include "core/NetAnalyser.h"

#include <array>

namespace {

// Holds the C side of the net export: the names, declaration syntax and file layout that the
// shared CCodeGen machinery asks for through overrides. BuildFiles writes the header text first
// and the source text second; both read the same analysed figures. The header declares tables that
// the source then fills by handing inherited row writers to WriteTable, so a table's condition has
// to be the same in both places. Numeric function codes from the net are turned into C names by
// their position in the three arrays below.
constexpr std::array<const char *, 5> kInputFuncNames = {"KV_IF_SUM", "KV_IF_MUL", "KV_IF_MAX",
                                                         "KV_IF_AVG", "KV_IF_RAND"};
// The position is the code, so entries may not be reordered: code 7 gives KV_AF_RELU and code 14
// falls back to KV_AF_LOGISTIC. The size is written out, so a dropped entry would leave a null
// pointer at the end, which NameOf would turn into a std::string with undefined behaviour.
constexpr std::array<const char *, 14> kActFuncNames = {"KV_AF_LOGISTIC",
                                                        "KV_AF_IDENTICAL",
                                                        "KV_AF_IDENTICAL_0_1",
                                                        "KV_AF_TAN_H",
                                                        "KV_AF_BINARY",
                                                        "KV_AF_MIN_EUCLID_DIST",
                                                        "KV_AF_IDENTICAL_M1_1",
                                                        "KV_AF_RELU",
                                                        "KV_AF_SOFTPLUS",
                                                        "KV_AF_BIN_DIFF",
                                                        "KV_AF_SOFTMAX",
                                                        "KV_AF_SOFTSIGN",
                                                        "KV_AF_ELU",
                                                        "KV_AF_GELU"};
constexpr std::array<const char *, 2> kFireLevelNames = {"KV_OFL_1", "KV_OFL_ACT"};

/// The name of \p value in \p names; an out-of-range value (a damaged net)
/// takes the first name, so the table stays compilable.
template <size_t N> std::string NameOf(const std::array<const char *, N> &names, uint8_t value) {
  // With the 5 input names, 4 yields KV_IF_RAND while 5 is out of range and yields KV_IF_SUM.
  return names[value < N ? value : 0];
}

} // namespace

CCodeGenC::CCodeGenC() = default;

CCodeGenC &CCodeGenC::GetInstance() {
  static CCodeGenC instance;
  return instance;
}

std::string CCodeGenC::GetUnsignedTypeName(uint64_t value) const {
  return "UINT" + std::to_string(UnsignedBits(value));
}

void CCodeGenC::WriteTypedef(SCodeGenFile &file, const std::string &name, const std::string &type) {
  WriteLine(file, "typedef\t" + type + "\t" + name + ";");
}

void CCodeGenC::WriteConstantDef(SCodeGenFile &file, const SCodeGenConstant &constant,
                                 bool inlineDoc) {
  // The type is pasted twice, as declaration and as cast, so a const in it lands in the cast too,
  // where C gives it no effect. The value gets no parentheses: in a compound expression the cast
  // would bind to the first operand alone.
  WriteDocumented(file,
                  constant.type + "\t" + constant.name + " = (" + constant.type + ")" +
                      constant.value + ";",
                  constant.doc, inlineDoc, "\t\t///< ");
}

std::string CCodeGenC::SourceCreateError() const {
  return "Unable to create new file for c-file generation.";
}

std::string CCodeGenC::SourceWriteError() const { return "Unable to write to c-file"; }

std::string CCodeGenC::LibraryFolder() const { return std::string(g_cCodeLibraryFolder); }

std::string CCodeGenC::InputFuncName(uint8_t inputFunc) const {
  return NameOf(kInputFuncNames, inputFunc);
}

std::string CCodeGenC::ActFuncName(uint8_t actFunc) const { return NameOf(kActFuncNames, actFunc); }

std::string CCodeGenC::FireLevelName(uint8_t fireLevel) const {
  return NameOf(kFireLevelNames, fireLevel);
}

void CCodeGenC::BuildFiles(SCodeGenFile &header, SCodeGenFile &source) {
  WriteHeaderFile(header);
  WriteSourceFile(source);
}

void CCodeGenC::WriteHeaderFile(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  auto declare = [&](const std::string &doc, const std::string &line) {
    WriteDocComment(file, doc);
    WriteLine(file, line);
    WriteLine(file, {});
  };

  WriteDocComment(file, "Auto-generated neural net C Code header file by " + ProgramTitle());
  WriteLine(file, {});
  WriteLine(file, LicenceBlock());
  WriteLine(file, {});
  // The guard does not depend on the net, so of two exported headers included in one translation
  // unit the second is skipped.
  WriteLine(file, "#ifndef _NEURAL_NET_DEF_H_");
  WriteLine(file, "#define _NEURAL_NET_DEF_H_");
  WriteLine(file, {});
  WriteLine(file, "#include \"NN_Types.h\"");
  WriteLine(file, {});
  WriteSwitchDefines(file);
  WriteLine(file, {});
  WriteCountDefines(file);
  WriteLine(file, {});
  WriteTypeDefs(file);
  WriteLine(file, {});
  // The KV_ prefix has to agree with ConstantDefName, and the type with ConstantDefType, or the
  // declaration and the definition in the source file no longer match.
  for (const SCodeGenConstant &constant : ActFuncConstants())
    declare(constant.doc, "extern const KV_FLOAT KV_" + constant.name + ";");
  // These includes follow the switches, counts and typedefs so that both headers can see them, and
  // precede the table declarations, which name struct types.
  WriteDocComment(file, "include definitions of neurons and links");
  WriteLine(file, "#include \"Neuron.h\"");
  WriteLine(file, "#include \"NeuralLink.h\"");
  WriteLine(file, {});
  declare("parameter array for all neurons", "extern const SNeuronParms NEURON_PARMS[];");
  // This test and the HasHidden and HasSoftmaxLayers tests below are repeated in WriteSourceFile.
  // If they diverged, code using a declared table would fail to link.
  if (f.m_inputNormalizationUsed)
    declare("Additional parameters for all input neurons",
            "extern const SInputNeuronParms NEURON_PARMS_INPUT[];");
  if (HasHidden())
    declare("Additional parameters for all hidden neurons",
            "extern const SHiddenNeuronParms NEURON_PARMS_HIDDEN[];");
  declare("additional parameters of all output neurons",
          "extern const SOutputNeuronParms NEURON_PARMS_OUTPUT[];");
  declare("parameters of all links in the net",
          "extern const SNeuralLinkParms NEURAL_LINK_PARMS[];");
  if (HasSoftmaxLayers())
    declare("definitions of layers which need activation sum postprocessing",
            "extern const SLayerDef ACT_SUM_POST_PROC_LAYERS[];");
  // The parentheses keep the sum one operand: with counts 2, 3 and 1, KV_NEURON_COUNT * 2 is 12,
  // but would be 7 without them.
  declare("number of neurons in the whole net",
          "#define KV_NEURON_COUNT   (KV_IN_NEURON_COUNT + KV_HID_NEURON_COUNT + "
          "KV_OUT_NEURON_COUNT)");
  WriteLine(file, "#endif // #ifndef _NEURAL_NET_DEF_H_");
  WriteLine(file, {});
}

std::string CCodeGenC::ConstantDefName(const std::string &stem) const { return "KV_" + stem; }

std::string CCodeGenC::ConstantDefType() const { return "const KV_FLOAT"; }

void CCodeGenC::WriteSourceFile(SCodeGenFile &file) {

  WriteDocComment(file, "Auto-generated neural net C Code constants definition file by " +
                            ProgramTitle());
  WriteLine(file, {});
  WriteLine(file, LicenceBlock());
  WriteLine(file, {});
  // This literal has to stay equal to what HeaderFileName returns.
  WriteLine(file, "#include \"NeuralNetDef.h\"");
  WriteLine(file, {});
  WriteActFuncConstants(file);
  WriteLine(file, {});
  // The array length is left open, so it comes from the rows written and the C compiler does not
  // compare it with the count macros. The last argument is false for these plain arrays and true
  // for the std::array tables of the C++ generator.
  WriteTable(file, "parameter array for all neurons",
             "const SNeuronParms NEURON_PARMS[] =", &CCodeGenC::WriteNeuronRows, false);
  if (Figures().m_inputNormalizationUsed)
    WriteTable(file, "additional parameters for all input neurons",
               "const SInputNeuronParms NEURON_PARMS_INPUT[] =", &CCodeGenC::WriteInputRows, false);
  // Skipping the table matters: C does not accept an empty initialiser for an array of unknown
  // length.
  if (HasHidden())
    WriteTable(file, "additional parameters for all hidden neurons",
               "const SHiddenNeuronParms NEURON_PARMS_HIDDEN[] =", &CCodeGenC::WriteHiddenRows,
               false);
  WriteTable(file, "additional parameters for all output neurons",
             "const SOutputNeuronParms NEURON_PARMS_OUTPUT[] =", &CCodeGenC::WriteOutputRows,
             false);
  if (HasSoftmaxLayers())
    WriteTable(file, "definitions of layers which need activation sum postprocessing",
               "const SLayerDef ACT_SUM_POST_PROC_LAYERS[] =", &CCodeGenC::WriteLayerDefRows,
               false);
  WriteTable(file, "parameters for all links",
             "const SNeuralLinkParms NEURAL_LINK_PARMS[] =", &CCodeGenC::WriteLinkRows, false);
}
