//===- CmdTeach.h - The undoable record of a teach run ----------*- C++ -*-===//
//
// A teach run changes weights, thresholds and teacher temporaries of many
// elements, and a growing teacher adds hidden neurons and links to the net
// (and takes rejected candidates out again). CCmdTeach records the run as one
// command: it is a think record (copies of every link, neuron and group as
// they were at the start, exchanged on undo and redo) that also keeps the
// teach-time changes the document lists while the run goes on. Undo takes
// the added elements out of the net and puts the removed ones back; redo does
// the opposite.
//
// Ownership: the added elements belong to the command while it is undone,
// the removed ones while it is applied; everything else belongs to the net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdThink.h"
#include "document/undo/EditRecording.h"

/// The default display name of CCmdTeach.
inline constexpr const char kCmdNameTeach[] = "CHANGES DURING TEACH";

/// The record of one teach run (see the file comment).
class CCmdTeach : public CCmdThink {
public:
  explicit CCmdTeach(ICmdContext &context);
  /// Deletes the elements the command owns (see the file comment).
  ~CCmdTeach() override;

  /// The lists the document's teach-time operations fill during the run.
  CTeachTimeChanges &GetChanges() { return m_changes; }

  /// First execution: drops the unchanged copies. Redo: the exchange, the
  /// added elements back into the net, the removed ones out again.
  bool Execute() override;
  /// The exchange, the removed elements back into the net, the added ones
  /// out of it.
  bool Undo() override;
  /// Redraws as the think record does, and the added and removed elements.
  void UpdateViews() override;
  /// Whether the closed command holds a change: a changed element or an
  /// element added or removed by the run; not the RPROP values alone of a
  /// net whose teacher state mark was off before and after the run, which
  /// the first execution gives back.
  bool HasChanges() const override;

private:
  /// Whether the run changed nothing but RPROP values while the net's
  /// teacher state mark was off before and after it.
  bool ChangedOnlyFreshTeacherState() const;
  /// Puts \p neurons and then \p links back into the net at their former
  /// places, the links attached to their neurons again.
  void PutBack(const std::vector<CNeuron *> &neurons, const std::vector<CLink *> &links);
  /// Takes \p links (detached from their neurons) and then \p neurons out of
  /// the net, last first.
  void TakeOut(const std::vector<CNeuron *> &neurons, const std::vector<CLink *> &links);
  /// After an undo or a redo: the structure analysis (none when the run
  /// added and removed no element), the selection, and the net's mark that
  /// the teachers' per-element state belongs to its weights set to
  /// \p teacherStateValid (the record gives that state back with the
  /// weights).
  void AfterStructureChange(bool teacherStateValid);

  CTeachTimeChanges m_changes;
  /// The net's teacher state mark as the run left it.
  bool m_teacherStateValidAfter = false;
};
