//===- TestNeurons.h - Neurons of the WebLink tests and their peer -*- C++ -*-===//
//
// The WebLink tests and the peer helper build their small nets alike: neurons
// that pass their net input on unchanged and fire always, joined by links of
// length 1.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

/// A neuron of \p type with IDENTICAL activation \p act, threshold 0, SUM
/// input, firing always; input neurons keep their activation (sustain 1),
/// the others take their net input (sustain 0).
inline CNeuron *AddIdentityNeuron(CNeuronNet &net, uint8_t type, double act) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_actFunc = AF_IDENTICAL;
  neuron->m_inputFunc = IF_SUM;
  neuron->m_actThres = 0.0;
  neuron->m_actSustain = type == NT_INPUT ? 1.0 : 0.0;
  neuron->m_fireThresLow = -1e30;
  neuron->m_fireThresHi = -1e30;
  neuron->m_act = act;
  net.AddElement(neuron, false);
  return neuron;
}

/// A link of length 1 with \p weight from \p source to \p target.
inline CLink *AddTestLink(CNeuronNet &net, CNeuron *source, CNeuron *target, double weight) {
  auto *link = new CLink;
  link->SetOwnWeight(weight);
  link->SetLength(1);
  source->AddOutputLink(link);
  target->AddInputLink(link);
  net.AddElement(link, false);
  return link;
}
