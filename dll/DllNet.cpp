//===- DllNet.cpp - One net of the shared library -------------------------===//

#include "dll/DllNet.h"

#include "core/Link.h"
#include "core/Neuron.h"

CDllNet::CDllNet() : m_net(std::make_unique<CNeuronNet>()), m_grid(std::make_unique<CGrid>()) {
  m_grid->m_spacing = 60;
  m_grid->m_shown = true;
  m_grid->m_snapOn = true;
}

CDllNet::~CDllNet() = default;

// Takes over the net, which must not be null because UpdateSelection walks it right away.
void CDllNet::ReplaceNet(std::unique_ptr<CNeuronNet> net, const CGrid *grid) {
  m_net = std::move(net);
  if (grid) {
    m_grid->m_spacing = grid->m_spacing;
    m_grid->m_shown = grid->m_shown;
    m_grid->m_snapOn = grid->m_snapOn;
  }
  // Must come after the swap: until the rebuild the lists still point at neurons and links of the
  // net just destroyed.
  UpdateSelection();
}

void CDllNet::UpdateSelection() {
  m_selectedNeurons.clear();
  m_extraNeurons.clear();
  m_selectedLinks.clear();
  for (CNeuron *neuron : m_net->GetNeurons()) {
    // The two marks are tested separately, so a neuron that carries both lands in both lists.
    if (neuron->m_selected)
      m_selectedNeurons.push_back(neuron);
    if (neuron->m_extraSelected)
      m_extraNeurons.push_back(neuron);
  }
  for (CLink *link : m_net->GetLinks())
    if (link->m_selected)
      m_selectedLinks.push_back(link);
}

// Extra-selected marks stay as they are, and the lists keep their old entries until
// UpdateSelection runs.
bool CDllNet::ClearSelectedMarks() {
  bool changed = false;
  for (CNeuron *neuron : m_net->GetNeurons())
    if (neuron->m_selected) {
      neuron->m_selected = false;
      changed = true;
    }
  for (CLink *link : m_net->GetLinks())
    if (link->m_selected) {
      link->m_selected = false;
      changed = true;
    }
  return changed;
}
