//===- NetBuilder.h - Small nets for net-model tests ------------*- C++ -*-===//
//
// CNetBuilder adds neurons, links and shared weights to a CNeuronNet the way
// the editor does (the net owns them, links are attached at both ends), with
// every value that a test relies on set explicitly rather than taken from the
// process-wide defaults.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"

#include <algorithm>
#include <string>
#include <vector>

/// Builds elements into one net.
class CNetBuilder {
public:
  explicit CNetBuilder(CNeuronNet &net) : m_net(net) {}

  /// A neuron of \p type named \p name at \p position with the next free ID,
  /// LOGISTIC (steepness 3), SUM input, threshold 0, no sustain, fire
  /// thresholds 0, output = activation, recovery time 1, not locked.
  CNeuron *Neuron(uint8_t type, const std::string &name = std::string(),
                  CPoint position = CPoint(1000, 1000)) {
    auto *neuron = new CNeuron;
    neuron->m_neuronType = type;
    neuron->SetID(uint32_t(m_net.GetNextID()), true);
    neuron->m_name = name;
    neuron->m_position = position;
    neuron->m_actFunc = AF_LOGISTIC;
    neuron->m_expLogistic = 3.0;
    neuron->m_inputFunc = IF_SUM;
    neuron->m_actThres = 0.0;
    neuron->m_actSustain = 0.0;
    neuron->m_fireThresLow = 0.0;
    neuron->m_fireThresHi = 0.0;
    neuron->m_outputFireLevel = OFL_ACT;
    neuron->m_outputRecovTime = 1;
    neuron->m_locked = false;
    neuron->m_act = 0.0;
    m_net.AddElement(neuron, false);
    return neuron;
  }

  /// A link from \p source to \p target with \p weight and \p length, not
  /// locked; null when either end refuses it.
  CLink *Link(CNeuron *source, CNeuron *target, double weight = 0.5, int32_t length = 1) {
    auto *link = new CLink;
    link->SetOwnWeight(weight);
    link->m_locked = false;
    link->SetLength(length);
    if (!source->AddOutputLink(link)) {
      delete link;
      return nullptr;
    }
    if (!target->AddInputLink(link)) {
      source->RemoveOutputLink(link);
      delete link;
      return nullptr;
    }
    m_net.AddElement(link, false);
    return link;
  }

  /// A band of links: \p sources neurons in a row at height \p top,
  /// \p sourceStep apart, each linked to every one of \p targets neurons in a
  /// row 400 units below, \p targetStep apart (new links with their default
  /// values).
  void Band(int sources, int targets, int top, int sourceStep, int targetStep) {
    std::vector<CNeuron *> upper, lower;
    for (int i = 0; i < sources; ++i)
      upper.push_back(Neuron(NT_INPUT, "", CPoint(sourceStep * i, top)));
    for (int i = 0; i < targets; ++i)
      lower.push_back(Neuron(NT_OUTPUT, "", CPoint(targetStep * i, top + 400)));
    for (CNeuron *source : upper)
      for (CNeuron *target : lower) {
        auto *link = new CLink;
        AttachNewLink(*source, *target, *link);
        m_net.AddElement(link, false);
      }
  }

  /// A shared weight with the next free ID and \p value.
  CSharedWeight *Shared(double value) {
    auto *shared = new CSharedWeight;
    shared->m_id = m_net.GetNextID();
    shared->m_sharedValue = value;
    m_net.AddElement(shared, false);
    return shared;
  }

private:
  CNeuronNet &m_net;
};

/// Makes \p member a member of \p group, as loading a net does (the test
/// keeps owning it).
inline void Join(CGroup &group, CGraphObj &member) {
  member.SetOwnerGroup(&group);
  group.m_members.push_back(&member);
}

/// Whether \p list holds \p element.
template <class T, class U> bool Lists(const std::vector<T *> &list, const U *element) {
  return std::find(list.begin(), list.end(), element) != list.end();
}
