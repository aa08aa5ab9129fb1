//===- PictureToPatternTest.cpp - Pictures into pattern inputs -----------===//
//
// Grey-level pictures are written as binary PGM files (their grey levels are
// the pixel values themselves) and read into a lesson's pattern.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureToPattern.h"

#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "tests/lessons/LessonTestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Grid = std::vector<std::vector<uint8_t>>; // rows from the top

/// The bytes of a binary PGM of \p rows.
std::string PgmBytes(const Grid &rows) {
  // For kTwoByTwo the header reads "P5", "2 2", "255": width before height. The width is taken
  // from the first row alone, so the grid must have at least one row and all rows must have the
  // same length.
  std::string s =
      "P5\n" + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n255\n";
  // Each grey level goes in as one raw byte without separators, top row first, so kTwoByTwo adds
  // exactly four bytes after the header.
  for (const auto &row : rows)
    s.append(row.begin(), row.end());
  return s;
}

/// A lesson of \p inputs inputs and \p patterns patterns whose inputs are all
/// -7 (a value no picture gives with the ranges used here).
std::unique_ptr<CLesson> MakeLesson(size_t inputs, int64_t patterns = 2) {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetInputCount(inputs);
  lesson->SetOutputCount(1);
  lesson->SetSize(patterns);
  // Every input gets the marker value, so a later comparison with -7 shows exactly which inputs a
  // read wrote. The default of two patterns leaves one to check for stray writes.
  for (int64_t p = 0; p < patterns; ++p)
    for (size_t i = 0; i < inputs; ++i)
      lesson->GetPattern(p)->SetInput(int64_t(i), -7.0);
  return lesson;
}

// Holds a temporary folder for the picture files and the error text of the last Read. A test
// usually writes a file with Picture, runs it through Read into a lesson from MakeLesson, and
// compares what Inputs returns.
class PictureToPatternTest : public ::testing::Test {
protected:
  /// Writes \p rows as "<name>" in the folder and returns its path.
  std::string Picture(const Grid &rows, const std::string &name = "picture.pgm") {
    // The default name gives the same path on each call, so a test that needs two different
    // pictures passes its own names.
    const std::string path = m_folder.Path(name);
    WriteFileText(path, PgmBytes(rows));
    return path;
  }

  /// Reads \p path into pattern \p pattern of \p lesson.
  bool Read(CLesson &lesson, const std::string &path, int32_t columns, int32_t rows,
            int32_t pattern, int32_t start, double dark = 0.0, double bright = 1.0) {
    // A new reader for each call keeps settings from leaking between reads. Its sizes start at 40
    // by 40, so columns and rows are set even when they are 0, which stands for the picture's own
    // size.
    CPicReader reader;
    reader.SetFilePath(path);
    reader.SetColumns(columns);
    reader.SetRows(rows);
    const bool ok = reader.ReadToPattern(&lesson, pattern, start, dark, bright);
    // Copied on success and failure alike, because the reader and its text end with this call.
    m_error = reader.GetLastError();
    return ok;
  }

  /// The inputs of pattern \p p as grey levels (dark 0, bright 255 maps
  /// exactly back onto the levels) or as raw values.
  static std::vector<double> Inputs(const CLesson &lesson, int64_t p = 0) {
    // Returns a copy, so a vector taken before a further read keeps the old values.
    return lesson.GetPattern(p)->GetInputs();
  }

  CTempFolder m_folder;
  // Set only by Read; tests that use a reader or ReadImageFileToPattern directly take the error
  // from there.
  std::string m_error;
};

// Four different levels, so that swapped rows or columns show up in the inputs.
const Grid kTwoByTwo = {{10, 20}, {30, 40}};

TEST_F(PictureToPatternTest, FillsInputsRowByRowFromTheTopLeft) {
  auto lesson = MakeLesson(10);
  ASSERT_TRUE(Read(*lesson, Picture(kTwoByTwo), 0, 0, 0, 0, 0.0, 255.0)) << m_error;
  const std::vector<double> in = Inputs(*lesson);
  const std::vector<double> expected = {10, 20, 30, 40, -7, -7, -7, -7, -7, -7};
  for (size_t i = 0; i < in.size(); ++i)
    EXPECT_NEAR(in[i], expected[i], 1e-12) << i;
  // The other pattern is untouched.
  EXPECT_EQ(Inputs(*lesson, 1), std::vector<double>(10, -7.0));
}

// Pixel k lands in input start + k: with start 3 the four pixels fill inputs 3 to 6, and those on
// both sides keep -7.
TEST_F(PictureToPatternTest, InputsBeforeTheStartKeepTheirValues) {
  auto lesson = MakeLesson(10);
  ASSERT_TRUE(Read(*lesson, Picture(kTwoByTwo), 0, 0, 1, 3, 0.0, 255.0)) << m_error;
  const std::vector<double> in = Inputs(*lesson, 1);
  const std::vector<double> expected = {-7, -7, -7, 10, 20, 30, 40, -7, -7, -7};
  for (size_t i = 0; i < in.size(); ++i)
    EXPECT_NEAR(in[i], expected[i], 1e-12) << i;
}

TEST_F(PictureToPatternTest, GreyLevelsMapOntoTheRange) {
  const std::string path = Picture({{0, 255, 128}});
  // The expected values belong to levels 0, 255 and 128, in the order of the picture. For -1..1,
  // level 128 gives 0.50196 * 2 - 1, about 0.00392. The literal includes the rounding of that
  // subtraction: 1/255 itself is some 16 units in the last place away, more than the 4 that
  // EXPECT_DOUBLE_EQ allows.
  struct SCase {
    double dark, bright;
    double black, white, mid;
  } cases[] = {
      {0.0, 1.0, 0.0, 1.0, 128 * kGrayLevelFactor},
      {1.0, 0.0, 1.0, 0.0, 1.0 - 128 * kGrayLevelFactor}, // inverted
      {-1.0, 1.0, -1.0, 1.0, 0.0039215686274509665},      // about 1/255
  };
  for (const SCase &c : cases) {
    auto lesson = MakeLesson(3);
    ASSERT_TRUE(Read(*lesson, path, 0, 0, 0, 0, c.dark, c.bright)) << m_error;
    const std::vector<double> in = Inputs(*lesson);
    EXPECT_DOUBLE_EQ(in[0], c.black) << c.dark << ".." << c.bright;
    EXPECT_DOUBLE_EQ(in[1], c.white) << c.dark << ".." << c.bright;
    EXPECT_DOUBLE_EQ(in[2], c.mid) << c.dark << ".." << c.bright;
    // The value is computed as (grey * 1/255) * (bright - dark) + dark.
    EXPECT_EQ(in[2], (128 * 0.00392156862745098) * (c.bright - c.dark) + c.dark);
  }
  EXPECT_EQ(GrayToInputValue(255, 0.0, 1.0), 255 * 0.00392156862745098);
}

// Of the 16 pixels only three fit from input 7 on, so inputs 7, 8 and 9 take levels 0, 1 and 2 of
// the top row. The rest are dropped and the read still counts as a success.
TEST_F(PictureToPatternTest, LargerPictureStopsAtTheLastInput) {
  Grid big(4, std::vector<uint8_t>(4));
  // The level tells its place: 12 is row 1, column 2.
  for (uint8_t y = 0; y < 4; ++y)
    for (uint8_t x = 0; x < 4; ++x)
      big[y][x] = uint8_t(10 * y + x);
  auto lesson = MakeLesson(10);
  ASSERT_TRUE(Read(*lesson, Picture(big), 0, 0, 0, 7, 0.0, 255.0)) << m_error;
  const std::vector<double> in = Inputs(*lesson);
  // An assertion, because the indexes below need ten values; it also shows that the pattern did
  // not grow to hold the picture.
  ASSERT_EQ(in.size(), 10u);
  EXPECT_NEAR(in[6], -7, 1e-12);
  EXPECT_NEAR(in[7], 0, 1e-12);
  EXPECT_NEAR(in[8], 1, 1e-12);
  EXPECT_NEAR(in[9], 2, 1e-12);
}

TEST_F(PictureToPatternTest, ColumnsOnlyResampleToThePicturesOwnHeight) {
  // 5 x 2 resampled to 10 columns: each source column twice.
  const Grid rows = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
  auto lesson = MakeLesson(25);
  ASSERT_TRUE(Read(*lesson, Picture(rows), 10, 0, 0, 0, 0.0, 255.0)) << m_error;
  const std::vector<double> in = Inputs(*lesson);
  // Ten values per output row and two per source column: k = 13 is row 1, column 3 / 2 = 1, level
  // 7.
  for (uint32_t k = 0; k < 20; ++k)
    EXPECT_NEAR(in[k], rows[k / 10][(k % 10) / 2], 1e-12) << k;
  for (uint32_t k = 20; k < 25; ++k)
    EXPECT_EQ(in[k], -7.0) << k;
}

TEST_F(PictureToPatternTest, ResamplingCountsRowsFromTheBottom) {
  // Four rows down to two: destination rows from the bottom take source rows
  // 0 and 2 from the bottom, i.e. rows 3 and 1 from the top.
  const std::string tall = Picture({{100}, {101}, {102}, {103}}, "tall.pgm");
  auto lesson = MakeLesson(2);
  // Input 0 is still the top row of the result, hence 101 before 103. Counting from the top would
  // pick rows 0 and 2, giving 100 and 102.
  ASSERT_TRUE(Read(*lesson, tall, 0, 2, 0, 0, 0.0, 255.0)) << m_error;
  EXPECT_NEAR(Inputs(*lesson)[0], 101, 1e-12);
  EXPECT_NEAR(Inputs(*lesson)[1], 103, 1e-12);

  // Two rows up to three: rows from the top 0, 1, 1.
  const std::string small = Picture({{50}, {60}}, "small.pgm");
  auto three = MakeLesson(3);
  // From the bottom, destination rows 0, 1, 2 take source rows 0, 0, 1 (d * 2 / 3 rounded down),
  // so the lower row is the doubled one. Counting from the top would give 50, 50, 60.
  ASSERT_TRUE(Read(*three, small, 1, 3, 0, 0, 0.0, 255.0)) << m_error;
  EXPECT_NEAR(Inputs(*three)[0], 50, 1e-12);
  EXPECT_NEAR(Inputs(*three)[1], 60, 1e-12);
  EXPECT_NEAR(Inputs(*three)[2], 60, 1e-12);
}

// The arguments are destination index, destination size and source size. The column result is
// index * source / destination rounded down; the row result applies the same rule from the bottom
// and is returned counted from the top.
TEST_F(PictureToPatternTest, ResampleMaps) {
  // Own size: identity.
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ResampleSourceColumn(i, 7, 7), i);
    EXPECT_EQ(ResampleSourceRow(i, 7, 7), i);
  }
  // 9 * 5 / 10 = 4.5 gives 4, and 1 * 100 / 3 gives 33.
  EXPECT_EQ(ResampleSourceColumn(9, 10, 5), 4u);
  EXPECT_EQ(ResampleSourceColumn(1, 3, 100), 33u);
  // One row down from a hundred: the bottom row's source is row 0 from the
  // bottom, i.e. the last row.
  EXPECT_EQ(ResampleSourceRow(0, 1, 100), 99u);
  // Sizes beyond 32 bits do not overflow.
  EXPECT_EQ(ResampleSourceColumn(4000000000u, 4000000001u, 4000000000u), 3999999999u);
}

// Uses the reader directly, since Read would overwrite the default sizes. A 2 x 2 picture becomes
// 40 * 40 = 1600 values, and the 1700 inputs leave room to see that writing stops there.
TEST_F(PictureToPatternTest, DefaultReaderResamplesToFortyByForty) {
  CPicReader reader;
  EXPECT_EQ(reader.GetColumns(), 40);
  EXPECT_EQ(reader.GetRows(), 40);
  EXPECT_EQ(reader.GetFilePath(), "");
  reader.SetFilePath(Picture({{200, 200}, {200, 200}}));
  auto lesson = MakeLesson(1700);
  ASSERT_TRUE(reader.ReadToPattern(lesson.get(), 0, 0, 0.0, 255.0)) << reader.GetLastError();
  const std::vector<double> in = Inputs(*lesson);
  // ASSERT stops at the first wrong value instead of reporting up to 1600 of them.
  for (size_t k = 0; k < 1600; ++k)
    ASSERT_NEAR(in[k], 200, 1e-12) << k;
  EXPECT_EQ(in[1600], -7.0);
}

TEST_F(PictureToPatternTest, TheReaderTellsWhereThePixelsWent) {
  // The expected fields are columns, rows, firstInput, inputCount and written. The sizes are those
  // after resampling, and written is the smaller of the pixel count and the inputs left: 4 * 3 =
  // 12 pixels from index 1 of 10 inputs give 9. The start is an index, so "from input 3 on" is
  // start 2.
  struct SCase {
    const char *what;
    size_t inputs;
    int32_t columns, rows, start;
    SPictureRead expected;
  } cases[] = {
      {"smaller than the inputs", 10, 0, 0, 0, {2, 2, 0, 10, 4}},
      {"smaller, from input 3 on", 10, 0, 0, 2, {2, 2, 2, 10, 4}},
      {"exactly the inputs", 4, 0, 0, 0, {2, 2, 0, 4, 4}},
      {"larger than the inputs", 10, 4, 3, 1, {4, 3, 1, 10, 9}},
  };
  for (const SCase &c : cases) {
    auto lesson = MakeLesson(c.inputs);
    // The same reader serves both reads of a case, because the second must reset what the first
    // one recorded.
    CPicReader reader;
    reader.SetFilePath(Picture(kTwoByTwo));
    reader.SetColumns(c.columns);
    reader.SetRows(c.rows);
    ASSERT_TRUE(reader.ReadToPattern(lesson.get(), 0, c.start, 0.0, 1.0)) << c.what;
    const SPictureRead &read = reader.GetLastRead();
    EXPECT_EQ(read.columns, c.expected.columns) << c.what;
    EXPECT_EQ(read.rows, c.expected.rows) << c.what;
    EXPECT_EQ(read.firstInput, c.expected.firstInput) << c.what;
    EXPECT_EQ(read.inputCount, c.expected.inputCount) << c.what;
    EXPECT_EQ(read.written, c.expected.written) << c.what;
    // A failure afterwards tells nothing was written.
    EXPECT_FALSE(reader.ReadToPattern(lesson.get(), 0, int32_t(c.inputs), 0.0, 1.0));
    EXPECT_EQ(reader.GetLastRead().written, 0u) << c.what;
  }
}

TEST_F(PictureToPatternTest, AFailureSaysWhyInASentence) {
  // Pattern 0 exists here, so the pattern index is valid and the refusal comes from the missing
  // inputs.
  CLesson noInputs;
  noInputs.SetSize(1);
  std::string error;
  EXPECT_FALSE(ReadImageFileToPattern(&noInputs, 0, Picture(kTwoByTwo), {}, &error));
  EXPECT_EQ(error, "The lesson has no inputs");

  auto lesson = MakeLesson(4);
  const std::string missing = m_folder.Path("missing.pgm");
  EXPECT_FALSE(ReadImageFileToPattern(lesson.get(), 0, missing, {}, &error));
  // rfind with position 0 can match only at the very beginning, so this tests for a prefix.
  EXPECT_EQ(error.rfind("File not found", 0), 0u) << error;
  EXPECT_EQ(error.find(missing), std::string::npos) << "the caller names the file: " << error;
}

TEST_F(PictureToPatternTest, RefusalsChangeNothing) {
  const std::string good = Picture(kTwoByTwo);
  // The next two files hold a valid PGM, which leaves the file name as the only reason to refuse
  // them.
  const std::string noExtension = m_folder.Path("picture");
  WriteFileText(noExtension, PgmBytes(kTwoByTwo));
  const std::string xyz = m_folder.Path("picture.xyz");
  WriteFileText(xyz, PgmBytes(kTwoByTwo));
  const std::string damaged = m_folder.Path("damaged.pgm");
  // The header announces four pixels but a single byte follows.
  WriteFileText(damaged, "P5\n2 2\n255\n\x01");
  const std::string notPng = m_folder.Path("really.png");
  WriteFileText(notPng, PgmBytes(kTwoByTwo));
  const std::string metafile = m_folder.Path("drawing.WMF");
  WriteFileText(metafile, "\xD7\xCD\xC6\x9A");

  // Each case spoils one thing and keeps the other arguments valid. Indexes count from 0, so with
  // 10 inputs and 2 patterns the values 10 and 2 are the first ones out of range.
  struct SCase {
    const char *what;
    std::string path;
    int32_t columns, rows, pattern, start;
  } cases[] = {
      {"start index equal to the input count", good, 0, 0, 0, 10},
      {"negative start index", good, 0, 0, 0, -1},
      {"pattern index equal to the pattern count", good, 0, 0, 2, 0},
      {"negative pattern index", good, 0, 0, -1, 0},
      {"no extension", noExtension, 0, 0, 0, 0},
      {"extension xyz", xyz, 0, 0, 0, 0},
      {"missing file", m_folder.Path("missing.pgm"), 0, 0, 0, 0},
      {"truncated picture", damaged, 0, 0, 0, 0},
      {"content not of the extension's format", notPng, 0, 0, 0, 0},
      {"Windows metafile", metafile, 0, 0, 0, 0},
      {"negative columns", good, -1, 0, 0, 0},
      {"negative rows", good, 0, -5, 0, 0},
  };
  for (const SCase &c : cases) {
    // A new lesson for each case, so a stray write is blamed on the case that made it.
    auto lesson = MakeLesson(10);
    EXPECT_FALSE(Read(*lesson, c.path, c.columns, c.rows, c.pattern, c.start, 0.0, 255.0))
        << c.what;
    EXPECT_FALSE(m_error.empty()) << c.what;
    EXPECT_EQ(Inputs(*lesson, 0), std::vector<double>(10, -7.0)) << c.what;
    EXPECT_EQ(Inputs(*lesson, 1), std::vector<double>(10, -7.0)) << c.what;
  }

  // Read again because m_error now holds the text of the last case in the loop. The result is
  // ignored, as the loop already checked the refusal.
  auto lesson = MakeLesson(10);
  Read(*lesson, metafile, 0, 0, 0, 0);
  EXPECT_NE(m_error.find("metafile"), std::string::npos) << m_error;

  // A lesson without inputs, or none at all.
  CLesson empty;
  empty.SetSize(1);
  EXPECT_FALSE(Read(empty, good, 0, 0, 0, 0));
  // Read takes its lesson by reference, so the null lesson has to go to a reader directly.
  CPicReader reader;
  reader.SetFilePath(good);
  EXPECT_FALSE(reader.ReadToPattern(nullptr, 0, 0, 0.0, 1.0));
}

TEST_F(PictureToPatternTest, ExtensionInCapitalsIsRecognised) {
  const std::string path = m_folder.Path("PICTURE.PGM");
  WriteFileText(path, PgmBytes(kTwoByTwo));
  auto lesson = MakeLesson(4);
  ASSERT_TRUE(Read(*lesson, path, 0, 0, 0, 0, 0.0, 255.0)) << m_error;
  EXPECT_NEAR(Inputs(*lesson)[3], 40, 1e-12);
}

TEST_F(PictureToPatternTest, DialogValues) {
  // Unlike a new CPicReader, which resamples to 40 by 40, these presets keep the picture's own
  // size.
  const SReadImageFileValues presets;
  EXPECT_EQ(presets.rows, 0u);
  EXPECT_EQ(presets.columns, 0u);
  EXPECT_EQ(presets.dark, 0.0);
  EXPECT_EQ(presets.bright, 1.0);
  EXPECT_EQ(presets.firstInputNumber, 1u);

  const std::string path = Picture(kTwoByTwo);
  // First input number 1 is input index 0.
  auto lesson = MakeLesson(6);
  std::string error;
  ASSERT_TRUE(ReadImageFileToPattern(lesson.get(), 1, path, presets, &error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_DOUBLE_EQ(Inputs(*lesson, 1)[0], 10 * kGrayLevelFactor);
  EXPECT_DOUBLE_EQ(Inputs(*lesson, 1)[3], 40 * kGrayLevelFactor);
  EXPECT_EQ(Inputs(*lesson, 1)[4], -7.0);

  // Input number 3 is index 2. One column with rows left at 0 gives a result of 1 x 2, so only
  // levels 10 and 30 are written. With dark 1 and bright 0, level g becomes 1 - g / 255.
  SReadImageFileValues values;
  values.firstInputNumber = 3;
  values.columns = 1;
  values.dark = 1.0;
  values.bright = 0.0;
  auto second = MakeLesson(6);
  ASSERT_TRUE(ReadImageFileToPattern(second.get(), 0, path, values, &error)) << error;
  EXPECT_EQ(Inputs(*second)[1], -7.0);
  EXPECT_DOUBLE_EQ(Inputs(*second)[2], 1.0 - 10 * kGrayLevelFactor); // column 0, top row
  EXPECT_DOUBLE_EQ(Inputs(*second)[3], 1.0 - 30 * kGrayLevelFactor); // column 0, bottom row
  EXPECT_EQ(Inputs(*second)[4], -7.0);

  // Values the reader cannot take are refused, not wrapped.
  for (auto change : {+[](SReadImageFileValues &v) { v.firstInputNumber = 0; },
                      +[](SReadImageFileValues &v) { v.columns = 0x80000000u; },
                      +[](SReadImageFileValues &v) { v.rows = 4294967295u; },
                      +[](SReadImageFileValues &v) { v.firstInputNumber = 4294967295u; }}) {
    // As signed 32-bit numbers, 0x80000000 would turn into -2147483648 and 4294967295 into -1,
    // while input number 0 would mean index -1. The unary plus on the lambdas turns them into
    // plain function pointers, which gives the list a single element type.
    SReadImageFileValues bad;
    change(bad);
    auto untouched = MakeLesson(6);
    EXPECT_FALSE(ReadImageFileToPattern(untouched.get(), 0, path, bad, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Inputs(*untouched), std::vector<double>(6, -7.0));
  }
}

} // namespace

// Goes through the lesson's own method, whose arguments follow the order of Read: columns, rows,
// pattern, start, dark, bright. Four pixels from index 2 fill the six inputs exactly to the end.
TEST_F(PictureToPatternTest, LessonReadsIntoTheNamedPatternOnly) {
  auto lesson = MakeLesson(6);
  const std::string path = Picture(kTwoByTwo);
  EXPECT_TRUE(lesson->ReadInputsFromImageFile(path, 0, 0, 1, 2, 0.0, 255.0));
  EXPECT_EQ(Inputs(*lesson, 0), std::vector<double>(6, -7.0));
  const std::vector<double> expected = {-7, -7, 10, 20, 30, 40};
  const std::vector<double> in = Inputs(*lesson, 1);
  for (size_t i = 0; i < in.size(); ++i)
    EXPECT_NEAR(in[i], expected[i], 1e-12) << i;
  // An index past the patterns, or a missing file, changes nothing.
  EXPECT_FALSE(lesson->ReadInputsFromImageFile(path, 0, 0, 2, 0, 0.0, 255.0));
  // Aims at pattern 0, which no earlier call has filled, so the check below would show a write by
  // this failed read.
  EXPECT_FALSE(lesson->ReadInputsFromImageFile(m_folder.Path("none.pgm"), 0, 0, 0, 0, 0.0, 1.0));
  EXPECT_EQ(Inputs(*lesson, 0), std::vector<double>(6, -7.0));
}
