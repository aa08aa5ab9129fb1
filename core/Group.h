//===- Group.h - A named unit of net elements on the canvas -----*- C++ -*-===//
//
// CGroup gathers net elements (neurons and other groups) into a named unit on
// the canvas. A collapsed group is drawn as one square box with its caption;
// its members disappear from the canvas, and links that end at hidden members
// are drawn to the group's proxy ports or to the box. Groups nest: a group may
// be a member of another group. A group also holds the relations that start
// at it and knows the relations of other groups that target it.
//
// The net owns its groups. A group does not own its members, but it owns its
// own relations and its proxy ports.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/ProxyPort.h"
#include "platform/DrawContext.h"
#include "platform/HugePageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CArchive;
class CGroup;
class CRelation;
class CRelationGroupRef;

/// Lists of groups that do not own them.
using CGroupList = std::vector<CGroup *>;
using CGroupArray = std::vector<CGroup *>;
/// A list of relations; whether it owns them is said where it is used.
using CRelationList = std::vector<CRelation *>;

//===----------------------------------------------------------------------===//
// Caption font
//===----------------------------------------------------------------------===//

/// The caption font of groups; made for the group size g_groupNameFontSize
/// (100 when the program starts: height 33).
extern SFont g_groupNameFont;
/// The group size g_groupNameFont was made for.
extern uint16_t g_groupNameFontSize;

/// Replaces g_groupNameFont by a font of height \p size / 3, normal weight
/// and the default face, and remembers \p size. Called on the GUI thread only.
void CreateGroupNameFont(uint16_t size);

//===----------------------------------------------------------------------===//
// CGroup
//===----------------------------------------------------------------------===//

/// A named unit of neurons and groups (see the file comment).
///
/// Invariants: every member's owner group is this group; a relation in
/// GetRelations() names this group as its source; a relation in
/// GetIncomingRelations() names it as its target and carries the registered
/// mark; no two own relations share a target group and no two incoming
/// relations share a source group; m_lastPortID is at least every port's ID.
class CGroup : public CGraphObj {
  KV_DECLARE_SERIAL(CGroup)

public:
  /// Side of the box of a new group.
  static constexpr uint16_t kDefaultSize = 100;
  /// Canvas limit of a coordinate.
  static constexpr int kCanvasMax = ::kCanvasMax;

  /// A group named "G" at (0, 0), size 100, caption shown, expanded, not
  /// visible, no owner, members, relations or ports; it releases its members
  /// when deleted.
  CGroup();
  /// A copy: selection marks false, the other's lock flag and shared-weight
  /// ID, no owner group and no collapsed group; then CopyFrom(other). The
  /// copy does not release its members when deleted.
  CGroup(const CGroup &other);
  CGroup &operator=(const CGroup &) = delete;
  /// Deletes the own relations (unregistering each at its target), clears
  /// every relation reference to this group (an incoming relation loses its
  /// registered mark), deletes the proxy ports, leaves the owner
  /// group and, when the group releases its members, gives every member no
  /// owner group and updates its visibility. The members stay in the net.
  ~CGroup() override;

  /// Copies ID, name, position, size, caption flag, visibility, collapsed
  /// flag and owner group ID; the members become the other's members (the
  /// same elements); the relations are replaced by copies of the other's;
  /// the ports by copies of the other's (numbered as AddProxyPort numbers
  /// them; the copies are unbound). Then m_lastPortID is the other's value
  /// (or the highest copied port ID, when that is higher) and the group does
  /// not release its members. The owner and collapsed group are not copied.
  void CopyFrom(const CGroup &other);
  /// Whether ID, name, position, size, caption flag, collapsed flag, the
  /// number of relations and of ports agree with \p other, and the relations
  /// (CRelation::IsEqual) and ports (CProxyPort::IsEqual) pairwise. Members
  /// are not compared.
  bool IsEqual(const CGroup &other) const;

  /// Sets the ID to \p id. Unless \p keepName, renumbers the name: the
  /// default group name becomes that name, a blank and the decimal ID (the ID
  /// alone for an empty default name); a name with a blank keeps its text up
  /// to and including the first blank, followed by the ID; a name without a
  /// blank gets a blank and the ID appended.
  void SetID(int32_t id, bool keepName);

  //===--------------------------------------------------------------------===//
  // Relations
  //===--------------------------------------------------------------------===//

  /// The relations whose source is this group (owned).
  const CRelationList &GetRelations() const { return m_relations; }
  /// The relations of other groups whose target is this group (not owned).
  const CRelationList &GetIncomingRelations() const { return m_incomingRelations; }

  /// Appends \p relation to the own relations and makes this group its
  /// source (group and ID); the group owns it from then on. Refused (false,
  /// nothing changes, the caller keeps the relation) for a null relation or
  /// when an own relation already leads to the same target group.
  bool AddRelation(CRelation *relation);
  /// Takes \p relation out of the own relations; the caller owns it from then
  /// on (its source group and registration stay as they are). False,
  /// nothing changed, when it is not an own relation.
  bool RemoveRelation(CRelation *relation);
  /// Registers \p relation of another group as leading to this group: it gets
  /// this group as target (group, ID) and the registered mark. A relation
  /// already registered here is only updated so. Refused (false, nothing
  /// changes) for a null relation or when another incoming relation comes
  /// from the same source group.
  bool AddIncomingRelation(CRelation *relation);
  /// Takes \p relation out of the incoming relations and clears its
  /// registered mark; nothing when it is not there.
  void RemoveIncomingRelation(CRelation *relation);
  /// Replaces the own relations by copies of \p other's, in order.
  void CopyRelations(const CGroup &other);
  /// Deletes every own relation, last first; one registered at its target is
  /// first taken out of the target's incoming relations.
  void DeleteRelations();
  /// Registers each own relation whose target group is one of \p netGroups
  /// (the groups of the net this group is in) at that group
  /// (AddIncomingRelation). A relation is in use only while both its groups
  /// are in the net: its sub-net must never list neurons of a group that the
  /// net has given to an undo command.
  void RegisterRelationsAtTargets(const CGroupList &netGroups);
  /// Takes each own relation out of its target group's incoming relations
  /// and clears its registered mark.
  void UnregisterRelationsAtTargets();
  /// Every incoming relation gets this group as target (group, ID) and the
  /// registered mark.
  void TakeIncomingRelations();
  /// Clears the registered mark of every incoming relation.
  void ClearIncomingMarks();
  /// Notes that \p reference, a relation's source or target reference,
  /// names this group; the group clears it when it is destroyed. Called by
  /// CRelationGroupRef only.
  void KeepReference(CRelationGroupRef *reference);
  /// Forgets \p reference (see KeepReference).
  void ForgetReference(CRelationGroupRef *reference);

  //===--------------------------------------------------------------------===//
  // Proxy ports
  //===--------------------------------------------------------------------===//

  /// The group's proxy ports (owned by the group).
  const CProxyPortList &GetProxyPorts() const { return m_proxyPorts; }
  /// The highest port ID given out in this group.
  int32_t GetLastPortID() const { return m_lastPortID; }

  /// Takes ownership of \p port and appends it; the group becomes its owner.
  /// A port with ID 0 gets m_lastPortID + 1; a higher ID than m_lastPortID
  /// raises m_lastPortID to it. Returns the port (null for a null port).
  CProxyPort *AddProxyPort(CProxyPort *port);
  /// Replaces the ports by copies of \p other's (as CopyFrom does); with
  /// \p bind each copy is bound at once (ConnectProxyPort).
  void CopyProxyPorts(const CGroup &other, bool bind);
  /// ConnectProxyPort for each port, in list order.
  void ConnectProxyPorts();
  /// Binds \p port to the member it names: for each member, in list order,
  /// whose ID is the port's target ID, a nested port is bound to that member
  /// group's port of the same port ID (CProxyPort::ConnectToNestedPort), any
  /// other port to that member neuron (CProxyPort::ConnectToNeuron). A member
  /// of the wrong kind is passed over.
  void ConnectProxyPort(CProxyPort *port);
  /// Unbinds every port (CProxyPort::Disconnect).
  void DisconnectProxyPorts();
  /// Deletes every port, last first, after the elements that refer to it let
  /// go of it (CProxyPort::ReleaseReferences); then m_lastPortID is 0.
  void DeleteProxyPorts();
  /// Deletes \p port when it is one of this group's ports (as
  /// DeleteProxyPorts does for each); otherwise nothing.
  void DeleteProxyPort(CProxyPort *port);
  /// Lines up the ports of one side along the box: output ports (\p
  /// outputSide) at relative y 0.4, input ports at -0.4; one port at x 0.0,
  /// n ports sorted by name at x = (k + 1) / (n + 1) - 0.5 for k = 0..n-1.
  /// Returns the number of ports of that side.
  int ArrangeProxyPorts(bool outputSide);
  /// Every port's owner group becomes this group.
  void AdoptProxyPorts();
  /// Sorts the port list by name (CProxyPortList::SortByName); the ports
  /// keep their places.
  void SortProxyPortsByName() { m_proxyPorts.SortByName(); }

  //===--------------------------------------------------------------------===//
  // Collapse and visibility
  //===--------------------------------------------------------------------===//

  /// Collapses (\p collapse) or expands the group; nothing when it already
  /// is so. Updates the visibility of the group and everything in it. A
  /// collapsed group loses its extra-selection mark and, with \p centre and
  /// members, moves its box to the centre of the area its members cover.
  /// Members keep their places.
  void SetCollapsed(bool collapse, bool centre);
  /// Appends the visible members to \p list, descending into members that are
  /// hidden but have members of their own; nothing for a collapsed or empty
  /// group.
  void CollectVisibleMembers(CGraphObjList &list);

  //===--------------------------------------------------------------------===//
  // Geometry and drawing (canvas units; divisions are integer)
  //===--------------------------------------------------------------------===//

  /// The box x - size/2 .. x + size/2 by y - size/2 .. y + size/2.
  CRect GetBoxRect() const;
  /// The caption box: with L the characters of description and name,
  /// w = L * (size/5), x - w/2 .. x + w/2 by y - size/4 .. that + size/3.
  CRect GetLabelRect() const;

  /// Draws the box (rounded corners of size/2), the caption (unless
  /// \p hideCaptions or the caption is off) and the ports. \p plain draws the
  /// group as unselected. Restores the tools of \p dc.
  void Draw(IDrawContext &dc, bool plain, bool hideCaptions) override;
  /// GetRect converted to device units of \p dc (normalised).
  void GetDeviceRect(CRect &result, const IDrawContext &dc) const override;
  /// The box joined with the caption box (shown or not) and every port's
  /// area, widened by 1 on every side.
  void GetRect(CRect &result) const override;
  /// Whether both corners of the box lie in \p rect.
  bool IsInRect(const CRect &rect) const override;
  /// Whether \p point lies in the box (right and bottom edges outside).
  bool HitTest(CPoint point, const IDrawContext &dc) const override;

  //===--------------------------------------------------------------------===//
  // Element operations
  //===--------------------------------------------------------------------===//

  /// Moves the box to \p point; the ports follow.
  void SetPosition(CPoint point) override;
  CPoint GetPosition() const override { return m_position; }
  /// Moves the box by \p offset; refused (false, nothing changes) when a
  /// coordinate would leave 0..30000. Members do not move.
  bool MoveBy(CSize offset) override;
  /// Moves every member (and what it contains) by \p offset. When a member
  /// refuses, every member moved so far is moved back (with its contents when
  /// they had moved) and the result is false.
  bool MoveContentsBy(CSize offset) override;
  bool IsVisible() const override { return m_visible; }
  /// Finds the collapsed group that hides this group; the group is visible
  /// when it is collapsed and not hidden. Then updates every member and every
  /// port. Returns the new visibility.
  bool UpdateVisibility() override;
  bool IsCollapsed() const override { return m_collapsed; }
  int32_t GetID() const override { return m_id; }
  /// Leaves the former owner group (a different one), then takes \p group as
  /// owner (ID 0 for none; without an owner no collapsed group either). The
  /// caller appends the group to the new owner's members.
  void SetOwnerGroup(CGroup *group) override;
  int32_t GetOwnerGroupID() const override { return m_ownerGroupID; }
  CGroup *GetOwnerGroup() const override { return m_ownerGroup; }
  /// Takes \p member out of the members when it is there.
  void RemoveMember(CGraphObj *member) override;
  /// Lets go of every batch-marked member in one pass: each leaves the
  /// members, is appended with its former position to \p taken (positions
  /// ascending) and has no owner group afterwards. Returns how many went.
  size_t ReleaseMarkedMembers(CHugePageVector<std::pair<size_t, CGraphObj *>> &taken);
  /// Takes back the members of [first, last) (position, member; as
  /// ReleaseMarkedMembers left them) at their former positions, as their
  /// owner; the group then releases its members when deleted.
  void RejoinMembers(const std::pair<size_t, CGraphObj *> *first,
                     const std::pair<size_t, CGraphObj *> *last);
  /// None without owner; the owner when it is visible; else the owner's own
  /// FindCollapsedGroup. The result is stored and returned.
  CGroup *FindCollapsedGroup() override;
  CGroup *GetCollapsedGroup() const override { return m_collapsedGroup; }
  CPoint GetInputAnchor() const override { return m_position; }
  CPoint GetOutputAnchor() const override { return m_position; }
  /// UpdateLinkGeometry of every member.
  void UpdateLinkGeometry() override;
  /// CollectElements of every member (neurons add themselves, groups
  /// recurse); the group itself is not added.
  void CollectElements(CGraphObjList &list) override;
  /// Appends each member group, followed at once by its own sub-groups.
  void CollectSubGroups(CGraphObjList &list) override;
  size_t GetMemberCount() const override { return m_members.size(); }
  /// Appends every member.
  void CollectMembers(CGraphObjList &list) override;
  std::string GetName() const override { return m_name; }
  /// The owner path: the owner's description, the owner's name and "::";
  /// empty at top level.
  std::string GetDescription() const override;

  //===--------------------------------------------------------------------===//
  // Record
  //===--------------------------------------------------------------------===//

  /// Writes the newest record or reads the record of the current file
  /// version: the base part, then int32 ID, name, int32 x and y, uint16 size,
  /// caption byte, uint16 size again (the reader keeps this one), int32 owner
  /// group ID, collapsed byte (file version 16 on); the relations as an
  /// object list (17 on); the ports as an object list (21 on), which then get
  /// this group as owner. Flag bytes count only when 1. Relations and ports
  /// the group held before are deleted; m_lastPortID becomes the highest port
  /// ID read. Throws CArchiveException: endOfFile for a short record,
  /// badSchema for a file version below 16 (other than none known) or above
  /// 23, badClass for a list holding another kind of object, badIndex for a
  /// list naming an object read before; the relations and ports of a record
  /// that fails are not kept.
  void Serialize(CArchive &ar) override;

  //===--------------------------------------------------------------------===//
  // Fields
  //===--------------------------------------------------------------------===//

  /// Element ID, unique among the net's neurons, groups and shared weights.
  int32_t m_id = 0;
  /// Caption text.
  std::string m_name;
  /// The group that holds this group (not owned); null at top level.
  CGroup *m_ownerGroup = nullptr;
  /// ID of the owner group, 0 for none; the only link to it that files keep.
  int32_t m_ownerGroupID = 0;
  /// The enclosing group whose box hides this group.
  CGroup *m_collapsedGroup = nullptr;
  /// Centre of the box on the canvas.
  CPoint m_position;
  /// Side of the square box in canvas units.
  uint16_t m_size = kDefaultSize;
  /// The caption is drawn.
  bool m_showName = true;
  /// Shown as a box: collapsed and not hidden in another collapsed group.
  bool m_visible = false;
  /// The group is collapsed.
  bool m_collapsed = false;
  /// On deletion the group detaches its members from itself.
  bool m_releasesMembers = true;
  /// Neurons and groups directly in this group (not owned).
  CGraphObjList m_members;

private:
  /// Set while ReleaseMarkedMembers detaches members it took out already:
  /// their RemoveMember has nothing left to search for.
  bool m_releasingMarked = false;

  /// Deletes the relations and ports; used by the destructor and the reader.
  void DeleteOwnedObjects();
  /// Replaces the ports by unbound copies of \p other's.
  void CopyPortsFrom(const CGroup &other);
  /// Reads the record of file version \p version.
  void Load(CArchive &ar, int32_t version);

  /// Highest proxy port ID given out in this group.
  int32_t m_lastPortID = 0;
  /// Relations whose source is this group (owned).
  CRelationList m_relations;
  /// Relations of other groups whose target is this group (not owned).
  CRelationList m_incomingRelations;
  /// Every relation reference that names this group, registered or not;
  /// cleared when the group is destroyed.
  std::vector<CRelationGroupRef *> m_references;
  /// The group's ports (owned).
  CProxyPortList m_proxyPorts;
};
