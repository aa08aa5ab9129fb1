//===- SetCsvFileSeparatorsDlg.cpp - The CSV separators dialog ------------===//

#include "app/lessons/SetCsvFileSeparatorsDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "core/Utilities.h"
#include "platform/UiService.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the two CSV separators in narrow edits and hands the typed text to SetCsvSeparators when
// the user confirms. The dialog keeps no copy of its own: the constructor reads the present
// separators through the getters, and accept passes them back as a pair. Whether a pair is valid
// is decided by SetCsvSeparators and not by the edits, which set no limit of one character.
CSetCsvFileSeparatorsDlg::CSetCsvFileSeparatorsDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 238);
  setWindowTitle("Configure separators for CSV files");
  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel(
      "CSV (Comma Separated Values) file operations require the definition of list and decimal "
      "point separators. Kelvanor automatically uses values according to your locale "
      "settings.\nYou can overwrite these settings, however, by using this dialog.",
      this);
  intro->setWordWrap(true);
  intro->setMinimumWidth(380);
  layout->addWidget(intro);
  auto *rule = new QLabel(
      "The separators must not be identical and must be exactly one character long.", this);
  rule->setWordWrap(true);
  layout->addWidget(rule);
  auto *fields = new QGridLayout;
  // The empty columns 0 and 3 share the spare width, which keeps the labels and edits of columns 1
  // and 2 together in the middle.
  fields->setColumnStretch(0, 1);
  fields->setColumnStretch(3, 1);
  m_list = new QLineEdit(QString::fromStdString(GetCsvListSeparator()), this);
  m_list->setObjectName("listSeparator");
  m_decimal = new QLineEdit(QString::fromStdString(GetCsvDecimalSeparator()), this);
  m_decimal->setObjectName("decimalSeparator");
  for (QLineEdit *edit : {m_list, m_decimal})
    edit->setFixedWidth(32);
  // Each label names its field for screen readers.
  auto *listLabel = new QLabel("List separator:", this);
  listLabel->setBuddy(m_list);
  auto *decimalLabel = new QLabel("Decimal separator:", this);
  decimalLabel->setBuddy(m_decimal);
  fields->addWidget(listLabel, 0, 1);
  fields->addWidget(m_list, 0, 2);
  fields->addWidget(decimalLabel, 1, 1);
  fields->addWidget(m_decimal, 1, 2);
  layout->addLayout(fields);
  // OK and Cancel in the desktop's order, as in every other dialog.
  AddOkCancelButtons(this, layout)->button(QDialogButtonBox::Ok)->setDefault(true);
}

// Both texts go in one call, since whether one separator is valid depends on the other: ',' may
// serve as either but not as both.
void CSetCsvFileSeparatorsDlg::accept() {
  if (!SetCsvSeparators(m_list->text().toStdString(), m_decimal->text().toStdString())) {
    GetUiService().MessageBox("Both separators must be non-space chars, exactly one character "
                              "long\nand must not be identical.\nThe decimal separator must bei "
                              "either ',' or '.'",
                              "Invalid data entered", MB_OK | MB_ICONERROR);
    // Returning without QDialog::accept leaves the dialog open with the typed text still in the
    // edits.
    return;
  }
  QDialog::accept();
}
