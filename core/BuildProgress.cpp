//===- BuildProgress.cpp - How far building a read net has come -----------===//

#include "core/BuildProgress.h"

#include <algorithm>

void CBuildProgress::BeginPart(uint32_t end, uint64_t units) {
  m_partBegin = m_reached;
  m_partEnd = std::clamp(end, m_reached, kSteps);
  m_units = units;
  m_done = 0;
  PlanNext();
}

void CBuildProgress::Reach(uint32_t steps) {
  steps = std::min(steps, kSteps);
  if (steps <= m_reached)
    return;
  m_reached = steps;
  if (m_watcher)
    m_watcher(steps);
}

void CBuildProgress::StepReached() {
  const uint64_t span = m_partEnd - m_partBegin;
  const uint64_t done = std::min(m_done, m_units);
  Reach(m_partBegin + uint32_t(span * done / m_units));
  PlanNext();
}

void CBuildProgress::PlanNext() {
  const uint64_t span = m_partEnd - m_partBegin;
  if (!m_watcher || span == 0 || m_units == 0 || m_reached >= m_partEnd) {
    m_next = kNever;
    return;
  }
  // The least count of elements done at which span * done / units passes
  // the step reached.
  const uint64_t step = m_reached - m_partBegin + 1;
  m_next = (step * m_units + span - 1) / span;
}
