//===- Link.h - A weighted connection between two neurons --------*- C++ -*-===//
//
// CLink is a directed, weighted connection from the output of a source neuron
// to the input of a target neuron. Its length is a delay in think steps: the
// link keeps a delay line of values in transit, fed by the source neuron's
// output step and read by the target neuron's input function. Teachers change
// its weight through ChangeWeight and keep their per-link state in it. A link
// may use a shared weight instead of its own.
//
// On the canvas a link is a line from the source's output anchor to the
// target's input anchor (an arc when the source is the target), optionally
// labelled with its weight, with the values in transit drawn as coloured
// segments. The geometry, colours and hit tests live here; the drawing goes
// through IDrawContext.
//
// The net owns its links; neurons list the links that end or start at them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/SharedWeight.h"
#include "core/ViewSettings.h"
#include "platform/DrawContext.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CArchive;
class CNeuron;

//===----------------------------------------------------------------------===//
// Link colours
//===----------------------------------------------------------------------===//

/// The colour of a value s = weight x value in transit drawn on a link, with
/// m = min(|s|, 1) (a NaN counts as 1): in the dark scheme red (s > 0) or blue
/// (otherwise) of intensity trunc(m * 225 + 30); otherwise, with
/// c = trunc((1 - m) * 220), RGB(255, c, c) for s > 0 and RGB(c, c, 255)
/// otherwise.
SColor GetSpikeColour(double s);

/// Frees the memory pools of links and their side parts; the next link
/// made creates them again. Only while no link exists: the shared library
/// calls it when it is unloaded, after deleting its nets.
void ReleaseLinkPools();
/// The bytes the memory pools of links and their side parts hold (see
/// CFixedSizePool::GetHeldBytes).
size_t GetLinkPoolBytes();

//===----------------------------------------------------------------------===//
// CLink
//===----------------------------------------------------------------------===//

/// The largest float (FLT_MAX) as a double: the limit of weights.
inline constexpr double kMaxLinkWeight = 3.4028234663852886e+38;

/// \p value limited to -kMaxLinkWeight..kMaxLinkWeight; a value that is not
/// >= -kMaxLinkWeight (a NaN) becomes -kMaxLinkWeight.
inline double LimitLinkWeight(double value) {
  if (value > kMaxLinkWeight)
    return kMaxLinkWeight;
  if (!(value >= -kMaxLinkWeight))
    return -kMaxLinkWeight;
  return value;
}

/// CLink::ChangeWeight for \p link, a CLink or a link whose state is kept
/// elsewhere with the same operations (the compiled think plan's walked
/// links, core/FastLayerPlan.h): nothing while locked; otherwise adds
/// \p delta to the value, cutting the sum (and the delta) at the float range
/// (a sum that is not >= -FLT_MAX, NaN included, becomes -FLT_MAX), writes it
/// through SetValue and records the cut delta as the last weight delta, the
/// one before as the previous.
template <class Link> void ChangeWeightOf(Link &link, double delta) {
  if (link.m_locked)
    return;
  const double a = link.GetValue();
  double b = a + delta;
  if (b > kMaxLinkWeight) {
    delta = kMaxLinkWeight - a;
    b = kMaxLinkWeight;
  } else if (!(b >= -kMaxLinkWeight)) {
    delta = -kMaxLinkWeight - a;
    b = -kMaxLinkWeight;
  }
  link.SetValue(b);
  link.SetPrevWeightDelta(link.GetLastWeightDelta());
  link.SetLastWeightDelta(delta);
}

/// The four process-wide values every new link takes.
struct SLinkDefaults {
  double weight = 0.5;
  int32_t length = 1;
  bool locked = false;
  bool displayWeight = false;
};

/// What transport changes in a link besides its delay-line slots (see
/// CLink::SwapTransportState).
struct SLinkTransportState {
  double currentValue = 0.0;
  double previousValue = 0.0;
  int32_t ringIndex = 0;
  int32_t activityCountdown = 1;
};

/// A directed, weighted link with a delay line (see the file comment).
///
/// Invariants: 1 <= GetLength() <= kMaxLength; the delay line has exactly
/// GetLength() slots; 0 <= GetRingIndex() < GetLength();
/// GetActivityCountdown() >= 0. The slots live in the link's side part (a
/// link of length 1 needs one only for a stored slot value other than 0);
/// transporting a value never allocates.
class CLink : public CGraphObj {
  KV_DECLARE_SERIAL(CLink)

public:
  /// The greatest link length. It covers every length the program makes: the
  /// longest link on the 30000 x 30000 canvas divided by the smallest link
  /// segment length (0.01) is about 4.25 million think steps.
  static constexpr int32_t kMaxLength = 1 << 23;

  /// A new link from the link defaults: lock flag, weight, length and
  /// displayWeight from the defaults, a cleared delay line, no neurons,
  /// m_endWidth 45, everything else 0 or false (activity countdown 1).
  CLink();
  /// A copy of \p other: selection marks false, lock flag and shared-weight
  /// ID from \p other, no shared-weight binding (the owner resolves it), no
  /// neurons, m_inputBlocked false, both RPROP values 0; then CopyFrom.
  CLink(const CLink &other);
  CLink &operator=(const CLink &) = delete;
  /// Frees the delay line only; detaching the link from its neurons and its
  /// shared weight is the owner's task before deletion.
  ~CLink() override;

  //--- Process-wide defaults -------------------------------------------------

  /// The current link defaults (weight 0.5, length 1, not locked, weight not
  /// shown until changed).
  static const SLinkDefaults &GetDefaults();
  /// Makes this link's displayWeight, effective weight, length and lock flag
  /// the link defaults.
  void SetAsDefault() const;

  //--- Copying and comparing -------------------------------------------------

  /// Copies end IDs, weight, weight delta sum, displayWeight, backward flag,
  /// loose points, end width, lock flag, length, delay line and transport
  /// state, and the last two weight deltas. Leaves the neuron pointers,
  /// selection marks, shared-weight fields, m_inputBlocked and the RPROP
  /// values unchanged. Copying a link onto itself changes nothing.
  void CopyFrom(const CLink &other);
  /// Exchanges everything CopyFrom copies between this link and \p other
  /// (used by undo). Allocates a side part only when exactly one of the two
  /// links has one and its RPROP values are not zero; should that fail
  /// (std::bad_alloc), both links are unchanged.
  void Swap(CLink &other);
  /// True when shared-weight ID, effective weight, weight delta sum, end IDs,
  /// displayWeight, backward flag, lock flag, length, current value, ring
  /// index, previous value, activity countdown, every delay-line slot and the
  /// last two weight deltas are all equal (doubles by value).
  bool IsEqual(const CLink &other) const;
  /// True when everything Swap exchanges is equal (bit for bit), except the
  /// transport state, the slots of a link longer than 1, the own weight, the
  /// weight delta sum and the last two weight deltas: what think and teach
  /// runs change. The shared-weight ID counts as well.
  bool HasSameFixedPart(const CLink &other) const;
  /// The current and previous value, ring index and activity countdown.
  SLinkTransportState GetTransportState() const {
    return {m_currentValue, m_previousValue, m_ringIndex, m_activityCountdown};
  }
  /// Exchanges the transport state with \p state and, for a link longer than
  /// 1, the delay-line slots with \p slots (GetLength() values; ignored for a
  /// link of length 1, whose slot transport does not use).
  void SwapTransportState(SLinkTransportState &state, std::span<double> slots);

  //--- Delay line -------------------------------------------------------------

  /// The delay in think steps, the number of delay-line slots.
  int32_t GetLength() const { return m_length; }
  /// Sets the length. A value below 1 counts as 1 and one above kMaxLength as
  /// kMaxLength. When the result differs from the length, the delay line is
  /// resized and cleared (ClearDelayLine); an equal value keeps the values in
  /// transit.
  void SetLength(int32_t length);
  /// Every slot 0, ring index 0, current and previous value 0, activity
  /// countdown 1.
  void ClearDelayLine();
  /// The link's part of the source neuron's output step: the previous value
  /// becomes the current value; a link shorter than 2 passes \p output on at
  /// once, a longer one writes it into the ring slot, advances the ring index
  /// and passes on the value written length - 1 transports earlier. A
  /// non-zero output sets the activity countdown to length + 1, a zero output
  /// counts it down to 0. Never allocates.
  void Transport(double output) {
    Shift(output);
    if (output != 0.0)
      m_activityCountdown = m_length + 1;
    else
      CountDownActivity();
  }
  /// Transport(\p output) for each of \p links, in order, with the test of
  /// the output made once for all of them (the output step's inner loop).
  static void TransportAll(std::span<CLink *const> links, double output) {
    if (output != 0.0) {
      for (CLink *link : links) {
        link->Shift(output);
        link->m_activityCountdown = link->m_length + 1;
      }
      return;
    }
    for (CLink *link : links) {
      link->Shift(output);
      link->CountDownActivity();
    }
  }
  /// The value the target's input function reads.
  double GetCurrentValue() const { return m_currentValue; }
  /// The current value as it was before the latest transport.
  double GetPreviousValue() const { return m_previousValue; }
  /// The slot read by the last transport.
  int32_t GetRingIndex() const { return m_ringIndex; }
  /// Think steps until the last non-zero value has left the link.
  int32_t GetActivityCountdown() const { return m_activityCountdown; }
  /// The delay-line slots (GetLength() of them).
  std::span<const double> GetDelayLine() const { return {Slots(), size_t(m_length)}; }

  //--- Weight -----------------------------------------------------------------

  /// The effective weight: the shared weight's value while one is bound, else
  /// m_weight. Non-virtual and inline: the input functions call it per link.
  double GetEffectiveWeight() const {
    const CSharedWeight *shared = GetSharedWeight();
    return shared ? shared->m_sharedValue : m_weight;
  }
  /// The effective weight (GetEffectiveWeight).
  double GetValue() const override { return GetEffectiveWeight(); }
  /// The link's own weight: the one stored in its record, used while no
  /// shared weight is bound.
  double GetOwnWeight() const { return m_weight; }
  /// Writes \p value, as it is, into the link's own weight (also while a
  /// shared weight is bound, which then keeps supplying the value).
  void SetOwnWeight(double value);
  /// Writes \p value, limited to -FLT_MAX..FLT_MAX (a NaN becomes -FLT_MAX),
  /// into the shared weight while one is bound, else into m_weight. The lock
  /// flag does not stop it.
  void SetValue(double value) override;
  /// The teachers' way to change the weight (ChangeWeightOf): nothing while
  /// locked; otherwise adds \p delta to the effective weight, cutting the
  /// sum (and the delta) at FLT_MAX and at -FLT_MAX (a sum that is not >=
  /// -FLT_MAX, NaN included, becomes -FLT_MAX), writes it through SetValue
  /// and records the cut delta as the last weight delta, the one before as
  /// the previous.
  void ChangeWeight(double delta) { ChangeWeightOf(*this, delta); }

  //--- Geometry ---------------------------------------------------------------

  /// Sets m_isBackward: both neurons attached, the source not an input neuron,
  /// source and target distinct, and the end point above the start point.
  void UpdateBackwardFlag();
  /// The source's output anchor; without a source m_looseStart, moved down by
  /// m_endWidth / 2 when there is no target either.
  CPoint GetStartPoint() const;
  /// The target's input anchor; without a target m_looseEnd, moved up by
  /// m_endWidth / 2 when there is no source either.
  CPoint GetEndPoint() const;
  /// Whether the link is drawn as a loop: its source is its target, or it has
  /// no neuron at all.
  bool IsLoop() const;
  /// The box of the loop ellipse: for a neuron at (x, y) of display width w,
  /// x - w/6 .. x + 9w/6 by y - 5w/6 .. y + 5w/6; without neurons
  /// m_looseEnd.x .. m_looseStart.x + 4 m_endWidth/3 by
  /// m_looseEnd.y - m_endWidth/6 .. m_looseStart.y + m_endWidth/6. Meaningful
  /// only for a loop.
  CRect GetLoopBox() const;
  /// The box of the weight label (whether or not it is shown): centred 60% of
  /// the way from start to end point (for a loop 3w/2 right of the start
  /// point, half way down), half width trunc((g_weightDecimals + 3) *
  /// 7.142857142857142), 16 high starting 8 above the centre.
  CRect GetLabelBox() const;

  //--- Element operations -----------------------------------------------------

  /// Writes or reads the record. Storing writes version 23: the base part,
  /// int32 target ID, int32 source ID, double weight (the own weight, also
  /// while shared), displayWeight byte, the delay line (count, doubles), int32
  /// ring index, double current and previous value, int32 activity countdown,
  /// byte 2 and the two RPROP doubles. Loading reads what the file version
  /// carries (floats before version 14, no transport state before version 3,
  /// no RPROP values before 13, nothing after the base part for version 0 or
  /// above 23). A delay line read with no slots gives length 1; a ring index
  /// outside the line reads as 0 and a negative activity countdown as 0;
  /// RPROP values beyond the first two are skipped. Throws CArchiveException:
  /// endOfFile for a short record, genericException for a delay line longer
  /// than kMaxLength, readOnly/writeOnly for an archive of the wrong
  /// direction. A failed read leaves the delay line as it was.
  void Serialize(CArchive &ar) override;

  /// Draws the link: DrawSelected when it is selected and \p ignoreSelection
  /// is false, else DrawNormal. Links have no labels but the weight label,
  /// which m_displayWeight governs, so \p noLabels is not used.
  void Draw(IDrawContext &dc, bool ignoreSelection, bool noLabels) override;
  /// Draws the link unselected: a 1-pixel pen in the weight colour (RGB 0,
  /// 128, 128 when locked; else, with k = trunc(127 w) for the effective
  /// weight w limited to -1..1 (NaN as 0), RGB 127 + k, 127 - |k|, 127 - k),
  /// dashed for a backward link or a loop; then the weight label.
  void DrawNormal(IDrawContext &dc);
  /// Draws the link selected: a 2-pixel pen, RGB 0, 128, 128 when locked,
  /// else RGB 0, 128, 0, dashed for a backward link or a loop; then the
  /// weight label.
  void DrawSelected(IDrawContext &dc);
  /// Draws the values in transit as GetLength() coloured parts from start
  /// (the value of the latest transport) to end (the current value); a part
  /// whose weight x value is 0 is left out. Solid pens of 2 pixels, 4 when
  /// selected, in GetSpikeColour.
  void DrawSpikes(IDrawContext &dc);

  /// The drawn area in device units of \p dc (GetRect mapped, normalised).
  void GetDeviceRect(CRect &result, const IDrawContext &dc) const override;
  /// A four-corner polygon in device units, two pixels wide along the line
  /// from start to end point: corners moved 1 pixel left and right for a line
  /// steeper than 45 degrees, else up and down.
  void GetAreaRegion(std::vector<CPoint> &region, const IDrawContext &dc) const override;
  /// The drawn area in canvas units: the box of start and end point widened by
  /// 1, joined with the loop box for a loop and with the label box.
  void GetRect(CRect &result) const override;
  /// Whether both the top-left and the bottom-right corner of GetRect lie
  /// inside \p rect (left and top edges inside, right and bottom outside).
  bool IsInRect(const CRect &rect) const override;
  /// Whether the canvas point \p point hits the link, with the tolerances
  /// tx = window extent width / 100 and ty = window extent height / 40 of
  /// \p dc: a loop near the ring of its widened loop box, a straight link
  /// within ty of the line (steep links anywhere over their height).
  bool HitTest(CPoint point, const IDrawContext &dc) const override;
  /// False only when both neurons are hidden inside the same collapsed group.
  bool IsVisible() const override;

  //--- Teacher state ----------------------------------------------------------
  //
  // The weight change sum, which batch teachers write for every link and
  // pattern, lives in the link. The other records live in the link's side
  // part: reading one of a link without a side part gives 0 and allocates
  // nothing; the side part is made by the first write of a value other than
  // +0.0.

  /// Weight change accumulated by batch teachers until they apply it.
  double GetWeightDeltaSum() const { return m_weightDeltaSum; }
  /// Sets the accumulated weight change (see GetWeightDeltaSum).
  void SetWeightDeltaSum(double value) { m_weightDeltaSum = value; }
  /// Change made by the last ChangeWeight.
  double GetLastWeightDelta() const { return m_side ? m_side->lastWeightDelta : 0.0; }
  /// Sets the last weight change.
  void SetLastWeightDelta(double value) { SetSideValue(&SSidePart::lastWeightDelta, value); }
  /// The change before the last one.
  double GetPrevWeightDelta() const { return m_side ? m_side->prevWeightDelta : 0.0; }
  /// Sets the change before the last one.
  void SetPrevWeightDelta(double value) { SetSideValue(&SSidePart::prevWeightDelta, value); }
  /// RPROP teacher state: previous gradient.
  double GetRpropGradient() const { return m_side ? m_side->rpropGradient : 0.0; }
  /// Sets the RPROP previous gradient.
  void SetRpropGradient(double value) { SetSideValue(&SSidePart::rpropGradient, value); }
  /// RPROP teacher state: current update value.
  double GetRpropUpdate() const { return m_side ? m_side->rpropUpdate : 0.0; }
  /// Sets the RPROP update value.
  void SetRpropUpdate(double value) { SetSideValue(&SSidePart::rpropUpdate, value); }

  /// Whether the link holds a side part: the store of its last two weight
  /// changes, its RPROP values, the slots of a longer delay line, a non-zero
  /// stored slot of a link of length 1 and the loose ends, made by the first
  /// write of a value other than +0.0 into any of them.
  bool HasSidePart() const { return m_side != nullptr; }

  //--- Loose ends ---------------------------------------------------------------

  /// Where the start is drawn while no source neuron is attached; (0, 0)
  /// until set.
  CPoint GetLooseStart() const { return m_side ? m_side->looseStart : CPoint(); }
  /// Sets where the start is drawn while no source neuron is attached.
  void SetLooseStart(CPoint point);
  /// Where the end is drawn while no target neuron is attached; (0, 0) until
  /// set.
  CPoint GetLooseEnd() const { return m_side ? m_side->looseEnd : CPoint(); }
  /// Sets where the end is drawn while no target neuron is attached.
  void SetLooseEnd(CPoint point);

  //--- Fields -----------------------------------------------------------------
  //
  // The order of the fields is chosen for the think and teach loops, which
  // are memory bound, and for size: a large net holds millions of links.
  // The first field sits in the byte the base leaves free behind its marks.
  // Then come what the input functions, the backward walk of the teachers
  // and the transport read and write: the weight, the current value, the
  // neurons, the previous value, the batch teachers' change sum, the
  // delay-line state and the flags, and the pointer to the side part.
  // Everything else a link needs only at times (the last two weight changes
  // and the RPROP values, the slots of a longer link, a stored slot of a
  // link of length 1, the loose ends) lives in the side part, made on
  // demand. The record order is set by Serialize alone and does not depend
  // on this order.

  /// The target's MAX or RAND input function did not take this link in its
  /// last pass; teachers pass no error through it.
  bool m_inputBlocked = false;

private:
  /// The compiled plan writes back the weights its backward walk kept.
  friend class CFastLayerPlan;

  /// The link's own weight (not used while a shared weight is bound). Written
  /// only through SetValue, SetOwnWeight and the record, which tell compiled
  /// plans (core/LinkWatch.h).
  double m_weight;
  /// Value the target's input function reads.
  double m_currentValue = 0.0;

public:
  /// The neuron whose input the link feeds (not owned); null while detached.
  CNeuron *m_targetNeuron = nullptr;
  /// The neuron whose output the link carries (not owned); null while detached.
  CNeuron *m_sourceNeuron = nullptr;

private:
  /// m_currentValue before the latest transport.
  double m_previousValue = 0.0;
  /// Weight change accumulated by batch teachers until they apply it.
  double m_weightDeltaSum = 0.0;
  /// Delay in think steps; the number of delay-line slots.
  int32_t m_length;
  /// Think steps until the last non-zero value has left the link.
  int32_t m_activityCountdown = 1;
  /// Slot read by the last transport, 0..length - 1.
  int32_t m_ringIndex = 0;

public:
  /// Element ID of the target neuron.
  int32_t m_targetID = 0;
  /// Element ID of the source neuron.
  int32_t m_sourceID = 0;
  /// The target's input anchor lies above the source's output anchor.
  bool m_isBackward = false;
  /// The weight is drawn as a label.
  bool m_displayWeight;
  /// Display width of the last neuron attached.
  uint16_t m_endWidth = 45;

private:
  /// What a link rarely needs (see the field comment above). A longer link's
  /// slots follow the part in the same block, so that transport reaches
  /// them through the one pointer.
  struct SSidePart {
    double lastWeightDelta = 0.0;
    double prevWeightDelta = 0.0;
    double rpropGradient = 0.0;
    double rpropUpdate = 0.0;
    /// The slot of a link of length 1 (transport does not use it).
    double inlineSlot = 0.0;
    CPoint looseStart;
    CPoint looseEnd;
    /// The number of slots behind the part: 0, or the length of a longer link.
    int32_t slotCount = 0;

    /// The slots behind the part (slotCount of them).
    double *Slots() { return reinterpret_cast<double *>(this + 1); }
    const double *Slots() const { return reinterpret_cast<const double *>(this + 1); }
    /// A new part with default fields and \p slotCount uninitialised slots
    /// (0 or more than 1); a part without slots comes from a pool. Throws
    /// std::bad_alloc.
    static SSidePart *Make(int32_t slotCount);
    /// Copies the fields, not the slot count or the slots, of \p other.
    void CopyFieldsFrom(const SSidePart &other);
    /// Frees a part made by Make.
    struct SDeleter {
      void operator()(SSidePart *part) const noexcept;
    };
  };
  static_assert(alignof(SSidePart) >= alignof(double));

  /// The side part; null until a rare field is set to a value other than
  /// its default. A link longer than 1 always has one, with its slots.
  std::unique_ptr<SSidePart, SSidePart::SDeleter> m_side;

  /// The side part, made when missing.
  SSidePart &Side() {
    if (!m_side)
      m_side.reset(SSidePart::Make(0));
    return *m_side;
  }
  /// Writes \p value into \p field of the side part; a write of +0.0 into
  /// a missing side part is dropped (a missing part reads 0 anyway).
  void SetSideValue(double SSidePart::*field, double value) {
    if (m_side)
      m_side.get()->*field = value;
    else if (!IsPositiveZero(value))
      Side().*field = value;
  }
  /// Whether \p value is +0.0 (not -0.0, whose sign a record keeps).
  static bool IsPositiveZero(double value) { return std::bit_cast<uint64_t>(value) == 0; }

  /// The delay-line part of Transport: everything but the activity countdown.
  void Shift(double output) {
    m_previousValue = m_currentValue;
    if (m_length < 2) {
      m_currentValue = output;
      return;
    }
    double *slots = m_side->Slots();
    slots[m_ringIndex] = output;
    if (++m_ringIndex >= m_length)
      m_ringIndex = 0;
    m_currentValue = slots[m_ringIndex];
  }
  /// The countdown part of Transport for a zero output.
  void CountDownActivity() {
    if (m_activityCountdown > 0)
      --m_activityCountdown;
  }
  /// The delay-line slots for reading (GetLength() of them).
  const double *Slots() const;
  /// Sets every slot to the value of the same slot of \p values (GetLength()
  /// of them); allocates a side part for a length-1 slot only for a value
  /// other than +0.0.
  void SetSlots(const double *values);
  /// Gives the delay line \p length slots (1..kMaxLength); the slots' values
  /// are unspecified afterwards.
  void ResizeDelayLine(int32_t length);
  /// Draws the line or loop arc with \p pen, then the weight label.
  void DrawWith(IDrawContext &dc, const SPen &pen);
  /// Draws the weight label when m_displayWeight is set.
  void DrawLabel(IDrawContext &dc) const;
  /// The display width used for a loop: the neuron's, else m_endWidth.
  int GetLoopWidth() const;

public:
  /// Links come from a pool (see CFixedSizePool): a large net holds millions.
  static void *operator new(size_t size);
  /// Returns a link's memory to the pool.
  static void operator delete(void *block, size_t size) noexcept;
};

/// A list of links that does not own them (the document's edit commands keep
/// links in it).
using CLinkList = std::vector<CLink *>;
