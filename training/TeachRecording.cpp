//===- TeachRecording.cpp - Structural changes made by a teacher ----------===//

#include "training/TeachRecording.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

#include <atomic>

namespace {
// Keeps the process-wide pointer to the installed recording and implements the fallback that
// applies a teacher's changes straight to one net. The pointer is not owned, so nothing here
// deletes a recording.
std::atomic<ITeachRecording *> g_teachRecording{nullptr};
} // namespace

ITeachRecording::~ITeachRecording() = default;

void CDirectTeachRecording::TeachAddNeurons(const std::vector<CNeuron *> &neurons) {
  for (CNeuron *neuron : neurons) {
    // The ID is taken just before each neuron is added, so the next one counts it: with 7 the
    // highest, two neurons get 8 and 9.
    neuron->SetID(uint32_t(m_net.GetNextID()), true);
    m_net.AddElement(neuron, false);
  }
}

void CDirectTeachRecording::TeachAddLinks(const std::vector<CLink *> &links) {
  for (CLink *link : links)
    m_net.AddElement(link, false);
}

void CDirectTeachRecording::TeachRemoveNeurons(const std::vector<CNeuron *> &neurons) {
  for (CNeuron *neuron : neurons)
    m_net.RemoveElement(neuron);
}

void CDirectTeachRecording::TeachRemoveLinks(const std::vector<CLink *> &links) {
  for (CLink *link : links)
    m_net.RemoveElement(link);
}

ITeachRecording *GetTeachRecording() { return g_teachRecording.load(); }

ITeachRecording *SetTeachRecording(ITeachRecording *recording) {
  return g_teachRecording.exchange(recording);
}
