//===- TeachRecording.h - Structural changes made by a teacher ---*- C++ -*-===//
//
// A growing teacher (cascade correlation) adds hidden neurons and links to
// the document's net while it teaches, and takes rejected ones out again.
// It makes those changes through ITeachRecording, so that the document can
// record them in the undoable command of the teach run; the teacher itself
// creates, wires and deletes the elements.
//
// Without an installed recording the teacher uses CDirectTeachRecording on
// the net it trains, which changes the net directly and records nothing (the
// shared library, tests).
//
// Threads: the teacher calls the operations on the teach thread while every
// structural command of the GUI is disabled.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <vector>

class CLink;
class CNeuron;
class CNeuronNet;

/// The document's teach-time element operations (see the file comment).
///
/// Contract for implementations: the adding operations put every element
/// into the document's net (and the removing ones take it out) whether or
/// not a recording is open, so that the net never lists a link to a neuron
/// it does not hold. A teacher removes only elements it added in the same
/// run; after a removing operation the teacher owns the elements again and
/// deletes them.
class ITeachRecording {
public:
  virtual ~ITeachRecording();

  /// The document's net, whose structure analysis the teacher runs after its
  /// changes; null when the document has none (the teacher then works on the
  /// net it trains).
  virtual CNeuronNet *GetDocumentNet() = 0;
  /// Adds \p neurons (new, not yet in any net) to the document's net: each
  /// takes the ID one above the net's highest ID and keeps its name.
  virtual void TeachAddNeurons(const std::vector<CNeuron *> &neurons) = 0;
  /// Adds \p links (attached at both ends already) to the document's net.
  virtual void TeachAddLinks(const std::vector<CLink *> &links) = 0;
  /// Takes \p neurons out of the document's net (not deleted).
  virtual void TeachRemoveNeurons(const std::vector<CNeuron *> &neurons) = 0;
  /// Takes \p links (already detached from their neurons) out of the
  /// document's net (not deleted).
  virtual void TeachRemoveLinks(const std::vector<CLink *> &links) = 0;

  /// Bracket one structural change of the teacher (creating and wiring
  /// candidates, installing or rejecting them), so that the document's
  /// readers on other threads never see the element lists or a neuron's
  /// links half changed. The teacher changes the net only between the two
  /// calls; the teach-time operations above may be called between them.
  /// Base: nothing.
  virtual void BeginStructureChange() {}
  virtual void EndStructureChange() {}

protected:
  ITeachRecording() = default;
  ITeachRecording(const ITeachRecording &) = default;
  ITeachRecording &operator=(const ITeachRecording &) = default;
};

/// Brackets one structural change of a teacher on \p recording for the
/// object's life (BeginStructureChange .. EndStructureChange).
class CTeachStructureChange {
public:
  explicit CTeachStructureChange(ITeachRecording &recording) : m_recording(recording) {
    m_recording.BeginStructureChange();
  }
  ~CTeachStructureChange() { m_recording.EndStructureChange(); }
  CTeachStructureChange(const CTeachStructureChange &) = delete;
  CTeachStructureChange &operator=(const CTeachStructureChange &) = delete;

private:
  ITeachRecording &m_recording;
};

/// Changes one net directly, recording nothing.
class CDirectTeachRecording : public ITeachRecording {
public:
  /// Works on \p net (not owned; it must outlive this object).
  explicit CDirectTeachRecording(CNeuronNet &net) : m_net(net) {}

  /// The net given to the constructor.
  CNeuronNet *GetDocumentNet() override { return &m_net; }
  /// Each neuron: ID := highest ID + 1 (name kept), appended to the net.
  void TeachAddNeurons(const std::vector<CNeuron *> &neurons) override;
  /// Each link appended to the net.
  void TeachAddLinks(const std::vector<CLink *> &links) override;
  /// Each neuron taken out of the net.
  void TeachRemoveNeurons(const std::vector<CNeuron *> &neurons) override;
  /// Each link taken out of the net.
  void TeachRemoveLinks(const std::vector<CLink *> &links) override;

private:
  CNeuronNet &m_net;
};

/// The installed teach recording (the document's), or null: teachers then
/// change the net they train through a CDirectTeachRecording.
ITeachRecording *GetTeachRecording();
/// Installs \p recording (not owned; null removes it). The document installs
/// itself before it starts a teach run and removes itself before it is
/// destroyed. Returns the recording installed before.
ITeachRecording *SetTeachRecording(ITeachRecording *recording);
