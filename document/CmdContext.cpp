//===- CmdContext.cpp - The document as the edit commands use it -----------===//

#include "document/CmdContext.h"

#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "platform/AppMessages.h"

#include <memory>

ICmdContext::~ICmdContext() = default;

void CNetCmdContext::UpdateAllViews(int hint, const CGraphObjList *objects) {
  if (!m_channel.HasReceiver())
    return;
  // For other hints, or without a list, the message still goes out, with an empty set of areas.
  auto areas = std::make_unique<CRedrawAreas>();
  if (hint == kHintRedrawElements && objects) {
    areas->m_areas.reserve(objects->size());
    for (CGraphObj *element : *objects) {
      CRect area;
      // The rectangle is taken now, while the element surely exists; the posted message carries no
      // element pointers.
      element->GetRect(area);
      areas->m_areas.push_back(area);
    }
  }
  m_channel.Post(WM_APP_UPDATE_VIEW, hint, 0, std::move(areas));
}

// Either switch is enough: the global link display or the net's own transport flag.
bool CNetCmdContext::AreLinksDrawn() const {
  return g_showLinks.load() || (m_net.m_displayFlags & CNeuronNet::kShowLinkTransport) != 0;
}
