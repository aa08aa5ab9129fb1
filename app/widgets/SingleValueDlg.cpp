//===- SingleValueDlg.cpp - A dialog that asks for one number -------------===//

#include "app/widgets/SingleValueDlg.h"

#include "app/widgets/DialogFields.h"

#include "qtcommon/ShownText.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Builds the form and passes the number through m_rule both ways: SetValue formats it by the
// rule's type, and accept reads the text back by the whole rule.
CSingleValueDlg::CSingleValueDlg(const char *caption, const std::string &label,
                                 const SFieldRule &rule, QWidget *parent)
    : QDialog(parent), m_rule(rule) {
  setWindowTitle(caption);
  // Wide enough for the long texts to wrap into a few lines.
  setMinimumWidth(380);
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel(ShownText(label), this);
  text->setObjectName("label");
  text->setWordWrap(true);
  layout->addWidget(text);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("value");
  text->setBuddy(m_edit);
  layout->addWidget(m_edit);
  layout->addStretch();
  AddOkCancelButtons(this, layout);
  // Needs m_edit to exist already, and makes the field open with zero unless the caller sets
  // another value.
  SetValue(0.0);
  m_edit->setFocus();
}

void CSingleValueDlg::SetValue(double value) {
  m_value = value;
  ShowFieldValue(m_edit, value, m_rule.type);
}

void CSingleValueDlg::accept() {
  const std::optional<double> value = ReadField(m_edit, m_rule);
  if (!value)
    return;
  // Stored before the base accept() closes the dialog, so a slot on accepted() already gets the
  // new number from GetValue.
  m_value = *value;
  QDialog::accept();
}
