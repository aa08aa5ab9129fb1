//===- AuxNeuronChecks.cpp - Checks of the auxiliary-neuron dialogs -------===//

#include "app/structure/AuxNeuronChecks.h"

#include "app/widgets/DataExchange.h"

#include "document/StructureCommands.h"

#include <cstdio>

namespace {

// Turns the typed texts of the three dialogs into numbers and tests whether they fit together.
// Each check reads its fields in order through Read, stops at the first error, and copies its
// local result to the caller's values only at the end, so a refusal leaves those untouched. An
// empty optional means success.
constexpr uint32_t kMaxCount = 1000000;
constexpr uint32_t kMinCapacity = 1;

// The false flag marks a message about the values themselves, unlike the true set by Read for
// field messages.
SFieldError Refuse(std::string text, int field) { return {std::move(text), field, false}; }

/// Reads \p text into \p out by \p rule; the standard message on failure.
template <class T>
std::optional<SFieldError> Read(const std::string &text, int field, const SFieldRule &rule, T &out) {
  const SFieldResult result = CheckField(text, rule);
  if (!result.ok)
    return SFieldError{result.message, field, true};
  out = static_cast<T>(result.value);
  return std::nullopt;
}

/// A count field: 1 .. 1000000.
const SFieldRule kCountRule = SFieldRule::Range(EFieldType::UInt, 1, kMaxCount);

std::string Format(const char *format, int value) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

} // namespace

std::optional<SFieldError> CheckDecayNeurons(const SAuxNeuronTexts &texts, SDecayValues &values) {
  SDecayValues v;
  if (auto error = Read(texts.count, kFieldDecayCount, kCountRule, v.count))
    return error;
  if (auto error = Read(texts.first, kFieldDecayMax, SFieldRule::Of(EFieldType::Double), v.max))
    return error;
  if (auto error = Read(texts.second, kFieldDecayMin, SFieldRule::Of(EFieldType::Double), v.min))
    return error;
  if (std::optional<SDialogInputError> error = CheckDecayDialog(v.count, v.max, v.min)) {
    // Translates the field code of the shared check into this dialog's control number; any code
    // other than max or min puts the focus on the count.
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
  if (auto error = Read(texts.first, kFieldDelayFrom, SFieldRule::Of(EFieldType::UInt), v.from))
    return error;
  if (auto error = Read(texts.second, kFieldDelayTo, SFieldRule::Of(EFieldType::UInt), v.to))
    return error;
  if (std::optional<SDialogInputError> error = CheckDelayDialog(v.from, v.to))
    return Refuse(error->message, error->field == LF_TO ? kFieldDelayTo : kFieldDelayFrom);
  values = v;
  return std::nullopt;
}

std::optional<SFieldError> CheckIntegratorNeurons(const SAuxNeuronTexts &texts,
                                                  SIntegratorValues &values) {
  SIntegratorValues v;
  if (auto error = Read(texts.count, kFieldIntegratorCount, kCountRule, v.count))
    return error;
  if (auto error = Read(texts.first, kFieldIntegratorMax, SFieldRule::Of(EFieldType::UInt), v.max))
    return error;
  if (auto error = Read(texts.second, kFieldIntegratorMin, SFieldRule::Of(EFieldType::UInt), v.min))
    return error;
  const std::string below =
      Format("Minimum allowed value for integrator capacity is %d.", int(kMinCapacity));
  if (v.max == 0)
    return Refuse(below, kFieldIntegratorMax);
  // With a single neuron the minimum is not compared, so the defaults of 1000 for both pass. It
  // must still be readable as a number, since Read has already run on it.
  if (v.count >= 2) {
    if (v.min == 0)
      return Refuse(below, kFieldIntegratorMin);
    if (v.min >= v.max)
      return Refuse("Minimum integrator capacity must be smaller than maximum integrator "
                    "capacity.",
                    kFieldIntegratorMin);
    // The capacities need a whole step between neighbours. Count 5 with 200 to 1000 gives 800 / 4
    // = 200 and passes; 300 to 1000 leaves 700 % 4 = 3 and is refused. The test before it ensures
    // min < max, so the unsigned subtraction cannot wrap.
    if (v.count > 2 && (v.max - v.min) % (v.count - 1) != 0)
      return Refuse("Number of integrator neurons to be generated does not match integration "
                    "capacity range: Not possible to generate equidistant integration capacities "
                    "from these values.",
                    kFieldIntegratorCount);
  }
  values = v;
  return std::nullopt;
}
