//===- DialogFields.h - Number fields of dialogs ----------------*- C++ -*-===//
//
// How a dialog's number field is taken on OK: the whole text (blanks around
// it allowed) must form the number, read without the process locale; when
// it does not, the dialog shows its standard message and stays open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;

/// An unsigned 32-bit field: decimal digits only.
std::optional<uint32_t> ParseDialogUnsigned(const std::string &text);
/// A real field, read as the C library reads it in the "C" locale.
std::optional<double> ParseDialogDouble(const std::string &text);

/// Takes \p edit as unsigned; shows "Enter a positive integer." and focuses
/// the field when it is not one.
std::optional<uint32_t> TakeUnsignedField(QLineEdit *edit);
/// Takes \p edit as a real number within \p low .. \p high; shows "Enter a
/// number." or "Enter a number between low and high." otherwise.
std::optional<double> TakeDoubleField(QLineEdit *edit, double low, double high,
                                      const char *rangeText);
