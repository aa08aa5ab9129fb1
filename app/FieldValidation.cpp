//===- FieldValidation.cpp - Reading and range-checking dialog fields -----===//

#include "app/FieldValidation.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace {

// Reads a field text according to its rule and words the refusal when it does not fit. ReadField
// trims the text, parses it by kind, checks that it is finite and then, for ranged rules, compares
// it with the inclusive bounds. Integers and reals both travel as double, which holds each 32-bit
// integer exactly. RangeMessage formats the bounds with FormatFieldValue, so they look like values
// of the same kind.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Defined by exclusion: a kind added to the enum counts as an integer until it is named here.
bool IsInteger(EFieldKind kind) { return kind != EFieldKind::Double && kind != EFieldKind::Float; }

/// The message for a text that is no number of \p kind.
std::string ParseMessage(EFieldKind kind) {
  switch (kind) {
  case EFieldKind::Double:
  case EFieldKind::Float:
    return "Please enter a number.";
  case EFieldKind::Int:
    return "Please enter an integer.";
  case EFieldKind::UInt:
    return "Please enter a positive integer.";
  case EFieldKind::Byte:
    return "Please enter an integer between 0 and 255.";
  }
  // Reached only for a value outside the enumerators, since the switch returns for each of them.
  return "Please enter a number.";
}

/// Parses a real; std::from_chars takes no leading '+'.
std::optional<double> ParseReal(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

/// Parses an integer of \p kind (its storage range, not the field's).
std::optional<double> ParseInteger(std::string_view text, EFieldKind kind) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  // The range test below would let "-0" through as 0, so a minus is refused by its character for
  // the unsigned kinds.
  if (kind != EFieldKind::Int && !text.empty() && text.front() == '-')
    return std::nullopt;
  // 64 bits hold the full range of both int32_t and uint32_t, so one parse serves all integer
  // kinds and the limits are applied afterwards.
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  const int64_t low = kind == EFieldKind::Int ? std::numeric_limits<int32_t>::min() : 0;
  const int64_t high = kind == EFieldKind::Int    ? std::numeric_limits<int32_t>::max()
                       : kind == EFieldKind::Byte ? 255
                                                  : std::numeric_limits<uint32_t>::max();
  if (value < low || value > high)
    return std::nullopt;
  return double(value);
}

} // namespace

std::string FormatFieldValue(double value, EFieldKind kind) {
  char buffer[64];
  std::to_chars_result result{};
  // Integer kinds drop any fraction here: 2.7 is shown as "2".
  if (IsInteger(kind))
    result = std::to_chars(buffer, buffer + sizeof buffer, int64_t(value));
  else
    result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general,
                           kind == EFieldKind::Float ? 6 : 15);
  return std::string(buffer, result.ptr);
}

std::string RangeMessage(const SFieldRule &rule) {
  const char *noun = IsInteger(rule.kind) ? "an integer" : "a number";
  return std::string("Please enter ") + noun + " between " + FormatFieldValue(rule.low, rule.kind) +
         " and " + FormatFieldValue(rule.high, rule.kind) + ".";
}

SFieldResult ReadField(std::string_view text, const SFieldRule &rule) {
  text = Trim(text);
  std::optional<double> value =
      IsInteger(rule.kind) ? ParseInteger(text, rule.kind) : ParseReal(text);
  // Narrowing comes before the finite test: 1e39 is a valid double but becomes infinity as an IEEE
  // float, and is then refused.
  if (value && rule.kind == EFieldKind::Float)
    value = double(float(*value));
  SFieldResult result;
  // "inf" and "nan" parse as reals, so they are caught here and get the same message as a text
  // that is no number.
  if (!value || !std::isfinite(*value)) {
    result.error = ParseMessage(rule.kind);
    return result;
  }
  // Stored before the range check, so an out-of-range result holds both a value and an error; ok()
  // decides, not the value.
  result.value = *value;
  if (!rule.ranged)
    return result;
  // A float field compares in float, as its bounds are floats.
  double low = rule.low, high = rule.high;
  // Typed "0.1" has become the float 0.100000001..., which is above the double 0.1. Without
  // narrowing the bounds too, a field with the upper limit 0.1 would refuse its own limit.
  if (rule.kind == EFieldKind::Float) {
    low = double(float(low));
    high = double(float(high));
  }
  if (!(*value >= low && *value <= high))
    result.error = RangeMessage(rule);
  return result;
}
