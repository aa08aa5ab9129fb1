//===- KelvanorDocLinkSelection.cpp - Links of the selection and their ends ===//
//
// Selecting the output or input links of the selected neurons, groups and
// proxy ports, and the elements at the ends of the selected links. A neuron
// hidden in a collapsed group is shown by that group and by the visible
// proxy ports that stand for its two sides: those are selected in its
// place. Each operation empties m_changedObjects first, appends the
// elements whose selected mark it changes, and when anything changed
// updates the selection and redraws them.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "document/CmdGroup.h"
#include "platform/UiService.h"

#include <mutex>

namespace {

/// The caption of the selection messages.
constexpr const char kCaptionSelection[] = "Kelvanor";

/// Sets the selected mark of \p element to \p on; appends it to \p changed
/// when the mark changed.
void Mark(CGraphObj *element, bool on, CGraphObjList &changed) {
  if (element->m_selected == on)
    return;
  element->m_selected = on;
  changed.push_back(element);
}

} // namespace

CGroup *CKelvanorDoc::SelectHiddenNeuron(CNeuron *neuron) {
  for (CProxyPort *port : {neuron->m_inputProxyPort, neuron->m_outputProxyPort})
    if (CProxyPort *shown = port ? port->FindVisiblePort() : nullptr)
      shown->m_selected = true;
  CGroup *group = neuron->GetCollapsedGroup();
  if (group)
    Mark(group, true, m_changedObjects);
  return group;
}

bool CKelvanorDoc::SelectSelectionLinks(bool output, bool keep, bool report) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  if (!keep)
    for (CLink *link : m_selectedLinks)
      Mark(link, false, m_changedObjects);
  bool found = false;
  auto take = [&](CLink *link) {
    found = true;
    Mark(link, true, m_changedObjects);
  };
  for (CNeuron *neuron : m_selectedNeurons)
    for (CLink *link : output ? neuron->m_outputLinks : neuron->m_inputLinks)
      take(link);
  for (CGroup *group : m_selectedGroups) {
    std::vector<CLink *> incoming;
    std::vector<CLink *> outgoing;
    CollectVisibleGroupLinks(*group, incoming, outgoing);
    incoming.insert(incoming.end(), outgoing.begin(), outgoing.end());
    for (CLink *link : incoming) {
      // Links whose far end this group shows run inside it.
      CNeuron *end = output ? link->m_targetNeuron : link->m_sourceNeuron;
      if (end && end->GetCollapsedGroup() != group)
        take(link);
    }
  }
  for (CProxyPort *port : output ? m_selectedOutputPorts : m_selectedInputPorts)
    if (CNeuron *neuron = port->FindFinalNeuron())
      for (CLink *link : output ? neuron->m_outputLinks : neuron->m_inputLinks)
        take(link);
  if (found && !keep) {
    for (CNeuron *neuron : m_selectedNeurons)
      Mark(neuron, false, m_changedObjects);
    for (CGroup *group : m_selectedGroups)
      Mark(group, false, m_changedObjects);
    for (CProxyPort *port : m_selectedPorts)
      Mark(port, false, m_changedObjects);
  }
  if (!m_changedObjects.empty()) {
    CWaitCursor wait;
    UpdateSelection();
    RedrawChanged();
  }
  if (report && !found)
    ShowMessage(output ? "No output links found for the selected neuron(s)!"
                       : "No input links found for the selected neuron(s)!",
                kCaptionSelection, MB_OK);
  return found;
}

bool CKelvanorDoc::SelectLinkEnds(bool destination, bool keep, bool report) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  if (!keep) {
    for (CNeuron *neuron : m_selectedNeurons)
      Mark(neuron, false, m_changedObjects);
    for (CGroup *group : m_selectedGroups)
      Mark(group, false, m_changedObjects);
  }
  bool found = false;
  bool portsMarked = false;
  for (CLink *link : std::vector<CLink *>(m_selectedLinks)) {
    if (!keep)
      Mark(link, false, m_changedObjects);
    CNeuron *neuron = destination ? link->m_targetNeuron : link->m_sourceNeuron;
    if (!neuron)
      continue;
    if (neuron->IsVisible()) {
      found = true;
      Mark(neuron, true, m_changedObjects);
    } else {
      portsMarked = true;
      if (SelectHiddenNeuron(neuron))
        found = true;
    }
  }
  if (!m_changedObjects.empty() || portsMarked) {
    CWaitCursor wait;
    UpdateSelection();
    RedrawChanged();
  }
  if (report && !found)
    ShowMessage(destination ? "No destination elements found for the selected link(s)!"
                            : "No source neurons found for the selected link(s)!",
                kCaptionSelection, MB_OK);
  return found;
}

bool CKelvanorDoc::SelectOutputLinks(bool keep, bool report) {
  return SelectSelectionLinks(true, keep, report);
}

bool CKelvanorDoc::SelectInputLinks(bool keep, bool report) {
  return SelectSelectionLinks(false, keep, report);
}

bool CKelvanorDoc::SelectLinkDestinations(bool keep, bool report) {
  return SelectLinkEnds(true, keep, report);
}

bool CKelvanorDoc::SelectLinkSources(bool keep, bool report) {
  return SelectLinkEnds(false, keep, report);
}
