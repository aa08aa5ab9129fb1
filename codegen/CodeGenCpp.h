//===- CodeGenCpp.h - Export of a net as C++ source --------------*- C++ -*-===//
//
// CCodeGenCpp writes the net as a header "NeuralNet_<net name>.h" (switches,
// counts, type aliases, enums, the data structs cut down to what the net
// uses, and the class NeuralNetDef whose static members are the tables) and a
// source file "NeuralNet_<net name>.cpp" (the tables and constants), all in
// the namespace NET_NAME, which the header defines as the net name. The C++
// code generation library runs the net from them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "codegen/CodeGen.h"

/// The C++ generator (see the file comment).
class CCodeGenCpp : public CCodeGen {
public:
  /// The net name of a new generator.
  static constexpr const char *kDefaultNetName = "NetName";

  CCodeGenCpp();

  /// The process's one C++ generator, created on first use.
  static CCodeGenCpp &GetInstance();

  /// The net name used in the file names, the guard and the namespace.
  const std::string &GetNetName() const { return m_netName; }
  /// Sets the net name, made a safe identifier (MakeNetIdentifier).
  void SetNetName(const std::string &name);

  std::string GetUnsignedTypeName(uint64_t value) const override;
  /// "using " + name + " = " + type + ";".
  void WriteTypedef(SCodeGenFile &file, const std::string &name, const std::string &type) override;
  /// type + "\t" + name + "{ static_cast<" + type without a trailing const +
  /// ">(" + value + ") };", the doc comment inline or on the line above.
  void WriteConstantDef(SCodeGenFile &file, const SCodeGenConstant &constant,
                        bool inlineDoc) override;

protected:
  void BuildFiles(SCodeGenFile &header, SCodeGenFile &source) override;
  std::string HeaderFileName() const override;
  std::string SourceFileName() const override;
  std::string SourceCreateError() const override;
  std::string SourceWriteError() const override;
  std::string LibraryName() const override { return "C++ Code Generation Library"; }
  std::string LibraryFolder() const override;

  std::string ConstantDefName(const std::string &stem) const override;
  std::string ConstantDefType() const override;
  std::string RowPrefix() const override { return {}; }
  std::string CastCalc(const std::string &value) const override {
    return "static_cast<KV_FLOAT>(" + value + ")";
  }
  std::string CastNorm(const std::string &value) const override {
    return "static_cast<T_NORM_FLOAT>(" + value + ")";
  }
  std::string BoolText(bool value) const override { return value ? "true" : "false"; }
  std::string InputFuncName(uint8_t inputFunc) const override;
  std::string ActFuncName(uint8_t actFunc) const override;
  std::string FireLevelName(uint8_t fireLevel) const override;

private:
  void WriteHeaderFile(SCodeGenFile &file);
  void WriteSourceFile(SCodeGenFile &file);
  void WriteEnums(SCodeGenFile &file);
  void WriteStructs(SCodeGenFile &file);
  void WriteCountConstants(SCodeGenFile &file);
  void WriteNetDefClass(SCodeGenFile &file);
  /// "NeuralNet_" + net name.
  std::string Stem() const;

  std::string m_netName = kDefaultNetName;
};
