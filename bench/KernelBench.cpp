//===- KernelBench.cpp - The block kernels against one core's peak ---------===//
//
// One core's peak floating-point rate, measured with independent chains of
// products and sums in the vectors the fast kernels use (so the machine's
// real clock counts, not the nominal one), in two forms:
//
//   without FMA: a product and a sum per lane, each rounded on its own, as
//                the bit-identical kernels compute;
//   with FMA:    fused multiply-adds (twice the flops per instruction on
//                processors whose only multiply-add units are the FMA units).
//
// and the rates of the block kernels alone on the benchmark net's hidden
// layer (784 sources, a tile of 32 targets, a block of 32 patterns):
//
//   Kernel/BlockTileSums:    the forward sums (core/FastBlockKernels.h);
//   Kernel/BlockRowChanges:  the backward accumulators of RPROP
//                            (core/FastBackwardKernels.h).
//
//===----------------------------------------------------------------------===//

#include "bench/BenchResults.h"

#include "core/FastBackwardKernels.h"
#include "core/FastBlockKernels.h"
#include "core/FastVectorWidth.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

/// Rounds of the peak loops per measurement.
constexpr size_t kPeakRounds = 2000000;

// Each peak loop keeps its accumulators in registers: 8 chains of 256-bit
// vectors, 16 chains of 512-bit ones; the barrier keeps the factors opaque.
#define KV_OPAQUE(...) __asm__ volatile("" : __VA_ARGS__)

// Eight chains, each adding only to its own accumulator, let the processor overlap the additions
// instead of waiting for the previous one. A round does 8 chains x 4 lanes x 2 operations = 64
// flops, the 8 * 8 that MeasureCorePeak passes. The target attribute emits AVX2 code whatever the
// build flags are, so the caller must first make sure the processor has it.
__attribute__((target("avx2"), noinline)) double Peak256(double w, double s, size_t rounds) {
  __m256d w0 = _mm256_set1_pd(w), w1 = _mm256_set1_pd(w + 1.0);
  __m256d s0 = _mm256_set1_pd(s), s1 = _mm256_set1_pd(s + 1.0), s2 = _mm256_set1_pd(s + 2.0),
          s3 = _mm256_set1_pd(s + 3.0);
  __m256d a[8];
  for (int i = 0; i < 8; ++i)
    a[i] = _mm256_set1_pd(double(i));
  for (size_t k = 0; k < rounds; ++k) {
    a[0] = _mm256_add_pd(a[0], _mm256_mul_pd(w0, s0));
    a[1] = _mm256_add_pd(a[1], _mm256_mul_pd(w1, s0));
    a[2] = _mm256_add_pd(a[2], _mm256_mul_pd(w0, s1));
    a[3] = _mm256_add_pd(a[3], _mm256_mul_pd(w1, s1));
    a[4] = _mm256_add_pd(a[4], _mm256_mul_pd(w0, s2));
    a[5] = _mm256_add_pd(a[5], _mm256_mul_pd(w1, s2));
    a[6] = _mm256_add_pd(a[6], _mm256_mul_pd(w0, s3));
    a[7] = _mm256_add_pd(a[7], _mm256_mul_pd(w1, s3));
    // The empty asm claims to change the factors in every round. Without it the products would be
    // constants of the loop, computed once before it, and only the additions would be timed.
    KV_OPAQUE("+x"(w0), "+x"(w1), "+x"(s0), "+x"(s1), "+x"(s2), "+x"(s3));
  }
  // Every chain goes into the result, so the compiler cannot drop one as unused.
  __m256d r = a[0];
  for (int i = 1; i < 8; ++i)
    r = _mm256_add_pd(r, a[i]);
  return _mm256_cvtsd_f64(r);
}

// One fused instruction does the product and the sum with a single rounding, so a round still
// counts 64 flops but needs half the arithmetic instructions. FMA is a processor feature separate
// from AVX2 and has to be checked on its own.
__attribute__((target("avx2,fma"), noinline)) double PeakFma256(double w, double s,
                                                                size_t rounds) {
  __m256d w0 = _mm256_set1_pd(w), w1 = _mm256_set1_pd(w + 1.0);
  __m256d s0 = _mm256_set1_pd(s), s1 = _mm256_set1_pd(s + 1.0), s2 = _mm256_set1_pd(s + 2.0),
          s3 = _mm256_set1_pd(s + 3.0);
  __m256d a[8];
  for (int i = 0; i < 8; ++i)
    a[i] = _mm256_set1_pd(double(i));
  for (size_t k = 0; k < rounds; ++k) {
    a[0] = _mm256_fmadd_pd(w0, s0, a[0]);
    a[1] = _mm256_fmadd_pd(w1, s0, a[1]);
    a[2] = _mm256_fmadd_pd(w0, s1, a[2]);
    a[3] = _mm256_fmadd_pd(w1, s1, a[3]);
    a[4] = _mm256_fmadd_pd(w0, s2, a[4]);
    a[5] = _mm256_fmadd_pd(w1, s2, a[5]);
    a[6] = _mm256_fmadd_pd(w0, s3, a[6]);
    a[7] = _mm256_fmadd_pd(w1, s3, a[7]);
    KV_OPAQUE("+x"(w0), "+x"(w1), "+x"(s0), "+x"(s1), "+x"(s2), "+x"(s3));
  }
  __m256d r = a[0];
  for (int i = 1; i < 8; ++i)
    r = _mm256_add_pd(r, a[i]);
  return _mm256_cvtsd_f64(r);
}

// Four w factors times four s factors give 16 chains; with 8 lanes and 2 operations each, a round
// is 256 flops. The 16 accumulators and 8 factors take 24 of the 32 registers AVX-512 has, which
// leaves room for the products.
__attribute__((target("avx512f"), noinline)) double Peak512(double w, double s, size_t rounds) {
  __m512d w0 = _mm512_set1_pd(w), w1 = _mm512_set1_pd(w + 1.0), w2 = _mm512_set1_pd(w + 2.0),
          w3 = _mm512_set1_pd(w + 3.0);
  __m512d s0 = _mm512_set1_pd(s), s1 = _mm512_set1_pd(s + 1.0), s2 = _mm512_set1_pd(s + 2.0),
          s3 = _mm512_set1_pd(s + 3.0);
  __m512d a[16];
  for (int i = 0; i < 16; ++i)
    a[i] = _mm512_set1_pd(double(i));
  for (size_t k = 0; k < rounds; ++k) {
// Row j updates accumulators 4j to 4j + 3, so KV_ROW(2, s2) adds w0 * s2 to w3 * s2 into a[8] to
// a[11]. As a macro it keeps the indices constant, which lets the array live in registers.
#define KV_ROW(j, sv)                                                                              \
  a[4 * j] = _mm512_add_pd(a[4 * j], _mm512_mul_pd(w0, sv));                                       \
  a[4 * j + 1] = _mm512_add_pd(a[4 * j + 1], _mm512_mul_pd(w1, sv));                               \
  a[4 * j + 2] = _mm512_add_pd(a[4 * j + 2], _mm512_mul_pd(w2, sv));                               \
  a[4 * j + 3] = _mm512_add_pd(a[4 * j + 3], _mm512_mul_pd(w3, sv))
    KV_ROW(0, s0);
    KV_ROW(1, s1);
    KV_ROW(2, s2);
    KV_ROW(3, s3);
#undef KV_ROW
    // The "v" constraint admits all 32 vector registers, where "x" would confine the factors to
    // the first 16.
    KV_OPAQUE("+v"(w0), "+v"(w1), "+v"(w2), "+v"(w3), "+v"(s0), "+v"(s1), "+v"(s2), "+v"(s3));
  }
  __m512d r = a[0];
  for (int i = 1; i < 16; ++i)
    r = _mm512_add_pd(r, a[i]);
  // _mm512_store_pd needs an address aligned to 64 bytes.
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, r);
  return lanes[0] + lanes[7];
}

// The chains and the 256 flops per round are those of Peak512, with each product and sum fused
// into one instruction.
__attribute__((target("avx512f"), noinline)) double PeakFma512(double w, double s,
                                                               size_t rounds) {
  __m512d w0 = _mm512_set1_pd(w), w1 = _mm512_set1_pd(w + 1.0), w2 = _mm512_set1_pd(w + 2.0),
          w3 = _mm512_set1_pd(w + 3.0);
  __m512d s0 = _mm512_set1_pd(s), s1 = _mm512_set1_pd(s + 1.0), s2 = _mm512_set1_pd(s + 2.0),
          s3 = _mm512_set1_pd(s + 3.0);
  __m512d a[16];
  for (int i = 0; i < 16; ++i)
    a[i] = _mm512_set1_pd(double(i));
  for (size_t k = 0; k < rounds; ++k) {
#define KV_ROW(j, sv)                                                                              \
  a[4 * j] = _mm512_fmadd_pd(w0, sv, a[4 * j]);                                                    \
  a[4 * j + 1] = _mm512_fmadd_pd(w1, sv, a[4 * j + 1]);                                            \
  a[4 * j + 2] = _mm512_fmadd_pd(w2, sv, a[4 * j + 2]);                                            \
  a[4 * j + 3] = _mm512_fmadd_pd(w3, sv, a[4 * j + 3])
    KV_ROW(0, s0);
    KV_ROW(1, s1);
    KV_ROW(2, s2);
    KV_ROW(3, s3);
#undef KV_ROW
    KV_OPAQUE("+v"(w0), "+v"(w1), "+v"(w2), "+v"(w3), "+v"(s0), "+v"(s1), "+v"(s2), "+v"(s3));
  }
  __m512d r = a[0];
  for (int i = 1; i < 16; ++i)
    r = _mm512_add_pd(r, a[i]);
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, r);
  return lanes[0] + lanes[7];
}

#undef KV_OPAQUE

/// The best of a few timed runs of \p loop (flops per round \p flops), in
/// GFLOP/s.
template <class Loop> double BestRate(Loop loop, double flops) {
  // The sink collects the loops' results and is handed to DoNotOptimize, so that no timed call can
  // be removed as having no effect.
  double best = 0.0, sink = 0.0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // Factors near 1 keep the accumulators ordinary numbers: the largest product is about 16, so
    // 2,000,000 rounds reach only about 32 million, far from overflow, and no slow denormals
    // arise.
    sink += loop(1.0000001, 0.9999999, kPeakRounds);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The fastest run counts, since interruptions and a clock still speeding up only lower a rate.
    // With 64 flops per round, a run of 2 ms gives 128 million flops / 0.002 s = 64 GFLOP/s.
    best = std::max(best, flops * double(kPeakRounds) / seconds / 1e9);
  }
  benchmark::DoNotOptimize(sink);
  return best;
}

/// Random weights of a tile, values of a block and accumulators.
struct SKernelData {
  // Weights and deltas hold kFastLanes numbers per source, values and factors kPatterns numbers
  // per source, and errors kFastLanes numbers per pattern. The fixed seed gives every run the same
  // data.
  static constexpr size_t kSources = 784, kPatterns = 32;
  std::vector<double> weights, values, errors, factors, deltas;
  SKernelData() {
    std::mt19937 random(11);
    std::normal_distribution<double> normal(0.0, 0.05);
    weights.resize(kSources * kFastLanes);
    values.resize(kSources * kPatterns);
    errors.resize(kPatterns * kFastLanes);
    factors.resize(kSources * kPatterns);
    deltas.assign(kSources * kFastLanes, 0.0);
    for (std::vector<double> *v : {&weights, &values, &errors, &factors})
      for (double &x : *v)
        x = normal(random);
  }
};

void TileSums(benchmark::State &state) {
  SKernelData data;
  std::vector<double> out(SKernelData::kPatterns * kFastLanes);
  // The clock starts after the data is built. It is read here as well as by the library because
  // RecordBenchResult takes a finished rate, not a counter.
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    BlockTileSums(data.weights.data(), data.values.data(), SKernelData::kSources,
                  SKernelData::kPatterns, kFastLanes, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // One product and one sum for each source, lane and pattern: 2 x 784 x 32 x 32 = 1,605,632 flops
  // per iteration with 32 lanes.
  const double flops = 2.0 * double(SKernelData::kSources * kFastLanes * SKernelData::kPatterns);
  RecordBenchResult("kernel/sums", flops * double(state.iterations()) / seconds / 1e9);
  // kIsRate makes the library divide the total by the time it measured itself, so this figure can
  // differ slightly from the recorded one.
  state.counters["GFLOP/s"] = benchmark::Counter(flops * double(state.iterations()) / 1e9,
                                                 benchmark::Counter::kIsRate);
}

void RowChanges(benchmark::State &state) {
  SKernelData data;
  std::vector<SBlockRow> rows(SKernelData::kSources);
  // Row k points at source k's stretch of each array. The rows own nothing, so the vectors in data
  // must not be resized while they are in use.
  for (size_t k = 0; k < rows.size(); ++k)
    rows[k] = {data.weights.data() + k * kFastLanes, data.deltas.data() + k * kFastLanes,
               data.factors.data() + k * SKernelData::kPatterns, nullptr};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The 784 rows go in 49 groups of 16 with none left over. A source count that is not a
    // multiple of 16 would make the last call run past the end of rows.
    for (size_t r = 0; r < rows.size(); r += 16)
      WalkBlockRowChanges(BR_SUBTRACT_GRADIENT, data.errors.data(), SKernelData::kPatterns, 1,
                          kFastLanes, rows.data() + r, 16);
    benchmark::DoNotOptimize(data.deltas.data());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double flops = 2.0 * double(SKernelData::kSources * kFastLanes * SKernelData::kPatterns);
  RecordBenchResult("kernel/changes", flops * double(state.iterations()) / seconds / 1e9);
  state.counters["GFLOP/s"] = benchmark::Counter(flops * double(state.iterations()) / 1e9,
                                                 benchmark::Counter::kIsRate);
}

} // namespace

SCorePeak MeasureCorePeak() {
  // The static is initialised once, on the first call, which therefore takes the time of all the
  // loops; later calls return the stored rates.
  static const SCorePeak peak = [] {
    SCorePeak p;
    p.width = GetFastVectorWidth();
    // The width chosen for the fast kernels also selects the loops, so the peak is measured in the
    // same vectors. For any other width no loop runs and the rates keep their initial values.
    if (p.width == FVW_512) {
      p.plain = BestRate(Peak512, 16 * 16);
      p.fma = BestRate(PeakFma512, 16 * 16);
    } else if (p.width == FVW_256) {
      p.plain = BestRate(Peak256, 8 * 8);
      // A processor with AVX2 but no FMA gets the rate 0.0 instead of running an instruction it
      // lacks.
      p.fma = __builtin_cpu_supports("fma") ? BestRate(PeakFma256, 8 * 8) : 0.0;
    }
    return p;
  }();
  return peak;
}

void RegisterKernelBenchmarks() {
  // MinTime is in seconds: the library raises the iteration count until a run lasts that long,
  // calling the function, and so recording a result, more than once on the way.
  benchmark::RegisterBenchmark("Kernel/BlockTileSums/784x32x32", TileSums)->MinTime(0.5);
  benchmark::RegisterBenchmark("Kernel/BlockRowChanges/784x32x32", RowChanges)->MinTime(0.5);
}
