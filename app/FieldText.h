//===- FieldText.h - Numbers in dialog fields -------------------*- C++ -*-===//
//
// How the dialogs show numbers in their edit fields and read them back: the
// shortest text that reads back as the very same value (so that a value shown
// and confirmed unchanged is written back unchanged), and reading with the
// range check and the standard messages of a refused field.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The shortest text of \p value that reads back as the same double.
std::string FormatFieldDouble(double value);
/// The text of \p value.
std::string FormatFieldInt(int64_t value);

/// The outcome of reading a field: the value, or the message that refuses
/// the entry.
template <class T> struct SFieldRead {
  std::optional<T> value;
  std::string message;
};

/// Reads a double from \p text (blanks around it allowed). Refused with
/// "Please enter a number." when it is no number, with "Please enter a number
/// between <min> and <max>." when it lies outside \p min .. \p max.
SFieldRead<double> ReadFieldDouble(const std::string &text, double min, double max);
/// Reads a double with no range check (any finite number).
SFieldRead<double> ReadFieldDouble(const std::string &text);
/// Reads an integer from \p text. Refused with "Please enter an integer."
/// when it is no integer, with "Please enter an integer between <min> and
/// <max>." when it lies outside \p min .. \p max.
SFieldRead<int64_t> ReadFieldInt(const std::string &text, int64_t min, int64_t max);
