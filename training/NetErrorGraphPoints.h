//===- NetErrorGraphPoints.h - Points of the net error graph ----*- C++ -*-===//
//
// After every teach step the teach thread adds one x position to the net error
// graph: the error on the net-error lesson (series 0, drawn green) and the
// error on the training lesson (series 1, drawn black), or the best candidate
// correlation of a growing teacher in its candidate phase. The points wait in
// a thread-safe plot buffer until the GUI thread draws them, at most once per
// viewer update interval; the teach thread only posts WM_APP_ERROR_GRAPH to
// the document's first view while an error viewer is on screen. Points are
// never dropped: they stay in the buffer until they are taken.
//
// CPlotBuffer is that buffer; CNetErrorGraphPoints adds the graph's x axis
// (the current x and the number of x positions plotted since the last reset)
// and FeedNetErrorPoint is the teach thread's part of a point, which the
// document's AddNetErrorPoint calls. The viewer window comes with the GUI.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CNeuronNet;
class CTeacher;

/// One point of a plot: its coordinates and the series it belongs to.
struct SPlotPoint {
  double x = 0.0;
  double y = 0.0;
  int series = 0;
};

/// The net error graph's series.
enum ENetErrorSeries : int {
  /// The error on the net-error lesson ("Green line").
  NES_NET_ERROR_LESSON = 0,
  /// The error on the training lesson ("Black line").
  NES_TRAINING_LESSON = 1,
};

/// A queue of plot points that any thread may fill and one thread drains.
class CPlotBuffer {
public:
  CPlotBuffer() = default;
  CPlotBuffer(const CPlotBuffer &) = delete;
  CPlotBuffer &operator=(const CPlotBuffer &) = delete;

  /// Queues the point (\p x, \p y) of \p series. Any thread.
  void AddPoint(double x, double y, int series);
  /// Appends every queued point, in the order queued, to \p points and
  /// empties the queue. Returns the number of points taken.
  size_t TakePoints(std::vector<SPlotPoint> &points);
  /// The number of points queued.
  size_t GetPendingCount() const;
  /// Drops every queued point.
  void Clear();

private:
  mutable std::mutex m_mutex;
  std::vector<SPlotPoint> m_points;
};

/// The x axis and the point buffer of the net error graph.
///
/// Threads: AddPair runs on the teach thread (and on the GUI thread for a
/// net error evaluation) while Reset and the readers run on the GUI thread;
/// the x state is kept under one lock.
class CNetErrorGraphPoints {
public:
  CNetErrorGraphPoints() = default;
  CNetErrorGraphPoints(const CNetErrorGraphPoints &) = delete;
  CNetErrorGraphPoints &operator=(const CNetErrorGraphPoints &) = delete;

  /// Appends one x position \p exercises lesson exercises after the previous
  /// one, with \p netError in series 0 and \p trainError in series 1. While
  /// no x position has been plotted since the last reset, the pair is first
  /// added at the current x as well (a fresh graph starts with two
  /// positions).
  void AddPair(int exercises, double netError, double trainError);
  /// Starts the graph again: no x position plotted. With \p restartX the x
  /// axis starts at 0 again and the queued points (of the old graph) are
  /// dropped; otherwise x continues after the last position and the queued
  /// points stay (they already belong to the new graph, as when a growing
  /// teacher switches the graph kind).
  void Reset(bool restartX);

  /// The x of the last position plotted (0 on a fresh graph).
  double GetCurrentX() const;
  /// The number of x positions plotted since the last reset.
  uint64_t GetPlottedCount() const;
  /// The points waiting to be drawn.
  CPlotBuffer &GetBuffer() { return m_buffer; }

private:
  mutable std::mutex m_mutex;
  double m_currentX = 0.0;
  uint64_t m_plottedCount = 0;
  CPlotBuffer m_buffer;
};

/// The two values of a net error graph position for \p target trained by
/// \p teacher, by the teacher's error graph kind: kind 1 the net-error-lesson
/// error and the training error of \p target (each read under its lock);
/// kind 2 the teacher's best candidate correlation twice; any other kind 0
/// twice. Without a teacher the net errors are read (kind 1); without a
/// target both are -1.0 (not computed; the viewer draws no such point).
void ReadNetErrorGraphValues(CNeuronNet *target, CTeacher *teacher, double &netError,
                             double &trainError);

/// The teach thread's part of a net error graph point (the document's
/// AddNetErrorPoint): reads the values (ReadNetErrorGraphValues), adds the
/// position \p exercises further on \p graph (AddPair) and, when
/// \p viewerShown (an error viewer is on screen), posts WM_APP_ERROR_GRAPH
/// (wParam \p exercises, lParam 0) to the document's first view through
/// CMessageChannel::Default(). Otherwise the points wait in the buffer.
void FeedNetErrorPoint(CNetErrorGraphPoints &graph, CNeuronNet *target, CTeacher *teacher,
                       int exercises, bool viewerShown);
