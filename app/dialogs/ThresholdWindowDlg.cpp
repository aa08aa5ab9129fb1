//===- ThresholdWindowDlg.cpp - A window of values for auto selection -----===//

#include "app/dialogs/ThresholdWindowDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/MultiEditControls.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// Runs the form for a lower border, an upper border and an inside/outside choice. SetWindow copies
// a window into m_window and the controls, and accept reads the controls back, replacing m_window
// only when both numbers parse and, if m_ordered is set, the borders are in order. Derived dialogs
// supply just the caption and that flag.
CThresholdWindowDlg::CThresholdWindowDlg(const char *caption, bool ordered, QWidget *parent)
    : QDialog(parent), m_ordered(ordered) {
  setWindowTitle(caption);
  setMinimumWidth(320);
  auto *layout = new QVBoxLayout(this);
  auto *borders = new QFormLayout;
  m_low = new QLineEdit(this);
  m_low->setObjectName("low");
  m_high = new QLineEdit(this);
  m_high->setObjectName("high");
  borders->addRow("Lower Border:", m_low);
  borders->addRow("Upper Border:", m_high);
  layout->addLayout(borders);
  m_inside = new QRadioButton("Inside Window (including borders)", this);
  m_inside->setObjectName("inside");
  m_outside = new QRadioButton("Outside Window", this);
  m_outside->setObjectName("outside");
  auto *choice = new QButtonGroup(this);
  choice->addButton(m_inside);
  choice->addButton(m_outside);
  layout->addWidget(m_inside);
  layout->addWidget(m_outside);
  AddOkCancelButtons(this, layout);
  SetWindow(m_window);
}

void CThresholdWindowDlg::SetWindow(const SThresholdWindow &window) {
  m_window = window;
  ShowFieldValue(m_low, window.low, EFieldType::Double);
  ShowFieldValue(m_high, window.high, EFieldType::Double);
  // Both buttons are set because an exclusive group ignores unchecking its checked button. With
  // inside false, it is checking m_outside that clears m_inside.
  m_inside->setChecked(window.inside);
  m_outside->setChecked(!window.inside);
}

void CThresholdWindowDlg::accept() {
  // Input is gathered in a local window, so a refused entry leaves m_window as it was.
  SThresholdWindow window{0.0, 0.0, m_inside->isChecked()};
  if (!CFieldReader()
           .Read(m_low, window.low, kBorderRule)
           .Read(m_high, window.high, kBorderRule)
           .Ok())
    return;
  // Equal borders pass, such as 0.5 and 0.5; 0.5 and 0.2 are refused only in an ordered dialog,
  // which then stays open for correction.
  if (m_ordered && !AreBordersOrdered(window)) {
    GetUiService().MessageBox(kBorderConflictText, kBorderConflictCaption, MB_OK | MB_ICONERROR);
    return;
  }
  m_window = window;
  QDialog::accept();
}
