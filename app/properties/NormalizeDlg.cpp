//===- NormalizeDlg.cpp - The normalisation settings dialog ---------------===//

#include "app/properties/NormalizeDlg.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "app/properties/SubDialogRules.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Shows the normalisation settings in a dialog and keeps a working copy of them. Each click on a
// box first copies all box states into that copy, then asks the shared enabling rules which number
// fields are usable. The numbers themselves are read only on OK, all three together, and a refused
// one keeps the dialog open. Opening and clicking use separate sets of rules, so a field's first
// state need not match what a later click would give.
QCheckBox *MakeNormalizeBox(const char *text, const char *name, int state, bool threeState, bool enabled,
                   QWidget *parent) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setEnabled(enabled);
  box->setTristate(threeState);
  // A mixed state on a box without the third state shows ticked, because anything other than
  // TS_OFF counts as on.
  box->setCheckState(state == TS_MIXED && threeState ? Qt::PartiallyChecked
                     : state != TS_OFF               ? Qt::Checked
                                                     : Qt::Unchecked);
  return box;
}

QLineEdit *MakeEdit(const char *name, double value, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  ShowDouble(edit, value);
  return edit;
}

} // namespace

CNormalizeDlg::CNormalizeDlg(const SNormalizeValues &values, QWidget *parent)
    : QDialog(parent), m_values(values) {
  SetDialogHelpId(this, 179);
  setWindowTitle("Normalization Settings");
  auto *layout = new QVBoxLayout(this);

  auto *range = new QGroupBox(this);
  auto *grid = new QGridLayout(range);
  m_use = MakeNormalizeBox("Use Normalization", "useNormalization", values.useNormalization,
                  values.useNormalizationThreeState, values.useNormalizationEnabled, range);
  grid->addWidget(m_use, 0, 0, 1, 3);
  m_high = MakeEdit("upperLimit", values.normRangeHigh, range);
  // The "Change" flags are plain 0 or 1, so their boxes never get the third state.
  m_changeHigh = MakeNormalizeBox("Change", "changeUpper", values.changeRangeHigh ? TS_ON : TS_OFF, false,
                         values.changeRangeHighEnabled, range);
  // Each label names its field for screen readers.
  auto *highLabel = new QLabel("Upper Limit:", range);
  highLabel->setBuddy(m_high);
  grid->addWidget(highLabel, 1, 0);
  grid->addWidget(m_high, 1, 1);
  grid->addWidget(m_changeHigh, 1, 2);
  m_low = MakeEdit("lowerLimit", values.normRangeLow, range);
  m_changeLow = MakeNormalizeBox("Change", "changeLower", values.changeRangeLow ? TS_ON : TS_OFF, false,
                        values.changeRangeLowEnabled, range);
  auto *lowLabel = new QLabel("Lower Limit:", range);
  lowLabel->setBuddy(m_low);
  grid->addWidget(lowLabel, 2, 0);
  grid->addWidget(m_low, 2, 1);
  grid->addWidget(m_changeLow, 2, 2);
  grid->setColumnStretch(1, 1);
  layout->addWidget(range);

  auto *ignore = new QGroupBox(this);
  auto *ignoreGrid = new QGridLayout(ignore);
  m_useIgnore = MakeNormalizeBox("Use Activation Ignore Value during Teaching:", "useIgnoreValue",
                        values.useActIgnoreVal, values.useActIgnoreValThreeState,
                        values.useActIgnoreValEnabled, ignore);
  ignoreGrid->addWidget(m_useIgnore, 0, 0, 1, 3);
  m_ignore = MakeEdit("ignoreValue", values.actIgnoreVal, ignore);
  m_changeIgnore = MakeNormalizeBox("Change", "changeIgnoreValue", values.changeActIgnoreVal ? TS_ON : TS_OFF,
                           false, values.changeActIgnoreValEnabled, ignore);
  auto *ignoreLabel = new QLabel("Value:", ignore);
  ignoreLabel->setBuddy(m_ignore);
  // The visible label says only "Value:", so the field gets a fuller name for screen readers.
  m_ignore->setAccessibleName("Activation Ignore Value");
  ignoreGrid->addWidget(ignoreLabel, 1, 0);
  ignoreGrid->addWidget(m_ignore, 1, 1);
  ignoreGrid->addWidget(m_changeIgnore, 1, 2);
  ignoreGrid->setColumnStretch(1, 1);
  layout->addWidget(ignore);

  // Set by hand because the slots below run on user clicks only, not when the boxes are filled.
  m_low->setEnabled(NormalizeLowEnabledOnOpen(values));
  m_high->setEnabled(NormalizeHighEnabledOnOpen(values));
  m_ignore->setEnabled(NormalizeIgnoreEnabledOnOpen(values));

  // One slot serves these three boxes, as it works out both limit fields anew from the complete
  // set of flags.
  connect(m_use, &QCheckBox::clicked, this, &CNormalizeDlg::OnLimitClicked);
  connect(m_changeLow, &QCheckBox::clicked, this, &CNormalizeDlg::OnLimitClicked);
  connect(m_changeHigh, &QCheckBox::clicked, this, &CNormalizeDlg::OnLimitClicked);
  connect(m_useIgnore, &QCheckBox::clicked, this, &CNormalizeDlg::OnIgnoreClicked);
  connect(m_changeIgnore, &QCheckBox::clicked, this, &CNormalizeDlg::OnIgnoreClicked);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Copies the boxes only; the numbers in m_values stay as they were. As the click slots call this,
// the flags in m_values follow the user before OK is pressed.
void CNormalizeDlg::ReadBoxes() {
  m_values.useNormalization = ReadFlag(m_use);
  m_values.useActIgnoreVal = ReadFlag(m_useIgnore);
  m_values.changeRangeLow = m_changeLow->isChecked() ? 1 : 0;
  m_values.changeRangeHigh = m_changeHigh->isChecked() ? 1 : 0;
  m_values.changeActIgnoreVal = m_changeIgnore->isChecked() ? 1 : 0;
}

void CNormalizeDlg::OnLimitClicked() {
  ReadBoxes();
  m_low->setEnabled(NormalizeLowEnabledAfterClick(m_values));
  m_high->setEnabled(NormalizeHighEnabledAfterClick(m_values));
}

void CNormalizeDlg::OnIgnoreClicked() {
  ReadBoxes();
  m_ignore->setEnabled(NormalizeIgnoreEnabledAfterClick(m_values));
}

void CNormalizeDlg::accept() {
  // The numbers go into a copy first, so if one field is refused, none of the three reaches
  // m_values.
  SNormalizeValues read = m_values;
  CFieldReader reader;
  const SFieldRule rule = SFieldRule::Of(EFieldType::Double);
  // The reads are chained on one reader, so the single Ok test below covers all three fields.
  reader.Read(m_high, read.normRangeHigh, rule)
      .Read(m_low, read.normRangeLow, rule)
      .Read(m_ignore, read.actIgnoreVal, rule);
  if (!reader.Ok())
    return;
  // The order matters: read carries the flags from the start of this method, so assigning it after
  // ReadBoxes would overwrite the fresh box states with the older ones.
  m_values = read;
  ReadBoxes();
  QDialog::accept();
}
