//===- OutputRules.cpp - Rules of the Output pane's lists and grid --------===//

#include "debugger/shell/OutputRules.h"

#include <algorithm>
#include <climits>

// Plain text rules for the Output pane, with no shared state: each result depends on the arguments
// alone. ParseReportLine cuts a line into path, row and column and leaves the numbers to
// ReadReportNumber, which gives 0 for text without digits instead of failing. The watch functions
// choose a row, count lines and pick a colour, and leave it to the caller to apply the result.
std::vector<std::string> SplitBuildText(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char ch : text) {
    // CR LF is two ends with an empty line between, which is dropped.
    if (ch != '\n' && ch != '\r') {
      line.push_back(ch);
      continue;
    }
    if (!line.empty())
      lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty())
    lines.push_back(std::move(line));
  return lines;
}

int ReadReportNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // value is at most INT_MAX before each step, so ten times it plus a digit fits a long long;
    // stopping at the first excess keeps that true however many digits follow.
    if (value > INT_MAX) {
      value = INT_MAX;
      break;
    }
  }
  return int(negative ? -value : value);
}

SReportLine ParseReportLine(std::string_view text) {
  SReportLine line;
  const size_t open = text.find('(');
  // A "(" at position 0 or 1 would leave an empty path once the character before it is cut off, so
  // the whole line is taken as the path.
  if (open == std::string_view::npos || open <= 1) {
    line.path = std::string(text);
    return line;
  }
  // For "a.as (12, 5) : x", open is 5 and the path is the first 4 characters; the comma is then at
  // 3 in rest, giving row 12, and the text between blank and ")" gives column 5.
  line.path = std::string(text.substr(0, open - 1));
  std::string_view rest = text.substr(open);
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos)
    return line;
  line.row = ReadReportNumber(rest.substr(1, comma - 1));
  if (comma + 1 >= rest.size())
    return line;
  rest = rest.substr(comma);
  const size_t blank = rest.find(' ');
  if (blank == std::string_view::npos)
    return line;
  const size_t close = rest.find(')', blank);
  if (close == std::string_view::npos)
    return line;
  line.column = ReadReportNumber(rest.substr(blank + 1, close - blank - 1));
  return line;
}

std::string WithoutTrailingLineEnd(std::string_view value) {
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
    value.remove_suffix(1);
  return std::string(value);
}

int WatchValueLineCount(std::string_view text) {
  int lines = 1;
  // Stopping before the last character makes "a\nb\n" count as 2 lines. The test adds to i because
  // size() - 1 would wrap round for empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\n')
      ++lines;
  return lines;
}

int WatchDropRow(const std::vector<std::string> &names, const std::string &name) {
  // Only rows present in names are looked at: three filled names without a match give -1, not row
  // 3.
  const int rows = std::min(int(names.size()), kWatchRowCount - 1);
  for (int row = 0; row < rows; ++row) {
    if (names[size_t(row)] == name)
      return -1;
    if (names[size_t(row)].empty())
      return row;
  }
  return -1;
}

SWatchCell WatchCellFor(const std::string &oldText, bool found, const std::string &value) {
  if (!found)
    return {"???", EWatchColour::blue};
  return {value, value == oldText ? EWatchColour::black : EWatchColour::red};
}

std::string EditedScriptNote(const std::string &path) {
  return "[" + path +
         " was edited since the run started: the run goes by the text it started with, whose "
         "lines may differ from the editor's]";
}
