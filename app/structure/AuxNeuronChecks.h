//===- AuxNeuronChecks.h - Checks of the auxiliary-neuron dialogs -*- C++ -*-===//
//
// The checks that the dialogs "Add Decay Neurons", "Add Delay Neurons" and
// "Add Integrator Neurons" make when OK is pressed: the fields are read in
// order with the standard field checks (DataExchange.h: a text that is no
// number, or a count outside 1..1000000, gets its standard message), then the values are checked in the dialogs' order. Each
// check names its message and the field that gets the focus. Plain
// functions, tested without a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The caption of every message of the three dialogs (spelled so).
inline constexpr const char kAuxNeuronCaption[] = "Ivalid data entered";

/// The control numbers of the fields.
enum EAuxNeuronField : int {
  kFieldDecayCount = 1247,
  kFieldDecayMax = 1248,
  kFieldDecayMin = 1249,
  kFieldDelayFrom = 1250,
  kFieldDelayTo = 1251,
  kFieldIntegratorCount = 1320,
  kFieldIntegratorMax = 1321,
  kFieldIntegratorMin = 1322,
};

/// A refused value: the message and the field that gets the focus.
/// \p rangeMessage marks the range and number messages of field reading,
/// which show without the dialogs' caption.
struct SFieldError {
  std::string text;
  int field = 0;
  bool rangeMessage = false;

  bool operator==(const SFieldError &) const = default;
};

/// The three fields of a dialog as typed.
struct SAuxNeuronTexts {
  std::string count; ///< unused by the delay dialog
  std::string first; ///< Max (decay, integrator) or From (delay)
  std::string second; ///< Min (decay, integrator) or To (delay)
};

/// The values of a dialog that passed its checks.
struct SDecayValues {
  uint32_t count = 5;
  double max = 0.99;
  double min = 0.1;
};
struct SDelayValues {
  uint32_t from = 2;
  uint32_t to = 6;
};
struct SIntegratorValues {
  uint32_t count = 1;
  uint32_t max = 1000;
  uint32_t min = 1000;
};

/// The decay dialog's checks (see the file comment); on success \p values
/// holds the values.
std::optional<SFieldError> CheckDecayNeurons(const SAuxNeuronTexts &texts, SDecayValues &values);
/// The delay dialog's checks.
std::optional<SFieldError> CheckDelayNeurons(const SAuxNeuronTexts &texts, SDelayValues &values);
/// The integrator dialog's checks.
std::optional<SFieldError> CheckIntegratorNeurons(const SAuxNeuronTexts &texts,
                                                  SIntegratorValues &values);
