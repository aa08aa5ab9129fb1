//===- CmdThink.cpp - The undoable record of a think run -------------------===//

#include "document/commands/CmdThink.h"

#include "core/NeuronNet.h"
#include "document/commands/CmdChangeValues.h"

CCmdThink::CCmdThink(ICmdContext &context) : CCmdChangeProperties(context) {
  m_name = kCmdNameThinkStep;
}

void CCmdThink::Open(CNeuronNet &net) {
  // The undo step keeps the links' states; without undo steps they may stay
  // deferred.
  if (IsUndoOn())
    net.SyncLinkStates();
  AddLinks(net.GetLinks());
  AddNeurons(net.GetNeurons());
  AddGroups(net.GetGroups());
  CaptureBefore();
}

bool CCmdThink::Execute() {
  if (!m_executed && IsUndoOn())
    GetNet().SyncLinkStates();
  return CCmdChangeProperties::Execute();
}

bool CCmdThink::HasChanges() const {
  return !IsUndoOn() || !GetLinks().empty() || !GetNeurons().empty() || !GetGroups().empty();
}
