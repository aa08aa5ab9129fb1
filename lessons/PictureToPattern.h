//===- PictureToPattern.h - Pictures into pattern inputs ---------*- C++ -*-===//
//
// CPicReader reads a picture file into the inputs of one pattern of a
// lesson: the picture is optionally resampled (nearest pixel) to a chosen
// number of columns and rows, and the grey level of every pixel, row by row
// from the top left, becomes one input value, scaled linearly between a
// value for black (dark) and a value for white (bright). The picture is
// decoded completely before any input changes, so a picture that cannot be
// read leaves the pattern as it was.
//
// The free functions give the steps on their own: the resampling map, the
// grey-to-input mapping, the values a picture gives, and a call with the
// values of the "Read gray scale pixels from image file" dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CLesson;

/// 1/255 in double precision, the factor of a grey level.
inline constexpr double kGrayLevelFactor = 0.00392156862745098;

/// The input value of grey level \p gray (0..255) for the range \p dark
/// (black) .. \p bright (white): (gray * 1/255) * (bright - dark) + dark,
/// multiplied in this order.
inline double GrayToInputValue(uint8_t gray, double dark, double bright) {
  return (gray * kGrayLevelFactor) * (bright - dark) + dark;
}

/// The source column of column \p x of a picture of width \p width
/// resampled to \p newWidth columns (nearest pixel): the integer part of
/// x * width / newWidth. \p newWidth is above 0 and \p x below it.
uint32_t ResampleSourceColumn(uint64_t x, uint64_t newWidth, uint32_t width);

/// The source row (counted from the top) of row \p row (counted from the
/// top) of a picture of height \p height resampled to \p newHeight rows.
/// Resampling counts rows from the bottom of the picture: destination row
/// y from the bottom takes source row (the integer part of
/// y * height / newHeight) from the bottom. \p newHeight is above 0 and
/// \p row below it.
uint32_t ResampleSourceRow(uint64_t row, uint64_t newHeight, uint32_t height);

/// The input values that \p picture gives when resampled to \p columns x
/// \p rows (its own size when they equal it): pixel k (row by row from the
/// top left) gives value k, GrayToInputValue of its grey level. At most
/// \p count values are returned (fewer when the resampled picture has fewer
/// pixels). \p picture is valid, \p columns and \p rows above 0.
std::vector<double> PictureToInputValues(const CPicture &picture, uint32_t columns, uint32_t rows,
                                         size_t count, double dark, double bright);

/// Where a read put a picture's pixels.
struct SPictureRead {
  uint32_t columns = 0;  ///< the width read (after resampling)
  uint32_t rows = 0;     ///< the height read (after resampling)
  size_t firstInput = 0; ///< the input index of the first pixel
  size_t inputCount = 0; ///< the lesson's inputs
  size_t written = 0;    ///< the pixels read into inputs, from the first on

  /// The pixels of the picture as read.
  uint64_t GetPixels() const { return uint64_t(columns) * rows; }
};

/// Reads a picture file into the inputs of a lesson's pattern. One reader
/// serves one call on one thread; it takes no lock of its own (each input is
/// written under its pattern's lock).
class CPicReader {
public:
  /// A reader with no file, resampling to 40 x 40 and an empty picture.
  CPicReader();
  virtual ~CPicReader();
  CPicReader(const CPicReader &) = delete;
  CPicReader &operator=(const CPicReader &) = delete;

  /// The picture file to read.
  void SetFilePath(const std::string &path) { m_filePath = path; }
  const std::string &GetFilePath() const { return m_filePath; }
  /// The resampling width; 0 keeps the picture's own width.
  void SetColumns(int32_t columns) { m_columns = columns; }
  int32_t GetColumns() const { return m_columns; }
  /// The resampling height; 0 keeps the picture's own height.
  void SetRows(int32_t rows) { m_rows = rows; }
  int32_t GetRows() const { return m_rows; }

  /// Reads the file (its format chosen by its extension) into the inputs of
  /// pattern \p patternIndex of \p lesson from input \p inputStartIndex on:
  /// pixel k goes to input inputStartIndex + k, the values mapped onto
  /// \p dark .. \p bright (GrayToInputValue). Inputs before the start and
  /// after the last pixel keep their values; pixels beyond the lesson's
  /// input count are ignored.
  /// \returns true when the picture was read into the pattern (also when it
  /// loaded as not valid: nothing is written then). False, changing nothing,
  /// when the path has no extension or one that is not a picture format,
  /// \p lesson is null or has no inputs, the start index or the pattern
  /// index is negative or out of range, a resampling size is negative, or the
  /// file cannot be read or decoded; GetLastError then says why.
  virtual bool ReadToPattern(CLesson *lesson, int32_t patternIndex, int32_t inputStartIndex,
                             double dark, double bright);

  /// Why the last ReadToPattern failed ("" after a success), a sentence
  /// without its full stop.
  const std::string &GetLastError() const { return m_lastError; }
  /// Where the last successful ReadToPattern put the pixels (nothing written
  /// after a failure or for a picture loaded as not valid).
  const SPictureRead &GetLastRead() const { return m_lastRead; }

private:
  /// Records \p message as the reason and returns false.
  bool Fail(const std::string &message);

  std::string m_filePath;
  int32_t m_columns = 40;
  int32_t m_rows = 40;
  std::unique_ptr<CPicture> m_picture;
  std::string m_lastError;
  SPictureRead m_lastRead;
};

/// The values of the dialog "Read gray scale pixels from image file", with
/// its presets.
struct SReadImageFileValues {
  uint32_t rows = 0;             ///< "Row count:", 0 = the picture's own height
  uint32_t columns = 0;          ///< "Column count:", 0 = the picture's own width
  double dark = 0.0;             ///< "Dark = "
  double bright = 1.0;           ///< "Bright = "
  uint32_t firstInputNumber = 1; ///< "Input number to start reading into:", from 1
};

/// Reads the picture file \p path into pattern \p patternIndex of \p lesson
/// with the dialog's \p values: the first input number n is input index
/// n - 1. \returns as CPicReader::ReadToPattern; also false, changing
/// nothing, when the first input number is 0 or a value does not fit the
/// reader's 32-bit signed fields. \p error, when given, receives the reason
/// of a failure ("" on success), \p read where the pixels went.
bool ReadImageFileToPattern(CLesson *lesson, int64_t patternIndex, const std::string &path,
                            const SReadImageFileValues &values, std::string *error = nullptr,
                            SPictureRead *read = nullptr);
