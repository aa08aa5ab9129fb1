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
#include "platform/HugePageAllocator.h"

#include <cstddef>
#include <utility>
#include <vector>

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

  /// AddLinks of a list the caller gives up: into an empty link list it is
  /// moved, not copied (a whole big net's links).
  void TakeLinks(std::vector<CLink *> &&links);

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
  /// Entries the command took out of lists that other elements hold (a
  /// neuron's link lists, a group's members, a shared weight's sharers): for
  /// each list its holder and how many entries left it, and the entries with
  /// their former positions, list after list, so that Undo merges each list
  /// back in one pass.
  template <class Holder, class T> struct SListCuts {
    std::vector<std::pair<Holder *, size_t>> lists;
    CHugePageVector<std::pair<size_t, T *>> entries;
    void Clear() {
      lists.clear();
      entries.clear();
    }
  };
  using CLinkCuts = SListCuts<CNeuron, CLink>;
  using CMemberCuts = SListCuts<CGroup, CGraphObj>;
  using CSharerCuts = SListCuts<CSharedWeight, CGraphObj>;

  /// Whether the lists may be deleted (see Execute).
  bool CheckElements();
  /// Steps of Execute: take the links, neurons and groups out of the net.
  /// The owner groups and shared weights they leave are pushed onto the
  /// base's lists to check.
  void RemoveLinks();
  void RemoveNeurons();
  void RemoveGroups();
  /// Takes the batch-marked \p elements out of their owners' members
  /// (recorded in \p cuts) and pushes each owner to check once.
  template <class T> void LeaveOwners(const std::vector<T *> &elements, CMemberCuts &cuts);
  /// Takes the batch-marked \p elements out of their shared weights' sharers
  /// (recorded in \p cuts; the elements keep their binding) and pushes each
  /// shared weight to check once.
  template <class T> void LeaveSharedWeights(const std::vector<T *> &elements, CSharerCuts &cuts);
  /// Steps of Undo.
  void RestoreGroups();
  void RestoreNeurons();
  void RestoreLinks();
  /// Puts the members of \p cuts back into their owners and binds the
  /// owners' ports that stand for them again (\p nested: member groups).
  static void RejoinOwners(const CMemberCuts &cuts, bool nested);
  /// Puts the sharers of \p cuts back into their shared weights.
  static void RejoinSharedWeights(const CSharerCuts &cuts);

  /// What Execute took out of the neurons' output and input lists, the
  /// owners' members (neurons, then groups) and the shared weights' sharers
  /// (links, then neurons).
  CLinkCuts m_outputCuts;
  CLinkCuts m_inputCuts;
  CMemberCuts m_neuronOwnerCuts;
  CMemberCuts m_groupOwnerCuts;
  CSharerCuts m_linkSharerCuts;
  CSharerCuts m_neuronSharerCuts;
};
