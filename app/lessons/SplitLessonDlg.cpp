//===- SplitLessonDlg.cpp - The split lesson dialog -----------------------===//

#include "app/lessons/SplitLessonDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/lessons/LessonEditorLogic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// Asks for a share and a way of choosing patterns, and keeps the answer in m_percent and m_method,
// which start as the caller's values. Only accept changes them, so a cancelled dialog reports what
// it was opened with. A method of 0 selects the tail button and every other value the random one.
CSplitLessonDlg::CSplitLessonDlg(double percent, int method, QWidget *parent)
    : QDialog(parent), m_percent(percent), m_method(method) {
  SetDialogHelpId(this, 191);
  setWindowTitle("Split Current Lesson");
  auto *layout = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel("Percentage of patterns to split off:", this));
  m_edit = new QLineEdit(QString::fromStdString(FormatGridValue(percent)), this);
  m_edit->setObjectName("percent");
  m_edit->setFixedWidth(70);
  row->addWidget(m_edit);
  row->addWidget(new QLabel("%", this));
  row->addStretch();
  layout->addLayout(row);
  m_tail = new QRadioButton("Split off tail of lesson", this);
  m_tail->setObjectName("tail");
  m_random = new QRadioButton("Split off by random pattern selection", this);
  m_random->setObjectName("random");
  (method == 0 ? m_tail : m_random)->setChecked(true);
  layout->addWidget(m_tail);
  layout->addWidget(m_random);
  AddOkCancelButtons(this, layout);
}

void CSplitLessonDlg::accept() {
  // Both ends belong to the range, so 0 and 100 pass.
  std::optional<double> percent =
      ReadField(m_edit, SFieldRule::Range(EFieldType::Double, 0.0, 100.0));
  if (!percent)
    return;
  m_percent = *percent;
  // Radio buttons with one parent exclude each other, so an unchecked tail button means random.
  m_method = m_tail->isChecked() ? 0 : 1;
  QDialog::accept();
}
