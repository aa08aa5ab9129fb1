//===- LessonAveragingDlg.cpp - The averaged lesson dialog ----------------===//

#include "app/lessons/LessonAveragingDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "lessons/AveragedLesson.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

// The proposal is cut to the current count before the field is filled, so 12 of 10 opens as 10.
// The dialog then keeps its number in m_remaining, which accept() replaces from the field.
CLessonAveragingDlg::CLessonAveragingDlg(uint32_t remaining, uint32_t current, QWidget *parent)
    : QDialog(parent), m_remaining(std::min(remaining, current)), m_current(current) {
  SetDialogHelpId(this, 229);
  setWindowTitle("Averaged Lesson Creation");
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel("Current Number of Inputs: " + QString::number(current), this);
  label->setObjectName("currentInputs");
  layout->addWidget(label);
  auto *form = new QFormLayout;
  m_edit = new QLineEdit(QString::number(m_remaining), this);
  m_edit->setObjectName("remaining");
  // The pattern lets digits through but also an empty field, so accept() still has to read and
  // check the text.
  m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_edit));
  auto *remainingLabel = new QLabel("Remaining Number of Inputs:", this);
  remainingLabel->setBuddy(m_edit);
  form->addRow(remainingLabel, m_edit);
  layout->addLayout(form);
  AddOkCancelButtons(this, layout);
}

void CLessonAveragingDlg::accept() {
  // Without a readable number the dialog stays open and m_remaining keeps its former value.
  std::optional<double> remaining = ReadField(m_edit, SFieldRule::Of(EFieldType::UInt));
  if (!remaining)
    return;
  // The number is stored before the check, so GetRemaining() is meaningful only once the dialog
  // has been accepted.
  m_remaining = static_cast<uint32_t>(*remaining);
  if (std::optional<std::string> refusal = ValidateAveragedInputs(m_remaining, m_current)) {
    GetUiService().MessageBox(*refusal, "Data validation error", MB_OK | MB_ICONWARNING);
    return;
  }
  QDialog::accept();
}
