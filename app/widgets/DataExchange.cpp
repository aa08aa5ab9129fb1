//===- DataExchange.cpp - Reading numbers typed into dialog fields --------===//

#include "app/widgets/DataExchange.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

/// \p text without the blanks and tabs around it.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

/// Drops one leading '+'; false when nothing is left or a second sign
/// follows.
bool SkipPlus(std::string_view &text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
      return false;
  }
  return !text.empty();
}

/// The whole of \p text as an integer; false for anything else.
bool ParseInteger(std::string_view text, int64_t &value) {
  if (!SkipPlus(text))
    return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

/// The whole of \p text as a finite double; false for anything else.
bool ParseReal(std::string_view text, double &value) {
  if (!SkipPlus(text))
    return false;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

/// The limits of \p type itself.
void TypeLimits(EFieldType type, double &min, double &max) {
  switch (type) {
  case EFieldType::Int:
    min = std::numeric_limits<int32_t>::min();
    max = std::numeric_limits<int32_t>::max();
    return;
  case EFieldType::UInt:
    min = 0;
    max = std::numeric_limits<uint32_t>::max();
    return;
  case EFieldType::Byte:
    min = 0;
    max = 255;
    return;
  case EFieldType::Double:
    min = -std::numeric_limits<double>::max();
    max = std::numeric_limits<double>::max();
    return;
  }
}

// The shortest digits that read back as \p value, laid out as "%.15g" lays
// out its numbers: plain decimals for magnitudes from 1e-5 below 1e15
// ("1000000", not "1e+06"), exponents outside.
std::string FormatReal(double value) {
  char buffer[400];
  const double magnitude = std::fabs(value);
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e15);
  const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

} // namespace

std::string GetParseMessage(EFieldType type) {
  switch (type) {
  case EFieldType::Int:
    return "Enter an integer.";
  case EFieldType::UInt:
    return "Enter a positive integer.";
  case EFieldType::Byte:
    return "Enter an integer between 0 and 255.";
  case EFieldType::Double:
    break;
  }
  return "Enter a number.";
}

std::string GetRangeMessage(EFieldType type, double min, double max) {
  const char *const kind = type == EFieldType::Double ? "a number" : "an integer";
  return std::string("Enter ") + kind + " between " + FormatFieldValue(min, type) + " and " +
         FormatFieldValue(max, type) + ".";
}

std::string FormatFieldValue(double value, EFieldType type) {
  if (type == EFieldType::Double)
    return FormatReal(value);
  return std::to_string(static_cast<int64_t>(value));
}

SFieldResult CheckField(std::string_view text, const SFieldRule &rule) {
  SFieldResult result;
  text = Trimmed(text);
  double value = 0.0;
  if (rule.type == EFieldType::Double) {
    if (!ParseReal(text, value)) {
      result.message = GetParseMessage(rule.type);
      return result;
    }
  } else {
    int64_t integer = 0;
    double min = 0, max = 0;
    TypeLimits(rule.type, min, max);
    if (!ParseInteger(text, integer) || double(integer) < min || double(integer) > max) {
      result.message = GetParseMessage(rule.type);
      return result;
    }
    value = double(integer);
  }
  if (rule.ranged && !(value >= rule.min && value <= rule.max)) {
    result.message = GetRangeMessage(rule.type, rule.min, rule.max);
    return result;
  }
  result.ok = true;
  result.value = value;
  return result;
}
