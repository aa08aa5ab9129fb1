//===- SubNet.h - A net that lists part of another net -----------*- C++ -*-===//
//
// A CSubNet lists a part of another net's elements without owning them. Every
// group relation holds one: the neurons of the chain from the relation's
// source group to its target group, with the links and shared weights among
// them, so that a teacher can pre-train that part of the net on its own. A
// teach run that splits a lesson over threads makes an owning copy of a
// sub-net for each extra thread.
//
// A sub-net never assigns layers itself: its layer lists are rebuilt from the
// layer indices that the full net's analysis stored in the neurons. Its input
// and output lists are its own: the members without input links from other
// members, and the members without output links to other members. Everything
// else (think step, errors, copy, record) is the net's; a sub-net reports the
// net's run-time class and writes the net's record.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNet.h"

#include <vector>

class CRelation;

/// A net listing part of another net's elements (see the file comment).
/// A neuron belongs to the sub-net when its home net is the sub-net or the
/// sub-net is among its member nets.
class CSubNet : public CNeuronNet {
public:
  /// An empty sub-net: no relation, does not own its elements, no
  /// randomisation request.
  CSubNet();
  /// Frees the own lists; the net's destructor then leaves the memberships
  /// and deletes the elements only when the sub-net owns them.
  ~CSubNet() override;

  /// Makes the sub-net list exactly \p neurons (in that order), rebuilds its
  /// layers from their stored layer indices and, when that succeeds, lists
  /// their shared weights, the links among them and those links' shared
  /// weights. Returns whether the layers could be restored (false for an
  /// empty list or an unassigned or invalid layer index).
  bool SetNeurons(const std::vector<CNeuron *> &neurons);
  /// Appends the neurons of \p neurons not yet listed; when any was added,
  /// rebuilds the layers and, when that succeeds, lists the links between
  /// the added neurons and the members (both directions) and their shared
  /// weights.
  void AddNeurons(const std::vector<CNeuron *> &neurons) override;

  /// Rebuilds the layers from the stored layer indices (the arguments are
  /// not used). Returns 0 when that succeeded, else NSF_SUBNET_NOT_RESTORED.
  NetStructureFlags AnalyseStructure(CGraphObjList *collected, bool leaveOutUnlinked) override;
  /// Takes a listed neuron (leaving its membership), group or link out of
  /// the sub-net's lists without deleting it; then resets a valid structure.
  /// Nothing (and no reset) for an element the sub-net does not list.
  void RemoveElement(CGraphObj *element) override;
  /// RemoveElement for every batch-marked element, in one pass per list
  /// (one reset at most).
  void RemoveBatchMarked() override;
  /// When the structure is valid: marks it invalid, clears the flags,
  /// empties the layer lists (the own input and output lists too) and the
  /// WebLink lists, drops the compiled think plan, sets the errors to -1.0
  /// and drops the layer properties. The arguments are not used: the active
  /// lesson, the layer indices and the randomisation request stay.
  void ResetStructure(bool randomizeRequest, bool clearIndices) override;

  /// The sub-net's own input and output lists.
  CNeuronLayer &GetInputLayer() override { return m_ownInputs; }
  CNeuronLayer &GetOutputLayer() override { return m_ownOutputs; }
  /// Leaves the sub-net without a randomisation request, whatever is asked.
  void SetRandomizeRequest(bool request) override;
  CRelation *GetRelation() const override { return m_relation; }
  /// Sets the relation the sub-net belongs to (the relation that embeds it).
  void SetRelation(CRelation *relation) { m_relation = relation; }
  bool IsSubNet() const override { return true; }
  /// The net's classification; then a member of the own output list that is
  /// not passive is marked passive (its teaching is the relation's target).
  void ClassifyNeuron(CNeuron *neuron) override;
  /// Fills the own input list: every member without an input link from a
  /// member, except isolated hidden neurons.
  void BuildInputList() override;
  /// Fills the own output list: every member not in the own input list that
  /// has no input links at all or no output link to a member.
  void BuildOutputList() override;
  /// Whether one of \p neuron's input links comes from a member.
  bool HasInputLinks(const CNeuron *neuron) const override;
  /// Whether one of \p neuron's output links leads to a member.
  bool HasOutputLinks(const CNeuron *neuron) const override;

  /// Whether \p neuron belongs to the sub-net.
  bool IsMember(const CNeuron *neuron) const;

private:
  CNeuronLayer m_ownInputs;
  CNeuronLayer m_ownOutputs;
  CRelation *m_relation = nullptr;
};
