//===- Group.cpp - A named unit of net elements on the canvas -------------===//

#include "core/Group.h"

#include "core/BatchMarks.h"
#include "core/Constants.h"
#include "core/Neuron.h"
#include "core/Relation.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

// Gathers net elements into nested boxes that can be collapsed, and keeps the relations and proxy
// ports belonging to such a box. Visibility is worked out from a group down to its members and
// ports, because a member group asks its owners which visible box hides it. Relations are owned at
// their source and listed without ownership at their target, so registering and deleting must keep
// both ends in step. Ports name their targets by ID and are bound later against the member list.
KV_IMPLEMENT_SERIAL(CGroup, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

SFont g_groupNameFont{CGroup::kDefaultSize / 3, false, std::string()};
uint16_t g_groupNameFontSize = CGroup::kDefaultSize;

void CreateGroupNameFont(uint16_t size) {
  g_groupNameFont = SFont{size / 3, false, std::string()};
  g_groupNameFontSize = size;
}

namespace {
// File versions of the group record.
constexpr int32_t kFirstGroupVersion = 16;    // groups exist
constexpr int32_t kFirstRelationVersion = 17; // relations stored
constexpr int32_t kFirstPortVersion = 21;     // proxy ports stored

// Drawing tools.
constexpr SColor kGrey = RGB(200, 200, 200);
constexpr SColor kLightGrey = RGB(230, 230, 230);
constexpr SColor kExtraGreen = RGB(150, 255, 150);
constexpr SColor kOutlineGreen = RGB(0, 128, 0);
constexpr SColor kRed = RGB(255, 0, 0);

uint8_t FlagByte(bool flag) { return flag ? 1 : 0; }

/// Whether two references to a group (pointer and ID) name the same group:
/// by pointer when both are bound, else by ID.
bool SameGroup(const CGroup *a, int32_t aID, const CGroup *b, int32_t bID) {
  if (a && b)
    return a == b;
  return aID == bID;
}

/// \p list with \p element taken out (every occurrence); whether it was in it.
template <class List, class Element> bool EraseFrom(List &list, const Element *element) {
  return std::erase(list, element) != 0;
}
} // namespace

//===----------------------------------------------------------------------===//
// Construction, copy, comparison
//===----------------------------------------------------------------------===//

CGroup::CGroup() : m_name(g_defaultGroupName) {}

CGroup::CGroup(const CGroup &other) : CGraphObj(other) { CopyFrom(other); }

CGroup::~CGroup() {
  DeleteRelations();
  // A relation never reads a group that is gone, whoever holds it.
  m_incomingRelations.clear();
  // The list is emptied before the walk, so a ForgetReference call made in the course of it finds
  // nothing to erase and cannot invalidate the iteration.
  for (CRelationGroupRef *reference : std::exchange(m_references, {}))
    reference->GroupGone();
  DeleteProxyPorts();
  if (m_ownerGroup)
    m_ownerGroup->RemoveMember(this);
  m_ownerGroup = nullptr;
  // A group filled by CopyFrom shares its member pointers with the original, whose members must
  // not be detached when the copy goes.
  if (!m_releasesMembers)
    return;
  // The walk uses a local list because SetOwnerGroup(nullptr) on a member group calls RemoveMember
  // back on this group, which would erase from the list being walked. The owner is cleared before
  // UpdateVisibility so that the member no longer looks to this group.
  CGraphObjList members = std::move(m_members);
  m_members.clear();
  for (CGraphObj *member : members) {
    if (member->GetOwnerGroup() != this)
      continue;
    member->SetOwnerGroup(nullptr);
    member->UpdateVisibility();
  }
}

void CGroup::CopyFrom(const CGroup &other) {
  if (&other == this)
    return;
  // The ID has to be set before CopyRelations, since AddRelation stamps m_id into each copy as its
  // source ID.
  m_id = other.m_id;
  m_name = other.m_name;
  m_position = other.m_position;
  m_size = other.m_size;
  m_showName = other.m_showName;
  m_visible = other.m_visible;
  m_collapsed = other.m_collapsed;
  m_ownerGroupID = other.m_ownerGroupID;
  m_members = other.m_members;
  CopyRelations(other);
  CopyPortsFrom(other);
  // CopyPortsFrom has restarted the numbering from the copied ports alone. If the other group had
  // given out ID 5 and its highest remaining port is 2, the maximum keeps 5, and the next
  // unnumbered port gets 6 instead of reusing an ID.
  m_lastPortID = std::max(m_lastPortID, other.m_lastPortID);
  m_releasesMembers = false;
}

bool CGroup::IsEqual(const CGroup &other) const {
  if (m_id != other.m_id || m_name != other.m_name || m_position != other.m_position ||
      m_size != other.m_size || m_showName != other.m_showName ||
      m_collapsed != other.m_collapsed || m_relations.size() != other.m_relations.size() ||
      m_proxyPorts.size() != other.m_proxyPorts.size())
    return false;
  for (size_t i = 0; i < m_relations.size(); ++i) {
    if (!m_relations[i]->IsEqual(*other.m_relations[i]))
      return false;
  }
  for (size_t i = 0; i < m_proxyPorts.size(); ++i) {
    if (!m_proxyPorts[i]->IsEqual(*other.m_proxyPorts[i]))
      return false;
  }
  return true;
}

void CGroup::SetID(int32_t id, bool keepName) {
  m_id = id;
  if (keepName)
    return;
  const std::string number = std::to_string(id);
  if (m_name == g_defaultGroupName) {
    m_name = g_defaultGroupName.empty() ? number : std::string(g_defaultGroupName) + " " + number;
    return;
  }
  // From "Motor 7 left" and ID 9 this makes "Motor 9", dropping whatever followed the first blank.
  // A name without a blank needs its own case: npos + 1 wraps to 0, and the substring would lose
  // the whole text.
  size_t blank = m_name.find(' ');
  if (blank == std::string::npos)
    m_name += " " + number;
  else
    m_name = m_name.substr(0, blank + 1) + number;
}

//===----------------------------------------------------------------------===//
// Relations
//===----------------------------------------------------------------------===//

bool CGroup::AddRelation(CRelation *relation) {
  if (!relation)
    return false;
  for (const CRelation *own : m_relations) {
    if (own == relation || SameGroup(own->m_targetGroup, own->m_targetGroupID,
                                     relation->m_targetGroup, relation->m_targetGroupID))
      return false;
  }
  m_relations.push_back(relation);
  relation->m_sourceGroup = this;
  relation->m_sourceGroupID = m_id;
  return true;
}

bool CGroup::RemoveRelation(CRelation *relation) {
  return relation && EraseFrom(m_relations, relation);
}

bool CGroup::AddIncomingRelation(CRelation *relation) {
  if (!relation)
    return false;
  // Presence is tested first because a relation already listed would meet itself in the source
  // comparison below and be refused as a duplicate.
  bool present = std::find(m_incomingRelations.begin(), m_incomingRelations.end(), relation) !=
                 m_incomingRelations.end();
  if (!present) {
    for (const CRelation *incoming : m_incomingRelations) {
      if (SameGroup(incoming->m_sourceGroup, incoming->m_sourceGroupID, relation->m_sourceGroup,
                    relation->m_sourceGroupID))
        return false;
    }
    m_incomingRelations.push_back(relation);
  }
  relation->m_targetGroup = this;
  relation->m_targetGroupID = m_id;
  relation->m_registered = true;
  return true;
}

void CGroup::RemoveIncomingRelation(CRelation *relation) {
  if (relation && EraseFrom(m_incomingRelations, relation))
    relation->m_registered = false;
}

void CGroup::CopyRelations(const CGroup &other) {
  if (&other == this)
    return;
  DeleteRelations();
  for (const CRelation *relation : other.m_relations) {
    // The smart pointer keeps the copy until AddRelation accepts it, so a refused copy, or one
    // whose insertion throws, is deleted instead of leaked.
    auto copy = std::make_unique<CRelation>(*relation);
    if (AddRelation(copy.get()))
      copy.release();
  }
}

void CGroup::DeleteRelations() {
  while (!m_relations.empty()) {
    CRelation *relation = m_relations.back();
    // The relation leaves this list before anything else, and its target's list before the delete,
    // because both hold plain pointers that would otherwise dangle.
    m_relations.pop_back();
    if (relation->m_targetGroup)
      relation->m_targetGroup->RemoveIncomingRelation(relation);
    delete relation;
  }
}

void CGroup::RegisterRelationsAtTargets(const CGroupList &netGroups) {
  for (CRelation *relation : m_relations) {
    CGroup *target = relation->m_targetGroup;
    if (target && std::find(netGroups.begin(), netGroups.end(), target) != netGroups.end())
      target->AddIncomingRelation(relation);
  }
}

void CGroup::UnregisterRelationsAtTargets() {
  for (CRelation *relation : m_relations) {
    if (relation->m_targetGroup)
      relation->m_targetGroup->RemoveIncomingRelation(relation);
    // RemoveIncomingRelation clears the mark only for a relation it finds in the list, so this
    // line covers relations with no bound target or not listed there.
    relation->m_registered = false;
  }
}

void CGroup::TakeIncomingRelations() {
  for (CRelation *relation : m_incomingRelations) {
    relation->m_targetGroup = this;
    relation->m_targetGroupID = m_id;
    relation->m_registered = true;
  }
}

void CGroup::ClearIncomingMarks() {
  for (CRelation *relation : m_incomingRelations)
    relation->m_registered = false;
}

void CGroup::KeepReference(CRelationGroupRef *reference) { m_references.push_back(reference); }

void CGroup::ForgetReference(CRelationGroupRef *reference) {
  // The search runs from the back and erases one entry. A reverse iterator's base() points one
  // element further on, hence the std::next before the conversion.
  auto it = std::find(m_references.rbegin(), m_references.rend(), reference);
  if (it != m_references.rend())
    m_references.erase(std::next(it).base());
}

//===----------------------------------------------------------------------===//
// Proxy ports
//===----------------------------------------------------------------------===//

CProxyPort *CGroup::AddProxyPort(CProxyPort *port) {
  if (!port || m_proxyPorts.Contains(port))
    return port;
  // With m_lastPortID at 4, a port with ID 0 becomes 5, one with ID 9 raises the counter to 9, and
  // one with ID 3 leaves it alone. At INT32_MAX the counter stops instead of overflowing.
  if (port->m_portID == 0) {
    if (m_lastPortID < INT32_MAX)
      ++m_lastPortID;
    port->m_portID = m_lastPortID;
  } else if (port->m_portID > m_lastPortID) {
    m_lastPortID = port->m_portID;
  }
  port->m_ownerGroup = this;
  m_proxyPorts.push_back(port);
  return port;
}

void CGroup::CopyPortsFrom(const CGroup &other) {
  // The old ports go first, so the other group must not be this one, or there would be nothing
  // left to copy; the callers return early in that case.
  DeleteProxyPorts();
  for (const CProxyPort *port : other.m_proxyPorts)
    AddProxyPort(new CProxyPort(*port));
}

void CGroup::CopyProxyPorts(const CGroup &other, bool bind) {
  if (&other == this)
    return;
  CopyPortsFrom(other);
  m_lastPortID = std::max(m_lastPortID, other.m_lastPortID);
  if (!bind)
    return;
  for (CProxyPort *port : m_proxyPorts)
    ConnectProxyPort(port);
}

void CGroup::ConnectProxyPorts() {
  for (CProxyPort *port : m_proxyPorts)
    ConnectProxyPort(port);
}

void CGroup::ConnectProxyPort(CProxyPort *port) {
  if (!port)
    return;
  // Load does not fill m_members, so after reading a record the members have to be entered before
  // ConnectProxyPorts can bind anything. The ID selects the member and the cast then checks its
  // kind.
  for (CGraphObj *member : m_members) {
    if (member->GetID() != port->m_targetID)
      continue;
    if (port->m_isNested) {
      if (auto *group = dynamic_cast<CGroup *>(member))
        port->ConnectToNestedPort(group, port->m_portID);
    } else if (auto *neuron = dynamic_cast<CNeuron *>(member)) {
      port->ConnectToNeuron(neuron);
    }
  }
}

void CGroup::DisconnectProxyPorts() {
  for (CProxyPort *port : m_proxyPorts)
    port->Disconnect();
}

void CGroup::DeleteProxyPorts() {
  while (CProxyPort *port = m_proxyPorts.PopBack()) {
    port->ReleaseReferences();
    delete port;
  }
  // Numbering restarts once the group has no ports. DeleteProxyPort leaves the counter alone, so
  // ports added after it are numbered on from there.
  m_lastPortID = 0;
}

void CGroup::DeleteProxyPort(CProxyPort *port) {
  if (!port || !m_proxyPorts.Remove(port))
    return;
  port->ReleaseReferences();
  delete port;
}

int CGroup::ArrangeProxyPorts(bool outputSide) {
  CProxyPortList side;
  for (CProxyPort *port : m_proxyPorts) {
    if (port->m_isOutput == outputSide)
      side.push_back(port);
  }
  const size_t n = side.size();
  if (n == 0)
    return 0;
  const double y = outputSide ? 0.4 : -0.4;
  if (n == 1) {
    CDoublePoint place(0.0, y);
    side[0]->SetRelativePosition(place);
    return 1;
  }
  side.SortByName();
  // Dividing by n + 1 leaves a gap at both ends, so every place lies strictly between -0.5 and
  // 0.5: three ports get -0.25, 0 and 0.25. The sort acts on the local list, so the order of
  // m_proxyPorts is untouched.
  for (size_t k = 0; k < n; ++k) {
    CDoublePoint place(double(k + 1) / double(n + 1) - 0.5, y);
    side[k]->SetRelativePosition(place);
  }
  return int(n);
}

void CGroup::AdoptProxyPorts() {
  for (CProxyPort *port : m_proxyPorts)
    port->m_ownerGroup = this;
}

//===----------------------------------------------------------------------===//
// Collapse and visibility
//===----------------------------------------------------------------------===//

void CGroup::SetCollapsed(bool collapse, bool centre) {
  if (m_collapsed == collapse)
    return;
  m_collapsed = collapse;
  UpdateVisibility();
  if (!collapse)
    return;
  m_extraSelected = false;
  if (!centre || m_members.empty())
    return;
  CRect area;
  for (const CGraphObj *member : m_members) {
    CRect rect;
    member->GetRect(rect);
    rect.NormalizeRect();
    area.UnionRect(area, rect);
  }
  if (area.IsRectEmpty())
    return;
  m_position = CPoint((area.left + area.right) / 2, (area.top + area.bottom) / 2);
}

void CGroup::CollectVisibleMembers(CGraphObjList &list) {
  if (m_collapsed)
    return;
  for (CGraphObj *member : m_members) {
    if (member->IsVisible()) {
      list.push_back(member);
      continue;
    }
    // An expanded group is itself not visible, so its members are reached by descending from here.
    // A group that is collapsed but hidden adds nothing, since its own call returns at once.
    if (member->GetMemberCount() == 0)
      continue;
    if (auto *group = dynamic_cast<CGroup *>(member))
      group->CollectVisibleMembers(list);
  }
}

bool CGroup::UpdateVisibility() {
  // The group settles its own m_visible before its members update, since a member group's
  // FindCollapsedGroup asks its owner IsVisible. Updating members first would let them see the
  // former state.
  FindCollapsedGroup();
  m_visible = m_collapsed && !m_collapsedGroup;
  for (CGraphObj *member : m_members)
    member->UpdateVisibility();
  for (CProxyPort *port : m_proxyPorts)
    port->UpdateVisibility();
  return m_visible;
}

CGroup *CGroup::FindCollapsedGroup() {
  // Take A containing B containing C, with A and B collapsed. A is visible and B is not, so C
  // passes over B and gets A. The recursion also stores the answer in each owner it passes
  // through.
  if (!m_ownerGroup)
    m_collapsedGroup = nullptr;
  else if (m_ownerGroup->IsVisible())
    m_collapsedGroup = m_ownerGroup;
  else
    m_collapsedGroup = m_ownerGroup->FindCollapsedGroup();
  return m_collapsedGroup;
}

//===----------------------------------------------------------------------===//
// Geometry and drawing
//===----------------------------------------------------------------------===//

CRect CGroup::GetBoxRect() const {
  int half = m_size / 2;
  return CRect(m_position.x - half, m_position.y - half, m_position.x + half, m_position.y + half);
}

CRect CGroup::GetLabelRect() const {
  // At size 100 and top level, the name "G 7" has 3 characters and gives a width of 3 * 20 = 60.
  // The owner path counts too, so deep nesting widens the caption.
  int length = int(CountTextCharacters(GetDescription()) + CountTextCharacters(m_name));
  int width = length * (m_size / 5);
  int top = m_position.y - m_size / 4;
  return CRect(m_position.x - width / 2, top, m_position.x + width / 2, top + m_size / 3);
}

void CGroup::Draw(IDrawContext &dc, bool plain, bool hideCaptions) {
  if (m_size != g_groupNameFontSize)
    CreateGroupNameFont(m_size);

  // Plain drawing suppresses only the normal selection; m_extraSelected still turns the solid fill
  // green.
  const bool selected = m_selected && !plain;
  SColor background;
  SPen pen;
  SBrush brush;
  if (selected) {
    background = m_extraSelected ? kExtraGreen : kLightGrey;
    pen = SPen{EPenStyle::dot, 1, kRed};
    brush = SBrush::Hatched(EHatchStyle::bDiagonal, kRed);
  } else {
    background = kGrey;
    pen = SPen{EPenStyle::solid, 1, kOutlineGreen};
    brush = SBrush::Solid(m_extraSelected ? kExtraGreen : kGrey);
  }

  SColor oldBackground = dc.SetBkColor(background);
  EBkMode oldMode = dc.SetBkMode(EBkMode::opaque);
  SPen oldPen = dc.SelectPen(pen);
  SBrush oldBrush = dc.SelectBrush(brush);
  int half = m_size / 2;
  dc.RoundRect(GetBoxRect(), CSize(half, half));

  if (!hideCaptions && m_showName) {
    SFont oldFont = dc.SelectFont(g_groupNameFont);
    dc.SetBkColor(selected ? kRed : kLightGrey);
    dc.DrawText(GetDescription() + m_name, GetLabelRect(), DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    dc.SelectFont(oldFont);
  }

  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  dc.SetBkMode(oldMode);
  dc.SetBkColor(oldBackground);

  for (CProxyPort *port : m_proxyPorts)
    port->Draw(dc, plain, hideCaptions);
}

void CGroup::GetRect(CRect &result) const {
  CRect area = GetBoxRect();
  CRect label = GetLabelRect();
  area = CRect(std::min(area.left, label.left), std::min(area.top, label.top),
               std::max(area.right, label.right), std::max(area.bottom, label.bottom));
  for (const CProxyPort *port : m_proxyPorts) {
    CRect portArea;
    port->GetRect(portArea);
    area = CRect(std::min(area.left, portArea.left), std::min(area.top, portArea.top),
                 std::max(area.right, portArea.right), std::max(area.bottom, portArea.bottom));
  }
  area.InflateRect(1, 1);
  result = area;
}

void CGroup::GetDeviceRect(CRect &result, const IDrawContext &dc) const {
  CRect area;
  GetRect(area);
  result = dc.LPtoDP(area);
  result.NormalizeRect();
}

bool CGroup::IsInRect(const CRect &rect) const {
  CRect box = GetBoxRect();
  // Two opposite corners are enough for upright rectangles. PtInRect leaves out the right and
  // bottom edges, so a box ending exactly on one of them is not inside.
  return rect.PtInRect(box.TopLeft()) && rect.PtInRect(box.BottomRight());
}

bool CGroup::HitTest(CPoint point, const IDrawContext &) const {
  return GetBoxRect().PtInRect(point);
}

//===----------------------------------------------------------------------===//
// Element operations
//===----------------------------------------------------------------------===//

void CGroup::SetPosition(CPoint point) {
  m_position = point;
  AdoptProxyPorts();
}

bool CGroup::MoveBy(CSize offset) {
  int64_t x = int64_t(m_position.x) + offset.cx;
  int64_t y = int64_t(m_position.y) + offset.cy;
  if (x < 0 || x > kCanvasMax || y < 0 || y > kCanvasMax)
    return false;
  m_position = CPoint(int(x), int(y));
  AdoptProxyPorts();
  return true;
}

bool CGroup::MoveContentsBy(CSize offset) {
  const CSize back(-offset.cx, -offset.cy);
  for (size_t i = 0; i < m_members.size(); ++i) {
    CGraphObj *member = m_members[i];
    bool moved = member->MoveBy(offset);
    // MoveBy shifts a member's own place and MoveContentsBy what lies inside it, so a nested group
    // needs both. With members A, B, C and D, a refusal at C puts A and B back; D has not been
    // touched.
    if (moved && member->MoveContentsBy(offset))
      continue;
    // Roll back: the refusing member (its contents put themselves back), then
    // every member that had moved completely, with its contents.
    if (moved)
      member->MoveBy(back);
    for (size_t j = 0; j < i; ++j) {
      m_members[j]->MoveBy(back);
      m_members[j]->MoveContentsBy(back);
    }
    return false;
  }
  return true;
}

void CGroup::SetOwnerGroup(CGroup *group) {
  if (m_ownerGroup && m_ownerGroup != group)
    m_ownerGroup->RemoveMember(this);
  m_ownerGroup = group;
  m_ownerGroupID = group ? group->m_id : 0;
  if (!group)
    m_collapsedGroup = nullptr;
}

void CGroup::RemoveMember(CGraphObj *member) {
  if (!m_releasingMarked)
    EraseFrom(m_members, member);
}

size_t CGroup::ReleaseMarkedMembers(CHugePageVector<std::pair<size_t, CGraphObj *>> &taken) {
  // The output list may already hold entries from other groups, so only those from this index on
  // are detached here.
  const size_t first = taken.size();
  const size_t count = TakeOutMarkedEntries(m_members, taken);
  // A member group's SetOwnerGroup(nullptr) calls RemoveMember on this group, which would scan the
  // list for an entry already gone. The flag must be cleared again so that later removals work.
  m_releasingMarked = true;
  for (size_t i = first; i < taken.size(); ++i)
    taken[i].second->SetOwnerGroup(nullptr);
  m_releasingMarked = false;
  return count;
}

void CGroup::RejoinMembers(const std::pair<size_t, CGraphObj *> *first,
                           const std::pair<size_t, CGraphObj *> *last) {
  for (auto *entry = first; entry != last; ++entry)
    entry->second->SetOwnerGroup(this);
  MergeAtPositions(m_members, first, last);
  m_releasesMembers = true;
}

void CGroup::UpdateLinkGeometry() {
  for (CGraphObj *member : m_members)
    member->UpdateLinkGeometry();
}

void CGroup::CollectElements(CGraphObjList &list) {
  for (CGraphObj *member : m_members)
    member->CollectElements(list);
}

void CGroup::CollectSubGroups(CGraphObjList &list) {
  for (CGraphObj *member : m_members) {
    auto *group = dynamic_cast<CGroup *>(member);
    if (!group)
      continue;
    list.push_back(group);
    group->CollectSubGroups(list);
  }
}

void CGroup::CollectMembers(CGraphObjList &list) {
  list.insert(list.end(), m_members.begin(), m_members.end());
}

std::string CGroup::GetDescription() const {
  if (!m_ownerGroup)
    return std::string();
  // For a group C in B in A the recursion yields "A::B::"; C's own name is not part of it.
  return m_ownerGroup->GetDescription() + m_ownerGroup->m_name + "::";
}

//===----------------------------------------------------------------------===//
// Record
//===----------------------------------------------------------------------===//

void CGroup::Serialize(CArchive &ar) {
  CGraphObj::Serialize(ar);
  if (ar.IsLoading()) {
    Load(ar, GetFileVersion());
    return;
  }
  // The member list is not part of the record. What a group writes about membership is the ID of
  // its own owner.
  ar << int32_t(m_id) << m_name << int32_t(m_position.x) << int32_t(m_position.y)
     << uint16_t(m_size) << FlagByte(m_showName) << uint16_t(m_size) << int32_t(m_ownerGroupID)
     << FlagByte(m_collapsed);
  ar.WriteCount(m_relations.size());
  for (const CRelation *relation : m_relations)
    ar.WriteObject(relation);
  ar.WriteCount(m_proxyPorts.size());
  for (const CProxyPort *port : m_proxyPorts)
    ar.WriteObject(port);
}

void CGroup::Load(CArchive &ar, int32_t version) {
  if ((version != kNoFileVersion && version < kFirstGroupVersion) || version > kCurrentFileVersion)
    throw CArchiveException(CArchiveException::badSchema,
                            "group record of file version " + std::to_string(version));
  // Everything is read into locals and smart pointers first, so an exception from the archive
  // frees what was read and leaves the fields and lists set below as they were.
  int32_t id = 0;
  std::string name;
  int32_t position[2] = {0, 0};
  uint16_t size = 0;
  uint8_t showName = 0;
  int32_t ownerGroupID = 0;
  uint8_t collapsed = 0;
  ar >> id >> name;
  ar.ReadExact(position, sizeof(position));
  ar >> size >> showName >> size >> ownerGroupID >> collapsed;

  // A record of version 18, for instance, has relations but no ports. With no known file version
  // the newest layout is assumed.
  const bool hasRelations = version == kNoFileVersion || version >= kFirstRelationVersion;
  const bool hasPorts = version == kNoFileVersion || version >= kFirstPortVersion;
  std::vector<std::unique_ptr<CRelation>> relations;
  std::vector<std::unique_ptr<CProxyPort>> ports;
  if (hasRelations) {
    uint64_t count = ar.ReadCount();
    for (uint64_t i = 0; i < count; ++i) {
      if (auto relation = ar.ReadNewObjectAs<CRelation>())
        relations.push_back(std::move(relation));
    }
  }
  if (hasPorts) {
    uint64_t count = ar.ReadCount();
    for (uint64_t i = 0; i < count; ++i) {
      if (auto port = ar.ReadNewObjectAs<CProxyPort>())
        ports.push_back(std::move(port));
    }
  }

  m_id = id;
  m_name = std::move(name);
  m_position = ClampToCanvas(CPoint(position[0], position[1]));
  m_size = size;
  m_showName = showName == 1;
  m_ownerGroupID = ownerGroupID;
  m_collapsed = collapsed == 1;
  DeleteOwnedObjects();
  for (auto &relation : relations)
    m_relations.push_back(relation.release());
  m_lastPortID = 0;
  for (auto &port : ports) {
    // Ports keep the IDs from the file and bypass AddProxyPort. The running maximum lets later
    // numbering continue above them: IDs 2, 7 and 4 give 7, so the next new port gets 8.
    m_lastPortID = std::max(m_lastPortID, port->m_portID);
    port->m_ownerGroup = this;
    m_proxyPorts.push_back(port.release());
  }
}

void CGroup::DeleteOwnedObjects() {
  DeleteRelations();
  DeleteProxyPorts();
}
