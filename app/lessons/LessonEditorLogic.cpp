//===- LessonEditorLogic.cpp - Rules of the lesson editor window ----------===//

#include "app/lessons/LessonEditorLogic.h"

#include "core/Utilities.h"
#include "lessons/PictureToPattern.h"

#include <algorithm>

// Pure rules behind the lesson editor window: values come in as arguments, and results go back as
// numbers, texts or flags. Grid cells pass through formatting and parsing with a fixed '.' as
// decimal point, and committing a cell builds on both. Pattern moves work on zero-based indexes,
// while the number field and the picture note count from one. Only the wheel accumulator keeps
// state between calls.
std::string FormatGridValue(double value) { return FormatDouble(value, '.'); }

double ParseGridValue(std::string_view text) {
  double value = 0;
  ParseNumber(std::string(text), value, '.');
  return value;
}

double CommitGridValue(std::string_view text, std::optional<double> shown) {
  if (shown && text == FormatGridValue(*shown))
    return *shown;
  return ParseGridValue(text);
}

int64_t StepPatternIndex(int64_t current, int64_t step, int64_t count) {
  int64_t next = current + step;
  // Just a step of exactly one wraps: with 5 patterns, -1 from 0 gives 4, but -10 from 3 stops at
  // 0.
  if (next < 0)
    return step == -1 ? count - 1 : 0;
  if (next >= count)
    return step == 1 ? 0 : count - 1;
  return next;
}

int64_t WheelPatternIndex(int64_t current, int64_t steps, int64_t count) {
  int64_t next = current + steps;
  // An overshoot is not carried round: with 5 patterns, 4 steps from index 3 give 0, not 2.
  if (next < 0)
    return count - 1;
  if (next >= count)
    return 0;
  return next;
}

int64_t ClampPatternNumber(int64_t number, int64_t count) {
  // std::clamp needs a lower bound no greater than the upper, so a count of 0 is raised to 1 and
  // the result is 1.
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
  // Division truncates toward zero, so the rest keeps the turn's sign: with unit 120, 50 held plus
  // 200 gives 2 steps and leaves 10; -130 gives -1 and leaves -10.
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

std::string PictureReadFailureText(const std::string &path, const std::string &reason) {
  std::string text = "Unable to read from image file!\r\n\r\n" + path;
  if (!reason.empty())
    text += "\r\n\r\n" + reason + ".";
  return text;
}

std::optional<std::string> PictureReadNote(const SPictureRead &read) {
  const uint64_t pixels = read.GetPixels();
  // Unsigned subtraction, so firstInput must not exceed inputCount.
  const uint64_t room = read.inputCount - read.firstInput;
  if (pixels == room)
    return std::nullopt;
  auto s = [](uint64_t v) { return std::to_string(v); };
  // "inputs 3 to 7" or "input 3".
  auto inputs = [&s](const char *word, uint64_t first, uint64_t last) {
    return first == last ? word + (" " + s(first))
                         : word + ("s " + s(first) + " to " + s(last));
  };
  const std::string size = s(read.columns) + " x " + s(read.rows);
  const uint64_t first = read.firstInput + 1;
  const uint64_t last = read.firstInput + read.written;
  if (pixels < room) {
    // As last counts from one, it also equals the zero-based index of the next input; one more
    // reaching inputCount means a single input is left over.
    const bool one = last + 1 == read.inputCount;
    return "The picture's " + s(pixels) + (pixels == 1 ? " pixel (" : " pixels (") + size +
           (pixels == 1 ? ") was read into " : ") were read into ") +
           inputs("input", first, last) + ". " + inputs("Input", last + 1, read.inputCount) +
           (one ? " keeps its value." : " keep their values.");
  }
  // With 10 inputs, firstInput 2 and a 4 x 3 picture, 8 of 12 pixels are written: inputs 3 to 10
  // took the first 8, the last 4 were left out.
  const uint64_t left = pixels - read.written;
  return "The picture has " + s(pixels) + " pixels (" + size + "): " +
         inputs("input", first, last) + (read.written == 1 ? " took the first" : " took the first ") +
         (read.written == 1 ? "" : s(read.written)) + " of them, " +
         (left == 1 ? "the last was left out." : "the last " + s(left) + " were left out.");
}
