//===- LibraryBuildBench.cpp - Building a net through the library --------===//
//
// A host program builds its net through the shared library's exports: 4,000
// uniquely named input neurons added one by one (with the first query after
// them, which sees the net analysed), and 1,897 inputs connected to 1,897
// hidden neurons in one _KV_ConnectFromExtra (3.6 M links). Both should take
// time in proportion to what they add.
//
//===----------------------------------------------------------------------===//

#ifdef KV_BENCH_LIBRARY

#include "dll/KelvanorDll.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

/// Adds \p count neurons of the kind \p add adds, named \p prefix and their
/// number (all the same name without numbering), in rows of 100.
void AddNeurons(void (*add)(int, int, const char *), int count, int row, const char *prefix,
                bool numbered) {
  std::string name;
  for (int i = 0; i < count; ++i) {
    name = numbered ? prefix + std::to_string(i) : std::string(prefix);
    add(60 * (i % 100), 60 * (i / 100) + row, name.c_str());
  }
}

void AddNamedInputs(benchmark::State &state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    _KV_ClearNet();
    AddNeurons(_KV_AddInput, count, 0, "in", true);
    if (_KV_GetInputCount() != count) {
      state.SkipWithError("not every input was added");
      break;
    }
  }
  _KV_ClearNet();
  state.counters["neurons"] = double(count);
}

void ConnectFromExtra(benchmark::State &state) {
  const int side = int(state.range(0));
  for (auto _ : state) {
    _KV_ClearNet();
    AddNeurons(_KV_AddInput, side, 0, "i", false);
    AddNeurons(_KV_AddHidden, side, 10000, "h", false);
    _KV_AddOutput(0, 20000, "o");
    _KV_SelectNeuronsByName("i", 0, 1);
    _KV_ExtraSelection();
    _KV_SelectNeuronsByName("h", 0, 1);
    const auto start = std::chrono::steady_clock::now();
    _KV_ConnectFromExtra();
    const bool layered = _KV_GetHiddenLayerCount() == 1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    if (!layered) {
      state.SkipWithError("the hidden neurons did not form one layer");
      break;
    }
  }
  _KV_ClearNet();
  state.counters["links"] = double(side) * double(side);
}

} // namespace

BENCHMARK(AddNamedInputs)
    ->Name("Library/AddNamedInputs")
    ->Arg(1000)
    ->Arg(4000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(ConnectFromExtra)
    ->Name("Library/ConnectFromExtra")
    ->Arg(949)  // 0.9 M links
    ->Arg(1897) // 3.6 M links
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

#endif // KV_BENCH_LIBRARY
