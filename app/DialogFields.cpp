//===- DialogFields.cpp - Numeric fields of the small dialogs -------------===//

#include "app/DialogFields.h"

#include "platform/UiService.h"

#include <QLineEdit>

// Shows numbers in line edits and reads them back through CheckField; a refused text brings up its
// message, then gets the focus and is selected, so that typing replaces it.
void ShowFieldValue(QLineEdit *edit, double value, EFieldType type) {
  edit->setText(QString::fromStdString(FormatFieldValue(value, type)));
}

std::optional<double> ReadField(QLineEdit *edit, const SFieldRule &rule) {
  const SFieldResult result = CheckField(edit->text().toStdString(), rule);
  if (result.ok)
    return result.value;
  AfxMessageBox(result.message, MB_OK | MB_ICONEXCLAMATION);
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}
