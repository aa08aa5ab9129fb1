//===- NetErrorGraph.h - The document's side of the net error viewer -*- C++ -*-===//
//
// The net error viewer is a window of the program; what it shows belongs to
// the document: the points of the graph (queued by the teach thread, taken
// over on the GUI thread at most once per update interval while a run is
// active), the graph kind and its captions, and whether the viewer exists and
// is on screen. CNetErrorGraph keeps that state and tells one observer (the
// viewer, once it exists) after every change, so that the window only
// mirrors it.
//
// Threads: AddPair may run on the teach thread (CNetErrorGraphPoints is
// thread-safe); the shown flags are atomics; everything else is used on the
// GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/display/ErrorViewerWindows.h"
#include "training/NetErrorGraphPoints.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// The captions of the net error graph.
struct SNetErrorGraphCaptions {
  std::string title;
  std::string xAxis;
  std::string yAxis;
  /// The label beside the current-value field; empty: the viewer's own.
  std::string valueLabel;
  bool operator==(const SNetErrorGraphCaptions &other) const = default;
};

/// The state of the net error graph (see the file comment).
class CNetErrorGraph {
public:
  /// What changed, as the observer is told.
  enum EChange {
    GC_CREATED,  ///< the viewer state was set up (captions of kind 1)
    GC_RESET,    ///< the graph started again (x back to 0, or continuing)
    GC_CAPTIONS, ///< the graph kind and its captions changed
    GC_POINTS,   ///< points were taken over into the drawn series
  };
  using Observer = std::function<void(EChange)>;

  /// The default update interval of the viewer in milliseconds.
  static constexpr int kDefaultUpdateRateMs = 100;

  /// The captions of graph kind \p kind (1 net errors, 2 best candidate
  /// correlation); false for any other kind (the captions stay).
  static bool CaptionsOfKind(int kind, SNetErrorGraphCaptions &captions);

  /// Sets the viewer state up: captions of kind 1 (the value label stays the
  /// viewer's own), the graph reset with x back to 0, kind 1, created.
  void Create();
  bool IsCreated() const { return m_created.load(); }
  /// Whether the viewer is on screen (visible, not minimised); set by it.
  void SetShown(bool shown) { m_shown.store(shown); }
  bool IsShown() const { return m_created.load() && m_shown.load(); }

  /// Starts the graph again (CNetErrorGraphPoints::Reset); with \p restartX
  /// the drawn series are emptied too.
  void Reset(bool restartX);
  /// Follows the graph kind \p kind: when it differs from the kind shown it
  /// is stored, the captions of kinds 1 and 2 are set, and the graph is reset
  /// with x continuing. \returns whether the kind changed.
  bool FollowKind(int kind);
  /// Takes the queued points over into the drawn series when \p runActive
  /// is false or at least the update rate has passed since the last time
  /// (the first call only starts the clock while a run is active).
  /// \returns whether points were drawn.
  bool Update(bool runActive, std::chrono::steady_clock::time_point now);

  /// The points and x axis (the teach thread adds to them).
  CNetErrorGraphPoints &GetPoints() { return m_points; }
  /// The points drawn so far, in the order queued.
  const std::vector<SPlotPoint> &GetDrawnPoints() const { return m_drawn; }
  const SNetErrorGraphCaptions &GetCaptions() const { return m_captions; }
  int GetKind() const { return m_kind; }
  /// The update rate in milliseconds (the viewer's "Update rate:" field).
  int GetUpdateRateMs() const { return m_updateRateMs; }
  void SetUpdateRateMs(int ms) { m_updateRateMs = ms; }

  /// Sets the observer (empty: none).
  void SetObserver(Observer observer) { m_observer = std::move(observer); }

private:
  void Notify(EChange change) {
    if (m_observer)
      m_observer(change);
  }

  CNetErrorGraphPoints m_points;
  std::vector<SPlotPoint> m_drawn;
  SNetErrorGraphCaptions m_captions;
  int m_kind = 0;
  int m_updateRateMs = kDefaultUpdateRateMs;
  CRefreshThrottle m_throttle;
  std::atomic<bool> m_created{false};
  std::atomic<bool> m_shown{false};
  Observer m_observer;
};
