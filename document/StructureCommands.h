//===- StructureCommands.h - The document's structure insertions -*- C++ -*-===//
//
// The logic of the document's commands that insert whole structures and
// work on groups, free of any window: building the matrix, layer, auxiliary
// neuron and add-to-group commands from the dialogs' values, the layer
// dialog's block values, the checks of the decay and delay dialogs with
// their messages, the enable rule of "Add to Extra Selected Group", and the
// two code generation commands. The document records each command (makes
// it the command in progress, executes it and ends the recording).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "codegen/CodeGenSettings.h"
#include "document/commands/CmdAddAuxiliaryNeurons.h"
#include "document/commands/CmdAddNeuronLayer.h"
#include "document/commands/CmdAddNeuronMatrix.h"
#include "document/commands/CmdAddToGroup.h"
#include "document/display/StatusTexts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CNeuronArrayDefinition;
class CNeuronLayerDefinition;
class CNeuronNet;
class IUiService;

/// The refusal of "Neuron Matrix..." and "Neuron Layer...".
inline constexpr const char kTextUnableToCreateMatrix[] = "Unable to create new neuron matrix";
/// The caption of a refused "Add to Extra Selected Group".
inline constexpr const char kCaptionGroupingError[] = "Grouping error";
/// The caption of the decay and delay dialogs' input checks.
inline constexpr const char kCaptionInvalidData[] = "Ivalid data entered";
/// The titles of the matrix and layer dialogs.
inline constexpr const char kTitleCreateNeuronMatrix[] = "Create Neuron Matrix";
inline constexpr const char kTitleInsertNeuronLayer[] = "Insert Neuron Layer";

/// The display names of the property recordings of "Auto-Arrange Proxy
/// Ports" and "Executable When Firing..."
inline constexpr const char kCmdNameAutoAlignPorts[] = "Auto-Align Proxy Ports";
inline constexpr const char kCmdNameChangeExecutable[] = "Change Executable On Fire";

/// The matrix command as the document records it, filled.
std::unique_ptr<CCmdAddNeuronMatrix> CreateAddNeuronMatrixCmd(ICmdContext &context,
                                                              const CNeuronArrayDefinition &definition);

/// The block values of the layer dialog for a block-by-block connection.
struct SLayerBlockValues {
  uint32_t sGrpDimX = 1;
  uint32_t sGrpDimY = 1;
  uint32_t sGrpOverlap = 0;
  uint32_t tDimX = 0;
  uint32_t tDimY = 0;
  uint32_t tGrpDimX = 1;
  uint32_t tGrpDimY = 1;
  uint32_t tGrpOverlap = 0;
  bool convolutionalWeights = false;
};

/// What the block dialog opens with: blocks 1 x 1 on both sides, and as
/// the target size the source's (NLCM_AUTO) or the definition's.
SLayerBlockValues InitialLayerBlockValues(const SLayerSources &sources,
                                          const CNeuronLayerDefinition &definition);
/// The block connection the dialog's \p values give over \p sources (its
/// source grid is sources.ordered, which must outlive the blockPlan). With
/// NLCM_AUTO the entered target size also becomes the definition's matrix
/// size.
SMatrixConnection MakeLayerConnectSpec(const SLayerSources &sources,
                                       const SLayerBlockValues &values,
                                       CNeuronLayerDefinition &definition);
/// The text of the layer dialog over \p sources: "Dimensions of current
/// selection: %d x %d" followed by " (Rect)" or " (Non-Rect)".
std::string LayerSelectionText(const SLayerSources &sources);

/// The selection state that decides "Add to Extra Selected Group".
struct SAddToGroupState {
  bool activityRuns = false;
  size_t extraSelectedNeurons = 0;
  size_t extraSelectedGroups = 0;
  bool anythingSelected = false;
  /// The one extra-selected group is also selected.
  bool extraGroupSelected = false;
};
/// Whether "Add to Extra Selected Group" is enabled: no activity runs, no
/// neuron is extra-selected, exactly one group is, something is selected
/// and that group is not.
bool CanAddToExtraSelectedGroup(const SAddToGroupState &state);
/// The add-to-group command over the selected neurons and groups, filled.
std::unique_ptr<CCmdAddToGroup> CreateAddToGroupCmd(ICmdContext &context, CGroup *target,
                                                    const std::vector<CNeuron *> &neurons,
                                                    const std::vector<CGroup *> &groups);

/// "Auto-Arrange Proxy Ports" on \p groups (recorded by the caller as a
/// property change): lines up each group's input ports, then its output
/// ports, in the order of their names. Returns how many groups have ports.
size_t AutoArrangeProxyPorts(const std::vector<CGroup *> &groups);

/// What the "Launch Executable When Firing" dialog shows for a set of
/// neurons: the check box set or clear when all neurons agree (none:
/// undetermined), the program path and the argument.
struct SLaunchSettings {
  std::optional<bool> openOnFire;
  std::string program;
  std::string arguments;
};
/// The dialog's values over \p neurons, visited in selection order: the
/// check box set or clear while all neurons agree (undetermined at the first
/// one that differs); path and argument of the first launching neuron; when
/// none launches, the last neuron's path and the argument of the last neuron
/// with a path.
SLaunchSettings LaunchSettingsOf(const std::vector<CNeuron *> &neurons);
/// The dialog's OK (recorded by the caller as a property change): with a
/// determined check box every neuron takes the flag and, when set, the file
/// and the argument. Settings the user enters are the user's own: they need
/// no launch consent.
void ApplyLaunchSettings(const std::vector<CNeuron *> &neurons, const SLaunchSettings &settings);

/// A refused dialog entry: the message and the field that gets the focus.
struct SDialogInputError {
  std::string message;
  int field = 0;
};
/// The fields of the decay dialog.
enum EDecayField : int { DF_COUNT = 0, DF_MAX = 1, DF_MIN = 2 };
/// The fields of the delay dialog.
enum EDelayField : int { LF_FROM = 0, LF_TO = 1 };
/// The checks of "Add Decay Neurons" on OK, in order; none when OK may
/// close the dialog.
std::optional<SDialogInputError> CheckDecayDialog(uint32_t count, double maxSustain,
                                                  double minSustain);
/// The display name of the recorded LSTM block insertion.
inline constexpr const char *kCmdNameAddLstmGroup = kUndoAddLstmGroup;
/// The range the sustain checks allow.
inline constexpr double kMinSustainFactor = CCmdAddDecayNeurons::kMinAllowedSustain;
inline constexpr double kMaxSustainFactor = CCmdAddDecayNeurons::kMaxAllowedSustain;
/// The sustain checks shared by "Add Decay Neurons" and the LSTM block's
/// incremental decay, in order, for \p count decaying neurons: the maximum
/// within 0.00001..0.99999, and with two or more neurons the minimum within
/// the same range and below the maximum.
std::optional<SDialogInputError> CheckSustainRange(uint64_t count, double maxSustain,
                                                   double minSustain);
/// The checks of "Add Delay Neurons" on OK, in order.
std::optional<SDialogInputError> CheckDelayDialog(int64_t from, int64_t to);

/// The C++ net name proposed for a net file: its name without folder and
/// extension (empty for a net without a file).
std::string CppNetNamePreset(const std::string &netFilePath);
/// "Generate Code" (C) on \p net with the C generator.
bool GenerateCCode(CNeuronNet &net, IUiService &ui);
/// "Generate Code..." (C++) on \p net with the C++ generator, the net name
/// asked with \p askName (preset from \p netFilePath).
bool GenerateCppCode(CNeuronNet &net, const std::string &netFilePath, const AskNetName &askName,
                     IUiService &ui);
