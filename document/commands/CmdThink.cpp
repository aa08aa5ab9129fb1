//===- CmdThink.cpp - The undoable record of a think run -------------------===//

#include "document/commands/CmdThink.h"

#include "core/NeuronNet.h"
#include "document/commands/CmdChangeValues.h"
#include "document/undo/CmdContext.h"

CCmdThink::CCmdThink(ICmdContext &context) : CCmdChangeProperties(context) {
  m_name = kCmdNameThinkStep;
}

void CCmdThink::Open(CNeuronNet &net, bool captureOnRun) {
  m_net = &net;
  m_capturePending = true;
  if (!captureOnRun)
    Capture();
}

void CCmdThink::Capture() {
  if (!m_capturePending)
    return;
  m_capturePending = false;
  m_teacherStateValidBefore = m_net->m_teacherStateValid;
  // Listed with the capture: the lists of a big net take as long to fill as
  // the window's thread may stall, and a run fills them on its own thread.
  AddLinks(m_net->GetLinks());
  AddNeurons(m_net->GetNeurons());
  AddGroups(m_net->GetGroups());
  // The undo step keeps the links' states; without undo steps they may stay
  // deferred.
  if (IsUndoOn())
    m_net->SyncLinkStates();
  CaptureBefore();
}

void CCmdThink::CloseRecord() {
  if (m_capturePending || m_closed || !IsCaptured())
    return;
  m_closed = true;
  GetNet().SyncLinkStates();
  DropUnchanged();
}

bool CCmdThink::Execute() {
  if (!m_executed && m_capturePending) {
    m_capturePending = false;
    ForgetElements();
  }
  if (!m_executed && IsUndoOn() && !m_closed)
    GetNet().SyncLinkStates();
  return CCmdChangeProperties::Execute();
}

void CCmdThink::UpdateViews() {
  if (!RedrawsValuesAsAWhole()) {
    CCmdChangeProperties::UpdateViews();
    return;
  }
  m_context.RedrawValues();
}

bool CCmdThink::HasChanges() const {
  return !IsUndoOn() || GetListedLinkCount() > 0 || !GetNeurons().empty() || !GetGroups().empty();
}
