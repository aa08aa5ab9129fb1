//===- TeacherFileFuzzer.cpp - Fuzz target: the teacher file -------------===//
//
// Loads the input as the user's teacher file (no factory file exists) and
// stores the teachers that were read again. LoadTeacherFile falls back to one
// new teacher for a damaged file; nothing may escape it.
//
//===----------------------------------------------------------------------===//

#include "fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "training/Teacher.h"
#include "training/TeacherManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  ResetReaderState();
  CTeacherManager manager;
  manager.SetTeacherFilePaths(input.Fill(data, size), "/nonexistent/kv_fuzz/Teachers.kvt");
  manager.LoadTeacherFile();
  StoreToMemory([&manager](CArchive &ar) {
    ar << manager.GetSelectedIndex();
    ar.WriteCount(manager.GetTeacherCount());
    for (size_t i = 0; i < manager.GetTeacherCount(); ++i)
      ar.WriteObject(manager.GetTeacher(i));
  });
  return 0;
}
