//===- ThinkBench.cpp - Think steps per second ----------------------------===//
//
// Measures CNeuronNet::ThinkStep on two nets, in the calling thread and on
// the think pool with 2, 4 and all threads:
//
//   Dense:     a fully connected feed-forward net 784-256-10 (203,264 links),
//              LOGISTIC hidden layer, SOFTMAX output layer.
//   Recurrent: 2000 neurons: 100 inputs, 100 context neurons fed back from
//              the 100 outputs, 5 hidden layers of 340; every hidden and
//              output neuron reads 150 distinct neurons of the layer before
//              (layer 0: 100 inputs and 50 context neurons), every link has
//              a delay of 1 to 5 steps, every hidden neuron a self-loop
//              (272,700 links, 2,700 of them loop-backs).
//
// The pool runs use the default multithreading settings, so every layer
// decides by its own thread counts whether a pass is spread. Counters:
// steps/s (items) and links/s (link reads per second).
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"
#include "bench/BenchResults.h"

#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

void AddLink(CNeuronNet &net, CNeuron *source, CNeuron *target, double weight, int32_t length) {
  auto *link = new CLink;
  link->SetOwnWeight(weight);
  link->SetLength(length);
  if (!source->AddOutputLink(link) || !target->AddInputLink(link)) {
    source->RemoveOutputLink(link);
    delete link;
    return;
  }
  net.AddElement(link, false);
}

/// Gives every input neuron a held activation.
void SetInputs(std::vector<CNeuron *> &inputs, std::mt19937 &random) {
  std::uniform_real_distribution<double> value(0.0, 1.0);
  for (CNeuron *input : inputs) {
    input->m_actSustain = 1.0;
    input->SetActivation(value(random), false);
  }
}

std::unique_ptr<CNeuronNet> BuildDense() {
  auto net = std::make_unique<CNeuronNet>();
  std::mt19937 random(1);
  std::normal_distribution<double> weight(0.0, 0.05);
  std::vector<CNeuron *> inputs, hidden, outputs;
  for (int i = 0; i < 784; ++i)
    inputs.push_back(AddBenchNeuron(*net, NT_INPUT, AF_IDENTICAL, CPoint(20 + i * 30, 100)));
  for (int i = 0; i < 256; ++i)
    hidden.push_back(AddBenchNeuron(*net, NT_HIDDEN, AF_LOGISTIC, CPoint(20 + i * 90, 5000)));
  for (int i = 0; i < 10; ++i)
    outputs.push_back(AddBenchNeuron(*net, NT_OUTPUT, AF_SOFTMAX, CPoint(2000 + i * 900, 10000)));
  for (CNeuron *h : hidden)
    for (CNeuron *i : inputs)
      AddLink(*net, i, h, weight(random), 1);
  for (CNeuron *o : outputs)
    for (CNeuron *h : hidden)
      AddLink(*net, h, o, weight(random), 1);
  SetInputs(inputs, random);
  net->AnalyseStructure(nullptr, false);
  return net;
}

std::unique_ptr<CNeuronNet> BuildRecurrent() {
  auto net = std::make_unique<CNeuronNet>();
  std::mt19937 random(2);
  std::normal_distribution<double> weight(0.0, 0.08);
  std::uniform_int_distribution<int32_t> delay(1, 5);
  auto layerOf = [&](int count, uint8_t type, int y) {
    const uint8_t functions[] = {AF_LOGISTIC, AF_TAN_H, AF_RELU};
    std::vector<CNeuron *> layer;
    for (int i = 0; i < count; ++i)
      layer.push_back(AddBenchNeuron(*net, type,
                                type == NT_INPUT ? uint8_t(AF_IDENTICAL) : functions[i % 3],
                                CPoint(50 + i * 85, y)));
    return layer;
  };
  // Links from \p count distinct neurons of \p from into \p target.
  auto feed = [&](const std::vector<CNeuron *> &from, CNeuron *target, size_t count, double scale) {
    std::vector<CNeuron *> sources;
    std::sample(from.begin(), from.end(), std::back_inserter(sources), count, random);
    for (CNeuron *source : sources)
      AddLink(*net, source, target, weight(random) * scale, delay(random));
  };

  std::vector<CNeuron *> inputs = layerOf(100, NT_INPUT, 100);
  std::vector<CNeuron *> context = layerOf(100, NT_HIDDEN, 1500);
  std::vector<std::vector<CNeuron *>> hidden;
  for (int l = 0; l < 5; ++l)
    hidden.push_back(layerOf(340, NT_HIDDEN, 3000 + l * 4000));
  std::vector<CNeuron *> outputs = layerOf(100, NT_OUTPUT, 25000);

  for (CNeuron *target : hidden[0]) {
    feed(inputs, target, 100, 1.0);
    feed(context, target, 50, 0.5);
  }
  for (size_t l = 1; l < hidden.size(); ++l)
    for (CNeuron *target : hidden[l])
      feed(hidden[l - 1], target, 150, 1.0);
  for (CNeuron *target : outputs)
    feed(hidden.back(), target, 150, 1.0);
  // Loop-backs: the outputs feed the context neurons, every hidden neuron
  // feeds itself.
  for (CNeuron *target : context)
    feed(outputs, target, 10, 0.5);
  for (const auto &layer : hidden)
    for (CNeuron *neuron : layer)
      AddLink(*net, neuron, neuron, 0.1, 1);
  SetInputs(inputs, random);
  net->AnalyseStructure(nullptr, false);
  return net;
}

CNeuronNet &Dense() {
  static std::unique_ptr<CNeuronNet> net = BuildDense();
  return *net;
}

CNeuronNet &Recurrent() {
  static std::unique_ptr<CNeuronNet> net = BuildRecurrent();
  return *net;
}

/// Runs think steps of \p net; state.range(0) threads (1: no pool).
void RunSteps(benchmark::State &state, CNeuronNet &net) {
  const int threads = static_cast<int>(state.range(0));
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  net.UpdateLayerThreadCounts();
  if (threads > 1) {
    pool.SetThreadCount(threads);
    pool.SetProcessor(&net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityHighest);
  }
  for (auto _ : state) {
    bool done = net.ThinkStep(nullptr, false);
    benchmark::DoNotOptimize(done);
  }
  if (threads > 1) {
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["links/s"] = benchmark::Counter(
      double(state.iterations()) * double(net.GetLinks().size()), benchmark::Counter::kIsRate);
}

void ThreadArgs(benchmark::internal::Benchmark *b) {
  int all = int(DetectProcessorCount());
  b->Arg(1)->Arg(2)->Arg(4);
  if (all != 1 && all != 2 && all != 4)
    b->Arg(all);
  b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void BM_ThinkDense784x256x10(benchmark::State &state) { RunSteps(state, Dense()); }
void BM_ThinkRecurrent2000(benchmark::State &state) { RunSteps(state, Recurrent()); }

} // namespace

void RegisterThinkBenchmarks() {
  benchmark::RegisterBenchmark("BM_ThinkDense784x256x10", BM_ThinkDense784x256x10)
      ->Apply(ThreadArgs);
  benchmark::RegisterBenchmark("BM_ThinkRecurrent2000", BM_ThinkRecurrent2000)->Apply(ThreadArgs);
}
