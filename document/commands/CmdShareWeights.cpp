//===- CmdShareWeights.cpp - Share and unshare weights ---------------------===//

#include "document/commands/CmdShareWeights.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"

namespace {
/// Puts \p element into \p shared (null: no shared weight), out of the one
/// it uses now.
void Rejoin(CGraphObj *element, CSharedWeight *shared) {
  // The element has to leave its present shared weight before it joins another; the ID is reset by
  // hand only when there is none to join.
  if (element->GetSharedWeight())
    element->UnshareValue();
  if (shared)
    shared->AddSharer(element);
  else
    element->m_sharedWeightID = 0;
}
} // namespace

//===----------------------------------------------------------------------===//
// CCmdShareWeights
//===----------------------------------------------------------------------===//

CCmdShareWeights::CCmdShareWeights(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameShareWeights;
}

CCmdShareWeights::~CCmdShareWeights() {
  // Committed and undone: the shared weight is out of the net and ours.
  if (m_executed && !m_applied)
    delete m_newShared;
}

bool CCmdShareWeights::Execute() {
  if (m_applied)
    return false;
  UpdateViews();
  CNeuronNet &net = GetNet();
  // A redo reuses the same object, so its ID and the pointer handed out by GetNewSharedWeight stay
  // the same.
  if (!m_newShared) {
    m_newShared = new CSharedWeight;
    m_newShared->m_id = net.GetNextID();
    net.AddElement(m_newShared, false);
  } else {
    ClearSelectionMarks();
    net.AddElement(m_newShared, true);
  }
  m_sharedToCheck.clear();
  auto join = [this](CGraphObj *element) {
    // Noted before the element leaves, as the former shared weight could not be read afterwards.
    // Null is noted too, which keeps one entry per element for Undo to count by.
    m_sharedToCheck.push_back(element->GetSharedWeight());
    if (element->GetSharedWeight())
      element->UnshareValue();
    m_newShared->AddSharer(element);
  };
  for (CLink *link : m_links)
    join(link);
  for (CNeuron *neuron : m_neurons)
    join(neuron);
  // Runs after the joins, when m_sharedToCheck is complete.
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdShareWeights::Undo() {
  if (!m_applied)
    return false;
  // Runs while m_sharedToCheck is still filled, so that the former shared weights are back before
  // the elements rejoin them.
  CNeuronLinkCmd::Undo();
  UpdateViews();
  size_t entry = m_sharedToCheck.size();
  // Walks backwards through the order of Execute, which listed links before neurons. With 2 links
  // and 1 neuron the neuron takes entry 2, then the links take entries 1 and 0.
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend() && entry > 0; ++it)
    Rejoin(*it, m_sharedToCheck[--entry]);
  for (auto it = m_links.rbegin(); it != m_links.rend() && entry > 0; ++it)
    Rejoin(*it, m_sharedToCheck[--entry]);
  m_sharedToCheck.clear();
  // Taken out only after every element has left it. The object is kept for a redo or for the
  // destructor.
  GetNet().RemoveElement(m_newShared);
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

//===----------------------------------------------------------------------===//
// CCmdUnshareWeights
//===----------------------------------------------------------------------===//

CCmdUnshareWeights::CCmdUnshareWeights(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameUnshareWeights;
}

bool CCmdUnshareWeights::Execute() {
  if (m_applied)
    return false;
  UpdateViews();
  m_sharedToCheck.clear();
  m_savedValues.clear();
  // The element keeps the shared value as its own (SetValue limits it to
  // the float range).
  auto leave = [this](CGraphObj *element) {
    CSharedWeight *shared = element->GetSharedWeight();
    // Every element gets an entry here, but only shared ones get a saved value, so the two lists
    // can differ in length.
    m_sharedToCheck.push_back(shared);
    if (!shared)
      return;
    element->UnshareValue();
    // Read after leaving, when GetValue gives the element's own value; before that it would give
    // the shared one.
    m_savedValues.push_back(element->GetValue());
    element->SetValue(shared->GetValue());
  };
  for (CNeuron *neuron : m_neurons)
    leave(neuron);
  for (CLink *link : m_links)
    leave(link);
  CNeuronLinkCmd::Execute();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}

bool CCmdUnshareWeights::Undo() {
  if (!m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  UpdateViews();
  // Two separate cursors run backwards. For a shared neuron, an unshared neuron and a shared link
  // they start at 3 and 2: the link takes entry 2 and value 1, the unshared neuron uses up entry 1
  // only, and the first neuron takes entry 0 and value 0.
  size_t entry = m_sharedToCheck.size();
  size_t value = m_savedValues.size();
  // The own value is written while the element is unshared, so that it
  // reaches the element and not the shared weight.
  auto restore = [&](CGraphObj *element) {
    CSharedWeight *shared = m_sharedToCheck[--entry];
    if (!shared || value == 0)
      return;
    if (element->GetSharedWeight())
      element->UnshareValue();
    element->SetValue(m_savedValues[--value]);
    shared->AddSharer(element);
  };
  // Links come first here because Execute handled them last.
  for (auto it = m_links.rbegin(); it != m_links.rend() && entry > 0; ++it)
    restore(*it);
  for (auto it = m_neurons.rbegin(); it != m_neurons.rend() && entry > 0; ++it)
    restore(*it);
  m_sharedToCheck.clear();
  m_savedValues.clear();
  m_context.UpdateSelection();
  UpdateViews();
  return true;
}
