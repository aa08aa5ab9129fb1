//===- CmdDelete.h - The command that deletes elements -----------*- C++ -*-===//
//
// CCmdDelete takes neurons, links, groups and shared weights out of the net
// in one undoable step and keeps them while its change is applied. Links are
// detached from their neurons, neurons and groups leave their owner groups
// and shared weights, proxy ports that showed a deleted element are unbound;
// then the structural clean-up of CNeuronLinkCmd removes the groups and
// shared weights that became empty. Undo puts everything back with the owner
// and shared weight each element had.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

/// Deletes the elements of its lists (see the file comment). Proxy ports are
/// not deleted by it; they go with their group.
///
/// Ownership: while the command is applied it owns the elements of its lists
/// (they are out of the net) and its destructor deletes them.
class CCmdDelete : public CNeuronLinkCmd {
public:
  /// A command named kCmdNameDelete over the net of \p context.
  explicit CCmdDelete(ICmdContext &context);
  ~CCmdDelete() override;

  /// Redraws the elements at their old places, takes the links, then the
  /// neurons, then the groups (each list last first), then the shared weights
  /// out of the net, runs the clean-up, rebuilds the selection and redraws.
  ///
  /// The first execution refuses (false, nothing changed) a null element,
  /// an element listed twice or not in the net, a neuron with a link that is
  /// not listed, and a group with a member that is not listed: the command
  /// would otherwise leave elements in the net that refer to deleted ones.
  /// A command that is applied already refuses as well.
  bool Execute() override;
  /// Puts everything back (the clean-up first, then shared weights, groups,
  /// neurons and links, each list first to last) with its former owner group,
  /// shared weight and proxy ports, at its former place in its owner's
  /// members and its neurons' link lists. Returns true; false, doing
  /// nothing, when the command is not applied.
  bool Undo() override;

private:
  /// Whether the lists may be deleted (see Execute).
  bool CheckElements();
  /// Steps of Execute: take the links, neurons and groups out of the net.
  /// The owner groups and shared weights they leave are pushed onto the
  /// base's lists to check, which Undo pops in reverse.
  void RemoveLinks();
  void RemoveNeurons();
  void RemoveGroups();
  /// Takes \p element out of its shared weight's sharers (the element keeps
  /// its binding) and pushes the shared weight to check.
  void LeaveSharedWeight(CGraphObj *element);
  /// Pops the shared weight \p element left and makes it a sharer again.
  void RejoinSharedWeight(CGraphObj *element);
  /// Steps of Undo.
  void RestoreGroups();
  void RestoreNeurons();
  void RestoreLinks();
  /// Takes the last entry of \p stack off and returns it (null or 0 when
  /// empty).
  template <class T> static T Pop(std::vector<T> &stack);

  /// Where each removed element stood in the lists it left (its neurons'
  /// link lists, its owner's members), pushed while removing and popped
  /// while putting back, so that Undo restores every order exactly.
  std::vector<size_t> m_positions;
  /// Where each link of m_links stood in its source's output links and its
  /// target's input links (kNoPosition: not listed there), in m_links order.
  static constexpr size_t kNoPosition = size_t(-1);
  std::vector<std::pair<size_t, size_t>> m_linkPositions;
};
