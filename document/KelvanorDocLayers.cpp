//===- KelvanorDocLayers.cpp - Layer interconnection, groups, tool tips ---===//
//
// "Interconnect all layers downwards" links the layers of the analysed net
// by a plan (CCmdConnectNeuronsByPlan); the group commands build, execute
// and commit their group command ("Add to Extra Selected Group" too);
// "Auto-Arrange Proxy Ports" is a recorded property change; the document
// supplies the tool tips that name the chosen script and the commands on the
// undo stack.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdCollapseGroups.h"
#include "document/commands/CmdConnectNeuronsByPlan.h"
#include "document/commands/CmdGroup.h"
#include "document/commands/CmdUngroup.h"
#include "document/undo/CmdManager.h"
#include "document/CommandGuards.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <algorithm>
#include <mutex>

namespace {

/// The text of a command refused because another is in progress.
constexpr const char kTextInProgress[] = "Another action is currently in progress!";
/// The caption of the interconnection's message box: the application's
/// name.
constexpr const char kCaptionApplication[] = "Kelvanor";

/// The command ids whose tool tips the document supplies.
constexpr int kIdExecuteScript = 32932;
constexpr int kIdRecentScripts = 33016;
constexpr int kIdUndo = 57643;
constexpr int kIdRedo = 57644;

/// The neurons of \p layer.
std::vector<CNeuron *> NeuronsOf(const CNeuronList &layer) {
  // The vector holds copies of the pointers in layer order; the neurons themselves stay with the
  // net.
  std::vector<CNeuron *> neurons;
  neurons.reserve(layer.GetCount());
  for (size_t i = 0; i < layer.GetCount(); ++i)
    neurons.push_back(layer.GetNeuron(i));
  return neurons;
}

/// Copies of the layer lists of an analysed net that a plan names.
struct SLayerCopies {
  // The rows of isolated neurons; a plan entry with the row code names one of them by its second
  // value, so row i is rows[i].
  std::vector<std::vector<CNeuron *>> rows;
  std::vector<CNeuron *> input;
  std::vector<CNeuron *> context;
  std::vector<CNeuron *> output;
  std::vector<std::vector<CNeuron *>> layers;

  // The net must have been analysed before this runs, because the layer lists are read exactly as
  // they stand.
  explicit SLayerCopies(CNeuronNet &net)
      : input(NeuronsOf(net.GetInputLayer())), context(NeuronsOf(net.GetContextList())),
        output(NeuronsOf(net.GetOutputLayer())) {
    for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
      layers.push_back(NeuronsOf(net.GetHiddenLayer(i)));
    // The sorted row lists belong to these locals and go when the constructor ends, so their
    // neuron pointers are copied into rows first. The row positions are filled by the call but not
    // needed here.
    std::vector<std::unique_ptr<CNeuronLayer>> rowLists;
    std::vector<int> rowPositions;
    net.GetIsolatedList().SortTopToBottom(rowLists, rowPositions);
    for (const std::unique_ptr<CNeuronLayer> &row : rowLists)
      rows.push_back(NeuronsOf(*row));
  }

  // The result points into this object, so it must not be used after the copies are gone.
  // InterconnectLayersDownwards takes it back from the command for that reason.
  SLayerPlanLists Lists() const { return {&rows, &input, &context, &output, &layers}; }
};

/// The codes of CLayerConnection.
constexpr int32_t kRowCode = -4;
// The special codes are negative because a code of 0 or more is the index of a hidden layer.
constexpr int32_t kInputCode = -3;
constexpr int32_t kContextCode = -2;
constexpr int32_t kOutputCode = -1;

/// The downward plan over \p copies: the input layer into the first hidden
/// layer (or, with neither hidden layers nor unresolved rows, into the
/// output layer); the last hidden layer (or the input layer) through the
/// rows of unresolved neurons down to the output layer; the context list
/// into the output layer.
std::vector<CLayerConnection> DownwardPlan(const SLayerCopies &copies) {
  // An entry reads source code, source index, target code, target index. With two hidden layers,
  // three rows and no context neurons the plan is {-3,0,0,0}, {1,1,-4,0}, {-4,0,-4,1},
  // {-4,1,-4,2}, {-4,2,-1,0}: input to hidden layer 0, hidden layer 1 to row 0, row 0 to row 1,
  // row 1 to row 2, row 2 to output.
  std::vector<CLayerConnection> plan;
  const int32_t hiddenLayers = int32_t(copies.layers.size());
  const int32_t rows = int32_t(copies.rows.size());
  if (hiddenLayers > 0)
    plan.push_back({kInputCode, 0, 0, 0});
  else if (rows == 0)
    plan.push_back({kInputCode, 0, kOutputCode, 0});
  // The rows form a chain between the last resolved layer and the output layer. Hidden layers get
  // no entries among themselves, so without rows a net that has hidden layers is linked here at
  // its input side and from its context list.
  if (rows > 0) {
    if (hiddenLayers > 0)
      plan.push_back({hiddenLayers - 1, hiddenLayers - 1, kRowCode, 0});
    else
      plan.push_back({kInputCode, 0, kRowCode, 0});
    // The loop starts at 1 because it links a row to the one above it; a single row adds nothing
    // here and goes straight to the output entry below.
    for (int32_t i = 1; i < rows; ++i)
      plan.push_back({kRowCode, i - 1, kRowCode, i});
    plan.push_back({kRowCode, rows - 1, kOutputCode, 0});
  }
  // An empty context list gets no entry, so plans name the context code only when it has neurons.
  if (!copies.context.empty())
    plan.push_back({kContextCode, 0, kOutputCode, 0});
  return plan;
}

/// The selected elements of \p selected that belong to a group.
template <class T> std::vector<T *> Grouped(const std::vector<T *> &selected) {
  // Elements without an owner group are dropped and the order of the rest is kept. The result may
  // be empty, which the callers test before they build a command.
  std::vector<T *> grouped;
  for (T *element : selected)
    if (element->GetOwnerGroup())
      grouped.push_back(element);
  return grouped;
}

/// Executes \p owned as the command in progress, deselects its elements
/// and commits it (deletes it when the execution failed); then ends the
/// placement modes.
void RunGroupCommand(CKelvanorDoc &doc, std::unique_ptr<CNeuronLinkCmd> owned) {
  // The document takes over the command in the next line and leaves owned empty, so the plain
  // pointer is needed to execute it. It must not be used after EndCommand, which may delete the
  // command.
  CNeuronLinkCmd *command = owned.get();
  doc.BeginOneStepCommand(std::move(owned));
  const bool done = command->Execute();
  // The marks are cleared while the command still exists, and before UpdateSelection brings the
  // document's selection in line with them. After a failed execution the selection stays marked.
  if (done)
    command->ClearSelectionMarks();
  doc.EndCommand(done);
  doc.UpdateSelection();
  EndPlacing(doc);
}

} // namespace

// Clears both placement flags together. The group handlers also call this when they find nothing
// to do, so choosing such a command ends a pending placement even without a change to the net.
void EndPlacing(CKelvanorDoc &doc) { doc.m_placingPaste = doc.m_placingActivationPaste = false; }

// Returns true when the caller must stop. The first text joins caption and reason, for example
// "Grouping error: Another action is currently in progress!", while the other two arguments pass
// them separately.
bool RefuseWhileInProgress(CKelvanorDoc &doc, const std::string &caption) {
  if (!doc.GetCmdInProgress())
    return false;
  doc.ReportError(caption + ": " + kTextInProgress, kTextInProgress, caption);
  return true;
}

//===----------------------------------------------------------------------===//
// Interconnect all layers downwards
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::CanInterconnectLayers() {
  // Besides answering, this may analyse the net: the layer lists mean something only for a valid
  // structure, so a stale one is renewed before they are read. That is why the query is not const
  // and takes the element lock.
  if (IsBusy())
    return false;
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CNeuronNet &net = Net();
  if (net.GetNeurons().empty())
    return false;
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  return !net.GetInputLayer().IsEmpty() && !net.GetOutputLayer().IsEmpty();
}

// Returns the number of links added; 0 also stands for a refused call and for a net without input
// or output neurons.
int CKelvanorDoc::InterconnectLayersDownwards() {
  if (RefuseWhileInProgress(*this, "Neuron connect error"))
    return 0;
  CWaitCursor wait;
  if (!CanInterconnectLayers())
    return 0;
  // CanInterconnectLayers has released its own guard by now, so the structure is tested again
  // under this one before the layers are copied.
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CNeuronNet &net = Net();
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  const SLayerCopies copies(net);
  const std::vector<CLayerConnection> plan = DownwardPlan(copies);

  auto owned = std::make_unique<CCmdConnectNeuronsByPlan>(m_cmdContext);
  CCmdConnectNeuronsByPlan *command = owned.get();
  // The command gets pointers to the local plan and copies, so both must outlive Execute.
  command->SetPlan(&plan, copies.Lists());
  BeginOneStepCommand(std::move(owned));
  const bool done = command->Execute();
  // The count is read now because the reset below destroys the command.
  const int added = int(command->GetLinks().size());
  // The copies and the plan die with this call; only the first execution
  // reads them.
  command->SetPlan(nullptr, {});
  // A run that failed or found no link to add is discarded instead of ended as a command, so it
  // leaves no empty step behind.
  if (!done || added < 1) {
    m_cmdInProgress.reset();
  } else {
    // The name carries the number of links, which is known only after execution, so it is set just
    // before the command is committed.
    command->SetName("Interconnect all layers downwards (" + std::to_string(added) +
                     " links added)");
    EndCommand(true);
  }

  CancelInsert();
  // Adding links can leave the structure stale; it is renewed while the lock is still held, so the
  // redraw below starts from a valid analysis.
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  // New links can change the layer of neurons that were not touched themselves, so with the layer
  // display on the whole net's neurons are redrawn.
  if (added > 0 && g_showLayerInfo.load()) {
    const CGraphObjList all(net.GetNeurons().begin(), net.GetNeurons().end());
    UpdateAllViews(kHintRedrawElements, &all);
  }
  return added;
}

std::string CKelvanorDoc::OnInterconnectLayersDownwards() {
  const int added = InterconnectLayersDownwards();
  std::string text;
  if (added == 1)
    text = "Added 1 link.";
  else if (added < 1)
    text = "No links to add.";
  else
    text = "Added " + std::to_string(added) + " links.";
  ShowMessage(text, kCaptionApplication, MB_OK);
  return text;
}

//===----------------------------------------------------------------------===//
// Group commands
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnGroupElements() {
  // Links alone cannot form a group: without a selected neuron or group the call just ends the
  // placement modes.
  if (!m_selNeurons && !m_selGroups)
    return EndPlacing(*this);
  if (RefuseWhileInProgress(*this, "Grouping error"))
    return;
  auto command = std::make_unique<CCmdGroup>(m_cmdContext);
  {
    // The guard covers the copying of the selection into the command and is released at the end of
    // this block, before the command runs.
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    command->AddNeurons(m_selectedNeurons);
    command->AddLinks(SelectedNeuronLinks());
    command->AddLinks(m_selGroupLinks);
    command->AddGroups(m_selectedGroups);
  }
  RunGroupCommand(*this, std::move(command));
}

void CKelvanorDoc::OnCollapseGroups() {
  // The flag is a quick first test; the filtered lists below decide whether something selected
  // really has an owner group.
  if (!m_selInGroup)
    return EndPlacing(*this);
  if (RefuseWhileInProgress(*this, "Collapse Group error"))
    return;
  // The command receives the grouped elements, not their owner groups; ungrouped parts of a mixed
  // selection are left out.
  std::vector<CNeuron *> neurons = Grouped(m_selectedNeurons);
  std::vector<CGroup *> groups = Grouped(m_selectedGroups);
  if (neurons.empty() && groups.empty())
    return EndPlacing(*this);
  auto command = std::make_unique<CCmdCollapseGroups>(m_cmdContext);
  command->AddNeurons(neurons);
  command->AddGroups(groups);
  RunGroupCommand(*this, std::move(command));
}

void CKelvanorDoc::OnUncollapseGroups() {
  // In contrast to collapsing, this works on the selected groups themselves, so it asks for
  // selected groups and not for elements that lie inside one.
  if (!m_selGroups)
    return EndPlacing(*this);
  if (RefuseWhileInProgress(*this, "Uncollase Group error"))
    return;
  auto command = std::make_unique<CCmdUncollapseGroups>(m_cmdContext);
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    command->AddLinks(m_selGroupLinks);
    command->AddGroups(m_selectedGroups);
  }
  RunGroupCommand(*this, std::move(command));
}

void CKelvanorDoc::OnUngroupElements() {
  // Takes the same path as OnCollapseGroups: ungrouped elements are filtered out, and a selection
  // that leaves nothing ends the placement modes without a command.
  if (!m_selInGroup)
    return EndPlacing(*this);
  if (RefuseWhileInProgress(*this, "Ungroup elements error"))
    return;
  std::vector<CNeuron *> neurons = Grouped(m_selectedNeurons);
  std::vector<CGroup *> groups = Grouped(m_selectedGroups);
  if (neurons.empty() && groups.empty())
    return EndPlacing(*this);
  auto command = std::make_unique<CCmdUngroup>(m_cmdContext);
  command->AddNeurons(neurons);
  command->AddGroups(groups);
  RunGroupCommand(*this, std::move(command));
}

void CKelvanorDoc::OnSelectGroupMembers() {
  // Widens the selection to the whole groups of the selected elements. With A and B in an open
  // group, C in none, and A and C selected, the result is A and B selected and C deselected; the
  // redraw list holds C and B, since A did not change.
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  std::vector<CGroup *> owners;
  // An element without an owner loses its mark; otherwise its owner is noted once, however many of
  // its members are selected.
  auto collectOwner = [&](CGraphObj *element) {
    CGroup *owner = element->GetOwnerGroup();
    if (!owner) {
      element->m_selected = false;
      m_changedObjects.push_back(element);
    } else if (std::find(owners.begin(), owners.end(), owner) == owners.end()) {
      owners.push_back(owner);
    }
  };
  // The loops walk copies of the selection lists, so they do not depend on those lists staying
  // unchanged meanwhile.
  for (CNeuron *neuron : std::vector<CNeuron *>(m_selectedNeurons))
    collectOwner(neuron);
  for (CGroup *group : std::vector<CGroup *>(m_selectedGroups))
    collectOwner(group);
  for (CGroup *owner : owners) {
    // A collapsed or empty owner adds no members; the element that led to it simply stays
    // selected.
    if (owner->IsCollapsed() || owner->GetMemberCount() == 0)
      continue;
    CGraphObjList members;
    owner->CollectVisibleMembers(members);
    for (CGraphObj *member : members) {
      if (member->m_selected)
        continue;
      member->m_selected = true;
      m_changedObjects.push_back(member);
    }
  }
  // The marks were set directly on the elements, so UpdateSelection must follow before the
  // document's own selection data agrees with them.
  SetModifiedFlag();
  UpdateSelection();
  UpdateAllViews(kHintRedrawElements, &m_changedObjects);
}

//===----------------------------------------------------------------------===//
// Tool tips
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::GetToolTipText(int id, std::string &text) const {
  // Returns true when the id is one of the four handled here, even if the text stays empty, as it
  // does for the recent scripts while no script is chosen.
  const CCmdManager &manager = GetCmdManager();
  switch (id) {
  case kIdExecuteScript:
    text = m_chosenScriptPath.empty() ? "Execute Selected Script"
                                      : "Execute Script: " + m_chosenScriptPath;
    return true;
  case kIdRecentScripts:
    text = m_chosenScriptPath;
    return true;
  case kIdUndo:
    text = "Undo";
    // The current index is that of the step to undo; below 0 there is none, and the plain word is
    // shown without asking for a name.
    if (manager.GetCurrentIndex() >= 0)
      text += ": " + manager.GetUndoName();
    return true;
  case kIdRedo:
    text = "Redo";
    // The step to redo follows the current one. With three commands, index 1 names the third (2 <
    // 3), while index 2 leaves the plain "Redo" (3 < 3 fails).
    if (manager.GetCurrentIndex() + 1 < manager.GetCount())
      text += ": " + manager.GetRedoName();
    return true;
  default:
    return false;
  }
}

//===----------------------------------------------------------------------===//
// Adding to the extra-selected group, arranging proxy ports
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::CanAddToExtraSelectedGroup() const {
  SAddToGroupState state;
  state.activityRuns = IsBusy();
  state.extraSelectedNeurons = m_extraNeurons.size();
  state.extraSelectedGroups = m_extraGroups.size();
  state.anythingSelected = m_selAny;
  // The size test comes first so that front() is not called on an empty list; with no or several
  // extra groups the answer is false.
  state.extraGroupSelected =
      m_extraGroups.size() == 1 &&
      std::find(m_selectedGroups.begin(), m_selectedGroups.end(), m_extraGroups.front()) !=
          m_selectedGroups.end();
  // The leading :: reaches the free function; without it the name would find this member, which
  // takes no argument.
  return ::CanAddToExtraSelectedGroup(state);
}

void CKelvanorDoc::OnAddToExtraSelectedGroup() {
  if (!CanAddToExtraSelectedGroup())
    return EndPlacing(*this);
  // Here a refusal ends the placement modes too, whereas the other group commands leave them
  // running.
  if (RefuseWhileInProgress(*this, kCaptionGroupingError))
    return EndPlacing(*this);
  std::unique_ptr<CCmdAddToGroup> command;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    command = CreateAddToGroupCmd(m_cmdContext, m_extraGroups.front(), m_selectedNeurons,
                                  m_selectedGroups);
  }
  RunGroupCommand(*this, std::move(command));
}

void CKelvanorDoc::OnAutoArrangeProxyPorts() {
  std::vector<CGroup *> groups;
  // Groups without proxy ports have nothing to arrange and stay out of the recorded change.
  for (CGroup *group : m_selectedGroups)
    if (!group->GetProxyPorts().empty())
      groups.push_back(group);
  // The ports are moved only once the property change has begun, so a refused recording leaves
  // them as they are.
  if (groups.empty() || !BeginChangeProperties({}, {}, groups, kCmdNameAutoAlignPorts))
    return;
  AutoArrangeProxyPorts(groups);
  EndChangeProperties(false);
  const CGraphObjList redraw(groups.begin(), groups.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
}
