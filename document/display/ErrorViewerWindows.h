//===- ErrorViewerWindows.h - The error viewer windows of the document -*- C++ -*-===//
//
// The document decides when the net error viewer is created, shown or hidden
// and when the pattern error viewer is redrawn; the windows themselves belong
// to the program. IErrorViewerWindows is the document's way to them: the
// program installs its implementation, and without one the document keeps
// the graph state alone (the shared library, the document tests).
//
// CRefreshThrottle is the rule both viewers are redrawn by while a run is
// active: at most once per update rate, measured by a monotonic clock whose
// first use only starts it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>

/// The error viewer windows as the document drives them (GUI thread).
class IErrorViewerWindows {
public:
  virtual ~IErrorViewerWindows();

  /// Creates the net error viewer window, hidden. Called once, before the
  /// document sets the graph up (its captions, the reset).
  virtual void CreateNetErrorWindow() = 0;
  /// Shows the net error viewer window normally.
  virtual void ShowNetErrorWindow() = 0;
  /// Hides the error viewer windows that exist.
  virtual void HideErrorViewers() = 0;
  /// Whether the pattern error viewer window exists.
  virtual bool HasPatternErrorWindow() const = 0;
  /// The pattern error viewer's update rate in milliseconds.
  virtual int GetPatternErrorUpdateRate() const = 0;
  /// Recomputes and redraws the pattern error viewer's curves.
  virtual void RefreshPatternErrorWindow() = 0;
};

/// At most one redraw per update rate while a run is active (see the file
/// comment).
class CRefreshThrottle {
public:
  /// Whether to redraw now: always when \p runActive is false, otherwise
  /// when at least \p rateMs whole milliseconds have passed since the last
  /// redraw (the first call starts the clock). A redraw is recorded at
  /// \p now.
  bool IsDue(bool runActive, int rateMs, std::chrono::steady_clock::time_point now);

private:
  bool m_started = false;
  std::chrono::steady_clock::time_point m_last;
};
