//===- CmdChangeValues.cpp - Record changed values of elements -------------===//

#include "document/commands/CmdChangeValues.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"
#include "document/undo/CmdManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

namespace {
// Records the old values of neurons and links so that an edit made directly on them can be undone
// and redone. Elements and values run in parallel, slot i of one belonging to slot i of the other.
// CaptureBefore has to run before the edit, since the first Execute compares the stored values
// with the current ones and filters both lists. From then on Undo and redo swap the slots with the
// elements. The swap is its own inverse, so one Exchange serves both directions.
constexpr double kFloatMax = 3.4028234663852886e38;

/// Equal doubles; a comparison with a NaN counts as equal.
bool SameValue(double a, double b) { return a == b || std::isnan(a) || std::isnan(b); }

/// Doubles of the same bits.
bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

/// Drops each element of \p elements, with its value of \p values (parallel),
/// for which \p unchanged holds. Nothing when the lists are not parallel
/// (nothing was captured).
template <class E, class V, class Unchanged>
void DropUnchangedOf(std::vector<E *> &elements, std::vector<V> &values, Unchanged unchanged) {
  if (elements.size() != values.size())
    return;
  // Compacts both lists in place and keeps their order: if only a of a, b, c is unchanged, b and c
  // move to slots 0 and 1 and both lists end at size 2.
  size_t kept = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    // The conversion to V turns the proxy that a std::vector<bool> returns into a plain bool.
    if (unchanged(elements[i], V(values[i])))
      continue;
    elements[kept] = elements[i];
    values[kept] = values[i];
    ++kept;
  }
  elements.resize(kept);
  values.resize(kept);
  // The undo list keeps the command: its lists keep only what changed.
  elements.shrink_to_fit();
  values.shrink_to_fit();
}

// Brings a double into the range of a float: 1e39 becomes kFloatMax, and an infinity becomes the
// limit of its sign.
double Limited(double value) { return std::clamp(value, -kFloatMax, kFloatMax); }
} // namespace

bool IsUndoOn() { return GetCmdManager().GetMaxSize() > 0; }

//===----------------------------------------------------------------------===//
// The shared protocol
//===----------------------------------------------------------------------===//

bool CCmdChangeValues::Execute() {
  if (m_applied && m_executed)
    return false;
  if (m_executed) {
    // Exchange redraws by itself, so only the other branch calls UpdateViews.
    Exchange();
  } else {
    // No value is written on the first run, because the elements already hold the new ones.
    if (IsUndoOn())
      DropUnchanged();
    UpdateViews();
  }
  CNeuronLinkCmd::Execute();
  return true;
}

bool CCmdChangeValues::Undo() {
  if (!m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  Exchange();
  return true;
}

void CCmdChangeValues::UpdateViews() {
  if (!RedrawsValuesAsAWhole()) {
    CNeuronLinkCmd::UpdateViews();
    return;
  }
  m_context.RedrawValues();
}

//===----------------------------------------------------------------------===//
// Activations
//===----------------------------------------------------------------------===//

CCmdChangeActivity::CCmdChangeActivity(ICmdContext &context) : CCmdChangeValues(context) {
  m_name = kCmdNameChangeActivation;
}

void CCmdChangeActivity::CaptureBefore() {
  if (!IsUndoOn())
    return;
  m_values.clear();
  for (CNeuron *neuron : m_neurons)
    m_values.push_back(neuron->m_act);
}

void CCmdChangeActivity::DropUnchanged() {
  DropUnchangedOf(m_neurons, m_values,
                  [](CNeuron *neuron, double value) { return SameValue(neuron->m_act, value); });
}

void CCmdChangeActivity::Exchange() {
  // The second bound covers a command that captured nothing: no activation is touched then.
  for (size_t i = 0; i < m_neurons.size() && i < m_values.size(); ++i) {
    double current = m_neurons[i]->m_act;
    m_neurons[i]->SetActivation(m_values[i], false);
    m_values[i] = current;
  }
  UpdateViews();
}

//===----------------------------------------------------------------------===//
// Thresholds and weights
//===----------------------------------------------------------------------===//

CCmdChangeCoreProperties::CCmdChangeCoreProperties(ICmdContext &context)
    : CCmdChangeValues(context) {
  m_name = kCmdNameChangeCoreProperties;
}

void CCmdChangeCoreProperties::CaptureBefore() {
  if (!IsUndoOn())
    return;
  m_linkValues.clear();
  m_neuronValues.clear();
  // One member stands for each shared weight; the others are only redrawn.
  auto capture = [this](auto &elements, std::vector<double> &values) {
    values.reserve(elements.size());
    size_t kept = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
      auto *element = elements[i];
      CSharedWeight *shared = element->GetSharedWeight();
      // The first element met with a shared weight stands for it. If links A and C of A, B, C
      // share one, m_links becomes A, B with two values, and C moves to m_redrawElements. Storing
      // C as well would exchange the same weight twice.
      if (shared && PositionIn(m_sharedWeights, shared) < m_sharedWeights.size()) {
        m_redrawElements.push_back(element);
        continue;
      }
      if (shared)
        m_sharedWeights.push_back(shared);
      values.push_back(element->GetValue());
      elements[kept++] = element;
    }
    elements.resize(kept);
    values.shrink_to_fit();
  };
  // Links go first and both calls use the same m_sharedWeights, so a weight shared by a link and a
  // neuron is recorded with the link.
  capture(m_links, m_linkValues);
  capture(m_neurons, m_neuronValues);
}

bool CCmdChangeCoreProperties::KeepEveryLinkValue() {
  if (m_links.size() != m_linkValues.size())
    return false;
  // With 10 links, 5 changed ones give 5 * 2 >= 10 and the net's list is used; 4 give 8, and the
  // unchanged links are dropped instead. ReferToNetLinks comes last in the condition, so it is not
  // called unless the other tests have passed.
  size_t changed = 0;
  for (size_t i = 0; i < m_links.size(); ++i) {
    const double value = m_links[i]->GetValue();
    if (SameBits(value, m_linkValues[i]))
      continue; // the exchange passes it over
    if (SameValue(value, m_linkValues[i]))
      return false; // unchanged, but its bits would change
    ++changed;
  }
  // Without the list a value costs half of what a listed one does.
  return changed * 2 >= m_links.size() && ReferToNetLinks();
}

void CCmdChangeCoreProperties::DropUnchanged() {
  // Once the command refers to the net's list, its values must stay one per net link, so the links
  // are not filtered.
  if (!KeepEveryLinkValue())
    DropUnchangedOf(m_links, m_linkValues,
                    [](CLink *link, double value) { return SameValue(link->GetValue(), value); });
  DropUnchangedOf(m_neurons, m_neuronValues, [](CNeuron *neuron, double value) {
    return SameValue(neuron->GetValue(), value);
  });
}

void CCmdChangeCoreProperties::Exchange() {
  // An element with the kept bits, only kept as one of the net's, is left
  // alone: its value did not change.
  auto exchange = [](auto elements, std::vector<double> &values, bool passSame) {
    for (size_t i = 0; i < elements.size() && i < values.size(); ++i) {
      double current = elements[i]->GetValue();
      if (passSame && SameBits(current, values[i]))
        continue;
      // A locked element keeps its value, but its slot still takes the current one below.
      if (!elements[i]->m_locked)
        elements[i]->SetValue(Limited(values[i]));
      values[i] = current;
    }
  };
  const bool whole = RefersToNetLinks();
  const std::span<CLink *const> links = ListedLinks();
  // Values kept for the net's whole list are matched by position alone. If the net holds a
  // different number of links, the pairing no longer fits and no link is touched.
  if (!whole || links.size() == m_linkValues.size())
    exchange(links, m_linkValues, whole);
  exchange(std::span<CNeuron *const>(m_neurons), m_neuronValues, false);
  UpdateViews();
}

//===----------------------------------------------------------------------===//
// Lock flags
//===----------------------------------------------------------------------===//

CCmdChangeLock::CCmdChangeLock(ICmdContext &context) : CCmdChangeValues(context) {
  m_name = kCmdNameChangeLock;
}

void CCmdChangeLock::CaptureBefore() {
  if (!IsUndoOn())
    return;
  m_linkFlags.clear();
  m_neuronFlags.clear();
  for (CLink *link : m_links)
    m_linkFlags.push_back(link->m_locked);
  for (CNeuron *neuron : m_neurons)
    m_neuronFlags.push_back(neuron->m_locked);
}

void CCmdChangeLock::DropUnchanged() {
  // One comparison serves both lists, since links and neurons both convert to CGraphObj, which
  // holds the flag.
  auto same = [](CGraphObj *element, bool flag) { return element->m_locked == flag; };
  DropUnchangedOf(m_links, m_linkFlags, same);
  DropUnchangedOf(m_neurons, m_neuronFlags, same);
}

void CCmdChangeLock::Exchange() {
  auto exchange = [](auto &elements, std::vector<bool> &flags) {
    // Flags are swapped directly, without regard to the lock itself, unlike the exchange of core
    // values, which passes over locked elements.
    for (size_t i = 0; i < elements.size() && i < flags.size(); ++i) {
      bool current = elements[i]->m_locked;
      elements[i]->m_locked = flags[i];
      flags[i] = current;
    }
  };
  exchange(m_links, m_linkFlags);
  exchange(m_neurons, m_neuronFlags);
  GetNet().m_teachPrepared = false; // the teachers' lock flags are out of date
  UpdateViews();
}

//===----------------------------------------------------------------------===//
// WebLink scope
//===----------------------------------------------------------------------===//

CCmdChangeScope::CCmdChangeScope(ICmdContext &context) : CCmdChangeValues(context) {
  m_name = kCmdNameChangeScope;
}

void CCmdChangeScope::CaptureBefore() {
  if (!IsUndoOn())
    return;
  m_modes.clear();
  for (CNeuron *neuron : m_neurons)
    m_modes.push_back(neuron->m_weblinkMode);
}

void CCmdChangeScope::DropUnchanged() {
  DropUnchangedOf(m_neurons, m_modes,
                  [](CNeuron *neuron, uint8_t mode) { return neuron->m_weblinkMode == mode; });
}

void CCmdChangeScope::Exchange() {
  for (size_t i = 0; i < m_neurons.size() && i < m_modes.size(); ++i) {
    CNeuron *neuron = m_neurons[i];
    // The old mode has to be read before SetWeblinkMode replaces it; it goes into the slot last,
    // after the stored mode has chosen the role.
    uint8_t current = neuron->m_weblinkMode;
    neuron->SetWeblinkMode(m_modes[i]);
    // Mode 0 matches neither branch, so the neuron takes up no new role.
    if (m_modes[i] == 2)
      neuron->SetExternal(true);
    else if (m_modes[i] == 1)
      neuron->SetPublished(true);
    m_modes[i] = current;
  }
  UpdateViews();
}
