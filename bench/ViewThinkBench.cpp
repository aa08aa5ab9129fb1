//===- ViewThinkBench.cpp - A think over a lesson that the view follows ---===//
//
// One think run over a lesson of 300 patterns on a net of about 100 k links,
// as the program runs it (a lesson editor present, so pattern by pattern),
// with "Update View during Think" on and off. This thread plays the view: it
// receives the run's messages and answers each view update after drawing the
// whole net into a recording draw context, as the canvas draws it. The row
// with the view on should stay close to the row without it.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchHost.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "platform/RecordingDrawContext.h"
#include "training/TeachRunState.h"
#include "training/ThinkProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInputs = 300;
constexpr int kHidden = 300;
constexpr int kOutputs = 30; // 300 x 300 + 300 x 30 = 99,000 links
constexpr int kPatterns = 300;

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, int index, int row) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_name = std::to_string(type) + "_" + std::to_string(index);
  neuron->m_position = CPoint(100 + (index % 150) * 60, 100 + row * 3000 + (index / 150) * 60);
  net.AddElement(neuron, false);
  return neuron;
}

void Connect(CNeuronNet &net, const std::vector<CNeuron *> &sources,
             const std::vector<CNeuron *> &targets) {
  double weight = 0.001;
  for (CNeuron *target : targets)
    for (CNeuron *source : sources) {
      auto *link = new CLink;
      link->SetOwnWeight(weight = -weight * 1.0001);
      source->AddOutputLink(link);
      target->AddInputLink(link);
      net.AddElement(link, false);
    }
}

/// The net, its lesson and the run's host.
struct SViewThinkSetup {
  CNeuronNet net;
  CLesson lesson;
  std::unique_ptr<CBenchHost> host;

  SViewThinkSetup() {
    std::vector<CNeuron *> inputs, hidden, outputs;
    for (int i = 0; i < kInputs; ++i)
      inputs.push_back(AddNeuron(net, NT_INPUT, i, 0));
    for (int i = 0; i < kHidden; ++i)
      hidden.push_back(AddNeuron(net, NT_HIDDEN, i, 1));
    for (int i = 0; i < kOutputs; ++i)
      outputs.push_back(AddNeuron(net, NT_OUTPUT, i, 2));
    Connect(net, inputs, hidden);
    Connect(net, hidden, outputs);
    net.AnalyseStructure(nullptr, false);
    lesson.SetInputCount(kInputs);
    lesson.SetOutputCount(kOutputs);
    lesson.SetSize(kPatterns);
    for (int p = 0; p < kPatterns; ++p)
      for (int i = 0; i < kInputs; ++i)
        lesson.GetPattern(p)->SetInput(i, double((p * 7 + i * 13) % 100) / 100.0);
    uint32_t flags = 0;
    lesson.SyncWithNet(&net, flags, nullptr, LSM_BY_ORDER, LSS_ALL);
    host = std::make_unique<CBenchHost>(net);
  }
};

void ThinkLessonWithView(benchmark::State &state) {
  const bool viewOn = state.range(0) != 0;
  SViewThinkSetup setup;
  CRecordingDrawContext dc;
  CNetCanvas canvas(setup.net);
  int64_t updates = 0;
  bool done = false;
  CMessageChannel &channel = CMessageChannel::Default();
  channel.Attach([&](SAppMessage &message) {
    if (message.id == WM_APP_THINK_DONE)
      done = true;
    if (message.id != WM_APP_UPDATE_VIEW)
      return;
    ++updates;
    dc.Clear();
    canvas.DrawLinksInFront(dc);
    g_thinkViewAckEvent.Set();
  });
  g_screenUpdateEnabled.store(true);
  g_updateViewDuringThink.store(viewOn);
  g_thinkWaitTime.store(0);
  SetThinkRunParameters(setup.host.get(), false, 0);
  {
    CThinkProcessor processor;
    for (auto _ : state) {
      done = false;
      if (!processor.StartThink(&setup.lesson, false)) {
        state.SkipWithError("the run did not start");
        break;
      }
      channel.PumpUntil([&done] { return done; }, INFINITE);
    }
  }
  SetThinkRunParameters(nullptr, false, 0);
  channel.Detach();
  g_updateViewDuringThink.store(true);
  state.counters["updates/run"] =
      benchmark::Counter(double(updates) / double(state.iterations()));
  state.counters["patterns"] = kPatterns;
}

} // namespace

BENCHMARK(ThinkLessonWithView)
    ->Name("Think/LessonWithView/99k-links/300-patterns")
    ->ArgName("view")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
