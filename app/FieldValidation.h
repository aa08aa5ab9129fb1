//===- FieldValidation.h - Reading and range-checking dialog fields -*- C++ -*-===//
//
// The settings dialogs read their edit fields the way the dialog framework of
// the original program did: a text that is not a number of the field's kind
// is refused with "Please enter a number." (or "an integer", "a positive
// integer"), a number outside the field's range with "Please enter a number
// between <low> and <high>." (integers: "an integer between ..."). The first
// refused field keeps its dialog open. This header is the Qt-free part:
// parsing and the message texts.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// What kind of number a field holds.
enum class EFieldKind {
  Double, ///< a 64-bit real; bounds shown with 15 significant digits
  Float,  ///< a 32-bit real; bounds shown with 6 significant digits
  Int,    ///< a signed 32-bit integer
  UInt,   ///< an unsigned 32-bit integer
  Byte,   ///< an integer 0..255
};

/// How one field is read: its kind and, when \c ranged, its inclusive range.
struct SFieldRule {
  EFieldKind kind = EFieldKind::Double;
  bool ranged = false;
  double low = 0.0;
  double high = 0.0;

  /// A real field with range \p lo .. \p hi.
  static SFieldRule Real(double lo, double hi) { return {EFieldKind::Double, true, lo, hi}; }
  /// A real field with any value.
  static SFieldRule AnyReal() { return {EFieldKind::Double, false, 0.0, 0.0}; }
  /// A float field with range \p lo .. \p hi.
  static SFieldRule Float(double lo, double hi) { return {EFieldKind::Float, true, lo, hi}; }
  /// A signed integer field with range \p lo .. \p hi.
  static SFieldRule Integer(double lo, double hi) { return {EFieldKind::Int, true, lo, hi}; }
  /// An unsigned integer field with range \p lo .. \p hi.
  static SFieldRule Unsigned(double lo, double hi) { return {EFieldKind::UInt, true, lo, hi}; }
  /// An unsigned integer field with any value.
  static SFieldRule AnyUnsigned() { return {EFieldKind::UInt, false, 0.0, 0.0}; }
  /// A byte field with range \p lo .. \p hi.
  static SFieldRule Byte(double lo, double hi) { return {EFieldKind::Byte, true, lo, hi}; }
};

/// The outcome of reading one field: the value, or the message that refuses
/// the text.
struct SFieldResult {
  double value = 0.0;
  std::optional<std::string> error;
  bool ok() const { return !error.has_value(); }
};

/// Reads \p text (surrounding blanks ignored) as a field of \p rule.
SFieldResult ReadField(std::string_view text, const SFieldRule &rule);

/// \p value as a field of \p kind shows it: reals with up to 15 (floats 6)
/// significant digits, integers as integers.
std::string FormatFieldValue(double value, EFieldKind kind);

/// The refusal of a value outside \p rule's range.
std::string RangeMessage(const SFieldRule &rule);
