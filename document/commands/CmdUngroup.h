//===- CmdUngroup.h - Take elements out of groups, expand groups -*- C++ -*-===//
//
// CCmdUngroup takes neurons and groups out of their owner groups in one
// undoable step ("Ungroup Element(s)"). An owner that is left without
// members leaves the net, and so do its owners that become empty in turn.
// The proxy ports of an owner that stand for an element that left are
// unbound; ports that stand for the members that stay keep their binding.
// Undo puts every element back at its former place among its owner's
// members and binds those ports again by their target IDs.
//
// CCmdUncollapseGroups expands collapsed groups ("Uncollapse Group(s)");
// the boxes keep their places, and undo collapses them again without moving
// them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

#include <cstddef>
#include <vector>

/// The default display names of the two commands.
inline constexpr const char kCmdNameUngroup[] = "Ungroup Element(s)";
inline constexpr const char kCmdNameUncollapseGroups[] = "Uncollapse Group(s)";

/// Takes its neurons and groups out of their owner groups (see the file
/// comment). Its creator passes only elements that belong to a group.
class CCmdUngroup : public CNeuronLinkCmd {
public:
  explicit CCmdUngroup(ICmdContext &context);

  /// The neurons, then the groups leave their owners; the owners' ports
  /// bound to a leaving element are unbound; emptied owners leave the net.
  /// False for an applied command.
  bool Execute() override;
  /// Brings the removed owners back, gives every element its owner and
  /// place back (groups last first, then neurons last first) and binds the
  /// unbound ports again. False, doing nothing, when the command is not
  /// applied.
  bool Undo() override;

private:
  /// Where each element stood among its owner's members (parallel to the
  /// owners to check: neurons first, then groups).
  std::vector<size_t> m_positions;
  /// The ports Execute unbound and their groups (parallel).
  std::vector<CProxyPort *> m_unboundPorts;
  std::vector<CGroup *> m_unboundPortGroups;
};

/// Expands its collapsed groups (see the file comment). Its creator passes
/// the groups and the links attached to their members.
class CCmdUncollapseGroups : public CNeuronLinkCmd {
public:
  explicit CCmdUncollapseGroups(ICmdContext &context);

  /// Expands each group in order without moving it. The first execution also
  /// collects what the change redraws: the visible links of the members
  /// before and after, and the members that become visible. False for an
  /// applied command.
  bool Execute() override;
  /// Clears the elements' selection marks and collapses the groups again,
  /// last first, without moving them. False, doing nothing, when the command
  /// is not applied.
  bool Undo() override;

private:
  /// Appends the visible input and output links of every member neuron of
  /// the groups to the further elements to redraw.
  void CollectMemberLinks();

  bool m_collected = false;
};
