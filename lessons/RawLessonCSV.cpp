//===- RawLessonCSV.cpp - A lesson as a plain CSV table -------------------===//

#include "lessons/RawLessonCSV.h"

#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"

#include "platform/UiService.h"

#include <mutex>
#include <optional>

namespace {

// Moves a lesson to and from a plain table by way of two sections in memory, one of names and one
// of numbers. Export fills both from the lesson and has the base class write them; Import has the
// base class fill them from the file, then stores them in a working copy that the lesson takes
// over on success. Header steps run before pattern steps, because a one-sided header step sets the
// column count that cuts the numbers into records. The editor functions at the end add the editor
// lock, a wait cursor and the message box.
constexpr char kEncodingCaption[] = "Error on encoding file";
constexpr char kWritingCaption[] = "Error on writing file";
constexpr char kReadingCaption[] = "Error on reading file";
constexpr char kExtractingCaption[] = "Error on extracting file contents";

// Export and Import test the set first, because the code behind them maps unknown values to known
// sets: 7 would count as all columns in ColumnCount and as outputs in Import's switch.
bool IsValidColumnSet(int columnSet) {
  return columnSet == RCS_ALL || columnSet == RCS_INPUTS || columnSet == RCS_OUTPUTS;
}

/// The number of header names of \p columnSet for \p lesson.
size_t ColumnCount(const CLesson &lesson, int columnSet, bool withCurrentOutputs) {
  size_t inputs = lesson.GetInputCount();
  // A target and a current value take one column each, so 2 inputs and 3 outputs make 2 + 3 * 2 =
  // 8 columns with current outputs and 5 without.
  size_t outputs = lesson.GetOutputCount() * (withCurrentOutputs ? 2 : 1);
  switch (columnSet) {
  case RCS_INPUTS:
    return inputs;
  case RCS_OUTPUTS:
    return outputs;
  default:
    return inputs + outputs;
  }
}

SRawCsvMessage Error(const char *text, const char *caption) {
  return {text, caption, MB_OK | MB_ICONERROR};
}

} // namespace

void ShowCsvMessage(const std::optional<SRawCsvMessage> &message) {
  if (message)
    GetUiService().MessageBox(message->text, message->caption, message->type);
}

// Raw mode makes the base class fill the sections by row length instead of by marker lines, and
// write neither title nor markers.
CRawLessonExportFile::CRawLessonExportFile() { SetRawMode(true); }

//===----------------------------------------------------------------------===//
// Whole exchanges
//===----------------------------------------------------------------------===//

int64_t CRawLessonExportFile::ValuesPerLine(const CLesson &lesson, int columnSet,
                                            int64_t maxColumns) {
  // A limit above the column count is returned as it is; WriteSection then falls back to whole
  // rows.
  if (maxColumns >= 1)
    return maxColumns;
  const size_t inputs = columnSet == RCS_OUTPUTS ? 0 : lesson.GetInputCount();
  const size_t outputs = columnSet == RCS_INPUTS ? 0 : lesson.GetOutputCount();
  return int64_t(inputs + outputs);
}

SRawCsvResult CRawLessonExportFile::Export(CLesson &lesson, const std::string &path,
                                           int columnSet, int64_t maxColumns,
                                           bool withCurrentOutputs) {
  SRawCsvResult result;
  if (!IsValidColumnSet(columnSet)) {
    result.lessonResult = RLR_NOT_INITIALISED;
    return result;
  }
  CRawLessonExportFile file;
  file.SetFilePath(path);
  file.SetLesson(&lesson);
  file.SetMaxColumns(maxColumns);
  file.SetColumnSet(columnSet);
  file.SetWithCurrentOutputs(withCurrentOutputs);
  // Reset keeps the path and the raw mode. The sections have to be declared before the fill steps,
  // which look them up by name and replace the row lengths of 0 given here.
  file.Reset();
  file.AddSection(kFormatSection, CSK_STRINGS, 0);
  file.AddSection(kPatternsSection, CSK_NUMBERS, 0);

  bool inputs = columnSet != RCS_OUTPUTS;
  bool outputs = columnSet != RCS_INPUTS;
  result.lessonResult = file.WriteHeaderOf(inputs, outputs);
  if (result.lessonResult == RLR_OK)
    result.lessonResult = file.WritePatternsOf(inputs, outputs);
  // Write opens the file with modeCreate, which empties an existing one, so it waits until both
  // sections are filled.
  if (result.lessonResult == RLR_OK) {
    result.fileResult = file.Write();
    result.writeFailure = file.GetWriteFailure();
  }
  return result;
}

SRawCsvResult CRawLessonExportFile::Import(CLesson &lesson, const std::string &path,
                                           int columnSet, int rules) {
  SRawCsvResult result;
  if (!IsValidColumnSet(columnSet)) {
    result.lessonResult = RLR_NOT_INITIALISED;
    return result;
  }
  // The file is read into a copy; the lesson takes it only after success.
  CLesson work;
  // ReadPatterns appends behind the patterns present, so for all columns the copy starts from
  // CopyHeader. A one-sided import writes into existing patterns and must keep their other side,
  // hence the Clone.
  if (columnSet == RCS_ALL)
    work.CopyHeader(lesson);
  else
    work.Clone(lesson);

  CRawLessonExportFile file;
  file.SetFilePath(path);
  file.SetLesson(&work);
  file.SetColumnSet(columnSet);
  // Read takes the expected header length from the copy's column counts, so the copy has to be set
  // up before this call.
  result.fileResult = file.Read();
  if (result.fileResult != CSV_OK)
    return result;

  int header = RLR_OK;
  int patterns = RLR_OK;
  // The pattern step runs even when the header step failed; it changes just the copy, and its
  // result is then ignored.
  switch (columnSet) {
  case RCS_ALL:
    header = file.ReadHeader();
    patterns = file.ReadPatterns();
    break;
  case RCS_INPUTS:
    header = file.ReadInputHeader();
    patterns = file.ReadInputPatterns();
    break;
  default:
    header = file.ReadOutputHeader();
    patterns = file.ReadOutputPatterns();
    break;
  }
  // The header's failure wins: a file with 6 names and no numbers, read for a lesson of 5 columns,
  // gives RLR_MISMATCH and not RLR_NO_NUMBERS.
  result.lessonResult = header != RLR_OK ? header : patterns;
  if (ImportSucceeded(columnSet, result, rules))
    lesson.TakeRecordOf(work);
  return result;
}

bool CRawLessonExportFile::ImportSucceeded(int columnSet, const SRawCsvResult &result,
                                           int rules) {
  if (result.fileResult != CSV_OK)
    return false;
  if (result.lessonResult == RLR_OK)
    return true;
  // The header step has already put the names into the copy, so under the script rules a file with
  // nothing but a header row still renames the columns.
  if (rules == CIR_SCRIPT && result.lessonResult == RLR_NO_NUMBERS)
    return true;
  bool partial = columnSet == RCS_INPUTS || columnSet == RCS_OUTPUTS;
  return partial && (result.lessonResult == RLR_OUTPUTS_ZEROED ||
                     result.lessonResult == RLR_INPUTS_ZEROED);
}

std::optional<SRawCsvMessage>
CRawLessonExportFile::GetExportMessage(const SRawCsvResult &result) {
  // Tested before fileResult, because after a failed fill step Write was not reached and
  // fileResult still says CSV_OK.
  if (result.lessonResult != RLR_OK)
    return Error("Initialization Error!", kEncodingCaption);
  if (result.fileResult == CSV_OK)
    return std::nullopt;
  // A file that cannot be created gets the second text as well; the reason added by
  // WithWriteFailure then tells the user what happened.
  const char *text = result.fileResult == CSV_WRITE_ERROR ? "File Access Error" : "Unknown Error!";
  return SRawCsvMessage{WithWriteFailure(text, result.fileResult, result.writeFailure),
                        kWritingCaption, MB_OK | MB_ICONERROR};
}

std::optional<SRawCsvMessage>
CRawLessonExportFile::GetImportMessage(int columnSet, const SRawCsvResult &result) {
  // The file result comes first here, the reverse of the export: the lesson steps follow Read, so
  // lessonResult is still RLR_OK when Read failed.
  if (result.fileResult == CSV_CONVERSION_ERROR)
    return Error("Data convertion error!", kExtractingCaption);
  if (result.fileResult != CSV_OK)
    return Error("File Access Error", kReadingCaption);

  switch (result.lessonResult) {
  case RLR_OK:
    return std::nullopt;
  case RLR_NO_NAMES:
    return Error("No input or output neuron names defined in file!", kExtractingCaption);
  case RLR_NO_NUMBERS:
    return SRawCsvMessage{"No datasets defined in file!", kExtractingCaption,
                          MB_OK | MB_ICONWARNING};
  case RLR_MISMATCH:
    return Error("Mismatch between I/O definition and patterns!", kExtractingCaption);
  // An inputs import gets this code by adding patterns, an outputs import by leaving patterns
  // over, so the text depends on the side.
  case RLR_OUTPUTS_ZEROED:
    if (columnSet == RCS_INPUTS)
      return SRawCsvMessage{"There were more input patterns in the csv than there are output "
                            "patterns\r\nin the Lesson.Thus, empty output patterns have been "
                            "added to the Lesson.",
                            "", MB_OK};
    if (columnSet == RCS_OUTPUTS)
      return SRawCsvMessage{"There were less output patterns in the csv than there are input "
                            "patterns\r\nin the Lesson.Thus, empty output patterns have been "
                            "added to the Lesson.",
                            "", MB_OK};
    break;
  case RLR_INPUTS_ZEROED:
    if (columnSet == RCS_INPUTS)
      return SRawCsvMessage{"There were less input patterns in the csv than there are output "
                            "patterns\r\nin the Lesson.Thus, empty input patterns have been "
                            "added to the Lesson.",
                            "", MB_OK};
    if (columnSet == RCS_OUTPUTS)
      return SRawCsvMessage{"There were more output patterns in the csv than there are input "
                            "patterns\r\nin the Lesson.Thus, empty input patterns have been "
                            "added to the Lesson.",
                            "", MB_OK};
    break;
  default:
    break;
  }
  // Reached by RLR_NOT_INITIALISED, by unknown codes and by a zeroed code that comes with RCS_ALL.
  return Error("Initialization Error!", kExtractingCaption);
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

int CRawLessonExportFile::WriteHeader() { return WriteHeaderOf(true, true); }
int CRawLessonExportFile::WritePatterns() { return WritePatternsOf(true, true); }
int CRawLessonExportFile::WriteInputHeader() { return WriteHeaderOf(true, false); }
int CRawLessonExportFile::WriteInputPatterns() { return WritePatternsOf(true, false); }
int CRawLessonExportFile::WriteOutputHeader() { return WriteHeaderOf(false, true); }
int CRawLessonExportFile::WriteOutputPatterns() { return WritePatternsOf(false, true); }

int CRawLessonExportFile::WriteHeaderOf(bool inputs, bool outputs) {
  CCSVFileSection *section = FindSection(kFormatSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  const CInOutNameSet &names = m_lesson->GetNames();
  // This lock belongs to the name set, not to the lesson. It is held over both lists, so the row
  // length counted here fits the names copied.
  std::lock_guard lock(names.GetLock());
  int64_t rowLength = 0;
  if (inputs) {
    for (const std::string &name : names.GetInputNames()) {
      section->AddString(name);
      ++rowLength;
    }
  }
  if (outputs) {
    for (const std::string &name : names.GetOutputNames()) {
      // The pairs follow the order in which WritePatternsOf adds the values, target first;
      // otherwise the names would stand over the wrong columns.
      if (m_withCurrentOutputs) {
        section->AddString(name + kTargetSuffix);
        section->AddString(name + kCurrentSuffix);
        rowLength += 2;
      } else {
        section->AddString(name);
        ++rowLength;
      }
    }
  }
  section->SetRowLength(rowLength);
  section->SetValuesPerLine(m_maxColumns);
  return RLR_OK;
}

int CRawLessonExportFile::WritePatternsOf(bool inputs, bool outputs) {
  CCSVFileSection *section = FindSection(kPatternsSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  const int64_t inputCount = inputs ? int64_t(lesson.GetInputCount()) : 0;
  const int64_t outputCount = outputs ? int64_t(lesson.GetOutputCount()) : 0;
  const bool currentValid = lesson.AreCurrentOutputsValid();
  const int64_t size = lesson.GetSize();
  for (int64_t p = 0; p < size; ++p) {
    const CInOutSet *pattern = lesson.GetPattern(p);
    for (int64_t i = 0; i < inputCount; ++i)
      section->AddDouble(pattern->GetInput(i));
    // Without valid current outputs the second column of each pair is still written, as 0.0,
    // because the header has two names per output.
    const CInOutSet *current =
        m_withCurrentOutputs && currentValid ? lesson.GetCurrentOutputSet(p) : nullptr;
    for (int64_t j = 0; j < outputCount; ++j) {
      section->AddDouble(pattern->GetOutput(j));
      if (m_withCurrentOutputs)
        section->AddDouble(current ? current->GetOutput(j) : 0.0);
    }
  }
  // Has to equal the number of values added per pattern above, or the line breaks would drift away
  // from the patterns.
  section->SetRowLength(inputCount + outputCount * (m_withCurrentOutputs ? 2 : 1));
  section->SetValuesPerLine(m_maxColumns);
  return RLR_OK;
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

int CRawLessonExportFile::Read() {
  Reset();
  size_t headerLength = m_lesson ? ColumnCount(*m_lesson, m_columnSet, false) : 0;
  // Without columns the expected header length is unknown: the header is
  // then the first line.
  AddSection(kFormatSection, CSK_STRINGS, headerLength > 0 ? int64_t(headerLength) : 1);
  // Row length 0 lets this section take all remaining lines. The header section before it ends
  // once it holds the expected number of names, so 5 names spread over lines of 2, 2 and 1 are
  // gathered from three lines.
  AddSection(kPatternsSection, CSK_NUMBERS, 0);
  return CSectionedCSVFile::Read();
}

int CRawLessonExportFile::ReadHeader() {
  CCSVFileSection *section = FindSection(kFormatSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  const auto &names = section->GetStrings();
  const size_t inputCount = m_lesson->GetInputCount();
  const size_t outputCount = m_lesson->GetOutputCount();
  // Because the size is tested first, an empty file gives RLR_MISMATCH for a lesson with columns
  // and RLR_NO_NAMES for one without.
  if (names.size() != inputCount + outputCount)
    return RLR_MISMATCH;
  if (names.empty())
    return RLR_NO_NAMES;
  CInOutNameSet &nameSet = m_lesson->GetNames();
  for (size_t i = 0; i < inputCount; ++i)
    nameSet.SetInputName(int64_t(i), names[i]);
  for (size_t j = 0; j < outputCount; ++j)
    nameSet.SetOutputName(int64_t(j), names[inputCount + j]);
  return RLR_OK;
}

int CRawLessonExportFile::ReadPatterns() {
  CCSVFileSection *section = FindSection(kPatternsSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  const size_t inputCount = lesson.GetInputCount();
  const size_t outputCount = lesson.GetOutputCount();
  const size_t recordLength = inputCount + outputCount;
  // Must return before the remainder and the division below, which would otherwise divide by 0.
  if (recordLength == 0)
    return RLR_OK;
  const auto &numbers = section->GetNumbers();
  if (numbers.empty())
    return RLR_NO_NUMBERS;
  if (numbers.size() % recordLength != 0)
    return RLR_MISMATCH;

  // New patterns go behind those present: with 4 patterns, 5 columns and 15 numbers the size
  // becomes 7, and record 0 lands in pattern 4.
  const int64_t first = lesson.GetSize();
  const size_t records = numbers.size() / recordLength;
  lesson.SetSize(first + int64_t(records));
  for (size_t k = 0; k < records; ++k) {
    CInOutSet *pattern = lesson.GetPattern(first + int64_t(k));
    // With 2 inputs and 3 outputs, output 1 of record 2 is number 2 * 5 + 2 + 1 = 13.
    const double *record = numbers.data() + k * recordLength;
    for (size_t i = 0; i < inputCount; ++i)
      pattern->SetInput(int64_t(i), record[i]);
    for (size_t j = 0; j < outputCount; ++j)
      pattern->SetOutput(int64_t(j), record[inputCount + j]);
  }
  return RLR_OK;
}

int CRawLessonExportFile::ReadInputHeader() { return ReadSideHeader(false); }
int CRawLessonExportFile::ReadInputPatterns() { return ReadSidePatterns(false); }
int CRawLessonExportFile::ReadOutputHeader() { return ReadSideHeader(true); }
int CRawLessonExportFile::ReadOutputPatterns() { return ReadSidePatterns(true); }

// Unlike ReadHeader, this fits the lesson to the file instead of demanding a match: 4 names read
// for a lesson of 3 inputs make it a lesson of 4 inputs.
int CRawLessonExportFile::ReadSideHeader(bool outputs) {
  CCSVFileSection *section = FindSection(kFormatSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  const auto &names = section->GetStrings();
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  // The count changes with every pattern, so counts and patterns agree.
  if (outputs)
    lesson.SetOutputCount(names.size());
  else
    lesson.SetInputCount(names.size());
  // The count is already 0 at this point; Import discards the copy on this result, so the caller's
  // lesson keeps its columns.
  if (names.empty())
    return RLR_NO_NAMES;
  CInOutNameSet &nameSet = lesson.GetNames();
  for (size_t i = 0; i < names.size(); ++i) {
    if (outputs)
      nameSet.SetOutputName(int64_t(i), names[i]);
    else
      nameSet.SetInputName(int64_t(i), names[i]);
  }
  return RLR_OK;
}

int CRawLessonExportFile::ReadSidePatterns(bool outputs) {
  CCSVFileSection *section = FindSection(kPatternsSection);
  if (!section || !m_lesson)
    return RLR_NOT_INITIALISED;
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  const size_t columns = outputs ? lesson.GetOutputCount() : lesson.GetInputCount();
  const size_t otherColumns = outputs ? lesson.GetInputCount() : lesson.GetOutputCount();
  if (columns == 0)
    return RLR_OK;
  const auto &numbers = section->GetNumbers();
  if (numbers.empty())
    return RLR_NO_NUMBERS;
  if (numbers.size() % columns != 0)
    return RLR_MISMATCH;

  const bool outDataEnabled = !lesson.IsOutDataDisabled();
  const int64_t records = int64_t(numbers.size() / columns);
  // Taken before SetSize, so that the zeroing loop at the end compares with the old size and does
  // nothing when patterns were added.
  const int64_t size = lesson.GetSize();
  int result = RLR_OK;
  if (records > size) {
    lesson.SetSize(records);
    if (!outputs && otherColumns > 0 && outDataEnabled)
      result = RLR_OUTPUTS_ZEROED;
    if (outputs && otherColumns > 0)
      result = RLR_INPUTS_ZEROED;
  }
  auto store = [outputs](CInOutSet &pattern, size_t column, double value) {
    if (outputs)
      pattern.SetOutput(int64_t(column), value);
    else
      pattern.SetInput(int64_t(column), value);
  };
  // With 12 numbers in 3 columns and 6 patterns there are 4 records: they fill this side of
  // patterns 0 to 3, and the next loop zeroes this side of patterns 4 and 5. The other side is not
  // touched.
  for (int64_t k = 0; k < records; ++k) {
    CInOutSet &pattern = *lesson.GetPattern(k);
    const double *record = numbers.data() + size_t(k) * columns;
    for (size_t c = 0; c < columns; ++c)
      store(pattern, c, record[c]);
  }
  for (int64_t k = records; k < size; ++k) {
    CInOutSet &pattern = *lesson.GetPattern(k);
    for (size_t c = 0; c < columns; ++c)
      store(pattern, c, 0.0);
    // The zeros fall on the imported side here, so the codes are swapped against those for added
    // patterns.
    if (!outputs)
      result = RLR_INPUTS_ZEROED;
    else if (outDataEnabled)
      result = RLR_OUTPUTS_ZEROED;
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Editor commands
//===----------------------------------------------------------------------===//

SRawCsvResult ExportCurrentLessonRaw(CLessonEditor &editor, const std::string &path,
                                     int64_t maxColumns, int columnSet) {
  std::lock_guard lock(editor.GetLock());
  editor.SetCsvPath(path);
  SRawCsvResult result;
  {
    // The block limits the wait cursor; in this command the message box is still inside it, in the
    // import below it is not.
    CWaitCursor wait;
    result = CRawLessonExportFile::Export(*editor.GetCurrentLesson(), path, columnSet,
                                          maxColumns, false);
    ShowCsvMessage(CRawLessonExportFile::GetExportMessage(result));
  }
  editor.UpdateView();
  return result;
}

SRawCsvResult ImportCurrentLessonRaw(CLessonEditor &editor, const std::string &path,
                                     int columnSet) {
  std::lock_guard lock(editor.GetLock());
  editor.SetCsvPath(path);
  SRawCsvResult result;
  {
    CWaitCursor wait;
    // No rules are passed, so the command rules apply. The ImportSucceeded call below has to use
    // the same ones, or the box would not match what the lesson took.
    result = CRawLessonExportFile::Import(*editor.GetCurrentLesson(), path, columnSet);
  }
  const std::optional<SRawCsvMessage> message =
      CRawLessonExportFile::GetImportMessage(columnSet, result);
  // The notes on a kept import of one side are shown without refreshing.
  const bool kept = message && CRawLessonExportFile::ImportSucceeded(columnSet, result);
  // True just for a one-sided import that zeroed values: full success has no message, and a
  // failure is not kept. The update has to be switched on again after the box.
  if (kept)
    editor.EnableUpdate(false);
  ShowCsvMessage(message);
  if (kept)
    editor.EnableUpdate(true);
  editor.FollowImportedLesson();
  return result;
}
