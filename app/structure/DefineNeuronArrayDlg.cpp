//===- DefineNeuronArrayDlg.cpp - Dialog "Define Neuron Array" ------------===//

#include "app/structure/DefineNeuronArrayDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/MultiEditControls.h"
#include "app/structure/StructureDialogRules.h"
#include "core/NeuronArrayDefinition.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a panel of matrix fields, fills it from a definition and reads it back, and wraps it in a
// dialog that also edits a template neuron. Build creates the widgets, Show copies a definition
// into them, and Store copies them back once its checks pass. On OK the dialog runs Store first
// and copies its working neuron only if that succeeds, so a refused field leaves the caller's
// definition untouched.
SMatrixFieldEdits SMatrixFieldEdits::Build(QWidget *parent) {
  SMatrixFieldEdits edits;
  // The struct holds plain pointers and owns nothing: the widgets belong to the panel, and the
  // panel to its parent. Copies of the struct, such as the returned one, refer to the same widgets
  // and are valid only while the panel lives.
  edits.panel = new QWidget(parent);
  auto *layout = new QVBoxLayout(edits.panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *row = new QHBoxLayout;
  // The edit pointers are taken by reference, so each call fills two members of edits. The object
  // names are fixed, which means two panels under one parent would have children with equal names.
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

bool SMatrixFieldEdits::Store(CNeuronArrayDefinition &definition) const {
  const SFieldRule count = SFieldRule::Range(EFieldType::Int, kMatrixMinCount, kMatrixMaxCount);
  const SFieldRule dist = SFieldRule::Range(EFieldType::Int, kMatrixMinDist, kMatrixMaxDist);
  // The values are collected in locals, so a failure in a later field cannot leave the definition
  // half updated.
  int32_t dimX = 0, dimY = 0, distanceX = 0, distanceY = 0;
  if (!CFieldReader()
           .Read(countX, dimX, count)
           .Read(countY, dimY, count)
           .Read(distX, distanceX, dist)
           .Read(distY, distanceY, dist)
           .Ok())
    return false;
  // Count and distance can each be within range and still not fit together, so this test needs all
  // four values and runs after the single ranges. An error puts the focus on the distance of the
  // axis concerned, not on its count.
  if (auto error = CheckMatrixExtent(dimX, distanceX, dimY, distanceY)) {
    GetUiService().MessageBox(error->message, kCaptionInvalidDataEntered, MB_OK | MB_ICONERROR);
    QLineEdit *offending = error->yAxis ? distY : distX;
    offending->setFocus();
    offending->selectAll();
    return false;
  }
  definition.m_dimX = dimX;
  definition.m_dimY = dimY;
  definition.m_distX = distanceX;
  definition.m_distY = distanceY;
  definition.m_convolutionalThresholds = convolutional->isChecked();
  return true;
}

// m_neuron is constructed from the caller's template and takes the property edits. The definition
// itself is held by reference and must outlive the dialog.
CDefineNeuronArrayDlg::CDefineNeuronArrayDlg(CNeuronArrayDefinition &definition,
                                             const std::string &caption,
                                             NeuronTemplateEditor editTemplate, QWidget *parent)
    : QDialog(parent), m_definition(definition), m_neuron(definition.m_neuronPropTemplate),
      m_editTemplate(std::move(editTemplate)) {
  SetDialogHelpId(this, 258);
  setWindowTitle(QString::fromUtf8(caption.c_str()));
  auto *layout = new QVBoxLayout(this);
  m_fields = SMatrixFieldEdits::Build(this);
  layout->addWidget(m_fields.panel);
  m_fields.Show(definition);
  auto *properties = new QPushButton("Neuron Properties...", this);
  properties->setObjectName("properties");
  // Keeps Enter in a field from pressing this button instead of OK.
  properties->setAutoDefault(false);
  auto *row = new QHBoxLayout;
  row->addWidget(properties);
  row->addStretch(1);
  layout->addLayout(row);
  AddOkCancelButtons(this, layout);
  connect(properties, &QPushButton::clicked, this, [this] {
    // The editor is optional, and calling an empty std::function would throw, so without one the
    // button does nothing. Changes go to m_neuron and are lost on Cancel.
    if (m_editTemplate)
      m_editTemplate(m_neuron, this);
  });
}

CDefineNeuronArrayDlg::~CDefineNeuronArrayDlg() = default;

void CDefineNeuronArrayDlg::accept() {
  // On failure Store has already shown the message and placed the focus, so returning is enough to
  // keep the dialog open.
  if (!m_fields.Store(m_definition))
    return;
  m_definition.m_neuronPropTemplate.CopyFrom(m_neuron);
  QDialog::accept();
}
