//===- EditRecording.h - What the document records during an edit -*- C++ -*-===//
//
// At most one undoable command is recorded at a time, the document's command
// in progress. ERecording names the kind of recording that a Begin operation
// (or the first step of a drag) opened; CTeachTimeChanges holds the four
// lists in which a recorded teach run keeps the elements that a growing
// teacher added to the net and took out of it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <vector>

class CLink;
class CNeuron;
class CNeuronNet;

/// The kinds of recording; each has its flag in the document.
enum class ERecording {
  move,           ///< a drag of the selection
  properties,     ///< a property change
  coreProperties, ///< a change of weights and thresholds
  activation,     ///< an activation change
  lock,           ///< a lock change
  scope,          ///< a WebLink scope change
  teach,          ///< a teach run
  think,          ///< a think run
};

/// The elements a growing teacher added to the net and took out of it during
/// one recorded teach run. The teach command of the run keeps one; the
/// document's teach-time operations fill it on the teach thread while the
/// run is recorded, and the GUI thread leaves it alone until the run ends.
///
/// An element added and removed again in the same run appears in neither
/// list: it never existed before the run and does not exist after it.
class CTeachTimeChanges {
public:
  /// Adds \p neurons to \p net: a neuron taken out earlier in this run goes
  /// back in ID order and leaves the removed list; any other takes the ID
  /// one above the net's highest (keeping its name), is appended and listed
  /// as added.
  void AddNeurons(CNeuronNet &net, const std::vector<CNeuron *> &neurons);
  /// Adds \p links to \p net: a link taken out earlier in this run goes back
  /// in its place and leaves the removed list; any other is appended and
  /// listed as added.
  void AddLinks(CNeuronNet &net, const std::vector<CLink *> &links);
  /// Takes \p neurons out of \p net: a neuron added in this run leaves the
  /// added list; any other is listed as removed.
  void RemoveNeurons(CNeuronNet &net, const std::vector<CNeuron *> &neurons);
  /// Takes \p links out of \p net, listed as for neurons.
  void RemoveLinks(CNeuronNet &net, const std::vector<CLink *> &links);

  const std::vector<CNeuron *> &GetAddedNeurons() const { return m_addedNeurons; }
  const std::vector<CLink *> &GetAddedLinks() const { return m_addedLinks; }
  const std::vector<CNeuron *> &GetRemovedNeurons() const { return m_removedNeurons; }
  const std::vector<CLink *> &GetRemovedLinks() const { return m_removedLinks; }

private:
  std::vector<CNeuron *> m_addedNeurons;
  std::vector<CLink *> m_addedLinks;
  std::vector<CNeuron *> m_removedNeurons;
  std::vector<CLink *> m_removedLinks;
};
