//===- SectionedCsvFuzzer.cpp - Fuzz target: the sectioned lesson CSV ----===//
//
// Imports the input as a sectioned lesson CSV file into a small lesson and
// stores the lesson afterwards. The import reports problems by its result;
// nothing may escape it.
//
//===----------------------------------------------------------------------===//

#include "fuzz/FuzzSupport.h"
#include "lessons/Lesson.h"
#include "lessons/LessonCSV.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  CLesson lesson;
  lesson.SetInputCount(2);
  lesson.SetOutputCount(1);
  lesson.SetSize(2);
  CLessonExportFile::Import(lesson, input.Fill(data, size));
  StoreToMemory([&lesson](CArchive &ar) { lesson.Serialize(ar); });
  return 0;
}
