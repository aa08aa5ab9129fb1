//===- RunsNet.h - The dense net of the memory figures ----------*- C++ -*-===//
//
// The net whose resident size the memory figures follow through many runs:
// inputs x hidden + hidden x 10 outputs links (as many inputs as hidden
// neurons), random weights, and a lesson of 20 patterns bound to it by name.
// The core's figure (kv_bench --memory-runs) and the program's
// (kv_app_memory) build the same one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "bench/BenchNet.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

inline constexpr int kRunsNetOutputs = 10;
inline constexpr int kRunsNetPatterns = 20;

/// Fills \p lesson with \p patterns random patterns for the neurons
/// \p inputs and \p outputs of \p net, bound to the net by name.
inline void FillRunsLesson(CNeuronNet &net, const std::vector<CNeuron *> &inputs,
                           const std::vector<CNeuron *> &outputs, int patterns,
                           std::mt19937 &random, CLesson &lesson) {
  lesson.SetInputCount(inputs.size());
  lesson.SetOutputCount(outputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    lesson.GetNames().SetInputName(int64_t(i), inputs[i]->m_name);
  for (size_t i = 0; i < outputs.size(); ++i)
    lesson.GetNames().SetOutputName(int64_t(i), outputs[i]->m_name);
  lesson.SetSize(patterns);
  std::uniform_real_distribution<double> value(0.0, 1.0);
  for (int p = 0; p < patterns; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    for (size_t i = 0; i < inputs.size(); ++i)
      pattern->SetInput(int64_t(i), value(random));
    for (size_t o = 0; o < outputs.size(); ++o)
      pattern->SetOutput(int64_t(o), o == size_t(p) % outputs.size() ? 0.9 : 0.1);
  }
  uint32_t flags = 0;
  lesson.SyncWithNet(&net, flags, nullptr, LSM_BY_NAME, LSS_ALL);
}

/// Builds into \p net a dense net of \p inputs inputs, \p hidden hidden
/// neurons and \p outputs outputs, every neuron linked to every neuron of the
/// next layer with a random weight, analysed, and fills \p lesson with
/// \p patterns random patterns, bound to the net by name.
inline void BuildLayeredRunsNet(CNeuronNet &net, size_t inputs, size_t hidden, size_t outputs,
                                int patterns, CLesson &lesson) {
  std::mt19937 random(5);
  std::normal_distribution<double> weight(0.0, 0.05);
  std::vector<CNeuron *> inputLayer, hiddenLayer, outputLayer;
  for (size_t i = 0; i < inputs; ++i)
    inputLayer.push_back(AddBenchNeuron(net, NT_INPUT, AF_IDENTICAL,
                                        CPoint(int(10 + i * 29 % 29000), int(100 + i / 1000 * 60))));
  for (size_t i = 0; i < hidden; ++i)
    hiddenLayer.push_back(AddBenchNeuron(
        net, NT_HIDDEN, AF_LOGISTIC, CPoint(int(10 + i * 29 % 29000), int(5000 + i / 1000 * 60))));
  for (size_t i = 0; i < outputs; ++i)
    outputLayer.push_back(
        AddBenchNeuron(net, NT_OUTPUT, AF_LOGISTIC, CPoint(int(100 + i * 29000 / outputs), 10000)));
  auto link = [&](CNeuron *source, CNeuron *target) {
    auto *l = new CLink;
    l->SetOwnWeight(weight(random));
    source->AddOutputLink(l);
    target->AddInputLink(l);
    net.AddElement(l, false);
  };
  for (CNeuron *h : hiddenLayer)
    for (CNeuron *i : inputLayer)
      link(i, h);
  for (CNeuron *o : outputLayer)
    for (CNeuron *h : hiddenLayer)
      link(h, o);
  net.AnalyseStructure(nullptr, false);

  FillRunsLesson(net, inputLayer, outputLayer, patterns, random, lesson);
}

/// Builds the dense net of about \p links links into \p net, analysed, and
/// fills \p lesson with its patterns, bound to the net by name.
inline void BuildRunsNet(CNeuronNet &net, size_t links, CLesson &lesson) {
  const size_t side = size_t(std::sqrt(double(links) + 25.0) - 5.0);
  BuildLayeredRunsNet(net, side, side, kRunsNetOutputs, kRunsNetPatterns, lesson);
}
