//===- Selection.cpp - The document's selection and extra selection -------===//
//
// The selected and extra-selected marks live on the elements; the document's
// lists and flags summarise them and are rebuilt by UpdateSelection after
// every change. Every operation here walks the net's element lists under the
// element lock, so that a growing teacher never changes them meanwhile.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "core/ViewSettings.h"
#include "document/SelectionMarks.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"

#include <algorithm>
#include <mutex>

namespace {

/// Every visible element of \p net in walk order: proxy ports (with
/// \p includePorts), neurons, groups, links (while links are shown).
CGraphObjList CollectVisible(CNeuronNet &net, bool includePorts) {
  // The walk is finished before the caller changes a mark. Its order matters too:
  // ToggleSelectionAt acts on the first element hit, so a port wins over a neuron beneath it.
  CNetCanvas canvas(net);
  canvas.StartWalk();
  CGraphObjList elements;
  while (CGraphObj *element = canvas.NextVisibleElement(includePorts))
    elements.push_back(element);
  return elements;
}

/// Gives back the room of a list that holds far less than it could: after a
/// Select All on a big net, a later small selection need not keep room for
/// every link.
template <class T> void ShrinkWhenMostlyEmpty(std::vector<T *> &list) {
  constexpr size_t kKeptRoom = 4096;
  // With 10 entries and room for 100000, the limit is 2 * 10 + 4096 = 4116 and the room is given
  // back. Capacities up to 4096 are never shrunk, so small lists do not reallocate again and
  // again.
  if (list.capacity() > 2 * list.size() + kKeptRoom)
    list.shrink_to_fit();
}

/// Appends \p element to \p list unless it is there.
template <class T> void AppendOnce(std::vector<T *> &list, T *element) {
  // A linear search that keeps the order of first appearance; its cost grows with the number of
  // distinct entries.
  if (std::find(list.begin(), list.end(), element) == list.end())
    list.push_back(element);
}

/// SetSelectedMark for the extra-selected mark.
bool SetExtraSelected(CGraphObj *element, bool on, CGraphObjList &changed) {
  // An element that already has the wanted mark is not reported, so changed receives only real
  // changes and an empty list means nothing happened.
  if (element->m_extraSelected == on)
    return false;
  element->m_extraSelected = on;
  changed.push_back(element);
  return true;
}

/// Sets the extra-selected mark of every element of \p list to \p on.
template <class T>
void SetExtraSelectedAll(const std::vector<T *> &list, bool on, CGraphObjList &changed) {
  for (T *element : list)
    SetExtraSelected(element, on, changed);
}

} // namespace

bool CKelvanorDoc::AreLinksShown() const {
  return (Net().m_displayFlags & CNeuronNet::kShowLinks) != 0;
}

//===----------------------------------------------------------------------===//
// UpdateSelection
//===----------------------------------------------------------------------===//

void CKelvanorDoc::UpdateSelection() {
  // Most operations below call this while they already hold m_elementLock, so the lock must let
  // the same thread enter again.
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CNeuronNet &net = Net();

  m_selAny = false;
  m_selectedNeurons.clear();
  m_selectedGroups.clear();
  m_selectedLinks.clear();
  m_selectedPorts.clear();
  m_selectedOutputPorts.clear();
  m_selectedInputPorts.clear();
  m_extraNeurons.clear();
  m_extraGroups.clear();
  m_extraPorts.clear();
  m_extraOutputPorts.clear();
  m_extraInputPorts.clear();
  m_registeredRelations.clear();
  m_selSharedWeights.clear();
  // The "same" and "all" flags start true and fall at the first counterexample; the "has" flags
  // start false and rise at the first match. Two empty selections therefore count as the same.
  m_neuronSelSameAsXsel = m_portSelSameAsXsel = m_groupSelSameAsXsel = true;
  m_selNeuronsAllInput = m_xselNeuronsAllInput = m_selAllPublic = true;
  m_selNotAllXsel = m_selHasPublic = m_selHasLocal = m_netHasExtern = m_selHasExtern = false;
  m_selXselOverlap = m_hasRegisteredRelations = m_selLinkShared = m_selNeuronShared = false;
  m_selInGroup = m_selGroupHasPorts = false;

  for (CNeuron *neuron : net.GetNeurons()) {
    // A hidden neuron adds nothing to the lists or flags, even if its mark is still set. An
    // external neuron that is hidden does not raise m_netHasExtern either.
    if (!neuron->IsVisible())
      continue;
    if (neuron->m_weblinkMode == WLM_EXTERNAL)
      m_netHasExtern = true;
    if (neuron->m_selected) {
      m_selectedNeurons.push_back(neuron);
      if (neuron->m_neuronType != NT_INPUT)
        m_selNeuronsAllInput = false;
      // One local and one published neuron give m_selHasLocal and m_selHasPublic true and
      // m_selAllPublic false. With no neuron selected m_selAllPublic stays true, so it says
      // something only together with m_selNeurons.
      if (neuron->m_weblinkMode == WLM_LOCAL) {
        m_selHasLocal = true;
        m_selAllPublic = false;
      } else if (neuron->m_weblinkMode == WLM_PUBLISHED) {
        m_selHasPublic = true;
      } else if (neuron->m_weblinkMode == WLM_EXTERNAL) {
        m_selAllPublic = false;
        m_selHasExtern = true;
      }
      if (neuron->GetOwnerGroup())
        m_selInGroup = true;
      if (neuron->GetSharedWeight()) {
        // Three selected neurons on one shared weight yield a single entry. Links add to the same
        // list below, so a weight shared by a neuron and a link also appears once.
        AppendOnce(m_selSharedWeights, neuron->GetSharedWeight());
        m_selNeuronShared = true;
      }
    }
    // Selected {A, B} and extra-selected {B, C} show the cases: B sets the overlap, C ends the
    // sameness from this side, and A ends it in the next test and sets m_selNotAllXsel.
    if (neuron->m_extraSelected) {
      m_extraNeurons.push_back(neuron);
      if (neuron->m_neuronType != NT_INPUT)
        m_xselNeuronsAllInput = false;
      if (neuron->m_selected)
        m_selXselOverlap = true;
      else
        m_neuronSelSameAsXsel = false;
    }
    if (neuron->m_selected && !neuron->m_extraSelected) {
      m_selNotAllXsel = true;
      m_neuronSelSameAsXsel = false;
    }
  }

  // While links are not shown, m_selectedLinks stays empty whatever marks the links carry.
  if (AreLinksShown()) {
    // Room for every link at once (a big net's Select All grows no list
    // step by step); what a small selection does not use is given back.
    m_selectedLinks.reserve(net.GetLinks().size());
    for (CLink *link : net.GetLinks()) {
      if (!link->IsVisible() || !link->m_selected)
        continue;
      m_selectedLinks.push_back(link);
      if (link->GetSharedWeight()) {
        AppendOnce(m_selSharedWeights, link->GetSharedWeight());
        m_selLinkShared = true;
      }
    }
  }
  // Placed outside the condition so that room from an earlier large selection is also released
  // when links are now hidden.
  ShrinkWhenMostlyEmpty(m_selectedLinks);

  for (CGroup *group : net.GetGroups()) {
    // Visibility governs only the group's own marks. The relations and ports of a hidden group are
    // still gathered below.
    if (group->IsVisible()) {
      if (group->m_selected) {
        m_selectedGroups.push_back(group);
        if (group->GetOwnerGroup())
          m_selInGroup = true;
        if (!group->GetProxyPorts().empty())
          m_selGroupHasPorts = true;
      }
      if (group->m_extraSelected) {
        m_extraGroups.push_back(group);
        if (group->m_selected)
          m_selXselOverlap = true;
        else
          m_groupSelSameAsXsel = false;
      }
      if (group->m_selected && !group->m_extraSelected) {
        m_groupSelSameAsXsel = false;
        m_selNotAllXsel = true;
      }
    }
    for (CRelation *relation : group->GetRelations()) {
      if (relation->IsInUse()) {
        m_registeredRelations.push_back(relation);
        m_hasRegisteredRelations = true;
      }
    }
    // Ports are taken by their marks alone, without a visibility test, and each goes into both the
    // common list and the one for its direction.
    for (CProxyPort *port : group->GetProxyPorts()) {
      if (port->m_selected) {
        m_selectedPorts.push_back(port);
        (port->m_isOutput ? m_selectedOutputPorts : m_selectedInputPorts).push_back(port);
      }
      if (port->m_extraSelected) {
        m_extraPorts.push_back(port);
        (port->m_isOutput ? m_extraOutputPorts : m_extraInputPorts).push_back(port);
        if (port->m_selected)
          m_selXselOverlap = true;
        else
          m_portSelSameAsXsel = false;
      }
      if (port->m_selected && !port->m_extraSelected) {
        m_selNotAllXsel = true;
        m_portSelSameAsXsel = false;
      }
    }
  }

  m_selNeurons = !m_selectedNeurons.empty();
  m_selGroups = !m_selectedGroups.empty();
  m_selLinks = !m_selectedLinks.empty();
  m_selPorts = !m_selectedPorts.empty();
  m_selInputPorts = !m_selectedInputPorts.empty();
  m_selOutputPorts = !m_selectedOutputPorts.empty();
  m_xselNeurons = !m_extraNeurons.empty();
  m_xselPorts = !m_extraPorts.empty();
  m_xselGroups = !m_extraGroups.empty();
  m_xselInputPorts = !m_extraInputPorts.empty();
  m_xselOutputPorts = !m_extraOutputPorts.empty();
  // With nothing selected the flag is still true from its start value; "all input" must not hold
  // for an empty selection.
  if (!m_selNeurons)
    m_selNeuronsAllInput = false;
  if (!m_xselNeurons)
    m_xselNeuronsAllInput = false;
  // Links have no extra list, so they count for m_selAny but not here.
  m_xselAny = m_xselNeurons || m_xselPorts || m_xselGroups;
  m_selAny = m_selNeurons || m_selLinks || m_selGroups || m_selPorts;

  // Derived lists.
  m_selPortLinks.clear();
  for (CProxyPort *port : m_selectedPorts) {
    // A port that leads to no neuron contributes no links. Otherwise the links come from the side
    // of the neuron that matches the port's direction, hidden ones included.
    CNeuron *neuron = port->FindFinalNeuron();
    if (!neuron)
      continue;
    const auto &links = port->m_isOutput ? neuron->m_outputLinks : neuron->m_inputLinks;
    m_selPortLinks.insert(m_selPortLinks.end(), links.begin(), links.end());
  }
  m_selGroupLinks.clear();
  m_selGroupMembers.clear();
  m_selSubGroups.clear();
  for (CGroup *group : m_selectedGroups) {
    // A visible link between two members is added twice, once as an output of its source and once
    // as an input of its target. Users of m_selGroupLinks have to expect duplicates.
    for (CNeuron *member : MemberNeuronsOf(group)) {
      m_selGroupMembers.push_back(member);
      for (CLink *link : member->m_inputLinks)
        if (link->IsVisible())
          m_selGroupLinks.push_back(link);
      for (CLink *link : member->m_outputLinks)
        if (link->IsVisible())
          m_selGroupLinks.push_back(link);
    }
    CGraphObjList subGroups;
    group->CollectSubGroups(subGroups);
    // The cast is unchecked and relies on CollectSubGroups delivering nothing but groups.
    for (CGraphObj *sub : subGroups)
      m_selSubGroups.push_back(static_cast<CGroup *>(sub));
  }

  // Link insertion goes on only while every pending link's fixed end is
  // selected.
  if (m_pendingLinks.empty()) {
    // This part can end an insertion but never start one. An empty pending list always ends it.
    m_insertingLinks = false;
  } else {
    const bool output = IsInsertingOutputLinks();
    for (CLink *link : m_pendingLinks) {
      // When output links are being inserted the source is the fixed end, otherwise the target.
      // One missing or unselected fixed end is enough to stop the whole insertion.
      CNeuron *fixed = output ? link->m_sourceNeuron : link->m_targetNeuron;
      if (!fixed || !fixed->m_selected) {
        m_insertingLinks = false;
        break;
      }
    }
  }

  // The relation box follows the registered relations, and the current
  // relation is derived again from it, so it never names a relation that
  // left the net.
  UpdateRelationCombo();
  // Comes last, so listeners find lists, flags and relation box in agreement. The element lock is
  // still held at this point.
  m_stateChanges.Notify();
}

// Lists each link that touches a selected neuron once. For A to B with both selected, the link is
// taken as an input of B and skipped as an output of A; A to an unselected C is taken from A's
// outputs.
std::vector<CLink *> CKelvanorDoc::SelectedNeuronLinks() const {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  std::vector<CLink *> links;
  size_t inputLinks = 0;
  for (const CNeuron *neuron : m_selectedNeurons)
    inputLinks += neuron->m_inputLinks.size();
  links.reserve(inputLinks);
  for (const CNeuron *neuron : m_selectedNeurons) {
    links.insert(links.end(), neuron->m_inputLinks.begin(), neuron->m_inputLinks.end());
    // The visibility test is needed because UpdateSelection leaves hidden neurons out of
    // m_selectedNeurons even when marked. A link to such a neuron was not collected as an input,
    // so it has to be taken here.
    for (CLink *link : neuron->m_outputLinks)
      if (!link->m_targetNeuron || !link->m_targetNeuron->m_selected ||
          !link->m_targetNeuron->IsVisible())
        links.push_back(link);
  }
  return links;
}

//===----------------------------------------------------------------------===//
// Selecting
//===----------------------------------------------------------------------===//

void CKelvanorDoc::RedrawChanged() {
  // Without a receiver the areas would be computed for nobody.
  if (!m_channel.HasReceiver())
    return;
  // A selection mark moves nothing: a view keeps what it derived from the
  // elements' places (Select All on a big net need not take every link's
  // line again).
  std::unique_ptr<CRedrawAreas> areas;
  if (!m_changedObjects.empty())
    areas = MakeRedrawAreas(m_changedObjects);
  // With no changed objects the message still goes out, carrying null areas.
  m_channel.Post(WM_APP_UPDATE_VIEW, kHintRedrawElements, kUpdateValuesOnly, std::move(areas));
}

bool CKelvanorDoc::SelectAt(CPoint point, const IDrawContext &dc, bool includePorts) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  // m_changedObjects is scratch space shared by the selecting methods. Left uncleared, it would
  // bring the elements of the previous operation into this redraw.
  m_changedObjects.clear();
  CNetCanvas canvas(Net());
  // On a miss the method leaves before the lists are rebuilt and the views told.
  if (!canvas.SelectElementAtPoint(point, dc, &m_changedObjects, includePorts))
    return false;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
  return true;
}

bool CKelvanorDoc::AddToSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  bool hit = false;
  // Every element under the point is marked, not just the first one hit.
  for (CGraphObj *element : CollectVisible(Net(), includePorts)) {
    if (!element->HitTest(point, dc))
      continue;
    // Set even if the element was selected before, so the result tells whether something was hit,
    // not whether something changed.
    hit = true;
    SetSelectedMark(element, true, m_changedObjects);
  }
  if (!hit)
    return false;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
  return true;
}

bool CKelvanorDoc::ToggleSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  // Unlike AddToSelectionAt, this stops at the first element hit; with several on top of each
  // other only that one flips.
  for (CGraphObj *element : CollectVisible(Net(), includePorts)) {
    if (!element->HitTest(point, dc))
      continue;
    element->ToggleSelected();
    m_changedObjects.push_back(element);
    CWaitCursor wait;
    UpdateSelection();
    RedrawChanged();
    return true;
  }
  return false;
}

bool CKelvanorDoc::SelectInRect(const CRect &rect, const IDrawContext &dc) {
  (void)dc; // the elements' areas are canvas geometry
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  bool changed = false;
  // The rectangle decides both ways: elements inside gain the mark and those outside lose it. The
  // |= form matters, because || would stop calling SetSelectedMark after the first change.
  for (CGraphObj *element : CollectVisible(Net(), true))
    changed |= SetSelectedMark(element, element->IsInRect(rect), m_changedObjects);
  if (!changed)
    return false;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
  return true;
}

bool CKelvanorDoc::AddToSelectionInRect(const CRect &rect) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  bool changed = false;
  // Elements outside keep their marks. The result is false when everything inside was selected
  // already.
  for (CGraphObj *element : CollectVisible(Net(), true))
    if (element->IsInRect(rect))
      changed |= SetSelectedMark(element, true, m_changedObjects);
  if (!changed)
    return false;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
  return true;
}

bool CKelvanorDoc::ToggleSelectionInRect(const CRect &rect) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  for (CGraphObj *element : CollectVisible(Net(), true)) {
    if (!element->IsInRect(rect))
      continue;
    element->ToggleSelected();
    m_changedObjects.push_back(element);
  }
  // A toggle always changes its element, so an empty list means that nothing lay inside the
  // rectangle.
  if (m_changedObjects.empty())
    return false;
  CWaitCursor wait;
  UpdateSelection();
  RedrawChanged();
  return true;
}

int CKelvanorDoc::SelectNeuronsByName(const std::string &name, bool addToSelection,
                                      bool findMultiple) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CGraphObjList found;
  for (CNeuron *neuron : Net().GetNeurons()) {
    // Hidden neurons match too and are counted, although UpdateSelection will not list them as
    // selected.
    if (neuron->m_name != name)
      continue;
    found.push_back(neuron);
    // Without findMultiple the first match in the net's own order is taken.
    if (!findMultiple)
      break;
  }
  if (found.empty())
    return 0;
  if (addToSelection)
    AddToSelection(found);
  else
    SetSelection(found);
  // The number of matches, including neurons that were selected before the call.
  return int(found.size());
}

void CKelvanorDoc::SelectNeurons(const CGraphObjList &list) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CWaitCursor wait;
  m_changedObjects.clear();
  // Only neurons lose their marks; selected groups, links and ports stay selected. Clearing must
  // come before marking, or a neuron in both the old selection and the new list would end
  // unselected.
  for (CNeuron *neuron : m_selectedNeurons)
    SetSelectedMark(neuron, false, m_changedObjects);
  // Null entries and elements that are not neurons fail the cast and are skipped.
  for (CGraphObj *element : list)
    if (dynamic_cast<CNeuron *>(element))
      SetSelectedMark(element, true, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

void CKelvanorDoc::SetSelection(const CGraphObjList &list) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CWaitCursor wait;
  m_changedObjects.clear();
  // The old selection is read from the lists of the last UpdateSelection. They stay unchanged
  // while the marks are cleared and are rebuilt only at the end, so walking them here is sound.
  for (CLink *link : m_selectedLinks)
    SetSelectedMark(link, false, m_changedObjects);
  for (CNeuron *neuron : m_selectedNeurons)
    SetSelectedMark(neuron, false, m_changedObjects);
  for (CGroup *group : m_selectedGroups)
    SetSelectedMark(group, false, m_changedObjects);
  for (CGraphObj *element : list)
    if (element)
      SetSelectedMark(element, true, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

void CKelvanorDoc::AddToSelection(const CGraphObjList &list) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CWaitCursor wait;
  m_changedObjects.clear();
  for (CGraphObj *element : list)
    if (element)
      SetSelectedMark(element, true, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

void CKelvanorDoc::ClearSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  // Walks the visible elements rather than the document's lists. The extra-selected marks are not
  // touched.
  for (CGraphObj *element : CollectVisible(Net(), true))
    SetSelectedMark(element, false, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
  // The list of every element of a large net is not kept.
  CGraphObjList().swap(m_changedObjects);
}

void CKelvanorDoc::GetSelectionRect(CRect &rect) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  bool first = true;
  // When no visible element is selected, rect keeps the value the caller passed in.
  for (CGraphObj *element : CollectVisible(Net(), true)) {
    if (!element->m_selected)
      continue;
    CRect area;
    element->GetRect(area);
    // The first area replaces the caller's rectangle so that its old contents do not enter the
    // union. Areas (10,10,20,20) and (50,5,60,15) give (10,5,60,20). The union reads a copy
    // because rect is also its target.
    if (first)
      rect = area;
    else
      rect.UnionRect(CRect(rect), area);
    first = false;
  }
}

//===----------------------------------------------------------------------===//
// Extra selection
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::ApplyExtraSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  // Every element whose mark is set or cleared counts as touched, also one
  // that ends as it was (extra-selected and still selected).
  auto touch = [this](CGraphObj *element, bool on) {
    element->m_extraSelected = on;
    m_changedObjects.push_back(element);
  };
  // Old marks are removed before new ones are set, so the extra selection ends equal to the
  // current selection of neurons, ports and groups. With nothing selected this simply empties it.
  for (CNeuron *neuron : m_extraNeurons)
    touch(neuron, false);
  for (CGroup *group : m_extraGroups)
    touch(group, false);
  for (CProxyPort *port : m_extraPorts)
    touch(port, false);
  for (CNeuron *neuron : m_selectedNeurons)
    touch(neuron, true);
  for (CProxyPort *port : m_selectedPorts)
    touch(port, true);
  for (CGroup *group : m_selectedGroups)
    touch(group, true);
  // Empty only if there was neither an extra selection nor a selected neuron, port or group.
  if (m_changedObjects.empty())
    return false;
  UpdateSelection();
  RedrawChanged();
  return true;
}

bool CKelvanorDoc::ClearExtraSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  // The lists are not altered by clearing the marks; UpdateSelection empties them afterwards.
  SetExtraSelectedAll(m_extraNeurons, false, m_changedObjects);
  SetExtraSelectedAll(m_extraGroups, false, m_changedObjects);
  SetExtraSelectedAll(m_extraPorts, false, m_changedObjects);
  if (m_changedObjects.empty())
    return false;
  UpdateSelection();
  RedrawChanged();
  return true;
}

void CKelvanorDoc::OnAddToExtraSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  // A selection of links alone does nothing, since links take no part in the extra selection.
  if (m_selectedNeurons.empty() && m_selectedGroups.empty() && m_selectedPorts.empty())
    return;
  m_changedObjects.clear();
  // Earlier extra marks stay, so the result is the union: extra {A, B} and selected {B, C} become
  // {A, B, C}, with only C recorded as changed.
  SetExtraSelectedAll(m_selectedNeurons, true, m_changedObjects);
  SetExtraSelectedAll(m_selectedGroups, true, m_changedObjects);
  SetExtraSelectedAll(m_selectedPorts, true, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

void CKelvanorDoc::OnRemoveFromExtraSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (m_selectedNeurons.empty() && m_selectedGroups.empty() && m_selectedPorts.empty())
    return;
  m_changedObjects.clear();
  // Takes the selection away from the extra selection: extra {A, B, C} and selected {B, D} leave
  // {A, C}. D had no extra mark and is not recorded.
  SetExtraSelectedAll(m_selectedNeurons, false, m_changedObjects);
  SetExtraSelectedAll(m_selectedGroups, false, m_changedObjects);
  SetExtraSelectedAll(m_selectedPorts, false, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

void CKelvanorDoc::OnSelectExtraSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (m_selectedNeurons.empty() && m_extraNeurons.empty())
    return;
  m_changedObjects.clear();
  // Works on neurons only. With selected {A, B} and extra {B, C}, first A and B are unmarked, then
  // B and C marked, leaving {B, C}. The extra marks themselves stay.
  for (CNeuron *neuron : m_selectedNeurons)
    SetSelectedMark(neuron, false, m_changedObjects);
  for (CNeuron *neuron : m_extraNeurons)
    SetSelectedMark(neuron, true, m_changedObjects);
  UpdateSelection();
  RedrawChanged();
}

bool CKelvanorDoc::OnUpdateSelectExtraSelection() const {
  // Reads flags left by the last UpdateSelection, so it walks no elements and takes no lock.
  return (m_xselNeurons && !m_neuronSelSameAsXsel) || (m_selPorts && !m_portSelSameAsXsel) ||
         (m_xselGroups && !m_groupSelSameAsXsel);
}

//===----------------------------------------------------------------------===//
// Analysis
//===----------------------------------------------------------------------===//

uint32_t CKelvanorDoc::AnalyseAndSelect(bool select) {
  // Insertion is cancelled before the selection is cleared, because clearing unselects the fixed
  // ends that pending links depend on.
  CancelInsert();
  ClearSelection();
  CWaitCursor wait;
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CNeuronNet &net = Net();
  // Read before the analysis, which may change the answer; the last redraw depends on the earlier
  // state.
  const bool wasValid = net.IsStructureValid();
  CGraphObjList collected;
  const NetStructureFlags flags = net.AnalyseStructure(&collected, false);
  net.GetAnalyser().Analyse();
  if (select) {
    // A copy, so that the context neurons join the selection without entering collected, which is
    // used for the redraw below.
    CGraphObjList reported = collected;
    const CNeuronLayer &context = net.GetContextList();
    for (size_t i = 0; i < context.GetCount(); ++i)
      reported.push_back(context.GetNeuron(i));
    // Only the neurons among the reported elements become selected; anything else in the list is
    // passed over.
    SelectNeurons(reported);
  }
  UpdateSelection();
  UpdateAllViews(kHintRedrawElements, &collected);
  // If the structure was not valid before, layer details may differ on any neuron, so all of them
  // are redrawn while that information is shown.
  if (!wasValid && g_showLayerInfo.load()) {
    const CGraphObjList all(net.GetNeurons().begin(), net.GetNeurons().end());
    UpdateAllViews(kHintRedrawElements, &all);
  }
  return flags;
}
