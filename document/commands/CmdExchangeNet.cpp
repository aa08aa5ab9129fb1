//===- CmdExchangeNet.cpp - Replace the whole net --------------------------===//

#include "document/commands/CmdExchangeNet.h"

#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

// Swaps a held net with the document's net by exchanging pointers, so Execute and Undo share one
// step and differ in the m_applied state they require and leave behind.
CCmdExchangeNet::CCmdExchangeNet(ICmdContext &context)
    : m_context(context), m_heldNet(std::make_unique<CNeuronNet>()) {
  m_name = kCmdNameExchangeNet;
}

CCmdExchangeNet::~CCmdExchangeNet() = default;

bool CCmdExchangeNet::Exchange() {
  CNeuronNet *replaced = m_context.ExchangeNet(m_heldNet.get());
  if (!replaced)
    return false;
  (void)m_heldNet.release(); // the document owns it now
  // The held pointer was released first, because reset would otherwise delete the net the document
  // now uses.
  m_heldNet.reset(replaced);
  return true;
}

bool CCmdExchangeNet::Execute() {
  if (m_applied)
    return false;
  if (m_sourceNet) {
    m_heldNet->CopyFrom(*m_sourceNet, true);
    // Cleared so that a later Execute exchanges the held net as it stands instead of copying
    // again.
    m_sourceNet = nullptr;
  }
  if (!Exchange())
    return false;
  m_applied = true;
  RefreshView();
  return true;
}

bool CCmdExchangeNet::Undo() {
  if (!m_applied || !Exchange())
    return false;
  m_applied = false;
  RefreshView();
  return true;
}

void CCmdExchangeNet::RefreshView() {
  if (m_context.GetNet().GetNeurons().empty())
    m_context.UpdateAllViews(kHintRedrawAll, nullptr);
  else
    m_context.PostViewCommand(kCmdIdZoomFit);
}
