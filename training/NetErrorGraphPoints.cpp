//===- NetErrorGraphPoints.cpp - Points of the net error graph ------------===//

#include "training/NetErrorGraphPoints.h"

#include "core/NeuronNet.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "training/Teacher.h"

using Guard = std::lock_guard<std::mutex>;

//===----------------------------------------------------------------------===//
// CPlotBuffer
//===----------------------------------------------------------------------===//

void CPlotBuffer::AddPoint(double x, double y, int series) {
  Guard guard(m_mutex);
  m_points.push_back(SPlotPoint{x, y, series});
}

size_t CPlotBuffer::TakePoints(std::vector<SPlotPoint> &points) {
  Guard guard(m_mutex);
  const size_t count = m_points.size();
  // Points are appended, so what the caller already holds stays in front; the returned count
  // covers the newly moved points only.
  points.insert(points.end(), m_points.begin(), m_points.end());
  // Clearing under the same lock as the copy means no point added in between can be lost.
  m_points.clear();
  return count;
}

size_t CPlotBuffer::GetPendingCount() const {
  Guard guard(m_mutex);
  return m_points.size();
}

void CPlotBuffer::Clear() {
  Guard guard(m_mutex);
  m_points.clear();
}

//===----------------------------------------------------------------------===//
// CNetErrorGraphPoints
//===----------------------------------------------------------------------===//

void CNetErrorGraphPoints::AddPair(int exercises, double netError, double trainError) {
  Guard guard(m_mutex);
  // The first pair after a reset is plotted twice, giving the line a start. From X 0 with 100
  // exercises and net error 0.4, points go to X 0 and X 100, both at 0.4, and the count becomes 2;
  // later pairs add one.
  if (m_plottedCount == 0) {
    m_buffer.AddPoint(m_currentX, netError, NES_NET_ERROR_LESSON);
    m_buffer.AddPoint(m_currentX, trainError, NES_TRAINING_LESSON);
    ++m_plottedCount;
  }
  m_currentX += exercises;
  m_buffer.AddPoint(m_currentX, netError, NES_NET_ERROR_LESSON);
  m_buffer.AddPoint(m_currentX, trainError, NES_TRAINING_LESSON);
  ++m_plottedCount;
}

void CNetErrorGraphPoints::Reset(bool restartX) {
  Guard guard(m_mutex);
  // A zero count makes the next AddPair plot a starting point again. Without restartX that point
  // lies at the X reached so far, say 300, and pending points stay queued.
  m_plottedCount = 0;
  if (!restartX)
    return;
  m_currentX = 0.0;
  // Points not yet taken belong to the old X axis, so they go when it restarts.
  m_buffer.Clear();
}

double CNetErrorGraphPoints::GetCurrentX() const {
  Guard guard(m_mutex);
  return m_currentX;
}

uint64_t CNetErrorGraphPoints::GetPlottedCount() const {
  Guard guard(m_mutex);
  return m_plottedCount;
}

//===----------------------------------------------------------------------===//
// The feed
//===----------------------------------------------------------------------===//

void ReadNetErrorGraphValues(CNeuronNet *target, CTeacher *teacher, double &netError,
                             double &trainError) {
  // A missing teacher counts as kind 1, which is why the kind 2 branch can use the pointer
  // unchecked.
  const int kind = teacher ? teacher->GetErrorGraphKind() : 1;
  if (kind == 2) {
    netError = trainError = teacher->GetBestCandidateCorrelation();
    return;
  }
  if (kind != 1) {
    netError = trainError = 0.0;
    return;
  }
  if (!target) {
    // The same -1 as kNetErrorNotComputed; only kind 1 needs a net.
    netError = trainError = -1.0;
    return;
  }
  netError = target->GetNetError();
  trainError = target->GetTrainError();
}

void FeedNetErrorPoint(CNetErrorGraphPoints &graph, CNeuronNet *target, CTeacher *teacher,
                       int exercises, bool viewerShown) {
  double netError = 0.0;
  double trainError = 0.0;
  ReadNetErrorGraphValues(target, teacher, netError, trainError);
  // The pair is buffered before the message is posted, so a viewer reacting to it finds the
  // points; with no viewer shown they simply wait in the buffer.
  graph.AddPair(exercises, netError, trainError);
  if (viewerShown)
    CMessageChannel::Default().Post(WM_APP_ERROR_GRAPH, exercises, 0);
}
