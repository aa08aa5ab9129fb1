//===- CaptureBestNetDlg.cpp - The capture-best-net settings dialog -------===//

#include "app/training/CaptureBestNetDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "app/training/TeachOptionRules.h"
#include "core/NetComparison.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Texts of the selection methods, where a text's index is also its button id and the number kept
// in the net comparison's m_method. Reordering them would change what a stored number means: 2
// stands for the plain mean value, 3 for the mean value within the max range. The constructor
// builds one radio button per text, UpdateEnables passes the checked id to the enable rules, and
// accept stores that id.
constexpr std::array<const char *, 4> kMethodTexts = {
    "By smallest Net Error", "By smallest absolute difference Net Error / Train Err",
    "By smallest mean value of Net Error and Train Err",
    "By smallest mean value of Net Error and Train Err within max range"};
} // namespace

CCaptureBestNetDlg::CCaptureBestNetDlg(bool capture, QWidget *parent)
    : QDialog(parent), m_capture(capture) {
  SetDialogHelpId(this, 261);
  setWindowTitle("Capture Best Net Settings");
  const CNetComparison &comparison = GetNetComparison();
  auto *layout = new QVBoxLayout(this);
  m_captureBox = new QCheckBox("Capture Best Net on Stock during Teach", this);
  m_captureBox->setObjectName("capture");
  m_captureBox->setChecked(capture);
  layout->addWidget(m_captureBox);
  auto *group = new QGroupBox(this);
  auto *groupLayout = new QVBoxLayout(group);
  m_methods = new QButtonGroup(this);
  for (int m = 0; m < int(kMethodTexts.size()); ++m) {
    auto *radio = new QRadioButton(kMethodTexts[size_t(m)], group);
    radio->setObjectName(QString("method%1").arg(m));
    m_methods->addButton(radio, m);
    m_methodButtons[size_t(m)] = radio;
    groupLayout->addWidget(radio);
  }
  // A stored method outside 0..3 has no button, so none is checked and checkedId() gives -1.
  if (QAbstractButton *chosen = m_methods->button(comparison.m_method))
    chosen->setChecked(true);
  auto *row = new QHBoxLayout;
  auto *deviationLabel = new QLabel("Max deviation Net Err from Train Err:", group);
  row->addWidget(deviationLabel);
  // The edit sits inside the group box but is enabled by a rule of its own, separate from the
  // radio buttons.
  m_deviation = MakeFieldEdit(group, "maxDeviation");
  deviationLabel->setBuddy(m_deviation);
  ShowFieldValue(m_deviation, comparison.m_maxDeviationPercent);
  row->addWidget(m_deviation);
  row->addWidget(new QLabel("% of Train Err", group));
  groupLayout->addLayout(row);
  layout->addWidget(group);
  AddOkCancelRow(this, layout);
  // Connected only after all controls exist, because UpdateEnables uses the deviation edit and the
  // radio buttons. The setChecked calls above therefore trigger nothing, and the call below sets
  // the first state.
  connect(m_captureBox, &QCheckBox::toggled, this, &CCaptureBestNetDlg::UpdateEnables);
  connect(m_methods, &QButtonGroup::idClicked, this, &CCaptureBestNetDlg::UpdateEnables);
  UpdateEnables();
}

void CCaptureBestNetDlg::UpdateEnables() {
  const SCaptureBestNetEnables enables =
      GetCaptureBestNetEnables(m_captureBox->isChecked(), m_methods->checkedId());
  for (QRadioButton *radio : m_methodButtons)
    radio->setEnabled(enables.methods);
  m_deviation->setEnabled(enables.deviation);
}

void CCaptureBestNetDlg::accept() {
  double deviation = 0.0;
  // Runs before anything is stored, so a refused deviation leaves the net comparison and m_capture
  // as they were and the dialog open.
  if (!ReadFieldEdit(m_deviation, SFieldRule::Range(EFieldType::Double, kMaxDeviationLow, kMaxDeviationHigh),
                     deviation))
    return;
  CNetComparison &comparison = GetNetComparison();
  // With no button checked the id is -1; the stored method is then kept instead of being
  // overwritten by -1.
  if (m_methods->checkedId() >= 0)
    comparison.m_method = m_methods->checkedId();
  comparison.m_maxDeviationPercent = deviation;
  m_capture = m_captureBox->isChecked();
  QDialog::accept();
}
