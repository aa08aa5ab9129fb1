//===- NetRecordFuzzer.cpp - Fuzz target: the net record -----------------===//
//
// Reads the input as a net file's archive, as the net file reader does, and
// stores a net that was read again. A damaged record must end in a
// CArchiveException; anything else that escapes is a fault.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ResetReaderState();
  CNeuronNet net;
  try {
    CMemFile file(data, size);
    CArchive ar(&file, CArchive::load);
    net.Serialize(ar);
    ar.Close();
  } catch (const CArchiveException &) {
    net.DeleteContents();
    return 0;
  }
  StoreToMemory([&net](CArchive &ar) { net.Serialize(ar); });
  return 0;
}
