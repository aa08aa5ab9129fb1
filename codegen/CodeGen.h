//===- CodeGen.h - Common base of the C and C++ code export ------*- C++ -*-===//
//
// CCodeGen exports a trained net as source text: constant tables (one row per
// neuron, per input, hidden and output neuron, per link and per layer that
// needs SOFTMAX post-processing) with preprocessor switches, type aliases and
// counts that tell a separate code generation library which features the net
// uses. It holds the settings (output folder, two float resolutions), checks
// the net before anything is written, and owns what both languages share: the
// indenting line writer, the block writers, the switch, type-alias and count
// blocks, the number formats, the table walks and the loop-back warning.
// CCodeGenC and CCodeGenCpp give the language's syntax.
//
// A run builds both files in memory and saves them together into the output
// folder (addressed by absolute path; the process's working folder is never
// changed): both go to temporary files first and replace the targets only
// when both were written, so a failed run leaves no half-written pair.
//
// Generation runs on the GUI thread; the generator objects are not locked.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CArchive;
class CLink;
class CNetAnalyser;
class CNeuron;
class CNeuronLayer;
class CNeuronNet;

/// One member declaration of a generated struct or class.
struct SCodeGenMember {
  std::string type;
  std::string name;
  std::string doc; ///< may be empty
};

/// One generated constant definition.
struct SCodeGenConstant {
  std::string doc;
  std::string value;
  std::string name;
  std::string type;
};

/// One generated file: its name (without folder) and its text, lines ended
/// with CR LF.
struct SCodeGenFile {
  std::string name;
  std::string text;
};

/// Common base of the code generators (see the file comment).
class CCodeGen {
public:
  /// The indent width of nested blocks.
  static constexpr int kIndentWidth = 4;

  CCodeGen();
  CCodeGen(const CCodeGen &) = delete;
  CCodeGen &operator=(const CCodeGen &) = delete;
  virtual ~CCodeGen();

  //===--------------------------------------------------------------------===//
  // Settings
  //===--------------------------------------------------------------------===//

  /// The settings record of the settings file: the output path as an archive
  /// string, then the activation and the calculation resolution, one byte
  /// each. Reading by \p version: below 15 nothing; 15 to 22 the path and the
  /// activation resolution; from 23 all three. Writing writes all three.
  void SerializeSettings(CArchive &ar, uint32_t version);

  const std::string &GetOutputPath() const { return m_outputPath; }
  /// The folder the last run wrote to, as the file system names it.
  const std::string &GetOutputFolder() const { return m_folder; }
  void SetOutputPath(const std::string &path) { m_outputPath = path; }
  /// true: 64-bit (double) activations and normalisation limits.
  bool GetActivationResolution() const { return m_activationResolution != 0; }
  void SetActivationResolution(bool is64) { m_activationResolution = is64 ? 1 : 0; }
  /// true: 64-bit (double) calculations, weights and parameters.
  bool GetCalculationResolution() const { return m_calculationResolution != 0; }
  void SetCalculationResolution(bool is64) { m_calculationResolution = is64 ? 1 : 0; }

  //===--------------------------------------------------------------------===//
  // A run
  //===--------------------------------------------------------------------===//

  /// Writes both files of the language into the output folder. Returns false
  /// with \p error set when a check fails or a file cannot be written; then
  /// no file in the folder has changed.
  bool Generate(CNeuronNet &net, std::string &error);

  /// The loop-back warning: true, with \p message set, when a link marked
  /// loop-back by the structure analysis joins two neurons of one layer (the
  /// exported code computes such links differently). Analyses the net first
  /// when its structure is not valid. Otherwise false and \p message
  /// untouched.
  static bool CheckLoopbackLinks(CNeuronNet &net, std::string &message);

  /// After a successful run: the names (without folder) of the header and
  /// the source file, and the text the caller shows.
  void GetResult(std::vector<std::string> &fileNames, std::string &text) const;

  /// The row index that \p neuron got in the neuron table of the last run;
  /// -1 for a neuron that was not exported.
  int64_t GetTableIndex(const CNeuron *neuron) const;

  //===--------------------------------------------------------------------===//
  // Number formats and parameters
  //===--------------------------------------------------------------------===//

  /// \p value as C's "%.15g" (\p is64) or "%.7g" does it.
  static std::string FormatFloat(double value, bool is64);
  /// A value of the calculation resolution (weights, thresholds, ...).
  std::string FormatCalc(double value) const;
  /// A value of the activation resolution (normalisation limits).
  std::string FormatAct(double value) const;
  /// The parameter of \p neuron's activation function (LOGISTIC, TAN_H,
  /// BIN_DIFF, ELU); none for the other functions.
  static std::optional<double> ActFuncParameter(const CNeuron &neuron);
  /// The parameter of \p neuron's activation function (LOGISTIC, TAN_H,
  /// BIN_DIFF, ELU), else "0".
  std::string FormatActFuncParam(const CNeuron &neuron) const;
  /// The leakage of \p neuron's activation function (IDENTICAL_0_1,
  /// IDENTICAL_M1_1, RELU, BIN_DIFF), else "0".
  std::string FormatLeakage(const CNeuron &neuron) const;

  //===--------------------------------------------------------------------===//
  // The line writer and the block writers
  //===--------------------------------------------------------------------===//

  /// An empty \p text writes a bare line break; else the indent (when
  /// \p indented), the text and a line break.
  void WriteLine(SCodeGenFile &file, const std::string &text, bool indented = true);
  void WriteDocComment(SCodeGenFile &file, const std::string &text);
  void WriteDefine(SCodeGenFile &file, const std::string &name, const std::string &value);
  void WriteUndef(SCodeGenFile &file, const std::string &name);
  void OpenBlock(SCodeGenFile &file);
  void ChangeIndent(bool increase);
  void CloseBlock(SCodeGenFile &file, bool semicolon, const std::string &comment);
  void WriteEnumClass(SCodeGenFile &file, const std::string &name,
                      const std::vector<std::string> &values, const std::string &type);
  void WriteMember(SCodeGenFile &file, const SCodeGenMember &member, bool inlineDoc);
  /// One constant definition.
  virtual void WriteConstantDef(SCodeGenFile &file, const SCodeGenConstant &constant,
                                bool inlineDoc) = 0;
  /// Writes \p line with its doc comment \p doc: appended as \p inlinePrefix
  /// + doc when \p inlineDoc, else as a doc comment line above; an empty doc
  /// writes the line alone.
  void WriteDocumented(SCodeGenFile &file, std::string line, const std::string &doc, bool inlineDoc,
                       const char *inlinePrefix);
  void WriteStruct(SCodeGenFile &file, const std::string &name,
                   const std::vector<SCodeGenMember> &members);
  void WriteClass(SCodeGenFile &file, const std::string &name,
                  const std::vector<SCodeGenMember> &publicMembers,
                  const std::vector<SCodeGenMember> &protectedMembers,
                  const std::vector<SCodeGenMember> &privateMembers);
  void OpenNamespace(SCodeGenFile &file, const std::string &name);
  void CloseNamespace(SCodeGenFile &file, const std::string &name);

  /// The language's name of the smallest unsigned type that holds \p value.
  virtual std::string GetUnsignedTypeName(uint64_t value) const = 0;
  /// The bits of the smallest unsigned type that holds \p value: 8, 16, 32
  /// or 64.
  static int UnsignedBits(uint64_t value);
  /// One type alias line.
  virtual void WriteTypedef(SCodeGenFile &file, const std::string &name,
                            const std::string &type) = 0;
  /// WriteTypedef with the smallest unsigned type for \p value.
  void WriteSizeTypedef(SCodeGenFile &file, const std::string &name, uint64_t value);

  /// The four blocks of the header file.
  void WriteSwitchDefines(SCodeGenFile &file);
  void WriteSwitchUndefs(SCodeGenFile &file);
  void WriteTypeDefs(SCodeGenFile &file);
  void WriteCountDefines(SCodeGenFile &file);

  /// The number of link rows of the last Prepare: the incoming links of every
  /// exported non-input neuron.
  uint64_t GetLinkRowCount() const { return m_linkRowCount; }

protected:
  /// The checks that come before any file: figures recounted, outputs, links
  /// and output folder present. Resets the running positions.
  bool Prepare(CNeuronNet &net, std::string &error);

  /// Builds the header and the source text of the language.
  virtual void BuildFiles(SCodeGenFile &header, SCodeGenFile &source) = 0;
  /// The file names of a run.
  virtual std::string HeaderFileName() const = 0;
  virtual std::string SourceFileName() const = 0;
  /// The write error texts of the two files.
  virtual std::string SourceCreateError() const = 0;
  virtual std::string SourceWriteError() const = 0;
  /// The folder of the code generation library named in the result text.
  virtual std::string LibraryName() const = 0;
  virtual std::string LibraryFolder() const = 0;

  //--- Row syntax of the language ---------------------------------------------

  /// What a table row starts with after the indent.
  virtual std::string RowPrefix() const = 0;
  virtual std::string CastCalc(const std::string &value) const = 0;
  virtual std::string CastNorm(const std::string &value) const = 0;
  virtual std::string BoolText(bool value) const = 0;
  virtual std::string InputFuncName(uint8_t inputFunc) const = 0;
  virtual std::string ActFuncName(uint8_t actFunc) const = 0;
  virtual std::string FireLevelName(uint8_t fireLevel) const = 0;

  //--- Table walks (shared by both languages) ---------------------------------

  /// Every exported neuron's NEURON_PARMS row, in export order (the order of
  /// the table indexes); collects the SOFTMAX layer definitions.
  void WriteNeuronRows(SCodeGenFile &file);
  /// NEURON_PARMS_INPUT rows.
  void WriteInputRows(SCodeGenFile &file);
  /// NEURON_PARMS_HIDDEN rows (context list, then the hidden layers).
  void WriteHiddenRows(SCodeGenFile &file);
  /// NEURON_PARMS_OUTPUT rows.
  void WriteOutputRows(SCodeGenFile &file);
  /// ACT_SUM_POST_PROC_LAYERS rows.
  void WriteLayerDefRows(SCodeGenFile &file);
  /// NEURAL_LINK_PARMS rows.
  void WriteLinkRows(SCodeGenFile &file);

  /// The text of the shared parameter constants (LOGISTIC exponent, ...) in
  /// their order; each with its doc comment and name stem (EXP_LOG, ...).
  std::vector<SCodeGenConstant> ActFuncConstants() const;
  /// The definitions of the shared parameter constants in the source file,
  /// each with its doc comment above.
  void WriteActFuncConstants(SCodeGenFile &file);
  /// The name and the type of a parameter constant's definition.
  virtual std::string ConstantDefName(const std::string &stem) const = 0;
  virtual std::string ConstantDefType() const = 0;
  /// One table of the source file: \p doc (none when null), \p head, the
  /// rows of \p rows in braces and an empty line. With \p indentRows the
  /// rows stand one level deeper.
  void WriteTable(SCodeGenFile &file, const char *doc, const std::string &head,
                  void (CCodeGen::*rows)(SCodeGenFile &), bool indentRows);

  /// The program title used in the first line of every file.
  static std::string ProgramTitle();
  /// The licence and disclaimer block (ends with a line break).
  static const char *LicenceBlock();

  /// Figures of the last Prepare.
  const CNetAnalyser &Figures() const { return *m_figures; }
  bool HasHidden() const;
  /// Neurons of one function carry different parameters (different
  /// leakages): every hidden and output row carries its own.
  bool ParametersDiffer() const { return m_parametersDiffer; }
  bool LeakageDiffers() const { return m_leakageDiffers; }
  bool HasSoftmaxLayers() const;

  std::string m_outputPath;
  uint32_t m_activationResolution = 0;
  uint32_t m_calculationResolution = 0;

private:
  /// One table row: the indent, the row prefix, \p row and "," when \p notLast.
  void WriteRow(SCodeGenFile &file, std::string row, bool notLast);
  void WriteNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast);
  void WriteInputNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast);
  void WriteHiddenNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast);
  void WriteOutputNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast);
  void WriteLinkRow(SCodeGenFile &file, const CLink &link, bool notLast);
  void WriteNeuronLinkRows(SCodeGenFile &file, const CNeuron &neuron, bool notLast);
  /// The hidden-table part of a hidden or output row.
  std::string HiddenColumns(const CNeuron &neuron);
  /// The three normalisation columns.
  std::string NormalizationColumns(const CNeuron &neuron) const;
  /// Saves both files; false with \p error set when one cannot be written.
  bool SaveFiles(const SCodeGenFile &header, const SCodeGenFile &source, std::string &error);
  /// The longest outgoing link length of \p neuron, at least 1.
  static uint64_t BufferLength(const CNeuron &neuron);
  /// Refuses, with \p error naming the element and the value, a net whose
  /// exported tables would hold a value that is not finite (NaN or an
  /// infinity has no C literal). Needs the export order.
  bool CheckFiniteValues(std::string &error) const;
  /// Collects the export order (input, context, hidden layers, output).
  void CollectExportOrder();
  /// Whether exported neurons of one function disagree on its parameter
  /// (\p leakage: neurons with a leakage on the leakage).
  bool ExportedValuesDiffer(bool leakage) const;

  CNeuronNet *m_net = nullptr;
  const CNetAnalyser *m_figures = nullptr;
  /// The output folder of the run, absolute.
  std::string m_folder;
  uint64_t m_outputBufferPos = 0;
  uint64_t m_linkPos = 0;
  uint64_t m_neuronPos = 0;
  uint64_t m_linkRowCount = 0;
  bool m_parametersDiffer = false;
  bool m_leakageDiffers = false;
  std::string m_indent;
  /// The layers of the export order, the no-input-links layer flagged.
  std::vector<CNeuronLayer *> m_hiddenLayers;
  CNeuronLayer *m_inputLayer = nullptr;
  CNeuronLayer *m_outputLayer = nullptr;
  /// Row index of every exported neuron (the neuron table's order).
  std::unordered_map<const CNeuron *, uint64_t> m_tableIndex;
  /// SOFTMAX layers collected while the neuron rows are written.
  std::vector<std::pair<uint64_t, uint64_t>> m_layerDefs;
  /// The names of the files of the last successful run.
  std::string m_headerName;
  std::string m_sourceName;
};
