//===- StatusTexts.cpp - Status pane texts and undo display names ---------===//

#include "document/display/StatusTexts.h"

#include "core/Utilities.h"

namespace {

/// A size_t as decimal digits (the pane formats print them as "%d").
std::string Count(size_t value) { return Int64ToString(int64_t(value)); }

} // namespace

const char *GetStatusPanePlaceholder(int pane) {
  switch (pane) {
  case SP_NET_ERROR:
    return "NET ERROR PLACE";
  case SP_STEP:
    return "THINK_STEP_NO_PLACE______________";
  case SP_STOCK:
    return "STOCK_SIZE_PLACE_______";
  case SP_NET_CONTENT:
    return "NET_CONTENT_PLACE___________________________________";
  case SP_POSITION:
    return "CURS_POS_PLACE_";
  case SP_SPEED:
    return "SIMULATION           SPEED PLACE";
  default:
    // An unknown id gives an empty string and not null, so the result can be used as text without
    // a test.
    return "";
  }
}

std::string FormatNetErrorPane(double netError) {
  // The negated comparison also catches NaN, for which netError < 0.0 would be false.
  if (!(netError >= 0.0))
    return std::string(kNetErrorPrefix) + "?";
  // The prefix already ends in a space, so two spaces stand before the number.
  return std::string(kNetErrorPrefix) + " " + FormatDoubleDigits(netError, 6);
}

std::string FormatLessonRepPane(uint32_t reps, bool preparing) {
  if (preparing)
    return kPreparingMultiThreading;
  return std::string(kLessonRepPrefix) + UIntToString(reps);
}

std::string FormatThinkStepPane(uint64_t steps) {
  // The counter is unsigned 64-bit; its digits never need a sign.
  std::string digits;
  // Digits are taken from the lowest up and put in front: 407 gives "7", "07", "407". The test
  // stands at the end so that 0 still yields "0".
  do {
    digits.insert(digits.begin(), char('0' + steps % 10));
    steps /= 10;
  } while (steps != 0);
  return std::string(kThinkStepPrefix) + digits;
}

std::string FormatStockPane(int count) { return std::string(kStockPrefix) + Int64ToString(count); }

std::string FormatNetContentPane(const SNetContentCounts &c) {
  // With 2 of 10 neurons, 1 of 30 links and none of 3 groups selected the pane reads "Sel.: N:
  // 2/10, L: 1/30, G: 0/3".
  return std::string(kSelectionPrefix) + "N: " + Count(c.selectedNeurons) + "/" + Count(c.neurons) +
         ", L: " + Count(c.selectedLinks) + "/" + Count(c.links) + ", G: " +
         Count(c.selectedGroups) + "/" + Count(c.groups);
}

std::string FormatPositionPane(int x, int y) {
  return std::string(kPositionPrefix) + Int64ToString(x) + " / " + Int64ToString(y);
}

std::string FormatSpeedPane(bool teaching, uint32_t thinkWait, uint32_t teachWait) {
  // Only the wait time of the current mode is shown; the other argument is ignored.
  if (teaching)
    return std::string(kTeachSleepPrefix) + " " + UIntToString(teachWait);
  return std::string(kThinkSleepPrefix) + " " + UIntToString(thinkWait);
}
