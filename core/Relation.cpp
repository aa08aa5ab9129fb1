//===- Relation.cpp - A pre-training relation between two groups ----------===//

#include "core/Relation.h"

#include "platform/Archive.h"

#include <utility>

KV_IMPLEMENT_SERIAL(CRelationTeachInfo, CTeachInfo, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRelation, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

namespace {
// File versions of the relation record.
constexpr int32_t kFirstRelationVersion = 17;  // relations exist
constexpr int32_t kFirstTeachInfoVersion = 18; // noise settings stored

// Defaults of the noise settings.
constexpr double kDefaultNoiseRange = 0.1;
constexpr double kDefaultNoiseCentre = 0.0;
} // namespace

//===----------------------------------------------------------------------===//
// CRelationTeachInfo
//===----------------------------------------------------------------------===//

CRelationTeachInfo::CRelationTeachInfo()
    : m_noise(RM_GAUSS, kDefaultNoiseRange, kDefaultNoiseCentre) {}

CRelationTeachInfo::~CRelationTeachInfo() = default;

void CRelationTeachInfo::Serialize(CArchive &ar) {
  m_noise.Serialize(ar);
  if (ar.IsStoring())
    ar << m_patternProbability << m_inputProbability;
  else
    ar >> m_patternProbability >> m_inputProbability;
}

bool CRelationTeachInfo::IsEqual(const CRelationTeachInfo &other) const {
  return m_noise.m_method == other.m_noise.m_method && m_noise.m_range == other.m_noise.m_range &&
         m_noise.m_offset == other.m_noise.m_offset &&
         m_patternProbability == other.m_patternProbability &&
         m_inputProbability == other.m_inputProbability;
}

//===----------------------------------------------------------------------===//
// CRelation
//===----------------------------------------------------------------------===//

CRelation::CRelation() = default;

CRelation::CRelation(const CRelation &other)
    : CGraphObj(other), m_type(other.m_type), m_sourceGroup(other.m_sourceGroup),
      m_sourceGroupID(other.m_sourceGroupID), m_targetGroup(other.m_targetGroup),
      m_targetGroupID(other.m_targetGroupID), m_name(other.m_name), m_comment(other.m_comment),
      m_teachInfo(other.m_teachInfo) {}

CRelation::~CRelation() = default;

bool CRelation::IsEqual(const CRelation &other) const {
  return m_type == other.m_type && m_sourceGroupID == other.m_sourceGroupID &&
         m_targetGroupID == other.m_targetGroupID && m_name == other.m_name &&
         m_comment == other.m_comment && m_teachInfo.IsEqual(other.m_teachInfo);
}

void CRelation::Serialize(CArchive &ar) {
  CGraphObj::Serialize(ar);
  if (ar.IsStoring()) {
    ar << uint8_t(m_type) << int32_t(m_sourceGroupID) << int32_t(m_targetGroupID) << m_name
       << m_comment;
    m_teachInfo.Serialize(ar);
    return;
  }
  const int32_t version = GetFileVersion();
  if ((version != kNoFileVersion && version < kFirstRelationVersion) ||
      version > kCurrentFileVersion)
    throw CArchiveException(CArchiveException::badSchema,
                            "relation record of file version " + std::to_string(version));
  uint8_t type = 0;
  int32_t sourceGroupID = 0;
  int32_t targetGroupID = 0;
  std::string name;
  std::string comment;
  ar >> type >> sourceGroupID >> targetGroupID >> name >> comment;
  CRelationTeachInfo teachInfo;
  if (version == kNoFileVersion || version >= kFirstTeachInfoVersion)
    teachInfo.Serialize(ar);
  m_type = type;
  m_sourceGroupID = sourceGroupID;
  m_targetGroupID = targetGroupID;
  m_name = std::move(name);
  m_comment = std::move(comment);
  m_teachInfo = teachInfo;
}
