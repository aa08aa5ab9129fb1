//===- OutputRulesTest.cpp - Rules of the Output pane ---------------------===//

#include "debugger/shell/OutputRules.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// "\n", "\r" and "\r\n" all end a line. As empty pieces are dropped, "a\n\r\nb" gives just "a" and
// "b".
TEST(OutputRulesTest, BuildTextSplitsAtNewlinesAndDropsEmptyLines) {
  struct SCase {
    std::string text;
    Lines lines;
  };
  const SCase cases[] = {
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "b"}},
      {"x", {"x"}},
      {"", {}},
      {"\n\n", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\r", {}},
      {"a\n\r\nb", {"a", "b"}},
      {"one line\n", {"one line"}},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(SplitBuildText(c.text), c.lines) << c.text;
}

// A line that does not fit the pattern comes back whole as the path with row and column 0, so 0
// means that there is no position to go to.
TEST(OutputRulesTest, ReportLinesNameAPathRowAndColumn) {
  struct SCase {
    std::string text;
    SReportLine expected;
  };
  // Example: in "x (7, 3) : ERR" the parenthesis is at position 2 and the path is "x", without the
  // blank before it. At position 0 or 1 there is no room for a path and a blank, so the text is
  // kept whole.
  const SCase cases[] = {
      {"x (7, 3) : ERR : No matching signatures", {"x", 7, 3}},
      {"/home/u/a script.as (12, 5) : INFO : Compiling", {"/home/u/a script.as", 12, 5}},
      {"(7, 3) : starts with a parenthesis", {"(7, 3) : starts with a parenthesis", 0, 0}},
      {"a(7, 3)", {"a(7, 3)", 0, 0}}, // "(" at position 1
      {"no parenthesis here", {"no parenthesis here", 0, 0}},
      {"p (9)", {"p", 0, 0}},         // no comma
      {"p (9,", {"p", 9, 0}},         // the comma is the last character
      {"p (9,3)", {"p", 9, 0}},       // no blank before the column
      {"p (  -4, x5)", {"p", -4, 0}}, // signs and leading blanks; no digits give 0
      {"p (+8, 12 ) : m", {"p", 8, 12}},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(ParseReportLine(c.text), c.expected) << c.text;
  // Reading stops at the first character that is no digit. Too large a number gives the largest
  // 32-bit int and does not wrap around.
  EXPECT_EQ(ReadReportNumber("  42abc"), 42);
  EXPECT_EQ(ReadReportNumber("abc"), 0);
  EXPECT_EQ(ReadReportNumber("99999999999"), 2147483647);
}

// A line end closes a line and does not open another, so "a\nb\n" counts 2. Empty text still
// counts 1, so a row never has a height of zero lines.
TEST(OutputRulesTest, WatchValueLineCounts) {
  struct SCase {
    std::string text;
    int lines;
  };
  const SCase cases[] = {
      {"", 1}, {"7", 1}, {"a\n", 1}, {"a\nb\nc", 3}, {"a\nb\n", 2}, {"\n\n", 2}, {"a\r\nb", 2},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(WatchValueLineCount(c.text), c.lines) << c.text;
}

// Only the end of the text is cut, with "\r\n" taken as one line end; the breaks inside a value of
// several lines stay.
TEST(OutputRulesTest, WatchValuesLoseTheirTrailingLineEnd) {
  EXPECT_EQ(WithoutTrailingLineEnd("7\n"), "7");
  EXPECT_EQ(WithoutTrailingLineEnd("{0x1}\n-->a = 1\r\n"), "{0x1}\n-->a = 1");
  EXPECT_EQ(WithoutTrailingLineEnd("7"), "7");
  EXPECT_EQ(WithoutTrailingLineEnd("\n"), "");
}

// The rows are searched from the top, and the first one that is free or already has the name
// decides. With "a" in row 0 and "b" in row 2, dropping "a" gives -1, but dropping "b" gives 1,
// because the free row comes first.
TEST(OutputRulesTest, DroppedNamesTakeTheFirstFreeRowBelowTheLast) {
  Lines names(kWatchRowCount);
  EXPECT_EQ(WatchDropRow(names, "a"), 0);
  names[0] = "a";
  names[2] = "b";
  EXPECT_EQ(WatchDropRow(names, "c"), 1);
  EXPECT_EQ(WatchDropRow(names, "a"), -1) << "a row with that name comes first";
  // A free row before the row with the name takes it.
  EXPECT_EQ(WatchDropRow(names, "b"), 1);
  // Rows 0..38 full: the fortieth row never takes a dropped name.
  for (int row = 0; row < kWatchRowCount - 1; ++row)
    names[size_t(row)] = "n" + std::to_string(row);
  EXPECT_EQ(WatchDropRow(names, "new"), -1);
}

TEST(OutputRulesTest, ValueColours) {
  EXPECT_EQ(WatchCellFor("1", true, "1"), (SWatchCell{"1", EWatchColour::black}));
  EXPECT_EQ(WatchCellFor("1", true, "2"), (SWatchCell{"2", EWatchColour::red}));
  EXPECT_EQ(WatchCellFor("", true, ""), (SWatchCell{"", EWatchColour::black}));
  EXPECT_EQ(WatchCellFor("1", false, "whatever"), (SWatchCell{"???", EWatchColour::blue}));
}

} // namespace
