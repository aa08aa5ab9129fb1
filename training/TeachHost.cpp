//===- TeachHost.cpp - The document as the teach and think runs see it ----===//

#include "training/TeachHost.h"

#include "core/Relation.h"
#include "core/SubNet.h"

namespace {

/// The host of the runs; null while no document is known.
std::atomic<ITeachHost *> g_teachHost{nullptr};

} // namespace

ITeachHost::~ITeachHost() = default;

CRelation *ITeachHost::GetCurrentRelation() { return nullptr; }

CLessonEditor *ITeachHost::GetLessonEditor() { return nullptr; }

CNetStock *ITeachHost::GetNetStock() { return nullptr; }

bool ITeachHost::IsCaptureBestNetOn() { return false; }

void ITeachHost::AddNetErrorPoint(int /*exercises*/) {}

void ITeachHost::SetTeachAckEvents(CEvent * /*viewAck*/, CEvent * /*pointAck*/) {}

void ITeachHost::SetThinkAckEvent(CEvent * /*viewAck*/) {}

CGraphObjList *ITeachHost::GetThinkChangedList() { return nullptr; }

bool ITeachHost::KeepsLinkStatesDeferred() { return false; }

void ITeachHost::BeginRunRecord() {}

void ITeachHost::EndRunRecord() {}

void ITeachHost::SetTeachRunResult(int32_t) {}

CNeuronNet *ITeachHost::GetActiveNet() {
  if (CRelation *relation = GetCurrentRelation())
    return &relation->GetSubNet();
  return GetNet();
}

ITeachHost *GetTeachHost() { return g_teachHost.load(std::memory_order_acquire); }

ITeachHost *SetTeachHost(ITeachHost *host) {
  return g_teachHost.exchange(host, std::memory_order_acq_rel);
}
