//===- DialogFields.cpp - Numeric fields of the small dialogs -------------===//

#include "app/widgets/DialogFields.h"

#include "platform/UiService.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

// Connects line edits and dialog buttons to the shared field rules: values are formatted on the
// way in and checked by CheckField on the way out.
void ShowFieldValue(QLineEdit *edit, double value, EFieldType type) {
  edit->setText(QString::fromStdString(FormatFieldValue(value, type)));
}

std::optional<double> ReadField(QLineEdit *edit, const SFieldRule &rule) {
  const SFieldResult result = CheckField(edit->text().toStdString(), rule);
  if (result.ok)
    return result.value;
  // The message comes first, so that focus and selection are set once it has been dismissed and
  // typing replaces the refused text.
  AfxMessageBox(result.message, MB_OK | MB_ICONEXCLAMATION);
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}

QDialogButtonBox *AddOkCancelButtons(QDialog *dialog, QBoxLayout *layout) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
  layout->addWidget(buttons);
  // QDialog::accept is virtual, so a dialog that overrides it, as CEditCommentDlg does, gets its
  // own version called.
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}
