//===- PropPageNeurons.cpp - The neuron property page ---------------------===//

#include "app/properties/PropPageNeurons.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "app/properties/NeuronAppearanceDlg.h"
#include "app/properties/NormalizeDlg.h"
#include "core/Constants.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <optional>
#include <type_traits>

namespace {

constexpr double kAnyDouble = std::numeric_limits<double>::max();
// ReadControls uses these rules in both its quiet and its checked pass, so a field accepts the
// same entries in either. Each rule sees one field only; conditions on the page's values as a
// whole are left to CheckNeuronPageLeave.
const SFieldRule kActivationRule = SFieldRule::Of(EFieldType::Double);
const SFieldRule kThresholdRule = SFieldRule::Range(EFieldType::Double, -kFloatMax, kFloatMax);
const SFieldRule kSustainRule = SFieldRule::Range(EFieldType::Double, kSustainMin, kSustainMax);
const SFieldRule kRecoveryTimeRule =
    SFieldRule::Range(EFieldType::UInt, double(kRecoveryTimeMin), double(kRecoveryTimeMax));
const SFieldRule kFireThresholdRule = SFieldRule::Of(EFieldType::Double);

// Items are added in array order, so the list index equals the index into the name table.
// ShowValues and ReadControls use that index directly as the stored value, which means that
// sorting or filtering the items would change what is written.
template <size_t N>
QComboBox *MakeList(const std::array<std::string_view, N> &names, const char *name,
                    QWidget *parent) {
  auto *list = new QComboBox(parent);
  list->setObjectName(name);
  for (std::string_view text : names)
    list->addItem(QString::fromUtf8(text.data(), qsizetype(text.size())));
  return list;
}

QLineEdit *MakeEdit(const char *name, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// Only creates the box. BuildControls connects it to its control later, since the click handler
// has to read the whole page.
QCheckBox *MakeChange(const char *name, QWidget *parent) {
  auto *box = new QCheckBox("Change", parent);
  box->setObjectName(name);
  return box;
}

/// A row "label, control, Change" of \p grid.
void AddRow(QGridLayout *grid, const char *label, QWidget *control, QCheckBox *change) {
  // Appends below the rows present. An empty QGridLayout already reports one row, so the first
  // call uses row 1 and row 0 stays empty.
  const int row = grid->rowCount();
  auto *text = new QLabel(label, control->parentWidget());
  text->setBuddy(control);
  grid->addWidget(text, row, 0);
  grid->addWidget(control, row, 1);
  if (change)
    grid->addWidget(change, row, 2);
}

// Sets tick and enabled states independently, as the page values hold them. setChecked() does not
// emit clicked(), so the handler connected in BuildControls does not run while the page is being
// filled.
template <class T> void ShowChange(QCheckBox *change, QWidget *control, const SChangeValue<T> &v) {
  change->setChecked(v.change);
  change->setEnabled(v.changeEnabled);
  control->setEnabled(v.controlEnabled);
}

void ShowFlagValue(QCheckBox *box, const SFlagValue &v) {
  ShowFlag(box, v.state);
  box->setEnabled(v.enabled);
}

/// Reads the tick and enabled states of a "Change" box and its control.
template <class T> void ReadChange(const QCheckBox *change, const QWidget *control, SChangeValue<T> &v) {
  // isEnabled() also gives false when a parent widget is disabled, so the group boxes must be
  // enabled when this is read; otherwise every row would be stored as disabled.
  v.change = change->isChecked();
  v.changeEnabled = change->isEnabled();
  v.controlEnabled = control->isEnabled();
}

} // namespace

// Keeps a reference to the opener's list rather than a copy. The neurons are not read here; the
// controls stay empty and disabled until OnInitPage.
CPropPageNeurons::CPropPageNeurons(const std::vector<CNeuron *> &neurons, QWidget *parent)
    : CPropPage("Edit Neuron Properties", parent), m_neurons(neurons) {
  SetDialogHelpId(this, 107);
  BuildControls();
}

// Builds the three groups first and makes the connections afterwards. Adding the first item to a
// combo box changes its current index, and with this order that signal reaches no handler.
void CPropPageNeurons::BuildControls() {
  auto *layout = new QVBoxLayout(this);

  auto *general = new QGroupBox("General", this);
  auto *g = new QGridLayout(general);
  m_name = MakeEdit("name", general);
  m_changeName = MakeChange("changeName", general);
  AddRow(g, "Name:", m_name, m_changeName);
  m_type = MakeList(g_neuronTypeNames, "type", general);
  m_changeType = MakeChange("changeType", general);
  AddRow(g, "Type:", m_type, m_changeType);
  // Flag boxes get no "Change" box: the state taken by ReadFlag carries their value, so they do
  // not appear in the pairs below.
  m_preferredContext = new QCheckBox("Preferred Context Candidate", general);
  m_preferredContext->setObjectName("preferredContext");
  g->addWidget(m_preferredContext, g->rowCount(), 0, 1, 2);
  m_inputFunc = MakeList(g_inputFuncNames, "inputFunction", general);
  m_changeInputFunc = MakeChange("changeInputFunction", general);
  AddRow(g, "Input Function:", m_inputFunc, m_changeInputFunc);
  auto *buttons = new QHBoxLayout;
  m_appearance = new QPushButton("Appearance...", general);
  m_appearance->setObjectName("appearance");
  m_normalization = new QPushButton("Normalization...", general);
  m_normalization->setObjectName("normalization");
  buttons->addWidget(m_appearance);
  buttons->addWidget(m_normalization);
  buttons->addStretch();
  g->addLayout(buttons, g->rowCount(), 0, 1, 3);
  g->setColumnStretch(1, 1);
  layout->addWidget(general);

  auto *activation = new QGroupBox("Activation Settings", this);
  auto *a = new QGridLayout(activation);
  m_activation = MakeEdit("activation", activation);
  m_changeActivation = MakeChange("changeActivation", activation);
  AddRow(a, "Activation:", m_activation, m_changeActivation);
  m_threshold = MakeEdit("threshold", activation);
  m_changeThreshold = MakeChange("changeThreshold", activation);
  AddRow(a, "Activation Threshold:", m_threshold, m_changeThreshold);
  m_lock = new QCheckBox("Lock Act. Thres. for Teacher", activation);
  m_lock->setObjectName("lock");
  a->addWidget(m_lock, a->rowCount(), 0, 1, 2);
  m_actFunc = MakeList(g_actFuncNames, "activationFunction", activation);
  m_changeActFunc = MakeChange("changeActivationFunction", activation);
  AddRow(a, "Activation Function:", m_actFunc, m_changeActFunc);
  m_sustain = MakeEdit("sustain", activation);
  m_changeSustain = MakeChange("changeSustain", activation);
  AddRow(a, "Activation Sustain Factor:", m_sustain, m_changeSustain);
  m_allowOutputConnect = new QCheckBox("Allow Teacher to Connect Output", activation);
  m_allowOutputConnect->setObjectName("allowOutputConnect");
  a->addWidget(m_allowOutputConnect, a->rowCount(), 0, 1, 2);
  a->setColumnStretch(1, 1);
  layout->addWidget(activation);

  auto *output = new QGroupBox("Output Settings", this);
  auto *o = new QGridLayout(output);
  m_fireLevel = MakeList(g_outputFireLevelNames, "fireLevel", output);
  m_changeFireLevel = MakeChange("changeFireLevel", output);
  AddRow(o, "Output Fire Level:", m_fireLevel, m_changeFireLevel);
  m_recoveryTime = MakeEdit("recoveryTime", output);
  m_changeRecoveryTime = MakeChange("changeRecoveryTime", output);
  AddRow(o, "Output Recovery Time:", m_recoveryTime, m_changeRecoveryTime);
  m_fireLow = MakeEdit("fireLow", output);
  m_changeFireLow = MakeChange("changeFireLow", output);
  AddRow(o, "Lower Fire Threshold:", m_fireLow, m_changeFireLow);
  m_fireHigh = MakeEdit("fireHigh", output);
  m_changeFireHigh = MakeChange("changeFireHigh", output);
  AddRow(o, "Upper Fire Threshold:", m_fireHigh, m_changeFireHigh);
  o->setColumnStretch(1, 1);
  layout->addWidget(output);
  layout->addStretch();

  const std::pair<QCheckBox *, QWidget *> pairs[] = {
      {m_changeName, m_name},           {m_changeType, m_type},
      {m_changeInputFunc, m_inputFunc}, {m_changeActivation, m_activation},
      {m_changeThreshold, m_threshold}, {m_changeActFunc, m_actFunc},
      {m_changeSustain, m_sustain},     {m_changeFireLevel, m_fireLevel},
      {m_changeRecoveryTime, m_recoveryTime}, {m_changeFireLow, m_fireLow},
      {m_changeFireHigh, m_fireHigh}};
  for (const auto &pair : pairs) {
    QCheckBox *change = pair.first;
    QWidget *target = pair.second;
    // clicked() reports user clicks only. The typed entries are saved first, then the control
    // follows the tick. The stored controlEnabled therefore still holds the state before the click
    // until the next ReadControls, which runs before each later ShowValues. Both pointers are
    // captured by value because the loop variables end with the iteration.
    connect(change, &QCheckBox::clicked, this, [this, change, target] {
      ReadControls(false);
      target->setEnabled(change->isChecked());
    });
  }
  // Unlike clicked(), currentIndexChanged is also emitted when code sets the index, so these three
  // handlers have to test m_showing.
  connect(m_type, &QComboBox::currentIndexChanged, this, &CPropPageNeurons::OnTypeChanged);
  connect(m_actFunc, &QComboBox::currentIndexChanged, this, &CPropPageNeurons::OnActFuncChanged);
  connect(m_inputFunc, &QComboBox::currentIndexChanged, this,
          &CPropPageNeurons::OnInputFuncChanged);
  connect(m_appearance, &QPushButton::clicked, this, &CPropPageNeurons::OnAppearance);
  connect(m_normalization, &QPushButton::clicked, this, &CPropPageNeurons::OnNormalization);

  // Every value control starts disabled until the page is filled.
  for (QWidget *w : findChildren<QWidget *>())
    if (!qobject_cast<QGroupBox *>(w) && !qobject_cast<QLabel *>(w))
      w->setEnabled(false);
}

// Replaces all of m_values with a fresh reading of the neurons, dropping any unsaved entries.
void CPropPageNeurons::OnInitPage() {
  m_values = FillNeuronPage(m_neurons);
  ShowValues();
}

void CPropPageNeurons::ShowValues() {
  // setCurrentIndex() calls the handlers at once. Without this mark, a change of the input
  // function list would run ReadControls in the middle of the fill, and the old index still shown
  // by m_actFunc would overwrite the new one in m_values before it is displayed.
  m_showing = true;
  const SNeuronPageValues &v = m_values;
  m_name->setText(QString::fromStdString(v.name.value));
  m_type->setCurrentIndex(v.type.value);
  m_inputFunc->setCurrentIndex(v.inputFunc.value);
  m_actFunc->setCurrentIndex(v.actFunc.value);
  m_fireLevel->setCurrentIndex(v.fireLevel.value);
  ShowDouble(m_activation, v.activation.value);
  ShowDouble(m_threshold, v.threshold.value);
  ShowDouble(m_sustain, v.sustain.value);
  ShowInt(m_recoveryTime, v.recoveryTime.value);
  ShowDouble(m_fireLow, v.fireLow.value);
  ShowDouble(m_fireHigh, v.fireHigh.value);
  ShowChange(m_changeName, m_name, v.name);
  ShowChange(m_changeType, m_type, v.type);
  ShowChange(m_changeInputFunc, m_inputFunc, v.inputFunc);
  ShowChange(m_changeActivation, m_activation, v.activation);
  ShowChange(m_changeThreshold, m_threshold, v.threshold);
  ShowChange(m_changeActFunc, m_actFunc, v.actFunc);
  ShowChange(m_changeSustain, m_sustain, v.sustain);
  ShowChange(m_changeFireLevel, m_fireLevel, v.fireLevel);
  ShowChange(m_changeRecoveryTime, m_recoveryTime, v.recoveryTime);
  ShowChange(m_changeFireLow, m_fireLow, v.fireLow);
  ShowChange(m_changeFireHigh, m_fireHigh, v.fireHigh);
  ShowFlagValue(m_preferredContext, v.preferredContext);
  ShowFlagValue(m_lock, v.lock);
  ShowFlagValue(m_allowOutputConnect, v.allowOutputConnect);
  // The two buttons have no value of their own and follow the enabled mark of the whole page.
  m_appearance->setEnabled(v.enabled);
  m_normalization->setEnabled(v.enabled);
  m_showing = false;
}

// Names, list choices, ticks and flags go into m_values in both modes, even if a number is then
// refused. The modes differ only in how they treat the six numeric fields.
bool CPropPageNeurons::ReadControls(bool check) {
  SNeuronPageValues &v = m_values;
  v.name.value = m_name->text().toStdString();
  v.type.value = m_type->currentIndex();
  v.inputFunc.value = m_inputFunc->currentIndex();
  v.actFunc.value = m_actFunc->currentIndex();
  v.fireLevel.value = m_fireLevel->currentIndex();
  ReadChange(m_changeName, m_name, v.name);
  ReadChange(m_changeType, m_type, v.type);
  ReadChange(m_changeInputFunc, m_inputFunc, v.inputFunc);
  ReadChange(m_changeActivation, m_activation, v.activation);
  ReadChange(m_changeThreshold, m_threshold, v.threshold);
  ReadChange(m_changeActFunc, m_actFunc, v.actFunc);
  ReadChange(m_changeSustain, m_sustain, v.sustain);
  ReadChange(m_changeFireLevel, m_fireLevel, v.fireLevel);
  ReadChange(m_changeRecoveryTime, m_recoveryTime, v.recoveryTime);
  ReadChange(m_changeFireLow, m_fireLow, v.fireLow);
  ReadChange(m_changeFireHigh, m_fireHigh, v.fireHigh);
  v.preferredContext = {ReadFlag(m_preferredContext), m_preferredContext->isEnabled()};
  v.lock = {ReadFlag(m_lock), m_lock->isEnabled()};
  v.allowOutputConnect = {ReadFlag(m_allowOutputConnect), m_allowOutputConnect->isEnabled()};
  if (!check) {
    // Quietly: each field that holds an acceptable entry is taken.
    auto quiet = [](const QLineEdit *edit, auto &value, const SFieldRule &rule) {
      // PeekField gives a double, which is converted to the type of the target value. With 0.5
      // stored and "abc" in the activation field, the result is empty and 0.5 stays.
      if (const std::optional<double> read = PeekField(edit, rule))
        value = std::remove_reference_t<decltype(value)>(*read);
    };
    quiet(m_activation, v.activation.value, kActivationRule);
    quiet(m_threshold, v.threshold.value, kThresholdRule);
    quiet(m_sustain, v.sustain.value, kSustainRule);
    quiet(m_recoveryTime, v.recoveryTime.value, kRecoveryTimeRule);
    quiet(m_fireLow, v.fireLow.value, kFireThresholdRule);
    quiet(m_fireHigh, v.fireHigh.value, kFireThresholdRule);
    return true;
  }
  // The checked pass reads into a copy, so a refusal in one field does not leave the numbers of
  // the others half taken over. All six fields go to the reader whatever their "Change" boxes say.
  SNeuronPageValues read = v;
  CFieldReader reader;
  reader.Read(m_activation, read.activation.value, kActivationRule)
      .Read(m_threshold, read.threshold.value, kThresholdRule)
      .Read(m_sustain, read.sustain.value, kSustainRule)
      .Read(m_recoveryTime, read.recoveryTime.value, kRecoveryTimeRule)
      .Read(m_fireLow, read.fireLow.value, kFireThresholdRule)
      .Read(m_fireHigh, read.fireHigh.value, kFireThresholdRule);
  if (!reader.Ok())
    return false;
  v = read;
  return true;
}

void CPropPageNeurons::OnTypeChanged(int index) {
  // The comparison must come before ReadControls, which stores the new index in m_values and would
  // make the two equal.
  if (m_showing || index < 0 || index == m_values.type.value)
    return;
  // Saves what the user has typed, since ShowValues below rewrites every field.
  // OnNeuronTypeChanged then finds the new type already in m_values and gets the same index as its
  // argument.
  ReadControls(false);
  OnNeuronTypeChanged(m_values, index);
  ShowValues();
}

// Takes the same steps as OnTypeChanged: keep the entries, let the rule function adjust m_values,
// then show the result. The ShowValues call cannot start another round because m_showing is set
// during it.
void CPropPageNeurons::OnActFuncChanged(int index) {
  if (m_showing || index < 0 || index == m_values.actFunc.value)
    return;
  ReadControls(false);
  OnActivationFunctionChanged(m_values, index);
  ShowValues();
}

// No other value depends on the input function here, so the choice is only stored and nothing is
// shown again.
void CPropPageNeurons::OnInputFuncChanged(int index) {
  if (m_showing || index < 0)
    return;
  ReadControls(false);
}

// The dialog starts from the values held by the page, so opening it again shows the last accepted
// choice. Cancel leaves them untouched, and the neurons get them only in OnApply.
void CPropPageNeurons::OnAppearance() {
  CNeuronAppearanceDlg dialog(m_values.appearance, this);
  if (dialog.exec() == QDialog::Accepted)
    m_values.appearance = dialog.GetValues();
}

void CPropPageNeurons::OnNormalization() {
  CNormalizeDlg dialog(m_values.normalize, this);
  if (dialog.exec() == QDialog::Accepted)
    m_values.normalize = dialog.GetValues();
}

bool CPropPageNeurons::OnKillActive() {
  // Each field must be acceptable by itself before the values are checked together, so
  // CheckNeuronPageLeave sees only completely read numbers.
  if (!ReadControls(true))
    return false;
  if (const std::optional<SPageRefusal> refusal = CheckNeuronPageLeave(m_values)) {
    // The focus is chosen by the start of the message: a text beginning with "Lower" leads to the
    // lower fire threshold, any other to the activation. Rewording the messages of
    // CheckNeuronPageLeave can therefore move the focus.
    GetUiService().MessageBox(refusal->text, refusal->caption, MB_OK | MB_ICONERROR);
    (refusal->text.rfind("Lower", 0) == 0 ? m_fireLow : m_activation)->setFocus();
    return false;
  }
  // Shows the accepted values again, so the fields display the numbers as they were read rather
  // than as they were typed.
  ShowValues();
  return true;
}

void CPropPageNeurons::OnApply() {
  // Only the four lists are read again here. Text, ticks and flags come from m_values as
  // OnKillActive left them, so that check has to succeed before OK applies the page.
  m_values.type.value = m_type->currentIndex();
  m_values.inputFunc.value = m_inputFunc->currentIndex();
  m_values.actFunc.value = m_actFunc->currentIndex();
  m_values.fireLevel.value = m_fireLevel->currentIndex();
  const SNeuronApplyResult result = ApplyNeuronPage(m_values, m_neurons);
  // Once set, the mark stays set: a later apply without a structural change must not hide an
  // earlier one.
  m_structureChanged = m_structureChanged || result.structureChanged;
  // The warnings appear after the neurons have been written; they inform the user and cannot stop
  // the apply.
  for (const std::string &text : NeuronApplyWarnings(result))
    GetUiService().MessageBox(text, "Warning", MB_OK | MB_ICONWARNING);
}
