//===- LessonFileFuzzer.cpp - Fuzz target: the lesson file ---------------===//
//
// Reads the input as a lesson file (plain, encrypted with the default
// password, or without a tag) and stores a lesson that was read again. The
// password dialog is cancelled (no window). ReadLessonFile reports damage by
// its result; nothing may escape it.
//
//===----------------------------------------------------------------------===//

#include "fuzz/FuzzSupport.h"
#include "lessons/Lesson.h"
#include "lessons/LessonFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  ResetReaderState();
  CLesson lesson;
  if (ReadLessonFile(input.Fill(data, size), lesson) != ELessonFileResult::ok)
    return 0;
  StoreToMemory([&lesson](CArchive &ar) { lesson.Serialize(ar); });
  return 0;
}
