//===- PictureFuzzer.cpp - Fuzz target: one picture format ---------------===//
//
// Decodes the input as a picture of the format KV_FUZZ_PICTURE_FORMAT (one
// target is built per format) and reads every pixel of a decoded picture.
// A picture that cannot be read must end in a CPictureException; anything
// else that escapes is a fault.
//
// The pixels are read a row at a time (AddressSanitizer checks each row's
// whole extent), the grey level at both ends of each row: reading a large
// picture pixel by pixel under the sanitizers and the coverage counters
// would take longer than decoding it, and the time measured would be the
// target's own.
//
//===----------------------------------------------------------------------===//

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CPicture picture;
  try {
    picture = DecodePicture(data, size, KV_FUZZ_PICTURE_FORMAT);
  } catch (const CPictureException &) {
    return 0;
  }
  if (!picture.IsValid())
    __builtin_trap(); // a decoded picture is always valid
  const uint32_t width = picture.GetWidth();
  std::vector<uint8_t> row(size_t(width) * 3);
  unsigned sum = 0;
  for (uint32_t y = 0; y < picture.GetHeight(); ++y) {
    std::memcpy(row.data(), picture.GetRow(y), row.size());
    sum += row[0] + row[row.size() - 1];
    sum += picture.GetGrayLevel(0, y) + picture.GetGrayLevel(width - 1, y);
  }
  // Keeps the reads from being optimised away.
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
