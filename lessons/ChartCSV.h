//===- ChartCSV.h - The data of a chart as a CSV table ----------*- C++ -*-===//
//
// The data behind a chart (the net error and pattern error charts) is
// exported as a plain CSV table: a header row with one name per column, then
// one row per point; column 0 holds the x values, column k the values of
// series k. CChartExportFile is a CSectionedCSVFile in raw mode with the
// sections "DATA FORMAT INFO" (the names) and "DATA" (the numbers), so the
// file holds no leading lines and no markers and opens directly in a
// spreadsheet.
//
// The caller's order: set the path and the data, Reset, DeclareSections,
// FillFormatInfoSection, FillDataSection, Write, stopping at the first
// failure; Export runs them all.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/SectionedCSVFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// What the chart export needs of a chart: its number of series. The
/// program's chart windows implement it.
class IChartSeriesSource {
public:
  virtual ~IChartSeriesSource();
  /// The number of data series the chart shows.
  virtual size_t GetSeriesCount() const = 0;
};

/// Results of the fill steps of a chart CSV file.
enum EChartCsvResult : int {
  CCR_OK = 0,              ///< success
  CCR_SHORT_COLUMN = 3,    ///< a column holds fewer values than the point count
  CCR_NOT_INITIALISED = 4, ///< a section is missing, or no chart or no columns
};

/// The data of a chart as a CSV table (see the file comment).
class CChartExportFile : public CSectionedCSVFile {
public:
  /// The section of the column names.
  static constexpr char kFormatSection[] = "DATA FORMAT INFO";
  /// The section of the values.
  static constexpr char kDataSection[] = "DATA";
  /// The name of column 0 when the caller names none.
  static constexpr char kXAxisName[] = "x-axis";
  /// The name of column k > 0 when the caller names none: this and k.
  static constexpr char kDataNamePrefix[] = "data ";

  using Columns = std::vector<std::vector<double>>;

  /// A file object in raw mode with no data, no chart, no names, no points
  /// and no column limit.
  CChartExportFile();

  /// The caller's columns (not owned): column 0 the x values, column k the
  /// values of series k.
  void SetColumns(const Columns *columns) { m_columns = columns; }
  /// The chart whose series count sets the number of names (not owned).
  void SetChart(const IChartSeriesSource *chart) { m_chart = chart; }
  /// The caller's column names (not owned; may be null), index 0 for x.
  void SetNames(const std::vector<std::string> *names) { m_names = names; }
  /// The number of rows written.
  void SetPointCount(uint64_t count) { m_pointCount = count; }
  /// At most this many columns are written; 0 for no limit.
  void SetMaxColumnCount(uint64_t count) { m_maxColumnCount = count; }

  /// Declares "DATA FORMAT INFO" and "DATA" (after Reset).
  void DeclareSections();
  /// Appends one name per column: the chart's series count + 1 columns (at
  /// most the column limit); name i is the caller's name i when given, else
  /// "x-axis" for 0 and "data " and i for the others. The names form one row.
  /// \returns CCR_OK, or CCR_NOT_INITIALISED (nothing added) without the
  /// section or the chart.
  int FillFormatInfoSection();
  /// Appends, point by point, the value of each used column (the columns
  /// given, at most the column limit), one row per point.
  /// \returns CCR_OK; CCR_SHORT_COLUMN (nothing added) when a used column
  /// holds fewer values than the point count; CCR_NOT_INITIALISED (nothing
  /// added) without the section or the columns.
  int FillDataSection();

  /// Writes \p columns of \p pointCount points with the names of \p chart
  /// and \p names (may be null) to \p path, at most \p maxColumnCount columns
  /// (0: all).
  /// \returns true when the file was written; false, writing nothing, when
  /// the columns or the chart are missing or a fill step fails, and false
  /// when Write fails (an existing file then stays as it was). On false,
  /// \p failure (when given) says why, without the file's name.
  static bool Export(const std::string &path, const Columns *columns,
                     const IChartSeriesSource *chart, const std::vector<std::string> *names,
                     uint64_t pointCount, uint64_t maxColumnCount,
                     std::string *failure = nullptr);
  /// Export of all \p columns with \p names: one series per column after
  /// column 0, as many points as column 0 holds. False without columns.
  static bool ExportColumns(const std::string &path, const Columns &columns,
                            const std::vector<std::string> &names,
                            std::string *failure = nullptr);

private:
  /// \p count limited by the column limit.
  uint64_t LimitColumns(uint64_t count) const;

  const Columns *m_columns = nullptr;
  const IChartSeriesSource *m_chart = nullptr;
  const std::vector<std::string> *m_names = nullptr;
  uint64_t m_pointCount = 0;
  uint64_t m_maxColumnCount = 0;
};
