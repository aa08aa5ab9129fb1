//===- FieldText.cpp - Numbers in dialog fields ---------------------------===//

#include "app/FieldText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace {

// Converts numbers to field text and back without using the process locale. The readers trim
// blanks, drop one leading plus, parse, and then compare with inclusive bounds. A result carries
// either a value or a message, so callers can test the value alone.
std::string_view Trimmed(const std::string &text) {
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
    view.remove_prefix(1);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
    view.remove_suffix(1);
  return view;
}

/// The text of a range bound as the standard message shows it.
std::string BoundText(double value) {
  char buffer[64];
  // With 17 significant digits a bound such as 0.5 stays "0.5", but 0.1 appears as
  // 0.10000000000000001.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                    std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

std::optional<double> ParseDouble(const std::string &text) {
  std::string_view view = Trimmed(text);
  if (!view.empty() && view.front() == '+')
    view.remove_prefix(1);
  if (view.empty())
    return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
  // The whole text must be used up, so "1.5x" is refused. The finite test is needed because
  // from_chars also accepts "inf" and "nan".
  if (result.ec != std::errc() || result.ptr != view.data() + view.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

} // namespace

std::string FormatFieldDouble(double value) {
  char buffer[64];
  // Without a precision argument to_chars picks the shortest text that reads back exactly; 64
  // characters are ample for that.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string FormatFieldInt(int64_t value) { return std::to_string(value); }

SFieldRead<double> ReadFieldDouble(const std::string &text, double min, double max) {
  SFieldRead<double> read;
  const std::optional<double> value = ParseDouble(text);
  if (!value) {
    read.message = "Please enter a number.";
    return read;
  }
  if (*value < min || *value > max) {
    read.message = "Please enter a number between " + BoundText(min) + " and " + BoundText(max) + ".";
    return read;
  }
  read.value = value;
  return read;
}

SFieldRead<double> ReadFieldDouble(const std::string &text) {
  // The bounds are the largest finite doubles, so the range test lets every parsed number through.
  return ReadFieldDouble(text, -std::numeric_limits<double>::max(),
                         std::numeric_limits<double>::max());
}

SFieldRead<int64_t> ReadFieldInt(const std::string &text, int64_t min, int64_t max) {
  SFieldRead<int64_t> read;
  std::string_view view = Trimmed(text);
  if (!view.empty() && view.front() == '+')
    view.remove_prefix(1);
  int64_t value = 0;
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
  // A number too large for int64_t fails here and gets the plain integer message, not the one with
  // the range.
  if (view.empty() || result.ec != std::errc() || result.ptr != view.data() + view.size()) {
    read.message = "Please enter an integer.";
    return read;
  }
  if (value < min || value > max) {
    read.message = "Please enter an integer between " + std::to_string(min) + " and " +
                   std::to_string(max) + ".";
    return read;
  }
  read.value = value;
  return read;
}
