//===- CmdContext.cpp - The document as the edit commands use it -----------===//

#include "document/undo/CmdContext.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "platform/AppMessages.h"

#include <memory>

// Holds the fallback behaviour of a document and the bare-net version of it that talks to the view
// by messages alone. The base versions work on the net's marks or do nothing, and they route
// redraws through UpdateAllViews. The bare-net version turns each request into a channel post,
// with element areas measured beforehand, and drops it when no receiver is there.
ICmdContext::~ICmdContext() = default;

void ICmdContext::SetSelection(const CGraphObjList &list) {
  CNeuronNet &net = GetNet();
  for (CNeuron *neuron : net.GetNeurons())
    neuron->m_selected = false;
  for (CLink *link : net.GetLinks())
    link->m_selected = false;
  for (CGroup *group : net.GetGroups())
    group->m_selected = false;
  // Marks are set only after every old one is cleared, so an element both selected before and
  // named in the list ends up selected. Null entries are skipped.
  for (CGraphObj *element : list)
    if (element)
      element->m_selected = true;
  UpdateSelection();
}

bool ICmdContext::SnapToGrid(CPoint &point) const {
  (void)point;
  return false;
}

CNeuronNet *ICmdContext::ExchangeNet(CNeuronNet *net) {
  (void)net;
  return nullptr;
}

void ICmdContext::PostViewCommand(unsigned commandId) { (void)commandId; }

void ICmdContext::RunLongWork(const std::function<void()> &work) { work(); }

void ICmdContext::RedrawValues() { UpdateAllViews(kHintRedrawAll, nullptr); }

std::unique_ptr<CRedrawAreas> MakeRedrawAreas(const CGraphObjList &elements) {
  auto areas = std::make_unique<CRedrawAreas>();
  if (elements.size() > kMostRedrawAreas) {
    // Far beyond any net's extent, still mapped without overflow.
    constexpr int kFar = 1 << 28;
    // Each side is 2^29 units long, which still fits a 32-bit int, so width and height can be
    // computed.
    areas->m_areas.emplace_back(-kFar, -kFar, kFar, kFar);
    return areas;
  }
  areas->m_areas.reserve(elements.size());
  for (const CGraphObj *element : elements) {
    CRect area;
    element->GetRect(area);
    areas->m_areas.push_back(area);
  }
  return areas;
}

void CNetCmdContext::UpdateAllViews(int hint, const CGraphObjList *objects) {
  if (!m_channel.HasReceiver())
    return;
  // The areas are measured now, not when the message is handled, so the payload carries no element
  // pointers. Any other hint, or a null list, sends an empty area list.
  auto areas = hint == kHintRedrawElements && objects ? MakeRedrawAreas(*objects)
                                                      : std::make_unique<CRedrawAreas>();
  m_channel.Post(WM_APP_UPDATE_VIEW, hint, 0, std::move(areas));
}

void CNetCmdContext::RedrawValues() {
  if (m_channel.HasReceiver())
    m_channel.Post(WM_APP_UPDATE_VIEW, kHintRedrawAll, kUpdateValuesOnly);
}

void CNetCmdContext::PostViewCommand(unsigned commandId) {
  if (m_channel.HasReceiver())
    m_channel.Post(WM_COMMAND, commandId, 0);
}

bool CNetCmdContext::AreLinksDrawn() const {
  return g_showLinks.load() || (m_net.m_displayFlags & CNeuronNet::kShowLinkTransport) != 0;
}
