//===- PatternRange.h - The pattern range of the pattern error viewer -*- C++ -*-===//
//
// The pattern error viewer shows the patterns from..to (1-based) of a lesson
// of n patterns. The user moves and resizes that range by typing it, by the
// scroll bar (which counts in units of several patterns above 32767
// patterns), by Ctrl + mouse wheel (zoom about the centre) and by the
// horizontal wheel (paging). These functions hold that arithmetic without any
// widget; every result keeps to >= from + 1 inside 1 .. max(n, 2).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The patterns in view, 1-based and inclusive.
struct SPatternRange {
  int64_t from = 1;
  int64_t to = 2;
  bool operator==(const SPatternRange &other) const = default;
};

/// The scroll bar of a range, as a Windows-style bar: positions min..max,
/// a page of page positions, the thumb at pos.
struct SScrollBarState {
  int64_t unit = 1;
  int64_t min = 1;
  int64_t max = 1;
  int64_t page = 1;
  int64_t pos = 0;
  /// "Full Lesson" is enabled.
  bool fullLessonEnabled = false;
  /// The left arrow (towards pattern 1) and the right arrow are enabled.
  bool leftEnabled = true;
  bool rightEnabled = true;
};

/// The scroll actions of the bar.
enum class EScrollAction { lineRight, pageRight, rightEnd, lineLeft, pageLeft, leftEnd, thumb };

/// The largest scroll bar position range; above it the bar counts in units.
inline constexpr int64_t kMaxScrollPositions = 32767;
/// The horizontal wheel's delta of one page.
inline constexpr int kWheelPageDelta = 112;

/// Patterns per scroll bar position for \p count patterns: 1 up to 32767,
/// else count / 32767 + 1.
int64_t ScrollUnit(int64_t count);
/// The whole lesson: 1 .. count (at least 2).
SPatternRange FullRange(int64_t count);
/// The scroll bar for \p range of \p count patterns.
SScrollBarState ScrollBarFor(const SPatternRange &range, int64_t count);
/// Whether a typed range is taken: from >= 1, to <= count, to >= from + 1.
bool IsValidTypedRange(const SPatternRange &range, int64_t count);
/// The range after the scroll \p action; \p page is the bar's page value,
/// \p position the thumb position (for EScrollAction::thumb).
SPatternRange ScrollRange(const SPatternRange &range, EScrollAction action, int64_t page,
                          int64_t position, int64_t count);
/// The range after a Ctrl + wheel turn of \p delta (120 per notch; up
/// narrows the range about its centre, down widens it).
SPatternRange ZoomRange(const SPatternRange &range, int delta, int64_t count);
/// The range after a horizontal wheel turn of \p delta; \p remainder keeps
/// the part of the deltas not yet worth a page (112) between calls.
/// \returns the range unchanged while no whole page was turned.
SPatternRange PageRange(const SPatternRange &range, int delta, int16_t &remainder,
                        int64_t count);
