//===- NormalizeWizard.cpp - The normalisation wizard ---------------------===//

#include "app/properties/NormalizeWizard.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "core/Constants.h"
#include "core/Neuron.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the wizard's window and moves the user's limits into the setup. The constructor advances
// the walk to its first neuron and shows it. From then on each press of Next stores the controls,
// advances the walk, shows the new neuron and refreshes the buttons. The walk decides which neuron
// is current and which settings entry the controls belong to, so storing has to come before
// advancing.
QLineEdit *MakeEdit(const char *name, bool readOnly, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(readOnly);
  return edit;
}

} // namespace

CNormalizeWizard::CNormalizeWizard(SNormalizationWizardSetup &setup, QWidget *parent)
    : QDialog(parent), m_setup(setup), m_walk(setup) {
  SetDialogHelpId(this, 190);
  setWindowTitle("Normalization Wizard");
  auto *layout = new QVBoxLayout(this);
  auto *head = new QGridLayout;
  head->addWidget(new QLabel("Neuron:", this), 0, 0);
  m_name = new QLabel(this);
  m_name->setObjectName("neuronName");
  head->addWidget(m_name, 0, 1);
  head->addWidget(new QLabel("Type:", this), 1, 0);
  m_type = new QLabel(this);
  m_type->setObjectName("neuronType");
  head->addWidget(m_type, 1, 1);
  head->setColumnStretch(1, 1);
  layout->addLayout(head);

  auto *row = new QHBoxLayout;
  auto *settings = new QGroupBox("Normalization Settings", this);
  auto *s = new QGridLayout(settings);
  m_use = new QCheckBox("Use Normalization", settings);
  m_use->setObjectName("useNormalization");
  s->addWidget(m_use, 0, 0, 1, 2);
  m_upper = MakeEdit("upperLimit", false, settings);
  m_lower = MakeEdit("lowerLimit", false, settings);
  s->addWidget(new QLabel("Upper Limit:", settings), 1, 0);
  s->addWidget(m_upper, 1, 1);
  s->addWidget(new QLabel("Lower Limit:", settings), 2, 0);
  s->addWidget(m_lower, 2, 1);
  row->addWidget(settings);
  auto *lessonData = new QGroupBox("Data of Active Lesson", this);
  auto *d = new QGridLayout(lessonData);
  m_dataUpper = MakeEdit("dataUpper", true, lessonData);
  m_dataLower = MakeEdit("dataLower", true, lessonData);
  d->addWidget(new QLabel("Upper Limit:", lessonData), 1, 0);
  d->addWidget(m_dataUpper, 1, 1);
  d->addWidget(new QLabel("Lower Limit:", lessonData), 2, 0);
  d->addWidget(m_dataLower, 2, 1);
  // The empty first row is as high as the check box in the left group, so the limit rows of both
  // groups line up.
  d->setRowMinimumHeight(0, m_use->sizeHint().height());
  row->addWidget(lessonData);
  layout->addLayout(row);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  m_next = new QPushButton("Next", this);
  m_next->setObjectName("next");
  m_apply = new QPushButton("Apply", this);
  m_apply->setObjectName("apply");
  m_apply->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  buttons->addWidget(m_next);
  buttons->addWidget(m_apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(m_next, &QPushButton::clicked, this, &CNormalizeWizard::OnNext);
  // accept is virtual, so this reaches the override, which stores the last neuron before closing.
  connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The walk starts before the first column, so it must advance once before anything can be shown.
  // The buttons come last because they depend on the count that ShowCurrent raises.
  m_walk.Advance();
  ShowCurrent();
  UpdateButtons();
}

void CNormalizeWizard::ShowCurrent() {
  CNeuron *neuron = m_walk.GetNeuron();
  if (!neuron)
    return;
  double min = 0.0;
  double max = 0.0;
  // Without a usable range both bounds become 0, which ProposeNormalization turns into -0.5 ..
  // 0.5.
  if (!m_setup.lesson->GetColumnMinMax(m_walk.IsOutput(), m_walk.GetColumn(), min, max, neuron))
    min = max = 0.0;
  ShowDouble(m_dataUpper, max);
  ShowDouble(m_dataLower, min);
  m_name->setText(QString::fromStdString(neuron->m_name));
  m_type->setText(neuron->m_neuronType == NT_INPUT ? "INPUT" : "OUTPUT");
  m_proposal = ProposeNormalization(m_walk.IsOutput(), min, max);
  ShowDouble(m_upper, m_proposal.upper);
  ShowDouble(m_lower, m_proposal.lower);
  // The box starts unticked when the proposal equals the activation function's own range.
  m_use->setChecked(ProposalDiffersFromRange(*neuron, m_proposal));
  m_walk.CountShown();
}

void CNormalizeWizard::UpdateButtons() {
  // With three selected neurons, Next stays enabled for the first two, and Apply takes over at the
  // third. With none selected, 0 >= 0 enables Apply at once.
  const bool all = m_walk.GetShownCount() >= m_walk.GetSelectedCount();
  m_apply->setEnabled(all);
  m_next->setEnabled(!all);
}

bool CNormalizeWizard::StoreCurrent() {
  // Having no current neuron counts as success, so Apply can still close the dialog.
  if (!m_walk.GetNeuron())
    return true;
  // The limits are read into a local setting, so a refused field leaves the stored entry as it
  // was.
  SNormalizationSetting setting;
  CFieldReader reader;
  const SFieldRule rule = SFieldRule::Of(EFieldType::Double);
  reader.Read(m_upper, setting.upper, rule).Read(m_lower, setting.lower, rule);
  if (!reader.Ok())
    return false;
  setting.use = m_use->isChecked();
  const size_t index = m_walk.GetSettingIndex();
  if (index < m_setup.settings.size())
    m_setup.settings[index] = setting;
  return true;
}

void CNormalizeWizard::OnNext() {
  if (!StoreCurrent())
    return;
  m_walk.Advance();
  ShowCurrent();
  UpdateButtons();
}

void CNormalizeWizard::accept() {
  if (!StoreCurrent())
    return;
  QDialog::accept();
}

// Next writes straight into the setup, so entries stored before a Cancel are still there when this
// returns false. The caller has to decide by the result whether to use them.
bool RunNormalizeWizard(SNormalizationWizardSetup &setup, QWidget *parent) {
  CNormalizeWizard wizard(setup, parent);
  return wizard.exec() == QDialog::Accepted;
}
