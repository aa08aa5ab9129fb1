//===- SharedWeight.cpp - One value used by several elements --------------===//

#include "core/SharedWeight.h"

#include "core/BatchMarks.h"

#include "platform/Archive.h"

#include <algorithm>

KV_IMPLEMENT_SERIAL(CSharedWeight, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

namespace {
/// First file version whose shared-weight record starts with the base part.
constexpr int32_t kBasePartVersion = 21;
/// First file version that holds shared weights.
constexpr int32_t kFirstSharedWeightVersion = 19;
} // namespace

CSharedWeight::CSharedWeight() = default;

CSharedWeight::CSharedWeight(const CSharedWeight &other)
    : CGraphObj(other), m_id(other.m_id), m_sharedValue(other.m_sharedValue) {}

CSharedWeight::~CSharedWeight() = default;

void CSharedWeight::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    CGraphObj::Serialize(ar);
    ar << int32_t(m_id) << m_sharedValue;
    return;
  }

  // Look at the schema without taking it: the base part takes it and makes it
  // the process-wide file version.
  unsigned schema = ar.GetObjectSchema();
  ar.SetObjectSchema(schema);
  int32_t version = static_cast<int32_t>(schema) >= 0
                        ? static_cast<int32_t>(schema)
                        : GetFileVersion();

  if (version >= kBasePartVersion) {
    CGraphObj::Serialize(ar);
  } else {
    // No base part: take the schema here, as the base part would have.
    ar.GetObjectSchema();
    if (static_cast<int32_t>(schema) >= 0)
      SetFileVersion(version);
  }

  if (version == kNoFileVersion ||
      (version >= 1 && version < kFirstSharedWeightVersion))
    return;
  ar >> m_id >> m_sharedValue;
}

void CSharedWeight::AddSharer(CGraphObj *element) {
  if (!element)
    return;
  CSharedWeight *previous = element->GetSharedWeight();
  if (previous && previous != this)
    previous->RemoveSharer(element);
  if (std::find(m_sharers.begin(), m_sharers.end(), element) == m_sharers.end())
    m_sharers.push_back(element);
  element->BindSharedWeight(this, m_id);
}

void CSharedWeight::RemoveSharer(CGraphObj *element) {
  auto it = std::find(m_sharers.begin(), m_sharers.end(), element);
  if (it != m_sharers.end())
    m_sharers.erase(it);
}

size_t CSharedWeight::TakeOutMarkedSharers(CHugePageVector<std::pair<size_t, CGraphObj *>> &taken) {
  return TakeOutMarkedEntries(m_sharers, taken);
}

void CSharedWeight::PutBackSharers(const std::pair<size_t, CGraphObj *> *first,
                                   const std::pair<size_t, CGraphObj *> *last) {
  MergeAtPositions(m_sharers, first, last);
}
