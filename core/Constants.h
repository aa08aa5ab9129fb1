//===- Constants.h - Process-wide constants and neuron enumerations -*- C++ -*-===//
//
// The named texts every part of Kelvanor shares (version and identity, local
// host, registry keys, folder and file names, command-line switches) and the
// numbering of a neuron's enumerated properties with their display texts.
//
// All texts are compile-time constants (constant-initialised), so they are
// usable from any static initialiser and never change. The enumerations fix the
// byte values stored in neurons, net files, the settings file, the script API
// and the shared library's interface: never renumber them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace kv_detail {

/// Joins string literals (or char arrays holding one) at compile time into one
/// zero-terminated char array. Used to build texts such as the program title
/// from their parts without any run-time initialisation.
template <std::size_t... N>
constexpr auto ConcatLiterals(const char (&...parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  std::size_t pos = 0;
  auto append = [&](const char *part, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
      out[pos++] = part[i];
  };
  (append(parts, N - 1), ...);
  out[pos] = '\0';
  return out;
}

/// A view of a zero-terminated char array built by ConcatLiterals.
template <std::size_t N>
constexpr std::string_view ViewOf(const std::array<char, N> &chars) {
  return std::string_view(chars.data(), N - 1);
}

inline constexpr char kVersionLiteral[] = "15.01.00.00";
inline constexpr char kProgramNameLiteral[] = "Kelvanor V";
inline constexpr auto kProgramTitleChars =
    ConcatLiterals(kProgramNameLiteral, kVersionLiteral);

} // namespace kv_detail

//===----------------------------------------------------------------------===//
// Version and identity
//===----------------------------------------------------------------------===//

/// The program's version text, "15.01.00.00" (headers of generated code).
inline constexpr std::string_view g_versionText = kv_detail::kVersionLiteral;

/// The program title: "Kelvanor V" directly followed by the version text
/// (generated file headers, the debugger link identity, the script function
/// GetVersionInfo, the WebLink server name).
inline constexpr std::string_view g_programTitle =
    kv_detail::ViewOf(kv_detail::kProgramTitleChars);

/// The compiler's build date as it gives it ("Jan 28 2024"; a day below 10 is
/// padded with a blank, "Jan  8 2024"). Defined in one source file so that the
/// whole program shows a single date.
extern const std::string_view g_buildDate;

/// The About text: the program title, CR LF, then the build date text in
/// parentheses. Shown by the About box and written as the first two lines of
/// every sectioned CSV file.
extern const std::string_view g_aboutText;

//===----------------------------------------------------------------------===//
// Local host
//===----------------------------------------------------------------------===//

/// Address of a new WebLink connection and of the built-in first host entry.
inline constexpr std::string_view g_localHostAddress = "127.0.0.1";
/// Name of the built-in first host entry, which the user cannot overwrite.
inline constexpr std::string_view g_localHostName = "LOCALHOST";

//===----------------------------------------------------------------------===//
// Registry, shell folders and program files. The registry texts are kept for
// the settings layer's key names; Linux has no registry to read them from.
//===----------------------------------------------------------------------===//

/// Per-user key whose values give the data folders.
inline constexpr std::string_view g_shellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
/// Shell folder value of the roaming data folder.
inline constexpr std::string_view g_appDataValue = "AppData";
/// Shell folder value of the all-users data folder.
inline constexpr std::string_view g_commonAppDataValue = "Common AppData";
/// Shell folder value of the documents folder.
inline constexpr std::string_view g_personalValue = "Personal";
/// App Paths entry of the main program.
inline constexpr std::string_view g_kelvanorAppPathKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kelvanor.exe";
/// App Paths entry of the debugger program.
inline constexpr std::string_view g_debuggerAppPathKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
    "Paths\\KelvanorScriptDebugger.exe";
/// The App Paths value that holds a program's folder.
inline constexpr std::string_view g_pathValue = "Path";
/// The debugger program's file, started from the menu and checked at shut-down.
inline constexpr std::string_view g_debuggerExeName =
    "KelvanorScriptDebugger.exe";
/// The product's folder below the data folders; also the default debugger
/// pipe name.
inline constexpr std::string_view g_productFolderName = "Kelvanor";
/// The company key of the settings profile.
inline constexpr std::string_view g_registryCompanyKey =
    "Dorvik ANN Software Project";
/// The profile section of the application frame.
inline constexpr std::string_view g_frameworkSection = "WinAppEx";

//===----------------------------------------------------------------------===//
// Folders and files
//===----------------------------------------------------------------------===//

/// Subfolder of the user's data folder with the settings and teacher files
/// (application shell, teacher manager).
inline constexpr std::string_view g_configFolderName = "Config";
/// The same subfolder as WebLink networking names it (hosts file).
inline constexpr std::string_view g_weblinkConfigFolderName = "Config";
/// The settings file in the configuration folder.
inline constexpr std::string_view g_settingsFileName = "Settings.cfg";
/// The WebLink hosts list in the configuration folder.
inline constexpr std::string_view g_hostsFileName = "Hosts.kvh";
/// Subfolder of the program folder with the teacher file shipped with it.
inline constexpr std::string_view g_teachersFolderName = "Teachers";
/// The teacher list file.
inline constexpr std::string_view g_teacherFileName = "Teachers.kvt";
/// Request file of remote scripting.
inline constexpr std::string_view g_remoteScriptRequestFileName =
    "scrstart.txt";
/// Result file of remote scripting.
inline constexpr std::string_view g_remoteScriptResultFileName = "scrend.txt";
/// Default build output file kept with a script in the recent-scripts list.
inline constexpr std::string_view g_buildResultFileName = "build.txt";
/// Default file name of the C code generator.
inline constexpr std::string_view g_cCodeFileName = "NeuralNetDef.c";
/// Default file name of the C++ code generator.
inline constexpr std::string_view g_cppCodeFileName = "NeuralNet_NetName.cpp";
/// Folder of the C code-generation library (named in the completion message).
inline constexpr std::string_view g_cCodeLibraryFolder = "C_CODE";
/// Folder of the C++ code-generation library (named in the completion message).
inline constexpr std::string_view g_cppCodeLibraryFolder = "CPP_CODE";

//===----------------------------------------------------------------------===//
// Command line and update feed
//===----------------------------------------------------------------------===//

/// Command-line switch: run the script that follows after opening the net.
inline constexpr std::string_view g_scriptSwitch = "/S";
/// Command-line switch: only compile the script that follows.
inline constexpr std::string_view g_compileSwitch = "/C";
/// Address of the update feed's appcast document. No feed host is operated
/// for this build; the reserved ".invalid" host never resolves, so a check
/// can only report that no feed is available.
inline constexpr std::string_view g_updateFeedAddress =
    "https://kelvanor.invalid/downloads/appcast.xml";

//===----------------------------------------------------------------------===//
// Other process-wide start values
//===----------------------------------------------------------------------===//

/// Name a new neuron is given before its ID is appended (empty).
inline constexpr std::string_view g_defaultNeuronName = "";
/// Name a new group is given before its ID is appended.
inline constexpr std::string_view g_defaultGroupName = "G";
/// Display name with which every undoable command is constructed.
inline constexpr std::string_view g_defaultCommandName = "?";

//===----------------------------------------------------------------------===//
// Neuron enumerations. Each display-text table is indexed by the stored value.
//===----------------------------------------------------------------------===//

/// Neuron type (the neuron field neuronType).
enum ENeuronType : uint8_t {
  NT_INPUT = 0,  ///< takes no input links; its activation is set from outside
  NT_HIDDEN = 1, ///< hidden neuron
  NT_OUTPUT = 2, ///< output neuron
};

/// Display texts of ENeuronType, indexed by value.
inline constexpr std::array<std::string_view, 3> g_neuronTypeNames = {
    "INPUT", "HIDDEN", "OUTPUT"};

/// Input function (the neuron field inputFunc).
enum EInputFunc : uint8_t {
  IF_SUM = 0,
  IF_MUL = 1,
  IF_MAX = 2,
  IF_AVG = 3,
  IF_RAND = 4,
};

/// Display texts of EInputFunc, indexed by value.
inline constexpr std::array<std::string_view, 5> g_inputFuncNames = {
    "SUM", "MUL", "MAX", "AVG", "RAND"};

/// Activation function (the neuron field actFunc).
enum EActFunc : uint8_t {
  AF_LOGISTIC = 0,
  AF_IDENTICAL = 1,
  AF_IDENTICAL_0_1 = 2,
  AF_TAN_H = 3,
  AF_BINARY = 4,
  AF_MIN_EUCLID_DIST = 5,
  AF_IDENTICAL_M11 = 6,
  AF_RELU = 7,
  AF_SOFTPLUS = 8,
  AF_BIN_DIFF = 9,
  AF_SOFTMAX = 10,
  AF_SOFTSIGN = 11,
  AF_ELU = 12,
  AF_GELU = 13,
};

/// Display texts of EActFunc, indexed by value.
inline constexpr std::array<std::string_view, 14> g_actFuncNames = {
    "LOGISTIC",        "IDENTICAL",      "IDENT. 0 TO 1", "TAN HYP",
    "BINARY",          "MIN EUCLID DIST", "IDENT. -1 TO 1", "RELU",
    "SOFTPLUS",        "BINARY DIFF.",   "SOFTMAX",       "SOFTSIGN",
    "ELU",             "GELU"};

/// Output fire level (the neuron field outputFireLevel): what a firing neuron
/// outputs.
enum EOutputFireLevel : uint8_t {
  OFL_1 = 0,   ///< outputs 1
  OFL_ACT = 1, ///< outputs its activation
};

/// Display texts of EOutputFireLevel, indexed by value.
inline constexpr std::array<std::string_view, 2> g_outputFireLevelNames = {
    "1", "Activation"};

/// Returns the display text of a stored enumeration value from one of the
/// tables above, or empty text when the value lies outside the table (a
/// damaged or foreign value never reads past the table).
template <std::size_t N>
constexpr std::string_view
GetDisplayText(const std::array<std::string_view, N> &table, unsigned value) {
  return value < N ? table[value] : std::string_view();
}

//===----------------------------------------------------------------------===//
// Layer index (the neuron field layerIndex): the neuron's place in the
// processing order, assigned by the structure analysis. Values 0 and up
// number the hidden layers from the input side.
//===----------------------------------------------------------------------===//

using LayerIndex = int32_t;

/// Isolated neuron (no links).
inline constexpr LayerIndex LI_ISOLATED = -4;
/// Input layer.
inline constexpr LayerIndex LI_INPUT = -3;
/// Context list: hidden neurons without input links, hidden neurons fed by an
/// output neuron and neurons chosen to break a cycle.
inline constexpr LayerIndex LI_CONTEXT = -2;
/// Output layer.
inline constexpr LayerIndex LI_OUTPUT = -1;
/// First hidden layer; hidden layer n has index LI_FIRST_HIDDEN + n.
inline constexpr LayerIndex LI_FIRST_HIDDEN = 0;
/// Not yet analysed (a new neuron).
inline constexpr LayerIndex LI_NOT_ASSIGNED =
    std::numeric_limits<int32_t>::max();
