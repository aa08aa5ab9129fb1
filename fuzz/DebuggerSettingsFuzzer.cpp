//===- DebuggerSettingsFuzzer.cpp - Fuzz target: the debugger's settings --===//
//
// Feeds the input as the script debugger's settings file. Reading must end
// in a result or a clean failure; what was read must store again and read
// back the same.
//
//===----------------------------------------------------------------------===//

#include "debugger/shell/DebuggerSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  SDebuggerSettings settings;
  LoadDebuggerSettings(input.Fill(data, size), settings);

  CMemFile memory;
  {
    CArchive ar(&memory, CArchive::store);
    WriteDebuggerSettings(ar, settings);
    ar.Close();
  }
  memory.SeekToBegin();
  SDebuggerSettings again;
  CArchive ar(&memory, CArchive::load);
  ReadDebuggerSettings(ar, again);
  settings.version = kDebuggerSettingsVersion;
  if (!(again == settings))
    std::abort();
  return 0;
}
