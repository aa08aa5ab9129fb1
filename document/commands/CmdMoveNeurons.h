//===- CmdMoveNeurons.h - Move elements on the canvas ------------*- C++ -*-===//
//
// Two commands move neurons, groups and proxy ports:
// - CCmdMoveNeurons moves them all by one offset while the mouse drags: the
//   creator executes it once per mouse step with the step's offset, and a
//   step that any element refuses (a coordinate would leave 0..30000) moves
//   nothing. A group moves alone during the drag; its members follow once,
//   at commit. Undo and redo move by the sum of the accepted steps.
// - CCmdMoveNeuronsIndividual moves each element by its own offset (align,
//   equal spacing, snap to grid); an element that refuses stays where it is
//   and is left alone by undo and redo.
// A group moves only when its members can follow, so a group never ends up
// apart from its members.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/DoublePoint.h"
#include "document/undo/NeuronLinkCmd.h"
#include "platform/DrawContext.h"

#include <vector>

/// The default display names of the two move commands.
inline constexpr const char kCmdNameMove[] = "MOVE";
inline constexpr const char kCmdNameAlign[] = "ALLIGN";

/// Whether every member of \p group, at any depth, may move by \p offset
/// without leaving the canvas.
bool CanMoveContents(const CGroup &group, CSize offset);

/// Moves elements by one offset (see the file comment).
class CCmdMoveNeurons : public CNeuronLinkCmd {
public:
  explicit CCmdMoveNeurons(ICmdContext &context);

  /// The offset of the next mouse step.
  void SetStepOffset(CSize offset) { m_stepOffset = offset; }
  /// The sum of the accepted steps.
  CSize GetTotalOffset() const { return m_totalOffset; }

  /// Recording: moves by the step offset and, when every element took it,
  /// adds it to the total. Redo: moves the elements and the groups' members
  /// by the total. Returns whether the move was made (a refused move
  /// changes nothing).
  bool Execute() override;
  /// Moves the elements and the groups' members back by the total. False
  /// before the command is committed.
  bool Undo() override;
  /// At commit: the groups' members follow by the total offset.
  void SetExecuted() override;

private:
  /// How the members of moved groups are treated.
  enum class EMembers { Ignore, Check, Follow };
  /// Moves the neurons and groups by \p offset, all or nothing; with
  /// EMembers::Check a group whose members could not move by
  /// \p memberOffset refuses, with EMembers::Follow the members move too.
  bool MoveElements(CSize offset, EMembers members, CSize memberOffset);
  /// Moves the proxy ports by \p offset, all or nothing.
  bool MovePorts(CSize offset);
  /// Puts every proxy port at the recorded relative position.
  void PlacePorts(const std::vector<CDoublePoint> &positions);
  /// The relative positions of the proxy ports now.
  std::vector<CDoublePoint> PortPositions() const;
  /// Updates the link geometry of \p element while the net is not analysed.
  void UpdateGeometry(CGraphObj *element);
  /// Updates the link geometry of the neuron that \p port stands for.
  void UpdatePortGeometry(CProxyPort *port);

  CSize m_stepOffset;
  CSize m_totalOffset;
  /// Ports move along their group's border in fractions of its size; undo
  /// and redo put them at their exact recorded places.
  std::vector<CDoublePoint> m_portsBefore;
  std::vector<CDoublePoint> m_portsAfter;
};

/// Moves each element by its own offset (see the file comment).
class CCmdMoveNeuronsIndividual : public CNeuronLinkCmd {
public:
  explicit CCmdMoveNeuronsIndividual(ICmdContext &context);

  /// One offset per element: first one per neuron, then one per group.
  void AddOffset(CSize offset) { m_offsets.push_back(offset); }
  const std::vector<CSize> &GetOffsets() const { return m_offsets; }

  /// Moves every element by its offset; a group also needs room for its
  /// members. False (nothing moved) without elements or when the number of
  /// offsets is not one per element. A redo moves the groups' members too.
  bool Execute() override;
  /// Moves back exactly the elements that moved, and the groups' members.
  /// False, doing nothing, before the command is committed or while it is
  /// not applied.
  bool Undo() override;
  /// At commit: the members of each moved group follow by its offset.
  void SetExecuted() override;

private:
  /// Moves forward or back; returns false for mismatched lists.
  bool MoveAll(bool forward);
  /// Moves the members of each moved group forward or back.
  void MoveMembers(bool forward);
  void UpdateGeometry(CGraphObj *element);

  std::vector<CSize> m_offsets;
  /// Whether each element (neurons, then groups) took its offset.
  std::vector<bool> m_moved;
};
