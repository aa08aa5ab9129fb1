//===- KelvanorDocTracing.cpp - Tracing and stepping the selection --------===//
//
// Moving the selection along the net's links (the neurons after or before
// the selected ones, and the Up and Down arrows, which alternate between
// neurons and their links) and stepping through the selected neurons and
// groups one at a time in reading order (the Left and Right arrows). Only
// selection marks change; nothing is recorded.
//
// Stepping keeps the order it steps through as element IDs, not pointers:
// an element deleted after the order was built (or the net emptied or
// replaced) is simply no longer found, and a step skips it.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/commands/CmdGroup.h"
#include "document/SelectionMarks.h"
#include "platform/UiService.h"

#include <algorithm>
#include <mutex>

namespace {

/// Sets the selected mark of \p element to \p on; appends it to \p changed
/// when the mark changed.
void Mark(CGraphObj *element, bool on, CGraphObjList &changed) {
  if (element->m_selected == on)
    return;
  element->m_selected = on;
  changed.push_back(element);
}

/// Where \p neuron is shown on its input side: at the visible proxy port
/// that stands for its input-side port, else at its own position.
CPoint InputSidePosition(CNeuron &neuron) {
  if (CProxyPort *port = neuron.m_inputProxyPort)
    if (CProxyPort *shown = port->FindVisiblePort())
      return shown->GetPosition();
  return neuron.m_position;
}

} // namespace

CGroup *CKelvanorDoc::SelectHiddenNeuron(CNeuron *neuron) {
  for (CProxyPort *port : {neuron->m_inputProxyPort, neuron->m_outputProxyPort})
    if (CProxyPort *shown = port ? port->FindVisiblePort() : nullptr)
      shown->m_selected = true;
  CGroup *group = neuron->GetCollapsedGroup();
  if (group)
    SetSelectedMark(group, true, m_changedObjects);
  return group;
}

//===----------------------------------------------------------------------===//
// Next and previous neurons
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SelectNextNeurons(bool add, bool report) {
  return SelectNeighbours(true, add, report);
}

bool CKelvanorDoc::SelectPreviousNeurons(bool add, bool report) {
  return SelectNeighbours(false, add, report);
}

bool CKelvanorDoc::SelectNeighbours(bool forward, bool add, bool report) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  if (!add)
    for (CLink *link : m_selectedLinks)
      Mark(link, false, m_changedObjects);
  // The selection as it stands at the start.
  const std::vector<CNeuron *> neurons = m_selectedNeurons;
  const std::vector<CGroup *> groups = m_selectedGroups;
  const std::vector<CProxyPort *> ports = m_selectedPorts;

  std::vector<CNeuron *> origins = neurons;
  for (CProxyPort *port : ports) {
    CNeuron *neuron = port->FindFinalNeuron();
    if (neuron && std::find(origins.begin(), origins.end(), neuron) == origins.end())
      origins.push_back(neuron);
  }

  auto farEnd = [forward](CLink *link) {
    return forward ? link->m_targetNeuron : link->m_sourceNeuron;
  };
  bool found = false;
  bool portsMarked = false;
  for (CNeuron *origin : origins) {
    for (CLink *link : forward ? origin->m_outputLinks : origin->m_inputLinks) {
      found = true;
      CNeuron *end = farEnd(link);
      if (!end)
        continue;
      if (end->IsVisible()) {
        Mark(end, true, m_changedObjects);
      } else {
        portsMarked = true;
        SelectHiddenNeuron(end);
      }
    }
  }
  for (CGroup *group : groups) {
    std::vector<CLink *> links;
    CollectVisibleGroupLinks(*group, links, links);
    for (CLink *link : links) {
      found = true;
      CNeuron *end = farEnd(link);
      if (!end)
        continue;
      if (end->IsVisible())
        Mark(end, true, m_changedObjects);
      else if (CGroup *shownBy = end->GetCollapsedGroup())
        Mark(shownBy, true, m_changedObjects);
    }
  }
  if (found && !add) {
    // Also the elements reached that were selected already.
    for (CNeuron *neuron : neurons)
      Mark(neuron, false, m_changedObjects);
    for (CGroup *group : groups)
      Mark(group, false, m_changedObjects);
    for (CProxyPort *port : ports)
      Mark(port, false, m_changedObjects);
  }
  if (!m_changedObjects.empty() || portsMarked) {
    CWaitCursor wait;
    UpdateSelection();
    RedrawChanged();
  }
  if (report && !found)
    ShowMessage(forward
                    ? "No neurons found that are connected to the outputs of the selected neuron(s)!"
                    : "No neurons found that are connected to the inputs of the selected neuron(s)!",
                "Kelvanor", MB_OK);
  return found;
}

//===----------------------------------------------------------------------===//
// Tracing
//===----------------------------------------------------------------------===//

void CKelvanorDoc::TraceSelectionDownwards(bool add) { TraceSelection(true, add); }

void CKelvanorDoc::TraceSelectionUpwards(bool add) { TraceSelection(false, add); }

void CKelvanorDoc::TraceSelection(bool down, bool add) {
  const bool elements = m_selNeurons || m_selGroups || (down ? m_selOutputPorts : m_selInputPorts);
  // From elements to their links (or, with links hidden, straight to the
  // next elements); from links to the elements at their ends.
  auto toLinks = [this, down, add] {
    if (AreLinksShown())
      SelectLinksOfSelection(down, add, false);
    else
      SelectNeighbours(down, add, false);
  };
  auto toEnds = [this, down, add] { SelectLinkEnds(!down, add, false); };
  if (elements && !m_selLinks) {
    m_traceToggle = false;
    return toLinks();
  }
  if (!elements && m_selLinks) {
    m_traceToggle = true;
    return toEnds();
  }
  // Elements and links together: the toggle alternates.
  const bool old = m_traceToggle;
  m_traceToggle = !m_traceToggle;
  if (old)
    toLinks();
  else
    toEnds();
}

//===----------------------------------------------------------------------===//
// Stepping
//===----------------------------------------------------------------------===//

void CKelvanorDoc::ForgetStepOrder() {
  m_stepOrder.clear();
  m_stepIndex = -1;
}

void CKelvanorDoc::BuildStepOrder() {
  std::vector<CGraphObj *> elements;
  std::vector<CPoint> positions;
  for (CNeuron *neuron : m_selectedNeurons) {
    elements.push_back(neuron);
    positions.push_back(InputSidePosition(*neuron));
  }
  for (CGroup *group : m_selectedGroups) {
    elements.push_back(group);
    positions.push_back(group->GetPosition());
  }
  m_stepOrder.clear();
  for (size_t index : CNeuronList::ReadingOrder(positions))
    m_stepOrder.push_back(elements[index]->GetID());
}

CGraphObj *CKelvanorDoc::FindSteppable(int32_t id) const {
  CNeuronNet &net = Net();
  for (CNeuron *neuron : net.GetNeurons())
    if (neuron->GetID() == id)
      return neuron->IsVisible() ? neuron : nullptr;
  for (CGroup *group : net.GetGroups())
    if (group->GetID() == id)
      return group->IsVisible() ? group : nullptr;
  return nullptr;
}

void CKelvanorDoc::StepSingle(int direction) {
  const int count = int(m_stepOrder.size());
  if (m_stepIndex < 0 || m_stepIndex >= count)
    return;
  for (int next = m_stepIndex + direction; next >= 0 && next < count; next += direction) {
    CGraphObj *element = FindSteppable(m_stepOrder[size_t(next)]);
    if (!element)
      continue;
    if (CGraphObj *current = FindSteppable(m_stepOrder[size_t(m_stepIndex)]))
      Mark(current, false, m_changedObjects);
    m_stepIndex = next;
    Mark(element, true, m_changedObjects);
    return;
  }
}

void CKelvanorDoc::StepSelectionBackward() { StepSelection(-1); }

void CKelvanorDoc::StepSelectionForward() { StepSelection(+1); }

void CKelvanorDoc::StepSelection(int direction) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  const size_t selected = m_selectedNeurons.size() + m_selectedGroups.size();
  if (selected == 0)
    return;
  m_changedObjects.clear();
  if (selected == 1) {
    StepSingle(direction);
  } else {
    // Only the first (backward) or the last (forward) stays selected.
    BuildStepOrder();
    m_stepIndex = direction < 0 ? 0 : int(m_stepOrder.size()) - 1;
    for (size_t i = 0; i < m_stepOrder.size(); ++i)
      if (int(i) != m_stepIndex)
        if (CGraphObj *element = FindSteppable(m_stepOrder[i]))
          Mark(element, false, m_changedObjects);
  }
  if (m_changedObjects.empty())
    return;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
}
