//===- NetAveraging.cpp - Keeping the chunk copies of a net in step -------===//

#include "core/NetAveraging.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "platform/Exceptions.h"

#include <algorithm>

namespace {
// An element bound to a shared weight is left out because its value is averaged once, through the
// net's shared weight list.
bool IsTrainable(const CGraphObj *element) { return !element->m_locked && !element->GetSharedWeight(); }

double ClampToFloatRange(double value) { return kv_detail::ClampKeepNaN(value, -kFltMax, kFltMax); }

/// The numbers of trainable neurons, trainable links and shared weights.
struct SValueCounts {
  size_t neurons = 0;
  size_t links = 0;
  size_t shared = 0;
};

// Applies the same filter as the loops that fill and read the arrays, so a net that passes
// CheckValueCounts cannot run an index past their end.
SValueCounts CountValues(const CNeuronNet &net) {
  SValueCounts c;
  for (const CNeuron *n : net.GetNeurons())
    c.neurons += IsTrainable(n) ? 1 : 0;
  for (const CLink *l : net.GetLinks())
    c.links += IsTrainable(l) ? 1 : 0;
  c.shared = net.GetSharedWeights().size();
  return c;
}

// Tests only the lock, unlike IsTrainable: an unlocked element bound to a shared weight has a slot
// in the batch sums but none in the value arrays.
size_t CountUnlocked(const auto &list) {
  return size_t(std::count_if(list.begin(), list.end(), [](const auto *e) { return !e->m_locked; }));
}
} // namespace

// Dropping both flags makes the next use size the arrays anew. As they are otherwise sized only
// once, this has to happen before a net with more elements can be averaged.
void CNetValueAverager::Clear() {
  m_thresholds = {};
  m_linkWeights = {};
  m_sharedValues = {};
  m_batchThresholdSums = {};
  m_batchWeightSums = {};
  m_valueArraysSized = false;
  m_batchArraysSized = false;
}

void CNetValueAverager::PrepareArrays(const CNeuronNet &net) {
  SValueCounts c = CountValues(net);
  m_thresholds.assign(c.neurons, 0.0);
  m_linkWeights.assign(c.links, 0.0);
  m_sharedValues.assign(c.shared, 0.0);
  m_valueArraysSized = true;
}

// Only an excess is refused: arrays sized for 5 links accept a net with 4 and throw for one with
// 6. Whether the elements correspond is not checked.
void CNetValueAverager::CheckValueCounts(const CNeuronNet &net) const {
  SValueCounts c = CountValues(net);
  if (c.neurons > m_thresholds.size() || c.links > m_linkWeights.size() ||
      c.shared > m_sharedValues.size())
    throw CInvalidArgException("net averaging: the net has more elements than the averaging arrays");
}

void CNetValueAverager::CheckBatchCounts(const CNeuronNet &net) const {
  if (CountUnlocked(net.GetNeurons()) > m_batchThresholdSums.size() ||
      CountUnlocked(net.GetLinks()) > m_batchWeightSums.size())
    throw CInvalidArgException("net averaging: the net has more elements than the batch sums");
}

// Slot i belongs to the i-th trainable element in list order, not to an identity. The nets of one
// average must therefore list their elements in the same order and have the same ones locked or
// shared.
void CNetValueAverager::Capture(const CNeuronNet &net) {
  if (!m_valueArraysSized)
    PrepareArrays(net);
  CheckValueCounts(net);
  size_t i = 0;
  for (const CNeuron *n : net.GetNeurons())
    if (IsTrainable(n))
      m_thresholds[i++] = n->m_actThres;
  i = 0;
  for (const CLink *l : net.GetLinks())
    if (IsTrainable(l))
      m_linkWeights[i++] = l->GetOwnWeight();
  i = 0;
  for (const CSharedWeight *s : net.GetSharedWeights())
    m_sharedValues[i++] = s->m_sharedValue;
}

// Adds onto what Capture stored and does no size check of its own; AverageNets checks each net
// beforehand.
void CNetValueAverager::AddValues(const CNeuronNet &net) {
  size_t i = 0;
  for (const CNeuron *n : net.GetNeurons())
    if (IsTrainable(n))
      m_thresholds[i++] += n->m_actThres;
  i = 0;
  for (const CLink *l : net.GetLinks())
    if (IsTrainable(l))
      m_linkWeights[i++] += l->GetOwnWeight();
  i = 0;
  for (const CSharedWeight *s : net.GetSharedWeights())
    m_sharedValues[i++] += s->m_sharedValue;
}

// The net passed in is itself the last summand, so count includes it while the arrays hold the sum
// of the others. With link weights 1, 2 and 6 the slot holds 3 on entry, and (6 + 3) / 3 gives 3.
// The arrays end up holding the means, ready for Apply.
void CNetValueAverager::FinishAverage(CNeuronNet &net, size_t count) {
  if (count == 0)
    throw CInvalidArgException("net averaging: no nets to average");
  CheckValueCounts(net);
  const double n = double(count);
  size_t i = 0;
  for (CNeuron *neuron : net.GetNeurons()) {
    if (!IsTrainable(neuron))
      continue;
    double mean = (neuron->m_actThres + m_thresholds[i]) / n;
    // The slot keeps the mean unclamped; Apply clamps it again when it assigns the threshold to
    // another net.
    m_thresholds[i++] = mean;
    neuron->m_actThres = ClampToFloatRange(mean);
  }
  i = 0;
  for (CLink *link : net.GetLinks()) {
    if (!IsTrainable(link))
      continue;
    double mean = (link->GetOwnWeight() + m_linkWeights[i]) / n;
    m_linkWeights[i++] = mean;
    link->SetValue(mean);
  }
  i = 0;
  for (CSharedWeight *shared : net.GetSharedWeights()) {
    double mean = (shared->m_sharedValue + m_sharedValues[i]) / n;
    m_sharedValues[i++] = mean;
    shared->m_sharedValue = mean;
  }
}

// Writes whatever the arrays hold, captured values or means. With asDelta the difference goes
// through the change methods instead of an assignment: a stored 0.5 over a current 0.2 is passed
// on as a change of 0.3.
void CNetValueAverager::Apply(CNeuronNet &net, bool asDelta) {
  CheckValueCounts(net);
  size_t i = 0;
  for (CNeuron *neuron : net.GetNeurons()) {
    if (!IsTrainable(neuron))
      continue;
    double value = m_thresholds[i++];
    if (asDelta)
      neuron->ChangeThreshold(value - neuron->m_actThres);
    else
      neuron->m_actThres = ClampToFloatRange(value);
  }
  i = 0;
  for (CLink *link : net.GetLinks()) {
    if (!IsTrainable(link))
      continue;
    double value = m_linkWeights[i++];
    if (asDelta)
      link->ChangeWeight(value - link->GetOwnWeight());
    else
      link->SetValue(value);
  }
  i = 0;
  // Shared values are assigned directly in both modes.
  for (CSharedWeight *shared : net.GetSharedWeights())
    shared->m_sharedValue = m_sharedValues[i++];
}

void CNetValueAverager::AverageNets(const std::vector<CNeuronNet *> &nets, bool keepOthers) {
  const size_t n = nets.size();
  if (n <= 1)
    return;
  if (!m_valueArraysSized)
    PrepareArrays(*nets.front());
  // All nets are checked before the first value is written, so a net that is too large throws
  // while every net is still unchanged.
  for (const CNeuronNet *net : nets)
    CheckValueCounts(*net);

  Capture(*nets.front());
  // The last net is left out because FinishAverage adds it; with two nets this loop does not run.
  for (size_t k = 1; k + 1 < n; ++k)
    AddValues(*nets[k]);
  FinishAverage(*nets.back(), n);
  // Only the last net has the means at this point; the others keep their own values, and the means
  // stay in the arrays.
  if (keepOthers)
    return;
  for (size_t k = 0; k + 1 < n; ++k)
    Apply(*nets[k], false);
}

// Gathers the pending changes of all nets in the first one. Sums of 0.1, 0.2 and 0.3 leave 0.6 in
// the first net and 0 in the others, so the next call does not count them twice.
void CNetValueAverager::SumBatchChanges(const std::vector<CNeuronNet *> &nets) {
  if (nets.size() <= 1)
    return;
  CNeuronNet &first = *nets.front();
  if (!m_batchArraysSized) {
    m_batchThresholdSums.assign(CountUnlocked(first.GetNeurons()), 0.0);
    m_batchWeightSums.assign(CountUnlocked(first.GetLinks()), 0.0);
    m_batchArraysSized = true;
  }
  // Has to precede the summing, which zeroes the copies' sums as it goes; a throw halfway would
  // lose changes.
  for (const CNeuronNet *net : nets)
    CheckBatchCounts(*net);

  size_t i = 0;
  for (const CNeuron *n : first.GetNeurons())
    if (!n->m_locked)
      m_batchThresholdSums[i++] = n->m_thresDeltaSum;
  i = 0;
  for (const CLink *l : first.GetLinks())
    if (!l->m_locked)
      m_batchWeightSums[i++] = l->GetWeightDeltaSum();

  for (size_t k = 1; k < nets.size(); ++k) {
    i = 0;
    for (CNeuron *n : nets[k]->GetNeurons()) {
      if (n->m_locked)
        continue;
      m_batchThresholdSums[i++] += n->m_thresDeltaSum;
      n->m_thresDeltaSum = 0.0;
    }
    i = 0;
    for (CLink *l : nets[k]->GetLinks()) {
      if (l->m_locked)
        continue;
      m_batchWeightSums[i++] += l->GetWeightDeltaSum();
      l->SetWeightDeltaSum(0.0);
    }
  }

  i = 0;
  for (CNeuron *n : first.GetNeurons())
    if (!n->m_locked)
      n->m_thresDeltaSum = m_batchThresholdSums[i++];
  i = 0;
  for (CLink *l : first.GetLinks())
    if (!l->m_locked)
      l->SetWeightDeltaSum(m_batchWeightSums[i++]);
}

namespace {

/// Asks the processor for what SumBatchThresholds reads and writes of
/// \p neuron.
void PrefetchBatchThreshold(const CNeuron &neuron) {
  __builtin_prefetch(&neuron.m_locked);
  // The second argument announces a write, since the sum is read and then set to zero.
  __builtin_prefetch(&neuron.m_thresDeltaSum, 1);
}

} // namespace

// Does for thresholds alone what SumBatchChanges does, leaving link sums untouched. It uses the
// scratch array, sized on each call, so neither the batch arrays nor Clear play a part.
void CNetValueAverager::SumBatchThresholds(const std::vector<CNeuronNet *> &nets) {
  if (nets.size() <= 1)
    return;
  const size_t count = CountUnlocked(nets.front()->GetNeurons());
  for (const CNeuronNet *net : nets)
    if (CountUnlocked(net->GetNeurons()) > count)
      throw CInvalidArgException("net averaging: the net has more elements than the batch sums");
  // Values left from an earlier call do no harm: count comes from the first net, whose loop
  // overwrites every slot.
  m_thresholdScratch.resize(count);
  size_t i = 0;
  for (const CNeuron *n : nets.front()->GetNeurons())
    if (!n->m_locked)
      m_thresholdScratch[i++] = n->m_thresDeltaSum;
  for (size_t k = 1; k < nets.size(); ++k) {
    // The neurons of a copy lie apart and in another thread's cache: their
    // lines are asked for some neurons ahead.
    const std::vector<CNeuron *> &neurons = nets[k]->GetNeurons();
    const size_t size = neurons.size();
    constexpr size_t kAhead = 8;
    // The main loop only asks for neurons from index 8 on, so the first ones are requested here.
    for (size_t j = 0; j < std::min(kAhead, size); ++j)
      PrefetchBatchThreshold(*neurons[j]);
    i = 0;
    for (size_t j = 0; j < size; ++j) {
      // With 10 neurons, j = 0 and j = 1 request neurons 8 and 9, and later rounds request
      // nothing.
      if (j + kAhead < size)
        PrefetchBatchThreshold(*neurons[j + kAhead]);
      CNeuron *n = neurons[j];
      if (n->m_locked)
        continue;
      m_thresholdScratch[i++] += n->m_thresDeltaSum;
      n->m_thresDeltaSum = 0.0;
    }
  }
  i = 0;
  for (CNeuron *n : nets.front()->GetNeurons())
    if (!n->m_locked)
      n->m_thresDeltaSum = m_thresholdScratch[i++];
}

// Takes the thresholds of the first net only; the others are merely counted, so that handing over
// to them stays within the scratch array. SumBatchThresholds uses the same array, so it must not
// run between capture and handover.
void CNetValueAverager::CaptureHandedThresholds(const std::vector<CNeuronNet *> &nets) {
  if (nets.empty())
    return;
  auto trainable = [](const CNeuronNet &net) {
    return size_t(std::count_if(net.GetNeurons().begin(), net.GetNeurons().end(),
                                [](const CNeuron *n) { return IsTrainable(n); }));
  };
  const size_t count = trainable(*nets.front());
  for (const CNeuronNet *net : nets)
    if (trainable(*net) > count)
      throw CInvalidArgException("net averaging: the net has more elements than the averaging arrays");
  m_thresholdScratch.resize(count);
  size_t i = 0;
  for (const CNeuron *n : nets.front()->GetNeurons())
    if (IsTrainable(n))
      m_thresholdScratch[i++] = n->m_actThres;
}

// Checks no size: the copy must be one of the nets given to CaptureHandedThresholds, with its
// locks and shared weights unchanged since.
void CNetValueAverager::HandCapturedThresholdsTo(CNeuronNet &copy) const {
  size_t i = 0;
  for (CNeuron *n : copy.GetNeurons())
    if (IsTrainable(n)) {
      const double value = m_thresholdScratch[i++];
      n->ChangeThreshold(value - n->m_actThres);
    }
}
