//===- NetErrorFunctionDlg.cpp - The net error function dialog ------------===//

#include "app/training/NetErrorFunctionDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "app/training/NetErrorScriptCheck.h"
#include "platform/UiService.h"
#include "scripting/ScriptedElements.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The dialog loads the process-wide net error function into two radio groups, a threshold edit and
// a check box, and writes it back on OK. Each radio button's id is the enum value it stands for,
// so stored values and checkedId() need no translation. accept() first checks the threshold's
// range, then a scripted choice, and stores only after both pass; UpdateEnables() ties the
// threshold edit to its radio button.
QRadioButton *AddRadio(QButtonGroup *group, QWidget *parent, const char *text, const char *name,
                       int id) {
  auto *radio = new QRadioButton(text, parent);
  radio->setObjectName(name);
  group->addButton(radio, id);
  return radio;
}
} // namespace

// The default compile callback looks up the scripted elements when it is called, so opening the
// dialog compiles nothing.
CNetErrorFunctionDlg::CNetErrorFunctionDlg(QWidget *parent)
    : QDialog(parent), m_compile([] { return CompileScriptedElements(GetScriptedElements()); }) {
  SetDialogHelpId(this, 230);
  setWindowTitle("Net Error Function Configuration");
  CNetErrorFunction &function = GetNetErrorFunction();
  auto *layout = new QVBoxLayout(this);

  auto *summands = new QGroupBox("Per Pattern Summands", this);
  auto *summandGrid = new QGridLayout(summands);
  m_summand = new QButtonGroup(this);
  summandGrid->addWidget(AddRadio(m_summand, summands, "Squared Deviation", "squared",
                                  PATT_SUM_SQUARED), 0, 0);
  summandGrid->addWidget(AddRadio(m_summand, summands, "Binary By Threshold:", "binary",
                                  PATT_SUM_BINARY_BY_THRESH), 1, 0);
  m_threshold = MakeFieldEdit(summands, "threshold");
  // The radio button before it names the field.
  m_threshold->setAccessibleName("Binary By Threshold:");
  summandGrid->addWidget(m_threshold, 1, 1);
  summandGrid->addWidget(AddRadio(m_summand, summands, "User Defined (Scripted)", "summandScripted",
                                  PATT_SUM_USR), 2, 0);
  m_normalized = new QCheckBox("Use Normalized Values", summands);
  m_normalized->setObjectName("normalized");
  summandGrid->addWidget(m_normalized, 3, 0, 1, 2);
  layout->addWidget(summands);

  auto *calc = new QGroupBox("Net Error Calculation", this);
  auto *calcLayout = new QVBoxLayout(calc);
  m_function = new QButtonGroup(this);
  calcLayout->addWidget(AddRadio(m_function, calc, "Mean of Sum", "mean", NET_ERR_MEAN));
  calcLayout->addWidget(AddRadio(m_function, calc, "Root Mean of Sum", "rootMean",
                                 NET_ERR_ROOT_MEAN));
  calcLayout->addWidget(AddRadio(m_function, calc, "Identity (No Calculations)", "identity",
                                 NET_ERR_IDENTITY));
  calcLayout->addWidget(AddRadio(m_function, calc, "User Defined (Scripted)", "functionScripted",
                                 NET_ERR_USR));
  layout->addWidget(calc);
  AddOkCancelRow(this, layout);

  // button() returns null for an id outside the group. Such a stored value leaves the group
  // without a checked button, and accept() then keeps it.
  if (QAbstractButton *b = m_summand->button(function.m_summandKind.load()))
    b->setChecked(true);
  if (QAbstractButton *b = m_function->button(function.m_netErrorFunc.load()))
    b->setChecked(true);
  ShowFieldValue(m_threshold, function.GetCheckedThreshold());
  m_normalized->setChecked(function.m_useNormalized.load());
  // idClicked is emitted for user clicks only, so the state for the loaded kind needs the direct
  // call that follows.
  connect(m_summand, &QButtonGroup::idClicked, this, &CNetErrorFunctionDlg::UpdateEnables);
  UpdateEnables();
}

void CNetErrorFunctionDlg::UpdateEnables() {
  m_threshold->setEnabled(m_summand->checkedId() == PATT_SUM_BINARY_BY_THRESH);
}

void CNetErrorFunctionDlg::accept() {
  double threshold = 0.0;
  // The threshold is read whichever summand kind is chosen, because it is also stored for each of
  // them.
  if (!ReadFieldEdit(m_threshold, SFieldRule::Range(EFieldType::Double, 0.0, 1.0), threshold))
    return;
  const int32_t kind = m_summand->checkedId();
  const int32_t func = m_function->checkedId();
  // Runs before the first store, so a refusal leaves the function's settings as they were and the
  // dialog open.
  if (const auto refusal =
          CheckScriptedNetErrorChoice(kind, func, m_compile, GetScriptedElementsPort())) {
    GetUiService().MessageBox(*refusal, "Error", MB_OK | MB_ICONERROR);
    return;
  }
  // Done only once the check has passed. A choice without scripts leaves the flag alone and does
  // not clear it.
  if (IsScriptedNetErrorChoice(kind, func))
    GetScriptedElements().m_enabled = true;
  CNetErrorFunction &function = GetNetErrorFunction();
  // checkedId() is -1 when no button is checked; storing that would replace the present kind with
  // a value no button has. The same holds for the calculation below.
  if (kind >= 0)
    function.m_summandKind.store(kind);
  if (func >= 0)
    function.m_netErrorFunc.store(func);
  function.m_threshold.store(threshold);
  function.m_useNormalized.store(m_normalized->isChecked());
  QDialog::accept();
}
