//===- StructureCommands.cpp - The document's structure insertions ---------===//

#include "document/StructureCommands.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "document/commands/CmdAddAuxiliaryNeurons.h"

#include <algorithm>
#include <filesystem>

std::unique_ptr<CCmdAddNeuronMatrix>
CreateAddNeuronMatrixCmd(ICmdContext &context, const CNeuronArrayDefinition &definition) {
  auto command = std::make_unique<CCmdAddNeuronMatrix>(context, &definition);
  command->SetFilled();
  return command;
}

SLayerBlockValues InitialLayerBlockValues(const SLayerSources &sources,
                                          const CNeuronLayerDefinition &definition) {
  SLayerBlockValues values;
  if (definition.m_createMode == NLCM_AUTO) {
    values.tDimX = sources.dimX;
    values.tDimY = sources.dimY;
  } else {
    // A negative size counts as 0 before the cast to unsigned; without the clamp a dimension of -1
    // would turn into 4294967295. Blocks and overlaps keep the struct's defaults in both modes.
    values.tDimX = uint32_t(std::max(definition.m_arrayDef.m_dimX, 0));
    values.tDimY = uint32_t(std::max(definition.m_arrayDef.m_dimY, 0));
  }
  return values;
}

SMatrixConnection MakeLayerConnectSpec(const SLayerSources &sources,
                                       const SLayerBlockValues &values,
                                       CNeuronLayerDefinition &definition) {
  SMatrixConnection blockPlan;
  // Only the address of the ordered list is stored, not its neurons. No target grid is set here,
  // and CCmdAddAndConnect refuses a grouped connection while its target grid is null, so it has to
  // be supplied before the command executes.
  blockPlan.sourceGrid = &sources.ordered;
  blockPlan.sDimX = sources.dimX;
  blockPlan.sDimY = sources.dimY;
  blockPlan.sGrpDimX = values.sGrpDimX;
  blockPlan.sGrpDimY = values.sGrpDimY;
  blockPlan.sGrpOverlap = values.sGrpOverlap;
  blockPlan.tDimX = values.tDimX;
  blockPlan.tDimY = values.tDimY;
  blockPlan.tGrpDimX = values.tGrpDimX;
  blockPlan.tGrpDimY = values.tGrpDimY;
  blockPlan.tGrpOverlap = values.tGrpOverlap;
  blockPlan.convolutionalWeights = values.convolutionalWeights;
  // This writes to the caller's definition, so a matrix built from it must be built after this
  // call to get the entered size. The definition holds signed sizes, hence the cap: an entered
  // 3000000000 is stored there as 2147483647, while the block plan keeps 3000000000. In other
  // modes the definition stays as it is.
  if (definition.m_createMode == NLCM_AUTO) {
    definition.m_arrayDef.m_dimX = int32_t(std::min<uint32_t>(values.tDimX, INT32_MAX));
    definition.m_arrayDef.m_dimY = int32_t(std::min<uint32_t>(values.tDimY, INT32_MAX));
  }
  return blockPlan;
}

std::string LayerSelectionText(const SLayerSources &sources) {
  return "Dimensions of current selection: " + std::to_string(sources.dimX) + " x " +
         std::to_string(sources.dimY) + (sources.rectangular ? " (Rect)" : " (Non-Rect)");
}

bool CanAddToExtraSelectedGroup(const SAddToGroupState &state) {
  // The last flag describes the one extra-selected group, so it has a meaning only together with
  // the count of exactly 1 tested before it.
  return !state.activityRuns && state.extraSelectedNeurons == 0 &&
         state.extraSelectedGroups == 1 && state.anythingSelected && !state.extraGroupSelected;
}

std::unique_ptr<CCmdAddToGroup> CreateAddToGroupCmd(ICmdContext &context, CGroup *target,
                                                    const std::vector<CNeuron *> &neurons,
                                                    const std::vector<CGroup *> &groups) {
  auto command = std::make_unique<CCmdAddToGroup>(context, target);
  command->AddNeurons(neurons);
  command->AddGroups(groups);
  command->SetFilled();
  return command;
}

size_t AutoArrangeProxyPorts(const std::vector<CGroup *> &groups) {
  size_t arranged = 0;
  for (CGroup *group : groups) {
    // Null entries and groups without ports are skipped and not counted. A group with ports on one
    // side only still gets both calls below and counts once.
    if (!group || group->GetProxyPorts().empty())
      continue;
    group->ArrangeProxyPorts(false);
    group->ArrangeProxyPorts(true);
    ++arranged;
  }
  return arranged;
}

SLaunchSettings LaunchSettingsOf(const std::vector<CNeuron *> &neurons) {
  SLaunchSettings settings;
  if (neurons.empty())
    return settings;
  const bool first = neurons.front()->m_launchOnFire;
  bool shown = false;
  for (const CNeuron *neuron : neurons) {
    // The path is taken before the flags are compared, so a launching neuron that breaks the
    // agreement still supplies it. With flags off, on (path a), off, the second neuron sets the
    // program to a, then ends the loop with the check box undetermined.
    if (neuron->m_launchOnFire && !shown) {
      settings.program = neuron->m_launchProgram;
      settings.arguments = neuron->m_launchArguments;
      shown = true;
    }
    // Whenever the flags differ, a launching neuron has been seen by now: either the first one or
    // this one. Program and arguments are therefore already filled in, and later neurons need no
    // visit.
    if (neuron->m_launchOnFire != first) {
      settings.openOnFire.reset();
      return settings;
    }
    settings.openOnFire = first;
  }
  // Reached only when all neurons agree, so a clear first flag means that none launches.
  if (!first) {
    // No neuron launches: the last path, the last argument beside a path.
    settings.program = neurons.back()->m_launchProgram;
    settings.arguments.clear();
    // Path and argument can come from different neurons: with (path a, argument x) followed by (no
    // path, argument y), the program is empty and the argument is x.
    for (const CNeuron *neuron : neurons)
      if (!neuron->m_launchProgram.empty())
        settings.arguments = neuron->m_launchArguments;
  }
  return settings;
}

void ApplyLaunchSettings(const std::vector<CNeuron *> &neurons, const SLaunchSettings &settings) {
  // An undetermined check box leaves every neuron untouched, even if the path or argument in the
  // settings was edited.
  if (!settings.openOnFire)
    return;
  for (CNeuron *neuron : neurons) {
    neuron->m_launchOnFire = *settings.openOnFire;
    // Switching the launch off keeps each neuron's stored path and argument, which
    // LaunchSettingsOf can then show again.
    if (!*settings.openOnFire)
      continue;
    neuron->m_launchProgram = settings.program;
    neuron->m_launchArguments = settings.arguments;
    neuron->GrantLaunchConsent();
  }
}

//===----------------------------------------------------------------------===//
// Dialog checks
//===----------------------------------------------------------------------===//

std::optional<SDialogInputError> CheckDecayDialog(uint32_t count, double maxSustain,
                                                  double minSustain) {
  // The message spells out its range as text, so a change of kMaxAllowedCount has to be repeated
  // there.
  if (count < 1 || count > CCmdAddDecayNeurons::kMaxAllowedCount)
    return SDialogInputError{"Enter an integer between 1 and 1000000.", DF_COUNT};
  return CheckSustainRange(count, maxSustain, minSustain);
}

std::optional<SDialogInputError> CheckSustainRange(uint64_t count, double maxSustain,
                                                   double minSustain) {
  const std::string tooSmall = "Minimum allowed value for sustain factor is 0.00001.";
  const std::string tooLarge = "Maximum allowed value for sustain factor is 0.99999.";
  // The comparisons are negated on purpose: every comparison with NaN is false, so NaN is refused
  // here, whereas a plain "less than minimum" test would let it through.
  if (!(maxSustain >= CCmdAddDecayNeurons::kMinAllowedSustain))
    return SDialogInputError{tooSmall, DF_MAX};
  if (!(maxSustain <= CCmdAddDecayNeurons::kMaxAllowedSustain))
    return SDialogInputError{tooLarge, DF_MAX};
  // With fewer than two neurons the minimum is ignored, whatever it holds.
  if (count < 2)
    return std::nullopt;
  if (!(minSustain >= CCmdAddDecayNeurons::kMinAllowedSustain))
    return SDialogInputError{tooSmall, DF_MIN};
  if (!(minSustain <= CCmdAddDecayNeurons::kMaxAllowedSustain))
    return SDialogInputError{tooLarge, DF_MIN};
  // Equal factors are refused too: 0.5 and 0.5 fail for two neurons but pass for one. The range
  // checks come first, so a minimum of 1.5 gets the range message rather than this one.
  if (!(minSustain < maxSustain))
    return SDialogInputError{
        "Minimum sustain factor must be smaller than maximum sustain factor.", DF_MIN};
  return std::nullopt;
}

std::optional<SDialogInputError> CheckDelayDialog(int64_t from, int64_t to) {
  const std::string tooSmall = "Minimum allowed value for delay link length is 2.";
  const std::string tooLarge = "Maximum allowed value for delay link length is 10000.";
  // At each bound the 'To' field is checked before 'From': with 1 in both, the focus goes to 'To'.
  if (to < CCmdAddDelayNeurons::kMinAllowedLength)
    return SDialogInputError{tooSmall, LF_TO};
  if (from < CCmdAddDelayNeurons::kMinAllowedLength)
    return SDialogInputError{tooSmall, LF_FROM};
  if (to > CCmdAddDelayNeurons::kMaxAllowedLength)
    return SDialogInputError{tooLarge, LF_TO};
  if (from > CCmdAddDelayNeurons::kMaxAllowedLength)
    return SDialogInputError{tooLarge, LF_FROM};
  // Equal values pass and describe a single length; 20 to 5 is refused with the focus on 'From'.
  if (from > to)
    return SDialogInputError{
        "Link length in 'From' field must be smaller or equal to the value in 'To' field.",
        LF_FROM};
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Code generation
//===----------------------------------------------------------------------===//

std::string CppNetNamePreset(const std::string &netFilePath) {
  if (netFilePath.empty())
    return {};
  // Only the last extension is removed: "nets/xor.v2.net" gives "xor.v2".
  return std::filesystem::path(netFilePath).stem().string();
}

bool GenerateCCode(CNeuronNet &net, IUiService &ui) {
  return RunCCodeGeneration(CCodeGenC::GetInstance(), net, ui);
}

bool GenerateCppCode(CNeuronNet &net, const std::string &netFilePath, const AskNetName &askName,
                     IUiService &ui) {
  // For a net without a file the preset handed on is an empty string.
  return RunCppCodeGeneration(CCodeGenCpp::GetInstance(), net, CppNetNamePreset(netFilePath),
                              askName, ui);
}
