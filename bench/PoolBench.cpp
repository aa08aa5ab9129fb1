//===- PoolBench.cpp - What handing work to the pool costs -----------------===//
//
// Times runs of the think pool whose elements do nothing, one element per
// thread (a run in shares, as the compiled plan hands work over):
//
//   Pool/HandOver: back-to-back runs; the workers watch for the next run,
//                  as they do between the passes of a think run;
//   Pool/WakeUp:   every run after 2 ms without one; the workers have gone
//                  to sleep and must be woken.
//
// Both record their time per run for the table (Bench.cpp), which prints
// them beside the work a pass hands over.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchResults.h"

#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/ObListThreadSafeRead.h"
#include "core/ObjectProcessor.h"
#include "platform/WorkerThread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

/// An element of no work.
class CIdleElement : public CObject {};

/// A processor whose every element is empty work.
class CIdleProcessor : public IObjectProcessor {
public:
  int64_t ProcessObject(CObject *, CGraphObjList *, int64_t) override { return 0; }
};

/// One element per thread of the pool, started for the run.
struct SIdlePool {
  explicit SIdlePool(int threads) {
    for (int i = 0; i < threads; ++i) {
      elements.push_back(std::make_unique<CIdleElement>());
      list.AddTail(elements.back().get());
    }
    list.UpdateSnapshot();
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&processor);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityHighest);
  }
  ~SIdlePool() {
    GetThinkLayerPool().StopWorkers();
    GetThinkLayerPool().SetProcessor(nullptr);
  }
  int64_t Run(int threads) {
    return GetThinkLayerPool().ProcessInShares(&list, nullptr, 0, threads);
  }
  CIdleProcessor processor;
  std::vector<std::unique_ptr<CIdleElement>> elements;
  CObListThreadSafeRead list;
};

void HandOver(benchmark::State &state) {
  const int threads = int(state.range(0));
  SIdlePool pool(threads);
  pool.Run(threads); // the workers are up
  int64_t result = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    result += pool.Run(threads);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(result);
  RecordBenchResult("handover/" + std::to_string(threads), seconds / double(state.iterations()));
}

void WakeUp(benchmark::State &state) {
  const int threads = int(state.range(0));
  SIdlePool pool(threads);
  pool.Run(threads);
  int64_t result = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    result += pool.Run(threads);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  benchmark::DoNotOptimize(result);
  RecordBenchResult("wakeup/" + std::to_string(threads), seconds / double(state.iterations()));
}

} // namespace

void RegisterPoolBenchmarks() {
  const int all = int(DetectProcessorCount());
  for (auto [name, fn] :
       {std::pair{"Pool/HandOver", &HandOver}, std::pair{"Pool/WakeUp", &WakeUp}}) {
    auto *b = benchmark::RegisterBenchmark(name, fn);
    for (int t : {2, 4, 8})
      if (t <= all)
        b->Arg(t);
    if (all != 2 && all != 4 && all != 8)
      b->Arg(all);
    b->ArgName("threads")->UseRealTime();
    if (fn == &WakeUp)
      b->Iterations(200);
  }
}
