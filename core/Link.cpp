//===- Link.cpp - A weighted connection between two neurons ---------------===//

#include "core/Link.h"

#include "core/Constants.h"
#include "core/FixedSizePool.h"
#include "core/LinkWatch.h"
#include "core/Neuron.h"
#include "core/SharedWeight.h"
#include "core/Utilities.h"
#include "platform/Archive.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

// Implements a weighted link between two neurons: copying, pooled memory, the delay line, the
// archive record, geometry and drawing. A link of length 1 can do without a side part; a longer
// delay line needs one, with its slots placed behind it in the same block. ResizeDelayLine keeps
// m_length and that block in step, and Slots relies on it. Changes are announced through
// NoteLinkChanged or NoteLinkWeightChanged. The start and end points feed the label box, the
// bounding rectangle, the hit test and the drawing, so a change to them moves these together.
KV_IMPLEMENT_SERIAL(CLink, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

// A large net holds millions of links: keep the link from growing unnoticed
// (on 64-bit targets its fields fill 112 bytes without a hole).
static_assert(sizeof(void *) != 8 || sizeof(CLink) <= 112, "CLink grew");

namespace {

// A weight within the limit can be narrowed to float without becoming infinite.
static_assert(kMaxLinkWeight == static_cast<double>(std::numeric_limits<float>::max()));

/// The process-wide link defaults.
SLinkDefaults g_linkDefaults;

/// trunc(\p factor * \p x) for \p x limited to -1..1, a NaN counting as
/// \p nanAs.
int ScaledUnit(double x, double factor, double nanAs) {
  // std::clamp lets a NaN through, and converting a NaN to int is undefined, so it is replaced
  // first.
  if (std::isnan(x))
    x = nanAs;
  x = std::clamp(x, -1.0, 1.0);
  return static_cast<int>(factor * x);
}

// Version boundaries of the link record.
constexpr int32_t kFirstTransportVersion = 3;  // delay line and transport state
constexpr int32_t kFirstRpropVersion = 13;     // RPROP values (floats in 13)
constexpr int32_t kFirstDoubleVersion = 14;    // every value a double

/// Colours of the link drawing.
constexpr SColor kLockedColour = RGB(0, 128, 128);
constexpr SColor kSelectedColour = RGB(0, 128, 0);
constexpr SColor kSelectedLabelColour = RGB(255, 0, 0);
constexpr SColor kDarkLabelColour = RGB(0, 255, 255);
constexpr SColor kLightLabelColour = RGB(0, 0, 128);

/// The pool of links and the pool of their side parts, created on first
/// use. Not destroyed with the static objects: links of nets that outlive
/// static destruction still free into them. ReleaseLinkPools frees them.
std::atomic<CFixedSizePool *> g_linkPool{nullptr};
std::atomic<CFixedSizePool *> g_sidePartPool{nullptr};

// Creates the pool without a lock: threads that find the slot empty may each build one, but a
// single one gets installed.
CFixedSizePool &PoolIn(std::atomic<CFixedSizePool *> &slot, size_t size) {
  CFixedSizePool *pool = slot.load(std::memory_order_acquire);
  if (pool)
    return *pool;
  auto fresh = std::make_unique<CFixedSizePool>(size);
  // On success the slot takes ownership, hence the release. On failure the exchange loads the
  // installed pointer into pool, and fresh deletes the surplus pool on return.
  if (slot.compare_exchange_strong(pool, fresh.get(), std::memory_order_acq_rel))
    return *fresh.release();
  return *pool; // another thread created it first
}
CFixedSizePool &LinkPool(size_t size) { return PoolIn(g_linkPool, size); }
CFixedSizePool &SidePartPool(size_t size) { return PoolIn(g_sidePartPool, size); }

/// Zero, the slot value of a link of length 1 without a side part.
constexpr double kZeroSlot = 0.0;

} // namespace

// Positive values are red, others blue, and magnitudes above 1 count as 1. For s = 0.5 the dark
// scheme gives 0.5 * 225 + 30 = 142, so RGB(142, 0, 0); the light scheme gives 0.5 * 220 = 110, so
// RGB(255, 110, 110). A NaN has full strength and, failing s > 0, comes out blue.
SColor GetSpikeColour(double s) {
  double m = std::isnan(s) ? 1.0 : std::min(std::fabs(s), 1.0);
  if (IsDarkColorScheme()) {
    unsigned c = static_cast<unsigned>(m * 225.0 + 30.0);
    return s > 0.0 ? RGB(c, 0, 0) : RGB(0, 0, c);
  }
  unsigned c = static_cast<unsigned>((1.0 - m) * 220.0);
  return s > 0.0 ? RGB(255, c, c) : RGB(c, c, 255);
}

//===----------------------------------------------------------------------===//
// Construction, defaults, copying
//===----------------------------------------------------------------------===//

CLink::CLink()
    : m_weight(g_linkDefaults.weight), m_length(1),
      m_displayWeight(g_linkDefaults.displayWeight) {
  m_locked = g_linkDefaults.locked;
  // m_length is already 1 without a side part, a consistent state from which ResizeDelayLine can
  // start. The slots it allocates are raw memory until ClearDelayLine fills them.
  ResizeDelayLine(std::clamp(g_linkDefaults.length, int32_t(1), kMaxLength));
  ClearDelayLine();
}

// Starts as a plain link of length 1, because the setters and ResizeDelayLine called by CopyFrom
// look at the link's present state.
CLink::CLink(const CLink &other)
    : CGraphObj(other), m_weight(0.0), m_length(1), m_displayWeight(false) {
  CopyFrom(other);
}

CLink::~CLink() = default;

const SLinkDefaults &CLink::GetDefaults() { return g_linkDefaults; }

// Affects links constructed from now on; existing links keep their settings.
void CLink::SetAsDefault() const {
  g_linkDefaults.displayWeight = m_displayWeight;
  g_linkDefaults.weight = GetValue();
  g_linkDefaults.length = m_length;
  g_linkDefaults.locked = m_locked;
}

// Copies the neuron IDs but not the neuron pointers, and leaves the shared weight ID and the RPROP
// values of this link as they are.
void CLink::CopyFrom(const CLink &other) {
  NoteLinkChanged();
  if (&other == this)
    return;
  m_targetID = other.m_targetID;
  m_sourceID = other.m_sourceID;
  m_weight = other.m_weight;
  SetWeightDeltaSum(other.GetWeightDeltaSum());
  m_displayWeight = other.m_displayWeight;
  m_isBackward = other.m_isBackward;
  SetLooseStart(other.GetLooseStart());
  SetLooseEnd(other.GetLooseEnd());
  m_endWidth = other.m_endWidth;
  m_locked = other.m_locked;
  // Must come before SetSlots, which copies m_length values into the block made here.
  ResizeDelayLine(other.m_length);
  SetSlots(other.Slots());
  m_currentValue = other.m_currentValue;
  m_previousValue = other.m_previousValue;
  m_ringIndex = other.m_ringIndex;
  m_activityCountdown = other.m_activityCountdown;
  SetLastWeightDelta(other.GetLastWeightDelta());
  SetPrevWeightDelta(other.GetPrevWeightDelta());
}

// Exchanges the neuron IDs but not the neuron pointers or the shared weight ID, which stay with
// their links.
void CLink::Swap(CLink &other) {
  NoteLinkChanged();
  if (&other == this)
    return;
  // The side parts change hands with everything in them but the RPROP
  // values, which stay with their links. A link without a side part that
  // must keep non-zero RPROP values gets one first, before anything changes.
  const double gradient = GetRpropGradient(), update = GetRpropUpdate();
  const double otherGradient = other.GetRpropGradient(), otherUpdate = other.GetRpropUpdate();
  if (m_side && !other.m_side && !(IsPositiveZero(gradient) && IsPositiveZero(update)))
    other.Side(); // this link gets it and keeps its RPROP values in it
  if (other.m_side && !m_side &&
      !(IsPositiveZero(otherGradient) && IsPositiveZero(otherUpdate)))
    Side();
  using std::swap;
  swap(m_targetID, other.m_targetID);
  swap(m_sourceID, other.m_sourceID);
  swap(m_weight, other.m_weight);
  swap(m_weightDeltaSum, other.m_weightDeltaSum);
  swap(m_displayWeight, other.m_displayWeight);
  swap(m_isBackward, other.m_isBackward);
  swap(m_endWidth, other.m_endWidth);
  swap(m_locked, other.m_locked);
  swap(m_length, other.m_length);
  m_side.swap(other.m_side);
  swap(m_currentValue, other.m_currentValue);
  swap(m_previousValue, other.m_previousValue);
  swap(m_ringIndex, other.m_ringIndex);
  swap(m_activityCountdown, other.m_activityCountdown);
  // The side parts have changed hands by now, so each link writes its own saved values over those
  // that came with the part it received.
  SetRpropGradient(gradient);
  SetRpropUpdate(update);
  other.SetRpropGradient(otherGradient);
  other.SetRpropUpdate(otherUpdate);
}

bool CLink::IsEqual(const CLink &other) const {
  if (m_sharedWeightID != other.m_sharedWeightID || GetValue() != other.GetValue() ||
      GetWeightDeltaSum() != other.GetWeightDeltaSum() || m_targetID != other.m_targetID ||
      m_sourceID != other.m_sourceID || m_displayWeight != other.m_displayWeight ||
      m_isBackward != other.m_isBackward || m_locked != other.m_locked ||
      m_length != other.m_length || m_currentValue != other.m_currentValue ||
      m_ringIndex != other.m_ringIndex || m_previousValue != other.m_previousValue ||
      m_activityCountdown != other.m_activityCountdown)
    return false;
  // The lengths are known to be equal here, so both lines hold m_length values.
  if (!std::equal(Slots(), Slots() + m_length, other.Slots()))
    return false;
  return GetLastWeightDelta() == other.GetLastWeightDelta() &&
         GetPrevWeightDelta() == other.GetPrevWeightDelta();
}

// Compares doubles by their bits, unlike IsEqual: a NaN matches the same NaN, and 0.0 differs from
// -0.0. Weights and transport state are not looked at.
bool CLink::HasSameFixedPart(const CLink &other) const {
  auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
  if (m_sharedWeightID != other.m_sharedWeightID || m_targetID != other.m_targetID ||
      m_sourceID != other.m_sourceID || m_displayWeight != other.m_displayWeight ||
      m_isBackward != other.m_isBackward || m_endWidth != other.m_endWidth ||
      m_locked != other.m_locked || m_length != other.m_length ||
      GetLooseStart() != other.GetLooseStart() || GetLooseEnd() != other.GetLooseEnd())
    return false;
  // SwapTransportState does not exchange the single slot of a link of length 1, so that slot
  // counts as part of the fixed state here.
  return m_length > 1 || same(*Slots(), *other.Slots());
}

// Exchanges rather than copies, so a second call with the same arguments puts the old state back.
void CLink::SwapTransportState(SLinkTransportState &state, std::span<double> slots) {
  NoteLinkChanged();
  std::swap(m_currentValue, state.currentValue);
  std::swap(m_previousValue, state.previousValue);
  std::swap(m_ringIndex, state.ringIndex);
  std::swap(m_activityCountdown, state.activityCountdown);
  // The span must hold exactly one value per slot; with another size just the four scalar values
  // change hands.
  if (m_length > 1 && slots.size() == size_t(m_length))
    std::swap_ranges(slots.begin(), slots.end(), m_side->Slots());
}

//===----------------------------------------------------------------------===//
// Memory
//===----------------------------------------------------------------------===//

void ReleaseLinkPools() {
  // The slot is emptied before the pool is deleted, so a repeated call deletes null, and a later
  // allocation creates a new pool. Links and side parts taken from the old pool must be gone by
  // then, since their memory would be returned to the wrong pool.
  delete g_linkPool.exchange(nullptr, std::memory_order_acq_rel);
  delete g_sidePartPool.exchange(nullptr, std::memory_order_acq_rel);
}

// Reads the slots directly, so asking does not create a pool. Side parts with slots come from the
// general heap and are not counted.
size_t GetLinkPoolBytes() {
  size_t bytes = 0;
  for (const std::atomic<CFixedSizePool *> *slot : {&g_linkPool, &g_sidePartPool})
    if (const CFixedSizePool *pool = slot->load(std::memory_order_acquire))
      bytes += pool->GetHeldBytes();
  return bytes;
}

// The pool hands out blocks of one size, so a derived class of another size goes to the general
// heap. operator delete must make the same choice from the size it is given.
void *CLink::operator new(size_t size) {
  if (size != sizeof(CLink))
    return ::operator new(size);
  return LinkPool(sizeof(CLink)).Allocate();
}

void CLink::operator delete(void *block, size_t size) noexcept {
  if (size != sizeof(CLink)) {
    ::operator delete(block);
    return;
  }
  LinkPool(sizeof(CLink)).Free(block);
}

// Puts the slots straight behind the part in one block: a length of 5 adds 5 * 8 = 40 bytes. The
// slots are left uninitialised for the caller to fill. slotCount also records where the block came
// from, which SDeleter needs.
CLink::SSidePart *CLink::SSidePart::Make(int32_t slotCount) {
  void *block = slotCount > 0
                    ? ::operator new(sizeof(SSidePart) + size_t(slotCount) * sizeof(double))
                    : SidePartPool(sizeof(SSidePart)).Allocate();
  auto *part = new (block) SSidePart;
  part->slotCount = slotCount;
  return part;
}

void CLink::SSidePart::CopyFieldsFrom(const SSidePart &other) {
  int32_t count = slotCount;
  *this = other;
  // slotCount describes this block, not its contents. Taking over the other count would misstate
  // the room for slots and could make SDeleter return the block to the wrong place.
  slotCount = count;
}

void CLink::SSidePart::SDeleter::operator()(SSidePart *part) const noexcept {
  // Read before the destructor runs, because the part may not be accessed afterwards.
  bool pooled = part->slotCount == 0;
  part->~SSidePart();
  if (pooled)
    SidePartPool(sizeof(SSidePart)).Free(part);
  else
    ::operator delete(part);
}

// A default point does not justify allocating a side part, but in an existing one it must still
// overwrite an older point.
void CLink::SetLooseStart(CPoint point) {
  if (m_side || point != CPoint())
    Side().looseStart = point;
}

void CLink::SetLooseEnd(CPoint point) {
  if (m_side || point != CPoint())
    Side().looseEnd = point;
}

//===----------------------------------------------------------------------===//
// Delay line
//===----------------------------------------------------------------------===//

const double *CLink::Slots() const {
  // A length above 1 implies a side part with m_length slots. For length 1 the pointer may lead to
  // a constant shared by links, so callers must not write through it. Resizing the line can
  // invalidate the pointer.
  if (m_length > 1)
    return m_side->Slots();
  return m_side ? &m_side->inlineSlot : &kZeroSlot;
}

// values must hold at least m_length numbers.
void CLink::SetSlots(const double *values) {
  if (m_length > 1) {
    std::copy_n(values, m_length, m_side->Slots());
    return;
  }
  SetSideValue(&SSidePart::inlineSlot, *values);
}

void CLink::ResizeDelayLine(int32_t length) {
  // The side part is made again whenever the slots behind it change.
  int32_t slotCount = length > 1 ? length : 0;
  // Going from length 1 without a side part to 4 allocates a part with 4 slots; going back to 1
  // replaces it with a pooled part without slots, so the other fields survive. Slot contents are
  // not carried over.
  if (m_side ? m_side->slotCount != slotCount : slotCount > 0) {
    std::unique_ptr<SSidePart, SSidePart::SDeleter> part(SSidePart::Make(slotCount));
    if (m_side)
      part->CopyFieldsFrom(*m_side);
    m_side = std::move(part);
  }
  // Set after the allocation, so that a failed one leaves the old length together with the old
  // block.
  m_length = length;
}

// A changed length discards the values under way, while setting the present length again keeps
// them. A request for 0 becomes 1.
void CLink::SetLength(int32_t length) {
  length = std::clamp(length, int32_t(1), kMaxLength);
  if (length == m_length)
    return;
  ResizeDelayLine(length);
  ClearDelayLine();
}

void CLink::ClearDelayLine() {
  NoteLinkChanged();
  if (m_length > 1)
    std::fill_n(m_side->Slots(), m_length, 0.0);
  else if (m_side)
    m_side->inlineSlot = 0.0;
  m_ringIndex = 0;
  m_currentValue = 0.0;
  m_previousValue = 0.0;
  m_activityCountdown = 1;
}

//===----------------------------------------------------------------------===//
// Weight
//===----------------------------------------------------------------------===//

void CLink::SetValue(double value) {
  NoteLinkWeightChanged(); // compiled think plans refresh their weights
  value = LimitLinkWeight(value);
  // With a shared weight, the limited value goes there and m_weight stays as it was.
  if (CSharedWeight *shared = GetSharedWeight())
    shared->SetValue(value);
  else
    m_weight = value;
}

// Bypasses both the shared weight and the limit, so the caller must pass a value that is already
// in range.
void CLink::SetOwnWeight(double value) {
  NoteLinkWeightChanged(); // compiled think plans refresh their weights
  m_weight = value;
}

//===----------------------------------------------------------------------===//
// Archive record
//===----------------------------------------------------------------------===//

void CLink::Serialize(CArchive &ar) {
  NoteLinkChanged();
  CGraphObj::Serialize(ar);

  if (ar.IsStoring()) {
    ar << int32_t(m_targetID) << int32_t(m_sourceID) << m_weight
       << uint8_t(m_displayWeight ? 1 : 0);
    ar.WriteCount(uint64_t(m_length));
    for (double slot : GetDelayLine())
      ar << slot;
    ar << int32_t(m_ringIndex) << m_currentValue << m_previousValue
       << int32_t(m_activityCountdown);
    // The leading 2 is the number of RPROP values that follow; the reader uses it to skip values
    // it does not know.
    ar << uint8_t(2) << GetRpropGradient() << GetRpropUpdate();
    return;
  }

  int32_t version = GetFileVersion();
  if (version == 0 || version > kCurrentFileVersion || version < kNoFileVersion)
    return; // a record of an unknown version: nothing after the base part
  bool asFloat = version < kFirstDoubleVersion;

  uint8_t displayWeight = 0;
  ar >> m_targetID >> m_sourceID;
  m_weight = ReadReal(ar, asFloat);
  ar >> displayWeight;
  m_displayWeight = displayWeight != 0;
  if (version < kFirstTransportVersion)
    return; // versions 1 and 2 (and none known) hold no delay line

  // The delay line and the transport state are read completely before they
  // replace the link's own, so that a short record never leaves a ring index
  // outside the line.
  uint64_t count = ar.ReadCount();
  // Checked while still 64 bits wide, so the later conversion to int32_t cannot lose digits.
  if (count > uint64_t(kMaxLength))
    throw CArchiveException(CArchiveException::genericException,
                            "link delay line of " + std::to_string(count) +
                                " slots exceeds the longest link length");
  size_t slotSize = asFloat ? sizeof(float) : sizeof(double);
  ar.CheckAvailable(count, slotSize);
  std::vector<double> slots;
  double inlineSlot = 0.0;
  // A single slot stays in a local variable, which spares links of length 1 a vector allocation.
  if (count == 1) {
    inlineSlot = ReadReal(ar, asFloat);
  } else {
    // Grow as the data arrives: the count alone never sizes a buffer.
    for (uint64_t i = 0; i < count; ++i)
      slots.push_back(ReadReal(ar, asFloat));
  }
  int32_t ringIndex = 0;
  int32_t activityCountdown = 0;
  ar >> ringIndex;
  double currentValue = ReadReal(ar, asFloat);
  double previousValue = ReadReal(ar, asFloat);
  ar >> activityCountdown;

  // A line without slots still delays by one step; repair what would point
  // outside the line.
  int32_t length = count == 0 ? 1 : int32_t(count);
  // With 4 slots the indexes 0 to 3 are valid, and a stored 4 becomes 0.
  if (ringIndex < 0 || ringIndex >= length)
    ringIndex = 0;
  // A link of length 1 whose slot is plain zero and which has no side part needs none. An existing
  // part must be updated, or its old slot value would remain.
  if (length > 1 || !IsPositiveZero(inlineSlot) || m_side) {
    ResizeDelayLine(length); // may throw std::bad_alloc
    Side().inlineSlot = inlineSlot;
    if (length > 1)
      std::copy(slots.begin(), slots.end(), m_side->Slots());
  }
  m_length = length;
  m_ringIndex = ringIndex;
  m_currentValue = currentValue;
  m_previousValue = previousValue;
  m_activityCountdown = std::max(activityCountdown, int32_t(0));

  if (version < kFirstRpropVersion)
    return;
  uint8_t rpropCount = 0;
  ar >> rpropCount;
  if (rpropCount > 0)
    SetRpropGradient(ReadReal(ar, asFloat));
  if (rpropCount > 1)
    SetRpropUpdate(ReadReal(ar, asFloat));
  // The extra values must still be consumed, or the next object would be read from the wrong
  // position.
  for (unsigned i = 2; i < rpropCount; ++i)
    ReadReal(ar, asFloat); // values of a later teacher state: skipped
}

//===----------------------------------------------------------------------===//
// Geometry
//===----------------------------------------------------------------------===//

void CLink::UpdateBackwardFlag() {
  // The flag is stored, not computed on drawing, so it must be updated after an end has moved or
  // been attached. Links from input neurons, loops and links with a loose end do not count as
  // backward.
  m_isBackward = m_sourceNeuron && m_targetNeuron &&
                 m_sourceNeuron->m_neuronType != NT_INPUT &&
                 m_sourceNeuron != m_targetNeuron &&
                 GetEndPoint().y < GetStartPoint().y;
}

// With both ends loose, the start moves by half of m_endWidth towards larger y and GetEndPoint
// moves the end towards smaller y. For a width of 20, loose points at y 100 and 200 give 110 and
// 190.
CPoint CLink::GetStartPoint() const {
  if (m_sourceNeuron)
    return m_sourceNeuron->GetOutputAnchor();
  CPoint p = GetLooseStart();
  if (!m_targetNeuron)
    p.y += m_endWidth / 2;
  return p;
}

CPoint CLink::GetEndPoint() const {
  if (m_targetNeuron)
    return m_targetNeuron->GetInputAnchor();
  CPoint p = GetLooseEnd();
  if (!m_sourceNeuron)
    p.y -= m_endWidth / 2;
  return p;
}

// Also true when both pointers are null, so a link with two loose ends is handled as a loop;
// GetLoopWidth and GetLoopBox then fall back on m_endWidth and the loose points.
bool CLink::IsLoop() const { return m_sourceNeuron == m_targetNeuron; }

int CLink::GetLoopWidth() const {
  const CNeuron *neuron = m_sourceNeuron ? m_sourceNeuron : m_targetNeuron;
  return neuron ? int(neuron->m_width) : int(m_endWidth);
}

CRect CLink::GetLoopBox() const {
  if (m_sourceNeuron) {
    CPoint c = m_sourceNeuron->GetPosition();
    int w = m_sourceNeuron->m_width;
    // For w = 60 the box reaches 10 left, 90 right and 50 up and down from the neuron's position:
    // a square of 100, so the arc in it is circular.
    return CRect(c.x - w / 6, c.y - 5 * w / 6, c.x + 9 * w / 6, c.y + 5 * w / 6);
  }
  int w = m_endWidth;
  CPoint looseStart = GetLooseStart();
  CPoint looseEnd = GetLooseEnd();
  // The loose points can lie in any order, so the corners may be swapped; GetRect and HitTest
  // normalize the box for this reason.
  return CRect(looseEnd.x, looseEnd.y - w / 6, looseStart.x + 4 * w / 3, looseStart.y + w / 6);
}

CRect CLink::GetLabelBox() const {
  CPoint start = GetStartPoint();
  CPoint end = GetEndPoint();
  int cx, cy;
  if (IsLoop()) {
    cx = start.x + 3 * GetLoopWidth() / 2;
    cy = start.y + (end.y - start.y) / 2;
  } else {
    // The label sits 60 percent of the way to the end: from x 100 to 200 it is centred at 160. The
    // 64-bit product cannot overflow for int coordinates.
    cx = start.x + int((int64_t(end.x) - start.x) * 60 / 100);
    cy = start.y + int((int64_t(end.y) - start.y) * 60 / 100);
  }
  // Room grows with the decimals shown: 2 decimals give 5 * 7.14 = 35 units to each side.
  int halfWidth = static_cast<int>((g_weightDecimals + 3) * 7.142857142857142);
  int top = cy - 8;
  return CRect(cx - halfWidth, top, cx + halfWidth, top + 16);
}

// The label box is included even when the weight is not displayed, so the rectangle does not
// depend on that setting.
void CLink::GetRect(CRect &result) const {
  CRect r(GetStartPoint(), GetEndPoint());
  r.NormalizeRect();
  // Gives an exactly horizontal or vertical line some extent, so that its rectangle is not empty.
  r.InflateRect(1, 1);
  if (IsLoop()) {
    CRect loop = GetLoopBox();
    loop.NormalizeRect();
    r.UnionRect(CRect(r), loop);
  }
  r.UnionRect(CRect(r), GetLabelBox());
  result = r;
}

void CLink::GetDeviceRect(CRect &result, const IDrawContext &dc) const {
  CRect r;
  GetRect(r);
  result = dc.LPtoDP(r);
  result.NormalizeRect();
}

void CLink::GetAreaRegion(std::vector<CPoint> &region, const IDrawContext &dc) const {
  CPoint s = dc.LPtoDP(GetStartPoint());
  CPoint e = dc.LPtoDP(GetEndPoint());
  bool steep = std::llabs(int64_t(e.y) - s.y) > std::llabs(int64_t(e.x) - s.x);
  // Widens the line by one device unit to each side across its main direction. A line from (0, 0)
  // to (10, 100) is steep and gets the corners (-1, 0), (1, 0), (11, 100) and (9, 100).
  if (steep)
    region = {CPoint(s.x - 1, s.y), CPoint(s.x + 1, s.y), CPoint(e.x + 1, e.y),
              CPoint(e.x - 1, e.y)};
  else
    region = {CPoint(s.x, s.y - 1), CPoint(s.x, s.y + 1), CPoint(e.x, e.y + 1),
              CPoint(e.x, e.y - 1)};
}

// Two opposite corners suffice for an upright rectangle. The label box counts too, so it must also
// lie inside.
bool CLink::IsInRect(const CRect &rect) const {
  CRect r;
  GetRect(r);
  return rect.PtInRect(r.TopLeft()) && rect.PtInRect(r.BottomRight());
}

bool CLink::HitTest(CPoint point, const IDrawContext &dc) const {
  CSize ext = dc.GetWindowExt();
  // The tolerances follow the window extent, so they scale with the zoom: 1/100 of its width and
  // 1/40 of its height.
  int64_t tx = ext.cx / 100;
  int64_t ty = ext.cy / 40;
  int64_t px = point.x;
  int64_t py = point.y;

  if (IsLoop()) {
    CRect box = GetLoopBox();
    box.NormalizeRect();
    box.InflateRect(int(tx), int(tx));
    if (!box.PtInRect(point))
      return false;
    CPoint c = box.CenterPoint();
    double dx = double(px - c.x);
    double dy = double(py - c.y);
    int64_t d = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
    // Accepts a ring around the loop, not its middle. With tx = 10 and an original half width of
    // 50, the inflated box gives 60, so distances from 31 to 89 pass, as far as the box allows.
    return std::llabs(d - (int64_t(box.right) - c.x)) < 3 * tx;
  }

  CPoint a = GetStartPoint();
  CPoint b = GetEndPoint();
  // Ordered by x, so that the range test, the clamp and the slope below can take x2 - x1 as not
  // negative.
  if (a.x > b.x)
    std::swap(a, b);
  int64_t x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
  if (px < x1 - tx || px > x2 + tx)
    return false;
  // On a nearly upright line a small step in x changes y a lot, which would defeat the y
  // tolerance. From (0, 0) to (5, 200), 200 exceeds 50, so any y between the ends is a hit.
  if (std::llabs(y2 - y1) > 10 * (x2 - x1) && py >= std::min(y1, y2) &&
      py <= std::max(y1, y2))
    return true;
  // Prevents a division by zero for an upright line that was missed above.
  if (x1 == x2)
    return false;
  // The point may lie up to tx beyond an end, where the line must not be extended.
  int64_t x = std::clamp(px, x1, x2);
  int64_t y = y1 + static_cast<int64_t>(double(y2 - y1) / double(x2 - x1) * double(x - x1));
  return y - ty <= py && py <= y + ty;
}

bool CLink::IsVisible() const {
  if (!m_sourceNeuron || !m_targetNeuron)
    return true;
  if (m_sourceNeuron->IsVisible() || m_targetNeuron->IsVisible())
    return true;
  // With both neurons hidden, the link still shows when it joins two different collapsed groups;
  // inside one group it is hidden.
  return m_sourceNeuron->GetCollapsedGroup() != m_targetNeuron->GetCollapsedGroup();
}

//===----------------------------------------------------------------------===//
// Drawing
//===----------------------------------------------------------------------===//

void CLink::Draw(IDrawContext &dc, bool ignoreSelection, bool /*noLabels*/) {
  if (m_selected && !ignoreSelection)
    DrawSelected(dc);
  else
    DrawNormal(dc);
}

void CLink::DrawNormal(IDrawContext &dc) {
  SPen pen;
  pen.width = 1;
  if (m_locked) {
    pen.color = kLockedColour;
  } else {
    // Weight 0 gives grey (127, 127, 127), 1 gives red (254, 0, 0) and -1 gives blue (0, 0, 254).
    // For 0.5, k is 63 and the colour (190, 64, 64). A NaN is drawn grey.
    int k = ScaledUnit(GetValue(), 127.0, 0.0);
    pen.color = RGB(unsigned(127 + k), unsigned(127 - std::abs(k)), unsigned(127 - k));
  }
  DrawWith(dc, pen);
}

void CLink::DrawSelected(IDrawContext &dc) {
  SPen pen;
  pen.width = 2;
  pen.color = m_locked ? kLockedColour : kSelectedColour;
  DrawWith(dc, pen);
}

void CLink::DrawWith(IDrawContext &dc, const SPen &basePen) {
  bool loop = IsLoop();
  SPen pen = basePen;
  pen.style = (m_isBackward || loop) ? EPenStyle::dash : EPenStyle::solid;
  SPen oldPen = dc.SelectPen(pen);
  CPoint start = GetStartPoint();
  CPoint end = GetEndPoint();
  if (loop)
    dc.Arc(GetLoopBox(), start, end);
  else
    dc.Line(start, end);
  // The caller's pen is put back before the label, which is drawn last and so lies over the line.
  dc.SelectPen(oldPen);
  DrawLabel(dc);
}

void CLink::DrawLabel(IDrawContext &dc) const {
  if (!m_displayWeight)
    return;
  SColor colour = m_selected ? kSelectedLabelColour
                  : IsDarkColorScheme() ? kDarkLabelColour
                                        : kLightLabelColour;
  std::string text = FormatDoubleDigits(GetValue(), g_weightDecimals);
  SFont oldFont = dc.SelectFont(g_linkLabelFont);
  SColor oldColour = dc.SetTextColor(colour);
  EBkMode oldMode = dc.SetBkMode(EBkMode::transparent);
  // DT_NOCLIP keeps a text wider than the label box from being cut off.
  dc.DrawText(text, GetLabelBox(), DT_CENTER | DT_NOCLIP);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  dc.SelectFont(oldFont);
}

// Divides the link into m_length parts and colours each by the weight times one slot value, so
// that signals can be seen travelling along the delay line.
void CLink::DrawSpikes(IDrawContext &dc) {
  double weight = GetValue();
  CPoint start = GetStartPoint();
  CPoint end = GetEndPoint();
  bool loop = IsLoop();
  CRect box = GetLoopBox();
  int64_t r = box.Width() / 2;
  CPoint centre(box.left + int(r), box.top + int(r));
  const double *slots = Slots();
  int64_t length = m_length;

  // The end of part k (0: the start point, length: the end point).
  auto partEnd = [&](int64_t k) -> CPoint {
    if (k == 0)
      return start;
    if (k == length)
      return end;
    if (!loop)
      return CPoint(start.x + int(k * (int64_t(end.x) - start.x) / length),
                    start.y + int(k * (int64_t(end.y) - start.y) / length));
    // The angle runs from -2.498 to 2.498 radians. With length 4 the inner ends lie at -1.249, 0
    // and 1.249, where 0 is the rightmost point of the circle. The outermost ends are the exact
    // anchors, returned above.
    double theta = double(k) * 4.996 / double(length) - 2.498;
    return CPoint(centre.x + int(double(r) * std::cos(theta)),
                  centre.y - int(double(r) * std::sin(theta)));
  };

  SPen pen;
  pen.width = m_selected ? 4 : 2;
  std::optional<SPen> oldPen; // the pen to put back once one was selected
  for (int64_t i = 1; i <= length; ++i) {
    double v;
    if (length < 2) {
      v = m_currentValue;
    } else {
      // Walks back through the ring from the slot before m_ringIndex and ends at m_ringIndex
      // itself: length 4 and index 1 visit the slots 0, 3, 2, 1.
      int64_t slot = m_ringIndex - i;
      if (slot < 0)
        slot += length;
      v = slots[slot];
    }
    double s = weight * v;
    // Parts without a signal leave the link's normal drawing visible. A NaN is not equal to zero
    // and is drawn.
    if (s == 0.0)
      continue;
    pen.color = GetSpikeColour(s);
    SPen previous = dc.SelectPen(pen);
    // Just the first call returns the caller's pen; later ones return a spike pen selected here.
    if (!oldPen)
      oldPen = previous;
    CPoint from = partEnd(i - 1);
    CPoint to = partEnd(i);
    if (loop)
      dc.Arc(box, from, to);
    else
      dc.Line(from, to);
  }
  if (oldPen)
    dc.SelectPen(*oldPen);
}
