//===- NeuronAppearanceDlg.cpp - The neuron appearance dialog -------------===//

#include "app/properties/NeuronAppearanceDlg.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "app/properties/SubDialogRules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Builds the neuron appearance dialog from a copy of the page's values and turns its controls back
// into values on OK. The constructor sets up each box from its state and marks; from then on the
// widgets hold the user's input, and only the width edit reacts to a click. On OK the width is
// checked first, and the stored copy is replaced once everything has been read.
QCheckBox *MakeBox(const char *text, const char *name, int state, bool threeState, bool enabled,
                   QWidget *parent) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setEnabled(enabled);
  box->setTristate(threeState);
  // A mixed state on a box without the third state takes the else branch and shows unticked.
  if (threeState && state == TS_MIXED)
    box->setCheckState(Qt::PartiallyChecked);
  else
    box->setCheckState(state == TS_ON ? Qt::Checked : Qt::Unchecked);
  return box;
}

} // namespace

CNeuronAppearanceDlg::CNeuronAppearanceDlg(const SAppearanceValues &values, QWidget *parent)
    : QDialog(parent), m_values(values) {
  SetDialogHelpId(this, 177);
  setWindowTitle("Neuron Appearance");
  auto *layout = new QVBoxLayout(this);
  m_displayName = MakeBox("Display Name", "displayName", values.displayName,
                          values.displayNameThreeState, values.displayNameEnabled, this);
  m_displayAct = MakeBox("Display Activation", "displayActivation", values.displayAct,
                         values.displayActThreeState, values.displayActEnabled, this);
  m_isPixel = MakeBox("Is Pixel", "isPixel", values.isPixel, values.isPixelThreeState,
                      values.isPixelEnabled, this);
  layout->addWidget(m_displayName);
  layout->addWidget(m_displayAct);
  layout->addWidget(m_isPixel);

  auto *row = new QGridLayout;
  auto *widthLabel = new QLabel("Width:", this);
  row->addWidget(widthLabel, 0, 0);
  m_width = new QLineEdit(this);
  m_width->setObjectName("width");
  widthLabel->setBuddy(m_width);
  ShowInt(m_width, values.width);
  row->addWidget(m_width, 0, 1);
  m_change = MakeBox("Change", "changeWidth", values.changeWidth ? TS_ON : TS_OFF,
                     values.changeWidthThreeState, values.changeWidthEnabled, this);
  row->addWidget(m_change, 0, 2);
  row->setColumnStretch(1, 1);
  layout->addLayout(row);
  // The clicked signal fires for user actions, not for setCheckState, so the opening state of the
  // width edit has to be set here.
  m_width->setEnabled(AppearanceWidthEditEnabled(values));
  connect(m_change, &QCheckBox::clicked, this,
          [this] { m_width->setEnabled(m_change->checkState() == Qt::Checked); });

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  // QDialog::accept is virtual, so OK reaches the override below and its width check.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CNeuronAppearanceDlg::accept() {
  // Reading into a copy leaves m_values untouched when the width is refused, as 14 or 30001 would
  // be.
  SAppearanceValues read = m_values;
  CFieldReader reader;
  reader.Read(m_width, read.width, SFieldRule::Range(EFieldType::Int, kMinWidth, kMaxWidth));
  if (!reader.Ok())
    return;
  read.displayName = ReadFlag(m_displayName);
  read.displayAct = ReadFlag(m_displayAct);
  read.isPixel = ReadFlag(m_isPixel);
  read.changeWidth = ReadFlag(m_change);
  m_values = read;
  QDialog::accept();
}
