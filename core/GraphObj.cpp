//===- GraphObj.cpp - The common base of every net element ----------------===//

#include "core/GraphObj.h"

#include "core/DoublePoint.h"
#include "core/FlagSet32.h"
#include "core/LinkWatch.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"

#include <atomic>

// Implements the base record of net elements, the process-wide file version that record reading
// depends on, and neutral defaults for the virtual element operations. Loading an element first
// publishes its class schema as the file version, then uses that version to decide which fields
// follow. Sharing state is a pointer plus an ID; the functions here change the pointer through one
// binding function, while loading sets the ID alone. The two small value classes at the end store
// fixed records that do not depend on the file version.
KV_IMPLEMENT_SERIAL(CGraphObj, CObject, VERSIONABLE_SCHEMA | kCurrentFileVersion)
KV_IMPLEMENT_SERIAL(CFlagSet32, CObject, 1)
KV_IMPLEMENT_SERIAL(CDoublePoint, CObject, 1)

namespace {
/// The schema of the element record read last (kNoFileVersion before any).
std::atomic<int32_t> g_fileVersion{kNoFileVersion};

/// First file version whose base record carries the shared-weight ID.
constexpr int32_t kSharedWeightIDVersion = 19;
} // namespace

// Relaxed order is enough for the number itself, but it publishes no other data: a thread that
// sees a new version may not conclude that the element read with it is complete.
int32_t GetFileVersion() { return g_fileVersion.load(std::memory_order_relaxed); }

void SetFileVersion(int32_t version) { g_fileVersion.store(version, std::memory_order_relaxed); }

//===----------------------------------------------------------------------===//
// CGraphObj
//===----------------------------------------------------------------------===//

CGraphObj::CGraphObj(const CGraphObj &source)
    : CObject(source), m_sharedWeightID(source.m_sharedWeightID), m_locked(source.m_locked) {}

CGraphObj::~CGraphObj() = default;

void CGraphObj::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << uint8_t(m_locked ? 1 : 0) << int32_t(m_sharedWeightID);
    return;
  }
  // The schema is handed over once per object; (unsigned)-1 means none.
  unsigned schema = ar.GetObjectSchema();
  // The value -1 fails this test, so a record without a schema is read under the version already
  // in force.
  if (static_cast<int32_t>(schema) >= 0)
    SetFileVersion(static_cast<int32_t>(schema));
  uint8_t locked = 0;
  ar >> locked;
  // Any non-zero byte counts, so a stored 2 loads as locked and is saved again as 1.
  m_locked = locked != 0;
  // Under version 18 the record ends after the lock byte; under 19 the four ID bytes follow.
  // Reading them for an older file would swallow the start of the next field. The ID is stored
  // without binding a shared weight.
  if (GetFileVersion() >= kSharedWeightIDVersion) {
    int32_t sharedWeightID = 0;
    ar >> sharedWeightID;
    m_sharedWeightID = sharedWeightID;
  }
}

// The sharer is removed while the pointer is still set, since the binding call then clears it. An
// ID without a binding, as copying or loading leaves it, is cleared too.
void CGraphObj::UnshareValue() {
  if (m_sharedWeight)
    m_sharedWeight->RemoveSharer(this);
  BindSharedWeight(nullptr, 0);
}

void CGraphObj::BindSharedWeight(CSharedWeight *shared, int32_t id) {
  // The comparison must come before the assignment, or no change would be seen. A new ID with the
  // same pointer notifies nobody.
  if (shared != m_sharedWeight)
    NoteLinkChanged();
  m_sharedWeight = shared;
  m_sharedWeightID = id;
}

void CGraphObj::SetPosition(CPoint) {}

CPoint CGraphObj::GetPosition() const { return CPoint(); }

bool CGraphObj::MoveBy(CSize) { return true; }

bool CGraphObj::ToggleSelected() {
  m_selected = !m_selected;
  return m_selected;
}

void CGraphObj::Draw(IDrawContext &, bool, bool) {}

void CGraphObj::GetDeviceRect(CRect &, const IDrawContext &) const {}

void CGraphObj::GetAreaRegion(std::vector<CPoint> &, const IDrawContext &) const {}

void CGraphObj::GetRect(CRect &) const {}

bool CGraphObj::IsInRect(const CRect &) const { return false; }

bool CGraphObj::HitTest(CPoint, const IDrawContext &) const { return false; }

bool CGraphObj::IsVisible() const { return true; }

// The call is virtual, so a class that overrides only IsVisible gets its own answer here.
bool CGraphObj::UpdateVisibility() { return IsVisible(); }

bool CGraphObj::IsCollapsed() const { return true; }

int32_t CGraphObj::GetID() const { return 0; }

void CGraphObj::SetOwnerGroup(CGroup *) {}

int32_t CGraphObj::GetOwnerGroupID() const { return 0; }

CGroup *CGraphObj::GetOwnerGroup() const { return nullptr; }

void CGraphObj::RemoveMember(CGraphObj *) {}

CGroup *CGraphObj::FindCollapsedGroup() { return nullptr; }

CGroup *CGraphObj::GetCollapsedGroup() const { return nullptr; }

CPoint CGraphObj::GetInputAnchor() const { return CPoint(); }

CPoint CGraphObj::GetOutputAnchor() const { return CPoint(); }

void CGraphObj::UpdateLinkGeometry() {}

bool CGraphObj::MoveContentsBy(CSize) { return true; }

void CGraphObj::CollectElements(CGraphObjList &) {}

void CGraphObj::CollectSubGroups(CGraphObjList &) {}

size_t CGraphObj::GetMemberCount() const { return 0; }

void CGraphObj::CollectMembers(CGraphObjList &) {}

std::string CGraphObj::GetName() const { return std::string(); }

std::string CGraphObj::GetDescription() const { return std::string(); }

double CGraphObj::GetValue() const { return 0.0; }

void CGraphObj::SetValue(double) {}

//===----------------------------------------------------------------------===//
// CFlagSet32, CDoublePoint
//===----------------------------------------------------------------------===//

CFlagSet32::~CFlagSet32() = default;

void CFlagSet32::Serialize(CArchive &ar) {
  if (ar.IsStoring())
    ar << uint32_t(m_flags);
  else
    ar >> m_flags;
}

CDoublePoint::~CDoublePoint() = default;

void CDoublePoint::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << int32_t(kRecordVersion) << m_x << m_y;
    return;
  }
  // The version selects nothing, but it must be read to bring the archive to the first coordinate.
  int32_t version = 0;
  ar >> version; // every version holds the same two doubles
  ar >> m_x >> m_y;
}
