//===- GroupPageEditor.cpp - What the group property page edits -----------===//

#include "app/properties/GroupPageEditor.h"

#include "app/widgets/MultiSelection.h"
#include "core/Group.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/Relation.h"
#include "platform/UiService.h"

#include <algorithm>

// Holds the edits of the group property page until they are applied or dropped. Name and width go
// to every group, while relations and ports are edited on a working copy that exists only for a
// single group. The relation methods change the copy's list and then refresh its m_registered
// marks, which decide whether a target name is shown and whether deleting a relation touches its
// target. Apply and Cancel share m_ended, so only the first of them takes effect, and the
// destructor cancels when neither ran.
SGroupPageFlags GroupPageFlagsFor(const std::vector<CGroup *> &groups, const CNeuronNet &net) {
  SGroupPageFlags flags;
  const bool single = groups.size() == 1;
  flags.relationsEditable = single && net.GetGroups().size() > 1;
  flags.newRelationsAllowed = flags.relationsEditable;
  flags.singleGroup = single;
  return flags;
}

namespace {

/// The number of ports of \p group on the output side (\p output) or the
/// input side.
size_t CountPorts(const CGroup &group, bool output) {
  const CProxyPortList &ports = group.GetProxyPorts();
  return size_t(std::count_if(ports.begin(), ports.end(),
                              [output](const CProxyPort *port) { return port->m_isOutput == output; }));
}

} // namespace

CGroupPageEditor::CGroupPageEditor(std::vector<CGroup *> groups, CNeuronNet *net,
                                   SGroupPageFlags flags)
    : m_groups(std::move(groups)), m_net(net), m_flags(flags) {
  // With no group or several, m_working stays null and the relation methods return without effect.
  if (m_groups.size() != 1)
    return;
  CGroup &group = *m_groups.front();
  m_working = std::make_unique<CGroup>(group);
  const CRelationList &own = group.GetRelations();
  const CRelationList &copies = m_working->GetRelations();
  // Marks are carried over by position, which relies on the copy listing its relations in the
  // group's order.
  for (size_t i = 0; i < copies.size() && i < own.size(); ++i)
    copies[i]->m_registered = own[i]->m_registered;
  // Counts at opening; ApplyPorts compares against them to decide whether a side needs arranging.
  m_inputPorts = CountPorts(*m_working, false);
  m_outputPorts = CountPorts(*m_working, true);
}

CGroupPageEditor::~CGroupPageEditor() {
  // Has to run while the working copy still exists, because Cancel disconnects that copy's ports.
  if (!m_ended)
    Cancel();
  // The copies never stood in a target's list; drop their marks so that
  // deleting them touches no other group.
  if (m_working)
    for (CRelation *relation : m_working->GetRelations())
      relation->m_registered = false;
}

std::string CGroupPageEditor::Name() const {
  return m_groups.empty() ? std::string() : m_groups.front()->m_name;
}

int16_t CGroupPageEditor::Width() const {
  return m_groups.empty() ? int16_t(0) : int16_t(m_groups.front()->m_size);
}

bool CGroupPageEditor::NamesAgree() const {
  return !GatherValue(m_groups, [](const CGroup &group) { return group.m_name; }).mixed;
}

bool CGroupPageEditor::WidthsAgree() const {
  return !GatherValue(m_groups, [](const CGroup &group) { return int16_t(group.m_size); }).mixed;
}

std::vector<SRelationRowTexts> CGroupPageEditor::RelationRows() const {
  std::vector<SRelationRowTexts> rows;
  if (!m_working)
    return rows;
  const CRelationList &relations = m_working->GetRelations();
  for (size_t i = 0; i < relations.size(); ++i) {
    const CRelation &relation = *relations[i];
    std::string target;
    // An unmarked relation shows an empty target name even when its pointer is set.
    if (relation.m_targetGroup && relation.m_registered)
      target = relation.m_targetGroup->GetName();
    rows.push_back({std::to_string(i + 1), CRelation::GetTypeName(relation.m_type), target,
                    relation.m_name, relation.m_comment});
  }
  return rows;
}

void CGroupPageEditor::SetRelationTexts(size_t row, const std::string &name,
                                        const std::string &comment) {
  if (!m_working || row >= m_working->GetRelations().size())
    return;
  CRelation &relation = *m_working->GetRelations()[row];
  relation.m_name = name;
  relation.m_comment = comment;
}

SGroupPageButtons CGroupPageEditor::Buttons(int first, int last) const {
  SGroupPageButtons buttons;
  buttons.proxyPorts = m_flags.singleGroup;
  // The ports button is decided before this test, so the only group of a net can still edit its
  // ports although its relations are locked.
  if (!m_flags.relationsEditable)
    return buttons;
  const int rows = m_working ? int(m_working->GetRelations().size()) : 0;
  buttons.newRelation = m_flags.newRelationsAllowed;
  buttons.checkFeasibility = rows > 0;
  // With 3 rows, a selection of 2 to 2 qualifies; 0 to 1, 3 to 3 and -1 to -1 do not.
  const bool oneRow = first >= 0 && first == last && first < rows;
  buttons.editRelation = oneRow;
  buttons.deleteRelation = oneRow;
  return buttons;
}

std::vector<CGroup *> CGroupPageEditor::CandidateTargets() const {
  std::vector<CGroup *> targets;
  if (!m_net || m_groups.size() != 1)
    return targets;
  for (CGroup *group : m_net->GetGroups())
    if (group != m_groups.front())
      targets.push_back(group);
  return targets;
}

// Needs a working copy, which the callers check. The first test looks at the copy's current list,
// so a relation being replaced must be taken out before asking. A relation without a target passes
// both tests.
std::string CGroupPageEditor::RelationConflict(const CRelation &relation) const {
  if (relation.m_targetGroup)
    for (const CRelation *own : m_working->GetRelations())
      if (own->m_targetGroup == relation.m_targetGroup)
        return "Relation to same target group already in place.";
  // This test reads the target's own incoming list and counts marked entries only.
  if (relation.m_sourceGroup && relation.m_targetGroup)
    for (const CRelation *incoming : relation.m_targetGroup->GetIncomingRelations())
      if (incoming->m_registered && incoming->m_sourceGroup == relation.m_sourceGroup)
        return "Relation from same source group already in place.";
  return {};
}

void CGroupPageEditor::MarkRelations() {
  for (CRelation *relation : m_working->GetRelations())
    relation->m_registered = relation->m_targetGroup != nullptr;
}

std::string CGroupPageEditor::NewRelation(const GroupRelationEditor &editor) {
  if (!m_working || !editor)
    return {};
  // The pointer owns the relation until the list accepts it, so a cancelled or refused one is
  // destroyed on return.
  auto relation = std::make_unique<CRelation>();
  if (!editor(*relation, *m_groups.front(), CandidateTargets()))
    return {};
  const std::string reason = RelationConflict(*relation);
  // AddRelation is tried only when no conflict was found; its own refusal is reported as a
  // duplicate target.
  if (!reason.empty() || !m_working->AddRelation(relation.get())) {
    const std::string text = "Unable to attach the new relation to the group:\r\n" +
                             (reason.empty() ? std::string("Relation to same target group already in place.") : reason);
    GetUiService().MessageBox(text, "Error", MB_OK | MB_ICONERROR);
    return text;
  }
  // The working copy's list holds the relation now; keeping ownership here would delete it while
  // still listed.
  relation.release();
  MarkRelations();
  return {};
}

std::string CGroupPageEditor::EditRelation(size_t row, const GroupRelationEditor &editor) {
  if (!m_working || !editor || row >= m_working->GetRelations().size())
    return {};
  CRelation *old = m_working->GetRelations()[row];
  // The editor works on a copy, so cancelling leaves the listed relation untouched.
  auto copy = std::make_unique<CRelation>(*old);
  if (!editor(*copy, *m_groups.front(), CandidateTargets()))
    return {};
  // The old relation leaves the list before the check; otherwise changing just its name would be
  // refused, as its own target would count as taken.
  m_working->RemoveRelation(old);
  const bool wasRegistered = old->m_registered;
  old->m_registered = false;
  const std::string reason = RelationConflict(*copy);
  if (!reason.empty() || !m_working->AddRelation(copy.get())) {
    // On refusal the old relation goes back into the list, and the edited copy is destroyed on
    // return.
    m_working->AddRelation(old);
    old->m_registered = wasRegistered;
    MarkRelations();
    const std::string text = "Unable to attach the edited relation to the group:\r\n" +
                             (reason.empty() ? std::string("Relation to same target group already in place.") : reason);
    GetUiService().MessageBox(text, "Error", MB_OK | MB_ICONERROR);
    return text;
  }
  copy.release();
  MarkRelations();
  // Deleted only after the replacement is in place, since the refusal path still needs it.
  delete old;
  return {};
}

void CGroupPageEditor::DeleteRelation(size_t row) {
  if (!m_working || row >= m_working->GetRelations().size())
    return;
  CRelation *relation = m_working->GetRelations()[row];
  // Taken off the list first so that no dangling pointer stays there; with the mark cleared, the
  // delete leaves the target group alone.
  m_working->RemoveRelation(relation);
  relation->m_registered = false;
  delete relation;
}

SFeasibilityReport CGroupPageEditor::CheckFeasibility() {
  SFeasibilityReport report;
  if (!m_working || !m_net)
    return report;
  CGroup *edited = m_groups.front();
  bool anyFailed = false;
  bool anyWarned = false;
  const CRelationList &relations = m_working->GetRelations();
  for (size_t i = 0; i < relations.size(); ++i) {
    CRelation &relation = *relations[i];
    CGroup *const previous = relation.m_sourceGroup;
    const int32_t previousID = relation.m_sourceGroupID;
    // The check sees the edited group as source, whatever the relation stores; the stored pointer
    // and ID are put back afterwards.
    relation.m_sourceGroup = edited;
    relation.m_sourceGroupID = edited->GetID();
    bool warnings = false;
    std::string message;
    const bool feasible = relation.CheckFeasibility(*m_net, warnings, message);
    // The check fills the relation's sub-net; the copy keeps none of it.
    relation.ReleaseSubNet();
    relation.m_sourceGroup = previous;
    relation.m_sourceGroupID = previousID;
    if (i > 0)
      report.text += "\r\n\r\n";
    report.text += !feasible ? "--- ERROR ---\r\n" : warnings ? "--- OK (WARN) ---\r\n" : "--- OK ---\r\n";
    report.text += message;
    anyFailed |= !feasible;
    anyWarned |= feasible && warnings;
  }
  // One infeasible relation outweighs any warnings: results OK, WARN, ERROR give the error icon.
  // Without relations the icon is 0 and the text empty.
  report.icon = anyFailed ? MB_ICONERROR : anyWarned ? MB_ICONWARNING : 0;
  GetUiService().MessageBox(report.text, "Relation feasibility check result", MB_OK | report.icon);
  return report;
}

void CGroupPageEditor::ApplyRelations(CGroup &group) {
  group.CopyRelations(*m_working);
  // Cleared after the hand-over, so destroying the working copy later leaves the targets' lists
  // alone.
  for (CRelation *relation : m_working->GetRelations())
    relation->m_registered = false;
  group.RegisterRelationsAtTargets(m_net ? m_net->GetGroups() : CGroupList{});
  // Tells that the hand-over ran, not that a relation differs from before.
  m_relationsChanged = true;
}

void CGroupPageEditor::ApplyPorts(CGroup &group) {
  // The working copy lets go of the neurons before the group's ports are replaced and connected
  // one by one.
  m_working->DisconnectProxyPorts();
  group.DeleteProxyPorts();
  for (const CProxyPort *port : m_working->GetProxyPorts()) {
    // The group receives its own port objects, so they outlive the working copy.
    CProxyPort *copy = group.AddProxyPort(new CProxyPort(*port));
    group.ConnectProxyPort(copy);
  }
  // Opening with 3 inputs and ending with 4 arranges the input side; removing one and adding
  // another leaves 3 and skips it.
  if (CountPorts(group, false) != m_inputPorts)
    group.ArrangeProxyPorts(false);
  if (CountPorts(group, true) != m_outputPorts)
    group.ArrangeProxyPorts(true);
  // The group's former port objects are gone, so an enclosing group connects its ports anew.
  if (CGroup *parent = group.GetOwnerGroup())
    parent->ConnectProxyPorts();
  group.UpdateVisibility();
}

void CGroupPageEditor::Apply(const std::optional<std::string> &name,
                             const std::optional<int16_t> &width) {
  if (m_ended)
    return;
  // Set before the work, so a later Cancel or the destructor does not undo what is applied.
  m_ended = true;
  for (CGroup *group : m_groups) {
    // An absent value leaves each group its own, which lets groups with differing names keep them.
    if (name && group->m_name != *name)
      group->m_name = *name;
    if (width && group->m_size != uint16_t(*width))
      group->m_size = uint16_t(*width);
    if (m_flags.relationsEditable && m_working)
      ApplyRelations(*group);
    if (m_flags.singleGroup && m_working)
      ApplyPorts(*group);
  }
}

void CGroupPageEditor::Cancel() {
  if (m_ended)
    return;
  m_ended = true;
  // Name, width and relations reach the groups only in Apply, so port connections are all there is
  // to restore.
  if (!m_flags.singleGroup || !m_working)
    return;
  CGroup &group = *m_groups.front();
  // The copy disconnects first; the group's own ports then take the neurons back.
  m_working->DisconnectProxyPorts();
  group.ConnectProxyPorts();
  group.UpdateVisibility();
}
