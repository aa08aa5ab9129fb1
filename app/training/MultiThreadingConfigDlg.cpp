//===- MultiThreadingConfigDlg.cpp - The multithreading settings dialog ---===//

#include "app/training/MultiThreadingConfigDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The dialog moves a CMultiThreadingConfig record between the process-wide settings and its
// controls: Show() fills the controls from a record, Read() builds one from them, and OnApply()
// puts it in force and emits Applied. The four number fields are handled by index, so the labels,
// the object names, FieldOf() and EMultiThreadingField must agree on their order. "Apply" is
// enabled when the controls may differ from the settings in force, and m_showing makes OnChanged()
// ignore updates that come from code.
constexpr std::array<const char *, 4> kRuleLabels = {
    "Minimum number of neurons per thread in neuron layer",
    "Calculating activations: Minimum average number of input links per neuron to allow multi "
    "threading:",
    "Firing towards next neuron layer: Minimum average number of output links per neuron  to "
    "allow multi threading:",
    "Teaching links towards next neuron layer: Minimum average number of output links per "
    "neuron  to allow multi threading:"};
constexpr std::array<const char *, 4> kRuleNames = {"neuronsPerThread", "activationThreshold",
                                                     "firingThreshold", "teachingThreshold"};

// Returns a reference, so Read() can write through it while Show() reads through it. An index
// above 2 gives the teaching threshold, so a fifth rule would need a case of its own.
int32_t &FieldOf(CMultiThreadingConfig &config, size_t field) {
  switch (field) {
  case 0:
    return config.m_neuronsPerThread;
  case 1:
    return config.m_activationThreshold;
  case 2:
    return config.m_firingThreshold;
  default:
    return config.m_teachingThreshold;
  }
}
} // namespace

CMultiThreadingConfigDlg::CMultiThreadingConfigDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 242);
  setWindowTitle("Edit Multi Threading Configuration");
  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel(
      "This dialog allows to configure Kelvanor's multi threading approach. Multi threading is "
      "beneficial when large neural nets are processed on multi core machines. Press F1 for "
      "detailed help on this topic.",
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  m_enabled = new QCheckBox("Enable Multi Threading", this);
  m_enabled->setObjectName("enabled");
  layout->addWidget(m_enabled);
  m_lessonBased = new QCheckBox("Enable Lesson-Based Multi Threading", this);
  m_lessonBased->setObjectName("lessonBased");
  layout->addWidget(m_lessonBased);
  auto *group = new QGroupBox("Neuron Layer-Based Multi Threading Rules", this);
  auto *grid = new QGridLayout(group);
  for (size_t i = 0; i < m_edits.size(); ++i) {
    auto *label = new QLabel(kRuleLabels[i], group);
    label->setWordWrap(true);
    label->setMinimumWidth(380);
    m_edits[i] = MakeFieldEdit(group, kRuleNames[i]);
    m_edits[i]->setMaximumWidth(90);
    label->setBuddy(m_edits[i]);
    grid->addWidget(label, int(i), 0);
    grid->addWidget(m_edits[i], int(i), 1, Qt::AlignTop);
    // textEdited reports the user's typing but not setText(), unlike textChanged.
    connect(m_edits[i], &QLineEdit::textEdited, this, &CMultiThreadingConfigDlg::OnChanged);
  }
  layout->addWidget(group);

  auto *row = new QHBoxLayout;
  m_defaults = new QPushButton("Set to Defaults", this);
  m_defaults->setObjectName("defaults");
  m_apply = new QPushButton("Apply", this);
  m_apply->setObjectName("apply");
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("cancel");
  row->addWidget(m_defaults);
  row->addStretch(1);
  row->addWidget(m_apply);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);

  // clicked is emitted for the user's clicks and not for setChecked(), so Show() can set both
  // boxes without running these handlers.
  connect(m_enabled, &QCheckBox::clicked, this, &CMultiThreadingConfigDlg::OnEnableClicked);
  connect(m_lessonBased, &QCheckBox::clicked, this, &CMultiThreadingConfigDlg::OnChanged);
  connect(m_defaults, &QPushButton::clicked, this, &CMultiThreadingConfigDlg::OnSetToDefaults);
  connect(m_apply, &QPushButton::clicked, this, &CMultiThreadingConfigDlg::OnApply);
  // accept() is virtual, so this connection runs the override below, which applies the values
  // before closing.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  Show(GetMultiThreadingConfig());
  // Show() leaves "Apply" enabled, so it can be disabled only after that call.
  m_apply->setEnabled(false);
}

// Edits that were typed but not applied are overwritten.
void CMultiThreadingConfigDlg::ShowSettingsInForce() {
  Show(GetMultiThreadingConfig());
  m_apply->setEnabled(false);
}

// A dialog is a window even when it has a parent, so topLevelWidgets() lists it, hidden ones
// included. The cast gives null for other widgets.
void RefreshMultiThreadingConfigDialogs() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<CMultiThreadingConfigDlg *>(widget))
      dialog->ShowSettingsInForce();
}

// The main switch is left out, so the user can still turn multithreading on again.
void CMultiThreadingConfigDlg::EnableRules(bool enabled) {
  m_lessonBased->setEnabled(enabled);
  for (QLineEdit *edit : m_edits)
    edit->setEnabled(enabled);
}

void CMultiThreadingConfigDlg::Show(const CMultiThreadingConfig &config) {
  m_showing = true;
  m_enabled->setChecked(config.m_enabled);
  m_lessonBased->setChecked(config.m_lessonBasedEnabled);
  // FieldOf() needs a non-const record, hence the copy.
  CMultiThreadingConfig copy = config;
  for (size_t i = 0; i < m_edits.size(); ++i)
    ShowFieldValue(m_edits[i], FieldOf(copy, i), EFieldType::Int);
  EnableRules(AreMultiThreadingRulesEnabled(config));
  // Suits a record that is not in force yet, such as the defaults; callers showing the current
  // settings disable the button afterwards.
  m_apply->setEnabled(true);
  m_defaults->setEnabled(IsSetToDefaultsEnabled(config));
  m_showing = false;
}

// Works on a local record and assigns it last, so a refused field leaves the caller's record
// untouched. Fields are read in index order and the first refusal ends the reading.
bool CMultiThreadingConfigDlg::Read(CMultiThreadingConfig &config) const {
  CMultiThreadingConfig read;
  read.m_enabled = m_enabled->isChecked();
  read.m_lessonBasedEnabled = m_lessonBased->isChecked();
  for (size_t i = 0; i < m_edits.size(); ++i) {
    const SMultiThreadingRange range = GetMultiThreadingRange(EMultiThreadingField(i));
    double value = 0.0;
    if (!ReadFieldEdit(m_edits[i], SFieldRule::Range(EFieldType::Int, range.m_min, range.m_max), value))
      return false;
    FieldOf(read, i) = int32_t(value);
  }
  config = read;
  return true;
}

// The enable rule takes a whole record, so every control is read first. When a field is refused,
// the rule controls keep their state and only the two buttons are enabled.
void CMultiThreadingConfigDlg::OnEnableClicked() {
  CMultiThreadingConfig read;
  if (Read(read)) {
    EnableRules(AreMultiThreadingRulesEnabled(read));
    m_showing = true;
    for (size_t i = 0; i < m_edits.size(); ++i)
      ShowFieldValue(m_edits[i], FieldOf(read, i), EFieldType::Int);
    m_showing = false;
  }
  m_apply->setEnabled(true);
  m_defaults->setEnabled(true);
}

void CMultiThreadingConfigDlg::OnChanged() {
  if (m_showing)
    return;
  m_apply->setEnabled(true);
  m_defaults->setEnabled(true);
}

// A default-constructed record holds the defaults; "Apply" or "OK" must follow to put them in
// force.
void CMultiThreadingConfigDlg::OnSetToDefaults() { Show(CMultiThreadingConfig()); }

bool CMultiThreadingConfigDlg::OnApply() {
  CMultiThreadingConfig read;
  if (!Read(read))
    return false;
  SetMultiThreadingConfig(read);
  m_apply->setEnabled(false);
  // Emitted after the settings are stored, so a receiver that reads them gets the new ones.
  Q_EMIT Applied();
  return true;
}

// OK applies even when nothing was edited, so Apply followed by OK emits Applied twice. A refused
// field keeps the dialog open.
void CMultiThreadingConfigDlg::accept() {
  if (OnApply())
    QDialog::accept();
}
