//===- CmdShareWeights.h - Share and unshare weights -------------*- C++ -*-===//
//
// Two commands establish and break convolutions, that is weights and
// thresholds shared by several links and neurons:
// - CCmdShareWeights makes one new shared weight (value 0.0) for all links
//   and neurons of its lists; each element leaves the shared weight it used
//   before, and a former shared weight left with one member is dissolved
//   into it, one left without members leaves the net.
// - CCmdUnshareWeights takes every element of its lists out of its shared
//   weight; the element keeps the shared value as its own weight or
//   threshold.
// Undo puts every element back into its former shared weight and gives it
// its former own value.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/NeuronLinkCmd.h"

#include <vector>

/// The default display names of the two commands.
inline constexpr const char kCmdNameShareWeights[] = "Convolutionalize Elements (Share Weights)";
inline constexpr const char kCmdNameUnshareWeights[] =
    "Un-Convolutionalize Elements (Break Weight Shares)";

/// Shares one new weight among its links and neurons (see the file comment).
///
/// Ownership: the new shared weight belongs to the net while the command is
/// applied, and to the command when it was committed and undone.
class CCmdShareWeights : public CNeuronLinkCmd {
public:
  explicit CCmdShareWeights(ICmdContext &context);
  ~CCmdShareWeights() override;

  /// The first execution makes the shared weight (ID: the net's highest
  /// + 1), a redo puts the same one back at its former place; then the
  /// links, then the neurons leave their shared weights and join it, and the
  /// former shared weights are cleaned up. False for an applied command.
  bool Execute() override;
  /// Brings the former shared weights back, gives every element its former
  /// shared weight (or none) and takes the new one out of the net. False,
  /// doing nothing, when the command is not applied.
  bool Undo() override;

  /// The new shared weight (null before the first execution).
  CSharedWeight *GetNewSharedWeight() const { return m_newShared; }

private:
  CSharedWeight *m_newShared = nullptr;
};

/// Takes its links and neurons out of their shared weights (see the file
/// comment).
class CCmdUnshareWeights : public CNeuronLinkCmd {
public:
  explicit CCmdUnshareWeights(ICmdContext &context);

  /// The neurons, then the links leave their shared weights, each keeping
  /// the shared value (limited to the float range) as its own; emptied and
  /// single-member shared weights are cleaned up. False for an applied
  /// command.
  bool Execute() override;
  /// Gives every element that was shared its former own value back and puts
  /// it into its former shared weight. False, doing nothing, when the command
  /// is not applied.
  bool Undo() override;

private:
  /// The own values of the elements that were shared, neurons first.
  std::vector<double> m_savedValues;
};
