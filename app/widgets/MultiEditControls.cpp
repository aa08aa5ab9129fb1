//===- MultiEditControls.cpp - Widgets of multi-selection editing ---------===//

#include "app/widgets/MultiEditControls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <vector>

// Moves values between a property page's widgets and the multi-selection convention, keeping no
// state of its own. ShowChangeState sets the starting state of a "Change" box and its control, and
// ConnectChangeBox makes controls follow later ticks.
void ShowChangeState(QCheckBox *change, QWidget *control, bool mixed) {
  change->setChecked(!mixed);
  change->setEnabled(mixed);
  // Set directly as well, because toggled is not emitted when the tick stays as it was.
  if (control)
    control->setEnabled(!mixed);
}

void ConnectChangeBox(QCheckBox *change, std::initializer_list<QWidget *> controls) {
  std::vector<QWidget *> targets(controls);
  // Captures a copy, since the initializer list's array need not outlive this call.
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
  ShowFieldValue(edit, value, EFieldType::Double);
}

// Formats the integer itself, as a detour through double would round values such as
// 9007199254740993.
void ShowInt(QLineEdit *edit, int64_t value) {
  edit->setText(QString::number(value));
}

std::optional<double> PeekField(const QLineEdit *edit, const SFieldRule &rule) {
  const SFieldResult result = CheckField(edit->text().toStdString(), rule);
  if (!result.ok)
    return std::nullopt;
  return result.value;
}
