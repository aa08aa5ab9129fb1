//===- GradientNets.h - Layered nets and lessons for teacher tests -*- C++ -*-===//
//
// CLayeredNet builds a fully connected feed-forward net (input neurons
// IDENTICAL, the others of a chosen activation function) with a lesson bound
// to it by name, and computes the net's squared error E = 1/2 sum (t - a)^2
// over the lesson the way a teacher sees the net: apply the pattern, one
// think step. Every neuron fires its activation whatever its sign, so the
// link values are the activations.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/NeuronNet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "tests/support/NetBuilder.h"
#include "training/Teacher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

/// A layered net with its lesson (see the file comment).
class CLayeredNet {
public:
  /// Builds layers of \p sizes (first the inputs, last the outputs), fully
  /// connected from each layer to the next, with weights and thresholds
  /// uniform in -\p spread..\p spread from \p seed. Hidden and output neurons
  /// use \p actFunc.
  CLayeredNet(const std::vector<int> &sizes, uint8_t actFunc, uint32_t seed,
              double spread = 0.5) {
    CNetBuilder builder(m_net);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-spread, spread);
    for (size_t l = 0; l < sizes.size(); ++l) {
      std::vector<CNeuron *> layer;
      const bool first = l == 0;
      const bool last = l + 1 == sizes.size();
      for (int i = 0; i < sizes[l]; ++i) {
        std::string name = (first ? "in" : last ? "out" : "h" + std::to_string(l) + "_") +
                           std::to_string(i);
        CNeuron *n = builder.Neuron(first ? NT_INPUT : last ? NT_OUTPUT : NT_HIDDEN, name,
                                    CPoint(100 + 200 * i, 100 + 1000 * int(l)));
        n->m_actFunc = first ? uint8_t(AF_IDENTICAL) : actFunc;
        // Fire the activation whatever its sign.
        n->m_fireThresLow = n->m_fireThresHi = -3.0e38;
        if (!first)
          n->m_actThres = value(random);
        layer.push_back(n);
      }
      m_layers.push_back(layer);
    }
    for (size_t l = 0; l + 1 < m_layers.size(); ++l)
      for (CNeuron *target : m_layers[l + 1])
        for (CNeuron *source : m_layers[l])
          builder.Link(source, target, value(random));
    m_net.AnalyseStructure(nullptr, false);

    m_lesson.SetInputCount(size_t(sizes.front()));
    m_lesson.SetOutputCount(size_t(sizes.back()));
    for (size_t i = 0; i < Inputs().size(); ++i)
      m_lesson.GetNames().SetInputName(i, Inputs()[i]->m_name);
    for (size_t i = 0; i < Outputs().size(); ++i)
      m_lesson.GetNames().SetOutputName(i, Outputs()[i]->m_name);
  }

  /// Appends a pattern of \p inputs and \p targets.
  void AddPattern(const std::vector<double> &inputs, const std::vector<double> &targets) {
    int64_t index = m_lesson.GetSize();
    m_lesson.SetSize(index + 1);
    CInOutSet *p = m_lesson.GetPattern(index);
    for (size_t i = 0; i < inputs.size(); ++i)
      p->SetInput(int64_t(i), inputs[i]);
    for (size_t i = 0; i < targets.size(); ++i)
      p->SetOutput(int64_t(i), targets[i]);
  }

  /// Appends one pattern per input of a net with as many outputs as inputs:
  /// input and target \p on at the pattern's index, \p off elsewhere.
  void AddOneHotPatterns(double off, double on) {
    const size_t size = Inputs().size();
    for (size_t i = 0; i < size; ++i) {
      std::vector<double> pattern(size, off);
      pattern[i] = on;
      AddPattern(pattern, pattern);
    }
  }

  /// Binds the lesson to the net by name; fails the test when it cannot.
  void Sync() {
    uint32_t flags = 0;
    ASSERT_TRUE(m_lesson.SyncWithNet(&m_net, flags, nullptr, LSM_BY_NAME, LSS_ALL));
  }

  /// Gives \p teacher the net and the lesson (training and net-error lesson)
  /// with both ranges over the whole lesson.
  void Attach(CTeacher &teacher) {
    Sync();
    teacher.m_net = &m_net;
    teacher.m_lesson = &m_lesson;
    teacher.m_netErrLesson = &m_lesson;
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = m_lesson.GetSize() - 1;
  }

  /// E = 1/2 sum over patterns and outputs of (t - a)^2, each pattern
  /// applied and thought once.
  double HalfSquaredError() {
    double e = 0.0;
    for (int64_t p = 0; p < m_lesson.GetSize(); ++p) {
      m_lesson.ApplyPattern(&m_net, p, nullptr);
      m_net.ThinkStep(nullptr, false);
      const CInOutSet *pattern = m_lesson.GetPattern(p);
      for (size_t i = 0; i < Outputs().size(); ++i) {
        double d = pattern->GetOutput(int64_t(i)) - Outputs()[i]->m_act;
        e += 0.5 * d * d;
      }
    }
    return e;
  }

  const std::vector<CNeuron *> &Inputs() const { return m_layers.front(); }
  const std::vector<CNeuron *> &Outputs() const { return m_layers.back(); }
  const std::vector<std::vector<CNeuron *>> &Layers() const { return m_layers; }

  CNeuronNet m_net;
  CLesson m_lesson;

private:
  std::vector<std::vector<CNeuron *>> m_layers;
};

/// The weights of the links of \p net, then the thresholds of its neurons,
/// in the net's order.
inline std::vector<double> WeightsAndThresholds(const CNeuronNet &net) {
  std::vector<double> values;
  for (CLink *link : net.GetLinks())
    values.push_back(link->GetValue());
  for (CNeuron *n : net.GetNeurons())
    values.push_back(n->GetValue());
  return values;
}

/// While it lives, the teach neuron pool runs \p processor on 4 threads;
/// afterwards the pool is back to one thread without a processor.
class CTeachPoolRun {
public:
  explicit CTeachPoolRun(IObjectProcessor *processor) {
    m_pool.SetThreadCount(4);
    m_pool.SetProcessor(processor);
    m_pool.SetContinueValue(TR_OK);
    m_pool.StartWorkers(0);
  }
  ~CTeachPoolRun() {
    m_pool.StopWorkers();
    m_pool.SetProcessor(nullptr);
    m_pool.SetThreadCount(1);
  }
  CTeachPoolRun(const CTeachPoolRun &) = delete;
  CTeachPoolRun &operator=(const CTeachPoolRun &) = delete;

private:
  CMultiThreadedObListProcessor &m_pool = GetTeachNeuronPool();
};

/// The multithreading settings that give every list of more than one neuron
/// one thread a neuron on four processors (\p linkThreshold: the average
/// link counts a list must reach).
inline CMultiThreadingConfig OneNeuronAThread(int32_t linkThreshold) {
  CMultiThreadingConfig config = GetMultiThreadingConfig();
  config.m_enabled = true;
  config.m_neuronsPerThread = 1;
  config.m_activationThreshold = config.m_firingThreshold = config.m_teachingThreshold =
      linkThreshold;
  return config;
}

/// While it lives, the teach neuron pool runs \p processor on 4 threads and
/// the input and hidden layers of \p net are spread over them (one neuron a
/// thread); afterwards the pool is back to one thread without a processor.
class CTeachPoolSpread {
public:
  CTeachPoolSpread(CNeuronNet &net, IObjectProcessor *processor) : m_run(processor) {
    const CMultiThreadingConfig config = OneNeuronAThread(1);
    net.UpdateLayerSnapshots();
    for (size_t l = 0; l < net.GetHiddenLayerCount(); ++l)
      net.GetHiddenLayer(l).UpdateThreadCounts(config, 4);
    net.GetInputLayer().UpdateThreadCounts(config, 4);
    EXPECT_GT(net.GetInputLayer().GetTeachThreadCount(), 1);
  }

private:
  CTeachPoolRun m_run;
};
