//===- LessonCSV.cpp - A lesson as a sectioned CSV file -------------------===//

#include "lessons/LessonCSV.h"

#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"

#include "platform/UiService.h"

#include <memory>
#include <mutex>

namespace {

// The captions tell the user which stage failed: encoding covers the fill steps of an export,
// writing its file step, reading the file step of an import, and extracting the lesson steps that
// follow. A data conversion error comes from the file step but is shown under the extracting
// caption.
constexpr char kEncodingCaption[] = "Error on encoding file";
constexpr char kWritingCaption[] = "Error on writing file";
constexpr char kReadingCaption[] = "Error on reading file";
constexpr char kExtractingCaption[] = "Error on extracting file contents";

SRawCsvMessage Error(const char *text, const char *caption) {
  return {text, caption, MB_OK | MB_ICONERROR};
}

// The warning icon says nothing about whether the lesson changed. Under the command's rules a
// result shown as a warning still refuses the import.
SRawCsvMessage Warning(const char *text, const char *caption) {
  return {text, caption, MB_OK | MB_ICONWARNING};
}

} // namespace

//===----------------------------------------------------------------------===//
// Whole exchanges
//===----------------------------------------------------------------------===//

int64_t CLessonExportFile::ValuesPerLine(const CLesson &lesson, int64_t maxColumns) {
  // With 3 inputs and 2 outputs, a limit of 4 stays 4, while 0 or -1 becomes 5, so each pattern
  // fills one line. A lesson without columns gives 0.
  if (maxColumns >= 1)
    return maxColumns;
  return int64_t(lesson.GetInputCount() + lesson.GetOutputCount());
}

SLessonCsvResult CLessonExportFile::Export(CLesson *lesson, const std::string &path,
                                           int64_t maxColumns) {
  SLessonCsvResult result;
  CLessonExportFile file;
  file.SetFilePath(path);
  file.SetLesson(lesson);
  file.SetMaxColumns(maxColumns);
  // Path, lesson and column limit are set before Reset, both here and in Import (whose Read also
  // resets), so Reset has to leave them alone.
  file.Reset();
  file.DefineExportSections();
  // Returning here keeps Write from being reached, so a null lesson creates no file.
  if (!lesson) {
    result.lessonResult = LCR_NOT_INITIALISED;
    return result;
  }
  using Step = int (CLessonExportFile::*)();
  // The steps look up their sections by name, so the order in the file comes from
  // DefineExportSections and not from this table. A new section needs an entry in both places.
  static constexpr Step kSteps[] = {
      &CLessonExportFile::WriteInfoHeader,      &CLessonExportFile::WriteLessonName,
      &CLessonExportFile::WriteLessonComment,   &CLessonExportFile::WriteInputNames,
      &CLessonExportFile::WriteOutputNames,     &CLessonExportFile::WritePatternFormatInfo,
      &CLessonExportFile::WritePatterns,        &CLessonExportFile::WritePatternNames,
      &CLessonExportFile::WritePatternComments,
  };
  // The steps only fill sections in memory. The first one that fails ends the export before the
  // target file is touched.
  for (Step step : kSteps) {
    result.lessonResult = (file.*step)();
    if (result.lessonResult != LCR_OK)
      return result;
  }
  result.fileResult = file.Write();
  // The reason is stored in the result because the file object ends with this function.
  result.writeFailure = file.GetWriteFailure();
  return result;
}

SLessonCsvResult CLessonExportFile::Import(CLesson &lesson, const std::string &path, int rules) {
  SLessonCsvResult result;
  // Everything is read into a temporary lesson that starts with the lesson's
  // name, comment and out-data setting and without columns or patterns.
  CLesson work;
  // ReadText leaves its target alone when the file gives no text, so these copies are what keep
  // the old name and comment once the lesson takes over the temporary one.
  work.SetName(lesson.GetName());
  work.SetComment(lesson.GetComment());
  work.SetOutDataDisabled(lesson.IsOutDataDisabled());
  // The name steps append. With both counts at zero, the columns end up being exactly those in the
  // file, and ReadPatterns derives its row length from them.
  work.SetInputCount(0);
  work.SetOutputCount(0);

  CLessonExportFile file;
  file.SetFilePath(path);
  file.SetLesson(&work);
  // Read declares the import sections itself. That is why the FindSection calls below can be
  // dereferenced: a section missing from the file is still declared, and IsInFile tells the
  // difference.
  result.fileResult = file.Read();
  if (result.fileResult != CSV_OK)
    return result;
  // One of the two sections is enough, so a file with outputs only is still a lesson.
  if (!file.FindSection(kInputsSection)->IsInFile() &&
      !file.FindSection(kOutputsSection)->IsInFile()) {
    result.lessonResult = LCR_NO_COLUMNS;
    return result;
  }

  // The header steps' results do not count: a file without names simply
  // gives a lesson without columns.
  file.ReadLessonName();
  file.ReadLessonComment();
  // Both name steps must run before ReadPatterns, which cuts the number stream by the input and
  // output counts they produce.
  file.ReadInputNames();
  file.ReadOutputNames();
  result.lessonResult = file.ReadPatterns();
  if (rules == CIR_SCRIPT) {
    // The comments' result replaces the names' result. With 3 patterns, 5 names and 3 comments,
    // ReadPatternNames gives LCR_MORE_NAMES and sets no name, then ReadPatternComments gives
    // LCR_OK, and the import is accepted without the names.
    if (result.lessonResult != LCR_NO_PATTERN_VALUES && result.lessonResult != LCR_MISMATCH) {
      file.ReadPatternNames();
      result.lessonResult = file.ReadPatternComments();
    }
  } else {
    // Here the first failure is kept and ends the chain. With 3 patterns and 5 names, the result
    // stays LCR_MORE_NAMES, the comments are not read and the import is refused.
    if (result.lessonResult == LCR_OK)
      result.lessonResult = file.ReadPatternNames();
    if (result.lessonResult == LCR_OK)
      result.lessonResult = file.ReadPatternComments();
  }
  // This is the only place in Import that changes the target lesson; each earlier return leaves it
  // untouched.
  if (ImportAccepted(rules, result))
    lesson.TakeRecordOf(work);
  return result;
}

bool CLessonExportFile::ImportAccepted(int rules, const SLessonCsvResult &result) {
  if (result.fileResult != CSV_OK)
    return false;
  // Any rules value other than CIR_SCRIPT gets the strict treatment of the command.
  if (rules != CIR_SCRIPT)
    return result.lessonResult == LCR_OK;
  switch (result.lessonResult) {
  case LCR_OK:
  case LCR_NO_INPUT_NAMES:
  case LCR_NO_OUTPUT_NAMES:
  // A script may import a file with column names but no pattern values. The lesson then takes the
  // columns and ends up with no patterns.
  case LCR_NO_PATTERN_VALUES:
  case LCR_MORE_NAMES:
  case LCR_MORE_COMMENTS:
    return true;
  // Mismatches, files without column sections, uninitialised steps and any code added later are
  // refused unless listed above.
  default:
    return false;
  }
}

std::optional<SRawCsvMessage> CLessonExportFile::GetExportMessage(const SLessonCsvResult &result) {
  // The lesson result is tested first because a failed fill step leaves fileResult at its initial
  // CSV_OK, which would otherwise look like success.
  if (result.lessonResult == LCR_NOT_INITIALISED)
    return Error("Initialization Error!", kEncodingCaption);
  if (result.lessonResult != LCR_OK)
    return Error("Unknown Error!", kEncodingCaption);
  if (result.fileResult == CSV_OK)
    return std::nullopt;
  const char *text = result.fileResult == CSV_WRITE_ERROR ? "File Access Error" : "Unknown Error!";
  return SRawCsvMessage{WithWriteFailure(text, result.fileResult, result.writeFailure),
                        kWritingCaption, MB_OK | MB_ICONERROR};
}

std::optional<SRawCsvMessage> CLessonExportFile::GetImportMessage(const SLessonCsvResult &result) {
  // The file result goes first, the reverse of the export: the lesson steps run only after a
  // successful Read, so lessonResult means nothing before that.
  switch (result.fileResult) {
  case CSV_OK:
    break;
  case CSV_START_NOT_FOUND:
    return Error("Start section not found!", kReadingCaption);
  case CSV_CONVERSION_ERROR:
    return Error("Data convertion error!", kExtractingCaption);
  default:
    return Error("File Access Error", kReadingCaption);
  }
  switch (result.lessonResult) {
  case LCR_OK:
    return std::nullopt;
  case LCR_NO_PATTERN_VALUES:
    return Warning("No datasets defined in file!", kExtractingCaption);
  case LCR_MISMATCH:
    return Error("Mismatch between I/O definition and patterns!", kExtractingCaption);
  case LCR_MORE_NAMES:
    return Warning("More pattern names than patterns found!", kExtractingCaption);
  case LCR_MORE_COMMENTS:
    return Warning("More pattern comments than patterns found!", kExtractingCaption);
  case LCR_NO_COLUMNS:
    return Error("No input or output neuron names defined in file!", kExtractingCaption);
  default:
    return Error("Initialization Error!", kExtractingCaption);
  }
}

//===----------------------------------------------------------------------===//
// Sections
//===----------------------------------------------------------------------===//

void CLessonExportFile::DefineExportSections() {
  // Each section must be declared before its fill step runs, or the step returns
  // LCR_NOT_INITIALISED and Export stops.
  AddSection(kInfoHeaderSection, CSK_TEXT, 0);
  AddSection(kNameSection, CSK_TEXT, 0);
  AddSection(kCommentSection, CSK_TEXT, 0);
  AddSection(kInputsSection, CSK_STRINGS, 0);
  AddSection(kOutputsSection, CSK_STRINGS, 0);
  AddSection(kFormatSection, CSK_STRINGS, 0);
  AddSection(kPatternsSection, CSK_NUMBERS, 0);
  AddSection(kPatternNamesSection, CSK_STRINGS, 0);
  AddSection(kPatternCommentsSection, CSK_STRINGS, 0);
  SetStartSection(kStartSection);
}

void CLessonExportFile::DefineImportSections() {
  AddSection(kNameSection, CSK_TEXT, 0);
  AddSection(kCommentSection, CSK_TEXT, 0);
  AddSection(kInputsSection, CSK_STRINGS, 0);
  AddSection(kOutputsSection, CSK_STRINGS, 0);
  AddSection(kPatternsSection, CSK_NUMBERS, 0);
  AddSection(kPatternNamesSection, CSK_STRINGS, 0);
  AddSection(kPatternCommentsSection, CSK_STRINGS, 0);
  SetStartSection(kStartSection);
}

int CLessonExportFile::Read() {
  // Resetting and declaring on each call means callers need not declare the import sections
  // themselves, and Import relies on that.
  Reset();
  DefineImportSections();
  return CSectionedCSVFile::Read();
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

int CLessonExportFile::WriteText(const char *name, const std::string &text) {
  CCSVFileSection *section = FindSection(name);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  section->AddString(text);
  return LCR_OK;
}

int CLessonExportFile::WriteInfoHeader() { return WriteText(kInfoHeaderSection, kInfoHeaderText); }

int CLessonExportFile::WriteLessonName() {
  // The argument is evaluated before WriteText can test for a missing lesson, so the null check is
  // needed here as well.
  return WriteText(kNameSection, m_lesson ? m_lesson->GetName() : std::string());
}

int CLessonExportFile::WriteLessonComment() {
  return WriteText(kCommentSection, m_lesson ? m_lesson->GetComment() : std::string());
}

int CLessonExportFile::WriteNames(const char *name, bool inputs, bool outputs) {
  CCSVFileSection *section = FindSection(name);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  const CInOutNameSet &names = m_lesson->GetNames();
  // The lock is held over both loops, so the combined format row shows inputs and outputs from the
  // same moment.
  std::lock_guard lock(names.GetLock());
  int64_t rowLength = 0;
  if (inputs) {
    for (const std::string &value : names.GetInputNames()) {
      section->AddString(value);
      ++rowLength;
    }
  }
  if (outputs) {
    for (const std::string &value : names.GetOutputNames()) {
      section->AddString(value);
      ++rowLength;
    }
  }
  // With 3 inputs and 2 outputs the row length is 3 for INPUTS, 2 for OUTPUTS and 5 for PATTERN
  // FORMAT INFO. A limit of 4 values per line would spread that last row over two lines.
  section->SetRowLength(rowLength);
  section->SetValuesPerLine(m_maxColumns);
  return LCR_OK;
}

int CLessonExportFile::WriteInputNames() { return WriteNames(kInputsSection, true, false); }
int CLessonExportFile::WriteOutputNames() { return WriteNames(kOutputsSection, false, true); }
int CLessonExportFile::WritePatternFormatInfo() { return WriteNames(kFormatSection, true, true); }

int CLessonExportFile::WritePatterns() {
  CCSVFileSection *section = FindSection(kPatternsSection);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  const CLesson &lesson = *m_lesson;
  // Counts, size and pattern values are read under one lock so that they agree; a change in
  // between would shift the values against the row length.
  std::lock_guard lock(lesson.GetLock());
  const int64_t inputCount = int64_t(lesson.GetInputCount());
  const int64_t outputCount = int64_t(lesson.GetOutputCount());
  const int64_t size = lesson.GetSize();
  // The values form one flat stream. With 2 inputs and 1 output, pattern 1 occupies positions 3, 4
  // and 5. ReadPatterns depends on this order.
  for (int64_t p = 0; p < size; ++p) {
    const CInOutSet *pattern = lesson.GetPattern(p);
    for (int64_t i = 0; i < inputCount; ++i)
      section->AddDouble(pattern->GetInput(i));
    for (int64_t j = 0; j < outputCount; ++j)
      section->AddDouble(pattern->GetOutput(j));
  }
  section->SetRowLength(inputCount + outputCount);
  section->SetValuesPerLine(m_maxColumns);
  return LCR_OK;
}

int CLessonExportFile::WritePatternNames() {
  CCSVFileSection *section = FindSection(kPatternNamesSection);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  const CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  // Without columns PATTERNS is empty and an import creates no patterns. Names written here would
  // then outnumber them and come back as LCR_MORE_NAMES.
  if (lesson.GetInputCount() + lesson.GetOutputCount() == 0)
    return LCR_OK;
  // An empty name is added too, because the importer matches names to patterns by position alone.
  for (int64_t p = 0; p < lesson.GetSize(); ++p)
    section->AddString(lesson.GetPattern(p)->GetName());
  return LCR_OK;
}

int CLessonExportFile::WritePatternComments() {
  CCSVFileSection *section = FindSection(kPatternCommentsSection);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  const CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  if (lesson.GetInputCount() + lesson.GetOutputCount() == 0)
    return LCR_OK;
  for (int64_t p = 0; p < lesson.GetSize(); ++p)
    section->AddString(lesson.GetPattern(p)->GetComment());
  return LCR_OK;
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

int CLessonExportFile::ReadText(const char *name, std::string &target) {
  CCSVFileSection *section = FindSection(name);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  const auto &strings = section->GetStrings();
  // Only the first string counts. A missing or empty text keeps the caller's value and still gives
  // LCR_OK.
  if (!strings.empty() && !strings.front().empty())
    target = strings.front();
  return LCR_OK;
}

int CLessonExportFile::ReadLessonName() {
  if (!m_lesson)
    return LCR_NOT_INITIALISED;
  // The current name is the starting value, so writing it back is harmless when the section gives
  // no text.
  std::string name = m_lesson->GetName();
  int result = ReadText(kNameSection, name);
  m_lesson->SetName(name);
  return result;
}

int CLessonExportFile::ReadLessonComment() {
  if (!m_lesson)
    return LCR_NOT_INITIALISED;
  std::string comment = m_lesson->GetComment();
  int result = ReadText(kCommentSection, comment);
  m_lesson->SetComment(comment);
  return result;
}

int CLessonExportFile::ReadInputNames() { return ReadNames(kInputsSection, true); }

int CLessonExportFile::ReadOutputNames() { return ReadNames(kOutputsSection, false); }

int CLessonExportFile::ReadNames(const char *name, bool inputs) {
  CCSVFileSection *section = FindSection(name);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  // Import ignores this result, which is how a file with only one kind of column gets through.
  if (section->GetStrings().empty())
    return inputs ? LCR_NO_INPUT_NAMES : LCR_NO_OUTPUT_NAMES;
  CInOutNameSet &names = m_lesson->GetNames();
  for (const std::string &value : section->GetStrings())
    inputs ? names.AddInputName(value) : names.AddOutputName(value);
  return LCR_OK;
}

int CLessonExportFile::ReadPatterns() {
  CCSVFileSection *section = FindSection(kPatternsSection);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  const size_t inputCount = lesson.GetInputCount();
  const size_t rowLength = inputCount + lesson.GetOutputCount();
  // This test must precede the modulo below, since a remainder by zero is undefined. Any numbers
  // in the section are ignored in this case.
  if (rowLength == 0)
    return LCR_OK;
  const std::vector<double> &values = section->GetNumbers();
  if (values.empty())
    return LCR_NO_PATTERN_VALUES;
  // With 2 inputs and 1 output, 7 values leave a remainder of 1 and are refused before any pattern
  // is appended, while 6 values give two patterns.
  if (values.size() % rowLength != 0)
    return LCR_MISMATCH;

  // Here row is the index of a pattern's first value, not a row number. With a row length of 3 it
  // takes 0 and then 3, and the second pattern gets values 3 and 4 as inputs and 5 as output.
  for (size_t row = 0; row < values.size(); row += rowLength) {
    auto pattern = std::make_unique<CInOutSet>();
    for (size_t p = 0; p < rowLength; ++p) {
      if (p < inputCount)
        pattern->AddInput(values[row + p]);
      else
        pattern->AddOutput(values[row + p]);
    }
    if (!lesson.AppendPattern(pattern))
      return LCR_MISMATCH; // cannot happen: the row has the lesson's counts
  }
  return LCR_OK;
}

int CLessonExportFile::ReadPatternTexts(const char *name, bool comments) {
  CCSVFileSection *section = FindSection(name);
  if (!section || !m_lesson)
    return LCR_NOT_INITIALISED;
  CLesson &lesson = *m_lesson;
  std::lock_guard lock(lesson.GetLock());
  const std::vector<std::string> &texts = section->GetStrings();
  // The count is checked before anything is assigned, so surplus texts change no pattern. Fewer
  // texts are fine: 2 names for 3 patterns leave the third with its name.
  if (int64_t(texts.size()) > lesson.GetSize())
    return comments ? LCR_MORE_COMMENTS : LCR_MORE_NAMES;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Unlike the lesson's own name and comment, an empty text is assigned as it stands.
    CInOutSet *pattern = lesson.GetPattern(int64_t(i));
    if (comments)
      pattern->SetComment(texts[i]);
    else
      pattern->SetName(texts[i]);
  }
  return LCR_OK;
}

int CLessonExportFile::ReadPatternNames() { return ReadPatternTexts(kPatternNamesSection, false); }

int CLessonExportFile::ReadPatternComments() {
  return ReadPatternTexts(kPatternCommentsSection, true);
}

//===----------------------------------------------------------------------===//
// Editor commands
//===----------------------------------------------------------------------===//

SLessonCsvResult ExportCurrentLesson(CLessonEditor &editor, const std::string &path,
                                     int64_t maxColumns) {
  // The editor lock is taken before the lesson locks inside the export steps. Code that needs both
  // must keep this order to avoid a deadlock.
  std::lock_guard lock(editor.GetLock());
  // The path is stored before the outcome is known, so it stays the editor's CSV path even when
  // the export fails.
  editor.SetCsvPath(path);
  SLessonCsvResult result;
  {
    CWaitCursor wait;
    // A missing current lesson is allowed here; Export reports it as LCR_NOT_INITIALISED and the
    // message box shows it.
    result = CLessonExportFile::Export(editor.GetCurrentLesson(), path, maxColumns);
    ShowCsvMessage(CLessonExportFile::GetExportMessage(result));
  }
  editor.UpdateView();
  return result;
}

SLessonCsvResult ImportCurrentLesson(CLessonEditor &editor, const std::string &path) {
  std::lock_guard lock(editor.GetLock());
  editor.SetCsvPath(path);
  SLessonCsvResult result;
  {
    CWaitCursor wait;
    // The current lesson is dereferenced, so the editor must have one. No rules are passed, so the
    // command's apply and anything but LCR_OK leaves the lesson unchanged.
    result = CLessonExportFile::Import(*editor.GetCurrentLesson(), path);
    ShowCsvMessage(CLessonExportFile::GetImportMessage(result));
  }
  // This runs after a refused import too, once the message has been shown and the wait cursor's
  // scope has ended.
  editor.FollowImportedLesson();
  return result;
}
