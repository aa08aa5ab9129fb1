//===- ProxyPort.cpp - A connection point on a group's border -------------===//

#include "core/ProxyPort.h"

#include "core/Constants.h"
#include "core/Group.h"
#include "core/Neuron.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Implements a port on a group's border that stands for one side of a neuron or for a port of a
// member group. Binding is two-sided: the port holds its bound element, and the neuron or inner
// port points back, so connecting and disconnecting must change both ends. Bound elements lead
// inward to the neuron, while outer ports lead outward to the one that represents a hidden port.
// The place is a fraction of the owner group's size, from which geometry and drawing are worked
// out on each call. Records hold IDs and flags but no links, so ports must be connected again
// after loading.
KV_IMPLEMENT_SERIAL(CProxyPort, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

SFont g_portNameFont{CProxyPort::kDefaultSize / 2, false, std::string()};
// The size g_portNameFont was made for. Draw compares it with the port's size, so the two globals
// must change together.
uint16_t g_portNameFontSize = CProxyPort::kDefaultSize;

void CreateProxyPortFont(uint16_t size) {
  g_portNameFont = SFont{size / 2, false, std::string()};
  g_portNameFontSize = size;
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. The two bytes
// C3 A9 count as one character.
size_t CountTextCharacters(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {
/// Limit of a relative coordinate.
constexpr double kRelativeLimit = 0.5;
/// Limit of a relative coordinate reached by moving the port.
constexpr double kMoveLimit = 0.45;

/// \p value limited to -0.5..0.5; NaN becomes 0.
double ClampRelative(double value) {
  // Has to be tested separately, because std::clamp hands NaN back unchanged and converting NaN to
  // int is undefined.
  if (std::isnan(value))
    return 0.0;
  return std::clamp(value, -kRelativeLimit, kRelativeLimit);
}

/// trunc(\p size * \p relative) for a relative coordinate within -0.5..0.5.
int ScaleRelative(uint16_t size, double relative) {
  return static_cast<int>(double(size) * ClampRelative(relative));
}

uint8_t FlagByte(bool flag) { return flag ? 1 : 0; }

// Drawing tools of the three forms and the side marker.
constexpr SColor kGrey = RGB(200, 200, 200);
constexpr SColor kLightGrey = RGB(230, 230, 230);
constexpr SColor kExtraGreen = RGB(150, 255, 150);
constexpr SColor kOutlineGreen = RGB(0, 128, 0);
constexpr SColor kRed = RGB(255, 0, 0);
constexpr SColor kBlue = RGB(0, 0, 255);
constexpr SColor kMarkerOutline = RGB(0, 150, 255);
constexpr SColor kInputNeuronFill = RGB(0, 150, 255);
constexpr SColor kHiddenNeuronFill = RGB(150, 150, 0);
constexpr SColor kOutputNeuronFill = RGB(0, 255, 150);
constexpr SColor kUnboundHatch = RGB(150, 150, 150);
} // namespace

//===----------------------------------------------------------------------===//
// Construction, copy, comparison
//===----------------------------------------------------------------------===//

CProxyPort::CProxyPort() = default;

CProxyPort::CProxyPort(const CProxyPort &other) : CGraphObj(other) { CopyFrom(other); }

CProxyPort::~CProxyPort() { ReleaseReferences(); }

void CProxyPort::CopyFrom(const CProxyPort &other) {
  m_portID = other.m_portID;
  m_name = other.m_name;
  m_relativePosition = other.m_relativePosition;
  m_size = other.m_size;
  m_showName = other.m_showName;
  m_targetID = other.m_targetID;
  m_reservedValue = other.m_reservedValue;
  m_isOutput = other.m_isOutput;
  m_isNested = other.m_isNested;
  // The target ID is copied but the link is not: a neuron side or an inner port points back at a
  // single port, which remains the original.
  m_boundElement = nullptr;
  m_bound = false;
  m_highlighted = false;
}

// Compares the stored settings. The nested flag, the live binding and the highlight are left out,
// so a bound port can equal its unbound copy.
bool CProxyPort::IsEqual(const CProxyPort &other) const {
  return m_portID == other.m_portID && m_targetID == other.m_targetID &&
         m_reservedValue == other.m_reservedValue && m_name == other.m_name &&
         m_relativePosition.m_x == other.m_relativePosition.m_x &&
         m_relativePosition.m_y == other.m_relativePosition.m_y && m_size == other.m_size &&
         m_showName == other.m_showName && m_isOutput == other.m_isOutput;
}

//===----------------------------------------------------------------------===//
// Binding
//===----------------------------------------------------------------------===//

CNeuron *CProxyPort::GetBoundNeuron() const { return dynamic_cast<CNeuron *>(m_boundElement); }

CProxyPort *CProxyPort::GetBoundPort() const { return dynamic_cast<CProxyPort *>(m_boundElement); }

// Follows nested ports inward until one is bound to a neuron. An unbound port anywhere on the way
// gives null.
CNeuron *CProxyPort::FindFinalNeuron() const {
  const CProxyPort *port = this;
  while (port->m_bound && port->m_isNested) {
    const CProxyPort *inner = port->GetBoundPort();
    // The second test ends a chain that leads back to the starting port, which would otherwise
    // loop forever.
    if (!inner || inner == this)
      return nullptr;
    port = inner;
  }
  return port->m_bound ? port->GetBoundNeuron() : nullptr;
}

// Binds to the port of memberGroup that has the given ID, and takes over its ID and direction. A
// null group clears the target. When no port matches, this port ends up unbound, with the nested
// flag set and its former target ID kept.
void CProxyPort::ConnectToNestedPort(CGroup *memberGroup, int32_t portID) {
  if (m_bound || m_boundElement)
    Disconnect();
  if (!memberGroup) {
    m_targetID = 0;
    m_reservedValue = 0;
    return;
  }
  m_isNested = true;
  for (CProxyPort *found : memberGroup->GetProxyPorts()) {
    if (found->m_portID != portID || found == this)
      continue;
    // An inner port is re-exported by one outer port at a time.
    if (found->m_outerPort && found->m_outerPort != this)
      found->m_outerPort->Disconnect();
    // Both ends are set here, this port's bound element and the inner port's outer link.
    // Disconnect relies on the pair to undo the binding.
    m_portID = found->m_portID;
    m_targetID = memberGroup->GetID();
    m_boundElement = found;
    found->m_outerPort = this;
    m_bound = true;
    m_isOutput = found->m_isOutput;
    return;
  }
}

// The direction flag picks which side of the neuron is taken, so it must be right before the call.
// It must also stay the same while bound, because Disconnect uses it to find that side again.
void CProxyPort::ConnectToNeuron(CNeuron *neuron) {
  if (!neuron)
    return;
  if (m_boundElement && m_boundElement != neuron)
    Disconnect();
  // A neuron side has one proxy port; a different one bound there lets go.
  CProxyPort *&side = m_isOutput ? neuron->m_outputProxyPort : neuron->m_inputProxyPort;
  // Since side is a reference into the neuron, the former holder's Disconnect clears the very
  // pointer that is filled further down.
  if (side && side != this)
    side->Disconnect();
  m_boundElement = neuron;
  m_bound = true;
  m_isNested = false;
  side = this;
  m_targetID = neuron->GetID();
}

// Cuts the link at both ends but keeps the target ID, so the port still records what it was
// connected to. Without a bound element it does nothing.
void CProxyPort::Disconnect() {
  if (!m_boundElement)
    return;
  if (CProxyPort *inner = GetBoundPort()) {
    // The back pointer is cleared only if it still names this port; another port may have taken
    // the place since.
    if (inner->m_outerPort == this)
      inner->m_outerPort = nullptr;
  } else if (CNeuron *neuron = GetBoundNeuron()) {
    CProxyPort *&side = m_isOutput ? neuron->m_outputProxyPort : neuron->m_inputProxyPort;
    if (side == this)
      side = nullptr;
  }
  m_bound = false;
  m_boundElement = nullptr;
}

// Forgets the neuron without touching it, unlike Disconnect, which writes to the neuron's side
// pointer. The target ID is cleared as well, so the port no longer names that neuron.
void CProxyPort::ReleaseNeuron(const CNeuron *neuron) {
  if (!neuron || m_boundElement != neuron)
    return;
  m_boundElement = nullptr;
  m_bound = false;
  m_targetID = 0;
}

// Detaches the port from its outer port, from inner ports it represents and from its bound
// element. The destructor calls it so that none of these keeps a pointer to a deleted port.
void CProxyPort::ReleaseReferences() {
  if (m_outerPort)
    m_outerPort->Disconnect();
  m_outerPort = nullptr;
  // This walk needs the bound element to reach the inner ports, so it must run before Disconnect
  // cuts the first link.
  for (CProxyPort *inner = GetBoundPort(); inner && inner != this; inner = inner->GetBoundPort()) {
    if (inner->m_representingPort == this)
      inner->m_representingPort = nullptr;
  }
  Disconnect();
  m_representingPort = nullptr;
}

//===----------------------------------------------------------------------===//
// Place and visibility
//===----------------------------------------------------------------------===//

void CProxyPort::SetRelativePosition(CDoublePoint &point) {
  // Limits the caller's point in place, so the caller sees the values actually stored. NaN passes
  // through the clamp and is turned into 0 afterwards.
  point.m_x = std::clamp(point.m_x, -kRelativeLimit, kRelativeLimit);
  point.m_y = std::clamp(point.m_y, -kRelativeLimit, kRelativeLimit);
  if (std::isnan(point.m_x))
    point.m_x = 0.0;
  if (std::isnan(point.m_y))
    point.m_y = 0.0;
  m_relativePosition = point;
}

CPoint CProxyPort::GetPosition() const {
  if (!m_ownerGroup)
    return CPoint();
  CPoint centre = m_ownerGroup->m_position;
  uint16_t size = m_ownerGroup->m_size;
  // The offset is truncated towards zero: with the centre at 100, a group size of 50 and a
  // relative x of 0.25, 12.5 becomes 12 and x is 112.
  return CPoint(centre.x + ScaleRelative(size, m_relativePosition.m_x),
                centre.y + ScaleRelative(size, m_relativePosition.m_y));
}

void CProxyPort::SetPosition(CPoint point) {
  if (!m_ownerGroup || m_ownerGroup->m_size == 0)
    return;
  double size = m_ownerGroup->m_size;
  CPoint current = GetPosition();
  // Adds the wanted shift to the stored fraction instead of computing it afresh, so the part lost
  // to whole coordinates survives. With size 100 and 0.253 the port is 25 from the centre; moving
  // it to 30 gives 0.303. Setting the current position changes nothing.
  CDoublePoint moved(m_relativePosition.m_x + double(point.x - current.x) / size,
                     m_relativePosition.m_y + double(point.y - current.y) / size);
  SetRelativePosition(moved);
}

bool CProxyPort::MoveBy(CSize offset) {
  if (!m_ownerGroup || m_ownerGroup->m_size == 0)
    return false;
  double size = m_ownerGroup->m_size;
  double x = m_relativePosition.m_x + double(offset.cx) / size;
  double y = m_relativePosition.m_y + double(offset.cy) / size;
  // A move past the limit is refused rather than shortened: at size 100, an offset of 6 from 0.40
  // gives 0.46 and fails. The negated comparisons also refuse NaN, and both axes are tested before
  // either is written, so a refused move leaves the port as it was.
  if (!(std::fabs(x) <= kMoveLimit) || !(std::fabs(y) <= kMoveLimit))
    return false;
  m_relativePosition.m_x = x;
  m_relativePosition.m_y = y;
  return true;
}

bool CProxyPort::IsVisible() const { return m_ownerGroup && m_ownerGroup->IsVisible(); }

bool CProxyPort::UpdateVisibility() {
  if (IsVisible())
    m_representingPort = this;
  else
    m_representingPort = m_outerPort ? m_outerPort->FindVisiblePort() : nullptr;
  return IsVisible();
}

// Recurses outward until a port is visible or has no outer port. Each port visited on the way gets
// its own representing port refreshed too.
CProxyPort *CProxyPort::FindVisiblePort() {
  m_representingPort =
      IsVisible() ? this : (m_outerPort ? m_outerPort->FindVisiblePort() : nullptr);
  return m_representingPort;
}

//===----------------------------------------------------------------------===//
// Geometry and drawing
//===----------------------------------------------------------------------===//

CRect CProxyPort::GetSquare() const {
  // A highlighted port is drawn larger: for size 16 the half side grows from 8 to 14. Hit tests
  // and bounds use this square, so they grow with it.
  int half = m_highlighted ? 7 * m_size / 8 : m_size / 2;
  CPoint p = GetPosition();
  return CRect(p.x - half, p.y - half, p.x + half, p.y + half);
}

CRect CProxyPort::GetLabelRect() const {
  int length = int(CountTextCharacters(GetDescription()) + CountTextCharacters(m_name));
  int s = m_size;
  // Estimates the width as half the port size per character instead of measuring the text. With
  // size 16, ten characters reach 40 to either side of the port.
  int half = (length * (s / 2)) / 2;
  CPoint p = GetPosition();
  int top = p.y - s / 3;
  return CRect(p.x - half, top, p.x + half, top + s / 2);
}

CRect CProxyPort::GetMarkerRect() const {
  int s = m_size;
  // The marker's side is two thirds of the port size, and it starts a third of the size from the
  // centre. For size 15 an output marker spans y + 5 to y + 15, an input marker y - 15 to y - 5.
  int t = (2 * s) / 3;
  CPoint p = GetPosition();
  if (m_isOutput)
    return CRect(p.x - t / 2, p.y + s / 3, p.x + t / 2, p.y + s / 3 + t);
  return CRect(p.x - t / 2, p.y - s / 3 - t, p.x + t / 2, p.y - s / 3);
}

std::vector<CPoint> CProxyPort::GetMarkerTriangle() const {
  int s = m_size;
  int t = (2 * s) / 3;
  CPoint p = GetPosition();
  // Both triangles have their tip at the larger y, so an output marker points away from the port
  // and an input marker points into it. They must fit GetMarkerRect, which GetRect uses for the
  // bounds.
  if (m_isOutput) {
    int base = p.y + s / 3;
    return {CPoint(p.x - t / 2, base), CPoint(p.x + t / 2, base), CPoint(p.x, base + t)};
  }
  int base = p.y - s / 3 - t;
  return {CPoint(p.x - t / 2, base), CPoint(p.x + t / 2, base), CPoint(p.x, p.y - s / 3)};
}

SBrush CProxyPort::GetMarkerBrush() const {
  // The colour comes from the neuron at the end of the nested chain, not from the nearest bound
  // port. A chain that reaches no neuron gets the hatch.
  const CNeuron *neuron = m_bound ? FindFinalNeuron() : nullptr;
  if (!neuron)
    return SBrush::Hatched(EHatchStyle::diagCross, kUnboundHatch);
  switch (neuron->m_neuronType) {
  case NT_INPUT:
    return SBrush::Solid(kInputNeuronFill);
  case NT_OUTPUT:
    // An output neuron has its own colour on its output side only; its input side is coloured like
    // a hidden neuron.
    return SBrush::Solid(m_isOutput ? kOutputNeuronFill : kHiddenNeuronFill);
  default:
    return SBrush::Solid(kHiddenNeuronFill);
  }
}

bool CProxyPort::HitTest(CPoint point, const IDrawContext &) const {
  return GetSquare().PtInRect(point);
}

// Looks at two opposite corners of the square alone; the label and the marker may stick out of the
// rectangle.
bool CProxyPort::IsInRect(const CRect &rect) const {
  CRect square = GetSquare();
  return rect.PtInRect(square.TopLeft()) && rect.PtInRect(square.BottomRight());
}

void CProxyPort::GetRect(CRect &result) const {
  CRect area = GetSquare();
  CRect label = GetLabelRect();
  CRect marker = GetMarkerRect();
  // Covers square, label and marker together. The label counts even while the name is switched
  // off, so the bounds do not depend on that setting.
  area = CRect(std::min({area.left, label.left, marker.left}),
               std::min({area.top, label.top, marker.top}),
               std::max({area.right, label.right, marker.right}),
               std::max({area.bottom, label.bottom, marker.bottom}));
  area.InflateRect(1, 1);
  result = area;
}

void CProxyPort::GetDeviceRect(CRect &result, const IDrawContext &dc) const {
  CRect area;
  GetRect(area);
  result = dc.LPtoDP(area);
  // The mapping to device units may flip an axis, which would leave top and bottom or left and
  // right exchanged.
  result.NormalizeRect();
}

void CProxyPort::Draw(IDrawContext &dc, bool plain, bool hideCaption) {
  // All ports share one font, so it is made again whenever a port of another size is drawn.
  if (m_size != g_portNameFontSize)
    CreateProxyPortFont(m_size);

  SColor background;
  SColor captionBackground;
  SPen pen;
  SBrush brush;
  // A plain drawing suppresses the selection look only. A selected port then falls through to the
  // highlighted or normal look, and the extra selection still shows in the latter.
  if (m_selected && !plain) {
    background = m_extraSelected ? kExtraGreen : kLightGrey;
    pen = SPen{EPenStyle::dot, 1, kRed};
    brush = SBrush::Hatched(EHatchStyle::bDiagonal, kRed);
    captionBackground = kLightGrey;
  } else if (m_highlighted) {
    background = kBlue;
    pen = SPen{EPenStyle::dot, 1, kBlue};
    brush = SBrush::Hatched(EHatchStyle::bDiagonal, kBlue);
    captionBackground = kBlue;
  } else {
    background = m_extraSelected ? kExtraGreen : kGrey;
    pen = SPen{EPenStyle::solid, 1, kOutlineGreen};
    brush = SBrush::Solid(m_extraSelected ? kExtraGreen : kGrey);
    captionBackground = kGrey;
  }

  // The context's previous settings are kept here and put back at the end, so drawing a port does
  // not change how the caller's later output looks.
  SColor oldBackground = dc.SetBkColor(background);
  EBkMode oldMode = dc.SetBkMode(EBkMode::opaque);
  SPen oldPen = dc.SelectPen(pen);
  SBrush oldBrush = dc.SelectBrush(brush);
  dc.Rectangle(GetSquare());

  // The returned pen is ignored, because the one to restore was already saved when the first pen
  // was selected.
  dc.SelectPen(SPen{EPenStyle::solid, 1, kMarkerOutline});
  dc.SelectBrush(GetMarkerBrush());
  std::vector<CPoint> triangle = GetMarkerTriangle();
  dc.Polygon(triangle);

  if (m_showName && !hideCaption) {
    SFont oldFont = dc.SelectFont(g_portNameFont);
    dc.SetBkColor(captionBackground);
    dc.DrawText(GetDescription() + m_name, GetLabelRect(), DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    dc.SelectFont(oldFont);
  }

  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
  dc.SetBkMode(oldMode);
  dc.SetBkColor(oldBackground);
}

//===----------------------------------------------------------------------===//
// Record
//===----------------------------------------------------------------------===//

void CProxyPort::Serialize(CArchive &ar) {
  CGraphObj::Serialize(ar);
  if (ar.IsStoring()) {
    // The load branch reads the fields in this same order and with these widths, so any change has
    // to be made in both.
    ar << int32_t(m_portID) << m_name;
    CDoublePoint position = m_relativePosition;
    position.Serialize(ar);
    ar << uint16_t(m_size) << FlagByte(m_showName) << uint16_t(m_size) << int32_t(m_targetID)
       << int32_t(m_reservedValue) << FlagByte(m_isOutput) << FlagByte(m_isNested);
    return;
  }
  int32_t portID = 0;
  std::string name;
  CDoublePoint position;
  uint16_t size = 0;
  uint8_t showName = 0;
  int32_t targetID = 0;
  int32_t reservedValue = 0;
  uint8_t isOutput = 0;
  uint8_t isNested = 0;
  ar >> portID >> name;
  position.Serialize(ar);
  // The size is stored twice, before and after the name flag. Both must be read to keep the
  // following fields in step.
  ar >> size >> showName >> size >> targetID >> reservedValue >> isOutput >> isNested;

  // Members are set after the last read, so an exception from a short record leaves these fields
  // unchanged.
  m_portID = portID;
  m_name = std::move(name);
  // Goes through the setter so that a stored position outside the range or NaN is limited.
  SetRelativePosition(position);
  m_size = kDefaultSize; // every port is drawn at the standard size
  // Here 1 alone means shown, while any non-zero byte sets the two flags below.
  m_showName = showName == 1;
  m_targetID = targetID;
  m_reservedValue = reservedValue;
  m_isOutput = isOutput != 0;
  m_isNested = isNested != 0;
}

//===----------------------------------------------------------------------===//
// CProxyPortList
//===----------------------------------------------------------------------===//

CProxyPort *CProxyPortList::PopBack() {
  if (m_ports.empty())
    return nullptr;
  CProxyPort *port = m_ports.back();
  m_ports.pop_back();
  return port;
}

// Takes out the first occurrence and leaves the port's own bindings as they are; false means it
// was not listed.
bool CProxyPortList::Remove(const CProxyPort *port) {
  auto found = std::find(m_ports.begin(), m_ports.end(), port);
  if (found == m_ports.end())
    return false;
  m_ports.erase(found);
  return true;
}

bool CProxyPortList::Contains(const CProxyPort *port) const {
  return std::find(m_ports.begin(), m_ports.end(), port) != m_ports.end();
}

// Names compare byte by byte, so "10" comes before "2" and capitals before small letters. Ports
// with equal names keep their order.
void CProxyPortList::SortByName() {
  // Neighbours out of order swap until a pass swaps nothing: a stable sort.
  std::stable_sort(m_ports.begin(), m_ports.end(),
                   [](const CProxyPort *a, const CProxyPort *b) { return a->m_name < b->m_name; });
}
