//===- LibraryCallSweep.cpp - The library's call sequences, fixed seed ----===//
//
// Runs the library's call-sequence fuzz target (LibraryCallFuzzer.cpp) in an
// ordinary build, as a test: COUNT inputs of random bytes from the seed
// SEED, each a sequence of calls on a new application object. The same
// arguments give the same inputs on every machine; `make fuzz` explores
// further under libFuzzer.
//
//   dll_call_sweep [COUNT [SEED]]    (default 150 inputs, seed 115)
//
//===----------------------------------------------------------------------===//

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 150;
  const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 115;
  std::mt19937_64 random(seed);
  std::vector<uint8_t> input;
  for (long i = 0; i < count; ++i) {
    // Inputs of 16 to 1039 bytes: a few calls up to the target's limit.
    input.resize(16 + random() % 1024);
    for (uint8_t &byte : input)
      byte = uint8_t(random());
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%ld call sequences of seed %lu ran\n", count, seed);
  return 0;
}
