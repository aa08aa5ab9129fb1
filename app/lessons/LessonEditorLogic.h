//===- LessonEditorLogic.h - Rules of the lesson editor window --*- C++ -*-===//
//
// The parts of the lesson editor window that need no window: how a grid cell
// turns into a number and back, how the pattern spin and the pattern-number
// field move through a lesson, how wheel turns add up to steps, the texts of
// the record fields and of the picture reading, and the enable rules of the
// window's menu items.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SPictureRead;

/// A grid value as shown: "%.15g" with a decimal point, whatever the locale.
std::string FormatGridValue(double value);

/// The number a committed grid cell holds, read as the C library reads a
/// double in the "C" locale: leading blanks skipped, the longest prefix that
/// forms a number taken ("1,5" -> 1, "2.5e3" -> 2500), 0 when none does.
double ParseGridValue(std::string_view text);

/// The number a grid cell commits: \p shown, the value the last refresh
/// gave the cell, while \p text is still the text it was shown with (nobody
/// edited it; "%.15g" does not spell every double exactly, and reading it
/// back would turn 0.1 + 0.2 into 0.3 and the largest double into
/// infinity); otherwise ParseGridValue of \p text.
double CommitGridValue(std::string_view text, std::optional<double> shown);

/// The pattern index after a step of the pattern spin from \p current in a
/// lesson of \p count patterns: single steps wrap around, larger steps stop
/// at the ends.
int64_t StepPatternIndex(int64_t current, int64_t step, int64_t count);

/// The pattern index after \p steps wheel steps: before the start it is the
/// last index, past the end the first.
int64_t WheelPatternIndex(int64_t current, int64_t steps, int64_t count);

/// The pattern-number field clamped to 1..\p count (count > 0).
int64_t ClampPatternNumber(int64_t number, int64_t count);

/// "1 Think Step" or "n Think Steps".
std::string RecordIntervalText(int interval);
/// "To Lesson No. n".
std::string RecordTargetText(int lesson);

/// Adds wheel turns up to whole steps of a fixed unit (120 for the vertical
/// wheel, 112 for the horizontal one).
class CWheelAccumulator {
public:
  explicit CWheelAccumulator(int unit) : m_unit(unit) {}
  /// Adds \p delta (a turn the other way first drops the remainder) and
  /// returns the whole steps it completes, keeping the rest.
  int Add(int delta);
  /// The units not yet turned into steps.
  int GetRemainder() const { return m_remainder; }

private:
  int m_unit;
  int16_t m_remainder = 0;
};

/// The menu items of the lesson editor window whose state is computed when
/// their popup opens.
struct SLessonMenuStates {
  /// Load, append, the imports, split, the FFTs and averaging: every command
  /// that changes a lesson's patterns or adds lessons, which a teach run
  /// reads meanwhile.
  bool fileAndImport = true;
  bool readImage = true;         ///< "Read Image File to Current Pattern Inputs..."
  bool setPassword = true;       ///< always
  bool removePassword = false;   ///< only for an encrypted lesson
};

/// The states for a teach run being active (\p teaching), a current lesson of
/// \p patterns patterns, encrypted or not.
SLessonMenuStates GetLessonMenuStates(bool teaching, int64_t patterns, bool encrypted);

/// The caption of the note after a picture was read into a pattern.
inline constexpr char kPictureReadCaption[] = "Read gray scale pixels from image file";

/// The box of a failed "Read Image File to Current Pattern Inputs...":
/// "Unable to read from image file!", the file \p path and \p reason (a
/// sentence without its full stop).
std::string PictureReadFailureText(const std::string &path, const std::string &reason);

/// What the grid does not show after a picture was read as \p read: a
/// picture with fewer pixels than the inputs from the first one on leaves
/// the inputs after its last pixel as they were; one with more pixels leaves
/// out those beyond the last input. Nothing when the picture fills the
/// inputs exactly.
std::optional<std::string> PictureReadNote(const SPictureRead &read);
