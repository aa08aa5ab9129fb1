//===- CmdAdd.h - The command that adds elements to the net ------*- C++ -*-===//
//
// CCmdAdd puts prepared elements into the net in one undoable step: the
// pasted clipboard, another net added to this one, a neuron placed with the
// mouse or made by a script. The creator hands over new elements (neurons,
// links, groups, shared weights) that are not in the net; the first Execute
// appends them, Undo takes them out again, and a redo puts every element
// back at its former place in the net's lists.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

struct SNeuronMatrix;

/// Adds the elements of its lists to the net (see the file comment).
///
/// Ownership: the elements belong to the creator until the first Execute, to
/// the net while the command is applied, and to the command when it was
/// committed and undone (its destructor deletes them then).
class CCmdAdd : public CNeuronLinkCmd {
public:
  /// A command named kCmdNameAdd over the net of \p context.
  explicit CCmdAdd(ICmdContext &context);
  ~CCmdAdd() override;

  /// Adds the shared weights, the groups, the neurons and then the links to
  /// the net, each list in order; every link is attached to its source and
  /// its target first. A redo clears the elements' selected marks and puts
  /// each element back after its former predecessor. Then the selection is
  /// rebuilt and the elements redrawn.
  ///
  /// The first execution refuses (false, nothing changed) a null element, an
  /// element listed twice or already in the net, a link without both ends or
  /// with an end that is neither in the net nor among the command's neurons,
  /// and a link that one of its neurons refuses. A command that is applied
  /// already refuses as well.
  bool Execute() override;
  /// Takes the links (detached from their neurons), then the neurons, groups
  /// and shared weights out of the net, each list last first; then the base
  /// Undo, the selection is rebuilt and the elements redrawn. Returns true;
  /// false, doing nothing, when the command is not applied.
  bool Undo() override;
  /// After an allocation failed in the first execution (or in what followed
  /// it before the command was committed): takes whatever the command put
  /// into the net out again and deletes its elements, which nobody else
  /// owns. Nothing for a committed command.
  void AbandonAfterFailure() noexcept;

protected:
  /// Whether the elements of the lists may be added (see Execute).
  bool CheckNewElements();
  /// Attaches every link to its neurons, then adds the shared weights, the
  /// groups, the neurons and the links to the net (\p restore: each at its
  /// former place). When a neuron refuses a link, the links attached so far
  /// are detached again, nothing is added and the result is false.
  bool PutIntoNet(bool restore);
  /// Detaches the links and takes every element out of the net, last first.
  void TakeOutOfNet();
  /// Deletes the elements of the lists (the command owns them).
  void DeleteElements();
  /// Lists the neurons of \p matrix, built and not yet in the net, and its
  /// shared threshold: the command owns them from here on
  /// (AbandonAfterFailure). When the lists cannot grow, the matrix is
  /// deleted and std::bad_alloc passed on.
  void TakeNeuronMatrix(SNeuronMatrix &matrix);

private:
  /// TakeOutOfNet detached the links: no neuron lists them.
  bool m_linksDetached = false;
};
