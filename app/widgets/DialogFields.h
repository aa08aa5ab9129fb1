//===- DialogFields.h - Numeric fields of the small dialogs -----*- C++ -*-===//
//
// Puts the field checks of DataExchange.h onto line edits: a dialog shows a
// value in its edit and, on OK, reads it back. A failed check shows the
// standard message through the user-interaction port (exclamation icon,
// the program's name as caption) and puts the focus into the field with its
// text selected, so that the dialog can stay open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DataExchange.h"

#include <optional>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QLineEdit;

/// Shows \p value in \p edit as a field of \p type shows it.
void ShowFieldValue(QLineEdit *edit, double value, EFieldType type = EFieldType::Double);

/// Reads \p edit by \p rule. On failure shows the message, focuses and
/// selects the edit and returns nothing.
std::optional<double> ReadField(QLineEdit *edit, const SFieldRule &rule);

/// Adds the OK and Cancel buttons (object names "ok" and "cancel") to the
/// end of \p layout and connects them to \p dialog's accept and reject.
QDialogButtonBox *AddOkCancelButtons(QDialog *dialog, QBoxLayout *layout);
