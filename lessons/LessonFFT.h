//===- LessonFFT.h - Frequency spectra of lesson inputs ---------*- C++ -*-===//
//
// The lesson FFT turns the inputs of a lesson into their frequency spectrum
// and stores it as the inputs of another lesson, so that a net can be trained
// on spectra. It runs one transform per pattern over that pattern's inputs
// (rows: each pattern holds one sampled signal) or one transform per input
// column over all patterns (columns: the patterns are the time steps of
// several signals), and keeps either the absolute value of each frequency
// bin or its real and imaginary parts, from a first bin on and for at most a
// given number of bins.
//
// CFFT wraps the real-input transform of kissfft: n real samples (n even)
// give n/2 + 1 complex bins, bin k = sum over t of x[t] e^(-2 pi i k t / n),
// unscaled. CLessonFFT prepares the target lesson and runs the transforms;
// every value it stores is divided by the number of bins n/2 + 1. An odd
// signal length drops the last sample. Bin k of a signal sampled dt apart is
// the frequency k / (n dt).
//
// CreateFftLessonFromRows and CreateFftLessonFromColumns are the lesson
// editor's operations: they append the result as a new last lesson and
// remove it again when the transform cannot be made.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CLesson;
class CLessonEditor;

/// The real-input FFT of n samples (see the file comment). The plan is made
/// on first use and serves every transform of the same binding.
class CFFT : public CObject {
  KV_DECLARE_DYNAMIC(CFFT)

public:
  /// No input, no plan.
  CFFT();
  /// Frees plan and output.
  ~CFFT() override;
  CFFT(const CFFT &) = delete;
  CFFT &operator=(const CFFT &) = delete;

  /// Binds the transform to the \p n samples at \p input (not owned; they
  /// must stay valid while the transform runs). When a plan exists and the
  /// pointer or count differs from the bound ones, plan and output are freed.
  void SetInput(const double *input, int32_t n);
  /// Makes the plan for the bound sample count: the bin count becomes
  /// n/2 + 1 and the output array is allocated.
  /// \returns false, making nothing, when the count is odd or below 2.
  bool CreatePlan();
  /// Transforms the bound samples into the output bins, making the plan
  /// first when there is none.
  /// \returns false, transforming nothing, when no plan can be made for the
  /// bound count or no input is bound.
  bool Transform();

  /// The bound sample count n.
  int32_t GetSampleCount() const { return m_sampleCount; }
  /// n/2 + 1 once the plan is made; 0 before.
  uint32_t GetBinCount() const { return m_binCount; }
  /// Bin \p k of the last transform (0 <= k < GetBinCount()).
  std::complex<double> GetBin(uint32_t k) const { return m_output[k]; }

private:
  struct SPlan;
  /// Frees plan and output.
  void FreePlan();

  int32_t m_sampleCount = 0;
  uint32_t m_binCount = 0;
  const double *m_input = nullptr;
  std::unique_ptr<SPlan> m_plan;
  std::vector<std::complex<double>> m_output;
};

/// The FFT of a lesson's inputs into another lesson (see the file comment).
///
/// The target after a run: rows mode has one pattern per source pattern,
/// whose outputs and output names are copied from the source; columns mode
/// has one pattern per source input column and no outputs. Each pattern has
/// one input per kept bin k (named "f" and k), or two in complex mode (the
/// real part "f", k, "_R", then the imaginary part "f", k, "_I").
class CLessonFFT : public CFFT {
public:
  /// No limit on the number of bins.
  static constexpr uint32_t kNoBinLimit = 0xFFFFFFFFu;

  /// A run from the inputs of \p source into \p target (not owned; the
  /// target is a lesson made for the run). \p complex: real and imaginary
  /// parts, else absolute values; \p columns: one transform per input
  /// column, else one per pattern; \p firstBin: the first bin kept;
  /// \p maxBins: at most this many bins are kept.
  CLessonFFT(CLesson *source, CLesson *target, bool complex, bool columns, uint32_t firstBin,
             uint32_t maxBins);

  /// Checks the sizes and rebuilds the target: its patterns are removed, it
  /// gets one empty pattern per transform, the input columns of the kept
  /// bins and (rows mode) the source's output columns.
  /// \returns false, leaving the target untouched, when there is nothing to
  /// transform (no pattern or input column to transform, or a signal
  /// length below 2), the first bin lies beyond the spectrum or no bin is
  /// kept.
  bool Prepare();
  /// Fills the target from the source's rows (after Prepare).
  void TransformRows();
  /// Fills the target from the source's columns (after Prepare).
  void TransformColumns();

  /// The number of bins kept, computed by Prepare.
  uint32_t GetKeptBinCount() const { return m_keptBins; }

private:
  /// Stores the bins of the last transform in target pattern \p index.
  void StoreBins(int64_t index);

  CLesson *m_source;
  CLesson *m_target;
  bool m_complex;
  bool m_columns;
  uint32_t m_firstBin;
  uint32_t m_maxBins;
  uint32_t m_keptBins = 0;
};

/// The lesson editor's FFT of the current lesson's rows: under the editor
/// lock, appends a new last lesson (its zero-based index goes to \p index)
/// and fills it with a CLessonFFT in rows mode; the current lesson stays
/// current. On success the new lesson's first pattern is selected and the
/// window refreshed and retitled.
/// \returns false, with the lesson list as it was, when the input count field
/// is below 2, the current lesson has no pattern or the transform cannot be
/// prepared (or fails with an exception, which is passed on).
bool CreateFftLessonFromRows(CLessonEditor &editor, bool complex, int &index, uint32_t firstBin,
                             uint32_t maxBins);
/// As CreateFftLessonFromRows, in columns mode; it needs an input count field
/// of at least 1 and at least 2 patterns in the current lesson.
bool CreateFftLessonFromColumns(CLessonEditor &editor, bool complex, int &index, uint32_t firstBin,
                                uint32_t maxBins);

/// The refusal of the FFT command (\p columns mode) for the editor's current
/// lesson, or nothing when the command can go on to its dialog.
std::optional<std::string> CheckFftSource(const CLessonEditor &editor, bool columns);
/// The caption of the FFT command's failure messages.
std::string GetFftFailureCaption(bool complex);
/// The highest end index the FFT limit dialog offers: the signal length / 2.
uint32_t GetFftMaxIndex(const CLessonEditor &editor, bool columns);
/// The FFT limit dialog's check on OK: the message that keeps it open, or
/// nothing when \p start and \p end (both at most \p maxIndex) fit.
std::optional<std::string> ValidateFftLimits(uint32_t start, uint32_t end, uint32_t maxIndex);
/// The FFT command after its dialog: creates the FFT lesson for bins
/// \p start .. \p end and reports the outcome in a message box.
/// \returns whether the lesson was created.
bool RunFftCommand(CLessonEditor &editor, bool columns, bool complex, uint32_t start, uint32_t end);
