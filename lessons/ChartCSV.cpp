//===- ChartCSV.cpp - The data of a chart as a CSV table ------------------===//

#include "lessons/ChartCSV.h"

#include "core/Utilities.h"

// Turns a chart's columns into a table of one name row followed by one row per point. Export sets
// up a temporary file object and runs both fill steps before Write, so columns that form no table
// are refused before Write is reached. The name row takes its width from the chart's series count
// and the data rows from the columns given, with the same limit cutting both. ExportColumns passes
// Export a small series counter derived from the columns, so that the two widths agree.
IChartSeriesSource::~IChartSeriesSource() = default;

namespace {

/// A chart of a fixed number of series.
class CSeriesCount : public IChartSeriesSource {
public:
  explicit CSeriesCount(size_t count) : m_count(count) {}
  size_t GetSeriesCount() const override { return m_count; }

private:
  size_t m_count;
};

} // namespace

CChartExportFile::CChartExportFile() { SetRawMode(true); }

void CChartExportFile::DeclareSections() {
  AddSection(kFormatSection, CSK_STRINGS, 0);
  AddSection(kDataSection, CSK_NUMBERS, 0);
}

// A limit of 3 turns 5 columns into 3; a limit of 8, or of 0, leaves them at 5.
uint64_t CChartExportFile::LimitColumns(uint64_t count) const {
  return m_maxColumnCount != 0 && m_maxColumnCount < count ? m_maxColumnCount : count;
}

int CChartExportFile::FillFormatInfoSection() {
  CCSVFileSection *section = FindSection(kFormatSection);
  if (!section || !m_chart)
    return CCR_NOT_INITIALISED;
  // The extra column is the x column: a chart of 2 series gets 3 names.
  const uint64_t columns = LimitColumns(uint64_t(m_chart->GetSeriesCount()) + 1);
  for (uint64_t i = 0; i < columns; ++i) {
    // A names list that is too short is completed with defaults: the single name "t" for 3 columns
    // gives "t", "data 1", "data 2". An empty name from the caller is kept as it is.
    if (m_names && i < m_names->size())
      section->AddString((*m_names)[size_t(i)]);
    else if (i == 0)
      section->AddString(kXAxisName);
    else
      section->AddString(kDataNamePrefix + Int64ToString(int64_t(i)));
  }
  section->SetRowLength(int64_t(columns));
  section->SetValuesPerLine(int64_t(columns));
  return CCR_OK;
}

int CChartExportFile::FillDataSection() {
  CCSVFileSection *section = FindSection(kDataSection);
  if (!section || !m_columns)
    return CCR_NOT_INITIALISED;
  const Columns &data = *m_columns;
  const size_t columns = size_t(LimitColumns(data.size()));
  // Checking each used column before the first AddDouble keeps a partial table out of the section
  // and makes the indexing below valid. Longer columns are cut at the point count, and columns
  // past the limit are not checked.
  for (size_t j = 0; j < columns; ++j) {
    if (data[j].size() < m_pointCount)
      return CCR_SHORT_COLUMN;
  }
  if (columns == 0)
    return CCR_OK;
  for (uint64_t p = 0; p < m_pointCount; ++p) {
    for (size_t j = 0; j < columns; ++j)
      section->AddDouble(data[j][size_t(p)]);
  }
  section->SetRowLength(int64_t(columns));
  section->SetValuesPerLine(int64_t(columns));
  return CCR_OK;
}

bool CChartExportFile::Export(const std::string &path, const Columns *columns,
                              const IChartSeriesSource *chart,
                              const std::vector<std::string> *names, uint64_t pointCount,
                              uint64_t maxColumnCount, std::string *failure) {
  auto fail = [failure](const std::string &reason) {
    if (failure)
      *failure = reason;
    return false;
  };
  if (!columns)
    return fail("there is no data to export");
  CChartExportFile file;
  file.SetFilePath(path);
  file.SetColumns(columns);
  file.SetChart(chart);
  file.SetNames(names);
  file.SetPointCount(pointCount);
  file.SetMaxColumnCount(maxColumnCount);
  file.Reset();
  file.DeclareSections();
  if (file.FillFormatInfoSection() != CCR_OK || file.FillDataSection() != CCR_OK)
    return fail("the data does not form a table (a column is short or missing)");
  if (file.Write() != CSV_OK)
    return fail(file.GetWriteFailure());
  return true;
}

bool CChartExportFile::ExportColumns(const std::string &path, const Columns &columns,
                                     const std::vector<std::string> &names,
                                     std::string *failure) {
  if (columns.empty()) {
    if (failure)
      *failure = "there is no data to export";
    return false;
  }
  // The subtraction cannot wrap, because empty columns were refused above. Three columns count as
  // 2 series, and FillFormatInfoSection adds the x column back.
  const CSeriesCount series(columns.size() - 1);
  return Export(path, &columns, &series, &names, columns[0].size(), 0, failure);
}
