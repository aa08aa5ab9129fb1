//===- MomentumExtPropertiesDlg.cpp - The momentum factors dialog ---------===//

#include "app/training/MomentumExtPropertiesDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The constructor keeps the two starting factors in members and shows them in line edits; accept()
// parses both edits against one shared range and writes the members only when both pass. The
// getters therefore return the starting values until OK succeeds, and also after a Cancel.
CMomentumExtPropertiesDlg::CMomentumExtPropertiesDlg(double lastFactor, double prevFactor,
                                                     QWidget *parent)
    : QDialog(parent), m_last(lastFactor), m_prev(prevFactor) {
  SetDialogHelpId(this, 154);
  setWindowTitle("Extended Teacher Properties");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  m_lastEdit = MakeFieldEdit(this, "lastFactor");
  m_prevEdit = MakeFieldEdit(this, "prevFactor");
  grid->addWidget(new QLabel("Factor for including last weight change:", this), 0, 0);
  grid->addWidget(m_lastEdit, 0, 1);
  grid->addWidget(new QLabel("Factor for including pre-last weight change:", this), 1, 0);
  grid->addWidget(m_prevEdit, 1, 1);
  layout->addLayout(grid);
  AddOkCancelRow(this, layout);
  ShowFieldValue(m_lastEdit, m_last);
  ShowFieldValue(m_prevEdit, m_prev);
}

void CMomentumExtPropertiesDlg::accept() {
  const SFieldRule rule = SFieldRule::Range(EFieldType::Double, kLow, kHigh);
  // Both results wait in locals, so a good first field followed by a refused second one leaves
  // m_last unchanged as well.
  double last = 0.0, prev = 0.0;
  if (!ReadFieldEdit(m_lastEdit, rule, last) || !ReadFieldEdit(m_prevEdit, rule, prev))
    return;
  m_last = last;
  m_prev = prev;
  QDialog::accept();
}
