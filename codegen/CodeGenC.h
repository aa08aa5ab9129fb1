//===- CodeGenC.h - Export of a net as C source ------------------*- C++ -*-===//
//
// CCodeGenC writes the net as "NeuralNetDef.h" (switches, counts, type aliases
// and the declarations of the tables) and "NeuralNetDef.c" (the shared
// parameter constants and the tables) for the C code generation library,
// which includes "NN_Types.h", "Neuron.h" and "NeuralLink.h" and runs the net
// from the tables.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "codegen/CodeGen.h"

/// The C generator (see the file comment).
class CCodeGenC : public CCodeGen {
public:
  CCodeGenC();

  /// The process's one C generator, created on first use.
  static CCodeGenC &GetInstance();

  std::string GetUnsignedTypeName(uint64_t value) const override;
  /// "typedef\t" + type + "\t" + name + ";".
  void WriteTypedef(SCodeGenFile &file, const std::string &name, const std::string &type) override;
  /// type + "\t" + name + " = (" + type + ")" + value + ";", the doc comment
  /// inline or on the line above.
  void WriteConstantDef(SCodeGenFile &file, const SCodeGenConstant &constant,
                        bool inlineDoc) override;

protected:
  void BuildFiles(SCodeGenFile &header, SCodeGenFile &source) override;
  std::string HeaderFileName() const override { return "NeuralNetDef.h"; }
  std::string SourceFileName() const override { return "NeuralNetDef.c"; }
  std::string SourceCreateError() const override;
  std::string SourceWriteError() const override;
  std::string LibraryName() const override { return "C Code Generation Library"; }
  std::string LibraryFolder() const override;

  std::string ConstantDefName(const std::string &stem) const override;
  std::string ConstantDefType() const override;
  std::string RowPrefix() const override { return "\t"; }
  std::string CastCalc(const std::string &value) const override { return "(KV_FLOAT)" + value; }
  std::string CastNorm(const std::string &value) const override { return "(T_NORM_FLOAT)" + value; }
  std::string BoolText(bool value) const override { return value ? "TRUE" : "FALSE"; }
  std::string InputFuncName(uint8_t inputFunc) const override;
  std::string ActFuncName(uint8_t actFunc) const override;
  std::string FireLevelName(uint8_t fireLevel) const override;

private:
  void WriteHeaderFile(SCodeGenFile &file);
  void WriteSourceFile(SCodeGenFile &file);
};
