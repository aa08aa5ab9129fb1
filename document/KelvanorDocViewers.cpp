//===- KelvanorDocViewers.cpp - The net error graph of the document -------===//
//
// The teach thread adds one x position of the net error graph after every
// teach step (AddNetErrorPoint); the GUI thread takes the queued points over
// at most once per update interval while a run is active (OnNetErrorUpdate).
// The viewer window, when it exists, mirrors CNetErrorGraph.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "platform/AppMessages.h"
#include "training/TeachRunState.h"

#include <chrono>

void CKelvanorDoc::AddNetErrorPoint(int exercises) {
  CRelation *relation = GetCurrentRelation();
  CNeuronNet *target = relation ? &relation->GetSubNet() : GetNet();
  double netError = -1.0;
  double trainError = -1.0;
  ReadNetErrorGraphValues(target, GetSelectedTeacher(), netError, trainError);
  m_netErrorGraph.GetPoints().AddPair(exercises, netError, trainError);
  const bool patternViewerShown =
      m_patternErrViewerCreated.load() && m_patternErrViewerVisible.load();
  if (!m_netErrorGraph.IsShown() && !patternViewerShown)
    return;
  m_errorGraphNotices.fetch_add(1);
  if (!m_channel.Post(WM_APP_ERROR_GRAPH, exercises, 0))
    m_errorGraphNotices.fetch_sub(1);
}

void CKelvanorDoc::CreateNetErrorViewer() {
  if (m_viewerWindows && !m_netErrorGraph.IsCreated())
    m_viewerWindows->CreateNetErrorWindow();
  m_netErrorGraph.Create();
  m_errorViewerCreated = true;
  m_errorGraphKind = 1;
}

void CKelvanorDoc::OnNetErrorViewer() {
  if (!m_netErrorGraph.IsCreated())
    CreateNetErrorViewer();
  if (m_viewerWindows)
    m_viewerWindows->ShowNetErrorWindow(); // the window reports itself shown
  else
    m_netErrorGraph.SetShown(true);
}

void CKelvanorDoc::OnResetNetErrorViewer() { m_netErrorGraph.Reset(true); }

void CKelvanorDoc::OnNetErrorUpdate() {
  if (!m_netErrorGraph.IsCreated())
    CreateNetErrorViewer();
  // Without a teacher the graph keeps the kind it shows.
  if (CTeacher *teacher = GetSelectedTeacher(); teacher && m_netErrorGraph.FollowKind(teacher->GetErrorGraphKind()))
    m_errorGraphKind = m_netErrorGraph.GetKind();
  m_netErrorGraph.Update(IsTeachRunning() || IsThinkRunning(), std::chrono::steady_clock::now());
  // A redraw of the pattern curves, not a reload: the user's range stays.
  RefreshPatternErrorViewer();
}

void CKelvanorDoc::OnNetErrorGraphMessage() {
  const bool later = m_errorGraphNotices.fetch_sub(1) > 1;
  if (m_channel.GetPendingCount() == 0)
    m_errorGraphNotices.store(0); // messages a receiver dropped were counted
  else if (later)
    return;
  OnNetErrorUpdate();
}

void CKelvanorDoc::DrawQueuedNetErrorPoints() {
  // The run's last points may have come within the update rate of the
  // previous redraw: nothing else would draw them.
  if (m_netErrorGraph.IsShown())
    m_netErrorGraph.Update(false, std::chrono::steady_clock::now());
}

void CKelvanorDoc::RefreshPatternErrorViewer() {
  if (!m_viewerWindows || !m_viewerWindows->HasPatternErrorWindow())
    return;
  if (m_patternErrorThrottle.IsDue(IsTeachRunning() || IsThinkRunning(),
                                   m_viewerWindows->GetPatternErrorUpdateRate(),
                                   std::chrono::steady_clock::now()))
    m_viewerWindows->RefreshPatternErrorWindow();
}

void CKelvanorDoc::HideViewersForUnsupervisedTeacher() {
  CTeacher *teacher = GetSelectedTeacher();
  if (!teacher || teacher->IsSupervised())
    return;
  if (m_viewerWindows)
    m_viewerWindows->HideErrorViewers();
  else
    m_netErrorGraph.SetShown(false);
}

bool CKelvanorDoc::OnUpdateNetErrorViewer() const {
  CTeacher *teacher = GetSelectedTeacher();
  return teacher && teacher->IsSupervised();
}
