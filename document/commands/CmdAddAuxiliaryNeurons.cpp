//===- CmdAddAuxiliaryNeurons.cpp - Decay, delay, integrator neurons -------===//

#include "document/commands/CmdAddAuxiliaryNeurons.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/MemoryFit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace {
/// The lowest float, both fire thresholds of an auxiliary neuron.
constexpr double kLowestFloat = -3.4028234663852886e38;

/// \p base + \p offset, capped at the canvas edge.
int CappedCoordinate(int base, double offset) {
  // The sum is formed in double, so it cannot overflow an int, and it is compared with the edge
  // before the conversion, because converting a double beyond the int range is undefined.
  double value = double(base) + offset;
  return value >= double(CNeuron::kCanvasMax) ? CNeuron::kCanvasMax : int(value);
}
} // namespace

//===----------------------------------------------------------------------===//
// CCmdAddAuxiliaryNeurons
//===----------------------------------------------------------------------===//

CCmdAddAuxiliaryNeurons::CCmdAddAuxiliaryNeurons(ICmdContext &context, uint32_t spacing)
    : CCmdAdd(context), m_spacing(spacing) {}

void CCmdAddAuxiliaryNeurons::SetSources(const std::vector<CNeuron *> *sources) {
  m_sources = sources;
}

CNeuron *CCmdAddAuxiliaryNeurons::MakeAuxiliaryNeuron(int32_t id) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = NT_HIDDEN;
  neuron->SetValue(0.0); // into the shared weight, should the defaults give one
  neuron->m_locked = true;
  neuron->m_outputFireLevel = OFL_ACT;
  neuron->m_useNormalization = false;
  neuron->m_useActIgnoreVal = false;
  neuron->m_fireThresLow = kLowestFloat;
  neuron->m_fireThresHi = kLowestFloat;
  neuron->m_displayAct = false;
  neuron->m_displayName = true;
  neuron->m_isPixel = false;
  neuron->SetActivation(0.0, false);
  neuron->m_outputRecovTime = 1;
  neuron->m_allowTeacherOutputConnect = true;
  neuron->SetID(uint32_t(id), true);
  return neuron;
}

CLink *CCmdAddAuxiliaryNeurons::MakeAuxiliaryLink(double weight, int32_t length) {
  // The unique_ptr owns the link while SetLength may still throw; release() then hands ownership
  // to the caller, which must store or delete it.
  auto link = std::make_unique<CLink>();
  link->SetOwnWeight(weight);
  link->m_displayWeight = false;
  link->m_locked = true;
  link->SetLength(length); // its delay line may not be had
  return link.release();
}

bool CCmdAddAuxiliaryNeurons::Execute() {
  // A redo goes straight to the base class: the neurons and links are already in the lists, and
  // running on would create a second set.
  if (m_executed || m_applied)
    return CCmdAdd::Execute();
  if (!CheckParameters() || !m_sources)
    return false;
  const std::vector<CNeuron *> &sources = *m_sources;
  // Checked before anything is created, since the loop below and Shape dereference every source.
  if (std::any_of(sources.begin(), sources.end(), [](CNeuron *n) { return n == nullptr; }))
    return false;

  // IDs run on across sources: with next ID 11, two sources and a count of 3, the first source
  // gets 11 to 13 and the second 14 to 16.
  int32_t nextID = GetNet().GetNextID();
  // These two sizes mark where this execution's own elements begin; a refusal deletes from here on
  // and leaves earlier entries alone.
  const size_t firstNeuron = m_neurons.size();
  const size_t firstLink = m_links.size();
  // A count the process cannot get is refused before the first neuron is
  // made. Each element goes into the lists as soon as it exists, so that a
  // failure leaves none that nobody deletes (CCmdAdd::AbandonAfterFailure).
  const uint64_t added = uint64_t(sources.size()) * m_count;
  // The estimate per pair is one neuron, one link, their two list pointers and 64 bytes on top.
  RequireFitsInMemory(added, sizeof(CNeuron) + sizeof(CLink) + 2 * sizeof(void *) + 64);
  // With the room reserved, the push_back calls below cannot reallocate and throw, which would
  // leak the element just made.
  m_neurons.reserve(firstNeuron + size_t(added));
  m_links.reserve(firstLink + size_t(added));
  for (CNeuron *source : sources) {
    for (uint32_t i = 0; i < m_count; ++i) {
      m_neurons.push_back(MakeAuxiliaryNeuron(nextID++));
      // Weight and length are placeholders that Shape replaces.
      m_links.push_back(MakeAuxiliaryLink(1.0, 1));
      CNeuron *neuron = m_neurons.back();
      CLink *link = m_links.back();
      // Runs only once both elements are in the lists, because building the name or setting the
      // link length may throw.
      Shape(*neuron, *link, *source, i);
      // Adding 0.5 before trunc rounds x to the nearest unit. With spacing 10 and 4 neurons the
      // step is 3.33, so the x offsets are 0, 3, 7 and 10, and the y offsets 20, 30, 40 and 50.
      neuron->m_position =
          CPoint(CappedCoordinate(source->m_position.x, std::trunc(i * m_xStep + 0.5)),
                 CappedCoordinate(source->m_position.y, double(i + 2) * m_spacing));
      // Only the link's own end pointers are set here; the source neuron itself is not changed by
      // this loop.
      link->m_sourceNeuron = source;
      link->m_targetNeuron = neuron;
    }
  }
  if (CCmdAdd::Execute())
    return true;
  // Refused (a source outside the net): what was made here goes again.
  for (size_t i = firstLink; i < m_links.size(); ++i)
    delete m_links[i];
  for (size_t i = firstNeuron; i < m_neurons.size(); ++i)
    delete m_neurons[i];
  // Drops the pointers just deleted, so that neither a later Execute nor the cleanup of the
  // command meets them again.
  m_links.resize(firstLink);
  m_neurons.resize(firstNeuron);
  return false;
}

//===----------------------------------------------------------------------===//
// Decay neurons
//===----------------------------------------------------------------------===//

CCmdAddDecayNeurons::CCmdAddDecayNeurons(ICmdContext &context, double smallest, double largest,
                                         uint32_t count, uint32_t spacing)
    : CCmdAddAuxiliaryNeurons(context, spacing), m_largest(largest), m_smallest(smallest),
      m_requestedCount(count) {
  m_name = kCmdNameAddDecayNeurons;
  // The virtual call resolves to this class's own check during construction and reads members set
  // in the initializer list. On failure the count stays 0 and Execute refuses later.
  if (!CheckParameters())
    return;
  m_count = count;
  // The neurons span one spacing with count - 1 gaps. A single neuron has no gap, and its index 0
  // makes the step irrelevant, so the other branch merely avoids dividing by zero.
  m_xStep = count > 1 ? double(spacing) / double(count - 1) : double(spacing);
}

bool CCmdAddDecayNeurons::CheckParameters() const {
  // Written so that a NaN fails every check.
  return m_requestedCount != 0 && m_smallest >= kMinAllowedSustain &&
         m_largest <= kMaxAllowedSustain && m_smallest <= m_largest &&
         m_requestedCount <= kMaxAllowedCount;
}

// to_chars ignores the locale, so the decimal separator is a point that find can rely on. Digits
// are cut, not rounded: 0.98765 becomes "0.987", while 0.9 is short enough to stay as it is.
std::string CCmdAddDecayNeurons::FormatSustain(double sustain) {
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, sustain, std::chars_format::general, 7);
  std::string text(buffer, result.ptr);
  size_t point = text.find('.');
  if (point != std::string::npos && point > 0 && text.size() > point + 1 + kNameDecimals)
    text.resize(point + 1 + kNameDecimals);
  return text;
}

void CCmdAddDecayNeurons::Shape(CNeuron &neuron, CLink &link, const CNeuron &source,
                                uint32_t index) const {
  double sustain = m_largest;
  if (m_count > 1) {
    double step = (m_largest - m_smallest) / double(m_count - 1);
    // The last neuron takes the smallest factor directly, free of rounding error from the steps.
    // From 0.9 down to 0.5 with 5 neurons the step is 0.1, giving 0.9, 0.8, 0.7, 0.6 and 0.5.
    sustain = index + 1 == m_count ? m_smallest : m_largest - index * step;
  }
  neuron.m_actFunc = AF_IDENTICAL;
  neuron.m_actSustain = sustain;
  neuron.m_name = source.m_name + " DCY " + FormatSustain(sustain);
  // Sustain and weight add up to 1, for example 0.9 and 0.1. The upper limit on sustain keeps the
  // weight above zero.
  link.SetOwnWeight(1.0 - sustain);
  link.SetLength(1);
}

//===----------------------------------------------------------------------===//
// Delay neurons
//===----------------------------------------------------------------------===//

CCmdAddDelayNeurons::CCmdAddDelayNeurons(ICmdContext &context, int32_t smallest, int32_t largest,
                                         uint32_t spacing)
    : CCmdAddAuxiliaryNeurons(context, spacing), m_largest(largest), m_smallest(smallest) {
  m_name = kCmdNameAddDelayNeurons;
  if (!CheckParameters())
    return;
  // Computed only after the check, which keeps the difference non-negative and small. Lengths 2 to
  // 5 give 4 neurons and an x step of a third of the spacing.
  m_count = uint32_t(largest - smallest + 1);
  m_xStep = m_count > 1 ? double(spacing) / double(largest - smallest) : double(spacing);
}

bool CCmdAddDelayNeurons::CheckParameters() const {
  return m_smallest >= kMinAllowedLength && m_largest <= kMaxAllowedLength &&
         m_smallest <= m_largest;
}

void CCmdAddDelayNeurons::Shape(CNeuron &neuron, CLink &link, const CNeuron &source,
                                uint32_t index) const {
  // Index 0 has the smallest length and index count - 1 the largest: for 2 to 5, index 3 gives 5.
  int32_t length = m_smallest + int32_t(index);
  neuron.m_actFunc = AF_IDENTICAL;
  neuron.m_actSustain = 0.0;
  neuron.m_name = source.m_name + " DLY " + std::to_string(length);
  link.SetOwnWeight(1.0);
  link.SetLength(length);
}

//===----------------------------------------------------------------------===//
// Integrator neurons
//===----------------------------------------------------------------------===//

CCmdAddIntegratorNeurons::CCmdAddIntegratorNeurons(ICmdContext &context, uint32_t smallest,
                                                   uint32_t largest, uint32_t count,
                                                   uint32_t spacing)
    : CCmdAddAuxiliaryNeurons(context, spacing), m_largest(largest), m_smallest(smallest),
      m_requestedCount(count) {
  m_name = kCmdNameAddIntegratorNeurons;
  if (!CheckParameters())
    return;
  m_count = count;
  m_xStep = count > 1 ? double(spacing) / double(count - 1) : double(spacing);
}

bool CCmdAddIntegratorNeurons::CheckParameters() const {
  // The order matters for the unsigned arithmetic below: a zero count or a smallest above the
  // largest returns here, before either subtraction could wrap. A smallest capacity of at least 1
  // also keeps 1 / capacity finite.
  if (m_requestedCount == 0 || m_smallest < kMinAllowedCapacity || m_smallest > m_largest ||
      m_requestedCount > kMaxAllowedCount)
    return false;
  // One or two neurons sit on the end values and need no step between them. From 100 down to 10
  // with 4 neurons, 90 % 3 is 0 and the range is accepted; with 5 neurons, 90 % 4 is 2 and it is
  // refused.
  return m_requestedCount < 3 || (m_largest - m_smallest) % (m_requestedCount - 1) == 0;
}

void CCmdAddIntegratorNeurons::Shape(CNeuron &neuron, CLink &link, const CNeuron &source,
                                     uint32_t index) const {
  uint32_t capacity = m_largest;
  if (m_count > 1) {
    // The division leaves no remainder, thanks to CheckParameters: 100 down to 10 with 4 neurons
    // has step 30 and gives 100, 70, 40 and 10.
    uint32_t step = (m_largest - m_smallest) / (m_count - 1);
    capacity = index + 1 == m_count ? m_smallest : m_largest - index * step;
  }
  neuron.m_actFunc = AF_IDENTICAL_M11;
  neuron.m_actSustain = 1.0;
  // The capacity goes into the name unsigned: it may exceed the int range.
  neuron.m_name = source.m_name + " INT" + std::to_string(capacity);
  // A capacity of 4 gives weight 0.25, so four inputs of 1 contribute 1 in total.
  link.SetOwnWeight(1.0 / double(capacity));
  link.SetLength(1);
}
