//===- SharedWeight.h - One value used by several elements -------*- C++ -*-===//
//
// A CSharedWeight holds one value that several elements use as their own:
// links use it as their weight, neurons as their threshold. This is how a net
// expresses convolution-like weight sharing. The net owns its shared weights
// and stores them in its record; sharing elements read and write the value
// through their GetValue and SetValue, so a teacher's change of one sharer's
// weight changes it for all of them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "platform/HugePageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CArchive;

/// A value shared by links (as weight) and neurons (as threshold). Never drawn
/// or hit: the drawing and geometry operations keep the base behaviour.
///
/// Invariant: an element is in the sharers exactly when its GetSharedWeight() is
/// this object, and then its m_sharedWeightID equals m_id. The net and the
/// editor keep it by binding through AddSharer / CGraphObj::UnshareValue.
class CSharedWeight : public CGraphObj {
  KV_DECLARE_SERIAL(CSharedWeight)

public:
  /// ID 0, value 0, no sharers.
  CSharedWeight();
  /// A copy with both selection marks cleared, the other's lock flag and
  /// shared-weight ID, its ID and value, and no sharers.
  CSharedWeight(const CSharedWeight &other);
  CSharedWeight &operator=(const CSharedWeight &) = delete;
  /// Frees the sharer list only; the sharers themselves are untouched (their
  /// owner detaches them first with CGraphObj::UnshareValue).
  ~CSharedWeight() override;

  /// Writes or reads the record. Storing writes the newest record: the base
  /// part (lock byte, int32 shared-weight ID), int32 ID, double value.
  /// Loading reads the base part when the record's version is above 20, then
  /// the ID and the value unless the version is 1 to 18 or unknown (such files
  /// hold no shared weights). The record's version is the schema stored with
  /// the class when the archive hands one over, else the process-wide file
  /// version. Throws CArchiveException for a short record or an archive of
  /// the wrong direction.
  void Serialize(CArchive &ar) override;

  /// The element ID.
  int32_t GetID() const override { return m_id; }
  /// The shared value.
  double GetValue() const override { return m_sharedValue; }
  /// Stores \p value unchanged (no clamping: the sharers clamp before they
  /// write).
  void SetValue(double value) override { m_sharedValue = value; }

  /// Binds \p element to this shared weight: takes it out of a shared weight
  /// it used before, appends it to the sharers (once) and sets its
  /// binding (GetSharedWeight) and m_sharedWeightID. A null element is ignored.
  void AddSharer(CGraphObj *element);
  /// Takes \p element out of the sharer list. Its own binding fields are left
  /// to the caller (CGraphObj::UnshareValue clears them). Does nothing when
  /// the element is not a sharer.
  void RemoveSharer(CGraphObj *element);
  /// Takes every batch-marked sharer out of the list in one pass (see
  /// TakeOutMarkedEntries), appending each with its position to \p taken;
  /// the sharers keep their own binding fields. Returns how many went.
  size_t TakeOutMarkedSharers(CHugePageVector<std::pair<size_t, CGraphObj *>> &taken);
  /// Puts the sharers of [first, last) (position, sharer; positions
  /// ascending, as TakeOutMarkedSharers left them) back at their positions.
  void PutBackSharers(const std::pair<size_t, CGraphObj *> *first,
                      const std::pair<size_t, CGraphObj *> *last);
  /// The elements that use this value (not owned).
  const std::vector<CGraphObj *> &GetSharers() const { return m_sharers; }

  /// Element ID, unique among the net's neurons, groups and shared weights.
  int32_t m_id = 0;
  /// The shared weight or threshold.
  double m_sharedValue = 0.0;

private:
  std::vector<CGraphObj *> m_sharers;
};
