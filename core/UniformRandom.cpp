//===- UniformRandom.cpp - The process-wide uniform random source ---------===//

#include "core/UniformRandom.h"

#include <atomic>

namespace {

// Parameters of the two components (multiplier, Schrage quotient, modulus).
constexpr int32_t kMultiplier1 = 40014;
constexpr int32_t kQuotient1 = 53668;
constexpr int32_t kModulus1 = 2147483563;
constexpr int32_t kMultiplier2 = 40692;
constexpr int32_t kQuotient2 = 52774;
constexpr int32_t kModulus2 = 2147483399;

// The difference of the two words is wrapped into 1 .. kWrap by adding kWrap.
constexpr int32_t kWrap = 2147483562;
// Scale of the result: this double literal, not 1 / kModulus1.
constexpr double kScale = 4.656613e-10;

constexpr uint64_t Pack(int32_t first, int32_t second) {
  return uint64_t(uint32_t(first)) | (uint64_t(uint32_t(second)) << 32);
}

constexpr SUniformRandomSeeds Unpack(uint64_t packed) {
  return {int32_t(uint32_t(packed)), int32_t(uint32_t(packed >> 32))};
}

// Both words are 1 when the program loads (constant-initialised).
std::atomic<uint64_t> g_seeds{Pack(1, 1)};
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// One component step, seed := multiplier * seed mod modulus, by Schrage's
// decomposition: the product and the subtrahend are taken modulo 2^32 (which
// is exact for seeds inside the modulus, the true result lying in
// -modulus .. modulus), then a negative result is lifted by the modulus.
constexpr int32_t Step(int32_t seed, int32_t multiplier, int32_t quotient,
                       int32_t modulus) {
  uint32_t product = uint32_t(multiplier) * uint32_t(seed);
  uint32_t subtrahend = uint32_t(seed / quotient) * uint32_t(modulus);
  int32_t result = int32_t(product - subtrahend);
  if (result < 0)
    result += modulus;
  return result;
}

// Advances both words by one draw and returns the draw's value.
constexpr double Advance(SUniformRandomSeeds &seeds) {
  seeds.first = Step(seeds.first, kMultiplier1, kQuotient1, kModulus1);
  seeds.second = Step(seeds.second, kMultiplier2, kQuotient2, kModulus2);
  int32_t z = seeds.first - seeds.second;
  if (z < 1)
    z += kWrap;
  return double(z) * kScale;
}

// Draws \p count (1 or 2) consecutive values into \p out in one atomic update.
void Draw(double *out, int count) {
  uint64_t expected = g_seeds.load(std::memory_order_relaxed);
  for (;;) {
    SUniformRandomSeeds seeds = Unpack(expected);
    for (int i = 0; i < count; ++i)
      out[i] = Advance(seeds);
    if (g_seeds.compare_exchange_weak(expected, Pack(seeds.first, seeds.second),
                                      std::memory_order_relaxed))
      return;
  }
}

constexpr int32_t Reduce(int32_t seed, int32_t modulus) {
  if (seed >= 0 && seed < modulus)
    return seed;
  int64_t rest = int64_t(seed) % modulus;
  return int32_t(rest < 0 ? rest + modulus : rest);
}

} // namespace

double UniformRandom() {
  double value;
  Draw(&value, 1);
  return value;
}

void UniformRandomPair(double &first, double &second) {
  double values[2];
  Draw(values, 2);
  first = values[0];
  second = values[1];
}

void SetUniformRandomSeeds(int32_t first, int32_t second) {
  g_seeds.store(Pack(Reduce(first, kModulus1), Reduce(second, kModulus2)),
                std::memory_order_relaxed);
}

SUniformRandomSeeds GetUniformRandomSeeds() {
  return Unpack(g_seeds.load(std::memory_order_relaxed));
}

void SeedUniformRandomAtStartup(int64_t secondsSince1970) {
  SetUniformRandomSeeds(int32_t(uint32_t(uint64_t(secondsSince1970))), 3487234);
}
