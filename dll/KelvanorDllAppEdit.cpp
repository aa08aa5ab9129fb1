//===- KelvanorDllAppEdit.cpp - Neurons, selection, links and records -----===//

#include "dll/KelvanorDllApp.h"

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/TemporaryLinkDefaults.h"
#include "document/undo/CmdContext.h"
#include "document/commands/CmdDelete.h"
#include "document/commands/CmdMoveNeurons.h"

#include <algorithm>
#include <cstdint>

namespace {

/// The longest link a link record may set, in think steps.
constexpr int32_t kMaxLinkLength = 10000;

/// The range checks of a neuron record; ids compare as unsigned values and
/// a NaN fails every check of a double.
bool IsValidNeuronRecord(const SDllNeuronProp &prop) {
  // The unsigned casts let one comparison cover both ends: an id of -1 becomes 4294967295 and
  // fails the upper bound. The sole caller runs this check before it touches a neuron, so a record
  // that fails here changes nothing.
  return uint32_t(prop.inputFunc) <= IF_RAND && uint32_t(prop.actFunc) <= AF_GELU &&
         prop.actSustain >= 0.0 && prop.actSustain <= 1.0 &&
         uint32_t(prop.outputFireLevel) <= OFL_ACT && prop.outputRecovTime >= 1 &&
         prop.outputRecovTime <= 100000 && prop.fireThresHi >= prop.fireThresLow &&
         prop.leakage >= 0.0 && prop.binDiffSlope >= 0.0 && prop.width >= 15 &&
         prop.width <= kCanvasMax;
}

/// An input neuron's acceptable activation functions.
bool IsInputActFunc(int actFunc) {
  return actFunc == AF_IDENTICAL || actFunc == AF_IDENTICAL_0_1 || actFunc == AF_IDENTICAL_M11;
}

/// Applies \p prop to \p neuron by its type; false when an input neuron
/// refused its activation or input function (the rest is applied).
bool ApplyNeuronRecord(CNeuron &neuron, const SDllNeuronProp &prop) {
  bool accepted = true;
  uint8_t type = neuron.m_neuronType;
  if (type == NT_INPUT || type == NT_OUTPUT) {
    // The range and its switch must be in place before the activation is set at the end, because
    // NormalizeValue is called on this same neuron there.
    neuron.m_normRangeLow = prop.normRangeLow;
    neuron.m_normRangeHigh = prop.normRangeHigh;
    neuron.m_useNormalization = prop.useNormalization != 0;
  }
  if (type == NT_OUTPUT) {
    neuron.m_actIgnoreVal = prop.actIgnoreVal;
    neuron.m_useActIgnoreVal = prop.useActIgnoreVal != 0;
  }
  if (type == NT_INPUT) {
    // A refused function leaves the neuron's old one standing and only clears the result; the
    // remaining fields are still written, so false does not mean that the neuron is unchanged.
    if (IsInputActFunc(prop.actFunc))
      neuron.m_actFunc = uint8_t(prop.actFunc);
    else
      accepted = false;
    if (prop.inputFunc == IF_SUM)
      neuron.m_inputFunc = IF_SUM;
    else
      accepted = false;
  } else {
    // These casts lose nothing, since the record check has already bounded both ids. For an input
    // neuron the threshold, its lock and the function parameters below are skipped silently,
    // without counting as a refusal.
    neuron.m_actFunc = uint8_t(prop.actFunc);
    neuron.m_inputFunc = uint8_t(prop.inputFunc);
    neuron.SetValue(prop.actThres);
    neuron.m_locked = prop.lockActThres != 0;
    neuron.m_expLogistic = prop.expLogistic;
    neuron.m_parmTanHyp = prop.parmTanHyp;
    neuron.m_leakage = prop.leakage;
    neuron.m_binDiffSlope = prop.binDiffSlope;
    neuron.m_alphaElu = prop.alphaElu;
  }
  // Repeats a bound that the record check has already enforced, as does the maximum for the upper
  // fire threshold below; a record that passed the check goes through both unchanged.
  neuron.m_actSustain = std::clamp(prop.actSustain, 0.0, 1.0);
  neuron.m_allowTeacherOutputConnect = prop.allowTeacherOutputConnect != 0;
  neuron.m_displayAct = prop.displayAct != 0;
  neuron.m_displayName = prop.displayName != 0;
  neuron.m_fireThresLow = prop.fireThresLow;
  neuron.m_fireThresHi = std::max(prop.fireThresHi, prop.fireThresLow);
  neuron.m_isPixel = prop.isPixel != 0;
  neuron.m_outputFireLevel = uint8_t(prop.outputFireLevel);
  neuron.m_outputRecovTime = prop.outputRecovTime;
  neuron.m_width = uint16_t(prop.width);
  // The record carries the activation in the outside range, the counterpart of the
  // DenormalizeValue call in GetSelectedNeuronProp, so a record that is read and written back
  // keeps its meaning.
  neuron.SetActivation(neuron.NormalizeValue(prop.act), false);
  return accepted;
}

/// The editing commands' view of a library net: the net, and the library's
/// selection lists rebuilt from the marks.
class CDllCmdContext final : public CNetCmdContext {
public:
  // The context keeps a reference to the entry, so the entry has to outlive it. The methods here
  // meet this by building context and command on the stack for a single call.
  explicit CDllCmdContext(CDllNet &entry) : CNetCmdContext(entry.Net()), m_entry(entry) {}
  void UpdateSelection() override { m_entry.UpdateSelection(); }

private:
  CDllNet &m_entry;
};

/// Appends to \p list every neuron of \p neurons.
void Append(std::vector<CNeuron *> &list, const CNeuronLayer &neurons) {
  for (size_t i = 0; i < neurons.GetCount(); ++i)
    list.push_back(neurons.GetNeuron(i));
}

/// Appends the links of \p links that \p list does not hold yet.
void AppendMissing(std::vector<CLink *> &list, const std::vector<CLink *> &links) {
  // Looks at the whole list for each link, so the cost grows with the product of both lengths.
  // Links already held keep their place, and new ones follow in the order given.
  for (CLink *link : links)
    if (std::find(list.begin(), list.end(), link) == list.end())
      list.push_back(link);
}

} // namespace

//===----------------------------------------------------------------------===//
// Neurons
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::AddNeuron(int type, int posX, int posY, const std::string &name) {
  // Throws when no net is selected, before anything is allocated.
  CDllNet &entry = GetSelectedEntry();
  CNeuronNet &net = entry.Net();
  auto neuron = std::make_unique<CNeuron>();
  neuron->SetID(uint32_t(net.GetNextID()), false);
  neuron->m_neuronType = uint8_t(type);
  // Only the input type gets its own defaults; every other type value shares the second set, apart
  // from the display flags, which are off for hidden neurons alone.
  bool input = type == NT_INPUT;
  neuron->m_actFunc = input ? AF_IDENTICAL : AF_LOGISTIC;
  neuron->m_actSustain = input ? 1.0 : 0.0;
  neuron->m_locked = input;
  // Both thresholds start equal, which satisfies the rule of the record check that the upper one
  // is not below the lower one.
  neuron->m_fireThresLow = neuron->m_fireThresHi = input ? -kFltMax : -1.0;
  neuron->m_displayName = neuron->m_displayAct = type != NT_HIDDEN;
  neuron->m_normRangeLow = input ? -1.0 : 0.0;
  neuron->m_normRangeHigh = 1.0;
  neuron->m_useNormalization = false;
  neuron->m_useActIgnoreVal = false;
  neuron->m_actIgnoreVal = 2.0;
  neuron->m_actThres = 0.0;
  neuron->m_outputRecovTime = 1;
  neuron->m_outputFireLevel = OFL_ACT;
  neuron->m_isPixel = false;
  neuron->m_width = 45;
  neuron->m_act = 0.0;
  neuron->m_expLogistic = 3.0;
  neuron->m_parmTanHyp = 3.0;
  neuron->m_allowTeacherOutputConnect = true;

  // Negative coordinates are raised to 0 before snapping, and the upper limit is applied after it,
  // because snapping may move a point past the canvas edge. A position of (-5, 20) enters the grid
  // step as (0, 20).
  CPoint point(std::max(posX, 0), std::max(posY, 0));
  if (entry.Grid().m_snapOn)
    point = entry.Grid().SnapPoint(point);
  point.x = std::min<int32_t>(point.x, kCanvasMax);
  point.y = std::min<int32_t>(point.y, kCanvasMax);
  neuron->SetPosition(point);
  // An empty name is not written, so the neuron keeps whatever name it already has.
  if (!name.empty())
    neuron->m_name = name;

  // Until the net accepts the neuron, the unique_ptr owns it and frees it on the early return.
  // Ownership is released only after success; releasing earlier would leak a refused neuron.
  if (!net.AddElement(neuron.get(), false))
    return;
  CNeuron *added = neuron.release();
  // The net has changed, so its earlier error no longer applies; creating links and deleting
  // objects reset it to the same value.
  net.SetNetError(-1.0);
  // The structure is analysed by the next export that is no addition; the
  // selection lists change only when the new neuron came marked.
  if (added->m_selected || added->m_extraSelected)
    entry.UpdateSelection();
}

//===----------------------------------------------------------------------===//
// Selection
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::SelectList(const std::vector<CNeuron *> &neurons, bool add) {
  CDllNet &entry = GetSelectedEntry();
  // Old marks go first, so a neuron that was selected and is wanted again is marked anew in the
  // loop. With add false and an empty list this simply clears the selection, as when all contexts
  // are selected in a net that has none.
  bool changed = add ? false : entry.ClearSelectedMarks();
  // A neuron listed twice, or one already selected, is passed over, and the lists are rebuilt only
  // if some mark really changed.
  for (CNeuron *neuron : neurons)
    if (!neuron->m_selected) {
      neuron->m_selected = true;
      changed = true;
    }
  if (changed)
    entry.UpdateSelection();
}

void CKelvanorDllApp::ClearSelection() {
  CDllNet &entry = GetSelectedEntry();
  if (entry.ClearSelectedMarks())
    entry.UpdateSelection();
}

int CKelvanorDllApp::SelectInLayer(CNeuronLayer &layer, int index, bool add) {
  // The index is resolved before any mark is cleared, so a bad index returns -1 and leaves the
  // current selection alone even when add is false.
  CNeuron *neuron = NeuronAt(layer, index);
  if (!neuron)
    return -1;
  SelectList({neuron}, add);
  return 0;
}

int CKelvanorDllApp::SelectInput(int index, bool add) { return SelectInLayer(Inputs(), index, add); }

int CKelvanorDllApp::SelectOutput(int index, bool add) { return SelectInLayer(Outputs(), index, add); }

int CKelvanorDllApp::SelectHidden(int layer, int index, bool add) {
  CNeuronNet &net = GetSelectedNet();
  // The sign is tested before the cast, since -1 as size_t would be a huge number. The neuron
  // index is checked separately in SelectInLayer.
  if (layer < 0 || size_t(layer) >= net.GetHiddenLayerCount())
    return -1;
  return SelectInLayer(net.GetHiddenLayer(size_t(layer)), index, add);
}

int CKelvanorDllApp::SelectUnresolved(int index, bool add) {
  return SelectInLayer(GetSelectedNet().GetIsolatedList(), index, add);
}

void CKelvanorDllApp::ExtraSelection() {
  CDllNet &entry = GetSelectedEntry();
  // Copies the mark in both directions: unselected neurons lose an earlier extra mark, so an empty
  // selection empties the extra selection too. The normal selection stays as it is.
  for (CNeuron *neuron : entry.Net().GetNeurons())
    neuron->m_extraSelected = neuron->m_selected;
  entry.UpdateSelection();
}

void CKelvanorDllApp::ClearExtraSelection() {
  CDllNet &entry = GetSelectedEntry();
  for (CNeuron *neuron : entry.Net().GetNeurons())
    neuron->m_extraSelected = false;
  entry.UpdateSelection();
}

void CKelvanorDllApp::SelectLinksToExtra(bool outgoing) {
  CDllNet &entry = GetSelectedEntry();
  // Marks are changed first and the lists rebuilt from them at the end. With nothing selected
  // there is no mark to change, and the rebuild is skipped.
  bool anything = !entry.SelectedNeurons().empty() || !entry.SelectedLinks().empty();
  // Old link marks must be cleared before the neuron loop, or this loop would wipe out marks that
  // the other one has just set.
  for (CLink *link : entry.SelectedLinks())
    link->m_selected = false;
  // With A selected, B extra-selected and links A to B and A to D, the outgoing case drops the
  // mark of A and marks only the link A to B. A link whose other end is null is skipped.
  for (CNeuron *neuron : entry.SelectedNeurons()) {
    neuron->m_selected = false;
    if (outgoing) {
      for (CLink *link : neuron->m_outputLinks)
        if (link->m_targetNeuron && link->m_targetNeuron->m_extraSelected)
          link->m_selected = true;
    } else {
      for (CLink *link : neuron->m_inputLinks)
        if (link->m_sourceNeuron && link->m_sourceNeuron->m_extraSelected)
          link->m_selected = true;
    }
  }
  if (anything)
    entry.UpdateSelection();
}

void CKelvanorDllApp::SelectToExtra() { SelectLinksToExtra(true); }

void CKelvanorDllApp::SelectFromExtra() { SelectLinksToExtra(false); }

int CKelvanorDllApp::SelectHiddenLayer(int layer, bool add) {
  CNeuronNet &net = GetSelectedNet();
  if (layer < 0 || size_t(layer) >= net.GetHiddenLayerCount())
    return -1;
  std::vector<CNeuron *> neurons;
  Append(neurons, net.GetHiddenLayer(size_t(layer)));
  SelectList(neurons, add);
  return 0;
}

int CKelvanorDllApp::SelectContext(int index, bool add) {
  return SelectInLayer(GetSelectedNet().GetContextList(), index, add);
}

void CKelvanorDllApp::SelectAllOf(CNeuronLayer &layer, bool add) {
  std::vector<CNeuron *> neurons;
  Append(neurons, layer);
  SelectList(neurons, add);
}

void CKelvanorDllApp::SelectAllInputs(bool add) { SelectAllOf(Inputs(), add); }

void CKelvanorDllApp::SelectAllOutputs(bool add) { SelectAllOf(Outputs(), add); }

void CKelvanorDllApp::SelectAllContexts(bool add) {
  SelectAllOf(GetSelectedNet().GetContextList(), add);
}

void CKelvanorDllApp::SelectAllUnresolved(bool add) {
  SelectAllOf(GetSelectedNet().GetIsolatedList(), add);
}

void CKelvanorDllApp::SelectAllHidden(bool add) {
  CNeuronNet &net = GetSelectedNet();
  std::vector<CNeuron *> neurons;
  // Gathers all layers before the single SelectList call. One call per layer with add false would
  // keep only the last layer.
  for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
    Append(neurons, net.GetHiddenLayer(i));
  SelectList(neurons, add);
}

int CKelvanorDllApp::SelectNeuronsByName(const std::string &name, bool add, bool findMultiple) {
  std::vector<CNeuron *> found;
  // Names must match exactly, including case. Without findMultiple the search ends at the first
  // match in the net's neuron order.
  for (CNeuron *neuron : GetSelectedNet().GetNeurons()) {
    if (neuron->m_name != name)
      continue;
    found.push_back(neuron);
    if (!findMultiple)
      break;
  }
  // When nothing matches, the selection survives even with add false, unlike the methods that
  // select a whole layer. The result counts matches, including neurons that were already selected.
  if (!found.empty())
    SelectList(found, add);
  return int(found.size());
}

//===----------------------------------------------------------------------===//
// Links
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::RunCommand(CCmd &command) {
  CDllNet &entry = GetSelectedEntry();
  // The order matters: the command changes the net, the structure is then analysed if that made it
  // invalid, and only then are the selection lists rebuilt, so that they reflect the net as it now
  // is.
  command.Execute();
  command.SetExecuted();
  AnalyseIfInvalid();
  entry.UpdateSelection();
}

void CKelvanorDllApp::Connect(const std::vector<CNeuron *> &sources,
                              const std::vector<CNeuron *> &targets) {
  CDllNet &entry = GetSelectedEntry();
  // Stays in scope until the method returns and so covers the link creation inside RunCommand; new
  // links thus start from the plain SLinkDefaults values.
  CTemporaryLinkDefaults defaults{SLinkDefaults{}};
  CDllCmdContext context(entry);
  CCmdConnectNeuronsToNeurons command(context);
  command.SetSourceNeurons(sources);
  command.SetTargetNeurons(targets);
  RunCommand(command);
  // If the command created no link, the net is unchanged in this respect and its error stands.
  if (!command.GetCreatedLinks().empty())
    entry.Net().SetNetError(-1.0);
}

void CKelvanorDllApp::ConnectFromExtra() {
  CDllNet &entry = GetSelectedEntry();
  // Both lists are copied, because RunCommand rebuilds the entry's lists while Connect still holds
  // references to its arguments. Two extra-selected and three selected neurons give up to six
  // links.
  std::vector<CNeuron *> sources = entry.ExtraNeurons();
  std::vector<CNeuron *> targets = entry.SelectedNeurons();
  Connect(sources, targets);
}

void CKelvanorDllApp::ConnectToExtra() {
  CDllNet &entry = GetSelectedEntry();
  std::vector<CNeuron *> sources = entry.SelectedNeurons();
  std::vector<CNeuron *> targets = entry.ExtraNeurons();
  Connect(sources, targets);
}

//===----------------------------------------------------------------------===//
// Property records
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::GetSelectedNeuronProp(SDllNeuronProp *prop) {
  CDllNet &entry = GetSelectedEntry();
  // The caller's record is left untouched unless exactly one neuron is selected, since several
  // neurons could differ in their values.
  if (!prop || entry.SelectedNeurons().size() != 1)
    return -1;
  const CNeuron &neuron = *entry.SelectedNeurons().front();
  SDllNeuronProp record{};
  record.act = neuron.DenormalizeValue(neuron.m_act);
  record.inputFunc = neuron.m_inputFunc;
  record.actFunc = neuron.m_actFunc;
  record.actThres = neuron.GetThreshold();
  record.lockActThres = neuron.m_locked ? 1 : 0;
  record.actSustain = neuron.m_actSustain;
  record.outputFireLevel = neuron.m_outputFireLevel;
  record.outputRecovTime = neuron.m_outputRecovTime;
  record.fireThresLow = neuron.m_fireThresLow;
  record.fireThresHi = neuron.m_fireThresHi;
  record.useNormalization = neuron.m_useNormalization ? 1 : 0;
  record.normRangeLow = neuron.m_normRangeLow;
  record.normRangeHigh = neuron.m_normRangeHigh;
  record.useActIgnoreVal = neuron.m_useActIgnoreVal ? 1 : 0;
  record.actIgnoreVal = neuron.m_actIgnoreVal;
  record.expLogistic = neuron.m_expLogistic;
  record.parmTanHyp = neuron.m_parmTanHyp;
  record.leakage = neuron.m_leakage;
  record.binDiffSlope = neuron.m_binDiffSlope;
  record.alphaElu = neuron.m_alphaElu;
  record.reserved = 0;
  record.allowTeacherOutputConnect = neuron.m_allowTeacherOutputConnect ? 1 : 0;
  record.displayName = neuron.m_displayName ? 1 : 0;
  record.displayAct = neuron.m_displayAct ? 1 : 0;
  record.isPixel = neuron.m_isPixel ? 1 : 0;
  record.width = neuron.m_width;
  *prop = record;
  return 0;
}

int CKelvanorDllApp::SetSelectedNeuronProp(const SDllNeuronProp *prop) {
  // The record is judged before the net is looked up, so a bad one returns -1 even when no net is
  // selected, while a good one then throws.
  if (!prop || !IsValidNeuronRecord(*prop))
    return -1;
  CDllNet &entry = GetSelectedEntry();
  if (entry.SelectedNeurons().empty())
    return -1;
  SDllNeuronProp record = *prop;
  bool allAccepted = true;
  bool anyAccepted = false;
  std::vector<CNeuron *> neurons = entry.SelectedNeurons();
  // Takes a record with AF_LOGISTIC for one input and one hidden neuron: the input refuses, the
  // hidden one accepts, so the net is analysed again and the result is still -1. A failure code
  // can therefore come with changes in place.
  for (CNeuron *neuron : neurons) {
    bool accepted = ApplyNeuronRecord(*neuron, record);
    allAccepted = allAccepted && accepted;
    anyAccepted = anyAccepted || accepted;
  }
  if (anyAccepted) {
    entry.Net().AnalyseStructure(nullptr, false);
    entry.UpdateSelection();
  }
  return allAccepted ? 0 : -1;
}

int CKelvanorDllApp::GetSelectedLinkProp(SDllLinkProp *prop) {
  CDllNet &entry = GetSelectedEntry();
  if (!prop || entry.SelectedLinks().size() != 1)
    return -1;
  const CLink &link = *entry.SelectedLinks().front();
  // Field by field: the caller's record is 20 bytes and nothing beyond.
  prop->weight = link.GetEffectiveWeight();
  prop->lockWeight = link.m_locked ? 1 : 0;
  prop->length = link.GetLength();
  prop->displayWeight = link.m_displayWeight ? 1 : 0;
  return 0;
}

int CKelvanorDllApp::SetSelectedLinkProp(const SDllLinkProp *prop) {
  // The length is checked before any link is touched, so 0 or 10001 changes nothing and no link is
  // left half updated.
  if (!prop || prop->length < 1 || prop->length > kMaxLinkLength)
    return -1;
  CDllNet &entry = GetSelectedEntry();
  if (entry.SelectedLinks().empty())
    return -1;
  double weight = prop->weight;
  int32_t length = prop->length;
  bool lock = prop->lockWeight != 0;
  bool display = prop->displayWeight != 0;
  // The weight is set whatever the lock says, for the lock in the record is part of the same
  // write. RandomizeNet, by contrast, leaves the weight of a locked link alone.
  for (CLink *link : entry.SelectedLinks()) {
    link->m_displayWeight = display;
    link->SetLength(length);
    link->m_locked = lock;
    link->SetValue(weight);
  }
  entry.Net().AnalyseStructure(nullptr, false);
  entry.UpdateSelection();
  return 0;
}

//===----------------------------------------------------------------------===//
// Deleting, moving, naming
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::DeleteSelectedObjects() {
  CDllNet &entry = GetSelectedEntry();
  // Returning here also spares the lessons their new mapping and keeps the net's error, as nothing
  // will be deleted.
  if (entry.SelectedNeurons().empty() && entry.SelectedLinks().empty())
    return;
  // Lessons bound to the net let go of the neurons first.
  UnsyncAllLessons();
  // A copy, so that the entry's own list is not extended. It collects the selected links and every
  // link at a selected neuron; if A and B are both selected, the link between them turns up at
  // both ends but is added once.
  std::vector<CLink *> links = entry.SelectedLinks();
  for (CNeuron *neuron : entry.SelectedNeurons()) {
    AppendMissing(links, neuron->m_inputLinks);
    AppendMissing(links, neuron->m_outputLinks);
  }
  CDllCmdContext context(entry);
  CCmdDelete command(context);
  command.SetName(kCmdNameDelete);
  command.AddNeurons(entry.SelectedNeurons());
  command.AddLinks(links);
  // Runs before RunCommand, whose final step rebuilds the selection lists from the marks.
  command.ClearSelectionMarks();
  command.SetFilled();
  RunCommand(command);
  entry.Net().SetNetError(-1.0);
}

void CKelvanorDllApp::MoveSelectedNeurons(int deltaX, int deltaY) {
  CDllNet &entry = GetSelectedEntry();
  if (entry.SelectedNeurons().empty())
    return;
  CDllCmdContext context(entry);
  CCmdMoveNeurons command(context);
  command.AddNeurons(entry.SelectedNeurons());
  // The offset is relative and shared by all selected neurons, so their arrangement to each other
  // is what the command is given to keep.
  command.SetStepOffset(CSize(deltaX, deltaY));
  command.SetFilled();
  RunCommand(command);
}

void CKelvanorDllApp::SetSelectedNeuronName(const std::string &name) {
  // All selected neurons receive the same name, so SelectNeuronsByName needs findMultiple to get
  // them all back. An empty name is written too, unlike in AddNeuron.
  for (CNeuron *neuron : GetSelectedEntry().SelectedNeurons())
    neuron->m_name = name;
}

int CKelvanorDllApp::GetSelectedNeuronPos(int *x, int *y) {
  CDllNet &entry = GetSelectedEntry();
  // Both pointers are required, and neither is written unless exactly one neuron is selected.
  if (!x || !y || entry.SelectedNeurons().size() != 1)
    return -1;
  CPoint position = entry.SelectedNeurons().front()->GetPosition();
  *x = position.x;
  *y = position.y;
  return 0;
}
