//===- NeuronList.cpp - A list of neurons with its thread counts ----------===//

#include "core/NeuronList.h"

#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"

#include <algorithm>

KV_IMPLEMENT_DYNAMIC(CNeuronList, CObListThreadSafeRead)

CNeuronList::CNeuronList() = default;

CNeuronList::~CNeuronList() = default;

CNeuron *CNeuronList::GetNeuron(size_t index) const {
  return static_cast<CNeuron *>(GetAt(index));
}

void CNeuronList::UpdateThreadCounts() {
  UpdateThreadCounts(GetMultiThreadingConfig(), g_processorCount.load());
}

void CNeuronList::UpdateThreadCounts(const CMultiThreadingConfig &config,
                                     unsigned processorCount) {
  m_pass1ThreadCount = m_pass2ThreadCount = m_teachThreadCount = 1;
  const size_t count = GetCount();
  if (!config.m_enabled || count == 0)
    return;

  const size_t perThread = static_cast<size_t>(std::max<int32_t>(config.m_neuronsPerThread, 1));
  const size_t limit = std::clamp(processorCount, 1u, 0xFFFFu);
  const auto threads = static_cast<uint16_t>(std::clamp<size_t>(count / perThread, 1, limit));

  size_t inputLinks = 0;
  size_t outputLinks = 0;
  for (CObject *element : *this) {
    const auto *neuron = static_cast<const CNeuron *>(element);
    inputLinks += neuron->m_inputLinks.size();
    outputLinks += neuron->m_outputLinks.size();
  }
  const double averageInputs = static_cast<double>(inputLinks) / static_cast<double>(count);
  const double averageOutputs = static_cast<double>(outputLinks) / static_cast<double>(count);

  if (averageInputs >= config.m_activationThreshold)
    m_pass1ThreadCount = threads;
  if (averageOutputs >= config.m_firingThreshold)
    m_pass2ThreadCount = threads;
  if (averageOutputs >= config.m_teachingThreshold)
    m_teachThreadCount = threads;
}
