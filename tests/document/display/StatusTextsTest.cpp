//===- StatusTextsTest.cpp - Status pane texts ----------------------------===//

#include "document/display/StatusTexts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace {

// Checks the status pane texts against literal strings, one table row per case, and then the
// placeholder strings by pane ID. A row holds its formatter call as a function, so formatters with
// different parameters fit into one table and run only when the loop reaches them.
struct SPaneCase {
  const char *what;
  std::function<std::string()> text;
  const char *expected;
};

TEST(StatusTexts, PanesReadAsTheirFormatsSay) {
  // The expected texts fix blanks and rounding too: %g keeps six significant digits, so
  // 0.123456789 reads 0.123457. Both speed rows pass 25 and 7, and the flag alone decides which of
  // them appears.
  const SPaneCase cases[] = {
      {"net error not computed", [] { return FormatNetErrorPane(-1.0); }, "Net Error: ?"},
      {"net error 0.25, two blanks", [] { return FormatNetErrorPane(0.25); }, "Net Error:  0.25"},
      {"net error 0", [] { return FormatNetErrorPane(0.0); }, "Net Error:  0"},
      {"net error %g precision", [] { return FormatNetErrorPane(0.123456789); },
       "Net Error:  0.123457"},
      {"net error %g exponent", [] { return FormatNetErrorPane(1.0e-5); }, "Net Error:  1e-05"},
      {"net error large", [] { return FormatNetErrorPane(123456789.0); },
       "Net Error:  1.23457e+08"},
      {"lesson repetitions", [] { return FormatLessonRepPane(42, false); }, "Lesson Rep. No: 42"},
      {"preparing", [] { return FormatLessonRepPane(42, true); }, "Preparing Multi Threading..."},
      {"think steps", [] { return FormatThinkStepPane(0); }, "Think Step No: 0"},
      {"think steps unsigned 64-bit",
       [] { return FormatThinkStepPane(std::numeric_limits<uint64_t>::max()); },
       "Think Step No: 18446744073709551615"},
      {"stock", [] { return FormatStockPane(3); }, "Nets on Stock: 3"},
      {"stock none", [] { return FormatStockPane(0); }, "Nets on Stock: 0"},
      {"selection example", [] { return FormatNetContentPane({2, 10, 0, 24, 0, 1}); },
       "Sel.: N: 2/10, L: 0/24, G: 0/1"},
      {"empty selection", [] { return FormatNetContentPane({0, 3, 0, 0, 0, 0}); },
       "Sel.: N: 0/3, L: 0/0, G: 0/0"},
      {"position", [] { return FormatPositionPane(15000, 15000); }, "Pos: 15000 / 15000"},
      {"think speed", [] { return FormatSpeedPane(false, 25, 7); },
       "Think Sleep Time [ms]:  25"},
      {"teach speed", [] { return FormatSpeedPane(true, 25, 7); }, "Teach Sleep Time [ms]:  7"},
  };
  // A failing row does not end the loop; its label tells which one it was.
  for (const SPaneCase &c : cases)
    EXPECT_EQ(c.text(), c.expected) << c.what;
}

TEST(StatusTexts, PlaceholdersSetThePaneWidths) {
  // The strings are compared character by character, so the number of underscores and blanks
  // counts: changing it changes the pane width.
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_NET_ERROR), "NET ERROR PLACE");
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_STEP), "THINK_STEP_NO_PLACE______________");
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_STOCK), "STOCK_SIZE_PLACE_______");
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_NET_CONTENT),
               "NET_CONTENT_PLACE___________________________________");
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_POSITION), "CURS_POS_PLACE_");
  EXPECT_STREQ(GetStatusPanePlaceholder(SP_SPEED), "SIMULATION           SPEED PLACE");
  // An unknown ID gives an empty string and not null, which EXPECT_STREQ would tell apart.
  EXPECT_STREQ(GetStatusPanePlaceholder(4711), "");
}

} // namespace
