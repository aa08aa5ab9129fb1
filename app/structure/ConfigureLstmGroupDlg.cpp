//===- ConfigureLstmGroupDlg.cpp - The LSTM block dialogs -----------------===//

#include "app/structure/ConfigureLstmGroupDlg.h"

#include "app/structure/LstmDialogRules.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/DialogFields.h"
#include "core/Constants.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

//===----------------------------------------------------------------------===//
// Configure LSTM Block
//===----------------------------------------------------------------------===//

CConfigureLstmGroupDlg::CConfigureLstmGroupDlg(CLstmConfig &config, QWidget *parent)
    : QDialog(parent), m_config(config) {
  SetDialogHelpId(this, 268);
  setWindowTitle("Configure LSTM Block");
  auto *column = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_inputs = new QLineEdit(this);
  m_inputs->setObjectName(QString("edit%1").arg(kLstmInputsEdit));
  m_cells = new QLineEdit(this);
  m_cells->setObjectName(QString("edit%1").arg(kLstmCellsEdit));
  form->addRow("Number of inputs:", m_inputs);
  form->addRow("Number of outputs (i.e. number of LSTM cells):", m_cells);
  column->addLayout(form);
  m_advanced = new QPushButton("Advanced...", this);
  m_advanced->setObjectName(QString("button%1").arg(kLstmAdvancedButton));
  // Push buttons in a QDialog are auto-default, so without this Enter could open the advanced
  // settings instead of confirming.
  m_advanced->setAutoDefault(false);
  auto *row = new QHBoxLayout;
  row->addWidget(m_advanced);
  row->addStretch(1);
  column->addLayout(row);
  AddOkCancelButtons(this, column);
  ShowFieldValue(m_inputs, config.m_inputCount, EFieldType::Int);
  ShowFieldValue(m_cells, config.m_cellCount, EFieldType::Int);
  connect(m_advanced, &QPushButton::clicked, this, &CConfigureLstmGroupDlg::OnAdvanced);
}

// Both fields are read before either value is stored, so a refused cell count leaves the old input
// count in place as well.
bool CConfigureLstmGroupDlg::ReadCounts(CLstmConfig &config) {
  const std::optional<double> inputs = ReadField(m_inputs, LstmCountRule());
  if (!inputs)
    return false;
  const std::optional<double> cells = ReadField(m_cells, LstmCountRule());
  if (!cells)
    return false;
  config.m_inputCount = int32_t(*inputs);
  config.m_cellCount = int32_t(*cells);
  return true;
}

// A refused count returns before QDialog::accept(), which is what keeps the dialog open. m_config
// is the caller's object, so the values are already there when exec() returns.
void CConfigureLstmGroupDlg::accept() {
  if (!ReadCounts(m_config))
    return;
  m_config.m_reserved2 = {20, 30};
  QDialog::accept();
}

void CConfigureLstmGroupDlg::OnAdvanced() {
  // The counts must be stored before the advanced dialog opens, because it enables and checks its
  // sustain fields by m_cellCount. With stale counts it would judge the sustains for the wrong
  // number of cells.
  if (!ReadCounts(m_config))
    return;
  // The copy is needed even though the advanced dialog writes its controls only on OK: its
  // constructor already clamps the sustain values in the configuration it is given. Cancel drops
  // the copy and the clamping with it.
  CLstmConfig copy = m_config;
  CConfigureLstmGroupAdvancedDlg advanced(copy, this);
  if (advanced.exec() == QDialog::Accepted)
    m_config = copy;
}

//===----------------------------------------------------------------------===//
// Configure LSTM Block: Advanced settings
//===----------------------------------------------------------------------===//

CConfigureLstmGroupAdvancedDlg::CConfigureLstmGroupAdvancedDlg(CLstmConfig &config,
                                                               QWidget *parent)
    : QDialog(parent), m_config(config) {
  SetDialogHelpId(this, 269);
  setWindowTitle("Configure LSTM Block: Advanced settings");
  auto *column = new QVBoxLayout(this);

  auto *functions = new QGroupBox("Activation functions", this);
  auto *functionForm = new QFormLayout(functions);
  const char *gateLabels[5] = {"F Gate:", "I Gate:", "J Gate:", "O Gate:", "C Transfer:"};
  // gateLabels, kLstmGateCombos and m_gateActFuncs run in parallel, so index 0 is the F gate and
  // index 4 the C transfer in all three. A change of order must be made in each of them.
  for (int gate = 0; gate < 5; ++gate) {
    auto *combo = new QComboBox(functions);
    const int id = kLstmGateCombos[gate];
    combo->setObjectName(QString("combo%1").arg(id));
    // The names are added in table order, so a combo index is also the stored function id: id 2
    // selects the third name. Sorting or filtering the list would change what stored ids mean. The
    // length is passed along because a string_view need not end in a null character.
    for (std::string_view name : g_actFuncNames)
      combo->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    // A stored id the program does not know shows no selection.
    combo->setCurrentIndex(config.m_gateActFuncs[size_t(gate)] < combo->count()
                               ? config.m_gateActFuncs[size_t(gate)]
                               : -1);
    // Controls of different kinds share this one map, so their numbers must be unique across the
    // whole dialog. Combo(), Check() and Edit() recover the concrete type.
    m_controls[id] = combo;
    functionForm->addRow(gateLabels[gate], combo);
  }
  column->addWidget(functions);

  // Creates a check box, registers it under its number and returns it, so that the decay box can
  // be connected further down.
  const auto addCheck = [this](QWidget *box, QLayout *layout, int id, const char *text, bool on) {
    auto *check = new QCheckBox(text, box);
    check->setObjectName(QString("check%1").arg(id));
    check->setChecked(on);
    m_controls[id] = check;
    layout->addWidget(check);
    return check;
  };
  auto *peepholes = new QGroupBox("Peepholes to", this);
  auto *peepholeRow = new QHBoxLayout(peepholes);
  addCheck(peepholes, peepholeRow, kLstmPeepholeF, "F Gate", config.m_peepholeF);
  addCheck(peepholes, peepholeRow, kLstmPeepholeI, "I Gate", config.m_peepholeI);
  addCheck(peepholes, peepholeRow, kLstmPeepholeO, "O Gate", config.m_peepholeO);
  column->addWidget(peepholes);

  auto *auxiliary = new QGroupBox("Auxiliary features", this);
  auto *auxiliaryColumn = new QVBoxLayout(auxiliary);
  addCheck(auxiliary, auxiliaryColumn, kLstmIncrementalDelay,
           "Incremental delay links per LSTM cell", config.m_incrementalDelay);
  QCheckBox *decay = addCheck(auxiliary, auxiliaryColumn, kLstmIncrementalDecay,
                              "Incremental decay (i.e. sustain) function per LSTM cell",
                              config.m_incrementalDecay);
  auto *sustainForm = new QFormLayout;
  for (auto [id, label] : {std::pair{kLstmMaxSustainEdit, "Max sustain:"},
                           std::pair{kLstmMinSustainEdit, "Min sustain:"}}) {
    auto *edit = new QLineEdit(auxiliary);
    edit->setObjectName(QString("edit%1").arg(id));
    m_controls[id] = edit;
    sustainForm->addRow(label, edit);
  }
  auxiliaryColumn->addLayout(sustainForm);
  auto *note = new QLabel("Note: If only one LSTM (decay) neuron is created then the 'Min' edit "
                          "field is not relevant.",
                          auxiliary);
  note->setWordWrap(true);
  auxiliaryColumn->addWidget(note);
  column->addWidget(auxiliary);
  AddOkCancelButtons(this, column);
  setMinimumWidth(420);

  // Clamping comes before the fields are filled, so the edits show the clamped values. It works on
  // m_config directly, which is why the caller passes a copy.
  ClampSustainsOnOpening(m_config.m_maxSustain, m_config.m_minSustain);
  ShowFieldValue(Edit(kLstmMaxSustainEdit), m_config.m_maxSustain, EFieldType::Double);
  ShowFieldValue(Edit(kLstmMinSustainEdit), m_config.m_minSustain, EFieldType::Double);
  // Sets the initial enabled state. It has to follow the creation of the decay box and both
  // sustain edits, since UpdateSustainEdits() uses the looked-up pointers without a null test.
  UpdateSustainEdits();
  // clicked is emitted for user actions but not for setChecked(), so code that sets the box itself
  // must call UpdateSustainEdits() afterwards.
  connect(decay, &QCheckBox::clicked, this, [this] { UpdateSustainEdits(); });
}

// The cast makes a number that belongs to another kind of control return null, just like an
// unknown number. Check() and Edit() work the same way.
QComboBox *CConfigureLstmGroupAdvancedDlg::Combo(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QComboBox *>(found->second);
}

QCheckBox *CConfigureLstmGroupAdvancedDlg::Check(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QCheckBox *>(found->second);
}

QLineEdit *CConfigureLstmGroupAdvancedDlg::Edit(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QLineEdit *>(found->second);
}

// Enabling depends on the decay box and on the cell count. The count cannot change while this
// dialog is open, so only the box needs a signal.
void CConfigureLstmGroupAdvancedDlg::UpdateSustainEdits() {
  const SSustainEdits enabled =
      SustainEditsEnabled(Check(kLstmIncrementalDecay)->isChecked(), m_config.m_cellCount);
  Edit(kLstmMaxSustainEdit)->setEnabled(enabled.max);
  Edit(kLstmMinSustainEdit)->setEnabled(enabled.min);
}

void CConfigureLstmGroupAdvancedDlg::accept() {
  // Both sustain fields are read whether or not decay is checked, because both values are stored
  // at the end. Text that ReadField refuses therefore keeps the dialog open even with decay off.
  const SFieldRule number = SFieldRule::Of(EFieldType::Double);
  const std::optional<double> maxSustain = ReadField(Edit(kLstmMaxSustainEdit), number);
  if (!maxSustain)
    return;
  const std::optional<double> minSustain = ReadField(Edit(kLstmMinSustainEdit), number);
  if (!minSustain)
    return;
  const bool decay = Check(kLstmIncrementalDecay)->isChecked();
  // The relation between the sustains and the cell count matters only with decay on; with decay
  // off the two numbers are stored without this check.
  if (decay) {
    if (std::optional<SFieldError> error =
            CheckLstmSustains(m_config.m_cellCount, *maxSustain, *minSustain)) {
      GetUiService().MessageBox(error->text, kAuxNeuronCaption, MB_OK | MB_ICONWARNING);
      Edit(error->field)->setFocus();
      Edit(error->field)->selectAll();
      return;
    }
  }
  // Nothing has been written up to here, so each early return above leaves the configuration as it
  // was. New checks belong before this loop.
  for (int gate = 0; gate < 5; ++gate) {
    const int index = Combo(kLstmGateCombos[gate])->currentIndex();
    // Index -1 means that no function is selected, as happens for a stored id beyond the list.
    // Skipping it keeps that id instead of overwriting it with -1.
    if (index >= 0)
      m_config.m_gateActFuncs[size_t(gate)] = index;
  }
  m_config.m_peepholeF = Check(kLstmPeepholeF)->isChecked();
  m_config.m_peepholeI = Check(kLstmPeepholeI)->isChecked();
  m_config.m_peepholeO = Check(kLstmPeepholeO)->isChecked();
  m_config.m_incrementalDelay = Check(kLstmIncrementalDelay)->isChecked();
  m_config.m_incrementalDecay = decay;
  m_config.m_maxSustain = *maxSustain;
  m_config.m_minSustain = *minSustain;
  QDialog::accept();
}

bool RunConfigureLstmGroupDialog(CLstmConfig &config, QWidget *parent) {
  // The dialog holds a reference to config, which must stay alive until exec() returns.
  CConfigureLstmGroupDlg dialog(config, parent);
  return dialog.exec() == QDialog::Accepted;
}
