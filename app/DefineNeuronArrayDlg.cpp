//===- DefineNeuronArrayDlg.cpp - Dialog "Define Neuron Array" ------------===//

#include "app/DefineNeuronArrayDlg.h"

#include "app/DialogFields.h"
#include "app/StructureDialogRules.h"
#include "core/NeuronArrayDefinition.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user edit the size, spacing, shared-threshold flag and neuron template of a neuron
// array. SMatrixFieldEdits::Build creates the edit fields, Show fills them from a definition, and
// ReadMatrixFields reads them back with range and extent checks. The dialog gives m_neuron to the
// template editor and writes to the definition only in accept, after the fields have passed. A
// refused field yields an empty optional, which keeps the dialog open.
std::optional<SMatrixFields> ReadMatrixFields(const SMatrixFieldEdits &edits) {
  QLineEdit *countX = edits.countX;
  QLineEdit *countY = edits.countY;
  QLineEdit *distX = edits.distX;
  QLineEdit *distY = edits.distY;
  const SFieldRule count = SFieldRule::Range(EFieldType::Int, kMatrixMinCount, kMatrixMaxCount);
  const SFieldRule dist = SFieldRule::Range(EFieldType::Int, kMatrixMinDist, kMatrixMaxDist);
  SMatrixFields fields;
  std::optional<double> value;
  // The fields are read one at a time, so the user sees one refusal at most; ReadField has already
  // reported it and focused the field when it returns empty.
  if (!(value = ReadField(countX, count)))
    return std::nullopt;
  fields.countX = int32_t(*value);
  if (!(value = ReadField(countY, count)))
    return std::nullopt;
  fields.countY = int32_t(*value);
  if (!(value = ReadField(distX, dist)))
    return std::nullopt;
  fields.distX = int32_t(*value);
  if (!(value = ReadField(distY, dist)))
    return std::nullopt;
  fields.distY = int32_t(*value);
  // Each number can be in range while count and distance together are not acceptable, so the
  // extent is checked once all four are known.
  if (auto error = CheckMatrixExtent(fields.countX, fields.distX, fields.countY, fields.distY)) {
    GetUiService().MessageBox(error->message, kCaptionInvalidDataEntered, MB_OK | MB_ICONERROR);
    // The extent depends on count and distance, but the distance field of the failing axis is the
    // one selected for retyping.
    QLineEdit *offending = error->yAxis ? distY : distX;
    offending->setFocus();
    offending->selectAll();
    return std::nullopt;
  }
  return fields;
}

SMatrixFieldEdits SMatrixFieldEdits::Build(QWidget *parent) {
  SMatrixFieldEdits edits;
  // The panel is the ancestor of every widget made here and Qt deletes children with their parent,
  // so the pointers in the returned struct own nothing and must not outlive the panel.
  edits.panel = new QWidget(parent);
  auto *layout = new QVBoxLayout(edits.panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *row = new QHBoxLayout;
  // The edits are passed as references to pointers, so the lambda fills the members of edits
  // directly.
  auto makePair = [&](const char *title, const char *first, const char *second, QLineEdit *&a,
                      QLineEdit *&b, const char *nameA, const char *nameB) {
    auto *box = new QGroupBox(title, edits.panel);
    auto *form = new QFormLayout(box);
    a = new QLineEdit(box);
    a->setObjectName(nameA);
    b = new QLineEdit(box);
    b->setObjectName(nameB);
    form->addRow(first, a);
    form->addRow(second, b);
    row->addWidget(box);
  };
  makePair("Dimensions", "Count X:", "Count Y:", edits.countX, edits.countY, "countX", "countY");
  makePair("Distances", "Dist X:", "Dist Y:", edits.distX, edits.distY, "distX", "distY");
  // Until this call the row has no parent; adding it hands its ownership to the panel's layout.
  layout->addLayout(row);
  edits.convolutional = new QCheckBox("Convolutional Thresholds", edits.panel);
  edits.convolutional->setObjectName("convolutional");
  edits.convolutional->setToolTip("When checked, all neurons use a common/shared threshold.");
  layout->addWidget(edits.convolutional);
  return edits;
}

void SMatrixFieldEdits::Show(const CNeuronArrayDefinition &definition) const {
  ShowFieldValue(countX, definition.m_dimX, EFieldType::Int);
  ShowFieldValue(countY, definition.m_dimY, EFieldType::Int);
  ShowFieldValue(distX, definition.m_distX, EFieldType::Int);
  ShowFieldValue(distY, definition.m_distY, EFieldType::Int);
  convolutional->setChecked(definition.m_convolutionalThresholds);
}

CDefineNeuronArrayDlg::CDefineNeuronArrayDlg(CNeuronArrayDefinition &definition,
                                             const std::string &caption,
                                             NeuronTemplateEditor editTemplate, QWidget *parent)
    : QDialog(parent), m_definition(definition), m_neuron(definition.m_neuronPropTemplate),
      m_editTemplate(std::move(editTemplate)) {
  setWindowTitle(QString::fromUtf8(caption.c_str()));
  auto *layout = new QVBoxLayout(this);
  // Build has to run before Show, which writes through the pointers it sets.
  m_fields = SMatrixFieldEdits::Build(this);
  layout->addWidget(m_fields.panel);
  m_fields.Show(definition);
  auto *properties = new QPushButton("Neuron Properties...", this);
  properties->setObjectName("properties");
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could open the
  // properties instead of confirming the dialog.
  properties->setAutoDefault(false);
  auto *row = new QHBoxLayout;
  row->addWidget(properties);
  row->addStretch(1);
  layout->addLayout(row);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CDefineNeuronArrayDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDefineNeuronArrayDlg::reject);
  connect(properties, &QPushButton::clicked, this, [this] {
    // Without an editor callback the button does nothing. Edits go to m_neuron and reach the
    // definition only through accept.
    if (m_editTemplate)
      m_editTemplate(m_neuron, this);
  });
}

CDefineNeuronArrayDlg::~CDefineNeuronArrayDlg() = default;

void CDefineNeuronArrayDlg::accept() {
  const std::optional<SMatrixFields> fields =
      ReadMatrixFields(m_fields);
  // Returning without QDialog::accept keeps the dialog open, and nothing has been written to the
  // definition yet.
  if (!fields)
    return;
  m_definition.m_dimX = fields->countX;
  m_definition.m_dimY = fields->countY;
  m_definition.m_distX = fields->distX;
  m_definition.m_distY = fields->distY;
  m_definition.m_convolutionalThresholds = m_fields.convolutional->isChecked();
  m_definition.m_neuronPropTemplate.CopyFrom(m_neuron);
  QDialog::accept();
}
