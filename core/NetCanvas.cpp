//===- NetCanvas.cpp - Canvas operations over all elements of a net -------===//

#include "core/NetCanvas.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"

#include <vector>

namespace {

/// The proxy ports of the walk in progress (stage 0).
std::vector<CProxyPort *> &ScratchPorts() {
  // The list outlives each walk, so its capacity is reused. It holds plain pointers that it does
  // not own, and NextElement refills it when stage 0 begins.
  static std::vector<CProxyPort *> ports;
  return ports;
}

/// Walk stages.
constexpr uint8_t kStagePorts = 0;
// The stage numbers must stay consecutive and in walk order, because NextElement moves on by
// incrementing the stage. The links stage must also stay the last one before kStageEnd, since the
// default branches of its switches stand for it.
constexpr uint8_t kStageNeurons = 1;
constexpr uint8_t kStageGroups = 2;
constexpr uint8_t kStageLinks = 3;
constexpr uint8_t kStageEnd = 4;

/// The port that shows one side of a hidden neuron, or null.
CProxyPort *ShowingPort(const CNeuron &neuron, bool output) {
  // The neuron's own port is not returned directly but asked for the port that represents it, and
  // that answer may be null as well. Callers therefore have to test the result.
  CProxyPort *port = output ? neuron.m_outputProxyPort : neuron.m_inputProxyPort;
  return port ? port->GetRepresentingPort() : nullptr;
}

/// Whether the neuron takes part in connection-point highlighting: it is
/// visible or a proxy port stands for one of its sides.
bool IsConnectable(const CNeuron &neuron) {
  // UpdateAnchorHighlight, ClearAnchorHighlights and FindHighlightedNeuron share this test, so
  // what one of them sets the others can find and clear. Changing it for one alone would leave
  // highlights that the others skip.
  return neuron.IsVisible() || ShowingPort(neuron, false) || ShowingPort(neuron, true);
}

/// Whether \p p lies strictly inside \p r (no edge counts).
bool StrictlyInside(const CRect &r, CPoint p) {
  return p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom;
}

/// Sets the selected mark of \p element to \p on; appends it to \p changed
/// when it changed. Returns whether it changed.
bool SetSelected(CGraphObj &element, bool on, CGraphObjList *changed) {
  // Leaving early on an unchanged mark keeps untouched elements out of the changed list and makes
  // the return value mean a real change.
  if (element.m_selected == on)
    return false;
  element.m_selected = on;
  if (changed)
    changed->push_back(&element);
  return true;
}

} // namespace

//===----------------------------------------------------------------------===//
// Element walk
//===----------------------------------------------------------------------===//

void CNetCanvas::StartWalk() {
  // The three fields live in the net, so two canvases over the same net share one walk, and
  // starting it through one restarts it for the other.
  m_net.m_walkStage = kStagePorts;
  m_net.m_walkPosition = kNoPosition;
  m_net.m_walkEnded = false;
}

bool CNetCanvas::IsWalkEnded() const { return m_net.m_walkEnded; }

// A null result does not by itself mean the end, so callers loop on the end flag. For two neurons,
// no groups and one shown link, without proxy ports, the calls return: null (ports skipped),
// neuron 0, neuron 1, null (empty groups), the link, then null with the end flag set.
CGraphObj *CNetCanvas::NextElement(bool includeProxyPorts) {
  uint8_t &stage = m_net.m_walkStage;
  size_t &position = m_net.m_walkPosition;
  auto nextStage = [&] {
    ++stage;
    position = kNoPosition;
  };

  // The flag is raised one call after the last stage was left, not together with the last element.
  // Otherwise NextVisibleElement would have no way to tell a returned last element from a finished
  // walk.
  if (stage >= kStageEnd) {
    m_net.m_walkEnded = true;
    return nullptr;
  }
  if (stage == kStagePorts && !includeProxyPorts) {
    nextStage();
    return nullptr;
  }
  if (stage == kStageLinks && !(m_net.m_displayFlags & CNeuronNet::kShowLinks)) {
    nextStage();
    return nullptr;
  }
  // The missing position marks the first step of stage 0, so the ports are gathered once per walk
  // and not again while the walk steps through them.
  if (stage == kStagePorts && position == kNoPosition) {
    std::vector<CProxyPort *> &ports = ScratchPorts();
    ports.clear();
    for (CGroup *group : m_net.GetGroups())
      for (CProxyPort *port : group->GetProxyPorts())
        ports.push_back(port);
  }

  size_t count = 0;
  switch (stage) {
  case kStagePorts:
    count = ScratchPorts().size();
    break;
  case kStageNeurons:
    count = m_net.GetNeurons().size();
    break;
  case kStageGroups:
    count = m_net.GetGroups().size();
    break;
  default:
    count = m_net.GetLinks().size();
    break;
  }
  if (position == kNoPosition)
    position = 0;
  // The count is read afresh on each call, so a net list that shrank between two steps ends its
  // stage here instead of being indexed past its end.
  if (position >= count) { // an empty list (or one that shrank meanwhile)
    nextStage();
    return nullptr;
  }

  CGraphObj *element = nullptr;
  switch (stage) {
  case kStagePorts:
    element = ScratchPorts()[position];
    break;
  case kStageNeurons:
    element = m_net.GetNeurons()[position];
    break;
  case kStageGroups:
    element = m_net.GetGroups()[position];
    break;
  default:
    element = m_net.GetLinks()[position];
    break;
  }
  // Leaving the stage together with its last element resets the position, so the next call begins
  // the following list at 0. With three neurons, returning position 2 makes the position 3 and
  // moves on to the groups.
  if (++position >= count)
    nextStage();
  return element;
}

// Skips both the nulls of stage changes and hidden elements, so here null does mean the end.
// StartWalk has to come first: once the end flag is set, this returns null at once.
CGraphObj *CNetCanvas::NextVisibleElement(bool includeProxyPorts) {
  while (!m_net.m_walkEnded) {
    CGraphObj *element = NextElement(includeProxyPorts);
    if (element && element->IsVisible())
      return element;
  }
  return nullptr;
}

// Runs the walk to its end before returning, so the caller can change selections or start another
// walk without disturbing this one.
CGraphObjList CNetCanvas::CollectVisibleElements(bool includeProxyPorts) {
  CGraphObjList elements;
  StartWalk();
  while (CGraphObj *element = NextVisibleElement(includeProxyPorts))
    elements.push_back(element);
  return elements;
}

//===----------------------------------------------------------------------===//
// Area and drawing
//===----------------------------------------------------------------------===//

void CNetCanvas::GetBoundingRect(CRect &rect) const {
  bool first = true;
  auto add = [&](const CGraphObj &element) {
    if (!element.IsVisible())
      return;
    CRect area;
    element.GetRect(area);
    // The first visible area replaces the caller's rectangle rather than joining it, so whatever
    // the rectangle held before does not widen the result.
    if (first)
      rect = area;
    else
      rect.UnionRect(rect, area);
    first = false;
  };
  for (const CNeuron *neuron : m_net.GetNeurons())
    add(*neuron);
  for (const CGroup *group : m_net.GetGroups())
    add(*group);
}

void CNetCanvas::DrawNeuronsAndGroups(IDrawContext &dc, const ElementFilter &shown) const {
  // An empty std::function tests as false and would throw if called, so the filter is tested
  // before it is used.
  const auto drawn = [&](const CGraphObj &element) {
    return element.IsVisible() && (!shown || shown(element));
  };
  for (CNeuron *neuron : m_net.GetNeurons())
    if (drawn(*neuron))
      neuron->Draw(dc, false, false);
  for (CGroup *group : m_net.GetGroups())
    if (drawn(*group))
      group->Draw(dc, false, false);
}

void CNetCanvas::DrawLink(IDrawContext &dc, const ElementFilter &shown, CLink &link) const {
  if (!link.IsVisible() || (shown && !shown(link)))
    return;
  if (m_net.m_displayFlags & CNeuronNet::kShowLinks)
    link.Draw(dc, false, false);
  // Tested apart from the link flag, so transport marks can appear without the link itself. They
  // come after the link, and so on top of it. A countdown of 2 draws them, a countdown of 1 does
  // not.
  if ((m_net.m_displayFlags & CNeuronNet::kShowLinkTransport) && link.GetActivityCountdown() > 1)
    link.DrawSpikes(dc);
}

void CNetCanvas::DrawLinks(IDrawContext &dc, const ElementFilter &shown) const {
  // DrawLink would draw nothing with both flags off, so this only spares the pass over a possibly
  // long link list.
  if (!(m_net.m_displayFlags & (CNeuronNet::kShowLinks | CNeuronNet::kShowLinkTransport)))
    return;
  for (CLink *link : m_net.GetLinks())
    DrawLink(dc, shown, *link);
}

void CNetCanvas::DrawListedLinks(IDrawContext &dc, const ElementFilter &shown, bool linksInFront,
                                 std::span<const uint32_t> links) const {
  if (linksInFront)
    DrawNeuronsAndGroups(dc, shown);
  if (m_net.m_displayFlags & (CNeuronNet::kShowLinks | CNeuronNet::kShowLinkTransport)) {
    const std::vector<CLink *> &all = m_net.GetLinks();
    // Positions beyond the link list are skipped, so a list of positions taken when the net had
    // more links does not index out of range.
    for (const uint32_t position : links)
      if (position < all.size())
        DrawLink(dc, shown, *all[position]);
  }
  if (!linksInFront)
    DrawNeuronsAndGroups(dc, shown);
}

void CNetCanvas::DrawLinksInFront(IDrawContext &dc, const ElementFilter &shown) const {
  DrawNeuronsAndGroups(dc, shown);
  DrawLinks(dc, shown);
}

void CNetCanvas::DrawLinksBehind(IDrawContext &dc, const ElementFilter &shown) const {
  DrawLinks(dc, shown);
  DrawNeuronsAndGroups(dc, shown);
}

//===----------------------------------------------------------------------===//
// Selection
//===----------------------------------------------------------------------===//

bool CNetCanvas::SelectElementAtPoint(CPoint point, const IDrawContext &dc, CGraphObjList *changed,
                                      bool includeProxyPorts) {
  CGraphObj *hit = nullptr;
  StartWalk();
  while (CGraphObj *element = NextVisibleElement(includeProxyPorts)) {
    if (element->HitTest(point, dc)) {
      hit = element;
      break;
    }
  }
  // This leaves before the deselecting walk, so clicking one of several selected elements keeps
  // the whole selection.
  if (hit && hit->m_selected)
    return false;

  bool any = hit && SetSelected(*hit, true, changed);
  // Walked again, not listed: a big net's list would be megabytes.
  StartWalk();
  // Proxy ports are always included here, even when the click could not hit them, so a selected
  // port does not stay selected beside the new element. With no hit, every visible element is
  // deselected.
  while (CGraphObj *element = NextVisibleElement(true))
    if (element != hit)
      any |= SetSelected(*element, false, changed);
  return any;
}

bool CNetCanvas::SelectNextElementAtPoint(CPoint point, const IDrawContext &dc,
                                          CGraphObjList *changed) {
  bool any = false;
  CGraphObjList hits;
  // One pass sorts the elements: those missed by the point are deselected at once, and those hit
  // are kept in walk order for the cycling below.
  for (CGraphObj *element : CollectVisibleElements(true)) {
    if (element->HitTest(point, dc))
      hits.push_back(element);
    else
      any |= SetSelected(*element, false, changed);
  }

  CGraphObj *current = nullptr;
  bool tookOver = false;
  // With hits A, B, C and B selected, A is passed over, B becomes current, then C is selected and
  // B deselected. With C selected, the loop ends without a takeover and the wrap below selects A
  // and deselects C.
  for (CGraphObj *element : hits) {
    if (tookOver) {
      any |= SetSelected(*element, false, changed);
      continue;
    }
    // When several hits are selected, the later one replaces the earlier as current, so the cycle
    // goes on from the last of them. With A and B selected out of A, B, C, the result is C alone.
    if (element->m_selected) {
      if (current)
        any |= SetSelected(*current, false, changed);
      current = element;
    } else if (current) {
      any |= SetSelected(*element, true, changed);
      any |= SetSelected(*current, false, changed);
      tookOver = true;
    }
  }
  // Handles the wrap from the last hit to the first, and also the case where no hit was selected.
  // A single hit that is already selected fails the last test and stays selected.
  if (!tookOver && !hits.empty() && !hits.front()->m_selected) {
    any |= SetSelected(*hits.front(), true, changed);
    if (current && current != hits.front())
      any |= SetSelected(*current, false, changed);
  }
  return any;
}

bool CNetCanvas::SelectByActivation(double low, double high, bool inside, CGraphObjList *changed) {
  bool any = false;
  for (CNeuron *neuron : m_net.GetNeurons()) {
    if (!neuron->IsVisible())
      continue;
    double act = neuron->m_act;
    bool within = low <= act && act <= high;
    // Both bounds belong to the inside: for 0.2 to 0.8, an activation of 0.8 is selected with
    // inside set and not without it. A NaN activation fails every comparison and is deselected in
    // both modes. Hidden neurons, groups and links keep their marks.
    bool select = inside ? within : (act < low || act > high);
    any |= SetSelected(*neuron, select, changed);
  }
  return any;
}

//===----------------------------------------------------------------------===//
// Connection-point highlights
//===----------------------------------------------------------------------===//

namespace {

/// The device-unit area that one side's highlight of \p neuron covers: for a
/// visible neuron the highlighted mark grown by one pixel, for a hidden one
/// the area of the port that shows that side (empty when there is none).
CRect HighlightArea(const CNeuron &neuron, bool output, const IDrawContext &dc) {
  // A hidden neuron has no mark of its own on the canvas, so the port's area is used. That area is
  // already in device units and needs no conversion.
  if (!neuron.IsVisible()) {
    CRect area;
    if (CProxyPort *port = ShowingPort(neuron, output))
      port->GetDeviceRect(area, dc);
    return area;
  }
  CRect mark = output ? neuron.GetOutputMarkRect(true) : neuron.GetInputMarkRect(true);
  CRect device = dc.LPtoDP(mark);
  // Converting to device units can swap edges when the mapping flips an axis. They are put in
  // order before growing, since growing a rectangle with swapped edges would shrink it.
  device.NormalizeRect();
  device.InflateRect(1, 1);
  return device;
}

/// Whether \p point lies on one side's connection point of \p neuron: strictly
/// inside the anchor mark of a visible neuron, in the port of a hidden one.
bool IsOnAnchor(const CNeuron &neuron, bool output, CPoint point, const IDrawContext &dc) {
  // The point is compared with the mark in the mark's own units, without conversion through the
  // context. The smaller test against the unhighlighted mark means that lighting an anchor does
  // not change where it reacts.
  if (neuron.IsVisible())
    return StrictlyInside(output ? neuron.GetOutputMarkRect(false) : neuron.GetInputMarkRect(false),
                          point);
  CProxyPort *port = ShowingPort(neuron, output);
  return port && port->HitTest(point, dc);
}

bool IsHighlighted(const CNeuron &neuron, bool output) {
  return output ? neuron.IsOutputAnchorHighlighted() : neuron.IsInputAnchorHighlighted();
}

void SetHighlight(CNeuron &neuron, bool output, bool on) {
  if (output)
    neuron.SetOutputAnchorHighlight(on);
  else
    neuron.SetInputAnchorHighlight(on);
}

} // namespace

bool CNetCanvas::ClearHighlight(CNeuron &neuron, bool output, const InvalidateFn &invalidate,
                                const IDrawContext &dc) const {
  if (!IsHighlighted(neuron, output))
    return false;
  // The flag is cleared before the area is invalidated, so a repaint shows the plain mark.
  // HighlightArea does not read the flag, so it still covers the highlighted mark that has to be
  // erased.
  SetHighlight(neuron, output, false);
  if (invalidate)
    invalidate(HighlightArea(neuron, output, dc));
  return true;
}

bool CNetCanvas::UpdateAnchorHighlight(CPoint point, const InvalidateFn &invalidate,
                                       const IDrawContext &dc, int mode) {
  if (!(m_net.m_displayFlags & CNeuronNet::kShowLinks))
    return false;
  bool found = false;
  bool any = false;
  auto highlight = [&](CNeuron &neuron, bool output) {
    SetHighlight(neuron, output, true);
    if (invalidate)
      invalidate(HighlightArea(neuron, output, dc));
    any = true;
  };
  for (CNeuron *neuron : m_net.GetNeurons()) {
    if (!IsConnectable(*neuron))
      continue;
    // Once an anchor was found, the remaining neurons only lose their highlights, so where anchors
    // overlap the first neuron in list order wins.
    if (found) {
      any |= ClearHighlight(*neuron, false, invalidate, dc);
      any |= ClearHighlight(*neuron, true, invalidate, dc);
      continue;
    }
    if (IsOnAnchor(*neuron, false, point, dc)) {
      // An anchor under the point ends the search even when it may not be lit: in kConnectOutput
      // mode, a point on an input anchor sets found without highlighting it. One that is already
      // lit is not invalidated again, which avoids repaints while the pointer moves within it.
      if (neuron->m_neuronType != NT_INPUT && !IsHighlighted(*neuron, false) &&
          (mode == kConnectInput || mode == kConnectEither))
        highlight(*neuron, false);
      found = true;
      continue;
    }
    any |= ClearHighlight(*neuron, false, invalidate, dc);
    // The output side is tested only after the input side missed, so the input side wins where
    // both cover the point, as when one port stands for both.
    if (IsOnAnchor(*neuron, true, point, dc)) {
      if (!IsHighlighted(*neuron, true) && (mode == kConnectOutput || mode == kConnectEither))
        highlight(*neuron, true);
      found = true;
      continue;
    }
    any |= ClearHighlight(*neuron, true, invalidate, dc);
  }
  return any;
}

bool CNetCanvas::ClearAnchorHighlights(const InvalidateFn &invalidate, const IDrawContext &dc) {
  bool any = false;
  for (CNeuron *neuron : m_net.GetNeurons()) {
    if (!IsConnectable(*neuron))
      continue;
    // The |= operator evaluates its right side in any case, so both sides are cleared. A
    // short-circuiting || would skip the rest after the first change.
    any |= ClearHighlight(*neuron, false, invalidate, dc);
    any |= ClearHighlight(*neuron, true, invalidate, dc);
  }
  return any;
}

CNeuron *CNetCanvas::FindHighlightedNeuron() const {
  for (CNeuron *neuron : m_net.GetNeurons())
    if (IsConnectable(*neuron) && (IsHighlighted(*neuron, false) || IsHighlighted(*neuron, true)))
      return neuron;
  return nullptr;
}
