//===- MultiEditControls.cpp - Widgets of multi-selection editing ---------===//

#include "app/MultiEditControls.h"

#include "app/FieldText.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <vector>

// Translates between the values of a multi-selection and the widgets that show them. The Show
// functions fill boxes and edit fields, ConnectChangeBox keeps controls in step with later clicks,
// and ReadFlag and CFieldReader bring the input back. CFieldReader carries one shared success flag
// through a chain of reads, so the first refusal decides the outcome of the whole chain.
void ShowChangeState(QCheckBox *change, QWidget *control, bool mixed) {
  change->setChecked(!mixed);
  change->setEnabled(mixed);
  if (control)
    control->setEnabled(!mixed);
}

void ConnectChangeBox(QCheckBox *change, std::initializer_list<QWidget *> controls) {
  std::vector<QWidget *> targets(controls);
  // The lambda holds its own copy of the pointers, because the array behind an initializer_list
  // doesn't outlive the call. With the box as context, the connection ends when the box is
  // destroyed.
  QObject::connect(change, &QCheckBox::toggled, change, [targets](bool ticked) {
    for (QWidget *control : targets)
      control->setEnabled(ticked);
  });
}

void ShowFlag(QCheckBox *box, int state) {
  if (state == TS_MIXED) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    return;
  }
  // Leaving three-state mode keeps the user from clicking an agreed flag into the indeterminate
  // state.
  box->setTristate(false);
  box->setCheckState(state == TS_ON ? Qt::Checked : Qt::Unchecked);
}

int ReadFlag(const QCheckBox *box) {
  switch (box->checkState()) {
  case Qt::Checked:
    return TS_ON;
  case Qt::PartiallyChecked:
    return TS_MIXED;
  default:
    return TS_OFF;
  }
}

void ShowDouble(QLineEdit *edit, double value) {
  edit->setText(QString::fromStdString(FormatFieldDouble(value)));
}

void ShowInt(QLineEdit *edit, int64_t value) {
  edit->setText(QString::fromStdString(FormatFieldInt(value)));
}

CFieldReader &CFieldReader::Double(QLineEdit *edit, double &value, double min, double max) {
  // After one refusal, later fields are not even parsed, so the user sees a single message.
  if (!m_ok)
    return *this;
  const SFieldRead<double> read = ReadFieldDouble(edit->text().toStdString(), min, max);
  if (!read.value) {
    Refuse(edit, read.message);
    return *this;
  }
  value = *read.value;
  return *this;
}

CFieldReader &CFieldReader::Double(QLineEdit *edit, double &value) {
  if (!m_ok)
    return *this;
  const SFieldRead<double> read = ReadFieldDouble(edit->text().toStdString());
  if (!read.value) {
    Refuse(edit, read.message);
    return *this;
  }
  value = *read.value;
  return *this;
}

void CFieldReader::ReadInt(QLineEdit *edit, int64_t &value, int64_t min, int64_t max) {
  if (!m_ok)
    return;
  const SFieldRead<int64_t> read = ReadFieldInt(edit->text().toStdString(), min, max);
  if (!read.value) {
    Refuse(edit, read.message);
    return;
  }
  // Int() passes in a 64-bit copy and narrows it afterwards, so the range given there must fit the
  // target type.
  value = *read.value;
}

void CFieldReader::Refuse(QLineEdit *edit, const std::string &message) {
  m_ok = false;
  GetUiService().MessageBox(message, "", MB_OK | MB_ICONWARNING);
  // Runs after the message box has closed, so that typing replaces the refused text.
  edit->setFocus();
  edit->selectAll();
}
