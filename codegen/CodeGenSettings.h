//===- CodeGenSettings.h - Code export settings and their checks -*- C++ -*-===//
//
// The logic behind the two code export dialogs, free of any window: the
// configuration of a generator (output folder, float resolutions) with its
// caption and its folder browser, the net name of the C++ export with the rule
// that keeps it an identifier, and the document commands that run a generator
// and report the result through the user-interaction port.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CArchive;
class CCodeGen;
class CCodeGenCpp;
class CNeuronNet;
class IUiService;

/// The language a configuration dialog edits.
enum ECodeGenLanguage : int {
  CGL_C = 0,
  CGL_CPP = 1,
};

/// Every character that may not stand in an identifier at its place becomes
/// "_": the first stays when it is an ASCII letter or "_", each later one
/// when it is an ASCII letter, a digit or "_". A character outside the 7-bit
/// range (one UTF-8 sequence, or a stray byte that starts none) becomes one
/// "_". The number of characters is kept; an empty text gives an empty
/// result.
std::string MakeIdentifier(const std::string &text);

/// The net name as the C++ export uses it (file names, include guard,
/// namespace): MakeIdentifier, "NetName" for an empty result, and "_"
/// appended to a C or C++ keyword or to a name the generated code defines
/// itself (a macro, type or namespace such as NET_NAME, KV_FLOAT or std),
/// which the net's namespace would otherwise clash with.
std::string MakeNetIdentifier(const std::string &text);

/// Both generators' records in the settings file of version \p version: the
/// C record in every version (it reads what the version holds), the C++
/// record only in versions above 34. Storing writes both.
void SerializeCodeGenSettings(CArchive &ar, uint32_t version, CCodeGen &cGenerator,
                              CCodeGen &cppGenerator);

/// What the configuration dialog edits.
struct SCodeGenConfig {
  std::string outputPath;
  int activationResolution = 0;  ///< 0 = 32 bit (float), 1 = 64 bit (double)
  int calculationResolution = 0; ///< 0 = 32 bit (float), 1 = 64 bit (double)
  int language = CGL_C;          ///< ECodeGenLanguage; any other value: both
};

/// The caption of the configuration dialog for \p language.
std::string CodeGenConfigCaption(int language);

/// The generator's settings as the dialog shows them.
SCodeGenConfig GetCodeGenConfig(const CCodeGen &generator, int language);
/// Stores the dialog's values (after OK) into the generator.
void ApplyCodeGenConfig(const SCodeGenConfig &config, CCodeGen &generator);

/// The dialog's "Browse..." button: asks for a file in the output folder
/// (the working folder \p workingFolder when the path is empty) and takes
/// the folder of the chosen file. Cancel keeps the start folder, so an empty
/// path becomes the working folder; a choice without a folder keeps the path.
void BrowseOutputPath(SCodeGenConfig &config, const std::string &workingFolder, IUiService &ui);

/// The net-name dialog's OK: makes \p name an identifier; an empty name is
/// refused with the box "Name must not be empty" (the dialog stays open).
bool AcceptNetName(std::string &name, IUiService &ui);

/// The document's "Generate Code" command of the C menu: the loop-back
/// question, the run and the result or error box. Returns whether code was
/// generated.
bool RunCCodeGeneration(CCodeGen &generator, CNeuronNet &net, IUiService &ui);

/// Asks for the C++ net name (the net-name dialog), preset with the given
/// name; nothing when cancelled.
using AskNetName = std::function<std::optional<std::string>(const std::string &preset)>;

/// The document's "Generate Code..." command of the C++ menu: the loop-back
/// question, the net name from \p askName (preset with \p presetName, the
/// net file's name without extension), the run and the result or error box.
/// Returns whether code was generated.
bool RunCppCodeGeneration(CCodeGenCpp &generator, CNeuronNet &net, const std::string &presetName,
                          const AskNetName &askName, IUiService &ui);
