//===- LessonEditorLogic.cpp - Rules of the lesson editor window ----------===//

#include "app/lessons/LessonEditorLogic.h"

#include "core/Utilities.h"

#include <algorithm>

std::string FormatGridValue(double value) { return FormatDouble(value, '.'); }

double ParseGridValue(std::string_view text) {
  double value = 0;
  ParseNumber(std::string(text), value, '.');
  return value;
}

int64_t StepPatternIndex(int64_t current, int64_t step, int64_t count) {
  int64_t next = current + step;
  if (next < 0)
    return step == -1 ? count - 1 : 0;
  if (next >= count)
    return step == 1 ? 0 : count - 1;
  return next;
}

int64_t WheelPatternIndex(int64_t current, int64_t steps, int64_t count) {
  int64_t next = current + steps;
  if (next < 0)
    return count - 1;
  if (next >= count)
    return 0;
  return next;
}

int64_t ClampPatternNumber(int64_t number, int64_t count) {
  return std::clamp<int64_t>(number, 1, std::max<int64_t>(count, 1));
}

std::string RecordIntervalText(int interval) {
  return std::to_string(interval) + (interval == 1 ? " Think Step" : " Think Steps");
}

std::string RecordTargetText(int lesson) { return "To Lesson No. " + std::to_string(lesson); }

int CWheelAccumulator::Add(int delta) {
  if ((delta <= 0 && m_remainder > 0) || (delta > 0 && m_remainder < 0))
    m_remainder = 0;
  int sum = m_remainder + delta;
  int steps = sum / m_unit;
  m_remainder = int16_t(steps == 0 ? sum : sum % m_unit);
  return steps;
}

SLessonMenuStates GetLessonMenuStates(bool teaching, int64_t patterns, bool encrypted) {
  SLessonMenuStates states;
  states.fileAndImport = !teaching;
  states.readImage = !teaching && patterns > 0;
  states.setPassword = true;
  states.removePassword = encrypted;
  return states;
}
