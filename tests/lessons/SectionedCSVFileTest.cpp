//===- SectionedCSVFileTest.cpp - Sectioned and raw CSV files -------------===//
//
// Expected files are spelled out as text with LF line ends and turned into the
// bytes on disk (each LF as CR LF) by the test, independently of the writer.
//
//===----------------------------------------------------------------------===//

#include "lessons/SectionedCSVFile.h"

#include "core/Constants.h"
#include "core/Utilities.h"
#include "platform/Exceptions.h"
#include "tests/lessons/LessonTestData.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

/// The leading lines of a file in sectioned mode (LF form).
std::string LeadingLines() { return std::string(g_aboutText) + "\nSectioned CSV File\n\n"; }

/// Sets the CSV separators for one test and puts the previous ones back.
class CsvFileTest : public ::testing::Test {
protected:
  // Saves the current pair before setting the new one, since TearDown can only put back what was
  // read first. If the setter refuses the pair, ASSERT_TRUE ends SetUp and the test body is not
  // run, while GoogleTest still calls TearDown.
  void SetUp() override {
    m_oldList = GetCsvListSeparator();
    m_oldDecimal = GetCsvDecimalSeparator();
    ASSERT_TRUE(SetCsvSeparators(";", "."));
  }
  void TearDown() override { SetCsvSeparators(m_oldList, m_oldDecimal); }

  /// A file object in \p raw mode whose path is \p name in the folder.
  std::unique_ptr<CSectionedCSVFile> NewFile(const std::string &name, bool raw = false) {
    // The object holds only the path; nothing is created on disk here. Two objects made with the
    // same name therefore share one file, which is how the tests write with one object and read
    // with a second.
    auto file = std::make_unique<CSectionedCSVFile>();
    file->SetFilePath(m_folder.Path(name));
    file->SetRawMode(raw);
    return file;
  }

  /// Reads \p text (LF form, stored with CR LF) into \p file; returns Read's result.
  int ReadFrom(CSectionedCSVFile &file, const std::string &text) {
    // The path must be set before this call. Tests that need exact line ends write the bytes with
    // WriteFileText instead, because WithCrLf would change every LF.
    WriteFileText(file.GetFilePath(), WithCrLf(text));
    return file.Read();
  }

  // GoogleTest builds a new fixture object for each test, so file names can repeat between tests
  // without one seeing the files of another.
  CTempFolder m_folder;
  std::string m_oldList;
  std::string m_oldDecimal;
};

using Strings = std::vector<std::string>;
using Numbers = std::vector<double>;

//===----------------------------------------------------------------------===//
// Sections and the file object
//===----------------------------------------------------------------------===//

TEST_F(CsvFileTest, SectionsAreDeclaredFoundAndReset) {
  CCSVFileSection plain("S", CSK_STRINGS);
  // These are the defaults of a section built without a row length: 256 values per line and rows
  // of one value. The other tests pass a row length through AddSection, where 0 means none.
  EXPECT_EQ(plain.GetValuesPerLine(), 256);
  EXPECT_EQ(plain.GetRowLength(), 1);
  EXPECT_EQ(plain.AddString("a"), 0);
  EXPECT_EQ(plain.AddString("b"), 1);
  // Strings and numbers are kept in separate lists: the first number gets index 0 although two
  // strings are held already. The count of a CSK_STRINGS section is that of its strings, so it
  // stays 2.
  EXPECT_EQ(plain.AddDouble(2.5), 0);
  EXPECT_EQ(plain.GetValueCount(), 2u);

  auto file = NewFile("x.csv", true);
  EXPECT_EQ(file->GetEndSection(), "END");
  EXPECT_EQ(file->GetStartSection(), "");
  EXPECT_EQ(file->AddSection("A", CSK_TEXT, 0), 0);
  EXPECT_EQ(file->AddSection("B", CSK_NUMBERS, 7), 1);
  // A repeated name is accepted and gets its own index. FindSection then returns the section added
  // first, so the second "A" can only be reached by index.
  EXPECT_EQ(file->AddSection("A", CSK_STRINGS, 0), 2);
  EXPECT_EQ(file->FindSection("B")->GetRowLength(), 7);
  EXPECT_EQ(file->FindSection("A"), file->GetSection(0)); // the first of two
  EXPECT_EQ(file->FindSection("a"), nullptr);             // case-sensitive
  // The valid indexes are 0 to 2 here; one past the end gives null rather than an error.
  EXPECT_EQ(file->GetSection(3), nullptr);

  file->SetStartSection("START");
  file->SetEndSection("");
  // Reset drops the sections and returns the start and end names to their defaults, but leaves the
  // raw mode and the path alone. Names set before a Reset are lost, so callers must set them
  // afterwards.
  file->Reset();
  EXPECT_EQ(file->GetSectionCount(), 0u);
  EXPECT_EQ(file->GetStartSection(), "");
  EXPECT_EQ(file->GetEndSection(), "END");
  EXPECT_TRUE(file->IsRawMode());
  EXPECT_EQ(file->GetFilePath(), m_folder.Path("x.csv"));
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

/// Declares and fills the sections of the lesson 'XOR' of the lesson CSV
/// example: inputs In 1, In 2, output Out 1, patterns (0 1 -> 1), (1 1 -> 0).
void FillXorLesson(CSectionedCSVFile &file) {
  // Has to come first: it would wipe the sections and the start name set below. The path set by
  // the caller survives it.
  file.Reset();
  // The order of the AddSection calls is the order of the sections in the written file, so it must
  // match the expected text of the test that compares the bytes.
  for (const char *name : {"INFO HEADER", "LESSON NAME", "LESSON COMMENT"})
    file.AddSection(name, CSK_TEXT, 0);
  for (const char *name : {"INPUTS", "OUTPUTS", "PATTERN FORMAT INFO"})
    file.AddSection(name, CSK_STRINGS, 0);
  file.AddSection("PATTERNS", CSK_NUMBERS, 0);
  file.AddSection("PATTERN NAMES", CSK_STRINGS, 0);
  file.AddSection("PATTERN COMMENTS", CSK_STRINGS, 0);
  file.SetStartSection("LESSON START");

  file.FindSection("INFO HEADER")->AddString("This file represents a Kelvanor Lesson.");
  file.FindSection("LESSON NAME")->AddString("XOR");
  file.FindSection("LESSON COMMENT")->AddString("---");
  // Gives a section a row length with 0 values per line, which puts one whole row on each line.
  // Sections not passed through here keep row length 0 and get one value per line.
  auto rows = [&](const char *name, int64_t rowLength) {
    CCSVFileSection *section = file.FindSection(name);
    section->SetRowLength(rowLength);
    section->SetValuesPerLine(0);
    return section;
  };
  CCSVFileSection *inputs = rows("INPUTS", 2);
  inputs->AddString("In 1");
  inputs->AddString("In 2");
  rows("OUTPUTS", 1)->AddString("Out 1");
  CCSVFileSection *format = rows("PATTERN FORMAT INFO", 3);
  for (const char *name : {"In 1", "In 2", "Out 1"})
    format->AddString(name);
  CCSVFileSection *patterns = rows("PATTERNS", 3);
  // Six values in rows of three make the two lines "0;1;1" and "1;1;0": two inputs and one output
  // per pattern.
  for (double value : {0.0, 1.0, 1.0, 1.0, 1.0, 0.0})
    patterns->AddDouble(value);
  for (int i = 0; i < 2; ++i) {
    file.FindSection("PATTERN NAMES")->AddString("New Pattern");
    file.FindSection("PATTERN COMMENTS")->AddString("---");
  }
}

TEST_F(CsvFileTest, WritesTheLessonExampleLineByLine) {
  auto file = NewFile("xor.csv");
  FillXorLesson(*file);
  ASSERT_EQ(file->Write(), CSV_OK);
  // Each marker is directly followed by its value lines and then one empty line. The start marker
  // has no values, so the empty line follows at once, and nothing comes after the end marker line.
  std::string expected = LeadingLines() +
                         "[<LESSON START>]\n\n"
                         "[<INFO HEADER>]\nThis file represents a Kelvanor Lesson.\n\n"
                         "[<LESSON NAME>]\nXOR\n\n"
                         "[<LESSON COMMENT>]\n---\n\n"
                         "[<INPUTS>]\nIn 1;In 2\n\n"
                         "[<OUTPUTS>]\nOut 1\n\n"
                         "[<PATTERN FORMAT INFO>]\nIn 1;In 2;Out 1\n\n"
                         "[<PATTERNS>]\n0;1;1\n1;1;0\n\n"
                         "[<PATTERN NAMES>]\nNew Pattern\nNew Pattern\n\n"
                         "[<PATTERN COMMENTS>]\n---\n---\n\n"
                         "[<END>]\n";
  EXPECT_EQ(ReadFileText(file->GetFilePath()), WithCrLf(expected));
  // The About text keeps its own CR LF; the title line thus ends in a CR.
  EXPECT_EQ(ReadFileText(file->GetFilePath()).substr(0, g_programTitle.size() + 3),
            std::string(g_programTitle) + "\r\r\n");
}

TEST_F(CsvFileTest, WritesWithTheSeparatorSettings) {
  struct Case {
    const char *list;
    const char *decimal;
    const char *patterns;
    const char *names;
  };
  // The decimal separator replaces the point within a number, so 0.5 becomes "0,5", while "1e+20"
  // has none and looks the same in every row. The strings are affected by the list separator
  // alone.
  const Case cases[] = {
      {";", ".", "0.5;-1.25\n1e+20;0.1\n", "a;b\n"},
      {";", ",", "0,5;-1,25\n1e+20;0,1\n", "a;b\n"},
      {",", ".", "0.5,-1.25\n1e+20,0.1\n", "a,b\n"},
      {"\t", ",", "0,5\t-1,25\n1e+20\t0,1\n", "a\tb\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.decimal);
    // The separators are shared settings rather than part of the file object, so they must be in
    // place before Write. Changing them in a loop is harmless to later tests, since TearDown
    // restores the pair saved in SetUp.
    ASSERT_TRUE(SetCsvSeparators(c.list, c.decimal));
    // Raw mode leaves out the leading lines and markers, so the expected bytes are just the row of
    // names followed by the two rows of numbers.
    auto file = NewFile("sep.csv", true);
    file->AddSection("N", CSK_STRINGS, 2);
    file->AddSection("P", CSK_NUMBERS, 2);
    file->FindSection("N")->AddString("a");
    file->FindSection("N")->AddString("b");
    for (double value : {0.5, -1.25, 1e20, 0.1})
      file->FindSection("P")->AddDouble(value);
    ASSERT_EQ(file->Write(), CSV_OK);
    EXPECT_EQ(ReadFileText(file->GetFilePath()), WithCrLf(std::string(c.names) + c.patterns));
  }
}

TEST_F(CsvFileTest, LaysOutRowsAndLines) {
  struct Case {
    const char *what;
    int64_t rowLength;
    int64_t valuesPerLine;
    int count;
    const char *lines; // the section's value lines in LF form
  };
  // With row length R and V values per line, V of 0 or at least R gives one row per line, and R of
  // 0 gives one value per line whatever V is. Otherwise a row is broken after every V values: R =
  // 5 and V = 2 give "a;b", "c;d", "e" and an empty line before "f;g". The number of empty lines
  // is compared exactly, so any change to the writer's break rules shows here.
  const Case cases[] = {
      {"rows spread over lines", 5, 2, 10, "a;b\nc;d\ne\n\nf;g\nh;i\nj\n\n\n"},
      {"no row length: one value per line", 0, 256, 3, "a\nb\nc\n"},
      {"no row length, values per line set", 0, 2, 3, "a\nb\nc\n"},
      {"whole rows per line (0)", 3, 0, 6, "a;b;c\nd;e;f\n"},
      {"whole rows per line (above R)", 3, 256, 7, "a;b;c\nd;e;f\ng\n"},
      {"values per line equal to R", 3, 3, 6, "a;b;c\nd;e;f\n"},
      {"R a multiple of V", 4, 2, 8, "a;b\nc;d\n\n\ne;f\ng;h\n\n\n"},
      {"short last row", 4, 3, 5, "a;b;c\nd\n\ne\n"},
      {"empty section", 3, 2, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto file = NewFile("rows.csv");
    file->AddSection("S", CSK_STRINGS, c.rowLength);
    CCSVFileSection *section = file->FindSection("S");
    // Set after AddSection, since a section starts with its default values per line and AddSection
    // takes only the row length.
    section->SetValuesPerLine(c.valuesPerLine);
    // The values are the letters from 'a' on, so a wrong break or a lost value can be seen
    // directly in the compared text. The largest count, 10, ends at 'j'.
    for (int i = 0; i < c.count; ++i)
      section->AddString(std::string(1, char('a' + i)));
    ASSERT_EQ(file->Write(), CSV_OK);
    // The "\n" before the end marker is the empty line that closes a section. It is there for the
    // empty section too, whose marker is followed by that line alone.
    EXPECT_EQ(ReadFileText(file->GetFilePath()),
              WithCrLf(LeadingLines() + "[<S>]\n" + c.lines + "\n[<END>]\n"));
  }
}

TEST_F(CsvFileTest, WritesTextSectionsAndOtherKinds) {
  auto file = NewFile("text.csv");
  file->AddSection("T", CSK_TEXT, 0);
  // Kind 7 is none of the three kinds used elsewhere here. Its marker is still written, but its
  // values are left out without an error.
  file->AddSection("ODD", 7, 0);
  file->FindSection("T")->AddString("one\r\ntwo");
  file->FindSection("ODD")->AddString("never written");
  // An empty end name suppresses the end marker, so the file stops after the empty line of the
  // last section.
  file->SetEndSection("");
  ASSERT_EQ(file->Write(), CSV_OK);
  // The text's own LF is turned into CR LF like any other, so its "\r\n" reaches the disk as CR CR
  // LF. WithCrLf does the same to the expected text, which keeps the two comparable.
  EXPECT_EQ(ReadFileText(file->GetFilePath()),
            WithCrLf(LeadingLines() + "[<T>]\none\r\ntwo\n\n[<ODD>]\n\n"));
}

TEST_F(CsvFileTest, RawModeWritesPlainRows) {
  auto file = NewFile("chart.csv", true);
  // Set on purpose to show that raw mode writes no start marker even when a start name is present.
  file->SetStartSection("IGNORED IN RAW MODE");
  file->AddSection("DATA FORMAT INFO", CSK_STRINGS, 0);
  file->AddSection("DATA", CSK_NUMBERS, 0);
  CCSVFileSection *names = file->FindSection("DATA FORMAT INFO");
  CCSVFileSection *data = file->FindSection("DATA");
  for (const char *name : {"x-axis", "data 1", "data 2"})
    names->AddString(name);
  for (double value : {0.0, 0.5, 0.25, 1.0, 0.125, 0.0625})
    data->AddDouble(value);
  // The layout is set after the values were added and still applies, because rows are formed when
  // the file is written, not when values arrive.
  for (CCSVFileSection *section : {names, data}) {
    section->SetRowLength(3);
    section->SetValuesPerLine(3);
  }
  ASSERT_EQ(file->Write(), CSV_OK);
  EXPECT_EQ(ReadFileText(file->GetFilePath()),
            WithCrLf("x-axis;data 1;data 2\n0;0.5;0.25\n1;0.125;0.0625\n"));
}

TEST_F(CsvFileTest, LargeSectionsAreWrittenInFull) {
  auto file = NewFile("large.csv", true);
  file->AddSection("P", CSK_NUMBERS, 10);
  CCSVFileSection *section = file->FindSection("P");
  section->SetValuesPerLine(0);
  // 50000 values in rows of ten give 5000 lines. Multiples of 0.5 are exact in binary, so the
  // later comparison of doubles with == is not disturbed by rounding in the input.
  for (int i = 0; i < 50000; ++i)
    section->AddDouble(i * 0.5);
  ASSERT_EQ(file->Write(), CSV_OK);

  auto back = NewFile("large.csv", true);
  // A row length of 0 puts no limit on the section, so it takes every line of the raw file.
  back->AddSection("P", CSK_NUMBERS, 0);
  ASSERT_EQ(back->Read(), CSV_OK);
  EXPECT_EQ(back->FindSection("P")->GetNumbers(), section->GetNumbers());
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

TEST_F(CsvFileTest, ReadsTheLessonExampleBack) {
  auto file = NewFile("xor.csv");
  FillXorLesson(*file);
  ASSERT_EQ(file->Write(), CSV_OK);

  // Declares only some of the sections the file holds. The lines of the others, such as INFO
  // HEADER and PATTERN COMMENTS, are skipped and must not end up in a neighbouring section.
  auto back = NewFile("xor.csv");
  back->AddSection("LESSON NAME", CSK_TEXT, 0);
  back->AddSection("LESSON COMMENT", CSK_TEXT, 0);
  back->AddSection("INPUTS", CSK_STRINGS, 0);
  back->AddSection("OUTPUTS", CSK_STRINGS, 0);
  back->AddSection("PATTERNS", CSK_NUMBERS, 0);
  back->AddSection("PATTERN NAMES", CSK_STRINGS, 0);
  back->SetStartSection("LESSON START");
  ASSERT_EQ(back->Read(), CSV_OK);
  EXPECT_EQ(back->FindSection("LESSON NAME")->GetStrings(), Strings{"XOR"});
  EXPECT_EQ(back->FindSection("LESSON COMMENT")->GetStrings(), Strings{"---"});
  EXPECT_EQ(back->FindSection("INPUTS")->GetStrings(), (Strings{"In 1", "In 2"}));
  EXPECT_EQ(back->FindSection("OUTPUTS")->GetStrings(), Strings{"Out 1"});
  // Values come back as one flat list. The row length of three is not recovered from the file, so
  // a caller has to know it from elsewhere.
  EXPECT_EQ(back->FindSection("PATTERNS")->GetNumbers(), (Numbers{0, 1, 1, 1, 1, 0}));
  EXPECT_EQ(back->FindSection("PATTERN NAMES")->GetStrings(),
            (Strings{"New Pattern", "New Pattern"}));
}

TEST_F(CsvFileTest, SplitsDataLinesIntoValues) {
  struct Case {
    const char *list;
    const char *line;
    Strings strings;
  };
  // Empty pieces are dropped, so ";;1;;2;" gives two values and an empty cell does not hold its
  // column. Leading blanks go but trailing ones stay ("  a " becomes "a "), a tab splits as well
  // as the list separator, and quotes have no special meaning. With "," as the list separator, ";"
  // is ordinary data.
  const std::vector<Case> cases = {
      {";", ";;1;;2;", {"1", "2"}},
      {";", "  a ;b", {"a ", "b"}},
      {";", "x,y", {"x,y"}},
      {";", "1\t2;3", {"1", "2", "3"}},
      {";", " ; \t ;", {}},
      {";", "\"a;b\"", {"\"a", "b\""}},
      {",", "x,y;z", {"x", "y;z"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(SetCsvSeparators(c.list, "."));
    auto file = NewFile("split.csv");
    file->AddSection("S", CSK_STRINGS, 0);
    ASSERT_EQ(ReadFrom(*file, std::string("[<S>]\n") + c.line + "\n"), CSV_OK);
    EXPECT_EQ(file->FindSection("S")->GetStrings(), c.strings);
  }
}

TEST_F(CsvFileTest, ReadsNumbersWithTheDecimalSeparator) {
  struct Case {
    const char *list;
    const char *decimal;
    const char *line;
    Numbers numbers;
  };
  // Conversion takes the longest number at the start of a piece: "2x" gives 2, and "1,234,5" with
  // a decimal comma gives 1.234 because the second comma ends it. A piece with no number, such as
  // "abc", still adds a 0, so later values keep their positions.
  const std::vector<Case> cases = {
      {";", ".", ";;1;;2;", {1, 2}},
      {";", ".", "0.5;-1.25e2; 3", {0.5, -125, 3}},
      {";", ",", "0,5;-1,25e2;1e+20", {0.5, -125, 1e20}},
      {";", ",", "1,234,5", {1.234}},
      {",", ".", "0.5,abc,2x", {0.5, 0.0, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(SetCsvSeparators(c.list, c.decimal));
    auto file = NewFile("numbers.csv");
    file->AddSection("P", CSK_NUMBERS, 0);
    ASSERT_EQ(ReadFrom(*file, std::string("[<P>]\n") + c.line + "\n"), CSV_OK);
    EXPECT_EQ(file->FindSection("P")->GetNumbers(), c.numbers);
  }
}

TEST_F(CsvFileTest, ReadsTextSections) {
  auto file = NewFile("text.csv");
  file->AddSection("T", CSK_TEXT, 0);
  file->AddSection("U", CSK_TEXT, 0);
  file->AddSection("V", CSK_TEXT, 0);
  // U is met twice and has empty lines between its texts. The empty lines add nothing, while ";;"
  // is not empty as a line and so does count for V.
  ASSERT_EQ(ReadFrom(*file, "[<T>]\nHello;world;;\n[<U>]\nfirst\n\n\nsecond\n"
                            "[<V>]\n;;\n[<U>]\nthird\n"),
            CSV_OK);
  // List separators are removed from text lines rather than kept, so "Hello;world;;" loses all
  // three and the two words join.
  EXPECT_EQ(file->FindSection("T")->GetStrings(), Strings{"Helloworld"});
  // A section met twice joins both texts with a line feed.
  EXPECT_EQ(file->FindSection("U")->GetStrings(), Strings{"first\nsecond\nthird"});
  // A line that is empty without its separators creates the empty text only.
  EXPECT_EQ(file->FindSection("V")->GetStrings(), Strings{""});
}

TEST_F(CsvFileTest, RecognisesMarkers) {
  auto file = NewFile("markers.csv");
  file->AddSection("PATTERNS", CSK_STRINGS, 0);
  file->AddSection("NAMES", CSK_STRINGS, 0);
  // A marker counts anywhere in its line, and the characters around it ("x;" and ";y", "ab" and
  // "cd") are thrown away. Names are not trimmed: "[< NAMES>]" does not open NAMES, which is why
  // "skipped" is missing from it.
  ASSERT_EQ(ReadFrom(*file, "x;[<PATTERNS>];y\n[<>]\n[<PATTERNS\n[<[<NAMES>]\n"
                            "[< NAMES>]\nskipped\nab[<NAMES>]cd\nn1;n2\n"),
            CSV_OK);
  // '[<>]' and an unclosed marker are data; '[<[<NAMES>]' and '[< NAMES>]'
  // name undeclared sections, whose lines are skipped.
  EXPECT_EQ(file->FindSection("PATTERNS")->GetStrings(), (Strings{"[<>]", "[<PATTERNS"}));
  EXPECT_EQ(file->FindSection("NAMES")->GetStrings(), (Strings{"n1", "n2"}));
}

TEST_F(CsvFileTest, FollowsSectionsStartAndEnd) {
  auto file = NewFile("flow.csv");
  file->AddSection("A", CSK_NUMBERS, 0);
  file->AddSection("B", CSK_STRINGS, 0);
  file->AddSection("MISSING", CSK_STRINGS, 0);
  file->SetStartSection("GO");
  // The undeclared OTHER closes A, so its 3 is not added to A. When A returns, its values are
  // appended, giving 1, 2, 4. Without a start name the 99 would count too.
  const std::string text = "anything at all\n[<A>]\n99\n"      // before the start: skipped
                           "[<GO>]\nloose line\n"              // outside a section: skipped
                           "[<A>]\n1;2\n[<OTHER>]\n3\n[<B>]\nb\n"
                           "[<A>]\n4\n[<END>]\n[<A>]\n5\n";    // after the end: ignored
  ASSERT_EQ(ReadFrom(*file, text), CSV_OK);
  EXPECT_EQ(file->FindSection("A")->GetNumbers(), (Numbers{1, 2, 4}));
  EXPECT_EQ(file->FindSection("B")->GetStrings(), Strings{"b"});
  EXPECT_TRUE(file->FindSection("MISSING")->GetStrings().empty());

  // Without an end marker the file is read to its end; another end section name.
  auto open = NewFile("open.csv");
  open->AddSection("A", CSK_NUMBERS, 0);
  // With "STOP" as the end name, "[<END>]" is merely an undeclared section: the 2 below it is
  // skipped and reading goes on to the second A.
  open->SetEndSection("STOP");
  ASSERT_EQ(ReadFrom(*open, "[<A>]\n1\n[<END>]\n2\n[<A>]\n3\n[<STOP>]\n4\n"), CSV_OK);
  EXPECT_EQ(open->FindSection("A")->GetNumbers(), (Numbers{1, 3}));

  // No markers at all: success with every section empty.
  auto none = NewFile("none.csv");
  none->AddSection("A", CSK_NUMBERS, 0);
  ASSERT_EQ(ReadFrom(*none, "1;2;3\n"), CSV_OK);
  EXPECT_TRUE(none->FindSection("A")->GetNumbers().empty());
}

// Read appends and does not clear. Reading twice into the same object therefore doubles the values
// unless the sections are declared afresh.
TEST_F(CsvFileTest, ReadingAddsToWhatSectionsHold) {
  auto file = NewFile("add.csv");
  file->AddSection("A", CSK_NUMBERS, 0);
  file->FindSection("A")->AddDouble(7);
  ASSERT_EQ(ReadFrom(*file, "[<A>]\n1\n"), CSV_OK);
  EXPECT_EQ(file->FindSection("A")->GetNumbers(), (Numbers{7, 1}));
}

TEST_F(CsvFileTest, RawModeFillsSectionsInOrder) {
  auto file = NewFile("raw.csv", true);
  file->AddSection("HEAD", CSK_STRINGS, 3);
  file->AddSection("DATA", CSK_NUMBERS, 0);
  // HEAD is full once it holds at least three values after a line, so the next line with data goes
  // to DATA. The empty line adds nothing, and "[<X>]" is no marker in raw mode: it is read as a
  // number and gives the 0 between 2 and 3.
  ASSERT_EQ(ReadFrom(*file, "a;b;c;d;e\n\n1;2\n[<X>]\n3\n"), CSV_OK);
  // The limit applies between lines: the first line stays whole.
  EXPECT_EQ(file->FindSection("HEAD")->GetStrings(), (Strings{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(file->FindSection("DATA")->GetNumbers(), (Numbers{1, 2, 0, 3}));

  // A header spread over two lines; a last section with a row length stops
  // the reading when it is full.
  auto split = NewFile("split.csv", true);
  split->AddSection("HEAD", CSK_STRINGS, 3);
  split->AddSection("DATA", CSK_NUMBERS, 2);
  // After "a;b" HEAD holds two of its three values, so it takes "c" as well. DATA is full after 1
  // and 2, and the line with 3 is not used.
  ASSERT_EQ(ReadFrom(*split, "a;b\nc\n1\n2\n3\n"), CSV_OK);
  EXPECT_EQ(split->FindSection("HEAD")->GetStrings(), (Strings{"a", "b", "c"}));
  EXPECT_EQ(split->FindSection("DATA")->GetNumbers(), (Numbers{1, 2}));

  // A first section without a row length takes every line.
  auto all = NewFile("all.csv", true);
  all->AddSection("HEAD", CSK_STRINGS, 0);
  all->AddSection("DATA", CSK_NUMBERS, 0);
  ASSERT_EQ(ReadFrom(*all, "a\nb\n"), CSV_OK);
  EXPECT_EQ(all->FindSection("HEAD")->GetStrings(), (Strings{"a", "b"}));
  EXPECT_TRUE(all->FindSection("DATA")->GetNumbers().empty());
}

TEST_F(CsvFileTest, LeadingLinesAndLineEndsDoNotMatter) {
  auto file = NewFile("ends.csv");
  file->AddSection("A", CSK_STRINGS, 0);
  // LF-only lines, a last line without a line end, no leading lines.
  WriteFileText(file->GetFilePath(), "[<A>]\nx\r\ny\nz");
  // Each of the three lines ends differently: "x" with CR LF, "y" with LF and "z" with the end of
  // the file. None of them may lose its value or keep a CR.
  ASSERT_EQ(file->Read(), CSV_OK);
  EXPECT_EQ(file->FindSection("A")->GetStrings(), (Strings{"x", "y", "z"}));
}

TEST_F(CsvFileTest, LoneCRsEndLinesAsLFsDo) {
  // The same file with LF, CR LF and CR line ends, in both modes; a CR
  // before a CR LF stays in its line (a text's empty line) while CRs that
  // other characters follow end lines.
  const std::string sectioned =
      "lead\n[<S>]\nx;y\n\n[<T>]\nfirst\nsecond\n[<N>]\n1;2\n3\n[<END>]\n";
  const std::string raw = "a;b\n1;2\n\n3;4\n";
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    // The search moves on by the length of the inserted line end. Otherwise the LF inside a fresh
    // CR LF would be found again and the loop would not finish.
    auto convert = [&end](std::string text) {
      for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size())
        text.replace(at, 1, end);
      return text;
    };
    auto file = NewFile("ends.csv");
    file->AddSection("S", CSK_STRINGS, 0);
    file->AddSection("T", CSK_TEXT, 0);
    file->AddSection("N", CSK_NUMBERS, 0);
    // Written without WithCrLf, which would add a CR to every LF and spoil the three variants.
    WriteFileText(file->GetFilePath(), convert(sectioned));
    ASSERT_EQ(file->Read(), CSV_OK);
    EXPECT_EQ(file->FindSection("S")->GetStrings(), (Strings{"x", "y"}));
    // The lines of a text are joined with LF whatever line end the file uses, so the result is the
    // same in all three rounds.
    EXPECT_EQ(file->FindSection("T")->GetStrings(), Strings{"first\nsecond"});
    EXPECT_EQ(file->FindSection("N")->GetNumbers(), (Numbers{1, 2, 3}));

    auto table = NewFile("table.csv", true);
    table->AddSection("HEAD", CSK_STRINGS, 2);
    table->AddSection("DATA", CSK_NUMBERS, 0);
    WriteFileText(table->GetFilePath(), convert(raw));
    ASSERT_EQ(table->Read(), CSV_OK);
    EXPECT_EQ(table->FindSection("HEAD")->GetStrings(), (Strings{"a", "b"}));
    EXPECT_EQ(table->FindSection("DATA")->GetNumbers(), (Numbers{1, 2, 3, 4}));
  }
  // A text's empty line, written as a lone CR before CR LF, reads back.
  auto text = NewFile("text.csv");
  text->AddSection("T", CSK_TEXT, 0);
  // The value lines are "a" with a CR, a lone CR, and "b". The middle one holds a character, so it
  // is not dropped as an empty line is, and joining with LF gives "a\r\n\r\nb".
  WriteFileText(text->GetFilePath(), "[<T>]\r\na\r\r\n\r\r\nb\r\n");
  ASSERT_EQ(text->Read(), CSV_OK);
  EXPECT_EQ(text->FindSection("T")->GetStrings(), Strings{"a\r\n\r\nb"});
}

TEST_F(CsvFileTest, AByteOrderMarkAtTheStartIsSkipped) {
  const std::string mark = "\xEF\xBB\xBF";
  auto table = NewFile("bom.csv", true);
  table->AddSection("HEAD", CSK_STRINGS, 2);
  table->AddSection("DATA", CSK_NUMBERS, 0);
  // If the mark were not skipped, its three bytes would become part of the first value and HEAD
  // would not start with a plain "a".
  WriteFileText(table->GetFilePath(), mark + "a;b\r\n1;2\r\n");
  ASSERT_EQ(table->Read(), CSV_OK);
  EXPECT_EQ(table->FindSection("HEAD")->GetStrings(), (Strings{"a", "b"}));
  EXPECT_EQ(table->FindSection("DATA")->GetNumbers(), (Numbers{1, 2}));

  // Only at the start: a mark inside the file is data.
  auto later = NewFile("later.csv", true);
  later->AddSection("HEAD", CSK_STRINGS, 0);
  WriteFileText(later->GetFilePath(), "a\r\n" + mark + "b\r\n");
  ASSERT_EQ(later->Read(), CSV_OK);
  EXPECT_EQ(later->FindSection("HEAD")->GetStrings(), (Strings{"a", mark + "b"}));
}

TEST_F(CsvFileTest, SectionsTellWhetherTheFileHeldThem) {
  auto file = NewFile("held.csv");
  file->AddSection("EMPTY", CSK_STRINGS, 0);
  file->AddSection("FULL", CSK_NUMBERS, 0);
  file->AddSection("ABSENT", CSK_STRINGS, 0);
  // EMPTY has a marker but no values, ABSENT has neither. Both lists are empty afterwards, so
  // IsInFile is the only way to tell them apart.
  ASSERT_EQ(ReadFrom(*file, "[<EMPTY>]\n\n[<FULL>]\n1\n"), CSV_OK);
  EXPECT_TRUE(file->FindSection("EMPTY")->IsInFile());
  EXPECT_TRUE(file->FindSection("FULL")->IsInFile());
  EXPECT_FALSE(file->FindSection("ABSENT")->IsInFile());

  auto table = NewFile("held-raw.csv", true);
  table->AddSection("HEAD", CSK_STRINGS, 1);
  table->AddSection("DATA", CSK_NUMBERS, 0);
  // In raw mode there are no markers, so a section counts as held when a line reaches it. HEAD is
  // full after "a" and no line is left for DATA.
  ASSERT_EQ(ReadFrom(*table, "a\n"), CSV_OK);
  EXPECT_TRUE(table->FindSection("HEAD")->IsInFile());
  EXPECT_FALSE(table->FindSection("DATA")->IsInFile());
}

TEST_F(CsvFileTest, DamagedInputNeverCrashes) {
  std::string garbage = "[<P>]\n";
  // 131 is odd, so every run of 256 steps passes through each byte value once; 4096 steps do so 16
  // times, with NUL, CR and LF among them.
  for (int i = 0; i < 4096; ++i)
    garbage += char((i * 131 + 7) % 256);
  // Adds a line of 100000 separators, NUL bytes before a number, a CR in front of a CR LF, and an
  // unclosed marker with no line end as the last bytes of the file.
  garbage += std::string(100000, ';') + "\n" + std::string(3, '\0') + "1;\r\r\n[<P";
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw);
    auto file = NewFile("garbage.csv", raw);
    // In raw mode the limit of 5 lets reading move on from P to S; with 0, P would take every
    // line.
    file->AddSection("P", CSK_NUMBERS, raw ? 5 : 0);
    file->AddSection("S", CSK_STRINGS, 0);
    file->AddSection("T", CSK_TEXT, 0);
    WriteFileText(file->GetFilePath(), garbage);
    EXPECT_EQ(file->Read(), CSV_OK);
    // Unreadable pieces turn into numbers rather than being left out, so P must hold something in
    // both modes.
    EXPECT_FALSE(file->FindSection("P")->GetNumbers().empty());
  }
}

//===----------------------------------------------------------------------===//
// Round trips
//===----------------------------------------------------------------------===//

TEST_F(CsvFileTest, RoundTripsWithBothSeparatorSettings) {
  // The comparison at the end is exact, so the writer has to give enough digits to restore each
  // double. As -0.0 == 0.0 holds in C++, a lost minus sign on zero would not be noticed.
  const Numbers numbers = {0.0,     -0.0,  0.1,     -1.5,    1.23456789012345, 1e20,
                           -2.5e-300, 42.0, 1e-5, 123456789012345.0};
  // Each string is chosen to survive: "a,b" has no ";", the blank in "x y " is trailing, and
  // "[<>]" has no name and so is data. A leading blank would be dropped on reading.
  const Strings strings = {"In 1", "a,b", "x y ", "\xC3\xA4\xC3\xB6", "[<>]"};
  const std::string text = "line one\r\n\r\nline three";
  for (const char *decimal : {".", ","}) {
    for (bool raw : {false, true}) {
      SCOPED_TRACE(std::string(decimal) + (raw ? " raw" : " sectioned"));
      ASSERT_TRUE(SetCsvSeparators(";", decimal));
      auto file = NewFile("trip.csv", raw);
      // The text section is left out in raw mode, where a first section without a row length would
      // take every line of the file.
      if (!raw)
        file->AddSection("T", CSK_TEXT, 0);
      // The row length equals the number of strings. In raw mode this is what tells the reader
      // where S ends: the lines hold 2, 2 and 1 values, and after the fifth the next data goes to
      // N.
      file->AddSection("S", CSK_STRINGS, int64_t(strings.size()));
      file->AddSection("N", CSK_NUMBERS, 4);
      file->SetStartSection("BEGIN");
      if (!raw)
        file->FindSection("T")->AddString(text);
      for (const std::string &value : strings)
        file->FindSection("S")->AddString(value);
      file->FindSection("S")->SetValuesPerLine(2);
      for (double value : numbers)
        file->FindSection("N")->AddDouble(value);
      // Rows of four with three per line make broken rows and, with ten numbers, a short last row.
      // The empty lines this puts into the file must not add values on reading.
      file->FindSection("N")->SetValuesPerLine(3);
      ASSERT_EQ(file->Write(), CSV_OK);

      auto back = NewFile("trip.csv", raw);
      if (!raw)
        back->AddSection("T", CSK_TEXT, 0);
      back->AddSection("S", CSK_STRINGS, int64_t(strings.size()));
      back->AddSection("N", CSK_NUMBERS, 0);
      back->SetStartSection("BEGIN");
      ASSERT_EQ(back->Read(), CSV_OK);
      if (!raw) {
        EXPECT_EQ(back->FindSection("T")->GetStrings(), Strings{text});
      }
      EXPECT_EQ(back->FindSection("S")->GetStrings(), strings);
      EXPECT_EQ(back->FindSection("N")->GetNumbers(), numbers);
    }
  }
}

// The writer neither quotes nor escapes, so the text "a;b" is written unchanged and the reader
// sees two values. Callers must keep the list separator out of strings they want back whole.
TEST_F(CsvFileTest, StringsWithTheListSeparatorComeBackCut) {
  auto file = NewFile("cut.csv");
  file->AddSection("S", CSK_STRINGS, 0);
  file->FindSection("S")->AddString("a;b");
  ASSERT_EQ(file->Write(), CSV_OK);
  auto back = NewFile("cut.csv");
  back->AddSection("S", CSK_STRINGS, 0);
  ASSERT_EQ(back->Read(), CSV_OK);
  EXPECT_EQ(back->FindSection("S")->GetStrings(), (Strings{"a", "b"}));
}

//===----------------------------------------------------------------------===//
// Result codes and failures
//===----------------------------------------------------------------------===//

TEST_F(CsvFileTest, StartSectionNotFound) {
  auto file = NewFile("start.csv");
  file->AddSection("A", CSK_NUMBERS, 0);
  file->SetStartSection("LESSON START");
  // The marker in the file lacks the final T, which shows that the whole name must match.
  // Everything is then before the start, so the 1 under A is not stored either.
  EXPECT_EQ(ReadFrom(*file, "[<A>]\n1\n[<LESSON STAR>]\n[<END>]\n"), CSV_START_NOT_FOUND);
  EXPECT_TRUE(file->FindSection("A")->GetNumbers().empty());
  // The start section counts in sectioned mode only.
  file->SetRawMode(true);
  EXPECT_EQ(file->Read(), CSV_OK);
}

TEST_F(CsvFileTest, RawModeWithoutSections) {
  auto file = NewFile("empty.csv", true);
  // The file exists and holds data, so the result comes from the missing declarations alone. In
  // sectioned mode the same file is fine, as its lines simply belong to no section.
  EXPECT_EQ(ReadFrom(*file, "1;2\n"), CSV_NOTHING_DECLARED);
  file->SetRawMode(false);
  EXPECT_EQ(file->Read(), CSV_OK);
}

TEST_F(CsvFileTest, FilesThatCannotBeOpened) {
  auto file = NewFile("missing.csv");
  file->AddSection("A", CSK_NUMBERS, 0);
  EXPECT_EQ(file->Read(), CSV_FILE_ERROR);
  // Write does not create missing folders; it reports the same code as for a file that cannot be
  // read.
  file->SetFilePath(m_folder.Path("no-such-folder/out.csv"));
  EXPECT_EQ(file->Write(), CSV_FILE_ERROR);
  file->SetFilePath(m_folder.Path(""));
  EXPECT_EQ(file->Read(), CSV_FILE_ERROR); // a folder
  EXPECT_EQ(file->Write(), CSV_FILE_ERROR);
}

TEST_F(CsvFileTest, ReadFailureOfTheFileLayer) {
  // Reading process memory at address 0 fails with an I/O error.
  if (!std::filesystem::exists("/proc/self/mem"))
    GTEST_SKIP() << "no /proc/self/mem";
  auto file = NewFile("");
  // Replaces the path NewFile built in the test folder, as the file needed here lies outside it.
  file->SetFilePath("/proc/self/mem");
  file->AddSection("A", CSK_NUMBERS, 0);
  EXPECT_EQ(file->Read(), CSV_FILE_ERROR);
}

/// A CSV file whose line reader fails after a number of lines.
class CFailingCSVFile : public CSectionedCSVFile {
public:
  explicit CFailingCSVFile(int goodLines) : m_goodLines(goodLines) {}

protected:
  // Lets the first m_goodLines calls through and throws on the one after: with 6, the seventh call
  // fails. The count belongs to the object and is not reset between reads, so a new object is
  // needed for each try.
  bool ReadLine(CTextFile &file, std::string &line) override {
    if (m_goodLines-- <= 0)
      throw CFileException(CFileException::hardIO, GetFilePath(), EIO);
    return CSectionedCSVFile::ReadLine(file, line);
  }

private:
  int m_goodLines;
};

TEST_F(CsvFileTest, AFailedReadLeavesTheSectionsAsTheyWere) {
  const std::string text = "[<T>]\nnew text\n[<S>]\nx;y\n[<N>]\n1;2\n3\n";
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw);
    // The text has seven lines, so the failure comes at the last one, "3". In sectioned mode all
    // three sections have met new values by then, which makes a partly taken read visible.
    CFailingCSVFile file(6);
    file.SetFilePath(m_folder.Path("fail.csv"));
    file.SetRawMode(raw);
    // Raw mode needs row lengths for T and S, or T would take every line and the others would not
    // be reached.
    file.AddSection("T", CSK_TEXT, raw ? 2 : 0);
    file.AddSection("S", CSK_STRINGS, raw ? 2 : 0);
    file.AddSection("N", CSK_NUMBERS, 0);
    file.FindSection("T")->AddString("old text");
    file.FindSection("S")->AddString("old");
    file.FindSection("N")->AddDouble(9);
    // ReadFrom takes the base class, and Read reaches the failing override through the virtual
    // ReadLine. The exception must arrive as a result code and not leave Read.
    EXPECT_EQ(ReadFrom(file, text), CSV_FILE_ERROR);
    // Exactly the old value may remain: new values can only reach the sections once the whole file
    // has been read.
    EXPECT_EQ(file.FindSection("T")->GetStrings(), Strings{"old text"});
    EXPECT_EQ(file.FindSection("S")->GetStrings(), Strings{"old"});
    EXPECT_EQ(file.FindSection("N")->GetNumbers(), Numbers{9});
  }
  // The same file read without a failure does take the values.
  CFailingCSVFile file(100);
  // Uses the file the loop left behind. The limit of 100 is far above its seven lines, so the
  // override does not throw, and the undeclared T and S are skipped.
  file.SetFilePath(m_folder.Path("fail.csv"));
  file.AddSection("N", CSK_NUMBERS, 0);
  EXPECT_EQ(file.Read(), CSV_OK);
  EXPECT_EQ(file.FindSection("N")->GetNumbers(), (Numbers{1, 2, 3}));
}

TEST_F(CsvFileTest, AFailedWriteKeepsTheOldFile) {
  const std::string path = m_folder.Path("keep.csv");
  const std::string old = "the previous contents\r\n";
  WriteFileText(path, old);
  auto file = NewFile("keep.csv");
  file->AddSection("N", CSK_NUMBERS, 0);
  // The numbers 0 to 19999 have 88890 digits in all, far above the limit of 4096 bytes, so the
  // write must fail partway.
  for (int i = 0; i < 20000; ++i)
    file->FindSection("N")->AddDouble(i);
  int result;
  {
    // The inner block keeps the limit to this one Write. The checks below, and the second Write
    // that must succeed, run after it has ended.
    CFileSizeLimit limit(4096);
    ASSERT_TRUE(limit.IsActive());
    result = file->Write();
  }
  EXPECT_EQ(result, CSV_WRITE_ERROR);
  // The old contents must be intact byte for byte, so the new file may only take the place of the
  // old one after it has been written completely.
  EXPECT_EQ(ReadFileText(path), old);
  EXPECT_EQ(m_folder.EntryCount(), 1u); // no temporary file left behind
  EXPECT_EQ(file->Write(), CSV_OK);     // and without the limit it works
}

TEST_F(CsvFileTest, RefusesSeparatorsThatSplitNumbers) {
  struct Case {
    const char *list;
    const char *decimal;
    bool usable;
  };
  // The list separator has to be a single character that differs from the decimal one and cannot
  // occur in a number: with "-", the value 1e-5 would fall apart into "1e" and "5". Blanks and
  // line ends are refused as well, and "x" or nothing is no decimal separator.
  const Case cases[] = {
      {";", ".", true},  {";", ",", true},  {",", ".", true},  {"\t", ",", true},
      {".", ",", true},  {"|", ".", true},  {",", ",", false}, {".", ".", false},
      {"1", ".", false}, {"0", ",", false}, {"-", ".", false}, {"+", ".", false},
      {"e", ".", false}, {"E", ",", false}, {" ", ".", false}, {"\n", ".", false},
      {"\r", ".", false}, {";;", ".", false}, {"", ".", false}, {";", "x", false},
      {";", "", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CSectionedCSVFile::AreSeparatorsUsable(c.list, c.decimal), c.usable)
        << "'" << c.list << "' '" << c.decimal << "'";

  // Settings the separator setter lets through but that would cut numbers
  // apart: nothing is read or written.
  for (const char *list : {"1", "-", "e"}) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(SetCsvSeparators(";", "."));
    auto file = NewFile("sep.csv");
    file->AddSection("N", CSK_NUMBERS, 0);
    WriteFileText(file->GetFilePath(), WithCrLf("[<N>]\n0.1;1e-5\n"));
    // The change comes after the file is on disk, and the ASSERT_TRUE records that the setter
    // accepts the pair. The refusal must therefore come from Read and Write themselves.
    ASSERT_TRUE(SetCsvSeparators(list, "."));
    EXPECT_EQ(file->Read(), CSV_CONVERSION_ERROR);
    EXPECT_TRUE(file->FindSection("N")->GetNumbers().empty());
    // Gives Write a value to store, so its refusal cannot be put down to an empty section. The
    // last check shows that it stops before touching the file.
    file->FindSection("N")->AddDouble(0.1);
    EXPECT_EQ(file->Write(), CSV_CONVERSION_ERROR);
    EXPECT_EQ(ReadFileText(file->GetFilePath()), WithCrLf("[<N>]\n0.1;1e-5\n"));
  }
}

} // namespace
