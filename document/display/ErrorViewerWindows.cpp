//===- ErrorViewerWindows.cpp - The error viewer windows of the document --===//

#include "document/display/ErrorViewerWindows.h"

IErrorViewerWindows::~IErrorViewerWindows() = default;

bool CRefreshThrottle::IsDue(bool runActive, int rateMs,
                             std::chrono::steady_clock::time_point now) {
  // The first call sets the elapsed time to 0, so during a run with a rate of 100 ms the first
  // redraw comes 100 ms later.
  if (!m_started) {
    m_started = true;
    m_last = now;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last);
  if (runActive && elapsed.count() < rateMs)
    return false;
  // Redraws outside a run restart the interval too.
  m_last = now;
  return true;
}
