//===- NetErrorGraph.cpp - The document's side of the net error viewer ----===//

#include "document/display/NetErrorGraph.h"

// Keeps the graph's captions, kind and drawn points in step and tells the observer after a change.
// Create and FollowKind take their captions from this lookup and restart the graph through Reset.
// Update moves queued points into the drawn series when the throttle allows it.
bool CNetErrorGraph::CaptionsOfKind(int kind, SNetErrorGraphCaptions &captions) {
  switch (kind) {
  case 1:
    captions = {"Net Error Graph", "Lesson Exercises", "Mean Squared Output Error", "Net Error:"};
    return true;
  case 2:
    captions = {"Best Candidate Correlation Sum", "Lesson Exercises", "Correlation Sum",
                "Correlation Sum:"};
    return true;
  default:
    return false;
  }
}

void CNetErrorGraph::Create() {
  SNetErrorGraphCaptions captions;
  CaptionsOfKind(1, captions);
  captions.valueLabel = m_captions.valueLabel; // the viewer's own at creation
  m_captions = captions;
  // Set before Reset notifies, so the observer already finds the graph created.
  m_created.store(true);
  Reset(true);
  m_kind = 1;
  Notify(GC_CREATED);
}

void CNetErrorGraph::Reset(bool restartX) {
  m_points.Reset(restartX);
  if (restartX)
    m_drawn.clear();
  Notify(GC_RESET);
}

bool CNetErrorGraph::FollowKind(int kind) {
  if (kind == m_kind)
    return false;
  m_kind = kind;
  // An unknown kind keeps the old captions, yet the graph is still reset below.
  if (SNetErrorGraphCaptions captions; CaptionsOfKind(kind, captions)) {
    m_captions = captions;
    Notify(GC_CAPTIONS);
  }
  Reset(false);
  return true;
}

bool CNetErrorGraph::Update(bool runActive, std::chrono::steady_clock::time_point now) {
  // Points stay queued when the call comes too early.
  if (!m_throttle.IsDue(runActive, m_updateRateMs, now))
    return false;
  if (m_points.GetBuffer().TakePoints(m_drawn) == 0)
    return false;
  Notify(GC_POINTS);
  return true;
}
