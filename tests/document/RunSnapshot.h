//===- RunSnapshot.h - Every value a run's undo gives back, as bits -*- C++ -*-===//
//
// The undo of a think or teach run, and of a randomisation, must give back
// every value of every link, neuron and shared weight exactly. A snapshot
// takes them as bits, to compare a net with later.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

/// Every value an undo of a run restores, as bits: per link its weights,
/// changes, transport state and delay line and its fixed fields; per neuron
/// a copy (compared with IsEqual) and its activation, output and threshold;
/// per shared weight its value.
struct SRunSnapshot {
  std::vector<uint64_t> bits;
  std::vector<std::unique_ptr<CNeuron>> neurons;

  explicit SRunSnapshot(CNeuronNet &net) {
    net.SyncLinkStates();
    auto add = [this](double value) { bits.push_back(std::bit_cast<uint64_t>(value)); };
    for (const CLink *link : net.GetLinks()) {
      add(link->GetOwnWeight());
      add(link->GetEffectiveWeight());
      add(link->GetWeightDeltaSum());
      add(link->GetLastWeightDelta());
      add(link->GetPrevWeightDelta());
      add(link->GetCurrentValue());
      add(link->GetPreviousValue());
      bits.push_back(uint64_t(uint32_t(link->GetRingIndex())) << 32 |
                     uint32_t(link->GetActivityCountdown()));
      bits.push_back(uint64_t(uint32_t(link->GetLength())) << 32 |
                     uint32_t(link->m_sharedWeightID));
      bits.push_back(uint64_t(uint32_t(link->m_sourceID)) << 32 | uint32_t(link->m_targetID));
      bits.push_back(uint64_t(link->m_locked) | uint64_t(link->m_displayWeight) << 1 |
                     uint64_t(link->m_isBackward) << 2 | uint64_t(link->m_endWidth) << 8);
      for (double slot : link->GetDelayLine())
        add(slot);
    }
    for (const CNeuron *neuron : net.GetNeurons()) {
      neurons.push_back(std::make_unique<CNeuron>(*neuron));
      add(neuron->m_act);
      add(neuron->m_output);
      add(neuron->GetThreshold());
    }
    for (const CSharedWeight *shared : net.GetSharedWeights())
      add(shared->m_sharedValue);
  }

  /// Whether \p net holds what this snapshot holds; \p stage names the
  /// comparison in a failure.
  void ExpectIn(CNeuronNet &net, const char *stage) const {
    const SRunSnapshot now(net);
    EXPECT_EQ(now.bits, bits) << stage;
    ASSERT_EQ(now.neurons.size(), neurons.size()) << stage;
    for (size_t i = 0; i < neurons.size(); ++i)
      EXPECT_TRUE(now.neurons[i]->IsEqual(*neurons[i])) << stage << ": " << neurons[i]->m_name;
  }
};

/// The effective weights of the net's links, as bits, in the net's order.
inline std::vector<uint64_t> LinkWeightBits(const CNeuronNet &net) {
  std::vector<uint64_t> bits;
  for (const CLink *link : net.GetLinks())
    bits.push_back(std::bit_cast<uint64_t>(link->GetEffectiveWeight()));
  return bits;
}
