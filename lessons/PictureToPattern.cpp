//===- PictureToPattern.cpp - Pictures into pattern inputs ---------------===//

#include "lessons/PictureToPattern.h"

#include "core/Utilities.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>

// Turns a picture file into input values of one lesson pattern. ReadImageFileToPattern
// range-checks the dialog's numbers, makes the input number zero-based and configures a CPicReader
// before starting it. ReadToPattern then validates the request, loads the picture, lets
// PictureToInputValues sample grey levels through the two resampling maps, and writes to the
// pattern last. The reader keeps the error text and the read summary as state, which the caller
// collects afterwards.
uint32_t ResampleSourceColumn(uint64_t x, uint64_t newWidth, uint32_t width) {
  // The 64-bit product of two values below 2^32 cannot overflow, and x below newWidth keeps the
  // result below width.
  return uint32_t(x * width / newWidth);
}

// Counting from the bottom changes which rows survive rounding: for height 3 and newHeight 2, row
// 0 takes source row 1, where counting from the top would take row 0.
uint32_t ResampleSourceRow(uint64_t row, uint64_t newHeight, uint32_t height) {
  const uint64_t fromBottom = newHeight - 1 - row;
  return uint32_t(height - 1 - fromBottom * height / newHeight);
}

std::vector<double> PictureToInputValues(const CPicture &picture, uint32_t columns, uint32_t rows,
                                         size_t count, double dark, double bright) {
  const uint64_t pixels = uint64_t(columns) * rows;
  // Capped by count, so 40 x 40 pixels with 100 inputs free compute only 100 values.
  std::vector<double> values(size_t(std::min<uint64_t>(pixels, count)));
  // The resampled picture is never built: each value reads its source pixel.
  for (size_t k = 0; k < values.size(); ++k) {
    // With 40 columns, k = 85 is row 2, column 5.
    const uint64_t row = k / columns;
    const uint64_t column = k % columns;
    const uint32_t x = ResampleSourceColumn(column, columns, picture.GetWidth());
    const uint32_t y = ResampleSourceRow(row, rows, picture.GetHeight());
    values[k] = GrayToInputValue(picture.GetGrayLevel(x, y), dark, bright);
  }
  return values;
}

//===----------------------------------------------------------------------===//
// CPicReader
//===----------------------------------------------------------------------===//

CPicReader::CPicReader() : m_picture(std::make_unique<CPicture>()) {}

CPicReader::~CPicReader() = default;

bool CPicReader::Fail(const std::string &message) {
  m_lastError = message;
  // front() needs a non-empty string, and toupper needs a value in the unsigned char range.
  if (!m_lastError.empty())
    m_lastError.front() = char(std::toupper(static_cast<unsigned char>(m_lastError.front())));
  return false;
}

bool CPicReader::ReadToPattern(CLesson *lesson, int32_t patternIndex, int32_t inputStartIndex,
                               double dark, double bright) {
  // Both results are reset before the first check, so a failure cannot show the outcome of an
  // earlier read.
  m_lastError.clear();
  m_lastRead = SPictureRead();
  const std::string extension = GetFileExtension(m_filePath);
  if (extension.empty())
    return Fail("The picture file name has no extension");
  const bool resample = m_columns != 0 || m_rows != 0;
  if (m_columns < 0 || m_rows < 0)
    return Fail("The resampling size is out of range");
  if (!lesson)
    return Fail("No lesson is given");
  const size_t inputCount = lesson->GetInputCount();
  if (inputCount == 0)
    return Fail("The lesson has no inputs");
  // The sign is tested before the cast, which would turn a negative index into a huge one. Passing
  // also guarantees at least one input for the count computed below.
  if (inputStartIndex < 0 || size_t(inputStartIndex) >= inputCount)
    return Fail("The first input lies beyond the lesson's inputs");
  if (patternIndex < 0 || patternIndex >= lesson->GetSize())
    return Fail("The pattern does not exist");
  const EPictureFormat format = PictureFormatFromExtension(extension);
  if (format == PF_UNKNOWN)
    return Fail("\"" + extension + "\" is not a picture file extension");

  // The listed exceptions become a message and a false return, with the picture emptied; other
  // exceptions pass on to the caller.
  try {
    *m_picture = LoadPicture(m_filePath, format);
  } catch (const CFileException &e) {
    m_picture->Clear();
    return Fail(e.GetReason());
  } catch (const CException &e) {
    m_picture->Clear();
    return Fail(e.what());
  } catch (const std::bad_alloc &) {
    m_picture->Clear();
    return Fail("Not enough memory to read the picture");
  }
  // This success leaves the summary at zero, so written tells it apart from a real read.
  if (!m_picture->IsValid())
    return true;

  // Each side falls back on its own: 0 columns and 20 rows keep the picture's width but give 20
  // rows.
  const uint32_t height = m_rows != 0 ? uint32_t(m_rows) : m_picture->GetHeight();
  const uint32_t width = m_columns != 0 ? uint32_t(m_columns) : m_picture->GetWidth();
  if (uint64_t(width) * height == 0)
    return Fail("The picture has no pixels");

  // Starting at index 100 of 784 inputs leaves room for 684 values.
  const size_t count = inputCount - size_t(inputStartIndex);
  const std::vector<double> values =
      resample ? PictureToInputValues(*m_picture, width, height, count, dark, bright)
               : PictureToInputValues(*m_picture, m_picture->GetWidth(), m_picture->GetHeight(),
                                      count, dark, bright);
  CInOutSet *pattern = lesson->GetPattern(patternIndex);
  if (!pattern)
    return Fail("The pattern does not exist");
  // SetInput takes the pattern's lock and ignores inputs the pattern lacks.
  for (size_t k = 0; k < values.size(); ++k)
    pattern->SetInput(int64_t(inputStartIndex) + int64_t(k), values[k]);
  // Filled in only after the writes. written can be below columns times rows when the inputs run
  // out.
  m_lastRead.columns = resample ? width : m_picture->GetWidth();
  m_lastRead.rows = resample ? height : m_picture->GetHeight();
  m_lastRead.firstInput = size_t(inputStartIndex);
  m_lastRead.inputCount = inputCount;
  m_lastRead.written = values.size();
  return true;
}

//===----------------------------------------------------------------------===//
// The dialog's values
//===----------------------------------------------------------------------===//

bool ReadImageFileToPattern(CLesson *lesson, int64_t patternIndex, const std::string &path,
                            const SReadImageFileValues &values, std::string *error,
                            SPictureRead *read) {
  constexpr uint32_t kMax = uint32_t(std::numeric_limits<int32_t>::max());
  auto fail = [error](const char *message) {
    if (error)
      *error = message;
    return false;
  };
  // Tested first because 0 - 1 would wrap in unsigned arithmetic below.
  if (values.firstInputNumber == 0)
    return fail("The first input number starts at 1");
  if (values.columns > kMax || values.rows > kMax)
    return fail("The resampling size is out of range");
  if (values.firstInputNumber - 1 > kMax || patternIndex < 0 || patternIndex > int64_t(kMax))
    return fail("The first input or the pattern lies beyond the lesson");

  CPicReader reader;
  reader.SetFilePath(path);
  // A 0 from the dialog replaces the reader's preset of 40 and so turns resampling off for that
  // side.
  reader.SetColumns(int32_t(values.columns));
  reader.SetRows(int32_t(values.rows));
  const bool ok =
      reader.ReadToPattern(lesson, int32_t(patternIndex), int32_t(values.firstInputNumber - 1),
                           values.dark, values.bright);
  // Copied out here because the reader ends with this call; the early returns above leave read
  // untouched.
  if (error)
    *error = reader.GetLastError();
  if (read)
    *read = reader.GetLastRead();
  return ok;
}
