//===- CmdAddToGroup.h - Move elements into an existing group ----*- C++ -*-===//
//
// CCmdAddToGroup moves the neurons and groups of its lists into an existing
// target group in one undoable step ("Add to Extra Selected Group"): each
// element leaves its former owner group (removed when it becomes empty), the
// target collapses (centred on its members the first time). Undo gives every
// element its former owner and place back and the target its former
// collapsed state and position.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"
#include "platform/DrawContext.h"

#include <cstddef>
#include <vector>

/// The default display name of CCmdAddToGroup.
inline constexpr const char kCmdNameAddToGroup[] = "Add element(s) to existing group";

/// Moves elements into a group (see the file comment).
class CCmdAddToGroup : public CNeuronLinkCmd {
public:
  /// A command named kCmdNameAddToGroup over the net of \p context that moves
  /// its elements into \p target (a group of the net).
  CCmdAddToGroup(ICmdContext &context, CGroup *target);

  /// The first execution drops the elements the target already owns, and
  /// refuses (false, nothing changed) a null target, a null element, and a
  /// group that is the target or holds it (the groups would own each
  /// other). Then the elements join the target, the target collapses, empty
  /// former owners are removed. False for an applied command.
  bool Execute() override;
  /// Gives the elements back to their former owners; the target gets back
  /// its collapsed state and position. False, doing nothing, when the
  /// command is not applied.
  bool Undo() override;

  CGroup *GetTarget() const { return m_target; }

private:
  /// Collapses the target (first execution: centred) or sets the state
  /// recorded then.
  void CollapseTarget();

  CGroup *m_target;
  std::vector<size_t> m_positions;
  /// The target's collapsed state and position before and after.
  bool m_wasCollapsed = false;
  CPoint m_positionBefore;
  CPoint m_positionAfter;
};
