//===- PictureFuzzer.cpp - Fuzz target: one picture format ---------------===//
//
// Decodes the input as a picture of the format KV_FUZZ_PICTURE_FORMAT (one
// target is built per format) and reads every pixel of a decoded picture.
// A picture that cannot be read must end in a CPictureException; anything
// else that escapes is a fault.
//
//===----------------------------------------------------------------------===//

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CPicture picture;
  try {
    picture = DecodePicture(data, size, KV_FUZZ_PICTURE_FORMAT);
  } catch (const CPictureException &) {
    return 0;
  }
  if (!picture.IsValid())
    __builtin_trap(); // a decoded picture is always valid
  unsigned sum = 0;
  for (uint32_t y = 0; y < picture.GetHeight(); ++y)
    for (uint32_t x = 0; x < picture.GetWidth(); ++x)
      sum += picture.GetGrayLevel(x, y);
  // Keeps the reads from being optimised away.
  volatile unsigned sink = sum;
  (void)sink;
  return 0;
}
