//===- UniformRandom.h - The process-wide uniform random source ---*- C++ -*-===//
//
// UniformRandom is the main program's source of uniformly distributed doubles
// in (0, 1): L'Ecuyer's combined multiplicative congruential generator over two
// signed 32-bit state words (the seeds). The firing decisions of neurons, the
// teachers, weight and threshold randomisation, the script function Random and
// GaussRandom (core/Utilities.h) all draw from the same two words.
//
// Both words are 1 when the program loads; start-up sets them once through
// SeedUniformRandomAtStartup.
//
// Thread safety: the two words are packed into one lock-free 64-bit atomic and
// each draw advances them with a compare-and-swap loop, so any thread may draw
// without a lock, no draw is lost or repeated, and a single thread sees exactly
// the generator's sequence. How draws of several threads interleave is not
// defined.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// The two state words of the combined generator.
struct SUniformRandomSeeds {
  int32_t first;  ///< component with multiplier 40014, modulus 2147483563
  int32_t second; ///< component with multiplier 40692, modulus 2147483399
};

/// Draws the next value of the combined generator: a double in the open
/// interval (0, 1). Advances both state words by one step. Never fails.
double UniformRandom();

/// Draws two consecutive values of the combined generator in one atomic step:
/// \p first and \p second are exactly what two calls of UniformRandom would
/// return one after the other, and the state words end where those two calls
/// would leave them. No other thread's draw comes between the two.
void UniformRandomPair(double &first, double &second);

/// Sets both state words. A word outside its valid range 0 .. modulus - 1 is
/// first reduced modulo its modulus (to the non-negative remainder), so that
/// every later step stays exact and every draw stays inside (0, 1).
void SetUniformRandomSeeds(int32_t first, int32_t second);

/// Returns the current state words.
SUniformRandomSeeds GetUniformRandomSeeds();

/// Start-up seeding: the first word becomes the low 32 bits of
/// \p secondsSince1970 (read as a signed 32-bit value), the second 3487234;
/// both as SetUniformRandomSeeds stores them.
void SeedUniformRandomAtStartup(int64_t secondsSince1970);
