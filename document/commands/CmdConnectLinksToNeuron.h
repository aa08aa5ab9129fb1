//===- CmdConnectLinksToNeuron.h - Drop pending links on a neuron -*- C++ -*-===//
//
// While the user draws links with the mouse, the new links hang at one end
// on a neuron and are not yet in the net. CCmdConnectLinksToNeuron attaches
// their free ends to the neuron they are dropped on and puts them into the
// net in one undoable step. A link the neuron refuses is taken off the
// neuron it hung on and deleted.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/Cmd.h"

#include <vector>

class CLink;
class CNeuron;
class ICmdContext;

/// Connects pending links to a neuron (see the file comment).
///
/// Ownership: the links belong to the creator until the first Execute, to
/// the net while the command is applied, and to the command when it was
/// committed and undone.
class CCmdConnectLinksToNeuron : public CKelvanorCmd {
public:
  explicit CCmdConnectLinksToNeuron(ICmdContext &context);
  ~CCmdConnectLinksToNeuron() override;

  /// The neuron the links are dropped on.
  virtual void SetNeuron(CNeuron *neuron);
  /// Appends \p links.
  virtual void AddLinks(const std::vector<CLink *> &links);
  /// Has the views redraw the links.
  virtual void UpdateViews();
  /// Clears the links' selected marks.
  virtual void ClearSelectionMarks();

  /// The first execution refuses (false, nothing changed) a missing neuron,
  /// a null link, and a link attached at both ends or at neither. Then each
  /// link gets the neuron at its free end; a refused link is detached from
  /// the neuron it hung on, deleted and dropped from the list; an accepted
  /// one joins the net. A redo attaches the links again and puts them back
  /// at their former places. False for an applied command.
  bool Execute() override;
  /// Detaches every link from both neurons and takes it out of the net; the
  /// links keep their neuron references. False when not applied.
  bool Undo() override;

  const std::vector<CLink *> &GetLinks() const { return m_links; }

private:
  ICmdContext &m_context;
  CNeuron *m_neuron = nullptr;
  std::vector<CLink *> m_links;
};
