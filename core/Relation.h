//===- Relation.h - A pre-training relation between two groups ---*- C++ -*-===//
//
// A CRelation ties a source group to a target group of the same net so that
// the part of the net between them can be pre-trained on its own. It is kept
// with its source group (the group owns it) and registered in its target
// group's incoming relations. This header holds the relation as an element:
// its kind, its two group references, its texts, its noise settings and its
// archive record.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/RandomizeDefinition.h"
#include "core/TeachInfo.h"

#include <cstdint>
#include <string>

class CArchive;
class CGroup;

/// The teach record of a relation: the noise added to the sub-net's inputs
/// while teaching a noisy kind, and its two probabilities.
class CRelationTeachInfo : public CTeachInfo {
  KV_DECLARE_SERIAL(CRelationTeachInfo)

public:
  /// Noise RM_GAUSS with range 0.1 and centre 0.0; both probabilities 1.0.
  CRelationTeachInfo();
  CRelationTeachInfo(const CRelationTeachInfo &) = default;
  CRelationTeachInfo &operator=(const CRelationTeachInfo &) = default;
  ~CRelationTeachInfo() override;

  /// Writes or reads the record: the noise settings (method byte, range,
  /// centre), the pattern probability and the input probability (doubles).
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
};

/// A relation from a source group to a target group (see the file comment).
class CRelation : public CGraphObj {
  KV_DECLARE_SERIAL(CRelation)

public:
  /// Type 0, no groups, empty name and comment, default teach record, not
  /// registered.
  CRelation();
  /// A copy of the other's lock flag and shared-weight ID, type, both group
  /// references and IDs, name, comment and teach record; not registered.
  CRelation(const CRelation &other);
  CRelation &operator=(const CRelation &) = delete;
  ~CRelation() override;

  /// The relation's name.
  std::string GetName() const override { return m_name; }

  /// Whether type, source and target group IDs, name, comment, noise
  /// settings and probabilities agree with \p other.
  bool IsEqual(const CRelation &other) const;

  /// Writes the newest record or reads the record of the current file
  /// version: the base part, type byte, int32 source and target group IDs,
  /// name, comment (file version 17 on), then the teach record (18 on; a
  /// version-17 relation keeps the defaults). The group references and the
  /// registered mark are not stored. Throws CArchiveException: endOfFile for
  /// a short record, badSchema for a file version below 17 (other than none
  /// known) or above 23.
  void Serialize(CArchive &ar) override;

  /// The relation kind: 0 "AUTOENC. 1:1", 1 "NOISY AUTOENC 1:1", 2 "LESSON
  /// OUTPUTS TRAINING", 3 "NOISY LESSON OUTPUTS TRAINING" (other values are
  /// kept as read).
  int32_t m_type = 0;
  /// The group that holds the relation (not owned); null while unresolved.
  CGroup *m_sourceGroup = nullptr;
  int32_t m_sourceGroupID = 0;
  /// The group the relation leads to (not owned); null while unresolved or
  /// after that group was deleted.
  CGroup *m_targetGroup = nullptr;
  int32_t m_targetGroupID = 0;
  /// "Relation Name:" and "Relation Comment:".
  std::string m_name;
  std::string m_comment;
  /// Noise settings of the noisy kinds.
  CRelationTeachInfo m_teachInfo;
  /// The relation stands in its target group's incoming relations.
  bool m_registered = false;
};
