//===- LimitFftDlg.cpp - The FFT output limits dialog ---------------------===//

#include "app/lessons/LimitFftDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "lessons/LessonFFT.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Modal-style form for a start and end index, opened on the full range from 0 to the given
// maximum. On confirmation, accept reads both fields, checks them as a pair and closes the dialog
// only if they pass; the getters then hand over the result.
CLimitFftDlg::CLimitFftDlg(uint32_t maxIndex, QWidget *parent)
    : QDialog(parent), m_maxIndex(maxIndex), m_end(maxIndex) {
  SetDialogHelpId(this, 228);
  setWindowTitle("Limit FFT Output");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_startEdit = new QLineEdit(QString::number(m_start), this);
  m_startEdit->setObjectName("start");
  m_endEdit = new QLineEdit(QString::number(m_end), this);
  m_endEdit->setObjectName("end");
  auto *endLabel = new QLabel("End Index (max = " + QString::number(maxIndex) + ")", this);
  endLabel->setObjectName("endLabel");
  auto *startLabel = new QLabel("Start Index (min = 0)", this);
  // Each label names its field for screen readers.
  startLabel->setBuddy(m_startEdit);
  endLabel->setBuddy(m_endEdit);
  form->addRow(startLabel, m_startEdit);
  form->addRow(endLabel, m_endEdit);
  // The form layout was created without a parent; adding it here gives it to the dialog's layout,
  // which then owns it.
  layout->addLayout(form);
  AddOkCancelButtons(this, layout);
}

void CLimitFftDlg::accept() {
  std::optional<double> start = ReadField(m_startEdit, SFieldRule::Of(EFieldType::UInt));
  // Returning without calling the base accept keeps the dialog open, and the end field is not
  // read.
  if (!start)
    return;
  std::optional<double> end = ReadField(m_endEdit, SFieldRule::Of(EFieldType::UInt));
  if (!end)
    return;
  // The members change before the range check, so the getters count as a result only once the
  // dialog was accepted.
  m_start = static_cast<uint32_t>(*start);
  m_end = static_cast<uint32_t>(*end);
  if (std::optional<std::string> refusal = ValidateFftLimits(m_start, m_end, m_maxIndex)) {
    GetUiService().MessageBox(*refusal, "Data validation error", MB_OK | MB_ICONWARNING);
    return;
  }
  QDialog::accept();
}
