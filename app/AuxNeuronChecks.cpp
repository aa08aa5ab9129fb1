//===- AuxNeuronChecks.cpp - Checks of the auxiliary-neuron dialogs -------===//

#include "app/AuxNeuronChecks.h"

#include "document/StructureCommands.h"

#include <charconv>
#include <cstdio>

namespace {

// Turns the texts of the decay, delay and integrator neuron dialogs into checked numbers. Each
// Check function reads its fields in a fixed order, stops at the first refusal and returns it with
// the field to blame; an empty optional means success. Rules that span several fields run once the
// single fields have parsed, for decay and delay through CheckDecayDialog and CheckDelayDialog.
// The caller's values are written last, from a local copy, so a refusal leaves them as they were.
constexpr uint32_t kMaxCount = 1000000;
constexpr uint32_t kMinCapacity = 1;

/// \p text without leading and trailing blanks.
std::string Trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The format must contain a single int conversion; a result longer than 127 characters is cut to
// fit the buffer.
std::string Format(const char *format, int value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Builds the error for values that parsed but break a rule: its last member is false, whereas the
// Read helpers set it to true.
SFieldError Refuse(std::string text, int field) { return {std::move(text), field, false}; }

/// Reads a count field with its range 1..1000000.
std::optional<SFieldError> ReadCount(const std::string &text, int field, uint32_t &count) {
  std::optional<uint32_t> value = ParseUnsigned(text);
  // The message states both limits as plain text, so it has to change together with kMaxCount.
  if (!value || *value < 1 || *value > kMaxCount)
    return SFieldError{"Please enter an integer between 1 and 1000000.", field, true};
  count = *value;
  return std::nullopt;
}

std::optional<SFieldError> ReadUnsigned(const std::string &text, int field, uint32_t &out) {
  std::optional<uint32_t> value = ParseUnsigned(text);
  if (!value)
    return SFieldError{"Please enter a positive integer.", field, true};
  out = *value;
  return std::nullopt;
}

std::optional<SFieldError> ReadDouble(const std::string &text, int field, double &out) {
  std::optional<double> value = ParseDouble(text);
  if (!value)
    return SFieldError{"Please enter a number.", field, true};
  out = *value;
  return std::nullopt;
}

} // namespace

std::optional<uint32_t> ParseUnsigned(const std::string &text) {
  const std::string t = Trimmed(text);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The end pointer must reach the end of the trimmed text, so "12x" is refused although 12 was
  // read. A sign is refused too, because from_chars takes none for unsigned types.
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    return std::nullopt;
  return value;
}

std::optional<double> ParseDouble(const std::string &text) {
  std::string t = Trimmed(text);
  // std::from_chars accepts no leading plus, so it is dropped first.
  if (!t.empty() && t.front() == '+')
    t.erase(0, 1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    return std::nullopt;
  return value;
}

std::optional<SFieldError> CheckDecayNeurons(const SAuxNeuronTexts &texts, SDecayValues &values) {
  SDecayValues v;
  if (auto error = ReadCount(texts.count, kFieldDecayCount, v.count))
    return error;
  if (auto error = ReadDouble(texts.first, kFieldDecayMax, v.max))
    return error;
  if (auto error = ReadDouble(texts.second, kFieldDecayMin, v.min))
    return error;
  if (std::optional<SDialogInputError> error = CheckDecayDialog(v.count, v.max, v.min)) {
    // An error blamed on neither DF_MAX nor DF_MIN goes to the count field.
    const int field = error->field == DF_MAX   ? kFieldDecayMax
                      : error->field == DF_MIN ? kFieldDecayMin
                                               : kFieldDecayCount;
    return Refuse(error->message, field);
  }
  values = v;
  return std::nullopt;
}

std::optional<SFieldError> CheckDelayNeurons(const SAuxNeuronTexts &texts, SDelayValues &values) {
  SDelayValues v;
  if (auto error = ReadUnsigned(texts.first, kFieldDelayFrom, v.from))
    return error;
  if (auto error = ReadUnsigned(texts.second, kFieldDelayTo, v.to))
    return error;
  if (std::optional<SDialogInputError> error = CheckDelayDialog(v.from, v.to))
    return Refuse(error->message, error->field == LF_TO ? kFieldDelayTo : kFieldDelayFrom);
  values = v;
  return std::nullopt;
}

std::optional<SFieldError> CheckIntegratorNeurons(const SAuxNeuronTexts &texts,
                                                  SIntegratorValues &values) {
  SIntegratorValues v;
  if (auto error = ReadCount(texts.count, kFieldIntegratorCount, v.count))
    return error;
  if (auto error = ReadUnsigned(texts.first, kFieldIntegratorMax, v.max))
    return error;
  if (auto error = ReadUnsigned(texts.second, kFieldIntegratorMin, v.min))
    return error;
  const std::string below =
      Format("Minimum allowed value for integrator capacity is %d.", int(kMinCapacity));
  // A maximum of 0 is refused whatever the count is. The minimum has to parse in any case, but its
  // value matters only from two neurons on.
  if (v.max == 0)
    return Refuse(below, kFieldIntegratorMax);
  if (v.count >= 2) {
    if (v.min == 0)
      return Refuse(below, kFieldIntegratorMin);
    // Must come before the step test: with min below max, the unsigned subtraction there cannot
    // wrap.
    if (v.min >= v.max)
      return Refuse("Minimum integrator capacity must be smaller than maximum integrator "
                    "capacity.",
                    kFieldIntegratorMin);
    // Equal spacing needs the range to split into count - 1 whole steps. Max 10 and min 1 with 4
    // neurons give 9 % 3 = 0, so steps of 3 fit; with 5 neurons 9 % 4 = 1 is refused. Two neurons
    // leave a single step, which any range fits.
    if (v.count > 2 && (v.max - v.min) % (v.count - 1) != 0)
      return Refuse("Number of integrator neurons to be generated does not match integration "
                    "capacity range: Not possible to generate equidistant integration capacities "
                    "from these values.",
                    kFieldIntegratorCount);
  }
  values = v;
  return std::nullopt;
}
