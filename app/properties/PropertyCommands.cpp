//===- PropertyCommands.cpp - The document's property commands ------------===//

#include "app/properties/PropertyCommands.h"

#include "app/common/AppSettings.h"
#include "app/common/AuxAppSettings.h"
#include "app/properties/PropertySheetRules.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/commands/CmdChangeValues.h"
#include "document/CommandGuards.h"
#include "document/KelvanorDoc.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <algorithm>

std::vector<CGroup *> OwningGroups(const std::vector<CNeuron *> &neurons,
                                   const std::vector<CGroup *> &groups) {
  std::vector<CGroup *> owners;
  auto add = [&owners](CGroup *owner) {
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

/// The end of a property sheet run: OK tells the net what changed and
/// commits the recording, Cancel drops it. \p recording says whether the
/// command's own recording was opened (another recorded action may have
/// kept it from opening; that one is not ended here).
bool EndPropertySheet(CKelvanorDoc &doc, bool recording, const SPropertySheetResult &result) {
  if (!result.accepted) {
    if (recording)
      doc.EndChangeProperties(true);
    return false;
  }
  CNeuronNet &net = *doc.GetNet();
  // Lock flags may have changed: the next teach run prepares the net again
  // and starts its per-element teach state afresh.
  net.m_teachPrepared = false;
  net.m_teacherStateValid = false;
  if (net.IsStructureValid() && result.structuralChange) {
    net.ResetStructure(false, false);
    for (CLink *link : net.GetLinks())
      link->UpdateBackwardFlag();
  }
  if (recording)
    doc.EndChangeProperties(false);
  // The edited neurons may no longer win: the mark waits for the next step.
  if (g_showWinner)
    net.ForgetWinner();
  doc.UpdateSelection();
  return true;
}

/// Runs \p sheet over elements that are no part of the net (defaults,
/// templates): nothing is recorded.
bool RunUnrecordedSheet(std::vector<CNeuron *> neurons, std::vector<CLink *> links,
                        const PropertySheetRunner &sheet) {
  if (!sheet)
    return false;
  SPropertySheetRequest request;
  request.neurons = std::move(neurons);
  request.links = std::move(links);
  return sheet(request).accepted;
}

} // namespace

bool OnUpdateEditProperties(const CKelvanorDoc &doc) {
  return CanEditSelectionProperties(doc.m_selAny, CKelvanorDoc::IsIdle(),
                                    CKelvanorDoc::IsPropertySheetOpen());
}

bool EditProperties(CKelvanorDoc &doc, const PropertySheetRunner &sheet) {
  if (!OnUpdateEditProperties(doc) || !sheet)
    return false;
  // The lists belong to the command and outlive the sheet.
  SPropertySheetRequest request;
  request.neurons = doc.m_selectedNeurons;
  request.links = doc.m_selectedLinks;
  request.groups = doc.m_selectedGroups;
  request.net = doc.GetNet();
  request.groupFlags = GroupPageFlagsFor(request.groups, *request.net);
  const bool recording = doc.BeginChangeProperties(request.neurons, request.links, request.groups,
                                                   kCmdNameEditProperties);
  return EndPropertySheet(doc, recording, sheet(request));
}

bool OnUpdateEditOwningGroups(const CKelvanorDoc &doc) {
  return CanEditSelectionProperties(doc.m_selInGroup, CKelvanorDoc::IsIdle(),
                                    CKelvanorDoc::IsPropertySheetOpen());
}

void EditOwningGroups(CKelvanorDoc &doc, const PropertySheetRunner &sheet) {
  if (!OnUpdateEditOwningGroups(doc))
    return;
  if (RefuseWhileInProgress(doc, kCaptionEditOwningGroups))
    return;
  const std::vector<CGroup *> owners = OwningGroups(doc.m_selectedNeurons, doc.m_selectedGroups);
  if (!owners.empty() && sheet) {
    SPropertySheetRequest request;
    request.groups = owners;
    request.net = doc.GetNet();
    request.groupFlags = GroupPageFlagsFor(owners, *request.net);
    const bool recording = doc.BeginChangeProperties({}, {}, owners, kCmdNameEditOwningGroups);
    EndPropertySheet(doc, recording, sheet(request));
  }
  EndPlacing(doc);
}

bool EditDefaultProperties(CNeuron &neuron, CLink &link, const PropertySheetRunner &sheet) {
  return RunUnrecordedSheet({&neuron}, {&link}, sheet);
}

bool EditTemplateNeuron(CNeuron &neuron, const PropertySheetRunner &sheet) {
  return RunUnrecordedSheet({&neuron}, {}, sheet);
}

void OnNeuronMatrix(CKelvanorDoc &doc, const NeuronMatrixDialog &dialog) {
  if (!dialog)
    return;
  CNeuronArrayDefinition definition;
  definition.CopyFrom(GetAuxAppSettings().m_arrayDefinition);
  if (!dialog(definition, kTitleCreateNeuronMatrix))
    return;
  if (doc.AddNeuronMatrix(definition)) {
    GetAuxAppSettings().m_arrayDefinition.CopyFrom(definition);
    return;
  }
  doc.ReportError(kTextUnableToCreateMatrix, kTextUnableToCreateMatrix, "");
}
