//===- ConfigureShotgunDlg.cpp - The shotgun configuration dialog ---------===//

#include "app/training/ConfigureShotgunDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "app/training/ShotgunGaussDlg.h"
#include "app/training/TeachOptionRules.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

/// A group of two radio buttons, ids 0 and 1.
QButtonGroup *AddRadioPair(QDialog *dialog, QBoxLayout *row, const char *first,
                           const char *firstName, const char *second, const char *secondName,
                           int checked) {
  // The four radio buttons of the dialog share one parent and would otherwise exclude each other.
  // A separate group per pair lets one distribution and one type be checked at the same time.
  auto *group = new QButtonGroup(dialog);
  auto *a = new QRadioButton(first, dialog);
  a->setObjectName(firstName);
  auto *b = new QRadioButton(second, dialog);
  b->setObjectName(secondName);
  // The ids are the values stored in the settings: the first button stands for 0, the second for
  // 1.
  group->addButton(a, 0);
  group->addButton(b, 1);
  row->addWidget(a);
  row->addWidget(b);
  // Any value other than 0 and 1 finds no button and leaves the pair unchecked; ReadInto then
  // keeps the stored value.
  if (QAbstractButton *button = group->button(checked))
    button->setChecked(true);
  return group;
}

/// A "label: edit unit" row of \p grid, under the heading \p heading (the
/// field's name for screen readers is both).
QLineEdit *AddRow(QWidget *parent, QGridLayout *grid, int row, const char *heading,
                  const char *label, const char *name, const char *unit, double value) {
  auto *text = new QLabel(label, parent);
  grid->addWidget(text, row, 1);
  QLineEdit *edit = MakeFieldEdit(parent, name);
  text->setBuddy(edit);
  // "Percentage:" labels three different edits, so the heading is put in front, as in "Center
  // Value: Percentage:".
  edit->setAccessibleName(QString(heading) + " " + label);
  ShowFieldValue(edit, value);
  grid->addWidget(edit, row, 2);
  if (unit)
    grid->addWidget(new QLabel(unit, parent), row, 3);
  return edit;
}

} // namespace

// Copies the settings into m_settings and fills all six edits from them, including those the
// present choice disables. Clicks on the radio buttons only change which controls are enabled; the
// values are collected by ReadInto when Plot or OK is pressed.
CConfigureShotgunDlg::CConfigureShotgunDlg(const SShotgunSettings &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings) {
  SetDialogHelpId(this, 232);
  setWindowTitle("Configure Shotgun");
  auto *layout = new QVBoxLayout(this);
  auto *radios = new QHBoxLayout;
  m_distribution = AddRadioPair(this, radios, "Homogeneous", "homogeneous", "Gaussian", "gaussian",
                                settings.distribution);
  radios->addSpacing(24);
  m_type = AddRadioPair(this, radios, "Percentaged", "percentaged", "Absolute", "absolute",
                        settings.type);
  radios->addStretch(1);
  layout->addLayout(radios);

  auto *hom = new QGroupBox("Homogeneous Parameters", this);
  auto *homGrid = new QGridLayout(hom);
  homGrid->addWidget(new QLabel("Maximum Weight/Threshold Change:", hom), 0, 0, 1, 4);
  // Passed as the heading of both rows below, while the label above shows the same text on screen
  // only once.
  const char *change = "Maximum Weight/Threshold Change:";
  m_homPercent =
      AddRow(hom, homGrid, 1, change, "Percentage:", "homPercent", "%", settings.percentageRange);
  m_homAbsolute = AddRow(hom, homGrid, 2, change, "Absolute:", "homAbsolute", nullptr,
                         settings.absoluteRange);
  homGrid->setColumnMinimumWidth(0, 16);
  layout->addWidget(hom);

  auto *gauss = new QGroupBox("Gaussian Parameters", this);
  auto *gaussGrid = new QGridLayout(gauss);
  gaussGrid->addWidget(new QLabel("Standard Deviation:", gauss), 0, 0, 1, 4);
  m_sigmaPercent = AddRow(gauss, gaussGrid, 1, "Standard Deviation:", "Percentage:",
                          "sigmaPercent", "%", settings.percentageSigma);
  m_sigmaAbsolute = AddRow(gauss, gaussGrid, 2, "Standard Deviation:", "Absolute:",
                           "sigmaAbsolute", nullptr, settings.absoluteSigma);
  gaussGrid->addWidget(new QLabel("Center Value:", gauss), 3, 0, 1, 4);
  m_meanPercent = AddRow(gauss, gaussGrid, 4, "Center Value:", "Percentage:", "meanPercent",
                         "%", settings.percentageMean);
  m_meanAbsolute = AddRow(gauss, gaussGrid, 5, "Center Value:", "Absolute:", "meanAbsolute",
                          nullptr, settings.absoluteMean);
  gaussGrid->setColumnMinimumWidth(0, 16);
  m_plot = new QPushButton("Plot", gauss);
  m_plot->setObjectName("plot");
  gaussGrid->addWidget(m_plot, 6, 2, 1, 2, Qt::AlignRight);
  layout->addWidget(gauss);
  AddOkCancelRow(this, layout);

  // idClicked reports user clicks, not the checks made in AddRadioPair, so the first state needs
  // the direct call below.
  connect(m_distribution, &QButtonGroup::idClicked, this, &CConfigureShotgunDlg::UpdateEnables);
  connect(m_type, &QButtonGroup::idClicked, this, &CConfigureShotgunDlg::UpdateEnables);
  connect(m_plot, &QPushButton::clicked, this, &CConfigureShotgunDlg::OnPlot);
  UpdateEnables();
}

void CConfigureShotgunDlg::UpdateEnables() {
  // An unchecked pair passes -1 to the rules.
  const SShotgunEnables e = GetShotgunEnables(m_distribution->checkedId(), m_type->checkedId());
  m_homPercent->setEnabled(e.homogeneousPercent);
  m_homAbsolute->setEnabled(e.homogeneousAbsolute);
  // Standard deviation and centre value share one flag per type, as a Gaussian needs both in the
  // same unit.
  m_sigmaPercent->setEnabled(e.gaussPercent);
  m_meanPercent->setEnabled(e.gaussPercent);
  m_sigmaAbsolute->setEnabled(e.gaussAbsolute);
  m_meanAbsolute->setEnabled(e.gaussAbsolute);
  m_plot->setEnabled(e.plot);
}

// Collects everything in a local copy and assigns it at the end. The target gets all new values or
// none, which lets accept pass m_settings directly.
bool CConfigureShotgunDlg::ReadInto(SShotgunSettings &into) {
  // Starting from the target's values keeps the old distribution or type when its pair has no
  // checked button.
  SShotgunSettings read = into;
  if (m_distribution->checkedId() >= 0)
    read.distribution = m_distribution->checkedId();
  if (m_type->checkedId() >= 0)
    read.type = m_type->checkedId();
  // Each entry ties an edit to its range and to a member of the local copy, so the table is valid
  // only while that copy lives. Only the centre values may be negative: -5 is in range for
  // meanPercent but not for sigmaPercent.
  const struct {
    QLineEdit *edit;
    double low, high;
    double *value;
  } fields[] = {
      {m_homPercent, 0.0, 10000.0, &read.percentageRange},
      {m_homAbsolute, 0.0, 1000.0, &read.absoluteRange},
      {m_sigmaPercent, 0.0, 1000.0, &read.percentageSigma},
      {m_sigmaAbsolute, 0.0, 10000.0, &read.absoluteSigma},
      {m_meanPercent, -1000.0, 1000.0, &read.percentageMean},
      {m_meanAbsolute, -10000.0, 10000.0, &read.absoluteMean},
  };
  // Goes through all six fields, whatever combination is chosen, and stops at the first one
  // refused. Values accepted before it stay in the local copy and are dropped.
  for (const auto &field : fields) {
    if (!ReadFieldEdit(field.edit, SFieldRule::Range(EFieldType::Double, field.low, field.high), *field.value))
      return false;
  }
  into = read;
  return true;
}

void CConfigureShotgunDlg::OnPlot() {
  // Plot reads into its own copy, so a plotted but unconfirmed value does not change m_settings
  // and Cancel still discards it.
  SShotgunSettings read = m_settings;
  if (!ReadInto(read))
    return;
  // Any type other than SHOTGUN_ABSOLUTE is plotted with the percentage values. With Absolute, a
  // sigma of 0.5 and a mean of 2, the plot gets 0.5 and 2 and the percentage fields play no part
  // in the curve.
  const bool absolute = read.type == SHOTGUN_ABSOLUTE;
  const double sigma = absolute ? read.absoluteSigma : read.percentageSigma;
  const double mean = absolute ? read.absoluteMean : read.percentageMean;
  // Created on the heap because show() returns at once and the plot must outlive this method. It
  // deletes itself on closing, so the pointer must not be used after exec() or show().
  auto *plot = new CShotgunGaussDlg(absolute, sigma, mean, this);
  plot->setObjectName("gaussPlot");
  plot->setAttribute(Qt::WA_DeleteOnClose);
  if (m_plotModeless)
    plot->show();
  else
    plot->exec();
}

void CConfigureShotgunDlg::accept() {
  // On failure m_settings is untouched and the dialog stays open for correction.
  if (!ReadInto(m_settings))
    return;
  QDialog::accept();
}
