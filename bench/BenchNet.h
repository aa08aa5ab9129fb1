//===- BenchNet.h - Building the benchmarks' nets -------------*- C++ -*-===//
#pragma once

#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <cstdint>
#include <string>

/// Adds a neuron of \p type with activation function \p actFunc at
/// \p position to \p net, with the next free ID and the name "n<ID>".
inline CNeuron *AddBenchNeuron(CNeuronNet &net, uint8_t type, uint8_t actFunc, CPoint position) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_name = "n" + std::to_string(neuron->m_id);
  neuron->m_actFunc = actFunc;
  neuron->m_position = position;
  net.AddElement(neuron, false);
  return neuron;
}
