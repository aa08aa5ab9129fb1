//===- LessonEditorLogic.cpp - Rules of the lesson editor window ----------===//

#include "app/LessonEditorLogic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

// Holds the window-free rules of the lesson editor: grid numbers to text and back, pattern
// navigation, wheel steps, captions and menu states. ParseGridValue skips blanks and takes the
// sign, then leaves the number to ReadUnsigned, which reports how many characters it used. Apart
// from the remainder kept by CWheelAccumulator, results depend only on the arguments.
std::string FormatGridValue(double value) {
  // The "C" locale's printf is not used: the process locale may differ.
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::general, 15);
  if (ec != std::errc())
    return "0";
  return std::string(buffer, ptr);
}

namespace {

bool IsCBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Tests for a prefix, not for equality: "Infx" matches "inf". Only the text is lowered, so the
// word must be given in lower case.
bool EqualsNoCase(std::string_view text, std::string_view word) {
  if (text.size() < word.size())
    return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
      return false;
  return true;
}

/// Reads an unsigned number (decimal, hexadecimal with "0x", "inf",
/// "infinity", "nan") from the start of \p text; 0 characters when none.
size_t ReadUnsigned(std::string_view text, double &value) {
  const char *first = text.data();
  const char *last = first + text.size();
  // "infinity" also begins with "inf", so the length used is decided by testing the longer word
  // again.
  if (EqualsNoCase(text, "infinity") || EqualsNoCase(text, "inf")) {
    value = HUGE_VAL;
    return EqualsNoCase(text, "infinity") ? 8 : 3;
  }
  if (EqualsNoCase(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    size_t used = 3;
    // "nan(chars)" is taken whole when the parenthesis closes.
    if (used < text.size() && text[used] == '(') {
      size_t close = used + 1;
      while (close < text.size() && (std::isalnum(static_cast<unsigned char>(text[close])) ||
                                     text[close] == '_'))
        ++close;
      if (close < text.size() && text[close] == ')')
        used = close + 1;
    }
    return used;
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // from_chars expects hexadecimal digits without "0x", hence the offset of 2. "0x1F" gives 31
    // with 4 characters used.
    auto [ptr, ec] = std::from_chars(first + 2, last, value, std::chars_format::hex);
    if (ptr != first + 2 && ec != std::errc::invalid_argument)
      return size_t(ptr - first);
    value = 0; // "0x" without digits reads as the 0 before it
    return 1;
  }
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument)
    return 0;
  // from_chars leaves the value unset when it is out of range, so the sign of the exponent
  // decides: "1e999" becomes infinity and "1e-999" becomes 0.
  if (ec == std::errc::result_out_of_range) {
    // As the C library: an exponent too large overflows to infinity, one too
    // small underflows to 0.
    std::string_view used(first, size_t(ptr - first));
    size_t e = used.find_first_of("eE");
    value = e != std::string_view::npos && e + 1 < used.size() && used[e + 1] == '-' ? 0.0
                                                                                   : HUGE_VAL;
  }
  return size_t(ptr - first);
}

} // namespace

double ParseGridValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsCBlank(text[i]))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  // Text that starts with no number counts as 0. Whatever follows a number is ignored, so "12abc"
  // gives 12.
  if (ReadUnsigned(text.substr(i), value) == 0)
    return 0.0;
  return negative ? -value : value;
}

// Indices start at 0. Single steps wrap around, larger ones stop at the ends: with 10 patterns, 0
// and -1 give 9, 9 and +1 give 0, but 3 and -5 give 0, and 8 and +5 give 9.
int64_t StepPatternIndex(int64_t current, int64_t step, int64_t count) {
  int64_t next = current + step;
  if (next < 0)
    return step == -1 ? count - 1 : 0;
  if (next >= count)
    return step == 1 ? 0 : count - 1;
  return next;
}

// Passing an end lands on the opposite end, however far the step goes: with 10 patterns, 8 and +3
// give 0, not 1.
int64_t WheelPatternIndex(int64_t current, int64_t steps, int64_t count) {
  int64_t next = current + steps;
  if (next < 0)
    return count - 1;
  if (next >= count)
    return 0;
  return next;
}

int64_t ClampPatternNumber(int64_t number, int64_t count) {
  // Pattern numbers start at 1. Raising the upper bound to at least 1 keeps it from falling below
  // the lower one, which std::clamp requires; with no patterns the result is 1.
  return std::clamp<int64_t>(number, 1, std::max<int64_t>(count, 1));
}

std::string RecordIntervalText(int interval) {
  return std::to_string(interval) + (interval == 1 ? " Think Step" : " Think Steps");
}

std::string RecordTargetText(int lesson) { return "To Lesson No. " + std::to_string(lesson); }

// Collects small wheel movements until they make a whole step. With a unit of 120, a delta of 80
// gives no step and keeps 80; another 80 gives one step and keeps 40. Turning back by 30 then
// drops the 40 and keeps -30. The unit must not be 0.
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
  // Reading an image needs at least one pattern, besides teaching being off.
  states.readImage = !teaching && patterns > 0;
  states.setPassword = true;
  states.removePassword = encrypted;
  return states;
}
