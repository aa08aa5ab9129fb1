//===- CmdCollapseGroups.h - Collapse the groups of elements -----*- C++ -*-===//
//
// CCmdCollapseGroups collapses the owner groups of the neurons and groups of
// its lists in one undoable step ("Collapse Group(s)"); the boxes stay where
// they are. Undo expands the groups it collapsed.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

/// The default display name of CCmdCollapseGroups.
inline constexpr const char kCmdNameCollapseGroups[] = "Collapse Group(s)";

/// Collapses the owner groups of its elements (see the file comment).
class CCmdCollapseGroups : public CNeuronLinkCmd {
public:
  explicit CCmdCollapseGroups(ICmdContext &context);

  /// The first execution collects the distinct owner groups of the elements
  /// (the affected groups) and what their collapse redraws; every execution
  /// clears the elements' selected marks and collapses the affected groups
  /// that were expanded, without moving them. False for an applied command.
  bool Execute() override;
  /// Expands the groups that Execute collapsed. False, doing nothing, when
  /// the command is not applied.
  bool Undo() override;

  const std::vector<CGroup *> &GetAffectedGroups() const { return m_affectedGroups; }

private:
  /// The affected groups that were expanded before the first execution.
  std::vector<CGroup *> m_collapsed;
};
