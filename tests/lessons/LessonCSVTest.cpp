//===- LessonCSVTest.cpp - A lesson as a sectioned CSV file ---------------===//
//
// Files are compared line by line with the expected text; on disk every line
// ends with CR LF.
//
//===----------------------------------------------------------------------===//

#include "lessons/LessonCSV.h"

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

/// The lines of the file \p path, each without its CR LF.
Strings FileLines(const std::string &path) {
  // A file holding "a", CR LF, CR LF gives the two lines "a" and "". An empty file gives no lines,
  // since the loop below does not run.
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  Strings lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    // A tail without CR LF has already failed the check above, but it is still returned as a line.
    // Moving the end to the size of the text also makes this the last turn of the loop.
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

/// Writes \p lines as the file \p path, each ended by CR LF.
void WriteLines(const std::string &path, const Strings &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  // The last line gets its CR LF too, which FileLines expects. An empty list gives an empty file.
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}


/// The XOR lesson of the format's example.
std::unique_ptr<CLesson> XorLesson() {
  // A row holds the input values first and then the output values: {0, 1, 1} means In 1 = 0, In 2
  // = 1 and Out 1 = 1. Every call builds a new lesson, so a test can change one and compare it
  // with a fresh one.
  return MakeLessonWithRows("XOR", {"In 1", "In 2"}, {"Out 1"}, {{0, 1, 1}, {1, 1, 0}});
}

// Joins the inputs and outputs of each pattern into one row, in the order a line of the PATTERNS
// section has them. Inputs {0, 1} and output {1} become {0, 1, 1}. The border between inputs and
// outputs is lost here, so ExpectSameLesson compares the column names as well.
std::vector<Row> Rows(const CLesson &lesson) {
  std::vector<Row> rows;
  for (int64_t p = 0; p < lesson.GetSize(); ++p) {
    // Row is a value, so the outputs are added to a copy and the pattern keeps its inputs as they
    // are.
    Row row = lesson.GetPattern(p)->GetInputs();
    for (double value : lesson.GetPattern(p)->GetOutputs())
      row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

/// Expects \p actual to equal \p expected in everything a lesson CSV file
/// carries, and its patterns and current-output sets to have its counts.
void ExpectSameLesson(const CLesson &actual, const CLesson &expected) {
  EXPECT_EQ(actual.GetName(), expected.GetName());
  EXPECT_EQ(actual.GetComment(), expected.GetComment());
  EXPECT_EQ(actual.GetNames().GetInputNames(), expected.GetNames().GetInputNames());
  EXPECT_EQ(actual.GetNames().GetOutputNames(), expected.GetNames().GetOutputNames());
  EXPECT_EQ(Rows(actual), Rows(expected));
  // The loop below uses the indices of one lesson on both, so different sizes must stop here.
  // ASSERT leaves just this helper; the test that called it goes on.
  ASSERT_EQ(actual.GetSize(), expected.GetSize());
  for (int64_t p = 0; p < actual.GetSize(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(actual.GetPattern(p)->GetName(), expected.GetPattern(p)->GetName());
    EXPECT_EQ(actual.GetPattern(p)->GetComment(), expected.GetPattern(p)->GetComment());
    // The two counts are compared with the lesson's own column counts and not with the expected
    // lesson: each pattern has to be as wide as the lesson that holds it.
    EXPECT_EQ(actual.GetPattern(p)->GetInputCount(), actual.GetInputCount());
    EXPECT_EQ(actual.GetPattern(p)->GetOutputCount(), actual.GetOutputCount());
    ASSERT_NE(actual.GetCurrentOutputSet(p), nullptr);
  }
  // One past the last pattern there must be no set left over, for example from a longer lesson
  // that was replaced. With no patterns the loop is skipped and index 0 itself has to give null.
  EXPECT_EQ(actual.GetCurrentOutputSet(actual.GetSize()), nullptr);
}

/// The lesson CSV lines from the start marker on: the sections of \p body
/// (each a marker followed by its lines and an empty line), then the end.
Strings LessonLines(const std::vector<std::pair<std::string, Strings>> &body) {
  // {"INPUTS", {"a;b"}} becomes the lines "[<INPUTS>]", "a;b" and "". A section without values
  // keeps its marker and the one empty line. The four lines an export writes before the start
  // marker are not included, so the tests skip them with begin() + 4.
  Strings lines = {"[<LESSON START>]", ""};
  for (const auto &[name, values] : body) {
    lines.push_back("[<" + name + ">]");
    lines.insert(lines.end(), values.begin(), values.end());
    lines.push_back("");
  }
  lines.push_back("[<END>]");
  return lines;
}

// Gives each test fixed separators and a path in a temporary folder. SetUp creates no file there,
// so a test can count the folder's entries to see whether something was written.
class LessonCsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The separators are read and set through free functions and so outlive the fixture. They are
    // saved before the change so that TearDown can put them back for other tests.
    m_oldList = GetCsvListSeparator();
    m_oldDecimal = GetCsvDecimalSeparator();
    // The expected texts have ";" between values and "." in numbers written into them. If the
    // separators cannot be set, the failed ASSERT skips the test body, but TearDown still runs.
    ASSERT_TRUE(SetCsvSeparators(";", "."));
    m_path = m_folder.Path("lesson.csv");
  }
  void TearDown() override { SetCsvSeparators(m_oldList, m_oldDecimal); }

  /// Imports a file of \p lines into \p lesson.
  SLessonCsvResult ImportLines(CLesson &lesson, const Strings &lines) {
    // The same path is used on each call, so a loop over several cases replaces the file of the
    // case before.
    WriteLines(m_path, lines);
    return CLessonExportFile::Import(lesson, m_path);
  }

  CTempFolder m_folder;
  std::string m_path;
  std::string m_oldList;
  std::string m_oldDecimal;
};

//===----------------------------------------------------------------------===//
// Export
//===----------------------------------------------------------------------===//

TEST_F(LessonCsvTest, ExportMatchesTheXorExampleLineByLine) {
  auto lesson = XorLesson();
  // The last argument is the highest number of values on a line. With 0 a row stays whole, so the
  // three columns of the XOR lesson share a line.
  SLessonCsvResult result = CLessonExportFile::Export(lesson.get(), m_path, 0);
  ASSERT_TRUE(result.Succeeded());

  // The lesson was built without a comment or pattern names, so the defaults "---" and "New
  // Pattern" show up in the file, one line for each of the two patterns.
  const Strings expected = {
      "[<LESSON START>]",
      "",
      "[<INFO HEADER>]",
      "This file represents a Kelvanor Lesson.",
      "",
      "[<LESSON NAME>]",
      "XOR",
      "",
      "[<LESSON COMMENT>]",
      "---",
      "",
      "[<INPUTS>]",
      "In 1;In 2",
      "",
      "[<OUTPUTS>]",
      "Out 1",
      "",
      "[<PATTERN FORMAT INFO>]",
      "In 1;In 2;Out 1",
      "",
      "[<PATTERNS>]",
      "0;1;1",
      "1;1;0",
      "",
      "[<PATTERN NAMES>]",
      "New Pattern",
      "New Pattern",
      "",
      "[<PATTERN COMMENTS>]",
      "---",
      "---",
      "",
      "[<END>]",
  };
  Strings lines = FileLines(m_path);
  // The four leading lines and the 33 expected ones make 37. This has to be an ASSERT, because the
  // code after it indexes the lines and forms begin() + 4, which a shorter list would not allow.
  ASSERT_EQ(lines.size(), 37u);
  // Lines 1-4: the About text in two lines, the format title, an empty line.
  EXPECT_EQ(lines[2], "Sectioned CSV File");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(Strings(lines.begin() + 4, lines.end()), expected);
}

TEST_F(LessonCsvTest, ExportSpreadsRowsOverLinesOfMaxColumns) {
  auto lesson =
      MakeLessonWithRows("wide", {"a", "b", "c"}, {"x", "y"}, {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}});
  // With at most two values on a line, the three inputs take two lines, the two outputs still fit
  // on one, and the five values of a pattern take three lines: "1;2", "3;4" and "5".
  ASSERT_TRUE(CLessonExportFile::Export(lesson.get(), m_path, 2).Succeeded());
  Strings lines = FileLines(m_path);
  Strings tail(lines.begin() + 4, lines.end());
  // LessonLines adds the closing empty line of a section itself. The two empty strings at the end
  // of a spread section therefore stand for three empty lines in the file before the next marker.
  EXPECT_EQ(tail, LessonLines({
                      {"INFO HEADER", {"This file represents a Kelvanor Lesson."}},
                      {"LESSON NAME", {"wide"}},
                      {"LESSON COMMENT", {"---"}},
                      // A row spread over lines is followed by an empty line,
                      // the last one by two; V >= R keeps a row on one line.
                      {"INPUTS", {"a;b", "c", "", ""}},
                      {"OUTPUTS", {"x;y"}},
                      {"PATTERN FORMAT INFO", {"a;b", "c;x", "y", "", ""}},
                      {"PATTERNS", {"1;2", "3;4", "5", "", "6;7", "8;9", "10", "", ""}},
                      {"PATTERN NAMES", {"New Pattern", "New Pattern"}},
                      {"PATTERN COMMENTS", {"---", "---"}},
                  }));
  // Reading the file into a new lesson shows that neither the line breaks inside a row nor the
  // extra empty lines change the values or the number of patterns.
  CLesson back;
  ASSERT_TRUE(CLessonExportFile::Import(back, m_path).Succeeded());
  ExpectSameLesson(back, *lesson);
}

TEST_F(LessonCsvTest, LessonWithoutColumnsWritesNoPatternNamesOrComments) {
  CLesson lesson;
  // Both counts are needed: the lesson has to be without inputs as well as outputs for the column
  // sections to come out empty.
  lesson.SetInputCount(0);
  lesson.SetOutputCount(0);
  ASSERT_TRUE(CLessonExportFile::Export(&lesson, m_path, 0).Succeeded());
  Strings lines = FileLines(m_path);
  // Sections without content are still written. {"INPUTS", {}} stands for the marker and its empty
  // line, so the order of the sections is the same as in a full file.
  EXPECT_EQ(Strings(lines.begin() + 4, lines.end()),
            LessonLines({
                {"INFO HEADER", {"This file represents a Kelvanor Lesson."}},
                {"LESSON NAME", {"New Lesson"}},
                {"LESSON COMMENT", {"---"}},
                {"INPUTS", {}},
                {"OUTPUTS", {}},
                {"PATTERN FORMAT INFO", {}},
                {"PATTERNS", {}},
                {"PATTERN NAMES", {}},
                {"PATTERN COMMENTS", {}},
            }));
}

TEST_F(LessonCsvTest, ExportWithoutLessonIsRefusedAndWritesNothing) {
  SLessonCsvResult result = CLessonExportFile::Export(nullptr, m_path, 0);
  EXPECT_EQ(result.lessonResult, LCR_NOT_INITIALISED);
  // The null lesson has to be noticed before the file is opened, or an empty lesson.csv would be
  // counted here.
  EXPECT_EQ(m_folder.EntryCount(), 0u);
  auto message = CLessonExportFile::GetExportMessage(result);
  // The message is optional, so it is checked before its text and caption are read.
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "Initialization Error!");
  EXPECT_EQ(message->caption, "Error on encoding file");
}

TEST_F(LessonCsvTest, FillStepsRefuseMissingSections) {
  auto lesson = XorLesson();
  CLessonExportFile file;
  // The object gets a lesson but goes through neither Export nor Import, so the refusals below
  // come from the sections and not from a missing lesson.
  file.SetLesson(lesson.get());
  using Step = int (CLessonExportFile::*)();
  // The steps share one signature, no arguments and an int result, so pointers to members let one
  // loop call them. A new step has to be added to this list by hand.
  const Step steps[] = {
      &CLessonExportFile::WriteInfoHeader,      &CLessonExportFile::WriteLessonName,
      &CLessonExportFile::WriteLessonComment,   &CLessonExportFile::WriteInputNames,
      &CLessonExportFile::WriteOutputNames,     &CLessonExportFile::WritePatternFormatInfo,
      &CLessonExportFile::WritePatterns,        &CLessonExportFile::WritePatternNames,
      &CLessonExportFile::WritePatternComments, &CLessonExportFile::ReadLessonName,
      &CLessonExportFile::ReadLessonComment,    &CLessonExportFile::ReadInputNames,
      &CLessonExportFile::ReadOutputNames,      &CLessonExportFile::ReadPatterns,
      &CLessonExportFile::ReadPatternNames,     &CLessonExportFile::ReadPatternComments,
  };
  for (Step step : steps)
    EXPECT_EQ((file.*step)(), LCR_NOT_INITIALISED);
}

//===----------------------------------------------------------------------===//
// Import
//===----------------------------------------------------------------------===//

TEST_F(LessonCsvTest, ExportAndImportRestoreTheLesson) {
  // The values are compared exactly after the round trip, so the text in the file must keep a
  // fraction, a negative value, a very large one and a very small one without loss.
  auto lesson = MakeLessonWithRows("round", {"a", "b"}, {"y"}, {{0.5, -1.25, 1e20}, {3, 4, -5e-7}});
  // The empty line in the middle belongs to the comment. The import must not take it for the end
  // of the section.
  lesson->SetComment("line one\r\n\r\nline three");
  // One pattern gets a name and the other a comment, so both changed values and defaults travel
  // through the file, and a mix-up between the two patterns would show.
  lesson->GetPattern(0)->SetName("first");
  lesson->GetPattern(1)->SetComment("note");
  ASSERT_TRUE(CLessonExportFile::Export(lesson.get(), m_path, 0).Succeeded());

  // The target differs in name, columns and number of patterns. Going from three patterns to two
  // also shows that nothing of the old lesson stays behind.
  auto target = MakeLessonWithRows("old", {"q"}, {}, {{9}, {8}, {7}});
  target->SetFilePath("/some/file.kvl");
  SLessonCsvResult result = CLessonExportFile::Import(*target, m_path);
  EXPECT_EQ(result.fileResult, CSV_OK);
  EXPECT_EQ(result.lessonResult, LCR_OK);
  EXPECT_FALSE(CLessonExportFile::GetImportMessage(result));
  ExpectSameLesson(*target, *lesson);
  // The lesson keeps the path of its own file. The CSV file is just a source of contents and does
  // not become the file the lesson belongs to.
  EXPECT_EQ(target->GetFilePath(), "/some/file.kvl");
  EXPECT_EQ(target->GetCurrentPattern(), 0);
}

TEST_F(LessonCsvTest, ImportTakesCrLfAndCrLineEndsAlike) {
  // The exported file with its CR LF line ends made LF or lone CR (as older
  // Macintosh programs save it) gives the same lesson back; before, the
  // lone CRs made the file one line and the import an empty lesson.
  auto lesson = MakeLessonWithRows("ends", {"a", "b"}, {"y"}, {{0.5, -1.25, 1e20}, {3, 4, 5}});
  // A comment of one line has no line break inside it, so changing the line ends of the file does
  // not change the comment itself.
  lesson->SetComment("one line");
  lesson->GetPattern(0)->SetName("first");
  ASSERT_TRUE(CLessonExportFile::Export(lesson.get(), m_path, 0).Succeeded());
  const std::string exported = ReadFileText(m_path);
  for (const std::string end : {"\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : "LF");
    std::string text = exported;
    // Each CR LF is replaced in place and the search goes on behind the replacement. With a lone
    // CR, "a", CR LF, CR LF, "b" becomes "a", CR, CR, "b", so empty lines are kept. The loop ends
    // when find gives npos.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += end.size())
      text.replace(at, 2, end);
    WriteFileText(m_path, text);
    // The target starts as a different lesson, so an import that reads nothing and still reports
    // success would be noticed.
    auto target = XorLesson();
    const SLessonCsvResult result = CLessonExportFile::Import(*target, m_path);
    EXPECT_TRUE(result.Succeeded()) << result.fileResult << " " << result.lessonResult;
    ExpectSameLesson(*target, *lesson);

    // The same file goes through the import of the editor as well, which has to treat the line
    // ends in the same way.
    CScriptedUiService ui;
    CFakeHost host;
    CLessonEditor editor(&host);
    editor.GetCurrentLesson()->Clone(*XorLesson());
    EXPECT_TRUE(editor.ImportLesson(m_path));
    ExpectSameLesson(*editor.GetCurrentLesson(), *lesson);
  }
}

TEST_F(LessonCsvTest, ImportReadsPatternsAsOneStream) {
  // Line layout does not matter; fewer names and comments than patterns
  // leave the others with the defaults; a file without name sections keeps
  // the lesson's name and comment.
  CLesson lesson;
  lesson.SetName("kept");
  // Two inputs and one output make three columns. The six values stand on lines of 4, 1 and 1, and
  // 6 / 3 gives two patterns, {1, 2, 3} and {4, 5, 6}.
  const Strings lines = LessonLines({
      {"INPUTS", {"a;b"}},
      {"OUTPUTS", {"y"}},
      {"PATTERNS", {"1;2;3;4", "5", "6"}},
      {"PATTERN NAMES", {"one"}},
  });
  ASSERT_TRUE(ImportLines(lesson, lines).Succeeded());
  EXPECT_EQ(lesson.GetName(), "kept");
  EXPECT_EQ(Rows(lesson), (std::vector<Row>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(lesson.GetPattern(0)->GetName(), "one");
  EXPECT_EQ(lesson.GetPattern(1)->GetName(), "New Pattern");
  EXPECT_EQ(lesson.GetPattern(1)->GetComment(), "---");
}

TEST_F(LessonCsvTest, WithoutColumnsNoPatternsAreCreated) {
  // The lesson of a file whose column sections are empty.
  auto lesson = XorLesson();
  // Both column sections are present but empty, so a row has no width and the three values cannot
  // form a pattern. This is accepted, while a file that lacks both column sections is refused with
  // LCR_NO_COLUMNS.
  ASSERT_TRUE(ImportLines(*lesson, LessonLines({{"INPUTS", {}},
                                                {"OUTPUTS", {}},
                                                {"PATTERNS", {"1;2;3"}}}))
                  .Succeeded());
  // The two patterns and three columns of the XOR lesson are gone. Just the name stays, because
  // the file has no section for it.
  EXPECT_EQ(lesson->GetSize(), 0);
  EXPECT_EQ(lesson->GetInputCount(), 0u);
  EXPECT_EQ(lesson->GetOutputCount(), 0u);
  EXPECT_EQ(lesson->GetName(), "XOR");
}

TEST_F(LessonCsvTest, DamagedFilesAreRefusedAndTheLessonKept) {
  struct Case {
    const char *what;
    Strings lines;
    // The first code tells whether the file could be read into sections, the second whether their
    // contents fit together. A file without a start marker stops at the first, so the second stays
    // LCR_OK.
    int fileResult;
    int lessonResult;
    const char *text;
    const char *caption;
    unsigned icon;
  };
  const char *extracting = "Error on extracting file contents";
  // The counts are chosen to miss by one: 7 values leave one over after two rows of 3, three names
  // meet two patterns, and a comment broken over two lines counts as two comments, so three lines
  // meet two patterns.
  const Case cases[] = {
      {"no start marker",
       {"[<INPUTS>]", "a", "", "[<END>]"},
       CSV_START_NOT_FOUND,
       LCR_OK,
       "Start section not found!",
       "Error on reading file",
       MB_ICONERROR},
      {"7 values for 3 columns",
       LessonLines({{"LESSON NAME", {"bad"}},
                    {"INPUTS", {"a;b"}},
                    {"OUTPUTS", {"y"}},
                    {"PATTERNS", {"1;2;3", "4;5;6", "7"}}}),
       CSV_OK, LCR_MISMATCH, "Mismatch between I/O definition and patterns!", extracting,
       MB_ICONERROR},
      {"names but no values",
       LessonLines({{"INPUTS", {"a;b"}}, {"OUTPUTS", {"y"}}, {"PATTERNS", {}}}), CSV_OK,
       LCR_NO_PATTERN_VALUES, "No datasets defined in file!", extracting, MB_ICONWARNING},
      {"more names than patterns",
       LessonLines(
           {{"INPUTS", {"a"}}, {"PATTERNS", {"1", "2"}}, {"PATTERN NAMES", {"n1", "n2", "n3"}}}),
       CSV_OK, LCR_MORE_NAMES, "More pattern names than patterns found!", extracting,
       MB_ICONWARNING},
      {"line break in a pattern comment",
       LessonLines({{"INPUTS", {"a"}},
                    {"PATTERNS", {"1", "2"}},
                    {"PATTERN COMMENTS", {"c1", "c2 first line", "c2 second line"}}}),
       CSV_OK, LCR_MORE_COMMENTS, "More pattern comments than patterns found!", extracting,
       MB_ICONWARNING},
      {"a start marker and nothing else", {"[<LESSON START>]", "", "[<END>]"}, CSV_OK,
       LCR_NO_COLUMNS, "No input or output neuron names defined in file!", extracting,
       MB_ICONERROR},
      {"neither inputs nor outputs",
       LessonLines({{"LESSON NAME", {"other"}}, {"PATTERNS", {"1;2;3"}}}), CSV_OK,
       LCR_NO_COLUMNS, "No input or output neuron names defined in file!", extracting,
       MB_ICONERROR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto lesson = XorLesson();
    // The comment and one pattern name differ from the defaults. A refused import that reset them
    // would otherwise go unnoticed. The original is built the same way as a separate lesson.
    lesson->SetComment("xor comment");
    lesson->GetPattern(1)->SetName("second");
    auto original = XorLesson();
    original->SetComment("xor comment");
    original->GetPattern(1)->SetName("second");

    SLessonCsvResult result = ImportLines(*lesson, c.lines);
    EXPECT_EQ(result.fileResult, c.fileResult);
    EXPECT_EQ(result.lessonResult, c.lessonResult);
    // A refused file must leave no trace, not even from sections that were readable. In the case
    // with 7 values the name "bad" precedes the damaged section and still must not reach the
    // lesson.
    ExpectSameLesson(*lesson, *original);
    auto message = CLessonExportFile::GetImportMessage(result);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->caption, c.caption);
    // The type also holds the button bits; the mask leaves just the icon. Errors and warnings are
    // told apart here.
    EXPECT_EQ(message->type & MB_ICONMASK, c.icon);
  }
}

TEST_F(LessonCsvTest, MissingFileIsAFileAccessError) {
  auto lesson = XorLesson();
  // No test step writes none.csv, so opening it fails and the lesson must stay as it was.
  SLessonCsvResult result = CLessonExportFile::Import(*lesson, m_folder.Path("none.csv"));
  EXPECT_EQ(result.fileResult, CSV_FILE_ERROR);
  ExpectSameLesson(*lesson, *XorLesson());
  auto message = CLessonExportFile::GetImportMessage(result);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "File Access Error");
  EXPECT_EQ(message->caption, "Error on reading file");
}

//===----------------------------------------------------------------------===//
// Editor commands
//===----------------------------------------------------------------------===//

TEST_F(LessonCsvTest, EditorCommandsExchangeTheCurrentLesson) {
  CScriptedUiService ui;
  CLessonEditor editor;
  editor.GetCurrentLesson()->Clone(*XorLesson());
  ASSERT_TRUE(ExportCurrentLesson(editor, m_path, 0).Succeeded());
  // The export command remembers the path in the editor, which the static Export has no editor to
  // do for.
  EXPECT_EQ(editor.GetCsvPath(), m_path);

  CLessonEditor other;
  ASSERT_TRUE(ImportCurrentLesson(other, m_path).Succeeded());
  ExpectSameLesson(*other.GetCurrentLesson(), *XorLesson());
  // A new editor starts with ten inputs and ten outputs, so the count fields have to follow the
  // imported lesson to show 2 and 1.
  EXPECT_EQ(other.GetInputCountField(), 2);
  EXPECT_EQ(other.GetOutputCountField(), 1);
  EXPECT_TRUE(ui.GetBoxes().empty());

  // A damaged file is reported and the lesson stays.
  WriteLines(m_path, {"garbage"});
  // The answer is queued before the command runs, because the box opens and is answered inside the
  // call.
  ui.QueueAnswer(IDOK);
  EXPECT_EQ(ImportCurrentLesson(other, m_path).fileResult, CSV_START_NOT_FOUND);
  ExpectSameLesson(*other.GetCurrentLesson(), *XorLesson());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Start section not found!");
  // The wait cursor has to be taken back on the failing path too; a depth above 0 would leave it
  // on.
  EXPECT_EQ(ui.GetWaitCursorDepth(), 0);
}

TEST_F(LessonCsvTest, ImportCommandUpdatesThePatternErrorViewerOfTheCurrentLesson) {
  CScriptedUiService ui;
  CFakeHost host;
  CLessonEditor editor(&host);
  // The temporary lesson lives until the end of this statement, so the pointer stays valid for the
  // whole export.
  ASSERT_TRUE(CLessonExportFile::Export(XorLesson().get(), m_path, 0).Succeeded());
  ASSERT_TRUE(ImportCurrentLesson(editor, m_path).Succeeded());
  EXPECT_EQ(host.viewerUpdates, 1);
  const std::string garbage = m_folder.Path("garbage.csv");
  WriteLines(garbage, {"garbage"});
  ui.QueueAnswer(IDOK);
  ImportCurrentLesson(editor, garbage);
  // The count rises from 1 to 2, so the viewer is told after a failed import as well.
  EXPECT_EQ(host.viewerUpdates, 2);

  // The viewer shows another lesson: not told.
  editor.SetLessonCount(2, false);
  // Manual mode comes first, since without it the viewer's lesson follows the selected one. The
  // current lesson stays number 1 while the viewer is set to number 2.
  editor.SetNetErrLessonManually(true);
  editor.SetNetErrLessonNumber(2);
  // The calls above may have told the viewer themselves, so the count starts again just before the
  // import.
  host.viewerUpdates = 0;
  ASSERT_TRUE(ImportCurrentLesson(editor, m_path).Succeeded());
  EXPECT_EQ(host.viewerUpdates, 0);
}

TEST_F(LessonCsvTest, ScriptImportKeepsWhatItCouldRead) {
  // The expected state after one import: what ImportLesson returns, and the columns, values and
  // pattern names the lesson then has.
  struct Case {
    const char *what;
    Strings lines;
    bool accepted;
    Strings inputNames;
    std::vector<Row> rows;
    Strings patternNames;
  };
  // These are the values a refused file has to leave in place. The two default names also serve as
  // the expected names where a file has two patterns but its names are not applied.
  const std::vector<Row> xorRows = Rows(*XorLesson());
  const Strings xorNames = {"New Pattern", "New Pattern"};
  // With three names for two patterns the values are kept and both names stay at the default. With
  // too many comments the name "n1" has already been applied and is kept. A wrong number of values
  // or absent columns refuse the file and leave the XOR lesson.
  const Case cases[] = {
      {"a whole lesson",
       LessonLines({{"INPUTS", {"a"}}, {"OUTPUTS", {"y"}}, {"PATTERNS", {"1;2", "3;4"}}}),
       true,
       {"a"},
       {{1, 2}, {3, 4}},
       xorNames},
      {"names but no values",
       LessonLines({{"INPUTS", {"a;b"}}, {"OUTPUTS", {"y"}}, {"PATTERNS", {}}}),
       true,
       {"a", "b"},
       {},
       {}},
      {"more names than patterns, comments read",
       LessonLines({{"INPUTS", {"a"}},
                    {"PATTERNS", {"1", "2"}},
                    {"PATTERN NAMES", {"n1", "n2", "n3"}},
                    {"PATTERN COMMENTS", {"c1"}}}),
       true,
       {"a"},
       {{1}, {2}},
       xorNames},
      {"more comments than patterns",
       LessonLines({{"INPUTS", {"a"}},
                    {"PATTERNS", {"1", "2"}},
                    {"PATTERN NAMES", {"n1"}},
                    {"PATTERN COMMENTS", {"c1", "c2", "c3"}}}),
       true,
       {"a"},
       {{1}, {2}},
       {"n1", "New Pattern"}},
      {"7 values for 3 columns",
       LessonLines({{"INPUTS", {"a;b"}}, {"OUTPUTS", {"y"}}, {"PATTERNS", {"1;2;3", "4;5;6", "7"}}}),
       false,
       {"In 1", "In 2"},
       xorRows,
       xorNames},
      {"no start marker", {"[<INPUTS>]", "a", "", "[<END>]"}, false, {"In 1", "In 2"}, xorRows,
       xorNames},
      {"a start marker and nothing else", {"[<LESSON START>]", "", "[<END>]"}, false,
       {"In 1", "In 2"}, xorRows, xorNames},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CScriptedUiService ui;
    CFakeHost host;
    CLessonEditor editor(&host);
    editor.GetCurrentLesson()->Clone(*XorLesson());
    WriteLines(m_path, c.lines);
    EXPECT_EQ(editor.ImportLesson(m_path), c.accepted);
    const CLesson &lesson = *editor.GetCurrentLesson();
    EXPECT_EQ(lesson.GetNames().GetInputNames(), c.inputNames);
    EXPECT_EQ(Rows(lesson), c.rows);
    Strings names;
    for (int64_t p = 0; p < lesson.GetSize(); ++p)
      names.push_back(lesson.GetPattern(p)->GetName());
    EXPECT_EQ(names, c.patternNames);
    EXPECT_EQ(editor.GetInputCountField(), int(c.inputNames.size()));
    // The path is remembered and the viewer told once whether the file was accepted or refused.
    EXPECT_EQ(editor.GetCsvPath(), m_path);
    EXPECT_EQ(host.viewerUpdates, 1);
    // This import reports through its return value alone. ImportCurrentLesson opens a box for a
    // file it cannot read.
    EXPECT_TRUE(ui.GetBoxes().empty());
  }
}

TEST_F(LessonCsvTest, ScriptExportWritesWholeRowsUnlessLimited) {
  CScriptedUiService ui;
  CLessonEditor editor;
  editor.GetCurrentLesson()->Clone(*XorLesson());
  const std::string expected = m_folder.Path("expected.csv");
  struct Case {
    int64_t maxColumnCount;
    int64_t limit; ///< the values per line expected
  } cases[] = {{0, 3}, {-4, 3}, {2, 2}};
  // The XOR lesson has three columns, so 0 and -4 must give the same file as a limit of 3. The
  // limit 2 is used as it is and splits each row.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.maxColumnCount);
    ASSERT_TRUE(editor.ExportLesson(m_path, c.maxColumnCount));
    ASSERT_TRUE(CLessonExportFile::Export(XorLesson().get(), expected, c.limit).Succeeded());
    EXPECT_EQ(FileLines(m_path), FileLines(expected));
  }
  // The folder "missing" does not exist, so the file cannot be created. The call returns false
  // without a box.
  EXPECT_FALSE(editor.ExportLesson(m_folder.Path("missing/lesson.csv"), 0));
  // Unlike ExportCurrentLesson, this export does not remember its path, not even after the
  // successful calls in the loop.
  EXPECT_EQ(editor.GetCsvPath(), "");
  EXPECT_TRUE(ui.GetBoxes().empty());
}

} // namespace
