//===- PropertyCommands.cpp - The document's property commands ------------===//

#include "app/PropertyCommands.h"

#include "app/AuxAppSettings.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "document/CmdChangeProperties.h"
#include "document/CmdChangeValues.h"
#include "document/KelvanorDoc.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <algorithm>

// Carries out the document's property commands around dialogs that are passed in as functions. The
// two sheet commands fill a request, begin a recording, run the sheet and leave the ending to one
// shared helper, which commits or drops the recording. Quick activation records a change of values
// without a dialog, and the matrix command runs a one-step command and then analyses the net's
// structure.
std::vector<CGroup *> OwningGroups(const std::vector<CNeuron *> &neurons,
                                   const std::vector<CGroup *> &groups) {
  std::vector<CGroup *> owners;
  auto add = [&owners](CGroup *owner) {
    // Skips elements without an owner and owners already listed, keeping the order of first
    // appearance: neurons in A, B and A plus a group in B give A, B.
    if (owner && std::find(owners.begin(), owners.end(), owner) == owners.end())
      owners.push_back(owner);
  };
  for (const CNeuron *neuron : neurons)
    add(neuron->GetOwnerGroup());
  for (const CGroup *group : groups)
    add(group->GetOwnerGroup());
  return owners;
}

namespace {

/// The end of a property sheet run: OK commits the recording (after the net
/// is told what changed), Cancel drops it.
void EndPropertySheet(CKelvanorDoc &doc, const SPropertySheetResult &result) {
  if (!result.accepted) {
    doc.EndChangeProperties(true);
    return;
  }
  CNeuronNet &net = *doc.GetNet();
  // Cleared on every OK, whether or not the structure changed.
  net.m_teacherStateValid = false;
  // A structure that is already invalid needs no reset. The backward flags are updated after the
  // reset and before the recording is closed.
  if (net.IsStructureValid() && result.structuralChange) {
    net.ResetStructure(false, false);
    for (CLink *link : doc.m_selNeuronLinks)
      link->UpdateBackwardFlag();
  }
  doc.EndChangeProperties(false);
  doc.UpdateSelection();
}

} // namespace

void EditProperties(CKelvanorDoc &doc, const PropertySheetRunner &sheet) {
  if (!doc.m_selAny || !sheet)
    return;
  SPropertySheetRequest request;
  request.neurons = doc.m_selectedNeurons;
  request.links = doc.m_selectedLinks;
  request.groups = doc.m_selectedGroups;
  request.net = doc.GetNet();
  request.groupFlags = GroupPageFlagsFor(request.groups, *request.net);
  // The recording must be open before the sheet runs, so that the edits made in it fall inside the
  // recording.
  doc.BeginChangeProperties(request.neurons, request.links, request.groups,
                            kCmdNameEditProperties);
  EndPropertySheet(doc, sheet(request));
}

void EditOwningGroups(CKelvanorDoc &doc, const PropertySheetRunner &sheet) {
  if (!doc.m_selInGroup)
    return;
  // Refuses with a message while another command is in progress, before any owner is collected or
  // recording begun.
  if (doc.GetCmdInProgress()) {
    doc.ReportError(std::string(kCaptionEditOwningGroups) + ": " + kTextActionInProgress,
                    kTextActionInProgress, kCaptionEditOwningGroups);
    return;
  }
  const std::vector<CGroup *> owners = OwningGroups(doc.m_selectedNeurons, doc.m_selectedGroups);
  if (!owners.empty() && sheet) {
    SPropertySheetRequest request;
    request.groups = owners;
    request.net = doc.GetNet();
    request.groupFlags = GroupPageFlagsFor(owners, *request.net);
    doc.BeginChangeProperties({}, {}, owners, kCmdNameEditOwningGroups);
    EndPropertySheet(doc, sheet(request));
  }
  // Both placing modes end here even if no owner was found or the sheet was cancelled; only the
  // early returns above leave them alone.
  doc.m_placingPaste = false;
  doc.m_placingActivationPaste = false;
}

void ApplyQuickActivation(CKelvanorDoc &doc, double value) {
  const std::vector<CNeuron *> neurons = doc.m_selectedNeurons;
  if (neurons.empty())
    return;
  auto command = std::make_unique<CCmdChangeActivity>(doc.GetCmdContext());
  command->SetName(kCmdNameSetActivation);
  command->AddNeurons(neurons);
  // Has to come after AddNeurons, which tells the command what to capture, and before the loop
  // below overwrites the old activations.
  command->CaptureBefore();
  // The activations are set even if the recording is refused, but only a recording that was begun
  // here may be ended here.
  const bool recorded = doc.BeginRecording(ERecording::activation, std::move(command));
  for (CNeuron *neuron : neurons)
    neuron->SetActivation(neuron->NormalizeValue(value), false);
  if (recorded)
    doc.EndRecording(ERecording::activation);
  // Flushed once after the loop, so that clients get the finished set of values.
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (weblink.HasClientConnections())
    weblink.FlushAllClients();
}

bool AddNeuronMatrix(CKelvanorDoc &doc, const CNeuronArrayDefinition &definition) {
  if (doc.GetCmdInProgress())
    return false;
  CWaitCursor wait;
  if (!doc.BeginOneStepCommand(CreateAddNeuronMatrixCmd(doc.GetCmdContext(), definition)))
    return false;
  // The command started just above is now the one in progress; the check at the top made sure that
  // no other was running.
  const bool added = doc.GetCmdInProgress()->Execute();
  if (added) {
    // The element lock covers only the analysis and is released before the command ends.
    std::lock_guard<CCriticalSection> guard(doc.GetElementLock());
    doc.GetNet()->AnalyseStructure(nullptr, false);
  }
  // Runs on success and on failure alike, so a failed Execute doesn't leave the command in
  // progress.
  doc.EndCommand(added);
  doc.UpdateSelection();
  if (!added)
    return false;
  doc.SetModifiedFlag();
  // The new matrix is put into placing mode, and moves to the cursor at once if there is a view.
  doc.m_placingPaste = true;
  doc.m_placingActivationPaste = false;
  if (doc.HasView())
    doc.MoveSelectionTo(doc.ViewState().cursor);
  return true;
}

void OnNeuronMatrix(CKelvanorDoc &doc, const NeuronMatrixDialog &dialog) {
  if (!dialog)
    return;
  CNeuronArrayDefinition definition;
  // The dialog edits a copy. The stored definition is replaced only after the matrix was added, so
  // a cancelled dialog or a failed command leaves the settings as they were.
  definition.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  if (!dialog(definition, kTitleCreateNeuronMatrix))
    return;
  if (AddNeuronMatrix(doc, definition)) {
    GetAuxAppSettings().m_arrayDefinition.CopyFrom(definition);
    return;
  }
  doc.ReportError(kTextUnableToCreateMatrix, kTextUnableToCreateMatrix, "");
}
