//===- ChartCSVTest.cpp - The data of a chart as a CSV table --------------===//

#include "lessons/ChartCSV.h"

#include "core/Utilities.h"
#include "tests/lessons/LessonTestData.h"

#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

/// A chart that shows a fixed number of series.
class CFixedChart : public IChartSeriesSource {
public:
  // The chart supplies only the number of series; the values themselves come from the columns
  // passed to the export.
  explicit CFixedChart(size_t series) : m_series(series) {}
  size_t GetSeriesCount() const override { return m_series; }

private:
  size_t m_series;
};

/// \p lines joined, each ended by CR LF.
std::string CrLf(const Strings &lines) {
  // The last line gets its CR LF too, so the result can be compared with the whole text of a file.
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

class ChartCsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The separators are global settings, so the old ones are saved before they are changed.
    // TearDown puts them back even if the assertion below fails, which keeps other tests
    // unaffected.
    m_oldList = GetCsvListSeparator();
    m_oldDecimal = GetCsvDecimalSeparator();
    // Fixed separators make the expected lines the same on every machine, whatever the regional
    // settings say.
    ASSERT_TRUE(SetCsvSeparators(";", "."));
    m_path = m_folder.Path("chart.csv");
  }
  void TearDown() override { SetCsvSeparators(m_oldList, m_oldDecimal); }

  CTempFolder m_folder;
  std::string m_path;
  std::string m_oldList;
  std::string m_oldDecimal;
  /// An x column and two series of three points.
  const CChartExportFile::Columns m_columns = {{0, 1, 2}, {0.5, 0.25, 0.125}, {10, 20, 30}};
};

TEST_F(ChartCsvTest, WritesAPlainTable) {
  struct Case {
    const char *what;
    // Null asks for the default names; a list that is too short is filled up with them.
    const Strings *names;
    uint64_t points;
    // The x column counts towards this limit, so 2 leaves x and one series. 0 means no limit.
    uint64_t maxColumns;
    Strings lines;
  };
  // The cases keep only pointers to these lists, so the lists have to exist as long as the cases
  // do.
  const Strings shortNames = {"time"};
  const Strings allNames = {"t", "err", "max"};
  const Case cases[] = {
      {"default names",
       nullptr,
       3,
       0,
       {"x-axis;data 1;data 2", "0;0.5;10", "1;0.25;20", "2;0.125;30"}},
      {"short names completed", &shortNames, 2, 0, {"time;data 1;data 2", "0;0.5;10", "1;0.25;20"}},
      {"caller's names", &allNames, 1, 0, {"t;err;max", "0;0.5;10"}},
      {"two columns at most", nullptr, 3, 2, {"x-axis;data 1", "0;0.5", "1;0.25", "2;0.125"}},
      {"no points: header only", nullptr, 0, 0, {"x-axis;data 1;data 2"}},
  };
  CFixedChart chart(2);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // All cases write to the same path, so each export must replace the file completely. The last
    // one leaves a header only, with nothing of the longer tables before it.
    ASSERT_TRUE(
        CChartExportFile::Export(m_path, &m_columns, &chart, c.names, c.points, c.maxColumns));
    EXPECT_EQ(ReadFileText(m_path), CrLf(c.lines));
  }
}

TEST_F(ChartCsvTest, ShortColumnFailsAndWritesNothing) {
  CFixedChart chart(2);
  CChartExportFile::Columns columns = m_columns;
  // The second series now has two values although three points are asked for.
  columns[2].pop_back();
  CChartExportFile file;
  file.SetColumns(&columns);
  file.SetPointCount(3);
  file.DeclareSections();
  EXPECT_EQ(file.FillDataSection(), CCR_SHORT_COLUMN);
  // The first two rows could have been filled, but the section must stay empty rather than hold
  // part of a table.
  EXPECT_EQ(file.FindSection(CChartExportFile::kDataSection)->GetValueCount(), 0u);

  // The same failure through Export must not leave even an empty file behind.
  EXPECT_FALSE(CChartExportFile::Export(m_path, &columns, &chart, nullptr, 3, 0));
  EXPECT_EQ(m_folder.EntryCount(), 0u);
  // The limit leaves the short column out.
  EXPECT_TRUE(CChartExportFile::Export(m_path, &columns, &chart, nullptr, 3, 2));
}

TEST_F(ChartCsvTest, MissingPartsAreRefused) {
  CFixedChart chart(1);
  CChartExportFile file;
  // No sections declared.
  file.SetChart(&chart);
  // Chart and columns are both set, so the missing sections are the only reason for the two
  // refusals below.
  file.SetColumns(&m_columns);
  EXPECT_EQ(file.FillFormatInfoSection(), CCR_NOT_INITIALISED);
  EXPECT_EQ(file.FillDataSection(), CCR_NOT_INITIALISED);
  // No chart, no columns.
  file.DeclareSections();
  // Now the other way round: the sections exist, but the sources are taken away. The result code
  // is the same.
  file.SetChart(nullptr);
  file.SetColumns(nullptr);
  EXPECT_EQ(file.FillFormatInfoSection(), CCR_NOT_INITIALISED);
  EXPECT_EQ(file.FillDataSection(), CCR_NOT_INITIALISED);
  EXPECT_FALSE(CChartExportFile::Export(m_path, nullptr, &chart, nullptr, 1, 0));
  EXPECT_FALSE(CChartExportFile::Export(m_path, &m_columns, nullptr, nullptr, 1, 0));
  EXPECT_EQ(m_folder.EntryCount(), 0u);
}

} // namespace
