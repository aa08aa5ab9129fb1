//===- ReadImageFileToLessonDlg.cpp - Picture reading settings ------------===//

#include "app/lessons/ReadImageFileToLessonDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/lessons/LessonEditorLogic.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// Builds a form from a set of reading values and copies the fields back once every one of them has
// passed its rule. The constructor fills one edit per value and places them in three blocks. On
// accept the fields are read into locals from top to bottom, the first refusal ends the attempt,
// and m_values is replaced in one assignment. A caller that reads the values after a cancelled or
// refused attempt therefore still gets those the dialog was opened with.
constexpr double kFloatMax = 3.4028234663852886e38;
constexpr SFieldRule kFloatField = SFieldRule::Range(EFieldType::Double, -kFloatMax, kFloatMax);
// Inputs count from 1, so 0 is refused. The upper limit is the largest uint32_t, which a double
// holds exactly, so the cast in accept cannot overflow.
constexpr SFieldRule kFirstInputField = SFieldRule::Range(EFieldType::UInt, 1, 4294967295.0);
} // namespace

CReadImageFileToLessonDlg::CReadImageFileToLessonDlg(const SReadImageFileValues &values,
                                                     QWidget *parent)
    : QDialog(parent), m_values(values) {
  SetDialogHelpId(this, 244);
  setWindowTitle("Read gray scale pixels from image file");
  auto *layout = new QVBoxLayout(this);
  auto *intro = new QLabel(
      "Configure how gray scale pixels shall be read from image files into the lesson.", this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  // Each edit starts as a child of the dialog; the layouts of the group boxes later move theirs
  // under the box. The object name still finds it from the dialog, as findChild searches the whole
  // tree.
  auto edit = [this](const QString &text, const char *name) {
    auto *e = new QLineEdit(text, this);
    e->setObjectName(name);
    return e;
  };
  m_rows = edit(QString::number(values.rows), "rows");
  m_columns = edit(QString::number(values.columns), "columns");
  m_dark = edit(QString::fromStdString(FormatGridValue(values.dark)), "dark");
  m_bright = edit(QString::fromStdString(FormatGridValue(values.bright)), "bright");
  m_firstInput = edit(QString::number(values.firstInputNumber), "firstInput");

  auto *resampling = new QGroupBox("Resampling", this);
  auto *resamplingLayout = new QVBoxLayout(resampling);
  auto *note = new QLabel("If 0 is provided for a resampling value then the original number of "
                          "rows or columns from the image file are used.",
                          resampling);
  note->setWordWrap(true);
  resamplingLayout->addWidget(note);
  auto *sizes = new QFormLayout;
  sizes->addRow("Row count:", m_rows);
  sizes->addRow("Column count:", m_columns);
  resamplingLayout->addLayout(sizes);
  layout->addWidget(resampling);

  auto *range = new QGroupBox("Gray Scaling Neuron Activation Range", this);
  auto *rangeLayout = new QFormLayout(range);
  rangeLayout->addRow("Dark = ", m_dark);
  rangeLayout->addRow("Bright = ", m_bright);
  layout->addWidget(range);

  auto *start = new QFormLayout;
  start->addRow("Input number to start reading into:", m_firstInput);
  layout->addLayout(start);
  AddOkCancelButtons(this, layout);
  setMinimumWidth(380);
}

void CReadImageFileToLessonDlg::accept() {
  std::optional<double> rows = ReadField(m_rows, SFieldRule::Of(EFieldType::UInt));
  if (!rows)
    return;
  std::optional<double> columns = ReadField(m_columns, SFieldRule::Of(EFieldType::UInt));
  if (!columns)
    return;
  // No rule ties dark to bright: a dark of 1 with a bright of 0 is taken as entered.
  std::optional<double> dark = ReadField(m_dark, kFloatField);
  if (!dark)
    return;
  std::optional<double> bright = ReadField(m_bright, kFloatField);
  if (!bright)
    return;
  std::optional<double> first = ReadField(m_firstInput, kFirstInputField);
  if (!first)
    return;
  m_values = {static_cast<uint32_t>(*rows), static_cast<uint32_t>(*columns), *dark, *bright,
              static_cast<uint32_t>(*first)};
  QDialog::accept();
}
