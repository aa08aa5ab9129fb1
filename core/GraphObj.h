//===- GraphObj.h - The common base of every net element --------*- C++ -*-===//
//
// CGraphObj is the base of neurons, links, groups, proxy ports, relations and
// shared weights. It carries the marks every element has (selected, extra
// selected, locked), the element's binding to a shared weight, the first part
// of every element's archive record, and the virtual operations through which
// the net, the canvas view and the edit commands treat all elements alike.
//
// It also keeps the process-wide file version: the schema of the element
// record read last. Element readers compare against it to know which fields
// an older file carries.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"
#include "platform/Object.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class CArchive;
class CGraphObj;
class CGroup;
class CSharedWeight;

/// A list of elements (not owned) that collecting operations append to.
using CGraphObjList = std::vector<CGraphObj *>;

//===----------------------------------------------------------------------===//
// Process-wide file version
//===----------------------------------------------------------------------===//

/// The record version every element writes (and the schema of its class).
inline constexpr int32_t kCurrentFileVersion = 23;
/// The file version before any element record was read.
inline constexpr int32_t kNoFileVersion = -1;

/// Returns the process-wide current file version: the schema stored with the
/// class of the element record read last, kNoFileVersion before the first,
/// or whatever SetFileVersion stored since. Only one thread loads at a time;
/// reading it from another thread is safe but sees a value of that load.
int32_t GetFileVersion();

/// Sets the process-wide current file version (the net sets it to
/// kCurrentFileVersion before storing; tests set it to read old records).
void SetFileVersion(int32_t version);

//===----------------------------------------------------------------------===//
// Canvas
//===----------------------------------------------------------------------===//

/// The largest canvas coordinate; element positions lie in 0..kCanvasMax.
inline constexpr int kCanvasMax = 30000;

/// \p point with each coordinate limited to 0..kCanvasMax (element readers
/// place a stored position with it, so no file moves an element off the
/// canvas or makes its geometry overflow).
inline CPoint ClampToCanvas(CPoint point) {
  return CPoint(std::clamp(point.x, 0, kCanvasMax), std::clamp(point.y, 0, kCanvasMax));
}

//===----------------------------------------------------------------------===//
// CGraphObj
//===----------------------------------------------------------------------===//

/// The common base of every net element: marks, lock, shared-weight binding,
/// the base record and the element operations. An element is created with
/// all marks false, not locked, no predecessor and not shared.
class CGraphObj : public CObject {
  KV_DECLARE_SERIAL(CGraphObj)

public:
  CGraphObj() = default;
  /// A copy with both selection marks cleared, the source's lock flag and
  /// shared-weight ID, but no shared-weight binding (the net binds it again)
  /// and no list predecessor.
  CGraphObj(const CGraphObj &source);
  CGraphObj &operator=(const CGraphObj &) = delete;
  ~CGraphObj() override;

  /// Writes or reads the base record: the lock byte (0 or 1 written; any
  /// non-zero byte reads as locked) and the int32 shared-weight ID (written
  /// always, read only from file version 19 on; older files leave it 0).
  /// Loading first makes the stored schema of the element's class, when one
  /// is handed over, the process-wide file version. Throws CArchiveException
  /// for a short record or an archive of the wrong direction.
  void Serialize(CArchive &ar) override;

  /// Takes the element out of its shared weight: removes it from the shared
  /// weight's sharers and clears the binding and the shared-weight ID. The
  /// element's own stored weight or threshold is its value again. Nothing
  /// happens when the element is not shared.
  void UnshareValue();
  /// The shared weight that supplies the element's value (not owned); null
  /// when not shared. Bound by CSharedWeight::AddSharer, released by
  /// UnshareValue.
  CSharedWeight *GetSharedWeight() const { return m_sharedWeight; }

  // Element operations. Each documents its base behaviour; the element
  // classes override what applies to them.

  /// Moves the element to \p point (canvas units). Base: nothing.
  virtual void SetPosition(CPoint point);
  /// The element's position. Base: (0, 0).
  virtual CPoint GetPosition() const;
  /// Moves the element by \p offset; false when the move is refused. Base:
  /// nothing, true.
  virtual bool MoveBy(CSize offset);
  /// Flips the selected mark and returns the new state.
  bool ToggleSelected();
  /// Draws the element on \p dc; \p ignoreSelection draws it as unselected,
  /// \p noLabels leaves out value and name labels. Base: nothing.
  virtual void Draw(IDrawContext &dc, bool ignoreSelection, bool noLabels);
  /// Sets \p result to the drawn area in device units of \p dc. Base: leaves
  /// \p result unchanged.
  virtual void GetDeviceRect(CRect &result, const IDrawContext &dc) const;
  /// Sets \p region to the polygon (device units of \p dc) that the element
  /// covers. Base: leaves \p region unchanged.
  virtual void GetAreaRegion(std::vector<CPoint> &region, const IDrawContext &dc) const;
  /// Sets \p result to the drawn area in canvas units. Base: leaves \p result
  /// unchanged.
  virtual void GetRect(CRect &result) const;
  /// Whether the element lies within \p rect. Base: false.
  virtual bool IsInRect(const CRect &rect) const;
  /// Whether the canvas point \p point hits the element; \p dc gives the view's
  /// extents for tolerances. Base: false.
  virtual bool HitTest(CPoint point, const IDrawContext &dc) const;
  /// Whether the element is shown (not hidden inside a collapsed group).
  /// Base: true.
  virtual bool IsVisible() const;
  /// Recomputes the visibility from the collapsed groups; returns it. Base:
  /// nothing, returns IsVisible().
  virtual bool UpdateVisibility();
  /// Whether the element shows as a closed unit. Base: true.
  virtual bool IsCollapsed() const;
  /// The 32-bit element ID. Base: 0.
  virtual int32_t GetID() const;
  /// Makes \p group the element's owner group (null: none). Base: nothing.
  virtual void SetOwnerGroup(CGroup *group);
  /// The owner group's ID, 0 for none. Base: 0.
  virtual int32_t GetOwnerGroupID() const;
  /// The owner group, or null. Base: null.
  virtual CGroup *GetOwnerGroup() const;
  /// Takes \p member out of this group. Base: nothing.
  virtual void RemoveMember(CGraphObj *member);
  /// Finds, stores and returns the outermost collapsed group that hides the
  /// element. Base: null.
  virtual CGroup *FindCollapsedGroup();
  /// The collapsed group found last, or null. Base: null.
  virtual CGroup *GetCollapsedGroup() const;
  /// Where incoming links end. Base: (0, 0).
  virtual CPoint GetInputAnchor() const;
  /// Where outgoing links start. Base: (0, 0).
  virtual CPoint GetOutputAnchor() const;
  /// Recomputes what the element's links derive from its geometry. Base:
  /// nothing.
  virtual void UpdateLinkGeometry();
  /// Moves what the element contains by \p offset. Base: nothing, true.
  virtual bool MoveContentsBy(CSize offset);
  /// Appends the element's elements to \p list. Base: nothing.
  virtual void CollectElements(CGraphObjList &list);
  /// Appends the element's sub-groups to \p list. Base: nothing.
  virtual void CollectSubGroups(CGraphObjList &list);
  /// The number of members. Base: 0.
  virtual size_t GetMemberCount() const;
  /// Appends the element's members to \p list. Base: nothing.
  virtual void CollectMembers(CGraphObjList &list);
  /// The element's name. Base: empty.
  virtual std::string GetName() const;
  /// The element's description (a neuron's group path). Base: empty.
  virtual std::string GetDescription() const;
  /// The element's value (weight, threshold, shared value). Base: 0.0.
  virtual double GetValue() const;
  /// Sets the element's value. Base: nothing.
  virtual void SetValue(double value);

  // The fields are ordered widest first so that the marks end the object:
  // a derived class may place a small field of its own in the byte behind
  // them.

  /// The element before this one in its net's element list when it was last
  /// taken out (null: it stood at the head). Set and read by the net.
  CGraphObj *GetListPredecessor() const {
    return reinterpret_cast<CGraphObj *>(m_listPredecessorAndMark & ~kBatchMarkBit);
  }
  void SetListPredecessor(CGraphObj *predecessor) {
    m_listPredecessorAndMark =
        reinterpret_cast<uintptr_t>(predecessor) | (m_listPredecessorAndMark & kBatchMarkBit);
  }
  /// Whether a batch operation marked the element (see CBatchMarks, which
  /// alone sets and clears the mark; it is never left set).
  bool IsBatchMarked() const { return (m_listPredecessorAndMark & kBatchMarkBit) != 0; }

private:
  friend class CBatchMarks;
  /// Sets or clears the batch mark (CBatchMarks).
  void SetBatchMark(bool marked) {
    m_listPredecessorAndMark = (m_listPredecessorAndMark & ~kBatchMarkBit) | (marked ? kBatchMarkBit : 0);
  }

  /// The batch mark lives in the lowest bit of the predecessor pointer, which
  /// an element's alignment leaves zero: a net holds millions of links, and a
  /// field of its own would make every link 8 bytes larger.
  static constexpr uintptr_t kBatchMarkBit = 1;
  /// The list predecessor, with the batch mark in its lowest bit.
  uintptr_t m_listPredecessorAndMark = 0;

  friend class CSharedWeight;
  /// The one place where the binding changes: stores \p shared (null: none)
  /// and \p id, and tells compiled think plans that a link may have changed
  /// (they copy a link's own weight only while no shared weight is bound).
  void BindSharedWeight(CSharedWeight *shared, int32_t id);

  /// The shared weight (not owned); null when not shared.
  CSharedWeight *m_sharedWeight = nullptr;

public:
  /// ID of the shared weight that supplies the element's value; 0 when not
  /// shared.
  int32_t m_sharedWeightID = 0;
  /// The element is selected on the canvas.
  bool m_selected = false;
  /// The element belongs to the extra selection.
  bool m_extraSelected = false;
  /// Teachers leave the element's weight or threshold unchanged.
  bool m_locked = false;
};
static_assert(alignof(CGraphObj) > 1, "the batch mark needs the predecessor's lowest bit");
