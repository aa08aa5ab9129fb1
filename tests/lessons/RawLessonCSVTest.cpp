//===- RawLessonCSVTest.cpp - A lesson as a plain CSV table ---------------===//
//
// Expected files are spelled out as text with LF line ends and compared with
// the bytes on disk (each LF as CR LF).
//
//===----------------------------------------------------------------------===//

#include "lessons/RawLessonCSV.h"

#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/UiService.h"
#include "tests/lessons/LessonEditorFakes.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using Row = std::vector<double>;

/// A lesson with the given column names and patterns (inputs, then outputs).
std::unique_ptr<CLesson> MakeLesson(const Strings &inputs, const Strings &outputs,
                                    const std::vector<Row> &rows) {
  // The name "raw" is part of the test data: ImportsAllColumns checks that an import leaves it in
  // place.
  return MakeLessonWithRows("raw", inputs, outputs, rows);
}

/// Every pattern's values, inputs then outputs.
std::vector<Row> Rows(const CLesson &lesson) {
  std::vector<Row> rows;
  for (int64_t p = 0; p < lesson.GetSize(); ++p) {
    // The row is a copy of the inputs, so appending the outputs to it leaves the pattern itself
    // unchanged.
    Row row = lesson.GetPattern(p)->GetInputs();
    for (double value : lesson.GetPattern(p)->GetOutputs())
      row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

/// Checks that every pattern and current-output set has the lesson's counts.
void ExpectCountsAgree(const CLesson &lesson) {
  // An ASSERT in this helper ends only the helper, not the test that called it, so a caller goes
  // on with its own checks after a failure here.
  ASSERT_EQ(lesson.GetNames().GetInputNameCount(), lesson.GetInputCount());
  for (int64_t p = 0; p < lesson.GetSize(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(lesson.GetPattern(p)->GetInputCount(), lesson.GetInputCount());
    EXPECT_EQ(lesson.GetPattern(p)->GetOutputCount(), lesson.GetOutputCount());
    // Must be fatal, because the next line dereferences the set.
    ASSERT_NE(lesson.GetCurrentOutputSet(p), nullptr);
    EXPECT_EQ(lesson.GetCurrentOutputSet(p)->GetOutputCount(), lesson.GetOutputCount());
  }
  // One index past the last pattern has to give null. This catches output sets left behind when an
  // import ends with fewer patterns than before.
  EXPECT_EQ(lesson.GetCurrentOutputSet(lesson.GetSize()), nullptr);
}

// Fixture for all tests of the table format. It fixes the separators to ";" and "." for each test,
// since the expected texts are spelled with them, and names a file in a temporary folder. SetUp
// doesn't create that file, which ExportFailures relies on.
class RawLessonCsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The old separators are saved before anything can fail. GoogleTest runs TearDown even after a
    // fatal failure in SetUp, and would otherwise put back two empty strings.
    m_oldList = GetCsvListSeparator();
    m_oldDecimal = GetCsvDecimalSeparator();
    ASSERT_TRUE(SetCsvSeparators(";", "."));
    m_path = m_folder.Path("raw.csv");
  }
  void TearDown() override { SetCsvSeparators(m_oldList, m_oldDecimal); }

  /// The lesson of the examples: inputs a, b, output y, three patterns.
  static std::unique_ptr<CLesson> AbyLesson() {
    // The values differ within each row and column, so swapped or shifted columns show up. 1e20
    // covers the exponent form, which is written as 1e+20, and -2 covers the sign.
    return MakeLesson({"a", "b"}, {"y"}, {{0.5, 1, -2}, {0, 0.25, 1e20}, {3, 4, 5}});
  }

  /// Imports \p text (LF form) into \p lesson.
  SRawCsvResult ImportText(CLesson &lesson, const std::string &text, int columnSet) {
    // Replaces whatever an earlier call left in the file, so a test may import several texts one
    // after the other. Tests that need other line ends write the file themselves.
    WriteFileText(m_path, WithCrLf(text));
    return CRawLessonExportFile::Import(lesson, m_path, columnSet);
  }

  /// Expects \p lesson to be what AbyLesson builds.
  static void ExpectAbyLesson(const CLesson &lesson) {
    EXPECT_EQ(lesson.GetNames().GetInputNames(), (Strings{"a", "b"}));
    EXPECT_EQ(lesson.GetNames().GetOutputNames(), Strings{"y"});
    // Compares the doubles exactly, without a tolerance, so a value has to survive the way through
    // text unchanged.
    EXPECT_EQ(Rows(lesson), Rows(*AbyLesson()));
  }

  // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
  CTempFolder m_folder;
  std::string m_path;
  std::string m_oldList;
  std::string m_oldDecimal;
};

//===----------------------------------------------------------------------===//
// Export
//===----------------------------------------------------------------------===//

TEST_F(RawLessonCsvTest, ExportsTheColumnSets) {
  auto lesson = AbyLesson();
  struct Case {
    int columnSet;
    const char *text;
  };
  const Case cases[] = {
      {RCS_ALL, "a;b;y\n0.5;1;-2\n0;0.25;1e+20\n3;4;5\n"},
      {RCS_INPUTS, "a;b\n0.5;1\n0;0.25\n3;4\n"},
      {RCS_OUTPUTS, "y\n-2\n1e+20\n5\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columnSet);
    // A column limit of 0 keeps each record on one line, and the final false leaves the current
    // outputs out of the table.
    SRawCsvResult result = CRawLessonExportFile::Export(*lesson, m_path, c.columnSet, 0, false);
    EXPECT_EQ(result.lessonResult, RLR_OK);
    EXPECT_EQ(result.fileResult, CSV_OK);
    EXPECT_EQ(ReadFileText(m_path), WithCrLf(c.text));
  }
  // Exporting must not change the lesson, whichever column set was written.
  ExpectAbyLesson(*lesson);
}

TEST_F(RawLessonCsvTest, ExportsCurrentOutputs) {
  auto lesson = AbyLesson();
  // Gives 0.125, 0.25 and 0.375, which are exact in binary and therefore have short, predictable
  // texts.
  for (int64_t p = 0; p < 3; ++p)
    lesson->GetCurrentOutputSet(p)->SetOutput(0, 0.125 * double(p + 1));

  // Recorded outputs that are not valid are written as 0.
  ASSERT_EQ(CRawLessonExportFile::Export(*lesson, m_path, RCS_ALL, 0, true).fileResult, CSV_OK);
  // With current outputs the column y becomes two, "y Target" and "y Current", side by side. The
  // current column holds 0 here although values were set above, because the lesson's valid flag is
  // still off.
  EXPECT_EQ(ReadFileText(m_path),
            WithCrLf("a;b;y Target;y Current\n0.5;1;-2;0\n0;0.25;1e+20;0\n3;4;5;0\n"));

  // Only the flag changes. The values set at the start now appear, so the export before has not
  // overwritten them.
  lesson->SetCurrentOutputsValid(true);
  ASSERT_EQ(CRawLessonExportFile::Export(*lesson, m_path, RCS_ALL, 0, true).fileResult, CSV_OK);
  EXPECT_EQ(ReadFileText(m_path),
            WithCrLf("a;b;y Target;y Current\n0.5;1;-2;0.125\n0;0.25;1e+20;0.25\n3;4;5;0.375\n"));
  ASSERT_EQ(CRawLessonExportFile::Export(*lesson, m_path, RCS_OUTPUTS, 0, true).fileResult,
            CSV_OK);
  EXPECT_EQ(ReadFileText(m_path), WithCrLf("y Target;y Current\n-2;0.125\n1e+20;0.25\n5;0.375\n"));
}

TEST_F(RawLessonCsvTest, ColumnLimitSpreadsRowsAndReadsBack) {
  auto lesson = AbyLesson();
  // With three columns and a limit of 2, each record takes a line of two values and a line of one,
  // then an empty line. The last record ends its section as the header does, so two empty lines
  // follow it.
  ASSERT_EQ(CRawLessonExportFile::Export(*lesson, m_path, RCS_ALL, 2, false).fileResult, CSV_OK);
  // The header's last value ends the section too, hence two empty lines.
  EXPECT_EQ(ReadFileText(m_path), WithCrLf("a;b\ny\n\n\n"
                                     "0.5;1\n-2\n\n"
                                     "0;0.25\n1e+20\n\n"
                                     "3;4\n5\n\n\n"));
  // Other names and a single pattern of nines make sure that a match can only come from the file.
  // The counts of two inputs and one output must agree with the header, as an import of all
  // columns refuses a different number of names.
  auto back = MakeLesson({"p", "q"}, {"r"}, {{9, 9, 9}});
  SRawCsvResult result = CRawLessonExportFile::Import(*back, m_path, RCS_ALL);
  EXPECT_EQ(result.fileResult, CSV_OK);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  ExpectAbyLesson(*back);
}

TEST_F(RawLessonCsvTest, RoundTripsWithBothSeparatorSettings) {
  // Covers a fraction without an exact binary form, a small negative exponent and 15 significant
  // digits. The -0.0 equals 0.0 in the final comparison, so its sign is not checked.
  auto lesson = MakeLesson({"in 1", "in 2"}, {"out"},
                           {{0.1, -1.5e-7, 123456.789}, {1.23456789012345, -0.0, 42}});
  for (const char *list : {";", ",", "\t"}) {
    for (const char *decimal : {".", ","}) {
      // List and decimal separator can't both be a comma. Skipping that pair leaves five of the
      // six combinations, each run with the three column sets.
      if (std::string(list) == decimal)
        continue;
      SCOPED_TRACE(std::string(list) + decimal);
      ASSERT_TRUE(SetCsvSeparators(list, decimal));
      for (int columnSet : {RCS_ALL, RCS_INPUTS, RCS_OUTPUTS}) {
        ASSERT_EQ(CRawLessonExportFile::Export(*lesson, m_path, columnSet, 0, false).fileResult,
                  CSV_OK);
        // Two patterns for two records, so an import of one side neither adds nor clears patterns
        // and the result is plain RLR_OK.
        auto back = MakeLesson({"in 1", "in 2"}, {"out"}, {{0, 0, 0}, {0, 0, 0}});
        // The file holds only one side. The other side is filled in from the source beforehand, so
        // whole rows can be compared and a change to the side that was not imported would be
        // noticed.
        if (columnSet == RCS_INPUTS)
          for (int64_t p = 0; p < 2; ++p)
            back->GetPattern(p)->SetOutput(0, lesson->GetPattern(p)->GetOutput(0));
        if (columnSet == RCS_OUTPUTS)
          for (int64_t p = 0; p < 2; ++p)
            for (int64_t i = 0; i < 2; ++i)
              back->GetPattern(p)->SetInput(i, lesson->GetPattern(p)->GetInput(i));
        SRawCsvResult result = CRawLessonExportFile::Import(*back, m_path, columnSet);
        EXPECT_EQ(result.fileResult, CSV_OK);
        EXPECT_EQ(result.lessonResult, RLR_OK);
        EXPECT_EQ(Rows(*back), Rows(*lesson));
      }
    }
  }
}

TEST_F(RawLessonCsvTest, ExportFailures) {
  auto lesson = AbyLesson();
  // Nothing creates the folder "missing", so the file can't be created in it.
  SRawCsvResult result =
      CRawLessonExportFile::Export(*lesson, m_folder.Path("missing/raw.csv"), RCS_ALL, 0, false);
  EXPECT_EQ(result.fileResult, CSV_FILE_ERROR);
  // The message names the reason below the text.
  EXPECT_EQ(CRawLessonExportFile::GetExportMessage(result)->text,
            "Unknown Error!\r\n\r\nThe file could not be created: file not found (No such file "
            "or directory)");

  // 3 is none of the column sets. The request is refused before a file is created, which the next
  // check can show because nothing in this test has written to m_path yet.
  result = CRawLessonExportFile::Export(*lesson, m_path, 3, 0, false);
  EXPECT_EQ(result.lessonResult, RLR_NOT_INITIALISED);
  EXPECT_FALSE(std::filesystem::exists(m_path));

  // The steps without their sections, or without a lesson.
  CRawLessonExportFile file;
  // A lesson alone is not enough: the write steps also need the sections that are added below.
  file.SetLesson(lesson.get());
  EXPECT_EQ(file.WriteHeader(), RLR_NOT_INITIALISED);
  EXPECT_EQ(file.WriteInputPatterns(), RLR_NOT_INITIALISED);
  file.AddSection(CRawLessonExportFile::kFormatSection, CSK_STRINGS, 0);
  file.AddSection(CRawLessonExportFile::kPatternsSection, CSK_NUMBERS, 0);
  EXPECT_EQ(file.WriteOutputHeader(), RLR_OK);
  // The sections now exist, so it is the absent lesson that makes both steps refuse.
  file.SetLesson(nullptr);
  EXPECT_EQ(file.WriteOutputPatterns(), RLR_NOT_INITIALISED);
  EXPECT_EQ(file.ReadHeader(), RLR_NOT_INITIALISED);
}

//===----------------------------------------------------------------------===//
// Import of all columns
//===----------------------------------------------------------------------===//

TEST_F(RawLessonCsvTest, ImportsAllColumns) {
  auto lesson = MakeLesson({"p", "q"}, {"r"}, {{9, 9, 9}});
  lesson->SetCurrentPattern(0);
  // Line ends inside the numbers don't matter: the nine values are taken in threes, so "3" and
  // "4;5" on separate lines still form the third record 3, 4, 5.
  SRawCsvResult result = ImportText(*lesson, "a;b;y\n0.5;1;-2\n0;0.25;1e+20\n3\n4;5\n", RCS_ALL);
  EXPECT_EQ(result.fileResult, CSV_OK);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  EXPECT_TRUE(CRawLessonExportFile::ImportSucceeded(RCS_ALL, result));
  EXPECT_FALSE(CRawLessonExportFile::GetImportMessage(RCS_ALL, result));
  ExpectAbyLesson(*lesson);
  ExpectCountsAgree(*lesson);
  EXPECT_EQ(lesson->GetName(), "raw");
  EXPECT_EQ(lesson->GetCurrentPattern(), 0);
  // The table holds no pattern names, so an imported pattern carries this one.
  EXPECT_EQ(lesson->GetPattern(0)->GetName(), "New Pattern");
}

TEST_F(RawLessonCsvTest, ImportsASpreadsheetsByteOrderMarkAndLineEnds) {
  // A spreadsheet's UTF-8 file starts with a byte-order mark, which is no
  // part of the first name; lone CRs end lines as CR LF does.
  const std::string table = "a;b;y\r0.5;1;-2\r0;0.25;1e+20\r3;4;5\r";
  for (const std::string &start : {std::string("\xEF\xBB\xBF"), std::string()}) {
    SCOPED_TRACE(start.empty() ? "no mark" : "mark");
    auto lesson = MakeLesson({"p", "q"}, {"r"}, {{9, 9, 9}});
    // Written directly rather than through ImportText, which would turn the line ends into CR LF.
    WriteFileText(m_path, start + table);
    SRawCsvResult result = CRawLessonExportFile::Import(*lesson, m_path, RCS_ALL);
    EXPECT_EQ(result.fileResult, CSV_OK);
    EXPECT_EQ(result.lessonResult, RLR_OK);
    ExpectAbyLesson(*lesson);
    ExpectCountsAgree(*lesson);

    // This lesson starts without patterns, so the single record adds one. Its output is not in the
    // file and becomes 0, which gives the row 1, 2, 0.
    auto inputs = MakeLesson({"p", "q"}, {"r"}, {});
    WriteFileText(m_path, start + "a;b\r1;2\r");
    result = CRawLessonExportFile::Import(*inputs, m_path, RCS_INPUTS);
    EXPECT_EQ(inputs->GetNames().GetInputNames(), (Strings{"a", "b"}));
    EXPECT_EQ(Rows(*inputs), (std::vector<Row>{{1, 2, 0}}));
  }
}

TEST_F(RawLessonCsvTest, FailedImportsLeaveTheLessonAsItWas) {
  struct Case {
    const char *what;
    int columnSet;
    const char *text;
    int lessonResult;
  };
  // For all columns the header is held against the lesson's three columns, so four names or none
  // are a mismatch. Seven numbers make two records of 3 with one left over. For one side the
  // header itself sets the width: "a;b" followed by three numbers leaves one over.
  const Case cases[] = {
      {"header of 4 names", RCS_ALL, "a;b;c;y\n1;2;3;4\n", RLR_MISMATCH},
      {"7 numbers for records of 3", RCS_ALL, "a;b;y\n1;2;3\n4;5;6\n7\n", RLR_MISMATCH},
      {"no numbers", RCS_ALL, "a;b;y\n", RLR_NO_NUMBERS},
      {"empty file", RCS_ALL, "", RLR_MISMATCH},
      {"empty file, inputs", RCS_INPUTS, "", RLR_NO_NAMES},
      {"empty file, outputs", RCS_OUTPUTS, "\n\n", RLR_NO_NAMES},
      {"partial input record", RCS_INPUTS, "a;b\n1;2;3\n", RLR_MISMATCH},
      {"no input numbers", RCS_INPUTS, "a;b;c\n", RLR_NO_NUMBERS},
      {"no output numbers", RCS_OUTPUTS, "y\n", RLR_NO_NUMBERS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new lesson for each case, so damage done by one refused import can't spill into the next
    // case.
    auto lesson = AbyLesson();
    SRawCsvResult result = ImportText(*lesson, c.text, c.columnSet);
    // The file itself was read without trouble; it is the contents that are refused, and
    // lessonResult alone tells why.
    EXPECT_EQ(result.fileResult, CSV_OK);
    EXPECT_EQ(result.lessonResult, c.lessonResult);
    EXPECT_FALSE(CRawLessonExportFile::ImportSucceeded(c.columnSet, result));
    ExpectAbyLesson(*lesson);
    ExpectCountsAgree(*lesson);
  }

  // A lesson without columns and an empty file: no names.
  CLesson empty;
  // The same empty file is a mismatch for a lesson that has columns, as the table above shows.
  // With no columns to disagree with, the result is RLR_NO_NAMES.
  EXPECT_EQ(ImportText(empty, "", RCS_ALL).lessonResult, RLR_NO_NAMES);
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST_F(RawLessonCsvTest, FileFailuresLeaveTheLessonAsItWas) {
  auto lesson = AbyLesson();
  SRawCsvResult result =
      CRawLessonExportFile::Import(*lesson, m_folder.Path("missing.csv"), RCS_ALL);
  EXPECT_EQ(result.fileResult, CSV_FILE_ERROR);
  ExpectAbyLesson(*lesson);

  // Written with bare LF line ends, so the last check can tell the untouched file from one written
  // again, which would have CR LF.
  WriteFileText(m_path, "a;b;y\n1;2;3\n");
  // A digit is accepted as list separator here, but neither reading nor writing numbers works with
  // it. TearDown puts the old setting back.
  ASSERT_TRUE(SetCsvSeparators("1", "."));
  result = CRawLessonExportFile::Import(*lesson, m_path, RCS_INPUTS);
  EXPECT_EQ(result.fileResult, CSV_CONVERSION_ERROR);
  ExpectAbyLesson(*lesson);
  result = CRawLessonExportFile::Export(*lesson, m_path, RCS_ALL, 0, false);
  EXPECT_EQ(result.fileResult, CSV_CONVERSION_ERROR);
  // The failed export must not have emptied or replaced the file that was there.
  EXPECT_EQ(ReadFileText(m_path), "a;b;y\n1;2;3\n");
}

//===----------------------------------------------------------------------===//
// Import of one side
//===----------------------------------------------------------------------===//

TEST_F(RawLessonCsvTest, InputsOnlyAddsOrClearsPatterns) {
  // Five records into three patterns: the outputs stay, two patterns are added.
  auto lesson = AbyLesson();
  SRawCsvResult result =
      ImportText(*lesson, "u;v\n1;2\n3;4\n5;6\n7;8\n9;10\n", RCS_INPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OUTPUTS_ZEROED);
  // Zero-filled patterns are news for the user, not a failure: the import still counts as
  // successful.
  EXPECT_TRUE(CRawLessonExportFile::ImportSucceeded(RCS_INPUTS, result));
  EXPECT_EQ(lesson->GetNames().GetInputNames(), (Strings{"u", "v"}));
  // The outputs -2, 1e20 and 5 stay with patterns one to three. Records four and five have no
  // outputs to join, so they get 0.
  EXPECT_EQ(Rows(*lesson),
            (std::vector<Row>{{1, 2, -2}, {3, 4, 1e20}, {5, 6, 5}, {7, 8, 0}, {9, 10, 0}}));
  ExpectCountsAgree(*lesson);

  // Two records into three patterns: the third pattern's inputs become 0.
  lesson = AbyLesson();
  result = ImportText(*lesson, "a;b\n1;2\n3;4\n", RCS_INPUTS);
  EXPECT_EQ(result.lessonResult, RLR_INPUTS_ZEROED);
  // The pattern count stays at three, because the third pattern still holds the output 5.
  EXPECT_EQ(Rows(*lesson), (std::vector<Row>{{1, 2, -2}, {3, 4, 1e20}, {0, 0, 5}}));

  // With the out data disabled added patterns are no news.
  lesson = AbyLesson();
  lesson->SetOutDataDisabled(true);
  result = ImportText(*lesson, "a;b\n1;2\n3;4\n5;6\n7;8\n", RCS_INPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  EXPECT_EQ(lesson->GetSize(), 4);
}

TEST_F(RawLessonCsvTest, InputsOnlyResizesEveryPattern) {
  auto lesson = AbyLesson();
  // Widens the inputs from two to four and adds a fourth pattern in the same import, so both
  // existing and new patterns must end up with four inputs.
  SRawCsvResult result =
      ImportText(*lesson, "w;x;y;z\n1;2;3;4\n5;6;7;8\n9;10;11;12\n13;14;15;16\n", RCS_INPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OUTPUTS_ZEROED);
  EXPECT_EQ(lesson->GetInputCount(), 4u);
  EXPECT_EQ(lesson->GetNames().GetInputNames(), (Strings{"w", "x", "y", "z"}));
  ExpectCountsAgree(*lesson);
  // Existing patterns take every value of their record.
  EXPECT_EQ(Rows(*lesson), (std::vector<Row>{{1, 2, 3, 4, -2},
                                             {5, 6, 7, 8, 1e20},
                                             {9, 10, 11, 12, 5},
                                             {13, 14, 15, 16, 0}}));
}

TEST_F(RawLessonCsvTest, OutputsOnlyAddsOrClearsPatterns) {
  auto lesson = AbyLesson();
  // Mirror image of the inputs case: the outputs grow from one to two, and the fourth record makes
  // a pattern whose inputs are 0. The result therefore names the inputs as zeroed.
  SRawCsvResult result = ImportText(*lesson, "y;z\n1;2\n3;4\n5;6\n7;8\n", RCS_OUTPUTS);
  EXPECT_EQ(result.lessonResult, RLR_INPUTS_ZEROED);
  EXPECT_EQ(lesson->GetNames().GetOutputNames(), (Strings{"y", "z"}));
  EXPECT_EQ(Rows(*lesson), (std::vector<Row>{{0.5, 1, 1, 2},
                                             {0, 0.25, 3, 4},
                                             {3, 4, 5, 6},
                                             {0, 0, 7, 8}}));
  ExpectCountsAgree(*lesson);

  lesson = AbyLesson();
  result = ImportText(*lesson, "y\n1\n", RCS_OUTPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OUTPUTS_ZEROED);
  // The only record goes to the first pattern. The other two keep their inputs and lose their
  // outputs.
  EXPECT_EQ(Rows(*lesson), (std::vector<Row>{{0.5, 1, 1}, {0, 0.25, 0}, {3, 4, 0}}));

  // Left-over patterns are cleared silently while the out data is disabled.
  lesson = AbyLesson();
  lesson->SetOutDataDisabled(true);
  result = ImportText(*lesson, "y\n1\n", RCS_OUTPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  // The same rows as above: the disabled out data changes what is reported, not what is done.
  EXPECT_EQ(Rows(*lesson), (std::vector<Row>{{0.5, 1, 1}, {0, 0.25, 0}, {3, 4, 0}}));
}

TEST_F(RawLessonCsvTest, OneSideIntoALessonWithoutThoseColumns) {
  // The header is the first line when the lesson has no columns of that side.
  CLesson lesson;
  SRawCsvResult result = ImportText(lesson, "a;b;c\n1;2;3\n4;5;6\n", RCS_INPUTS);
  EXPECT_EQ(result.fileResult, CSV_OK);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  EXPECT_EQ(lesson.GetNames().GetInputNames(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(Rows(lesson), (std::vector<Row>{{1, 2, 3}, {4, 5, 6}}));
  ExpectCountsAgree(lesson);

  // The second import completes the lesson built by the first. Two records meet two patterns, so
  // nothing is added or cleared and the result is RLR_OK.
  result = ImportText(lesson, "y\n7\n8\n", RCS_OUTPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OK);
  EXPECT_EQ(Rows(lesson), (std::vector<Row>{{1, 2, 3, 7}, {4, 5, 6, 8}}));
  ExpectCountsAgree(lesson);
}

//===----------------------------------------------------------------------===//
// Messages of the commands
//===----------------------------------------------------------------------===//

TEST_F(RawLessonCsvTest, MessagesOfTheCommands) {
  struct Case {
    int columnSet;
    SRawCsvResult result;
    const char *text;
    const char *caption;
    unsigned type;
  };
  const char *extracting = "Error on extracting file contents";
  // Each result is the file result, then the lesson result, with 0 for no error. The two zeroed
  // results need the column set as well: RLR_OUTPUTS_ZEROED means more records than patterns for
  // inputs, but fewer for outputs.
  const Case cases[] = {
      {RCS_ALL, {CSV_FILE_ERROR, 0}, "File Access Error", "Error on reading file",
       MB_OK | MB_ICONERROR},
      {RCS_ALL, {CSV_CONVERSION_ERROR, 0}, "Data convertion error!", extracting,
       MB_OK | MB_ICONERROR},
      {RCS_ALL, {0, RLR_NO_NAMES}, "No input or output neuron names defined in file!", extracting,
       MB_OK | MB_ICONERROR},
      {RCS_ALL, {0, RLR_NO_NUMBERS}, "No datasets defined in file!", extracting,
       MB_OK | MB_ICONWARNING},
      {RCS_ALL, {0, RLR_MISMATCH}, "Mismatch between I/O definition and patterns!", extracting,
       MB_OK | MB_ICONERROR},
      {RCS_ALL, {0, RLR_NOT_INITIALISED}, "Initialization Error!", extracting,
       MB_OK | MB_ICONERROR},
      {RCS_INPUTS, {0, RLR_OUTPUTS_ZEROED},
       "There were more input patterns in the csv than there are output patterns\r\nin the "
       "Lesson.Thus, empty output patterns have been added to the Lesson.",
       "", MB_OK},
      {RCS_INPUTS, {0, RLR_INPUTS_ZEROED},
       "There were less input patterns in the csv than there are output patterns\r\nin the "
       "Lesson.Thus, empty input patterns have been added to the Lesson.",
       "", MB_OK},
      {RCS_OUTPUTS, {0, RLR_OUTPUTS_ZEROED},
       "There were less output patterns in the csv than there are input patterns\r\nin the "
       "Lesson.Thus, empty output patterns have been added to the Lesson.",
       "", MB_OK},
      {RCS_OUTPUTS, {0, RLR_INPUTS_ZEROED},
       "There were more output patterns in the csv than there are input patterns\r\nin the "
       "Lesson.Thus, empty input patterns have been added to the Lesson.",
       "", MB_OK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    auto message = CRawLessonExportFile::GetImportMessage(c.columnSet, c.result);
    // Fatal, because the checks below dereference the message.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->caption, c.caption);
    EXPECT_EQ(message->type, c.type);
  }
  EXPECT_FALSE(CRawLessonExportFile::GetImportMessage(RCS_INPUTS, {0, 0}));

  auto init = CRawLessonExportFile::GetExportMessage({0, RLR_NOT_INITIALISED});
  ASSERT_TRUE(init);
  EXPECT_EQ(init->text, "Initialization Error!");
  EXPECT_EQ(init->caption, "Error on encoding file");
  // A write error and a file error have different texts on export. Without a recorded reason,
  // CSV_FILE_ERROR gives only its first line; ExportFailures shows the longer form.
  auto access = CRawLessonExportFile::GetExportMessage({CSV_WRITE_ERROR, 0});
  ASSERT_TRUE(access);
  EXPECT_EQ(access->text, "File Access Error");
  EXPECT_EQ(access->caption, "Error on writing file");
  EXPECT_EQ(access->type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(CRawLessonExportFile::GetExportMessage({CSV_FILE_ERROR, 0})->text, "Unknown Error!");
  EXPECT_FALSE(CRawLessonExportFile::GetExportMessage({0, 0}));
}

//===----------------------------------------------------------------------===//
// The editor's script services and commands
//===----------------------------------------------------------------------===//

/// A user who also notes whether the lesson editor window is refreshed while
/// each message box is shown.
class CUpdateWatchingUi : public CScriptedUiService {
public:
  explicit CUpdateWatchingUi(const CLessonEditor &editor) : m_editor(editor) {}
  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override {
    // Noted before the base class handles the box, so each box has one entry, in the order in
    // which the boxes appear.
    updatesDuringBoxes.push_back(m_editor.IsUpdateEnabled());
    return CScriptedUiService::MessageBox(text, caption, type);
  }
  std::vector<bool> updatesDuringBoxes;

private:
  // Only a reference is kept, so the editor must outlive this object.
  const CLessonEditor &m_editor;
};

/// An editor of a document whose current lesson is AbyLesson.
class RawLessonEditorTest : public RawLessonCsvTest {
protected:
  void SetUp() override {
    // The base class goes first, as it sets the separators and the path that the editor tests use.
    RawLessonCsvTest::SetUp();
    m_editor.GetCurrentLesson()->Clone(*AbyLesson());
  }

  // Declared before the editor, which receives its address. Members are destroyed in reverse
  // order, so the host outlives the editor.
  CFakeHost m_host;
  CLessonEditor m_editor{&m_host};
};

TEST_F(RawLessonEditorTest, ScriptImportAcceptsNamesWithoutNumbers) {
  struct Case {
    const char *what;
    int type;
    const char *text;
    bool accepted;
    Strings inputNames;
    std::vector<Row> rows;
  };
  const std::vector<Row> aby = Rows(*AbyLesson());
  // Unlike a direct import, the script service accepts a header without numbers. For all columns
  // the patterns are then gone. For inputs they stay and are resized: with i, j, k the first
  // pattern becomes 0.5, 1, 0 and keeps its output -2.
  const Case cases[] = {
      {"all columns", RCS_ALL, "p;q;r\n1;2;3\n", true, {"p", "q"}, {{1, 2, 3}}},
      {"names without numbers", RCS_ALL, "p;q;r\n", true, {"p", "q"}, {}},
      {"inputs, more records", RCS_INPUTS, "i;j\n1;2\n3;4\n5;6\n7;8\n", true, {"i", "j"},
       {{1, 2, -2}, {3, 4, 1e20}, {5, 6, 5}, {7, 8, 0}}},
      {"inputs, names without numbers", RCS_INPUTS, "i;j;k\n", true, {"i", "j", "k"},
       {{0.5, 1, 0, -2}, {0, 0.25, 0, 1e20}, {3, 4, 0, 5}}},
      {"header of 4 names", RCS_ALL, "a;b;c;y\n1;2;3;4\n", false, {"a", "b"}, aby},
      {"no names", RCS_OUTPUTS, "\n", false, {"a", "b"}, aby},
      {"unknown column set", 3, "a;b;y\n1;2;3\n", false, {"a", "b"}, aby},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new user for each case starts without boxes, so the check at the end of the loop shows
    // that a script import opens none, even for a refused file.
    CScriptedUiService ui;
    m_editor.GetCurrentLesson()->Clone(*AbyLesson());
    // Reset so the check below counts this import alone: one viewer update, whether the file was
    // accepted or not.
    m_host.viewerUpdates = 0;
    WriteFileText(m_path, WithCrLf(c.text));
    EXPECT_EQ(m_editor.ImportLessonRaw(m_path, c.type), c.accepted);
    const CLesson &lesson = *m_editor.GetCurrentLesson();
    EXPECT_EQ(lesson.GetNames().GetInputNames(), c.inputNames);
    EXPECT_EQ(Rows(lesson), c.rows);
    ExpectCountsAgree(lesson);
    EXPECT_EQ(m_editor.GetInputCountField(), int(c.inputNames.size()));
    // The first pattern is selected after the import, or -1 when the lesson has no patterns.
    EXPECT_EQ(lesson.GetCurrentPattern(), lesson.GetSize() > 0 ? 0 : -1);
    EXPECT_EQ(m_editor.GetCsvPath(), m_path);
    EXPECT_EQ(m_host.viewerUpdates, 1);
    EXPECT_TRUE(ui.GetBoxes().empty());
  }
  // The lesson is still the one of AbyLesson here because the last case in the table was refused.
  // A case added after it that is accepted would break the check below.
  EXPECT_FALSE(m_editor.ImportLessonRaw(m_folder.Path("missing.csv"), RCS_ALL));
  ExpectAbyLesson(*m_editor.GetCurrentLesson());
}

TEST_F(RawLessonEditorTest, ScriptExportLimitsLinesToTheColumnsOfItsType) {
  // A maximum of 0 or less becomes the number of columns of the type: 3 for all, 2 for inputs, 1
  // for outputs. A positive maximum such as 2 is used as given.
  struct Case {
    int type;
    int64_t maxColumnCount;
    int64_t limit; ///< the values per line expected
  } cases[] = {{RCS_ALL, 0, 3}, {RCS_INPUTS, 0, 2}, {RCS_OUTPUTS, -1, 1}, {RCS_ALL, 2, 2}};
  const std::string expected = m_folder.Path("expected.csv");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << ", " << c.maxColumnCount);
    ASSERT_TRUE(m_editor.ExportLessonRaw(m_path, c.maxColumnCount, c.type));
    // The expected file comes from a direct export with the limit written out, so only the choice
    // of the limit is tested here, not the table format.
    ASSERT_EQ(CRawLessonExportFile::Export(*AbyLesson(), expected, c.type, c.limit, false).fileResult,
              CSV_OK);
    EXPECT_EQ(ReadFileText(m_path), ReadFileText(expected));
  }
  EXPECT_FALSE(m_editor.ExportLessonRaw(m_path, 0, 3));
  EXPECT_FALSE(m_editor.ExportLessonRaw(m_folder.Path("missing/raw.csv"), 0, RCS_ALL));
  // No script export stores its path, whether it succeeded or failed. The export command and the
  // script import do store it.
  EXPECT_EQ(m_editor.GetCsvPath(), "");
}

TEST_F(RawLessonEditorTest, CommandsReportAndFollowTheLesson) {
  CUpdateWatchingUi ui(m_editor);
  CFakeView view;
  m_editor.SetView(&view);

  // Export: the path is kept; a folder that does not exist is reported.
  EXPECT_EQ(ExportCurrentLessonRaw(m_editor, m_path, 0, RCS_INPUTS).fileResult, CSV_OK);
  EXPECT_EQ(ReadFileText(m_path), WithCrLf("a;b\n0.5;1\n0;0.25\n3;4\n"));
  EXPECT_EQ(m_editor.GetCsvPath(), m_path);
  // The answer is queued before the call that shows the box, and so again for each command below
  // that reports something.
  ui.QueueAnswer(IDOK);
  ExportCurrentLessonRaw(m_editor, m_folder.Path("missing/raw.csv"), 0, RCS_ALL);

  // Five input records into three patterns: kept, reported while the window
  // is not refreshed.
  WriteFileText(m_path, WithCrLf("i;j\n1;1\n2;2\n3;3\n4;4\n5;5\n"));
  ui.QueueAnswer(IDOK);
  SRawCsvResult result = ImportCurrentLessonRaw(m_editor, m_path, RCS_INPUTS);
  EXPECT_EQ(result.lessonResult, RLR_OUTPUTS_ZEROED);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 5);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetNames().GetInputNames(), (Strings{"i", "j"}));
  EXPECT_TRUE(m_editor.IsUpdateEnabled());
  // The two exports before have not updated the viewer, so this one update belongs to the import.
  EXPECT_EQ(m_host.viewerUpdates, 1);

  // A refused file: reported, the lesson stays.
  WriteFileText(m_path, WithCrLf("a;b;c;y\n1;2;3;4\n"));
  // The header has four names, but the lesson has three columns, i, j and its output y.
  ui.QueueAnswer(IDOK);
  result = ImportCurrentLessonRaw(m_editor, m_path, RCS_ALL);
  EXPECT_EQ(result.lessonResult, RLR_MISMATCH);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 5);
  // A refused import updates the viewer too.
  EXPECT_EQ(m_host.viewerUpdates, 2);

  const auto boxes = ui.GetBoxes();
  // One box each for the failed export, the zeroed outputs and the refused file. Fatal, because
  // the boxes are indexed below.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Unknown Error!\r\n\r\nThe file could not be created: file not found "
                           "(No such file or directory)");
  EXPECT_EQ(boxes[1].caption, "");
  EXPECT_EQ(boxes[2].text, "Mismatch between I/O definition and patterns!");
  // Only the notice about added patterns appears while updates are off. The export error and the
  // refusal are shown with updates on.
  EXPECT_EQ(ui.updatesDuringBoxes, (std::vector<bool>{true, false, true}));
  // Each wait cursor that was begun has been ended, also on the paths that failed.
  EXPECT_EQ(ui.GetWaitCursorDepth(), 0);
  EXPECT_GT(view.updates, 0);
  // The view is local to this test, while the editor belongs to the fixture and lives longer, so
  // the pointer must be cleared before the view goes away.
  m_editor.SetView(nullptr);
}

} // namespace
