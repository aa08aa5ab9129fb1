//===- PatternRange.cpp - The pattern range of the pattern error viewer ---===//

#include "app/viewers/PatternRange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// The last pattern a range may reach: one pattern still shows 1 .. 2.
int64_t RangeLimit(int64_t count) { return std::max<int64_t>(count, 2); }

/// Keeps \p range inside 1 .. limit with to >= from + 1.
SPatternRange Tidy(SPatternRange range, int64_t limit) {
  // The upper end is bounded first because the bound of from depends on it: 9..3 with limit 10
  // becomes 2..3. The limit must be at least 2, or clamp would get crossed bounds.
  range.to = std::clamp<int64_t>(range.to, 2, limit);
  range.from = std::clamp<int64_t>(range.from, 1, range.to - 1);
  return range;
}

} // namespace

int64_t ScrollUnit(int64_t count) {
  // The + 1 keeps count / unit within the 32767 positions: 100000 patterns give 3 + 1 = 4, hence
  // 25000 positions.
  return count <= kMaxScrollPositions ? 1 : count / kMaxScrollPositions + 1;
}

SPatternRange FullRange(int64_t count) { return {1, RangeLimit(count)}; }

SScrollBarState ScrollBarFor(const SPatternRange &range, int64_t count) {
  SScrollBarState bar;
  bar.unit = ScrollUnit(count);
  bar.min = 1;
  bar.max = count > kMaxScrollPositions ? count / bar.unit : count;
  bar.page = range.to > range.from ? (range.to - range.from) / bar.unit + 1 : 1;
  // Rounds down, so pattern 1 at unit 4 gives position 0, which ScrollRange turns back into
  // pattern 1.
  bar.pos = range.from / bar.unit;
  bar.fullLessonEnabled = range.from != 1 || range.to < count;
  bar.leftEnabled = range.from != 1;
  bar.rightEnabled = range.to < count;
  return bar;
}

bool IsValidTypedRange(const SPatternRange &range, int64_t count) {
  return range.from >= 1 && range.to <= count && range.to >= range.from + 1;
}

SPatternRange ScrollRange(const SPatternRange &range, EScrollAction action, int64_t page,
                          int64_t position, int64_t count) {
  SPatternRange next = range;
  switch (action) {
  case EScrollAction::lineRight:
  case EScrollAction::pageRight:
  case EScrollAction::rightEnd: {
    // The step is shortened at the end so that the width is kept: 5..14 with page 10 of 20
    // patterns moves by 6 to 11..20.
    const int64_t shift = count < range.to + page ? count - range.to : page;
    next.from += shift;
    next.to += shift;
    break;
  }
  case EScrollAction::lineLeft:
  case EScrollAction::pageLeft:
  case EScrollAction::leftEnd: {
    // The same at the start: 5..14 with page 10 moves by only 4, to 1..10.
    const int64_t shift = range.from - page <= 0 ? range.from - 1 : page;
    next.from -= shift;
    next.to -= shift;
    break;
  }
  case EScrollAction::thumb: {
    const int64_t width = range.to - range.from;
    next.from = position * ScrollUnit(count);
    next.to = next.from + width;
    if (next.to > count) {
      next.to = count;
      // Equals count minus the old width, so the range ends at the last pattern without shrinking.
      next.from = range.from + (count - range.to);
    } else if (position == 0) {
      next.from = 1;
      next.to = width + 1;
    }
    break;
  }
  }
  return Tidy(next, RangeLimit(count));
}

SPatternRange ZoomRange(const SPatternRange &range, int delta, int64_t count) {
  if (delta == 0 || count <= 0)
    return range;
  // A delta of 120 gives 1.5: 10..40 narrows from width 30 to 20, and half the change of -10 at
  // each end gives 15..35.
  const double factor = delta > 0 ? 1.0 + delta / 240.0 : 1.0 / (1.0 - delta / 240.0);
  const int64_t width = range.to - range.from;
  int64_t change = int64_t(std::trunc(double(width) / factor)) - width;
  // A change below 2 is raised to 2 so that each turn has an effect, and an odd one is made even,
  // away from zero, so that both ends move equally.
  if (std::llabs(change) < 2)
    change = delta > 0 ? -2 : 2;
  else if (change % 2 != 0)
    change += change > 0 ? 1 : -1;
  const int64_t half = change / 2;
  SPatternRange next{range.from - half, range.to + half};
  if (next.to - next.from < 1) {
    // Narrower than two patterns: keep the two about the old centre.
    next.from = (range.from + range.to) / 2;
    next.to = next.from + 1;
  }
  const int64_t limit = RangeLimit(count);
  if (next.to > limit) {
    // What spills over the end is taken from the left: 12..24 with limit 20 becomes 8..20.
    const int64_t excess = next.to - limit;
    next.to = limit;
    next.from = next.from < 1 ? 1 : std::max<int64_t>(1, next.from - excess);
  } else if (next.from < 1) {
    next.to = std::min(limit, next.to + (1 - next.from));
    next.from = 1;
  }
  return Tidy(next, limit);
}

SPatternRange PageRange(const SPatternRange &range, int delta, int16_t &remainder,
                        int64_t count) {
  // Turning the other way drops the saved part, so the new direction starts from zero.
  if ((remainder > 0 && delta < 0) || (remainder < 0 && delta > 0))
    remainder = 0;
  // Bounded to the int16_t range before it is split. From remainder 0, a delta of 120 turns one
  // page and leaves 8.
  const int sum = std::clamp(remainder + delta, -32768, 32767);
  const int steps = sum / kWheelPageDelta;
  remainder = int16_t(sum - steps * kWheelPageDelta);
  if (steps == 0 || count <= 0)
    return range;
  // The step is one less than the patterns in view, so neighbouring pages share one: 1..10 moves
  // to 10..19.
  const int64_t shift = int64_t(steps) * (range.to - range.from);
  SPatternRange next{range.from + shift, range.to + shift};
  const int64_t limit = RangeLimit(count);
  if (next.from < 1) {
    next.to += 1 - next.from;
    next.from = 1;
  }
  if (next.to > limit) {
    next.from -= next.to - limit;
    next.to = limit;
  }
  return Tidy(next, limit);
}
