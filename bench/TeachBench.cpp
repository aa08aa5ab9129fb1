//===- TeachBench.cpp - Teach epochs per second ----------------------------===//
//
// One lesson pass (epoch) of the gradient teachers on a fully connected
// 784-256-10 net (IDENTICAL inputs, LOGISTIC hidden and output neurons,
// 203,264 links) over 1000 random patterns (fixed seed), serial:
//
//   Teach/RPROPEpoch:     CRPropTeacher, gradients summed over the pass,
//                         then ApplyBatchChanges;
//   Teach/OnlineBPEpoch:  CBackPropTeacher online (learning rate 0.1),
//                         every pattern changes the weights at once.
//
// Both start from the same weights at every run. Counters: epochs/s (items)
// and patterns/s.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"
#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kInputs = 784;
constexpr int kHidden = 256;
constexpr int kOutputs = 10;
constexpr int kPatterns = 1000;

/// The net and its lesson.
struct STeachNet {
  CNeuronNet net;
  CLesson lesson;
  std::vector<CNeuron *> inputs, outputs;
};

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, uint8_t actFunc, CPoint position) {
  CNeuron *neuron = AddBenchNeuron(net, type, actFunc, position);
  neuron->m_fireThresLow = neuron->m_fireThresHi = -3.0e38; // fire every activation
  return neuron;
}

void AddLink(CNeuronNet &net, CNeuron *source, CNeuron *target, double weight) {
  auto *link = new CLink;
  link->SetOwnWeight(weight);
  if (!source->AddOutputLink(link) || !target->AddInputLink(link)) {
    source->RemoveOutputLink(link);
    delete link;
    return;
  }
  net.AddElement(link, false);
}

std::unique_ptr<STeachNet> BuildTeachNet() {
  auto t = std::make_unique<STeachNet>();
  std::mt19937 random(3);
  std::normal_distribution<double> weight(0.0, 0.05);
  std::vector<CNeuron *> hidden;
  for (int i = 0; i < kInputs; ++i)
    t->inputs.push_back(AddNeuron(t->net, NT_INPUT, AF_IDENTICAL, CPoint(20 + i * 30, 100)));
  for (int i = 0; i < kHidden; ++i)
    hidden.push_back(AddNeuron(t->net, NT_HIDDEN, AF_LOGISTIC, CPoint(20 + i * 90, 5000)));
  for (int i = 0; i < kOutputs; ++i)
    t->outputs.push_back(
        AddNeuron(t->net, NT_OUTPUT, AF_LOGISTIC, CPoint(2000 + i * 900, 10000)));
  for (CNeuron *h : hidden)
    for (CNeuron *i : t->inputs)
      AddLink(t->net, i, h, weight(random));
  for (CNeuron *o : t->outputs)
    for (CNeuron *h : hidden)
      AddLink(t->net, h, o, weight(random));
  t->net.AnalyseStructure(nullptr, false);

  CLesson &lesson = t->lesson;
  lesson.SetInputCount(kInputs);
  lesson.SetOutputCount(kOutputs);
  for (int i = 0; i < kInputs; ++i)
    lesson.GetNames().SetInputName(i, t->inputs[size_t(i)]->m_name);
  for (int i = 0; i < kOutputs; ++i)
    lesson.GetNames().SetOutputName(i, t->outputs[size_t(i)]->m_name);
  lesson.SetSize(kPatterns);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  std::uniform_int_distribution<int> label(0, kOutputs - 1);
  for (int p = 0; p < kPatterns; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    for (int i = 0; i < kInputs; ++i)
      pattern->SetInput(i, value(random));
    const int hot = label(random);
    for (int i = 0; i < kOutputs; ++i)
      pattern->SetOutput(i, i == hot ? 0.9 : 0.1);
  }
  uint32_t flags = 0;
  lesson.SyncWithNet(&t->net, flags, nullptr, LSM_BY_NAME, LSS_ALL);
  return t;
}

/// The weights and thresholds of the net as built, to start every run from.
std::vector<double> Values(const CNeuronNet &net) {
  std::vector<double> values;
  for (CLink *link : net.GetLinks())
    values.push_back(link->GetValue());
  for (CNeuron *n : net.GetNeurons())
    values.push_back(n->GetValue());
  return values;
}

void Restore(CNeuronNet &net, const std::vector<double> &values) {
  size_t k = 0;
  for (CLink *link : net.GetLinks()) {
    link->SetValue(values[k++]);
    link->SetLastWeightDelta(0.0);
    link->SetPrevWeightDelta(0.0);
  }
  for (CNeuron *n : net.GetNeurons()) {
    n->SetValue(values[k++]);
    n->m_lastThresDelta = n->m_prevThresDelta = 0.0;
  }
}

STeachNet &TeachNet() {
  static std::unique_ptr<STeachNet> net = BuildTeachNet();
  return *net;
}

void RunEpochs(benchmark::State &state, CBPTeacher &teacher) {
  STeachNet &t = TeachNet();
  // The links get back what the plan kept before they are written.
  t.net.SetLinkStateDeferral(FD_NONE);
  static const std::vector<double> start = Values(t.net);
  Restore(t.net, start);
  teacher.m_patternSelect = ORDERED;
  teacher.m_net = &t.net;
  teacher.m_lesson = teacher.m_netErrLesson = &t.lesson;
  teacher.m_trainFirst = teacher.m_netErrFirst = 0;
  teacher.m_trainLast = teacher.m_netErrLast = kPatterns - 1;
  teacher.ResetNeuronTemporaries();
  // As in a teach run: what the backward walk reads through the plan is not
  // transported.
  t.net.SetLinkStateDeferral(FD_WALKED);
  int result = 0;
  for (auto _ : state) {
    result = teacher.TeachLesson();
    if (teacher.m_batch)
      teacher.ApplyBatchChanges();
  }
  if (result != 0)
    state.SkipWithError("the teacher failed");
  state.SetItemsProcessed(state.iterations());
  state.counters["patterns/s"] =
      benchmark::Counter(double(state.iterations()) * kPatterns, benchmark::Counter::kIsRate);
}

void BM_TeachRPropEpoch784x256x10(benchmark::State &state) {
  CRPropTeacher teacher;
  RunEpochs(state, teacher);
}

void BM_TeachOnlineBPEpoch784x256x10(benchmark::State &state) {
  CBackPropTeacher teacher;
  teacher.m_batch = false;
  teacher.m_learnRate = 0.1;
  RunEpochs(state, teacher);
}

BENCHMARK(BM_TeachRPropEpoch784x256x10)->Name("Teach/RPROPEpoch/784x256x10/serial")
    ->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TeachOnlineBPEpoch784x256x10)->Name("Teach/OnlineBPEpoch/784x256x10/serial")
    ->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
