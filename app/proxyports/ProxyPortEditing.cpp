//===- ProxyPortEditing.cpp - What the proxy port dialogs edit ------------===//

#include "app/proxyports/ProxyPortEditing.h"

#include "core/Constants.h"
#include "core/DoublePoint.h"
#include "core/Group.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"

#include <algorithm>

// Finds what a proxy port can be bound to, words the entries, does the binding, and keeps the
// group copy on which the port list is edited. CollectPortCandidates() sets the order, neurons
// first and nested ports after them, and the entry texts, NameOf(), FindCurrentTarget() and
// BindToEntry() all count by it. An index is therefore good only for the candidates it was chosen
// from. CProxyPortListCopy takes over the neurons' port pointers when it is made and gives them
// back once, in Commit() or Cancel(), whichever comes first.
const char *PortDirectionText(bool output) { return output ? "OUT" : "IN"; }

// With 3 neurons and 2 nested ports, index 4 becomes 1 and names the second nested port; index 5
// is past the end and gives an empty string.
std::string SPortCandidates::NameOf(size_t index) const {
  if (index < neurons.size())
    return neurons[index]->GetName();
  index -= neurons.size();
  return index < nestedPorts.size() ? nestedPorts[index]->GetName() : std::string();
}

namespace {

/// Whether \p neuron may take a port of direction \p output.
bool NeuronIsCandidate(const CNeuron &neuron, bool output, const CProxyPort *edited) {
  const bool typeFits = neuron.m_neuronType == NT_HIDDEN || neuron.m_neuronType == NT_OUTPUT ||
                        (neuron.m_neuronType == NT_INPUT && output);
  if (!typeFits)
    return false;
  // A neuron has one port pointer for each side, so only the side of the wanted direction matters.
  // The edited port's own side counts as free, or its present target would drop out of the list.
  const CProxyPort *side = output ? neuron.m_outputProxyPort : neuron.m_inputProxyPort;
  return !side || side == edited;
}

} // namespace

SPortCandidates CollectPortCandidates(const CGroup &group, bool output,
                                      const CProxyPort *edited) {
  SPortCandidates result;
  for (CGraphObj *member : group.m_members)
    if (auto *neuron = dynamic_cast<CNeuron *>(member))
      if (NeuronIsCandidate(*neuron, output, edited))
        result.neurons.push_back(neuron);
  // A second pass over the members keeps all neurons ahead of the nested ports, however the two
  // are mixed in the group.
  for (CGraphObj *member : group.m_members) {
    auto *nested = dynamic_cast<CGroup *>(member);
    if (!nested)
      continue;
    for (CProxyPort *port : nested->GetProxyPorts()) {
      if (port->m_isOutput != output)
        continue;
      if (port->m_outerPort && port->m_outerPort != edited)
        continue;
      // Both lists grow together, so that one index finds the port and its group.
      result.nestedPorts.push_back(port);
      result.nestedGroups.push_back(nested);
    }
  }
  return result;
}

std::vector<std::string> AddDialogEntries(const SPortCandidates &candidates) {
  std::vector<std::string> entries;
  for (const CNeuron *neuron : candidates.neurons)
    entries.push_back(neuron->GetName() + " [Neuron]");
  for (size_t i = 0; i < candidates.nestedPorts.size(); ++i)
    entries.push_back(candidates.nestedPorts[i]->GetName() + " [Proxy Port of Group <" +
                      candidates.nestedGroups[i]->GetName() + ">]");
  return entries;
}

std::vector<std::string> EditDialogEntries(const SPortCandidates &candidates) {
  std::vector<std::string> entries;
  for (const CNeuron *neuron : candidates.neurons)
    entries.push_back(neuron->GetName() + " [Neuron]");
  for (const CProxyPort *port : candidates.nestedPorts)
    entries.push_back(port->GetName() + " [Proxy Port]");
  return entries;
}

// The result 0 can mean the first entry, an unbound port or a target not among the candidates, and
// it is returned for an empty list too, so callers check Empty() first.
size_t FindCurrentTarget(const SPortCandidates &candidates, const CProxyPort &port) {
  if (!port.m_bound)
    return 0;
  if (const CNeuron *neuron = port.GetBoundNeuron()) {
    auto it = std::find(candidates.neurons.begin(), candidates.neurons.end(), neuron);
    return it == candidates.neurons.end() ? 0 : size_t(it - candidates.neurons.begin());
  }
  if (const CProxyPort *inner = port.GetBoundPort()) {
    auto it = std::find(candidates.nestedPorts.begin(), candidates.nestedPorts.end(), inner);
    if (it != candidates.nestedPorts.end())
      return candidates.neurons.size() + size_t(it - candidates.nestedPorts.begin());
  }
  return 0;
}

namespace {

/// Binds \p port to entry \p index (a neuron with direction \p output).
void BindToEntry(CProxyPort &port, const SPortCandidates &candidates, size_t index,
                 bool output) {
  // The index must be below Size(), which both callers check: IsNested() is also true past the
  // end, where the nested lists would be overrun.
  if (candidates.IsNested(index)) {
    const size_t nested = index - candidates.neurons.size();
    port.ConnectToNestedPort(candidates.nestedGroups[nested],
                             candidates.nestedPorts[nested]->GetPortID());
    return;
  }
  // Let go of the former side first: a port turned round on the same neuron
  // must not stay that neuron's port of the other side.
  port.Disconnect();
  // Changed only after Disconnect(), which thus still sees the former direction.
  port.m_isOutput = output;
  port.ConnectToNeuron(candidates.neurons[index]);
}

} // namespace

std::unique_ptr<CProxyPort> MakePortFor(const SPortCandidates &candidates, size_t index,
                                        bool output, const std::string *name) {
  if (index >= candidates.Size())
    return nullptr;
  auto port = std::make_unique<CProxyPort>();
  BindToEntry(*port, candidates, index, output);
  // Only a null name falls back to the target's; an empty string is kept as the name.
  port->m_name = name ? *name : candidates.NameOf(index);
  return port;
}

void BindEditedPort(CProxyPort &port, const SPortCandidates &candidates, size_t index,
                    bool output, const std::string &name) {
  port.m_name = name;
  // An index equal to Size(), which the edit dialog passes when nothing is chosen, leaves
  // direction and target alone.
  if (index < candidates.Size())
    BindToEntry(port, candidates, index, output);
}

std::vector<std::string> PortRowTexts(const CProxyPort &port) {
  std::vector<std::string> texts{port.GetName(), PortDirectionText(port.m_isOutput), "", ""};
  if (!port.m_bound)
    return texts;
  if (const CNeuron *neuron = port.GetBoundNeuron()) {
    texts[2] = neuron->GetName();
    texts[3] = "Neuron";
  } else if (const CProxyPort *inner = port.GetBoundPort()) {
    texts[2] = inner->GetName();
    // A nested port without an owner group is shown as "Group <>".
    const CGroup *nested = inner->GetOwnerGroup();
    texts[3] = "Group <" + (nested ? nested->GetName() : std::string()) + ">";
  }
  return texts;
}

//===----------------------------------------------------------------------===//
// CProxyPortListCopy
//===----------------------------------------------------------------------===//

CProxyPortListCopy::CProxyPortListCopy(CGroup &workingCopy)
    : m_working(workingCopy), m_copy(std::make_unique<CGroup>(workingCopy)) {
  m_copy->ConnectProxyPorts();
}

CProxyPortListCopy::~CProxyPortListCopy() {
  if (!m_ended)
    Cancel();
}

bool CProxyPortListCopy::HasCandidate(bool output) const {
  return !CollectPortCandidates(*m_copy, output).Empty();
}

void CProxyPortListCopy::DeletePorts(const std::vector<size_t> &rows) {
  const CProxyPortList &ports = m_copy->GetProxyPorts();
  // The rows are turned into pointers before anything is deleted, because each deletion moves the
  // later ports up. Deleting rows 0 and 1 one by one by index would remove the first and the third
  // port.
  std::vector<CProxyPort *> doomed;
  for (size_t row : rows)
    if (row < ports.size() && std::find(doomed.begin(), doomed.end(), ports[row]) == doomed.end())
      doomed.push_back(ports[row]);
  for (CProxyPort *port : doomed)
    m_copy->DeleteProxyPort(port);
}

void CProxyPortListCopy::AddPorts(std::vector<std::unique_ptr<CProxyPort>> ports) {
  for (std::unique_ptr<CProxyPort> &owned : ports) {
    if (!owned)
      continue;
    // Ownership passes to the group here; from now on the port is used through the returned
    // pointer.
    CProxyPort *port = m_copy->AddProxyPort(owned.release());
    CDoublePoint place(0.0, port->m_isOutput ? 0.4 : -0.4);
    port->SetRelativePosition(place);
    m_copy->ConnectProxyPort(port);
  }
}

void CProxyPortListCopy::AutoArrange() {
  m_copy->SortProxyPortsByName();
  m_copy->ArrangeProxyPorts(false);
  m_copy->ArrangeProxyPorts(true);
}

void CProxyPortListCopy::Commit() {
  // The first call of Commit() or Cancel() decides; a later one does nothing.
  if (m_ended)
    return;
  m_ended = true;
  // The copy's ports let go first, because both groups' ports aim at the same neurons, which hold
  // one port for each side.
  m_copy->DisconnectProxyPorts();
  m_working.CopyProxyPorts(*m_copy, true);
  m_working.UpdateVisibility();
}

void CProxyPortListCopy::Cancel() {
  if (m_ended)
    return;
  m_ended = true;
  // The same order as in Commit(), but no ports are copied: the edits stay in m_copy and vanish
  // with it.
  m_copy->DisconnectProxyPorts();
  m_working.ConnectProxyPorts();
  m_working.UpdateVisibility();
}
