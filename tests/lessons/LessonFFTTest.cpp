//===- LessonFFTTest.cpp - Frequency spectra of lesson inputs -------------===//
//
// Spectra are checked against a direct DFT computed here.
//
//===----------------------------------------------------------------------===//

#include "lessons/LessonFFT.h"

#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/UiService.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Row = std::vector<double>;
using Strings = std::vector<std::string>;

/// Bin k of the DFT of \p x: the sum of x[t] e^(-2 pi i k t / n).
std::complex<double> Dft(const Row &x, size_t k) {
  // A direct sum over the samples, so a bin costs x.size() steps and the result owes nothing to
  // CFFT. The sum starts at zero, which is also what an empty row returns.
  std::complex<double> sum;
  const double n = double(x.size());
  for (size_t t = 0; t < x.size(); ++t)
    sum += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * double(k) * double(t) / n);
  return sum;
}

// With a whole number of cycles below n/2, the DFT of the row is zero except at that bin and its
// mirror, where the magnitude is amplitude * n / 2. Sine(16, 3, 2.0) therefore has |bin 3| = 16.
// The tests rely on this to state expected values without calling Dft.
Row Sine(size_t n, double cycles, double amplitude) {
  Row x(n);
  for (size_t t = 0; t < n; ++t)
    x[t] = amplitude * std::sin(2.0 * std::numbers::pi * cycles * double(t) / double(n));
  return x;
}

/// A lesson with \p rows as input rows and \p outputs outputs per row
/// (output o of row p is p + o / 10).
std::unique_ptr<CLesson> InputLesson(const std::vector<Row> &rows, size_t outputs = 0) {
  auto lesson = std::make_unique<CLesson>();
  // The first row sets the input count for the whole lesson, so the rows passed in should be
  // equally long. An empty list gives a lesson with no inputs and no patterns.
  lesson->SetInputCount(rows.empty() ? 0 : rows[0].size());
  lesson->SetOutputCount(outputs);
  for (size_t o = 0; o < outputs; ++o)
    lesson->GetNames().SetOutputName(int64_t(o), "target " + std::to_string(o));
  // The patterns must exist before the loop below can fill them through GetPattern.
  lesson->SetSize(int64_t(rows.size()));
  for (size_t p = 0; p < rows.size(); ++p) {
    for (size_t i = 0; i < rows[p].size(); ++i)
      lesson->GetPattern(int64_t(p))->SetInput(int64_t(i), rows[p][i]);
    for (size_t o = 0; o < outputs; ++o)
      lesson->GetPattern(int64_t(p))->SetOutput(int64_t(o), double(p) + double(o) / 10);
  }
  return lesson;
}

TEST(FftTest, MatchesADirectDft) {
  // A mixed signal of even lengths with several radices (4, 2, 3, 5).
  for (size_t n : {2u, 4u, 6u, 10u, 16u, 30u}) {
    SCOPED_TRACE(n);
    Row x(n);
    for (size_t t = 0; t < n; ++t)
      x[t] = std::cos(0.7 * double(t)) + 0.25 * double(t % 3) - 0.5;
    CFFT fft;
    fft.SetInput(x.data(), int32_t(n));
    ASSERT_TRUE(fft.Transform());
    // For real input the bins above n/2 are complex conjugates of lower ones, so n/2 + 1 bins hold
    // the whole spectrum: 9 for n = 16, and 2 for the smallest count, n = 2.
    ASSERT_EQ(fft.GetBinCount(), n / 2 + 1);
    for (uint32_t k = 0; k < fft.GetBinCount(); ++k) {
      EXPECT_NEAR(fft.GetBin(k).real(), Dft(x, k).real(), 1e-9) << k;
      EXPECT_NEAR(fft.GetBin(k).imag(), Dft(x, k).imag(), 1e-9) << k;
    }
  }
}

TEST(FftTest, RefusesOddAndTooShortCounts) {
  // Five samples cover the largest count tried below, so each count stays within the buffer.
  Row x(5, 1.0);
  CFFT fft;
  for (int32_t n : {0, 1, 3, 5}) {
    fft.SetInput(x.data(), n);
    EXPECT_FALSE(fft.CreatePlan()) << n;
    EXPECT_FALSE(fft.Transform()) << n;
    // A refused count leaves no bins to read, even though the same object is used for each count
    // in turn.
    EXPECT_EQ(fft.GetBinCount(), 0u);
  }
  // A count of 4 is even and long enough, so the null pointer is the only reason left for refusal.
  fft.SetInput(nullptr, 4);
  EXPECT_FALSE(fft.Transform());
}

TEST(LessonFftTest, PureSineGivesItsBin) {
  // Rows mode, absolute values: a sine of amplitude A and 3 cycles over 16
  // samples has |bin 3| = A n / 2, stored divided by n/2 + 1.
  auto source = InputLesson({Sine(16, 3, 2.0)}, 1);
  CLesson target;
  // The flags are complex output, then columns mode; the numbers are the first bin and the most
  // bins to keep. Prepare has to succeed before a transform runs, since it gives the target its
  // size and the transform then fills in the values.
  CLessonFFT fft(source.get(), &target, false, false, 0, CLessonFFT::kNoBinLimit);
  ASSERT_TRUE(fft.Prepare());
  fft.TransformRows();
  ASSERT_EQ(target.GetSize(), 1);
  ASSERT_EQ(target.GetInputCount(), 9u);
  Row spectrum = target.GetPattern(0)->GetInputs();
  for (size_t k = 0; k < spectrum.size(); ++k)
    EXPECT_NEAR(spectrum[k], k == 3 ? 2.0 * 16 / 2 / 9 : 0.0, 1e-12) << k;
  EXPECT_EQ(target.GetNames().GetInputName(0), "f0");
  EXPECT_EQ(target.GetNames().GetInputName(8), "f8");
  // The outputs come along.
  EXPECT_EQ(target.GetNames().GetOutputNames(), Strings{"target 0"});
  // Output 0 of row 0 is 0 + 0 / 10, so the copied value is 0.0.
  EXPECT_EQ(target.GetPattern(0)->GetOutputs(), Row{0.0});
}

TEST(LessonFftTest, ComplexModeStoresRealThenImaginary) {
  Row x = {1, -2, 0.5, 3, 4, -1, 0, 2};
  auto source = InputLesson({x, Sine(8, 1, 1)});
  CLesson target;
  // Starting at bin 1 and keeping at most 2 bins leaves bins 1 and 2. Each takes two inputs, real
  // then imaginary, which makes 4.
  CLessonFFT fft(source.get(), &target, true, false, 1, 2);
  ASSERT_TRUE(fft.Prepare());
  fft.TransformRows();
  ASSERT_EQ(target.GetInputCount(), 4u);
  EXPECT_EQ(target.GetNames().GetInputNames(), (Strings{"f1_R", "f1_I", "f2_R", "f2_I"}));
  ASSERT_EQ(target.GetSize(), 2);
  // The divisor is the full bin count, 8 / 2 + 1 = 5, and not the 2 bins kept, so limiting the
  // bins doesn't rescale them.
  const double bins = 5;
  for (size_t j = 0; j < 2; ++j) {
    std::complex<double> expected = Dft(x, j + 1) / bins;
    EXPECT_NEAR(target.GetPattern(0)->GetInput(int64_t(2 * j)), expected.real(), 1e-12);
    EXPECT_NEAR(target.GetPattern(0)->GetInput(int64_t(2 * j + 1)), expected.imag(), 1e-12);
  }
  EXPECT_EQ(target.GetOutputCount(), 0u);
}

TEST(LessonFftTest, OddLengthDropsTheLastSample) {
  // 9 inputs give the same 5 bins as the first 8; a constant v gives bin 0
  // = n |v| / (n/2 + 1) and nothing else.
  Row nine(9, -1.5);
  // The outlier sits in the sample that gets dropped. If it entered the transform, bin 0 would
  // move far from 8 * 1.5 / 5 = 2.4 and the other bins would no longer be zero.
  nine[8] = 100.0;
  auto source = InputLesson({nine});
  CLesson target;
  CLessonFFT fft(source.get(), &target, false, false, 0, CLessonFFT::kNoBinLimit);
  ASSERT_TRUE(fft.Prepare());
  fft.TransformRows();
  ASSERT_EQ(target.GetInputCount(), 5u);
  EXPECT_NEAR(target.GetPattern(0)->GetInput(0), 8 * 1.5 / 5, 1e-12);
  for (int64_t k = 1; k < 5; ++k)
    EXPECT_NEAR(target.GetPattern(0)->GetInput(k), 0.0, 1e-12);
}

TEST(LessonFftTest, ColumnsModeTransformsEachInputColumn) {
  // 3 inputs over 10 patterns: 3 patterns of 6 bins, no outputs.
  std::vector<Row> rows(10, Row(3));
  // Each column has a different known spectrum: two cycles give only bin 2 with 10 / 2 / 6, the
  // constant 0.5 gives only bin 0 with 5 / 6, and the ramp fills many bins and is compared with
  // Dft. A mix-up of columns would show.
  Row column0 = Sine(10, 2, 1.0);
  for (size_t p = 0; p < 10; ++p) {
    rows[p][0] = column0[p];
    rows[p][1] = 0.5;
    rows[p][2] = double(p);
  }
  auto source = InputLesson(rows, 2);
  CLesson target;
  CLessonFFT fft(source.get(), &target, false, true, 0, CLessonFFT::kNoBinLimit);
  ASSERT_TRUE(fft.Prepare());
  fft.TransformColumns();
  ASSERT_EQ(target.GetSize(), 3);
  ASSERT_EQ(target.GetInputCount(), 6u);
  // The source has 2 outputs per pattern, but a target pattern now stands for an input column, so
  // they aren't carried over.
  EXPECT_EQ(target.GetOutputCount(), 0u);
  Row column2(10);
  for (size_t p = 0; p < 10; ++p)
    column2[p] = double(p);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(target.GetPattern(0)->GetInput(int64_t(k)), k == 2 ? 10.0 / 2 / 6 : 0.0, 1e-12);
    EXPECT_NEAR(target.GetPattern(1)->GetInput(int64_t(k)), k == 0 ? 10 * 0.5 / 6 : 0.0, 1e-12);
    EXPECT_NEAR(target.GetPattern(2)->GetInput(int64_t(k)), std::abs(Dft(column2, k)) / 6, 1e-9);
  }
}

TEST(LessonFftTest, BinLimits) {
  // The failing cases are a first bin just past the last one (5 when bins end at 4) and a limit of
  // zero bins. A limit that reaches too far is cut instead: first bin 3 with a limit of 10 keeps
  // bins 3 and 4.
  struct Case {
    uint32_t firstBin;
    uint32_t maxBins;
    int keptBins; ///< -1: Prepare fails
  };
  // 8 inputs: bins 0..4.
  const Case cases[] = {
      {0, CLessonFFT::kNoBinLimit, 5},
      {4, CLessonFFT::kNoBinLimit, 1},
      {5, 1, -1},
      {0, 0, -1},
      {1, 2, 2},
      {3, 10, 2},
  };
  auto source = InputLesson({Row{1, 2, 3, 4, 5, 6, 7, 8}});
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstBin << " " << c.maxBins);
    CLesson target;
    // The target starts with a shape that no successful case produces, so a failed Prepare can be
    // seen to leave it untouched.
    target.SetInputCount(3);
    target.SetSize(2);
    CLessonFFT fft(source.get(), &target, false, false, c.firstBin, c.maxBins);
    if (c.keptBins < 0) {
      EXPECT_FALSE(fft.Prepare());
      EXPECT_EQ(target.GetSize(), 2);
      EXPECT_EQ(target.GetInputCount(), 3u);
      continue;
    }
    ASSERT_TRUE(fft.Prepare());
    EXPECT_EQ(fft.GetKeptBinCount(), uint32_t(c.keptBins));
    EXPECT_EQ(target.GetSize(), 1);
    EXPECT_EQ(target.GetInputCount(), size_t(c.keptBins));
    EXPECT_EQ(target.GetNames().GetInputName(0), "f" + std::to_string(c.firstBin));
  }
}

TEST(LessonFftTest, TooLittleDataFails) {
  CLesson target;
  // The two samples needed are counted along the transform direction: one input per row is too few
  // in rows mode, and one pattern is too few in columns mode even with two inputs.
  auto oneInput = InputLesson({Row{1}, Row{2}});
  EXPECT_FALSE(CLessonFFT(oneInput.get(), &target, false, false, 0, 10).Prepare());
  auto onePattern = InputLesson({Row{1, 2}});
  EXPECT_FALSE(CLessonFFT(onePattern.get(), &target, false, true, 0, 10).Prepare());
  auto empty = InputLesson({});
  EXPECT_FALSE(CLessonFFT(empty.get(), &target, false, false, 0, 10).Prepare());
}

//===----------------------------------------------------------------------===//
// Editor operations and command
//===----------------------------------------------------------------------===//

class LessonFftEditorTest : public ::testing::Test {
protected:
  /// Makes the editor's current lesson \p lesson's copy.
  void Load(const CLesson &lesson) {
    m_editor.GetCurrentLesson()->Clone(lesson);
    // The editor's count fields are set separately to match the lesson just cloned.
    m_editor.SetInputCountField(int(lesson.GetInputCount()));
    m_editor.SetOutputCountField(int(lesson.GetOutputCount()));
  }

  // Declared before the editor, so it is constructed first and destroyed last.
  CScriptedUiService m_ui;
  CLessonEditor m_editor;
};

TEST_F(LessonFftEditorTest, AppendsTheResultAsTheLastLesson) {
  Load(*InputLesson({Sine(8, 1, 1.0), Sine(8, 2, 1.0)}, 1));
  int index = -1;
  ASSERT_TRUE(CreateFftLessonFromRows(m_editor, false, index, 0, CLessonFFT::kNoBinLimit));
  EXPECT_EQ(index, 1);
  ASSERT_EQ(m_editor.GetLessonCount(), 2);
  EXPECT_EQ(m_editor.GetCurrentLessonNumber(), 1);
  // The returned index counts from 0 while GetLesson counts from 1, so index 1 is lesson 2.
  CLesson *fft = m_editor.GetLesson(2);
  EXPECT_EQ(fft->GetSize(), 2);
  EXPECT_EQ(fft->GetCurrentPattern(), 0);
  EXPECT_NEAR(fft->GetPattern(1)->GetInput(2), 8.0 / 2 / 5, 1e-12);

  // The current lesson is still the source, with 2 patterns of 8 inputs. Its columns give 8
  // patterns, and one complex bin gives 2 inputs each.
  ASSERT_TRUE(CreateFftLessonFromColumns(m_editor, true, index, 0, 1));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(m_editor.GetLesson(3)->GetSize(), 8);
  EXPECT_EQ(m_editor.GetLesson(3)->GetInputCount(), 2u);
}

TEST_F(LessonFftEditorTest, FailureLeavesTheLessonCountUnchanged) {
  Load(*InputLesson({Row{1}, Row{2}}));
  int index = -1;
  EXPECT_FALSE(CreateFftLessonFromRows(m_editor, false, index, 0, 10));
  EXPECT_EQ(m_editor.GetLessonCount(), 1);

  // Preparation fails after the lesson was appended: it is removed again.
  Load(*InputLesson({Row{1, 2, 3, 4}}));
  // Four inputs have bins 0 to 2, so first bin 3 makes the preparation fail.
  EXPECT_FALSE(CreateFftLessonFromRows(m_editor, false, index, 3, 10));
  EXPECT_EQ(m_editor.GetLessonCount(), 1);
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 1);
}

TEST_F(LessonFftEditorTest, CommandChecksAndMessages) {
  Load(*InputLesson({Row{1, 2, 3, 4}}));
  // A result that tests false means there is no complaint; otherwise it compares equal to the
  // message text. The flag selects columns mode, where a single pattern is too short.
  EXPECT_FALSE(CheckFftSource(m_editor, false));
  EXPECT_EQ(CheckFftSource(m_editor, true), "The current lesson has less than 2 patterns!");
  EXPECT_EQ(GetFftMaxIndex(m_editor, false), 2u);
  EXPECT_EQ(ValidateFftLimits(0, 3, 2), "End index out of range!");
  EXPECT_EQ(ValidateFftLimits(2, 1, 2), "End index can not be smaller than start index!");
  EXPECT_FALSE(ValidateFftLimits(1, 2, 2));

  // The answer is queued before each command, ready for the message box that the command shows.
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(RunFftCommand(m_editor, false, true, 1, 2));
  m_ui.QueueAnswer(IDOK);
  // Start index 3 lies above the maximum of 2, so creation fails inside the command, which reports
  // it and leaves the lesson count at 2: the source and the one earlier result.
  EXPECT_FALSE(RunFftCommand(m_editor, false, false, 3, 3));
  auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Complex FFT successfully created in new lesson number 2.");
  EXPECT_EQ(boxes[1].text, "Unknown error during FFT creation!");
  EXPECT_EQ(boxes[1].caption, "Unable to create absolute value FFT");
  EXPECT_EQ(m_editor.GetLessonCount(), 2);

  Load(*InputLesson({}));
  EXPECT_EQ(CheckFftSource(m_editor, false), "The current lesson has no patterns!");
}

} // namespace
