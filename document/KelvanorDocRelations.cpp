//===- KelvanorDocRelations.cpp - The current relation and its sub-net ----===//
//
// The document's current relation follows the relation box: the box lists
// the registered relations after "Full Net", and its chosen index is what
// lasts. Every selection update refills the box and derives the current
// relation from the index again, so the current relation is always one of
// the registered relations of the net or null, also after an undo replaced
// or removed the relation it named before.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "document/SelectionMarks.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr const char kCmdNameEditRelation[] = "Edit Active Group Relation";

/// The neurons of \p layer in order.
std::vector<CNeuron *> NeuronsOf(const CNeuronLayer &layer) {
  std::vector<CNeuron *> neurons;
  for (size_t i = 0; i < layer.GetCount(); ++i)
    neurons.push_back(layer.GetNeuron(i));
  return neurons;
}

/// Whether two relations lead to the same target group (by pointer when
/// both are bound, else by ID), as CGroup::AddRelation compares them.
bool SameTarget(const CRelation &a, const CRelation &b) {
  if (a.m_targetGroup && b.m_targetGroup)
    return a.m_targetGroup == b.m_targetGroup;
  return a.m_targetGroupID == b.m_targetGroupID;
}

/// Why \p edited cannot replace \p original among the relations of
/// \p source; empty when it can.
std::string RelationConflict(const CGroup &source, const CRelation &original,
                             const CRelation &edited) {
  for (const CRelation *own : source.GetRelations())
    if (own != &original && SameTarget(*own, edited))
      return "Relation to same target group already in place.";
  CGroup *target = edited.m_targetGroup;
  if (!target || !edited.m_sourceGroup)
    return {};
  for (const CRelation *incoming : target->GetIncomingRelations())
    if (incoming != &original && incoming->m_sourceGroup == edited.m_sourceGroup)
      return "Relation from same source group already in place.";
  return {};
}

} // namespace

//===----------------------------------------------------------------------===//
// The relation box
//===----------------------------------------------------------------------===//

void CKelvanorDoc::UpdateRelationCombo() {
  if (!m_hasRegisteredRelations) {
    m_relationBox.Fill({kRelationBoxFullNet}, 0);
    m_currentRelation.store(nullptr);
    return;
  }
  const int index = m_registeredRelations.empty() ? -1 : m_relationBox.GetSelectedIndex();
  std::vector<std::string> texts{kRelationBoxFullNet};
  for (const CRelation *relation : m_registeredRelations)
    texts.push_back(relation->GetDisplayText());
  m_relationBox.Fill(texts, index);
  const bool inList = index >= 1 && size_t(index) <= m_registeredRelations.size();
  m_currentRelation.store(inList ? m_registeredRelations[size_t(index) - 1] : nullptr);
}

void CKelvanorDoc::OnRelationComboChange() {
  const int index = m_relationBox.GetSelectedIndex();
  CRelation *relation = nullptr;
  if (m_relationBox.GetCount() > 1 && index >= 1 &&
      size_t(index) <= m_registeredRelations.size())
    relation = m_registeredRelations[size_t(index) - 1];
  m_currentRelation.store(relation);
  SelectRelationElements(false);
}

bool CKelvanorDoc::SelectRelation(int index) {
  if (index < 0 || index >= m_relationBox.GetCount())
    return false;
  m_relationBox.Select(index);
  OnRelationComboChange();
  return true;
}

bool CKelvanorDoc::ChooseSubNet(const std::string &name) {
  if (name.empty())
    return SelectRelation(0);
  for (size_t i = 0; i < m_registeredRelations.size(); ++i)
    if (m_registeredRelations[i]->GetName() == name)
      return SelectRelation(int(i) + 1);
  return false;
}

bool CKelvanorDoc::OnUpdateSelectRelation() const {
  return m_hasRegisteredRelations && m_currentRelation.load() != nullptr;
}

bool CKelvanorDoc::OnUpdateSelectRelationSubNet() const {
  return OnUpdateSelectRelation() && AreLinksShown();
}

//===----------------------------------------------------------------------===//
// Selecting the current relation's sub-net
//===----------------------------------------------------------------------===//

void CKelvanorDoc::SelectRelationElements(bool withLinks) {
  SelectRelationNeurons(ERelationPart::all, withLinks);
}

void CKelvanorDoc::SelectRelationHeads() { SelectRelationNeurons(ERelationPart::heads, false); }

void CKelvanorDoc::SelectRelationTails() { SelectRelationNeurons(ERelationPart::tails, false); }

void CKelvanorDoc::SelectRelationNeurons(ERelationPart part, bool withLinks) {
  CRelation *relation = m_currentRelation.load();
  bool feasible = true;
  std::string report;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    m_changedObjects.clear();
    bool deselected = false;
    for (CNeuron *neuron : m_selectedNeurons)
      deselected |= SetSelectedMark(neuron, false, m_changedObjects);
    for (CGroup *group : m_selectedGroups)
      deselected |= SetSelectedMark(group, false, m_changedObjects);
    for (CLink *link : m_selectedLinks)
      deselected |= SetSelectedMark(link, false, m_changedObjects);

    std::vector<CNeuron *> neurons;
    if (relation) {
      CSubNet &subNet = relation->GetSubNet();
      if (!subNet.IsStructureValid()) {
        bool warnings = false;
        feasible = relation->CheckFeasibility(Net(), warnings, report);
      }
      if (part == ERelationPart::all)
        neurons = subNet.GetNeurons();
      else
        neurons = NeuronsOf(part == ERelationPart::heads ? subNet.GetInputLayer()
                                                         : subNet.GetOutputLayer());
      for (CNeuron *neuron : neurons) {
        if (neuron->IsVisible()) {
          neuron->m_selected = true;
          m_changedObjects.push_back(neuron);
          continue;
        }
        CGroup *group = neuron->GetCollapsedGroup();
        if (!group)
          continue;
        group->m_selected = true;
        if (std::find(m_changedObjects.begin(), m_changedObjects.end(), group) ==
            m_changedObjects.end())
          m_changedObjects.push_back(group);
      }
      if (withLinks) {
        for (CLink *link : subNet.GetLinks()) {
          link->m_selected = true;
          m_changedObjects.push_back(link);
        }
      }
    }
    if (deselected || !neurons.empty()) {
      CWaitCursor wait;
      UpdateSelection();
      RedrawChanged();
    }
  }
  if (!relation || feasible)
    return;
  std::string text = "Selection may be incorrect!";
  if (!report.empty())
    text += "\r\n\r\n" + report;
  ShowMessage(text, "Kelvanor", MB_OK | MB_ICONERROR);
}

//===----------------------------------------------------------------------===//
// Editing the current relation
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnEditCurrentRelation(const EditRelationDialog &dialog) {
  CRelation *original = m_currentRelation.load();
  if (!original || !original->m_sourceGroup)
    return;
  CGroup *source = original->m_sourceGroup;
  auto edited = std::make_unique<CRelation>(*original);
  if (!BeginChangeProperties({}, {}, {source}, kCmdNameEditRelation))
    return;
  std::vector<CGroup *> targets;
  for (CGroup *group : Net().GetGroups())
    if (group != source)
      targets.push_back(group);
  if (!dialog || !dialog(*edited, targets)) {
    EndChangeProperties(true);
    return;
  }
  // The checks leave the original where it is, so a refused edit changes
  // nothing at all.
  const std::string reason = RelationConflict(*source, *original, *edited);
  if (!reason.empty()) {
    ShowMessage("Unable to attach the edited relation to the group:\r\n" + reason, "Error",
                MB_OK | MB_ICONERROR);
    EndChangeProperties(true);
    return;
  }
  source->RemoveRelation(original);
  if (original->m_targetGroup && original->m_registered)
    original->m_targetGroup->RemoveIncomingRelation(original);
  if (!source->AddRelation(edited.get())) {
    // Not expected after the checks; the original goes back.
    source->AddRelation(original);
    source->RegisterRelationsAtTargets(Net().GetGroups());
    EndChangeProperties(true);
    return;
  }
  edited.release();
  source->RegisterRelationsAtTargets(Net().GetGroups());
  delete original;
  UpdateSelection();
  EndChangeProperties(false);
}

bool CKelvanorDoc::OnUpdateEditCurrentRelation() const {
  return !IsTeachRunning() && !IsThinkRunning() && !m_cmdInProgress &&
         m_currentRelation.load() != nullptr;
}
