//===- LessonFFT.cpp - Frequency spectra of lesson inputs -----------------===//

#include "lessons/LessonFFT.h"

#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"

#include "platform/UiService.h"

#include <kissfft.hh>

#include <cmath>
#include <mutex>

// Turns the signals held in one lesson into scaled spectra in another and runs this as an editor
// command. Control goes from RunFftCommand through CreateFftLesson, which appends the target
// lesson, to CLessonFFT. Prepare must succeed first, because it shapes the target and sets the
// number of kept bins; then a transform loop copies each signal into one work buffer, calls
// Transform and lets StoreBins write the result. The loops share the plan and output bins held in
// CFFT, which are built by the first Transform and reused while the same buffer and length stay
// bound.
KV_IMPLEMENT_DYNAMIC(CFFT, CObject)

//===----------------------------------------------------------------------===//
// CFFT
//===----------------------------------------------------------------------===//

/// kissfft's real transform of n samples runs as a complex transform of n/2
/// points and returns bins 0 .. n/2 - 1 packed, the last bin n/2 in the
/// imaginary part of bin 0.
struct CFFT::SPlan {
  // Passing false selects the forward transform. The buffer has half entries, not half + 1, and
  // Transform takes its value of half from that size.
  explicit SPlan(size_t half) : fft(half, false), packed(half) {}
  kissfft<double> fft;
  std::vector<std::complex<double>> packed;
};

CFFT::CFFT() = default;

// Defaulted here and not in the header, because unique_ptr can delete an SPlan only where the type
// is complete.
CFFT::~CFFT() = default;

// Zeroing the bin count keeps GetBinCount in step with the emptied output, which GetBin indexes
// without a check.
void CFFT::FreePlan() {
  m_plan.reset();
  m_output.clear();
  m_output.shrink_to_fit();
  m_binCount = 0;
}

void CFFT::SetInput(const double *input, int32_t n) {
  // Binding the same pointer and count again keeps the plan, and new values written into the same
  // buffer need no new binding. The transform loops rely on both.
  if (m_plan && (n != m_sampleCount || input != m_input))
    FreePlan();
  m_input = input;
  m_sampleCount = n;
}

bool CFFT::CreatePlan() {
  if (m_sampleCount < 2 || m_sampleCount % 2 != 0)
    return false;
  FreePlan();
  const size_t half = size_t(m_sampleCount) / 2;
  m_binCount = uint32_t(half + 1);
  m_output.assign(half + 1, {});
  // Assigned last: if an allocation throws, m_plan is still null and the next Transform builds
  // everything again.
  m_plan = std::make_unique<SPlan>(half);
  return true;
}

bool CFFT::Transform() {
  if (!m_input || (!m_plan && !CreatePlan()))
    return false;
  const size_t half = m_plan->packed.size();
  m_plan->fft.transform_real(m_input, m_plan->packed.data());
  // Unpacks the two purely real bins that share entry 0. For the samples 3, 1 half is 1 and entry
  // 0 is (4, 2), so bin 0 becomes 4, bin 1 becomes 2, and the loop below does not run.
  m_output[0] = {m_plan->packed[0].real(), 0.0};
  m_output[half] = {m_plan->packed[0].imag(), 0.0};
  for (size_t k = 1; k < half; ++k)
    m_output[k] = m_plan->packed[k];
  return true;
}

//===----------------------------------------------------------------------===//
// CLessonFFT
//===----------------------------------------------------------------------===//

CLessonFFT::CLessonFFT(CLesson *source, CLesson *target, bool complex, bool columns,
                       uint32_t firstBin, uint32_t maxBins)
    : m_source(source), m_target(target), m_complex(complex), m_columns(columns),
      m_firstBin(firstBin), m_maxBins(maxBins) {}

bool CLessonFFT::Prepare() {
  if (!m_source || !m_target || m_source == m_target)
    return false;
  CLesson &source = *m_source;
  CLesson &target = *m_target;
  int64_t count = 0;
  int64_t length = 0;
  size_t outputs = 0;
  {
    // This lock ends with the block, before the target's lock is taken, so the two are not held
    // together here.
    std::lock_guard lock(source.GetLock());
    const int64_t patterns = source.GetSize();
    const int64_t inputs = int64_t(source.GetInputCount());
    count = m_columns ? inputs : patterns;
    length = m_columns ? patterns : inputs;
    outputs = m_columns ? 0 : source.GetOutputCount();
  }
  // The transform takes at most 2^31 - 1 samples.
  if (count == 0 || length <= 1 || length > INT32_MAX)
    return false;
  const int64_t half = length / 2;
  if (int64_t(m_firstBin) >= half + 1)
    return false;
  // Counts the bins from the first kept one to half, both included. A length of 8 or 9 gives half
  // 4; with first bin 2 that leaves 3 bins (2, 3, 4), and a limit of 2 cuts them to 2. After the
  // check above, only a limit of 0 can make the count 0.
  int64_t bins = half - int64_t(m_firstBin) + 1;
  if (int64_t(m_maxBins) < bins)
    bins = m_maxBins;
  if (bins == 0)
    return false;
  m_keptBins = uint32_t(bins);

  std::lock_guard lock(target.GetLock());
  target.Clear();
  target.SetInputCount(0);
  target.SetOutputCount(0);
  target.SetInputCount(size_t(m_complex ? 2 * bins : bins));
  target.SetOutputCount(outputs);
  target.SetSize(count);
  CInOutNameSet &names = target.GetNames();
  for (int64_t j = 0; j < bins; ++j) {
    // Names carry the bin number in the spectrum, while columns count from 0. With first bin 2 in
    // complex mode, columns 0 to 3 are f2_R, f2_I, f3_R, f3_I.
    const std::string stem = "f" + Int64ToString(int64_t(m_firstBin) + j);
    if (m_complex) {
      names.SetInputName(2 * j, stem + "_R");
      names.SetInputName(2 * j + 1, stem + "_I");
    } else {
      names.SetInputName(j, stem);
    }
  }
  for (size_t i = 0; i < outputs; ++i)
    names.SetOutputName(int64_t(i), source.GetNames().GetOutputName(int64_t(i)));
  return true;
}

void CLessonFFT::StoreBins(int64_t index) {
  CInOutSet *pattern = m_target->GetPattern(index);
  if (!pattern)
    return;
  // Divides by the bin count, not the sample count: eight samples of 1 give bin 0 the sum 8,
  // stored as 8 / 5 = 1.6.
  const double scale = double(GetBinCount());
  for (uint32_t j = 0; j < m_keptBins; ++j) {
    const uint32_t k = m_firstBin + j;
    if (k >= GetBinCount())
      break;
    const std::complex<double> bin = GetBin(k);
    if (m_complex) {
      pattern->SetInput(2 * int64_t(j), bin.real() / scale);
      pattern->SetInput(2 * int64_t(j) + 1, bin.imag() / scale);
    } else {
      pattern->SetInput(int64_t(j), std::abs(bin) / scale);
    }
  }
}

void CLessonFFT::TransformRows() {
  const CLesson &source = *m_source;
  const int64_t patterns = source.GetSize();
  const int64_t inputs = int64_t(source.GetInputCount());
  const int64_t outputs = int64_t(source.GetOutputCount());
  std::vector<double> work(size_t(inputs), 0.0);
  // Clearing the lowest bit makes the count even, as CreatePlan demands: 9 inputs bind 8 samples,
  // though the buffer holds all 9. Only the pointer is kept, so the buffer may be filled later but
  // must not be reallocated.
  SetInput(work.data(), int32_t(inputs & ~int64_t(1)));
  for (int64_t p = 0; p < patterns; ++p) {
    const CInOutSet *row = source.GetPattern(p);
    // A missing row ends the run here, whereas TransformColumns reads it as 0.0 and goes on.
    if (!row)
      break;
    for (int64_t i = 0; i < inputs; ++i)
      work[size_t(i)] = row->GetInput(i);
    if (!Transform())
      return;
    StoreBins(p);
    CInOutSet *target = m_target->GetPattern(p);
    for (int64_t o = 0; target && o < outputs; ++o)
      target->SetOutput(o, row->GetOutput(o));
  }
}

// Gathers each column into the buffer, since the transform needs its samples side by side. Source
// column c becomes target pattern c.
void CLessonFFT::TransformColumns() {
  const CLesson &source = *m_source;
  const int64_t patterns = source.GetSize();
  const int64_t inputs = int64_t(source.GetInputCount());
  std::vector<double> work(size_t(patterns), 0.0);
  SetInput(work.data(), int32_t(patterns & ~int64_t(1)));
  for (int64_t c = 0; c < inputs; ++c) {
    for (int64_t p = 0; p < patterns; ++p) {
      const CInOutSet *row = source.GetPattern(p);
      work[size_t(p)] = row ? row->GetInput(c) : 0.0;
    }
    if (!Transform())
      return;
    StoreBins(c);
  }
}

//===----------------------------------------------------------------------===//
// Lesson editor operations and command
//===----------------------------------------------------------------------===//

namespace {

bool CreateFftLesson(CLessonEditor &editor, bool columns, bool complex, int &index,
                     uint32_t firstBin, uint32_t maxBins) {
  CWaitCursor wait;
  std::lock_guard lock(editor.GetLock());
  CLesson *current = editor.GetCurrentLesson();
  const int64_t patterns = current->GetSize();
  const int inputField = editor.GetInputCountField();
  // A signal needs two samples, so the minimum of 2 applies to patterns in columns mode and to
  // inputs in rows mode. Prepare checks again with the lesson's own counts.
  if (columns ? inputField < 1 || patterns < 2 : inputField < 2 || patterns < 1)
    return false;

  const int oldCount = editor.GetLessonCount();
  // Zero-based, while GetLesson counts from 1: with 3 lessons before, index is 3 and the new
  // lesson is number 4. It is set before the outcome is known, so it counts only when the result
  // is true.
  index = oldCount;
  editor.SetLessonCount(oldCount + 1, !current->IsOutDataDisabled());
  CLesson *target = editor.GetLesson(oldCount + 1);
  bool done = false;
  try {
    CLessonFFT fft(current, target, complex, columns, firstBin, maxBins);
    if (target && fft.Prepare()) {
      if (columns)
        fft.TransformColumns();
      else
        fft.TransformRows();
      done = true;
    }
  } catch (...) {
    // Takes the appended lesson off again before the exception travels on to the caller.
    editor.SetLessonCount(oldCount, false);
    throw;
  }
  if (!done) {
    editor.SetLessonCount(oldCount, false);
    return false;
  }
  target->SetCurrentPattern(0);
  editor.UpdateView();
  editor.UpdateTitle();
  return true;
}

} // namespace

bool CreateFftLessonFromRows(CLessonEditor &editor, bool complex, int &index, uint32_t firstBin,
                             uint32_t maxBins) {
  return CreateFftLesson(editor, false, complex, index, firstBin, maxBins);
}

bool CreateFftLessonFromColumns(CLessonEditor &editor, bool complex, int &index, uint32_t firstBin,
                                uint32_t maxBins) {
  return CreateFftLesson(editor, true, complex, index, firstBin, maxBins);
}

std::optional<std::string> CheckFftSource(const CLessonEditor &editor, bool columns) {
  // Held for this check only, so CreateFftLesson tests the same limits again under its own lock.
  std::lock_guard lock(editor.GetLock());
  const int64_t patterns = editor.GetCurrentLesson()->GetSize();
  const int inputs = editor.GetInputCountField();
  if (columns) {
    if (patterns < 2)
      return "The current lesson has less than 2 patterns!";
    if (inputs < 1)
      return "The current lesson does not have any inputs!";
    return std::nullopt;
  }
  if (patterns < 1)
    return "The current lesson has no patterns!";
  if (inputs < 2)
    return "The current lesson has less than 2 input columns!";
  return std::nullopt;
}

std::string GetFftFailureCaption(bool complex) {
  return complex ? "Unable to create complex FFT" : "Unable to create absolute value FFT";
}

uint32_t GetFftMaxIndex(const CLessonEditor &editor, bool columns) {
  std::lock_guard lock(editor.GetLock());
  const int64_t length =
      columns ? editor.GetCurrentLesson()->GetSize() : int64_t(editor.GetInputCountField());
  // Bins run from 0 to length / 2, so 9 samples give 4 as the highest index. The cap keeps the
  // cast to 32 bits from wrapping.
  return uint32_t(std::min<int64_t>(length / 2, UINT32_MAX));
}

std::optional<std::string> ValidateFftLimits(uint32_t start, uint32_t end, uint32_t maxIndex) {
  // With this test and the next passed, start is within range too. Equal indices are accepted and
  // select one bin.
  if (end > maxIndex)
    return "End index out of range!";
  if (end < start)
    return "End index can not be smaller than start index!";
  return std::nullopt;
}

bool RunFftCommand(CLessonEditor &editor, bool columns, bool complex, uint32_t start,
                   uint32_t end) {
  int index = 0;
  // Both ends are included, so 2 to 4 asks for 3 bins. The unsigned subtraction needs end >=
  // start, which ValidateFftLimits checks.
  const uint32_t maxBins = end - start + 1;
  const bool done = columns ? CreateFftLessonFromColumns(editor, complex, index, start, maxBins)
                            : CreateFftLessonFromRows(editor, complex, index, start, maxBins);
  if (!done) {
    GetUiService().MessageBox("Unknown error during FFT creation!", GetFftFailureCaption(complex),
                              MB_OK | MB_ICONERROR);
    return false;
  }
  const std::string prefix = complex
                                 ? "Complex FFT successfully created in new lesson number "
                                 : "Absolute value FFT successfully created in new lesson number ";
  GetUiService().MessageBox(prefix + Int64ToString(int64_t(index) + 1) + ".", "", MB_OK);
  return true;
}
