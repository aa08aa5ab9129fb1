//===- Relation.h - A pre-training relation between two groups ---*- C++ -*-===//
//
// A CRelation ties a source group to a target group of the same net so that
// the part of the net between them can be pre-trained on its own. It is kept
// with its source group (the group owns it) and registered in its target
// group's incoming relations.
//
// The relation owns a sub-net that lists the neurons on the paths from the
// source group to the target group. The feasibility check validates the
// relation and rebuilds that sub-net; the net's structure analysis runs it
// for every relation in use, so the sub-net follows every edit of the net.
// The two prepare operations build the sub-net's training lessons from the
// document's lessons, and AddNoise perturbs the sub-net's inputs for the
// noisy kinds.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/RandomizeDefinition.h"
#include "core/SubNet.h"
#include "core/TeachInfo.h"
#include "lessons/Lesson.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CArchive;
class CGroup;
class CNeuron;
class CNeuronNet;

/// The kinds of relation (the value of CRelation::m_type).
enum ERelationType : int32_t {
  /// The target group learns the sub-net's own input values.
  REL_AUTOENCODER = 0,
  /// As REL_AUTOENCODER, with noise on the sub-net's inputs.
  REL_NOISY_AUTOENCODER = 1,
  /// The target group learns the outputs of the document's lesson.
  REL_LESSON_OUTPUTS = 2,
  /// As REL_LESSON_OUTPUTS, with noise on the sub-net's inputs.
  REL_NOISY_LESSON_OUTPUTS = 3,
};

/// The teach record of a relation: the noise added to the sub-net's inputs
/// while teaching a noisy kind, its two probabilities, and the two lessons
/// prepared for the sub-net (not stored).
class CRelationTeachInfo : public CTeachInfo {
  KV_DECLARE_SERIAL(CRelationTeachInfo)

public:
  /// Noise RM_GAUSS with range 0.1 and centre 0.0; both probabilities 1.0;
  /// both lessons empty.
  CRelationTeachInfo();
  /// Copies the noise settings and both probabilities; the lessons of the
  /// copy start empty.
  CRelationTeachInfo(const CRelationTeachInfo &other);
  CRelationTeachInfo &operator=(const CRelationTeachInfo &) = delete;
  ~CRelationTeachInfo() override;

  /// Takes the noise settings and both probabilities of \p other; the
  /// lessons stay as they are.
  void CopySettings(const CRelationTeachInfo &other);

  /// Writes or reads the record: the noise settings (method byte, range,
  /// centre), the pattern probability and the input probability (doubles).
  /// The lessons are not stored.
  /// Throws CArchiveException(endOfFile) for a short record.
  void Serialize(CArchive &ar) override;

  /// Whether the noise settings and both probabilities agree (by value).
  bool IsEqual(const CRelationTeachInfo &other) const;

  /// Distribution of the noise ("Range (+/-):", "Center:").
  CRandomizeDefinition m_noise;
  /// "Probability of randomizing a pattern".
  double m_patternProbability = 1.0;
  /// "Probability of randomizing a specific input".
  double m_inputProbability = 1.0;
  /// The sub-net's lesson built from the document's training lesson.
  CLesson m_trainingLesson;
  /// The sub-net's lesson built from the document's net-error lesson.
  CLesson m_netErrorLesson;
};

/// What the "Randomization technique" dialog edits: it receives the present
/// values and returns true (with the edited values) on OK, false on Cancel.
using RelationRandomizationDialog =
    std::function<bool(CRandomizeDefinition &noise, double &patternProbability,
                       double &inputProbability)>;

/// A relation's reference to its source or its target group. The group keeps
/// track of every reference to it and clears them when it is destroyed, so a
/// relation never holds the address of a group that is gone, whoever owns the
/// relation (a group of the net, a copy kept by an undo command, a net held
/// by a command). A relation stands in a group's incoming relations only
/// while its target reference names that group: moving the target reference
/// elsewhere takes it out of the former target's list.
class CRelationGroupRef {
public:
  explicit CRelationGroupRef(CRelation &owner) : m_owner(owner) {}
  ~CRelationGroupRef() { Reset(nullptr); }
  CRelationGroupRef(const CRelationGroupRef &) = delete;

  CRelationGroupRef &operator=(CGroup *group) {
    Reset(group);
    return *this;
  }
  CRelationGroupRef &operator=(const CRelationGroupRef &other) {
    Reset(other.m_group);
    return *this;
  }
  operator CGroup *() const { return m_group; }
  CGroup *operator->() const { return m_group; }
  CGroup *Get() const { return m_group; }

private:
  friend class CGroup;
  /// Refers to \p group instead (see the class comment).
  void Reset(CGroup *group);
  /// Called by the group when it is destroyed: forgets it without telling it.
  void GroupGone();
  /// Whether this is its relation's target reference.
  bool IsTarget() const;

  CRelation &m_owner;
  CGroup *m_group = nullptr;
};

/// A relation from a source group to a target group (see the file comment).
class CRelation : public CGraphObj {
  KV_DECLARE_SERIAL(CRelation)

public:
  /// The display names of the four kinds, indexed by type.
  static const char *const kTypeNames[4];

  /// Type 0, no groups, empty name and comment, default teach record, an
  /// empty sub-net bound to this relation, empty neuron arrays, not
  /// registered.
  CRelation();
  /// A copy of the other's lock flag and shared-weight ID, type, both group
  /// references and IDs, name, comment, noise settings and probabilities;
  /// sub-net, neuron arrays and lessons start empty; not registered.
  CRelation(const CRelation &other);
  CRelation &operator=(const CRelation &) = delete;
  /// Takes the relation out of its target group's incoming relations and
  /// lets go of both groups; the sub-net leaves its neurons' memberships.
  ~CRelation() override;

  /// The relation's name.
  std::string GetName() const override { return m_name; }

  /// The name (or "<Rel.>" when it is empty), then " (" source group name
  /// " -> " target group name ")", with "?" for a missing group.
  std::string GetDisplayText() const;

  /// The display name of \p type; "?" for a value outside 0..3.
  static std::string GetTypeName(int32_t type);

  /// Whether the relation is in use: it stands in its target group's
  /// incoming relations (the registered mark). The net's structure analysis
  /// checks every relation in use.
  bool IsInUse() const { return m_registered; }

  /// Whether type, source and target group IDs, name, comment, noise
  /// settings and probabilities agree with \p other.
  bool IsEqual(const CRelation &other) const;

  /// Writes the newest record or reads the record of the current file
  /// version: the base part, type byte, int32 source and target group IDs,
  /// name, comment (file version 17 on), then the teach record (18 on; a
  /// version-17 relation keeps the defaults). The group references, the
  /// sub-net, the neuron arrays, the lessons and the registered mark are not
  /// stored. Throws CArchiveException: endOfFile for a short record,
  /// badSchema for a file version below 17 (other than none known) or above
  /// 23.
  void Serialize(CArchive &ar) override;

  //===--------------------------------------------------------------------===//
  // Feasibility and the sub-net
  //===--------------------------------------------------------------------===//

  /// Validates the relation in \p net (analysing the net first when its
  /// structure is not valid), fills the source and target neuron arrays in
  /// grid order and rebuilds the sub-net from the neurons that connect the
  /// two groups. \p warnings tells whether the relation is feasible with
  /// warnings; \p report receives the full text, for example "Relation <R> of
  /// type <AUTOENC. 1:1>from <A> to <B> is feasible.". Returns whether the
  /// relation is feasible. Never throws.
  bool CheckFeasibility(CNeuronNet &net, bool &warnings, std::string &report);

  /// Empties the sub-net (its neurons leave its membership) and both neuron
  /// arrays; the next feasibility check fills them again. Used when the
  /// relation's groups leave the net, so that the sub-net never keeps
  /// neurons the net no longer answers for.
  void ReleaseSubNet();

  /// The sub-net from the source group to the target group.
  CSubNet &GetSubNet() { return m_subNet; }
  /// The members of the source and of the target group in grid order, as
  /// the last feasibility check found them.
  const std::vector<CNeuron *> &GetSourceNeurons() const { return m_sourceNeurons; }
  const std::vector<CNeuron *> &GetTargetNeurons() const { return m_targetNeurons; }

  //===--------------------------------------------------------------------===//
  // Pre-training
  //===--------------------------------------------------------------------===//

  /// Builds \p target for the auto-encoder kinds: for each pattern of
  /// \p source, applied to \p net (which thinks one step when the sub-net's
  /// inputs depend on it), the sub-net's input values become the target
  /// pattern's inputs and outputs. \p source's inputs are bound to \p net;
  /// \p target takes the sub-net's input and output names. Returns false with
  /// \p message set ("Lesson inputs not synchronized with net inputs", "Tail
  /// count of sub net does not match sub net's destination group count",
  /// "Unable to copy inputs of temporary lesson to its outputs.") or, when
  /// \p target cannot take the sub-net's names, with \p message unchanged.
  bool PrepareAutoEncoderLesson(CNeuronNet &net, CLesson &source, CLesson &target,
                                std::string &message);
  /// Builds \p target for the lesson-output kinds: inputs as
  /// PrepareAutoEncoderLesson, outputs the first (sub-net output count)
  /// outputs of each \p source pattern. \p source's outputs are bound to the
  /// sub-net and its inputs to \p net. Returns false with \p message set
  /// ("Lesson not synchronized with net", "Tail count of sub net does not
  /// match number o outputs of active lesson") or, when \p target cannot
  /// take the sub-net's names, with \p message unchanged.
  bool PrepareLessonOutputsLesson(CNeuronNet &net, CLesson &source, CLesson &target,
                                  std::string &message);

  /// Adds noise to the activations of the sub-net's inputs, as the noise
  /// settings and the two probabilities say (called by the teachers of the
  /// noisy kinds after applying a pattern). Draws no random number when the
  /// pattern probability is 0 or below.
  void AddNoise();

  /// For the noisy kinds, shows \p dialog with the noise settings and both
  /// probabilities and stores the values back when it returns true; does
  /// nothing for the other kinds or without a dialog.
  void EditRandomization(const RelationRandomizationDialog &dialog);

  //===--------------------------------------------------------------------===//
  // Fields
  //===--------------------------------------------------------------------===//

  /// The relation kind (ERelationType; other values are kept as read and
  /// checked like an auto-encoder).
  int32_t m_type = REL_AUTOENCODER;
  /// The group that holds the relation (not owned); null while unresolved or
  /// after that group was destroyed.
  CRelationGroupRef m_sourceGroup{*this};
  int32_t m_sourceGroupID = 0;
  /// The group the relation leads to (not owned); null while unresolved or
  /// after that group was destroyed.
  CRelationGroupRef m_targetGroup{*this};
  int32_t m_targetGroupID = 0;
  /// "Relation Name:" and "Relation Comment:".
  std::string m_name;
  std::string m_comment;
  /// Noise settings of the noisy kinds and the prepared lessons.
  CRelationTeachInfo m_teachInfo;
  /// The relation stands in its target group's incoming relations.
  bool m_registered = false;

private:
  /// Whether the full net has to think before the sub-net's inputs hold
  /// their values for a pattern.
  bool NetMustThink() const;
  /// Gives \p target one pattern per \p source pattern, whose inputs are the
  /// sub-net's inputs after \p source's pattern is applied to \p net (and
  /// \p net thought, when it must), and hands each to
  /// \p outputs(index, target pattern), which sets its outputs and may fail
  /// it. \returns false at the first failure.
  template <class OutputsFn>
  bool FillFromNet(CNeuronNet &net, CLesson &source, CLesson &target, OutputsFn &&outputs);

  /// The neurons from the source group to the target group (not owning).
  CSubNet m_subNet;
  std::vector<CNeuron *> m_sourceNeurons;
  std::vector<CNeuron *> m_targetNeurons;
};
