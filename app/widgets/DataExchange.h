//===- DataExchange.h - Reading numbers typed into dialog fields -*- C++ -*-===//
//
// The field checks every small dialog applies on OK: a field's text is read
// as the field's type (int, unsigned, byte or double) and tested against the
// field's range. A failed check yields the standard message the user sees
// ("Enter an integer between 5 and 500.", "Enter a number.");
// the dialog shows it and stays open. Qt-free; DialogFields.h puts it onto
// line edits.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

/// The C type a numeric field exchanges its value with.
enum class EFieldType {
  Int,    ///< 32-bit signed
  UInt,   ///< 32-bit unsigned
  Byte,   ///< 0 .. 255
  Double, ///< a finite double
};

/// How one numeric field is read and checked.
struct SFieldRule {
  EFieldType type = EFieldType::Double;
  /// Whether min and max apply (beyond the limits of the type).
  bool ranged = false;
  double min = 0.0;
  double max = 0.0;

  /// A field of \p type without a range of its own.
  static constexpr SFieldRule Of(EFieldType type) { return {type, false, 0.0, 0.0}; }
  /// A field of \p type that takes \p min .. \p max (both included).
  static constexpr SFieldRule Range(EFieldType type, double min, double max) {
    return {type, true, min, max};
  }
};

/// What reading one field gave: the value, or the message to show.
struct SFieldResult {
  bool ok = false;
  double value = 0.0;
  std::string message;
};

/// Reads \p text (blanks around it allowed, '.' as the decimal point, no
/// other characters) as \p rule's type and checks its range. Non-numbers,
/// values beyond the type and non-finite doubles give the type's message;
/// values outside the range give the range message.
SFieldResult CheckField(std::string_view text, const SFieldRule &rule);

/// The message for a field of \p type whose text is not a value of the type:
/// "Enter an integer.", "Enter a positive integer.", "Enter an integer
/// between 0 and 255." or "Enter a number." (the framework's own texts).
std::string GetParseMessage(EFieldType type);

/// The message for a value of \p type outside \p min .. \p max: "Enter an
/// integer between <min> and <max>." for the integer types, "Enter a number
/// between <min> and <max>." for doubles.
std::string GetRangeMessage(EFieldType type, double min, double max);

/// The text a field of \p type shows for \p value: integers in decimal,
/// doubles in their shortest form that reads back as the same double (so
/// that a value at a range's border stays inside when the field is taken
/// unchanged).
std::string FormatFieldValue(double value, EFieldType type);
