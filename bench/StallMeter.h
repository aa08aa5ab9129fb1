//===- StallMeter.h - How long the window's thread did not answer -*- C++ -*-===//
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

/// Measures the longest gap between the ticks of a 10 ms timer on the
/// window's thread: how long at most the window could not answer.
class CStallMeter {
public:
  CStallMeter() {
    m_timer.setInterval(10);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    m_longest = 0;
    m_longestEnd = 0;
    m_over200 = 0;
    m_stalls.clear();
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  /// Stops and returns the longest gap in ms.
  double Stop() {
    Tick();
    m_timer.stop();
    return double(m_longest) / 1e6;
  }

private:
  void Tick() {
    const qint64 now = m_clock.nsecsElapsed();
    if (now - m_last > 200000000) {
      ++m_over200;
      m_stalls.emplace_back(double(m_last) / 1e6, double(now - m_last) / 1e6);
    }
    if (now - m_last > m_longest) {
      m_longest = now - m_last;
      m_longestEnd = now;
    }
    m_last = now;
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  qint64 m_longestEnd = 0;
  int m_over200 = 0;
  /// The stalls over 200 ms: when each began after Start and how long it
  /// lasted, in ms.
  std::vector<std::pair<double, double>> m_stalls;

public:
  /// When the longest stall began, in ms after Start.
  double LongestStart() const { return double(m_longestEnd - m_longest) / 1e6; }
  /// How many stalls were longer than 200 ms.
  int StallsOver200() const { return m_over200; }
  /// The first few stalls over 200 ms as "at ms: ms" pairs.
  std::string DescribeStallsOver200() const {
    std::string text;
    for (size_t i = 0; i < m_stalls.size() && i < 6; ++i) {
      char part[48];
      std::snprintf(part, sizeof part, "%s%.0f: %.0f", i ? ", " : "", m_stalls[i].first,
                    m_stalls[i].second);
      text += part;
    }
    return text;
  }
};
