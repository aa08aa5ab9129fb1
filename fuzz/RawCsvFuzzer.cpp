//===- RawCsvFuzzer.cpp - Fuzz target: the raw lesson CSV ----------------===//
//
// Imports the input as a raw lesson CSV file for each column set (all
// columns, inputs only, outputs only) into a small lesson and stores the
// lesson afterwards. The import reports problems by its result; nothing may
// escape it.
//
//===----------------------------------------------------------------------===//

#include "fuzz/FuzzSupport.h"
#include "lessons/Lesson.h"
#include "lessons/RawLessonCSV.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  const std::string &path = input.Fill(data, size);
  for (int columnSet : {RCS_ALL, RCS_INPUTS, RCS_OUTPUTS}) {
    CLesson lesson;
    lesson.SetInputCount(2);
    lesson.SetOutputCount(1);
    lesson.SetSize(2);
    CRawLessonExportFile::Import(lesson, path, columnSet);
    StoreToMemory([&lesson](CArchive &ar) { lesson.Serialize(ar); });
  }
  return 0;
}
