//===- CmdConnectNeuronsToNeurons.h - Links two neuron sets -------*- C++ -*-===//
//
// CCmdConnectNeuronsToNeurons links every neuron of a source set to every
// neuron of a target set in one undoable step: the library's connect
// functions run it. New links take the process-wide link defaults. A target
// refuses a link when it is an input neuron or already has a link from that
// source; the link is then tried with the next target, and a link no target
// takes is deleted. Undo takes the created links out of the net; a second
// Execute puts the same links back.
//
// Ownership: the command owns its created links while they are out of the
// net (before the first Execute and after Undo); its destructor deletes them
// then.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/Cmd.h"

#include <vector>

class CLink;
class CNeuron;
class ICmdContext;

/// Links every source neuron to every target neuron (see the file comment).
class CCmdConnectNeuronsToNeurons : public CKelvanorCmd {
public:
  /// A command named "CONNECT" over the net of \p context.
  explicit CCmdConnectNeuronsToNeurons(ICmdContext &context);
  ~CCmdConnectNeuronsToNeurons() override;

  /// The neuron sets (not owned), in the order the links are made.
  void SetSourceNeurons(const std::vector<CNeuron *> &neurons) { m_sources = neurons; }
  void SetTargetNeurons(const std::vector<CNeuron *> &neurons) { m_targets = neurons; }

  /// First call: creates the links (nothing when a set is empty). After
  /// Undo: puts the created links back. Rebuilds the selection. Returns
  /// false when the links are in the net already.
  bool Execute() override;
  /// Detaches every created link from its neurons and takes it out of the
  /// net. Returns false when they are not in the net.
  bool Undo() override;

  /// The links the command created, in creation order.
  const std::vector<CLink *> &GetCreatedLinks() const { return m_links; }

private:
  /// Creates the links of the first Execute.
  void CreateLinks();
  /// Makes room in the link lists of the sources and the targets for the
  /// links CreateLinks makes; returns their number.
  size_t ReserveForNewLinks();
  /// Attaches the created links to their neurons and files them in the net.
  void RestoreLinks();

  ICmdContext &m_context;
  std::vector<CNeuron *> m_sources;
  std::vector<CNeuron *> m_targets;
  std::vector<CLink *> m_links;
  /// The source and target of each created link, for a redo (filled by the
  /// first Undo).
  std::vector<CNeuron *> m_linkSources;
  std::vector<CNeuron *> m_linkTargets;
  bool m_created = false;
};
