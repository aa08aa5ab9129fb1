//===- CodeGen.cpp - Common base of the C and C++ code export -------------===//

#include "codegen/CodeGen.h"

#include "core/AppFolders.h"
#include "core/Constants.h"
#include "core/Link.h"
#include "core/NetAnalyser.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

/// A switch of the switch block: name, doc comment, condition.
struct SSwitch {
  // These are bare pointers, so they have to outlive the entry; the tables in this code fill them
  // from string literals.
  const char *name;
  const char *doc;
  // Evaluated when the entry is built, so the analysis figures must be ready before a table of
  // switches is set up.
  bool on;
};

/// The fourteen activation-function switches, by EActFunc.
constexpr const char *kActFuncSwitches[CNetAnalyser::kActFuncCount][2] = {
    {"ACT_FUNC_LOGISTIC", "Activation function LOGISTIC is in use"},
    {"ACT_FUNC_IDENTICAL", "Activation function IDENTICAL is in use"},
    {"ACT_FUNC_IDENTICAL_0_1", "Activation function IDENTICAL 0 TO 1 is in use"},
    {"ACT_FUNC_TAN_H", "Activation function TAN HYP is in use"},
    {"ACT_FUNC_BINARY", "Activation function BINARY is in use"},
    {"ACT_FUNC_MIN_EUCLID_DIST", "Activation function MIN EUCLID DIST is in use"},
    {"ACT_FUNC_IDENTICAL_M1_1", "Activation function IDENTICAL -1 TO 1 is in use"},
    {"ACT_FUNC_RELU", "Activation function RELU is in use"},
    {"ACT_FUNC_SOFTPLUS", "Activation function SOFTPLUS is in use"},
    {"ACT_FUNC_BIN_DIFF", "Activation function BINARY DIFFERENTIAL is in use"},
    {"ACT_FUNC_SOFTMAX", "Activation function SOFTMAX is in use"},
    {"ACT_FUNC_SOFTSIGN", "Activation function SOFTSIGN is in use"},
    {"ACT_FUNC_ELU", "Activation function ELU is in use"},
    {"ACT_FUNC_GELU", "Activation function GELU is in use"},
};

/// The order in which the switch block lists the activation functions.
constexpr uint8_t kActFuncSwitchOrder[CNetAnalyser::kActFuncCount] = {
    AF_LOGISTIC, AF_IDENTICAL,       AF_IDENTICAL_0_1, AF_IDENTICAL_M11, AF_TAN_H,
    AF_BINARY,   AF_MIN_EUCLID_DIST, AF_RELU,          AF_SOFTPLUS,      AF_BIN_DIFF,
    AF_SOFTMAX,  AF_SOFTSIGN,        AF_ELU,           AF_GELU};

/// Whether \p actFunc has a leakage.
bool UsesLeakage(uint8_t actFunc) {
  // CheckFiniteValues, ExportedValuesDiffer and FormatLeakage go by this list, while
  // ActFuncConstants spells out the same four functions through the usage flags. A further
  // function with a leakage has to be added in both places.
  return actFunc == AF_IDENTICAL_0_1 || actFunc == AF_IDENTICAL_M11 || actFunc == AF_RELU ||
         actFunc == AF_BIN_DIFF;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

/// The neurons of \p layer in list order.
std::vector<CNeuron *> NeuronsOf(CNeuronLayer &layer) {
  // Copies the pointers alone; the neurons stay with their layer. An empty layer gives an empty
  // vector, which the table walks rely on.
  std::vector<CNeuron *> neurons;
  neurons.reserve(layer.GetCount());
  for (size_t i = 0; i < layer.GetCount(); ++i)
    neurons.push_back(layer.GetNeuron(i));
  return neurons;
}

} // namespace

CCodeGen::CCodeGen() = default;
CCodeGen::~CCodeGen() = default;

//===----------------------------------------------------------------------===//
// Settings
//===----------------------------------------------------------------------===//

void CCodeGen::SerializeSettings(CArchive &ar, uint32_t version) {
  // Storing writes the newest layout whatever the version argument says: path, activation byte,
  // calculation byte. Reading has to take the same fields in the same order, or everything behind
  // them in the archive shifts.
  if (ar.IsStoring()) {
    ar << m_outputPath << uint8_t(m_activationResolution ? 1 : 0)
       << uint8_t(m_calculationResolution ? 1 : 0);
    return;
  }
  // Archives below version 15 hold none of these settings, 15 to 22 hold the path and the
  // activation byte, and from 23 on all three are there. A version 20 archive therefore leaves
  // m_calculationResolution at the value it already had.
  if (version < 15)
    return;
  uint8_t byte = 0;
  ar >> m_outputPath >> byte;
  // Any value other than 0 selects 64 bit; storing turns it back into a plain 1.
  m_activationResolution = byte;
  if (version < 23)
    return;
  ar >> byte;
  m_calculationResolution = byte;
}

//===----------------------------------------------------------------------===//
// A run
//===----------------------------------------------------------------------===//

bool CCodeGen::Generate(CNeuronNet &net, std::string &error) {
  // Has to come first: it sets m_net, m_figures, the layer pointers, the table indices and the
  // folder, which the writers and SaveFiles use without checking them.
  if (!Prepare(net, error))
    return false;
  SCodeGenFile header{HeaderFileName(), {}};
  SCodeGenFile source{SourceFileName(), {}};
  // Cleared before and after the build, so an unbalanced indent from one build can't shift the
  // lines of the next.
  m_indent.clear();
  BuildFiles(header, source);
  m_indent.clear();
  if (!SaveFiles(header, source, error))
    return false;
  // Taken over once both files are saved. After a failed run GetResult still names the files of
  // the last run that worked, although Prepare may already have moved m_folder on.
  m_headerName = header.name;
  m_sourceName = source.name;
  return true;
}

// Checks the net and sets up the state of a run. The order matters: structure, figures, export
// order, then the comparisons and checks that read them. On failure it returns false with the
// reason in the error text, and no output file has been opened yet.
bool CCodeGen::Prepare(CNeuronNet &net, std::string &error) {
  m_outputBufferPos = m_linkPos = m_neuronPos = 0;
  m_layerDefs.clear();
  m_net = &net;
  CNetAnalyser &figures = net.GetAnalyser();
  // The structure is analysed again just when it is out of date, whereas the figures below are
  // worked out afresh for each run.
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  figures.Analyse();
  m_figures = &figures;
  // Fills m_tableIndex and m_linkRowCount, which the value comparisons and the checks below read,
  // so it can't move further down.
  CollectExportOrder();
  // A parameter of 0 does not count as a value for the figures; compared
  // here it does, so that no neuron is computed with another's parameter.
  m_parametersDiffer = figures.m_parametersDiffer || ExportedValuesDiffer(false);
  // Decides between one shared LEAKAGE constant and a leakage column in each neuron row;
  // ActFuncConstants and HiddenColumns both follow this flag.
  m_leakageDiffers = figures.m_leakageDiffers || ExportedValuesDiffer(true);

  if (figures.m_outputCount == 0) {
    error = "At least one output neuron needed in the net to generate valid code.";
    return false;
  }
  // Counts the links that get a row, which excludes those leading into input neurons. A net with
  // no other links is refused here too, since its link table would be empty.
  if (m_linkRowCount == 0) {
    error = "At least one link needed in the net to generate valid code.";
    return false;
  }
  // Every link row names its source by table index: a source outside the
  // exported layers has none.
  for (const auto &[neuron, index] : m_tableIndex)
    for (const CLink *link : neuron->m_inputLinks)
      if (!m_tableIndex.count(link->m_sourceNeuron)) {
        // WriteLinkRow looks the source up with at(), which would throw for such a neuron, so the
        // net is refused before any row is written.
        error = "A link of the net starts at a neuron that belongs to no layer (" +
                link->m_sourceNeuron->GetName() + "); no code can be generated for it.";
        return false;
      }
  // An infinite or undefined number would be formatted as "inf" or "nan", which is no numeric
  // literal in the generated code.
  if (!CheckFiniteValues(error))
    return false;
  if (m_outputPath.empty()) {
    error = "No output path specified.";
    return false;
  }
  // The error code overloads keep file system failures from throwing. If absolute() fails, the
  // code stays set, the creation step is skipped and the test below reports the path.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(m_outputPath, ec);
  // The output folder (the working folder at first) is made when missing.
  if (!ec && !std::filesystem::is_directory(folder, ec))
    std::filesystem::create_directories(folder, ec);
  // Asks again after the attempt to create the folder, so a path that names an existing plain file
  // ends here as well.
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    error = "Unable to create directory: " + m_outputPath;
    return false;
  }
  // Absolute and tidied by text alone, without resolving symbolic links: "out/../gen" under /work
  // becomes /work/gen. SaveFiles puts the file names behind it and GetResult shows it to the user.
  m_folder = folder.lexically_normal().string();
  return true;
}

// Tests the numbers that the rows and constants of this net will contain, under the same
// conditions under which they are written. A value that isn't exported doesn't stop the run.
// Whoever adds a numeric column to a row writer has to add its value here. The first bad value
// ends the check and is named in the error.
bool CCodeGen::CheckFiniteValues(std::string &error) const {
  const CNetAnalyser &f = Figures();
  // Returns false so that a caller can set the message and leave in one statement.
  auto refuse = [&error](const std::string &what, const std::string &element) {
    error = "The " + what + " of " + element +
            " is not a finite number; no code can be generated for it.";
    return false;
  };
  // The two flags tell which table the neuron's second row goes to: input, output, or hidden when
  // both are false.
  auto check = [&](const CNeuron &neuron, bool inputRow, bool outputRow) {
    const std::string element = "neuron " + neuron.GetName();
    std::vector<std::pair<const char *, double>> values;
    // WriteNeuronRow writes the sustain factor and the fire thresholds for neurons of every layer,
    // so these are tested for input neurons too.
    if (f.m_sustainUsed)
      values.emplace_back("sustain", neuron.m_actSustain);
    if (f.m_fireThresholdsUsed) {
      values.emplace_back("lower fire threshold", neuron.m_fireThresLow);
      values.emplace_back("upper fire threshold", neuron.m_fireThresHi);
    }
    // Input rows carry the limits whether or not normalisation is in use, output rows only with
    // OUTPUT_NORMALIZATION, and hidden rows not at all.
    if (inputRow || (outputRow && f.m_outputNormalizationUsed)) {
      values.emplace_back("lower normalisation limit", neuron.m_normRangeLow);
      values.emplace_back("upper normalisation limit", neuron.m_normRangeHigh);
    }
    // Threshold, parameter and leakage stand in the hidden and output rows. The last two are
    // tested even when the neurons agree on them, because they then go out as shared constants.
    if (!inputRow) {
      values.emplace_back("threshold", neuron.GetThreshold());
      if (std::optional<double> parameter = ActFuncParameter(neuron))
        values.emplace_back("activation function parameter", *parameter);
      if (UsesLeakage(neuron.m_actFunc))
        values.emplace_back("leakage", neuron.m_leakage);
    }
    for (const auto &[what, value] : values)
      if (!std::isfinite(value))
        return refuse(what, element);
    // Links into input neurons get no row, so their weights don't matter here.
    if (inputRow)
      return true;
    // Tests the effective weight, the same figure WriteLinkRow writes.
    for (const CLink *link : neuron.m_inputLinks)
      if (!std::isfinite(link->GetEffectiveWeight()))
        return refuse("weight", "the link from neuron " + link->m_sourceNeuron->GetName() +
                                    " to neuron " + neuron.GetName());
    return true;
  };
  for (CNeuron *neuron : NeuronsOf(*m_inputLayer))
    if (!check(*neuron, true, false))
      return false;
  for (CNeuronLayer *layer : m_hiddenLayers)
    for (CNeuron *neuron : NeuronsOf(*layer))
      if (!check(*neuron, false, false))
        return false;
  for (CNeuron *neuron : NeuronsOf(*m_outputLayer))
    if (!check(*neuron, false, true))
      return false;
  return true;
}

// Numbers the neurons as the neuron table lists them: input layer, context list, hidden layers,
// output layer. With 2 input, 1 context, 3 hidden and 1 output neuron, the inputs get 0 and 1, the
// context neuron 2, the hidden ones 3 to 5 and the output 6. WriteNeuronRows must walk the layers
// in this same order, because link rows name their sources by these numbers.
void CCodeGen::CollectExportOrder() {
  CNeuronNet &net = *m_net;
  m_inputLayer = &net.GetInputLayer();
  m_outputLayer = &net.GetOutputLayer();
  m_hiddenLayers.clear();
  // The context list is treated as the first hidden layer from here on, so each walk over
  // m_hiddenLayers includes it.
  m_hiddenLayers.push_back(&net.GetContextList());
  for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
    m_hiddenLayers.push_back(&net.GetHiddenLayer(i));

  m_tableIndex.clear();
  m_linkRowCount = 0;
  uint64_t row = 0;
  // The input flag keeps links into input neurons out of the row count; WriteLinkRows leaves them
  // out in the same way, and the two have to agree for its last comma to be right.
  auto add = [&](CNeuronLayer &layer, bool input) {
    for (CNeuron *neuron : NeuronsOf(layer)) {
      m_tableIndex.emplace(neuron, row++);
      if (!input)
        m_linkRowCount += neuron->m_inputLinks.size();
    }
  };
  add(*m_inputLayer, true);
  for (CNeuronLayer *layer : m_hiddenLayers)
    add(*layer, false);
  add(*m_outputLayer, false);
}

// Compares the values of the non-input neurons in the export. Parameters are compared per
// activation function: a logistic neuron with 1 and a tan hyp neuron with 2 don't differ, two
// logistic neurons with 1 and 0 do. Leakage is compared across all functions that have one.
bool CCodeGen::ExportedValuesDiffer(bool leakage) const {
  std::array<std::optional<double>, CNetAnalyser::kActFuncCount> first;
  std::optional<double> firstLeakage;
  // The first value becomes the reference and so doesn't differ from itself; later ones are held
  // against it.
  auto differs = [](std::optional<double> &seen, double value) {
    if (!seen)
      seen = value;
    return *seen != value;
  };
  for (const auto &[neuron, index] : m_tableIndex) {
    // Input neurons get neither a parameter nor a leakage column, so their values must not force
    // one on the others.
    if (neuron->m_neuronType == NT_INPUT)
      continue;
    // One LEAKAGE constant serves all the functions with a leakage, hence the single reference
    // value in place of one per function.
    if (leakage) {
      if (UsesLeakage(neuron->m_actFunc) && differs(firstLeakage, neuron->m_leakage))
        return true;
      continue;
    }
    double value = 0.0;
    // Has to list the same functions and fields as ActFuncParameter. If one is missing here,
    // differing values could go unnoticed and be replaced by one constant.
    switch (neuron->m_actFunc) {
    case AF_LOGISTIC:
      value = neuron->m_expLogistic;
      break;
    case AF_TAN_H:
      value = neuron->m_parmTanHyp;
      break;
    case AF_BIN_DIFF:
      value = neuron->m_binDiffSlope;
      break;
    case AF_ELU:
      value = neuron->m_alphaElu;
      break;
    default:
      continue;
    }
    // Only the four functions handled above get this far, so the code is a valid index into the
    // array.
    if (differs(first[neuron->m_actFunc], value))
      return true;
  }
  return false;
}

// Gives -1 for a neuron outside the exported layers instead of throwing, unlike the lookup in
// WriteLinkRow.
int64_t CCodeGen::GetTableIndex(const CNeuron *neuron) const {
  auto it = m_tableIndex.find(neuron);
  return it == m_tableIndex.end() ? -1 : int64_t(it->second);
}

// Writes the finished texts to m_folder, which Prepare has made sure exists. Opening reports
// failure by its return value, writing and closing by an exception; both are turned into an error
// text and false.
bool CCodeGen::SaveFiles(const SCodeGenFile &header, const SCodeGenFile &source,
                         std::string &error) {
  // Both files go to temporaries first; the targets are replaced only once
  // both are complete on disk.
  CMirrorFile headerFile;
  CMirrorFile sourceFile;
  const unsigned flags = CFile::modeCreate | CFile::modeWrite | CFile::typeText;
  if (!headerFile.Open(m_folder + "/" + header.name, flags)) {
    error = "Unable to create new file for header file generation.";
    return false;
  }
  if (!sourceFile.Open(m_folder + "/" + source.name, flags)) {
    // The header is already open at this point, so its temporary has to be given up before
    // leaving.
    headerFile.Abort();
    error = SourceCreateError();
    return false;
  }
  try {
    headerFile.Write(header.text.data(), header.text.size());
  } catch (const CFileException &) {
    headerFile.Abort();
    sourceFile.Abort();
    error = "Unable to write to header file";
    return false;
  }
  try {
    sourceFile.Write(source.text.data(), source.text.size());
  } catch (const CFileException &) {
    // The header was written in full but isn't closed yet, so giving up both leaves the earlier
    // pair of files in place.
    headerFile.Abort();
    sourceFile.Abort();
    error = SourceWriteError();
    return false;
  }
  try {
    // Closing is the step that puts the temporary in the target's place, so it waits until both
    // texts are written, and it can still fail.
    headerFile.Close();
  } catch (const CFileException &) {
    sourceFile.Abort();
    error = "Unable to write to header file";
    return false;
  }
  try {
    sourceFile.Close();
  } catch (const CFileException &) {
    error = SourceWriteError();
    return false;
  }
  return true;
}

// Builds the message from the stored names and folder without looking at the generated files
// themselves. Before a run has set m_folder, the path from the settings is shown as it was
// entered.
void CCodeGen::GetResult(std::vector<std::string> &fileNames, std::string &text) const {
  fileNames = {m_headerName, m_sourceName};
  // The folder the files went to, as the file system names it.
  const std::string where = m_folder.empty() ? m_outputPath : m_folder;
  const std::string library = GetProgramFolder() + "/" + LibraryFolder();
  // With the error code overload, a library folder that can't be examined counts as not installed
  // instead of throwing.
  std::error_code ec;
  const bool libraryThere = std::filesystem::is_directory(library, ec);
  text = "Files have been generated in the following location:\r\n\r\n" + where +
         "\r\n\r\nNote: You will have to add the code files from the " + LibraryName() +
         " in order to obtain a fully compilable code.\r\n\r\nThe library files are located "
         "in:\r\n\r\n" +
         library + (libraryThere ? "" : "\r\n(not installed with this program)");
}

// Returns true when the user has to be warned, with the text in the message; otherwise the message
// is left untouched. One link of this kind is enough, so the search stops at the first.
bool CCodeGen::CheckLoopbackLinks(CNeuronNet &net, std::string &message) {
  // The structure is brought up to date before the backward marks and layers of the links are
  // read.
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  for (const CLink *link : net.GetLinks()) {
    // A link with an end missing has no two layers to compare and is passed over.
    if (!link->m_isBackward || !link->m_sourceNeuron || !link->m_targetNeuron)
      continue;
    // Backward links between different layers are acceptable; the warning concerns those that stay
    // within one.
    if (ProcessingLayer(link->m_sourceNeuron) != ProcessingLayer(link->m_targetNeuron))
      continue;
    message = "The net contains loopback links within layers.\r\nThe exported code will "
              "calculate the signals along these links in a different way than Kelvanor "
              "does. Thus, the exported code will not behave exactly the same as the net "
              "within Kelvanor does.\r\n\r\nIf you require loopback links in the exported "
              "code then try to avoid them within one and the same layer, i.e. use them only "
              "between different layers.";
    return true;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Number formats
//===----------------------------------------------------------------------===//

std::string CCodeGen::FormatFloat(double value, bool is64) {
  // The precision counts significant digits, not decimals, and trailing zeros are dropped: with 7
  // digits 1234567.89 becomes "1234568", 0.5 stays "0.5" and 0.00001 becomes "1e-05". Unlike the
  // printf family, to_chars ignores the locale, so the decimal separator is a point on every
  // machine. The buffer amply holds sign, 15 digits, point and exponent.
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                              is64 ? 15 : 7);
  return std::string(buffer, result.ptr);
}

// For weights, thresholds, sustain, leakage and function parameters. The digits follow the same
// setting as the KV_FLOAT type in WriteTypeDefs.
std::string CCodeGen::FormatCalc(double value) const {
  return FormatFloat(value, m_calculationResolution != 0);
}

// For the normalisation limits, whose type T_NORM_FLOAT follows the activation setting, not the
// calculation one.
std::string CCodeGen::FormatAct(double value) const {
  return FormatFloat(value, m_activationResolution != 0);
}

// An empty result means the function has no parameter, which differs from a parameter that happens
// to be 0.
std::optional<double> CCodeGen::ActFuncParameter(const CNeuron &neuron) {
  switch (neuron.m_actFunc) {
  case AF_LOGISTIC:
    return neuron.m_expLogistic;
  case AF_TAN_H:
    return neuron.m_parmTanHyp;
  case AF_BIN_DIFF:
    return neuron.m_binDiffSlope;
  case AF_ELU:
    return neuron.m_alphaElu;
  default:
    return std::nullopt;
  }
}

std::string CCodeGen::FormatActFuncParam(const CNeuron &neuron) const {
  // The "0" is a filler: once the parameter column exists, each hidden and output row needs an
  // entry in it, or the columns behind it would shift.
  const std::optional<double> parameter = ActFuncParameter(neuron);
  return parameter ? FormatCalc(*parameter) : "0";
}

std::string CCodeGen::FormatLeakage(const CNeuron &neuron) const {
  // Fills the leakage column with "0" for functions that have no leakage, again to keep the rows
  // equally wide.
  return UsesLeakage(neuron.m_actFunc) ? FormatCalc(neuron.m_leakage) : "0";
}

std::string CCodeGen::ProgramTitle() { return std::string(g_programTitle); }

const char *CCodeGen::LicenceBlock() {
  // The text brings its own \r\n line ends, the same as WriteLine writes.
  return "/*\r\n"
         " * Kelvanor - neural net exported as source code\r\n"
         " * -----------------------------------------------------------------------\r\n"
         " *\r\n"
         " * This file was generated by Kelvanor from a net designed and trained by\r\n"
         " * its user. The user who exported the net holds the rights to it and may\r\n"
         " * use, copy, modify and distribute this file, alone or as part of other\r\n"
         " * software, under terms of the user's own choosing.\r\n"
         " *\r\n"
         " * The file contains the net's data only. It is meant to be compiled with\r\n"
         " * the code generation library, which runs the net from these tables.\r\n"
         " *\r\n"
         " * THIS FILE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS\r\n"
         " * OR IMPLIED. THE MAKERS OF KELVANOR SHALL NOT BE LIABLE FOR ANY CLAIM,\r\n"
         " * DAMAGES OR OTHER LIABILITY ARISING FROM THE USE OF THIS FILE OR OF THE\r\n"
         " * NET IT DESCRIBES; THE USER ALONE DECIDES WHETHER THE NET IS FIT FOR A\r\n"
         " * PURPOSE.\r\n"
         " *\r\n"
         " * Kelvanor is a product of the Dorvik ANN Software Project.\r\n"
         " */\r\n";
}

//===----------------------------------------------------------------------===//
// Line and block writers
//===----------------------------------------------------------------------===//

void CCodeGen::WriteLine(SCodeGenFile &file, const std::string &text, bool indented) {
  // An empty text gives a bare line end without the indent, so blank lines carry no trailing
  // spaces.
  if (!text.empty()) {
    if (indented)
      file.text += m_indent;
    file.text += text;
  }
  file.text += "\r\n";
}

void CCodeGen::WriteDocComment(SCodeGenFile &file, const std::string &text) {
  // The text must be a single line, since only its start gets the comment mark.
  WriteLine(file, "/// " + text);
}

void CCodeGen::WriteDefine(SCodeGenFile &file, const std::string &name, const std::string &value) {
  // Preprocessor lines start in the first column whatever the indent. An empty value gives a plain
  // switch; otherwise a tab separates it, as in "#define", "KV_LINK_COUNT", "12".
  WriteLine(file, "#define\t" + name + (value.empty() ? std::string() : "\t" + value), false);
}

void CCodeGen::WriteUndef(SCodeGenFile &file, const std::string &name) {
  WriteLine(file, "#undef\t" + name, false);
}

void CCodeGen::OpenBlock(SCodeGenFile &file) {
  // The brace goes out at the old indent and the contents follow one level deeper; each call needs
  // a CloseBlock to take that level back.
  WriteLine(file, "{");
  ChangeIndent(true);
}

// Stops at an empty indent, because the unsigned size would wrap if a full step were taken from a
// shorter one. A decrease cut short like this isn't remembered, so a later increase ends up a
// level deeper than a balanced count would.
void CCodeGen::ChangeIndent(bool increase) {
  if (increase)
    m_indent.append(kIndentWidth, ' ');
  else
    m_indent.resize(m_indent.size() < size_t(kIndentWidth) ? 0 : m_indent.size() - kIndentWidth);
}

void CCodeGen::CloseBlock(SCodeGenFile &file, bool semicolon, const std::string &comment) {
  // Goes back a level before writing, so that the closing brace lines up with the opening one.
  ChangeIndent(false);
  std::string line = semicolon ? "};" : "}";
  if (!comment.empty())
    line += " // " + comment;
  WriteLine(file, line);
}

void CCodeGen::WriteEnumClass(SCodeGenFile &file, const std::string &name,
                              const std::vector<std::string> &values, const std::string &type) {
  WriteLine(file, "enum class " + name + (type.empty() ? std::string() : " : " + type));
  OpenBlock(file);
  // The last value gets no comma.
  for (size_t i = 0; i < values.size(); ++i)
    WriteLine(file, values[i] + (i + 1 < values.size() ? "," : ""));
  CloseBlock(file, true, {});
}

// Puts the documentation behind the line or on a line of its own above it. The line is passed by
// value because the first form appends to it.
void CCodeGen::WriteDocumented(SCodeGenFile &file, std::string line, const std::string &doc,
                               bool inlineDoc, const char *inlinePrefix) {
  if (!doc.empty()) {
    if (inlineDoc)
      line += inlinePrefix + doc;
    else
      WriteDocComment(file, doc);
  }
  WriteLine(file, line);
}

void CCodeGen::WriteMember(SCodeGenFile &file, const SCodeGenMember &member, bool inlineDoc) {
  WriteDocumented(file, member.type + " " + member.name + ";", member.doc, inlineDoc, "\t///< ");
}

void CCodeGen::WriteStruct(SCodeGenFile &file, const std::string &name,
                           const std::vector<SCodeGenMember> &members) {
  WriteLine(file, "struct " + name);
  OpenBlock(file);
  for (const SCodeGenMember &member : members)
    WriteMember(file, member, true);
  CloseBlock(file, true, {});
}

void CCodeGen::WriteClass(SCodeGenFile &file, const std::string &name,
                          const std::vector<SCodeGenMember> &publicMembers,
                          const std::vector<SCodeGenMember> &protectedMembers,
                          const std::vector<SCodeGenMember> &privateMembers) {
  WriteLine(file, "class " + name);
  OpenBlock(file);
  // Takes back the level OpenBlock added, so the access labels line up with the braces while the
  // members stand one step in.
  ChangeIndent(false);
  bool first = true;
  auto section = [&](const char *label, const std::vector<SCodeGenMember> &members) {
    // A section without members leaves neither a label nor blank lines.
    if (members.empty())
      return;
    // Separates a section from the one before it; the flag refers to sections really written, so
    // an empty public part doesn't put a blank line on top.
    if (!first)
      WriteLine(file, {});
    first = false;
    WriteLine(file, label);
    WriteLine(file, {});
    ChangeIndent(true);
    for (const SCodeGenMember &member : members)
      WriteMember(file, member, false);
    ChangeIndent(false);
  };
  section("public:", publicMembers);
  section("protected:", protectedMembers);
  section("private:", privateMembers);
  // Restores the level that CloseBlock is about to take away. Without it, a class inside a
  // namespace would close one level too far out and shift all that follows.
  ChangeIndent(true);
  CloseBlock(file, true, {});
}

void CCodeGen::OpenNamespace(SCodeGenFile &file, const std::string &name) {
  WriteLine(file, "namespace " + name);
  OpenBlock(file);
}

void CCodeGen::CloseNamespace(SCodeGenFile &file, const std::string &name) {
  CloseBlock(file, false, "namespace " + name);
}

// Gives the narrowest width that still holds the value itself: 255 needs 8 bits, 256 needs 16 and
// 65536 needs 32.
int CCodeGen::UnsignedBits(uint64_t value) {
  if (value <= 0xFFu)
    return 8;
  if (value <= 0xFFFFu)
    return 16;
  if (value <= 0xFFFFFFFFu)
    return 32;
  return 64;
}

void CCodeGen::WriteSizeTypedef(SCodeGenFile &file, const std::string &name, uint64_t value) {
  // The value is the largest the type has to hold. Callers pass whole counts, so a variable of the
  // type can hold the count as well as each index below it.
  WriteTypedef(file, name, GetUnsignedTypeName(value));
}

//===----------------------------------------------------------------------===//
// Header blocks
//===----------------------------------------------------------------------===//

void CCodeGen::WriteSwitchDefines(SCodeGenFile &file) {
  // Writes the switches from the analysis figures. Each name defined here also has to be in
  // WriteSwitchUndefs, or it stays defined after the generated code.
  const CNetAnalyser &f = Figures();
  // A switch that is off isn't written at all, so it has to be tested by whether it is defined,
  // not by a value.
  auto write = [&](const SSwitch &sw) {
    if (!sw.on)
      return;
    WriteDocComment(file, sw.doc);
    WriteDefine(file, sw.name, {});
    WriteLine(file, {});
  };

  WriteDocComment(file, "preprocessor directives to optimize code according to net analysis...");
  WriteLine(file, {});
  // Most of these conditions also decide a column in the row writers further down. Switch and
  // column must hang on the same figure, or the rows no longer fit the declared structure.
  const SSwitch features[] = {
      {"OUT_FIRE_LEVEL_NOT_ACT",
       "One or more neuron's output level is not equal to their activation",
       f.m_fireLevelNotActivation},
      {"INPUT_NORMALIZATION", "One or more input neurons make use of normalization settings",
       f.m_inputNormalizationUsed},
      {"OUTPUT_NORMALIZATION", "One or more output neurons make use of normalization settings",
       f.m_outputNormalizationUsed},
      {"SUSTAIN_FACT", "One or more non-input neurons use a sustain factor != 0", f.m_sustainUsed},
      {"LINK_LENGTHS", "One or more links use a logic length > 1", f.m_maxLinkLength > 1},
      {"FIRE_DELAY", "One or more neurons use an output recovery time > 1",
       f.m_maxRecoveryTime > 1},
      {"FIRE_THRESHOLDS",
       "One or more neurons use fire thresholds which cause random output behavior",
       f.m_fireThresholdsUsed},
      {"ACT_FUNC_PARAMETRIZED",
       "Not all neurons with same activation function use the same activation function "
       "parametrization",
       m_parametersDiffer},
      {"LEAKAGE_PARAMETRIZED",
       "Not all neurons with same activation function use the same leakage parametrization",
       m_leakageDiffers},
  };
  for (const SSwitch &sw : features)
    write(sw);
  // The order table sets the sequence, while names and flags are looked up by function code; the
  // two tables are therefore sorted differently.
  for (uint8_t actFunc : kActFuncSwitchOrder)
    write({kActFuncSwitches[actFunc][0], kActFuncSwitches[actFunc][1], f.m_functionUsed[actFunc]});
  WriteLine(file, {});
  // These follow from the features above or from other figures: NORMALIZATION, for instance, is on
  // when input or output normalisation is.
  const SSwitch needs[] = {
      {"NEED_OUT_BUFFER", "Neurons need an output buffer for this net", f.m_firingModelNeeded},
      {"NEED_INPUT_FUNC", "Neurons in this net make use of input function which is not identity",
       f.m_nonSumInputUsed},
      {"NEED_RAND_INPUT_FUNC", "Neurons in this net make use of random input selection function",
       f.m_randInputUsed},
      {"NORMALIZATION", "Normalization code needed",
       f.m_inputNormalizationUsed || f.m_outputNormalizationUsed},
      {"NEED_FLOAT_RAND",
       "One or more neurons use fire thresholds that can result in a random firing. --> The "
       "floating point random unit is needed, too.",
       f.m_fireThresholdsUsed},
      {"NEED_INT_RAND",
       "One or more neurons use random input selection --> The integer random unit is needed, "
       "too.",
       f.m_randInputUsed},
  };
  for (const SSwitch &sw : needs)
    write(sw);
}

void CCodeGen::WriteSwitchUndefs(SCodeGenFile &file) {
  // Covers all the names, whether this net defined them or not, because #undef accepts a name that
  // isn't defined. The list thus needs no look at the figures.
  WriteDocComment(file, "undefining all preprocessor directives to optimize code according to net "
                        "analysis...");
  WriteLine(file, {});
  const char *const before[] = {
      "OUT_FIRE_LEVEL_NOT_ACT", "INPUT_NORMALIZATION",   "OUTPUT_NORMALIZATION",
      "SUSTAIN_FACT",           "LINK_LENGTHS",          "FIRE_DELAY",
      "FIRE_THRESHOLDS",        "ACT_FUNC_PARAMETRIZED", "LEAKAGE_PARAMETRIZED"};
  for (const char *name : before)
    WriteUndef(file, name);
  for (uint8_t actFunc : kActFuncSwitchOrder)
    WriteUndef(file, kActFuncSwitches[actFunc][0]);
  // Besides the remaining switches this takes in the counts from WriteCountDefines.
  const char *const after[] = {"NEED_OUT_BUFFER",
                               "NEED_INPUT_FUNC",
                               "NEED_RAND_INPUT_FUNC",
                               "NORMALIZATION",
                               "NEED_FLOAT_RAND",
                               "NEED_INT_RAND",
                               "KV_IN_NEURON_COUNT",
                               "KV_HID_NEURON_COUNT",
                               "KV_OUT_NEURON_COUNT",
                               "KV_OUT_ARRAY_SIZE",
                               "KV_ACT_SUM_POST_PROC_LAYER_COUNT",
                               "KV_LINK_COUNT"};
  for (const char *name : after)
    WriteUndef(file, name);
}

// Picks the integer types by the net's figures, so the tables take no more room than needed: a net
// of 300 neurons gets a 16 bit T_NEURON_COUNT, one of 200 an 8 bit type.
void CCodeGen::WriteTypeDefs(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  WriteDocComment(file, "types to optimize code according to net analysis");
  WriteSizeTypedef(file, "T_NEURON_COUNT", f.m_neuronCount);
  WriteSizeTypedef(file, "T_LINK_LEN", f.m_maxLinkLength);
  WriteSizeTypedef(file, "T_OUT_IDX", f.m_outputHistorySize);
  WriteSizeTypedef(file, "T_FIRE_DELAY", f.m_maxRecoveryTime);
  // Uses the number of exported link rows, since the type has to index that table and not all the
  // links of the net.
  WriteSizeTypedef(file, "T_LINK_IDX", m_linkRowCount);
  WriteSizeTypedef(file, "T_IN_LINK_COUNT", f.m_maxInputLinks);
  // These two types exist only for nets that need them; code using them has to be under the
  // matching condition.
  if (HasSoftmaxLayers())
    WriteSizeTypedef(file, "T_LAYER_COUNT", f.m_layerCount);
  if (f.m_randInputUsed)
    WriteSizeTypedef(file, "T_INT_RAND", f.m_maxInputLinks);
  // Activation and normalisation values share one width and calculations have their own, in step
  // with the digits FormatAct and FormatCalc write.
  const char *act = m_activationResolution ? "FLOAT64" : "FLOAT32";
  WriteTypedef(file, "T_ACT_FLOAT", act);
  WriteTypedef(file, "T_NORM_FLOAT", act);
  WriteTypedef(file, "KV_FLOAT", m_calculationResolution ? "FLOAT64" : "FLOAT32");
}

void CCodeGen::WriteCountDefines(SCodeGenFile &file) {
  const CNetAnalyser &f = Figures();
  auto write = [&](const char *name, const char *doc, uint64_t value) {
    WriteDocComment(file, doc);
    WriteDefine(file, name, Decimal(value));
    WriteLine(file, {});
  };
  write("KV_IN_NEURON_COUNT", "Number of neurons in the input layer", f.m_inputCount);
  write("KV_HID_NEURON_COUNT",
        "Number of hidden neurons in all other layers (including context layer)", f.m_hiddenCount);
  write("KV_OUT_NEURON_COUNT", "Number of neurons in the output layer", f.m_outputCount);
  // Written under the same condition as NEED_OUT_BUFFER and the buffer position column of the
  // neuron rows.
  if (f.m_firingModelNeeded)
    write("KV_OUT_ARRAY_SIZE", "Size of output buffer array for the whole net",
          f.m_outputHistorySize);
  if (HasSoftmaxLayers())
    write("KV_ACT_SUM_POST_PROC_LAYER_COUNT",
          "Number of neuron layers which need activation sum post-processing",
          f.m_softmaxLayerCount);
  // The same total by which WriteLinkRows finds the end of its table.
  write("KV_LINK_COUNT", "Number of links in the net", m_linkRowCount);
}

bool CCodeGen::HasHidden() const { return Figures().m_hiddenCount != 0; }

bool CCodeGen::HasSoftmaxLayers() const { return Figures().m_softmaxLayerCount != 0; }

// Lists values that hold for the whole net. They are the counterpart of the optional columns in
// HiddenColumns: a parameter goes out either here or per neuron, depending on m_parametersDiffer
// and m_leakageDiffers. The names are bare and the types empty; WriteActFuncConstants completes
// them.
std::vector<SCodeGenConstant> CCodeGen::ActFuncConstants() const {
  const CNetAnalyser &f = Figures();
  std::vector<SCodeGenConstant> constants;
  // With equal parameters, one constant per function in use is enough; unused functions get none.
  if (!m_parametersDiffer) {
    if (f.m_functionUsed[AF_LOGISTIC])
      constants.push_back(
          {"The logistic exponent to be used", FormatCalc(f.m_logisticSteepness), "EXP_LOG", {}});
    if (f.m_functionUsed[AF_TAN_H])
      constants.push_back(
          {"The tan hyp parameter to be used", FormatCalc(f.m_tanhSteepness), "PAR_TAN_HYP", {}});
    if (f.m_functionUsed[AF_BIN_DIFF])
      constants.push_back({"The Binary Differentiable Slope parameter to be used",
                           FormatCalc(f.m_binDiffSlope),
                           "BIN_DIFF_SLOPE",
                           {}});
    if (f.m_functionUsed[AF_ELU])
      constants.push_back(
          {"The alpha parameter for ELU to be used", FormatCalc(f.m_eluAlpha), "ALPHA_ELU", {}});
  }
  // The same four functions as in UsesLeakage, read from the usage flags here because no single
  // neuron is at hand.
  bool leakageUsed = f.m_functionUsed[AF_IDENTICAL_0_1] || f.m_functionUsed[AF_IDENTICAL_M11] ||
                     f.m_functionUsed[AF_RELU] || f.m_functionUsed[AF_BIN_DIFF];
  if (!m_leakageDiffers && leakageUsed)
    constants.push_back(
        {"The leakage parameter to be used", FormatCalc(f.m_leakage), "LEAKAGE", {}});
  return constants;
}

void CCodeGen::WriteActFuncConstants(SCodeGenFile &file) {
  // Works on a copy of each entry, as name and type are replaced before it is written.
  for (SCodeGenConstant constant : ActFuncConstants()) {
    constant.name = ConstantDefName(constant.name);
    constant.type = ConstantDefType();
    WriteConstantDef(file, constant, false);
  }
}

// Writes the frame of a table and lets a member function fill in the rows. The call goes through
// this object, so a virtual row function runs in its overridden form.
void CCodeGen::WriteTable(SCodeGenFile &file, const char *doc, const std::string &head,
                          void (CCodeGen::*rows)(SCodeGenFile &), bool indentRows) {
  if (doc)
    WriteDocComment(file, doc);
  WriteLine(file, head);
  // Without row indent the braces are written directly, so m_indent stays as it is and the rows
  // start level with the head.
  if (indentRows)
    OpenBlock(file);
  else
    WriteLine(file, "{");
  (this->*rows)(file);
  if (indentRows)
    CloseBlock(file, true, {});
  else
    WriteLine(file, "};");
  WriteLine(file, {});
}

//===----------------------------------------------------------------------===//
// Rows
//===----------------------------------------------------------------------===//

uint64_t CCodeGen::BufferLength(const CNeuron &neuron) {
  // The buffer must reach back as far as the longest outgoing link: lengths 1, 4 and 2 give 4. A
  // neuron without outgoing links, or with lengths below 1, still gets one place.
  uint64_t longest = 1;
  for (const CLink *link : neuron.m_outputLinks)
    longest = std::max<uint64_t>(longest, uint64_t(std::max(link->GetLength(), 1)));
  return longest;
}

void CCodeGen::WriteRow(SCodeGenFile &file, std::string row, bool notLast) {
  if (notLast)
    row += ",";
  WriteLine(file, RowPrefix() + row);
}

// Writes a neuron's row in the table common to all layers. Apart from the activation function,
// each column depends on a figure that also sets a switch in WriteSwitchDefines. The call moves
// m_neuronPos and m_outputBufferPos on, so it has to be made once per neuron and in table order.
void CCodeGen::WriteNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast) {
  const CNetAnalyser &f = Figures();
  ++m_neuronPos;
  std::vector<std::string> columns;
  if (f.m_nonSumInputUsed)
    columns.push_back(InputFuncName(neuron.m_inputFunc));
  columns.push_back(ActFuncName(neuron.m_actFunc));
  const uint64_t bufferLength = BufferLength(neuron);
  // The position is where this neuron's part of the shared output buffer starts. Buffer lengths 1,
  // 4 and 2 give the positions 0, 1 and 5.
  if (f.m_firingModelNeeded) {
    columns.push_back(Decimal(m_outputBufferPos));
    m_outputBufferPos += bufferLength;
  }
  if (f.m_fireLevelNotActivation)
    columns.push_back(FireLevelName(neuron.m_outputFireLevel));
  if (f.m_sustainUsed)
    columns.push_back(CastCalc(FormatCalc(neuron.m_actSustain)));
  if (f.m_maxRecoveryTime > 1)
    columns.push_back(std::to_string(neuron.m_outputRecovTime));
  if (f.m_maxLinkLength > 1)
    columns.push_back(Decimal(bufferLength));
  if (f.m_fireThresholdsUsed) {
    columns.push_back(CastCalc(FormatCalc(neuron.m_fireThresLow)));
    columns.push_back(CastCalc(FormatCalc(neuron.m_fireThresHi)));
  }
  // Joined at the end because any column before or after the activation function may be absent, so
  // no separator can be fixed beforehand.
  std::string row;
  for (size_t i = 0; i < columns.size(); ++i)
    row += (i ? ", " : "") + columns[i];
  WriteRow(file, row, notLast);
}

std::string CCodeGen::NormalizationColumns(const CNeuron &neuron) const {
  // The limits are written even if this neuron doesn't normalise; the leading flag tells whether
  // they apply.
  return BoolText(neuron.m_useNormalization) + ", " + CastNorm(FormatAct(neuron.m_normRangeLow)) +
         ", " + CastNorm(FormatAct(neuron.m_normRangeHigh));
}

void CCodeGen::WriteInputNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast) {
  WriteRow(file, NormalizationColumns(neuron), notLast);
}

// Builds the columns shared by hidden and output rows: threshold, first link row, number of links
// and the optional values. It also advances m_linkPos, so a second call for the same neuron would
// shift the link positions of all that follow.
std::string CCodeGen::HiddenColumns(const CNeuron &neuron) {
  const uint64_t count = neuron.m_inputLinks.size();
  std::string row = CastCalc(FormatCalc(neuron.GetThreshold())) + ", " + Decimal(m_linkPos) + ", " +
                    Decimal(count);
  // Neurons with 3, 0 and 2 links start at rows 0, 3 and 3; one without links shares its position
  // with the next, and its count of 0 keeps them apart.
  m_linkPos += count;
  // These columns appear when the neurons differ; otherwise ActFuncConstants supplies the value.
  if (m_parametersDiffer)
    row += ", " + CastCalc(FormatActFuncParam(neuron));
  if (m_leakageDiffers)
    row += ", " + CastCalc(FormatLeakage(neuron));
  return row;
}

void CCodeGen::WriteHiddenNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast) {
  WriteRow(file, HiddenColumns(neuron), notLast);
}

void CCodeGen::WriteOutputNeuronRow(SCodeGenFile &file, const CNeuron &neuron, bool notLast) {
  std::string row = HiddenColumns(neuron);
  if (Figures().m_outputNormalizationUsed)
    row += ", " + NormalizationColumns(neuron);
  WriteRow(file, row, notLast);
}

void CCodeGen::WriteLinkRow(SCodeGenFile &file, const CLink &link, bool notLast) {
  // Prepare has made sure that each source has an index, so at() finds it. The number refers to
  // the common neuron table, input neurons included.
  std::string row = CastCalc(FormatCalc(link.GetEffectiveWeight())) + ", " +
                    Decimal(m_tableIndex.at(link.m_sourceNeuron));
  // Without LINK_LENGTHS no link is longer than 1, so the column is dropped.
  if (Figures().m_maxLinkLength > 1)
    row += ", " + std::to_string(link.GetLength());
  WriteRow(file, row, notLast);
}

void CCodeGen::WriteNeuronLinkRows(SCodeGenFile &file, const CNeuron &neuron, bool notLast) {
  const std::vector<CLink *> &links = neuron.m_inputLinks;
  // The flag speaks for the neuron as a whole; within it, just the final link can be the last row
  // of the table. A neuron without links writes nothing.
  for (size_t i = 0; i < links.size(); ++i)
    WriteLinkRow(file, *links[i], i + 1 < links.size() || notLast);
}

//===----------------------------------------------------------------------===//
// Table walks
//===----------------------------------------------------------------------===//

void CCodeGen::WriteNeuronRows(SCodeGenFile &file) {
  // Starts the counters again, so the table comes out the same if it is written more than once in
  // a run.
  m_neuronPos = 0;
  m_outputBufferPos = 0;
  // The softmax ranges are collected during this walk, so WriteLayerDefRows has to come after it.
  m_layerDefs.clear();
  auto rows = [&](CNeuronLayer &layer, bool softmaxLayer, bool last) {
    std::vector<CNeuron *> neurons = NeuronsOf(layer);
    // The range is first and last row, both inclusive, counted in the whole table: three neurons
    // from row 5 on give 5 and 7. Empty layers are left out because their size minus 1 would wrap
    // around.
    if (softmaxLayer && layer.m_hasSoftmax && !neurons.empty())
      m_layerDefs.emplace_back(m_neuronPos, m_neuronPos + neurons.size() - 1);
    for (size_t i = 0; i < neurons.size(); ++i)
      WriteNeuronRow(file, *neurons[i], !(last && i + 1 == neurons.size()));
  };
  rows(*m_inputLayer, false, false);
  for (CNeuronLayer *layer : m_hiddenLayers)
    rows(*layer, true, false);
  // The output layer ends the table. Prepare refuses a net without output neurons, so there is a
  // row here that goes without the comma.
  rows(*m_outputLayer, true, true);
}

void CCodeGen::WriteInputRows(SCodeGenFile &file) {
  std::vector<CNeuron *> neurons = NeuronsOf(*m_inputLayer);
  for (size_t i = 0; i < neurons.size(); ++i)
    WriteInputNeuronRow(file, *neurons[i], i + 1 < neurons.size());
}

void CCodeGen::WriteHiddenRows(SCodeGenFile &file) {
  // Link positions start over with the hidden neurons, as WriteLinkRows also begins with them.
  m_linkPos = 0;
  std::vector<CNeuron *> neurons;
  for (CNeuronLayer *layer : m_hiddenLayers)
    for (CNeuron *neuron : NeuronsOf(*layer))
      neurons.push_back(neuron);
  // The last row of the table ends the list, whichever layer it lies in.
  for (size_t i = 0; i < neurons.size(); ++i)
    WriteHiddenNeuronRow(file, *neurons[i], i + 1 < neurons.size());
}

void CCodeGen::WriteOutputRows(SCodeGenFile &file) {
  // m_linkPos isn't reset here: the output neurons' links follow those of the hidden ones, so
  // WriteHiddenRows has to run before this.
  std::vector<CNeuron *> neurons = NeuronsOf(*m_outputLayer);
  for (size_t i = 0; i < neurons.size(); ++i)
    WriteOutputNeuronRow(file, *neurons[i], i + 1 < neurons.size());
}

void CCodeGen::WriteLayerDefRows(SCodeGenFile &file) {
  // Writes the ranges WriteNeuronRows left in m_layerDefs; if no layer uses softmax there are no
  // rows.
  for (size_t i = 0; i < m_layerDefs.size(); ++i)
    WriteRow(file, Decimal(m_layerDefs[i].first) + ", " + Decimal(m_layerDefs[i].second),
             i + 1 < m_layerDefs.size());
}

// Writes the links grouped by target neuron, in the layer order of the hidden and output rows. The
// start positions counted in HiddenColumns are right only while both walks agree.
void CCodeGen::WriteLinkRows(SCodeGenFile &file) {
  uint64_t total = 0;
  auto rows = [&](CNeuronLayer &layer) {
    for (CNeuron *neuron : NeuronsOf(layer)) {
      // Added before the rows are written, so the total reaches m_linkRowCount at the last neuron
      // that has links. With 3, 2 and 0 links out of 5, the first neuron sees 3 and keeps its
      // comma, the second sees 5 and ends the table, and the third writes nothing.
      total += neuron->m_inputLinks.size();
      WriteNeuronLinkRows(file, *neuron, total < m_linkRowCount);
    }
  };
  for (CNeuronLayer *layer : m_hiddenLayers)
    rows(*layer);
  rows(*m_outputLayer);
}
