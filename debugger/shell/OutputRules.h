//===- OutputRules.h - Rules of the Output pane's lists and grid -*- C++ -*-===//
//
// The plain rules behind the debugger's Output pane: how a report of the
// main program is split into Build list lines, how a report line names a
// script position, how many lines a watch value has, where a dropped name
// goes and how a new value shows.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The lines of \p text for the Build list: a line feed, a carriage return
/// or the two together end a line; empty lines are dropped.
std::vector<std::string> SplitBuildText(std::string_view text);

/// A decimal integer as the report lines write it: leading blanks skipped,
/// an optional sign, the digits after it; the first other character ends
/// it; no digits give 0. Saturates at the limits of int.
int ReadReportNumber(std::string_view text);

/// A script position named by a report line.
struct SReportLine {
  std::string path;
  int row = 0;
  int column = 0;

  bool operator==(const SReportLine &) const = default;
};

/// Reads a report line of the form "path (row, column) : ...": the text up
/// to the blank before the first "(" is the path (when that "(" stands at
/// position 2 or later), the number after "(" up to the "," is the row, the
/// number between the next blank and ")" the column. A line without such a
/// "(" is a path as a whole, row and column 0.
SReportLine ParseReportLine(std::string_view text);

/// \p value without the line feeds and carriage returns at its end (the
/// main program ends its value texts with a line feed; a cell shows none).
std::string WithoutTrailingLineEnd(std::string_view value);

/// The lines of a watch value: 1 + the newlines that are not its last
/// character.
int WatchValueLineCount(std::string_view text);

/// The rows of the watch grid.
inline constexpr int kWatchRowCount = 40;

/// The row of the watch grid (names \p names, one per row) that a dropped
/// \p name goes to: the first empty row among rows 0..38, unless a row with
/// exactly that name comes first; -1 for none.
int WatchDropRow(const std::vector<std::string> &names, const std::string &name);

/// How a value cell shows.
enum class EWatchColour { black, red, blue };
struct SWatchCell {
  std::string text;
  EWatchColour colour = EWatchColour::black;

  bool operator==(const SWatchCell &) const = default;
};

/// The value cell after an answer: a found value in black when it equals
/// \p oldText, red otherwise; a name that was not found shows "???" in
/// blue.
SWatchCell WatchCellFor(const std::string &oldText, bool found, const std::string &value);

/// What the Debug list says when a run halts in the script \p path that was
/// edited since the run started: the run goes by the text it started with,
/// whose lines may no longer be the editor's.
std::string EditedScriptNote(const std::string &path);
