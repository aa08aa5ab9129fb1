//===- CodeGenSettings.cpp - Code export settings and their checks --------===//

#include "codegen/CodeGenSettings.h"

#include "codegen/CodeGen.h"
#include "codegen/CodeGenCpp.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/LaunchProcess.h"
#include "platform/UiService.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace {

// Explicit ranges keep the test independent of the locale, and bytes of 0x80 and above are plainly
// not letters. The same holds for the digit test below.
bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

/// The number of bytes of the UTF-8 sequence that starts at \p pos (a byte of
/// 0x80 and above): the lead byte and the continuation bytes that follow it,
/// at most as many as the lead byte announces; 1 for a byte that leads no
/// sequence.
size_t Utf8SequenceLength(const std::string &text, size_t pos) {
  // The cast matters where plain char is signed: without it a byte such as 0xE2 would be negative
  // and fail all the range tests below.
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  // Stays 1 for a continuation byte (0x80 to 0xBF) met where a sequence should start.
  size_t expected = 1;
  // The tests run from the highest lead bytes down, so 0xF8 to 0xFF fall through to the second
  // branch, which has to sort them out again as bytes that lead nothing.
  if (lead >= 0xF0 && lead <= 0xF7)
    expected = 4;
  else if (lead >= 0xE0)
    expected = lead <= 0xEF ? 3 : 1;
  else if (lead >= 0xC0)
    expected = 2;
  // Counting stops at the first byte that is no continuation byte, so a cut-off sequence does not
  // swallow what follows it. For 0xE2 0x82 'A' three bytes are expected but the result is 2, and
  // the 'A' remains a character of its own.
  size_t length = 1;
  while (length < expected && pos + length < text.size() &&
         (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

/// The keywords and alternative tokens of C and C++, and every name the
/// generated files and their libraries define at the net's level.
constexpr std::string_view kReservedNames[] = {
    // C++ keywords and alternative tokens
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr",
    "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t",
    "while", "xor", "xor_eq",
    // C keywords beyond those
    "restrict", "_Alignas", "_Alignof", "_Atomic", "_Bool", "_Complex", "_Generic", "_Imaginary",
    "_Noreturn", "_Static_assert", "_Thread_local",
    // Names the generated code and its libraries use at the net's level
    "std", "NET_NAME", "NeuralNetDef", "EInputFunc", "EActFunc", "EOutFireLevel", "SLayerDef",
    "SNeuronParms", "SInputNeuronParms", "SHiddenNeuronParms", "SOutputNeuronParms", "SNeuronData",
    "SNeuralLinkParms", "T_NEURON_COUNT", "T_LINK_LEN", "T_OUT_IDX", "T_FIRE_DELAY", "T_LINK_IDX",
    "T_IN_LINK_COUNT", "T_LAYER_COUNT", "T_INT_RAND", "T_ACT_FLOAT", "T_NORM_FLOAT", "KV_FLOAT",
    "FLOAT32", "FLOAT64", "OUT_FIRE_LEVEL_NOT_ACT", "INPUT_NORMALIZATION", "OUTPUT_NORMALIZATION",
    "SUSTAIN_FACT", "LINK_LENGTHS", "FIRE_DELAY", "FIRE_THRESHOLDS", "ACT_FUNC_PARAMETRIZED",
    "LEAKAGE_PARAMETRIZED", "ACT_FUNC_LOGISTIC", "ACT_FUNC_IDENTICAL", "ACT_FUNC_IDENTICAL_0_1",
    "ACT_FUNC_IDENTICAL_M1_1", "ACT_FUNC_TAN_H", "ACT_FUNC_BINARY", "ACT_FUNC_MIN_EUCLID_DIST",
    "ACT_FUNC_RELU", "ACT_FUNC_SOFTPLUS", "ACT_FUNC_BIN_DIFF", "ACT_FUNC_SOFTMAX",
    "ACT_FUNC_SOFTSIGN", "ACT_FUNC_ELU", "ACT_FUNC_GELU", "NEED_OUT_BUFFER", "NEED_INPUT_FUNC",
    "NEED_RAND_INPUT_FUNC", "NORMALIZATION", "NEED_FLOAT_RAND", "NEED_INT_RAND",
    "KV_IN_NEURON_COUNT", "KV_HID_NEURON_COUNT", "KV_OUT_NEURON_COUNT", "KV_OUT_ARRAY_SIZE",
    "KV_ACT_SUM_POST_PROC_LAYER_COUNT", "KV_LINK_COUNT", "TRUE", "FALSE"};

/// Shows the result of a successful run (\p language: "C-Code" or
/// "Cpp-Code") or the error of a failed one.
bool Report(CCodeGen &generator, bool generated, const std::string &error,
            const std::string &language, const std::string &caption, IUiService &ui) {
  // A failed run may leave the error text empty; the box then still says something.
  if (!generated) {
    ui.MessageBox(error.empty() ? "Unknown Error" : error, caption + " Error",
                  MB_OK | MB_ICONERROR);
    return false;
  }
  std::vector<std::string> files;
  std::string text;
  generator.GetResult(files, text);
  std::string message = language + " generated successfully:\r\n\r\n";
  for (const std::string &file : files)
    message += file + "\r\n";
  message += "\r\n" + text + "\r\n\r\nOpen the folder of the generated files?";
  // The answer only decides whether the folder is opened. Code was generated either way, so the
  // result stays true.
  if (ui.MessageBox(message, caption + " Finished", MB_YESNO | MB_ICONINFORMATION) == IDYES)
    OpenWithDesktop(generator.GetOutputFolder());
  return true;
}

/// The loop-back question; true when the run may go on.
bool ConfirmLoopbacks(CNeuronNet &net, IUiService &ui) {
  // Filled by the check below and shown as the body of the question, which is asked only when the
  // check returns true.
  std::string message;
  if (!CCodeGen::CheckLoopbackLinks(net, message))
    return true;
  return ui.MessageBox(message + "\r\n\r\nGenerate Code?", "Warning", MB_YESNO | MB_ICONWARNING) ==
         IDYES;
}

} // namespace

// Walks the text one character at a time and appends exactly one byte for each, so the result is
// empty only for an empty text. For example "1.5" becomes "__5": the leading digit and the dot are
// replaced, while the 5 may stay because it is no longer first.
std::string MakeIdentifier(const std::string &text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // A digit is judged by whether the result already holds something; at least one character
      // before it has then been written, if only as "_".
      const bool keep = IsAsciiLetter(c) || c == '_' || (!result.empty() && IsAsciiDigit(c));
      result += keep ? char(c) : '_';
      ++i;
      continue;
    }
    // A character outside the 7-bit range: one "_" for all bytes of its
    // UTF-8 sequence (a stray byte counts as a character of its own).
    result += '_';
    // The length is at least 1, so the loop always advances.
    i += Utf8SequenceLength(text, i);
  }
  return result;
}

// Cleans first and compares with the reserved names afterwards, because cleaning can itself
// produce one: "not eq" becomes "not_eq", an alternative token, and ends as "not_eq_".
std::string MakeNetIdentifier(const std::string &text) {
  std::string name = MakeIdentifier(text);
  if (name.empty())
    return CCodeGenCpp::kDefaultNetName;
  // The comparison is exact and case-sensitive, so "float" is changed and "Float" is not. No
  // listed name ends in "_", so one appended underscore is enough and no second check is needed. A
  // name added to the list should keep to that.
  if (std::find(std::begin(kReservedNames), std::end(kReservedNames), name) !=
      std::end(kReservedNames))
    name += "_";
  return name;
}

void SerializeCodeGenSettings(CArchive &ar, uint32_t version, CCodeGen &cGenerator,
                              CCodeGen &cppGenerator) {
  // The C record comes first both when storing and when loading; swapping the two calls would
  // misread existing files.
  cGenerator.SerializeSettings(ar, version);
  // When an older version is loaded, the C++ generator is not touched and keeps the settings it
  // already has.
  if (ar.IsStoring() || version > 34)
    cppGenerator.SerializeSettings(ar, version);
}

std::string CodeGenConfigCaption(int language) {
  switch (language) {
  case CGL_C:
    return "Configure C Code Generation";
  case CGL_CPP:
    return "Configure C++ Code Generation";
  default:
    return "Configure C/C++ Code Generation";
  }
}

SCodeGenConfig GetCodeGenConfig(const CCodeGen &generator, int language) {
  SCodeGenConfig config;
  config.outputPath = generator.GetOutputPath();
  config.activationResolution = generator.GetActivationResolution() ? 1 : 0;
  config.calculationResolution = generator.GetCalculationResolution() ? 1 : 0;
  config.language = language;
  return config;
}

// The language is not written back: it only selects the dialog's caption and the browser's texts.
// Any resolution value other than 0 counts as 64 bit.
void ApplyCodeGenConfig(const SCodeGenConfig &config, CCodeGen &generator) {
  generator.SetOutputPath(config.outputPath);
  generator.SetActivationResolution(config.activationResolution != 0);
  generator.SetCalculationResolution(config.calculationResolution != 0);
}

void BrowseOutputPath(SCodeGenConfig &config, const std::string &workingFolder, IUiService &ui) {
  // Also the result when the file dialog is cancelled, since only a choice replaces it.
  std::string path = config.outputPath.empty() ? workingFolder : config.outputPath;
  SFileDialogOptions options;
  options.initialFolder = path;
  // The chosen file serves only to name a folder and is neither read nor written here, so it need
  // not exist and no overwrite question is asked.
  options.mustExist = false;
  options.promptOverwrite = false;
  if (config.language != CGL_C) {
    options.initialName = "NeuralNet_NetName.cpp";
    options.title = "Set Output Path for C++ Code Generation...";
    options.filters = {{"C++ Code Files (*.c, *.cpp, *.h, *.hpp)", "*.c;*.cpp;*.h;*.hpp"}};
  } else {
    options.initialName = "NeuralNetDef.c";
    options.title = "Set Output Path for C Code Generation...";
    options.filters = {{"C Code Files (*.c, *.cpp, *.h)", "*.c;*.cpp;*.h"}};
  }
  if (std::optional<std::string> chosen = ui.ChooseSaveFile(options)) {
    // Cuts off the file name: "/home/out/net.cpp" gives "/home/out", without a trailing slash.
    size_t slash = chosen->find_last_of('/');
    path = slash == std::string::npos ? std::string() : chosen->substr(0, slash);
  }
  if (!path.empty())
    config.outputPath = path;
}

// Rewrites the caller's text in place. Reserved names pass here unchanged; they get their "_"
// later, when SetNetName applies MakeNetIdentifier.
bool AcceptNetName(std::string &name, IUiService &ui) {
  name = MakeIdentifier(name);
  if (!name.empty())
    return true;
  ui.MessageBox("Name must not be empty", "Ivalid data entered", MB_OK | MB_ICONERROR);
  return false;
}

// False stands both for a declined question, which shows no further box, and for a failed run,
// which Report has already shown.
bool RunCCodeGeneration(CCodeGen &generator, CNeuronNet &net, IUiService &ui) {
  if (!ConfirmLoopbacks(net, ui))
    return false;
  std::string error;
  bool generated = generator.Generate(net, error);
  return Report(generator, generated, error, "C-Code", "C-Code Generation", ui);
}

bool RunCppCodeGeneration(CCodeGenCpp &generator, CNeuronNet &net, const std::string &presetName,
                          const AskNetName &askName, IUiService &ui) {
  if (!ConfirmLoopbacks(net, ui))
    return false;
  // Asked only after the loop-back question has been passed. Cancelling returns before SetNetName,
  // so the generator keeps its former name.
  std::optional<std::string> name = askName(presetName);
  if (!name)
    return false;
  // Must precede Generate, because the file names, the include guard and the namespace are built
  // from the net name.
  generator.SetNetName(*name);
  std::string error;
  bool generated = generator.Generate(net, error);
  return Report(generator, generated, error, "Cpp-Code", "C++ Code Generation", ui);
}
