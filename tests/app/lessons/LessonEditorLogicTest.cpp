// The window-free rules of the lesson editor window.

#include "app/lessons/LessonEditorLogic.h"
#include "lessons/PictureToPattern.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The longest numeric start of the text counts and the rest is ignored, so "1,5" ends at the comma
// and gives 1. "1e" gives 1 because an exponent without digits is not part of the number. Text
// with no number at its start gives 0 rather than an error.
TEST(LessonEditorLogicTest, GridCellsReadAsTheCLibraryReadsThem) {
  struct {
    const char *text;
    double value;
  } cases[] = {
      {"1,5", 1.0},     {"abc", 0.0},     {"2.5e3", 2500.0}, {"  -0.25", -0.25},
      {"", 0.0},        {"+7x", 7.0},     {"1e", 1.0},       {".5", 0.5},
      {"-", 0.0},       {"0x10", 16.0},   {"1e999", HUGE_VAL}, {"1e-999", 0.0},
      {"\t3.", 3.0},    {"12 34", 12.0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ParseGridValue(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(ParseGridValue("-inf")));
  // NaN compares unequal even to itself, so it could not be a row of the table above.
  EXPECT_TRUE(std::isnan(ParseGridValue("nan")));
}

// The sum is slightly above 0.3 but shows as "0.3" at 15 digits, so parsing an untouched cell
// would change the stored value. "0.30" counts as edited because its text differs from what was
// shown, and it commits plain 0.3.
TEST(LessonEditorLogicTest, ACellNobodyEditedCommitsTheValueItShowed) {
  const double sum = 0.1 + 0.2;
  const double largest = std::numeric_limits<double>::max();
  struct {
    const char *text;
    std::optional<double> shown;
    double committed;
  } cases[] = {
      {"0.3", sum, sum},                        // as shown: the value itself
      {"1.79769313486232e+308", largest, largest},
      {"0.30", sum, 0.3},                       // edited: the text's number
      {"0.3", std::nullopt, 0.3},               // a cell that showed no value
      {"7", sum, 7.0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CommitGridValue(c.text, c.shown), c.committed) << c.text;
  // Rounding to 15 digits lifts the largest double above the double range, so its own text reads
  // back as infinity. Only the remembered value can bring it back.
  EXPECT_TRUE(std::isinf(ParseGridValue(FormatGridValue(largest))));
}

TEST(LessonEditorLogicTest, GridValuesIgnoreTheProcessLocale) {
  const char *before = std::setlocale(LC_NUMERIC, nullptr);
  // The copy is needed because a later setlocale call may overwrite the string behind the returned
  // pointer.
  std::string saved = before ? before : "C";
  // A locale with a decimal comma, when the system has one.
  bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(ParseGridValue("2.5"), 2.5);
  EXPECT_EQ(FormatGridValue(2.5), "2.5");
  // The locale belongs to the whole process, so later tests would inherit it. The checks above are
  // EXPECT, not ASSERT, so this line runs even when they fail.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma)
    GTEST_LOG_(INFO) << "no German locale here: checked in the C locale only";
}

// Fifteen significant digits are kept and trailing zeros dropped. The exponent form starts below
// 1e-4 or at 1e15, so 2500 stays plain.
TEST(LessonEditorLogicTest, ValuesShowAsPercentPoint15g) {
  struct {
    double value;
    const char *text;
  } cases[] = {{0.0, "0"},         {0.1, "0.1"},         {1.0 / 3, "0.333333333333333"},
               {1e20, "1e+20"},    {-2.5e-7, "-2.5e-07"}, {123456789012345678.0, "1.23456789012346e+17"},
               {2500.0, "2500"}};
  for (const auto &c : cases)
    EXPECT_EQ(FormatGridValue(c.value), c.text);
}

// A step of one wraps around, while a larger one stops at the end: 3 + 5 of 5 patterns gives 4,
// and 1 - 5 gives 0. With a single pattern, a step lands on index 0 again.
TEST(LessonEditorLogicTest, PatternSpinWrapsSingleStepsAndStopsLargeOnes) {
  struct {
    int64_t current, step, count, expected;
  } cases[] = {
      {4, 1, 5, 0},  {0, -1, 5, 4}, {2, 1, 5, 3}, {3, 5, 5, 4},
      {1, -5, 5, 0}, {0, 1, 1, 0},  {2, -1, 5, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(StepPatternIndex(c.current, c.step, c.count), c.expected)
        << c.current << " " << c.step;
  // From an end, a turn outward lands on the opposite end and does not count on from there: 0 - 3
  // gives 4, not 2.
  EXPECT_EQ(WheelPatternIndex(0, -3, 5), 4);
  EXPECT_EQ(WheelPatternIndex(4, 2, 5), 0);
  EXPECT_EQ(WheelPatternIndex(1, 2, 5), 3);
  // Pattern numbers start at 1, unlike the indexes above, so 0 is raised to 1.
  EXPECT_EQ(ClampPatternNumber(0, 7), 1);
  EXPECT_EQ(ClampPatternNumber(99, 7), 7);
  EXPECT_EQ(ClampPatternNumber(3, 7), 3);
}

// The calls build on each other, because what is left after whole steps carries into the next one.
// Their order matters.
TEST(LessonEditorLogicTest, WheelTurnsAddUpToWholeSteps) {
  CWheelAccumulator vertical(120);
  EXPECT_EQ(vertical.Add(60), 0);
  EXPECT_EQ(vertical.Add(60), 1);
  EXPECT_EQ(vertical.GetRemainder(), 0);
  EXPECT_EQ(vertical.Add(60), 0);
  EXPECT_EQ(vertical.Add(-60), 0); // the other way drops the half turn
  // Keeping the earlier 60 would have left 0 here, and the next -60 would not have completed a
  // step.
  EXPECT_EQ(vertical.GetRemainder(), -60);
  EXPECT_EQ(vertical.Add(-60), -1);
  EXPECT_EQ(vertical.Add(300), 2);
  EXPECT_EQ(vertical.GetRemainder(), 60);

  // With 112 units to a step, 120 leaves 8, and 8 + 104 makes exactly one more step.
  CWheelAccumulator horizontal(112);
  EXPECT_EQ(horizontal.Add(120), 1);
  EXPECT_EQ(horizontal.GetRemainder(), 8);
  EXPECT_EQ(horizontal.Add(104), 1);
}

TEST(LessonEditorLogicTest, RecordTexts) {
  EXPECT_EQ(RecordIntervalText(1), "1 Think Step");
  EXPECT_EQ(RecordIntervalText(3), "3 Think Steps");
  EXPECT_EQ(RecordTargetText(2), "To Lesson No. 2");
}

TEST(LessonEditorLogicTest, PictureReadTexts) {
  // The reason gets its own paragraph and a closing full stop. An empty reason drops both.
  EXPECT_EQ(PictureReadFailureText("/p/a.png", "The lesson has no inputs"),
            "Unable to read from image file!\r\n\r\n/p/a.png\r\n\r\nThe lesson has no inputs.");
  EXPECT_EQ(PictureReadFailureText("/p/a.png", ""), "Unable to read from image file!\r\n\r\n/p/a.png");

  // The third number counts from 0 while the texts count from 1, so 5 with four pixels read
  // becomes inputs 6 to 9. No note is due when every pixel was used and the last input was
  // reached, as with 6 + 4 = 10.
  struct {
    SPictureRead read;
    std::optional<std::string> note;
  } cases[] = {
      {{32, 32, 0, 1600, 1024},
       "The picture's 1024 pixels (32 x 32) were read into inputs 1 to 1024. Inputs 1025 to "
       "1600 keep their values."},
      {{2, 2, 5, 10, 4},
       "The picture's 4 pixels (2 x 2) were read into inputs 6 to 9. Input 10 keeps its value."},
      {{1, 1, 0, 3, 1},
       "The picture's 1 pixel (1 x 1) was read into input 1. Inputs 2 to 3 keep their values."},
      {{40, 40, 0, 1600, 1600}, std::nullopt},
      {{2, 2, 6, 10, 4}, std::nullopt},
      {{50, 50, 0, 1600, 1600},
       "The picture has 2500 pixels (50 x 50): inputs 1 to 1600 took the first 1600 of them, the "
       "last 900 were left out."},
      {{2, 1, 9, 10, 1}, "The picture has 2 pixels (2 x 1): input 10 took the first of them, the "
                         "last was left out."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(PictureReadNote(c.read), c.note) << c.read.columns << " x " << c.read.rows;
}

TEST(LessonEditorLogicTest, MenuStates) {
  SLessonMenuStates idle = GetLessonMenuStates(false, 0, false);
  EXPECT_TRUE(idle.fileAndImport);
  EXPECT_FALSE(idle.readImage);
  EXPECT_TRUE(idle.setPassword);
  EXPECT_FALSE(idle.removePassword);
  SLessonMenuStates teaching = GetLessonMenuStates(true, 3, true);
  EXPECT_FALSE(teaching.fileAndImport);
  EXPECT_FALSE(teaching.readImage);
  EXPECT_TRUE(teaching.setPassword);
  EXPECT_TRUE(teaching.removePassword);
  // This differs from the idle call only in the second argument, which shows that a nonzero count
  // enables reading. The teaching case has 3 and still refuses.
  EXPECT_TRUE(GetLessonMenuStates(false, 1, false).readImage);
}

} // namespace
