//===- CmdTeach.cpp - The undoable record of a teach run -------------------===//

#include "document/commands/CmdTeach.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

CCmdTeach::CCmdTeach(ICmdContext &context) : CCmdThink(context) { m_name = kCmdNameTeach; }

CCmdTeach::~CCmdTeach() {
  if (!m_executed)
    return; // never closed: every element is the net's
  if (m_applied)
    DeleteLinksAndNeurons(m_changes.GetRemovedLinks(), m_changes.GetRemovedNeurons());
  else
    DeleteLinksAndNeurons(m_changes.GetAddedLinks(), m_changes.GetAddedNeurons());
}

bool CCmdTeach::ChangedOnlyFreshTeacherState() const {
  return !m_teacherStateValidBefore && !m_teacherStateValidAfter && ChangesOnlyTeacherState() &&
         m_changes.GetAddedNeurons().empty() && m_changes.GetAddedLinks().empty() &&
         m_changes.GetRemovedNeurons().empty() && m_changes.GetRemovedLinks().empty();
}

bool CCmdTeach::HasChanges() const {
  if (ChangedOnlyFreshTeacherState())
    return false;
  return CCmdThink::HasChanges() || !m_changes.GetAddedNeurons().empty() ||
         !m_changes.GetAddedLinks().empty() || !m_changes.GetRemovedNeurons().empty() ||
         !m_changes.GetRemovedLinks().empty();
}

void CCmdTeach::PutBack(const std::vector<CNeuron *> &neurons, const std::vector<CLink *> &links) {
  CNeuronNet &net = GetNet();
  for (CNeuron *neuron : neurons)
    net.AddElement(neuron, true);
  for (CLink *link : links) {
    AttachLink(link);
    net.AddElement(link, true);
  }
}

void CCmdTeach::TakeOut(const std::vector<CNeuron *> &neurons, const std::vector<CLink *> &links) {
  CNeuronNet &net = GetNet();
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    DetachLink(*it);
    net.RemoveElement(*it);
  }
  for (auto it = neurons.rbegin(); it != neurons.rend(); ++it)
    net.RemoveElement(*it);
}

void CCmdTeach::AfterStructureChange(bool teacherStateValid) {
  CNeuronNet &net = GetNet();
  // The exchange has given back the teachers' step sizes and momenta with
  // the weights they belong to, and so the mark as it was with them.
  net.m_teacherStateValid = teacherStateValid;
  // A run that added and removed no element left the net's structure as it
  // was, and whoever needs its analysis makes it (the document invalidates
  // it after every undo step): of a big net an analysis here would hold the
  // window a good while for nothing.
  const bool unchanged = m_changes.GetAddedNeurons().empty() && m_changes.GetAddedLinks().empty() &&
                         m_changes.GetRemovedNeurons().empty() &&
                         m_changes.GetRemovedLinks().empty();
  if (!unchanged)
    net.AnalyseStructure(nullptr, false);
  m_context.UpdateSelection();
}

bool CCmdTeach::Execute() {
  if (!m_executed) {
    m_teacherStateValidAfter = GetNet().m_teacherStateValid;
    if (!CCmdThink::Execute())
      return false;
    // A run that failed before its first step (an empty lesson, say) may
    // have set the RPROP teachers' values afresh, which mean nothing while
    // the net's mark says they do not belong to its weights: they go back,
    // and the run leaves no entry.
    if (ChangedOnlyFreshTeacherState())
      CCmdThink::Undo();
    return true;
  }
  if (!CCmdThink::Execute())
    return false;
  PutBack(m_changes.GetAddedNeurons(), m_changes.GetAddedLinks());
  TakeOut(m_changes.GetRemovedNeurons(), m_changes.GetRemovedLinks());
  AfterStructureChange(m_teacherStateValidAfter);
  UpdateViews();
  return true;
}

bool CCmdTeach::Undo() {
  if (!CCmdThink::Undo())
    return false;
  PutBack(m_changes.GetRemovedNeurons(), m_changes.GetRemovedLinks());
  TakeOut(m_changes.GetAddedNeurons(), m_changes.GetAddedLinks());
  AfterStructureChange(m_teacherStateValidBefore);
  UpdateViews();
  return true;
}

void CCmdTeach::UpdateViews() {
  CCmdThink::UpdateViews();
  RedrawElements(m_changes.GetAddedNeurons());
  RedrawElements(m_changes.GetRemovedNeurons());
  if (m_context.AreLinksDrawn()) {
    RedrawElements(m_changes.GetAddedLinks());
    RedrawElements(m_changes.GetRemovedLinks());
  }
}
