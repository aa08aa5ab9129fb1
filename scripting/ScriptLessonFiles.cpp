//===- ScriptLessonFiles.cpp - A script lesson's files --------------------===//
//
// The file methods of the script type Lesson: the lesson file (Save, Load)
// and the sectioned and raw lesson CSV files (Import.., Export..). None asks
// or shows anything. A lesson file is read into a fresh lesson that this one
// takes over only when it was read completely; the CSV imports do the same
// (CLessonExportFile::Import, CRawLessonExportFile::Import with the script
// service's rules), so that a failure leaves the lesson as it was. Saving
// is the lesson file's safe save.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptLesson.h"

#include "lessons/Lesson.h"
#include "lessons/LessonCSV.h"
#include "lessons/LessonFile.h"
#include "lessons/RawLessonCSV.h"

#include <mutex>

namespace {

/// A script's column limit as a signed 32-bit value: those above 2147483647
/// are below 1 (no limit), as 0 is.
int64_t ColumnLimit(uint32_t maxColumnCount) { return int32_t(maxColumnCount); }

} // namespace

//===----------------------------------------------------------------------===//
// The lesson file
//===----------------------------------------------------------------------===//

bool CScriptLesson::Save(const std::string &fileName) {
  return WriteLessonFile(std::string(fileName), *m_lesson);
}

bool CScriptLesson::Load(const std::string &fileName) {
  CLesson read;
  // An older record that ends after the names keeps this lesson's setting.
  read.SetOutDataDisabled(m_lesson->IsOutDataDisabled());
  if (ReadLessonFileWithoutAsking(std::string(fileName), read, m_lesson->GetPassword()) !=
      ELessonFileResult::ok)
    return false;
  std::lock_guard lock(m_lesson->GetLock());
  m_lesson->TakeRecordOf(read);
  m_lesson->SetEncrypted(read.IsEncrypted());
  m_lesson->SetPassword(read.GetPassword());
  return true;
}

//===----------------------------------------------------------------------===//
// Lesson CSV files
//===----------------------------------------------------------------------===//

bool CScriptLesson::Import(const std::string &fileName) {
  const SLessonCsvResult result =
      CLessonExportFile::Import(*m_lesson, std::string(fileName), CIR_SCRIPT);
  return CLessonExportFile::ImportAccepted(CIR_SCRIPT, result);
}

bool CScriptLesson::ImportRawColumns(const std::string &fileName, int columnSet) {
  const SRawCsvResult result =
      CRawLessonExportFile::Import(*m_lesson, std::string(fileName), columnSet, CIR_SCRIPT);
  return CRawLessonExportFile::ImportSucceeded(columnSet, result, CIR_SCRIPT);
}

bool CScriptLesson::ImportRaw(const std::string &fileName) {
  return ImportRawColumns(fileName, RCS_ALL);
}

bool CScriptLesson::ImportInputsRaw(const std::string &fileName) {
  return ImportRawColumns(fileName, RCS_INPUTS);
}

bool CScriptLesson::ImportOutputsRaw(const std::string &fileName) {
  return ImportRawColumns(fileName, RCS_OUTPUTS);
}

bool CScriptLesson::ExportLimited(const std::string &fileName, uint32_t maxColumnCount) {
  std::lock_guard lock(m_lesson->GetLock());
  const int64_t perLine = CLessonExportFile::ValuesPerLine(*m_lesson, ColumnLimit(maxColumnCount));
  return CLessonExportFile::Export(m_lesson.get(), std::string(fileName), perLine).Succeeded();
}

bool CScriptLesson::ExportRawColumns(const std::string &fileName, uint32_t maxColumnCount,
                                     int columnSet) {
  std::lock_guard lock(m_lesson->GetLock());
  const int64_t perLine =
      CRawLessonExportFile::ValuesPerLine(*m_lesson, columnSet, ColumnLimit(maxColumnCount));
  const SRawCsvResult result =
      CRawLessonExportFile::Export(*m_lesson, std::string(fileName), columnSet, perLine, false);
  return result.lessonResult == RLR_OK && result.fileResult == CSV_OK;
}

bool CScriptLesson::ExportRawLimited(const std::string &fileName, uint32_t maxColumnCount) {
  return ExportRawColumns(fileName, maxColumnCount, RCS_ALL);
}

bool CScriptLesson::ExportInputsRawLimited(const std::string &fileName, uint32_t maxColumnCount) {
  return ExportRawColumns(fileName, maxColumnCount, RCS_INPUTS);
}

bool CScriptLesson::ExportOutputsRawLimited(const std::string &fileName,
                                            uint32_t maxColumnCount) {
  return ExportRawColumns(fileName, maxColumnCount, RCS_OUTPUTS);
}
