//===- CmdMoveLinks.h - Reassign links to other neurons ----------*- C++ -*-===//
//
// CCmdMoveLinks moves the input links (or the output links) of each source
// neuron to the target neuron at the same place in reading order, in one
// undoable step ("Re-assign Input/Output Links FROM Selection TO Extra
// Selection"). A link that its new neuron refuses (an input neuron as
// target, or a link between the same pair already there) stays where it
// was, so no link is ever left hanging at one end; undo moves back exactly
// the links that moved.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/Cmd.h"

#include <cstddef>
#include <vector>

class CLink;
class CNeuron;
class ICmdContext;

/// The default display name of CCmdMoveLinks.
inline constexpr const char kCmdNameReassignLinks[] = "REASSIGN LINKS";

/// Moves links between neurons (see the file comment).
///
/// Ownership: the command owns its lists; the links belong to the net.
class CCmdMoveLinks : public CKelvanorCmd {
public:
  /// A command over the net of \p context that moves input links
  /// (\p inputSide) or output links.
  CCmdMoveLinks(ICmdContext &context, bool inputSide = true);

  /// Append the neurons of \p neurons in reading order (rows top to bottom,
  /// each by x) to the target or the source neurons.
  virtual void AddToNeurons(const std::vector<CNeuron *> &neurons);
  virtual void AddFromNeurons(const std::vector<CNeuron *> &neurons);
  /// Has the views redraw the moved links (while they draw links).
  virtual void UpdateViews();

  /// Moves the links of source i to target i. The first execution takes
  /// each source's links as they are then. False (nothing moved) when the
  /// numbers of sources and targets differ or are 0, or for an applied
  /// command.
  bool Execute() override;
  /// Moves the links that moved back to their sources, each to its former
  /// place in the source's list. False, doing nothing, when the command is
  /// not applied.
  bool Undo() override;

  /// The links taken from each source (in the sources' order).
  const std::vector<std::vector<CLink *>> &GetMovedLinks() const { return m_movedLinks; }
  /// Whether each of them moved in the last execution.
  const std::vector<std::vector<bool>> &GetMovedFlags() const { return m_moved; }

private:
  /// Moves \p link from \p from to \p to on the command's side; when \p to
  /// refuses, the link goes back into \p from's list at \p index and the
  /// result is false.
  bool Reattach(CLink *link, CNeuron *from, CNeuron *to, size_t index);

  ICmdContext &m_context;
  std::vector<CNeuron *> m_targets;
  std::vector<CNeuron *> m_sources;
  std::vector<std::vector<CLink *>> m_movedLinks;
  std::vector<std::vector<bool>> m_moved;
  bool m_inputSide;
};
