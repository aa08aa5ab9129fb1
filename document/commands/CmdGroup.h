//===- CmdGroup.h - Put elements into a new group ----------------*- C++ -*-===//
//
// CCmdGroup puts the neurons and groups of its lists into a new group in one
// undoable step: the elements leave their former owner groups (which are
// removed when they become empty, and whose proxy ports stop standing for
// the elements that left), the new group is collapsed, centred on its
// members and, when the view snaps to its grid, snapped. Undo gives every
// element its former owner back at its former place among the members.
//
// JoinGroup and LeaveJoinedGroup are the membership change that this
// command and CCmdAddToGroup share.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

#include <cstddef>
#include <vector>

/// The default display name of CCmdGroup.
inline constexpr const char kCmdNameGroup[] = "Group Element(s)";

/// Makes \p target the owner of \p groups and then of \p neurons (appended to
/// its members; it releases them when deleted). Each element's former owner
/// (null for none) is appended to \p owners and its place among that owner's
/// members to \p positions.
void JoinGroup(CGroup *target, const std::vector<CGroup *> &groups,
               const std::vector<CNeuron *> &neurons, std::vector<CGroup *> &owners,
               std::vector<size_t> &positions);
/// Undoes JoinGroup: walking the neurons last first, then the groups last
/// first, gives each element the owner and place taken from the end of
/// \p owners and \p positions (emptying both), and updates its visibility.
void LeaveJoinedGroup(const std::vector<CGroup *> &groups, const std::vector<CNeuron *> &neurons,
                      std::vector<CGroup *> &owners, std::vector<size_t> &positions);
/// Appends the visible input links of the neurons in \p group (at any
/// depth) to \p incoming and their visible output links to \p outgoing.
void CollectVisibleGroupLinks(CGroup &group, std::vector<CLink *> &incoming,
                              std::vector<CLink *> &outgoing);
/// Whether \p group is \p element or holds it, at any depth.
bool GroupHolds(const CGroup *group, const CGraphObj *element);

/// Groups the elements of its lists (see the file comment).
///
/// Ownership: the new group belongs to the net while the command is applied
/// and to the command when it was committed and undone.
class CCmdGroup : public CNeuronLinkCmd {
public:
  /// A command named kCmdNameGroup over the net of \p context.
  explicit CCmdGroup(ICmdContext &context);
  ~CCmdGroup() override;

  /// Groups the elements; the first execution makes the group (ID: the
  /// net's highest + 1, the default group name followed by the ID), a redo
  /// puts it back at its former place. Refuses (false, nothing changed) an
  /// empty command, a null or repeated element, and an applied command.
  bool Execute() override;
  /// Expands the new group, gives the elements their former owners back,
  /// binds the proxy ports unbound by Execute again and takes the group out
  /// of the net. False, doing nothing, when the command is not applied.
  bool Undo() override;

  /// The new group (null before the first execution).
  CGroup *GetNewGroup() const { return m_newGroup; }

private:
  CGroup *m_newGroup = nullptr;
  /// Where each element stood among its former owner's members.
  std::vector<size_t> m_positions;
  /// Ports of former owners that Execute unbound, and their groups.
  std::vector<CProxyPort *> m_unboundPorts;
  std::vector<CGroup *> m_unboundPortGroups;
};
