//===- DefineNeuronLayerDlg.cpp - Dialog "Define Neuron Layer" ------------===//

#include "app/structure/DefineNeuronLayerDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "core/NeuronLayerDefinition.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

/// Text for a label: the dialog texts break lines with "\r\n".
QString LabelText(const std::string &text) {
  QString result = QString::fromUtf8(text.c_str());
  result.replace("\r\n", "\n");
  return result;
}

} // namespace

// The rules object starts from the stored scheme, mode and counts together with the size and shape
// of the selection. The neuron and link members are working copies of the templates. The
// definition is held by reference, so it must outlive the dialog.
CDefineNeuronLayerDlg::CDefineNeuronLayerDlg(CNeuronLayerDefinition &definition,
                                             const std::string &caption, uint32_t width,
                                             uint32_t height, bool rectangular,
                                             LayerTemplateEditor editTemplates, QWidget *parent)
    : QDialog(parent), m_definition(definition),
      m_rules(definition.m_connectMode, definition.m_createMode, definition.m_arrayDef.m_dimX,
              definition.m_arrayDef.m_dimY, width, height, rectangular),
      m_neuron(definition.m_arrayDef.m_neuronPropTemplate), m_link(definition.m_linkPropTemplate),
      m_editTemplates(std::move(editTemplates)) {
  SetDialogHelpId(this, 259);
  setWindowTitle(QString::fromUtf8(caption.c_str()));
  // The rules may start from other values than the stored ones. Writing their state back at once
  // keeps the definition in step with the buttons shown, even if the user never clicks one.
  definition.m_connectMode = m_rules.Scheme();
  definition.m_createMode = m_rules.Mode();
  auto *layout = new QVBoxLayout(this);
  m_text = new QLabel(LabelText(LayerDialogText(width, height, rectangular)), this);
  m_text->setObjectName("selectionText");
  m_text->setWordWrap(true);
  layout->addWidget(m_text);
  m_fields = SMatrixFieldEdits::Build(this);
  layout->addWidget(m_fields.panel);
  // Fills the counts from the definition; the Refresh() at the end replaces them if the rules fix
  // the counts.
  m_fields.Show(definition.m_arrayDef);

  auto *row = new QHBoxLayout;
  auto *schemeBox = new QGroupBox("Connection Scheme", this);
  auto *schemeLayout = new QVBoxLayout(schemeBox);
  const char *schemeTexts[4] = {"Full", "1:1", "Random", "Grouped"};
  auto *schemeGroup = new QButtonGroup(this);
  for (int i = 0; i < 4; ++i) {
    m_scheme[i] = new QRadioButton(schemeTexts[i], schemeBox);
    m_scheme[i]->setObjectName(QString("scheme%1").arg(i));
    // The group id equals the array index and the scheme number. A click on "Random" thus calls
    // OnScheme(2), and Refresh() uses the same number to index m_scheme. The mode buttons below
    // follow the same pattern.
    schemeGroup->addButton(m_scheme[i], i);
    schemeLayout->addWidget(m_scheme[i]);
  }
  row->addWidget(schemeBox);
  auto *modeBox = new QGroupBox("Neuron Creation Mode", this);
  auto *modeLayout = new QVBoxLayout(modeBox);
  const char *modeTexts[2] = {"Manual Dimensions", "Auto Dimensions"};
  auto *modeGroup = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    m_mode[i] = new QRadioButton(modeTexts[i], modeBox);
    m_mode[i]->setObjectName(QString("mode%1").arg(i));
    modeGroup->addButton(m_mode[i], i);
    modeLayout->addWidget(m_mode[i]);
  }
  modeLayout->addStretch(1);
  row->addWidget(modeBox);
  layout->addLayout(row);

  auto *properties = new QPushButton("Neuron/Link Properties...", this);
  properties->setObjectName("properties");
  properties->setAutoDefault(false);
  auto *propertiesRow = new QHBoxLayout;
  propertiesRow->addWidget(properties);
  propertiesRow->addStretch(1);
  layout->addLayout(propertiesRow);
  // The OK button is kept because Refresh() changes its text with the current choice.
  m_ok = AddOkCancelButtons(this, layout)->button(QDialogButtonBox::Ok);
  // idClicked is emitted for user clicks, not for setChecked(), so Refresh() can check buttons
  // without calling OnScheme() or OnMode() again.
  connect(schemeGroup, &QButtonGroup::idClicked, this, &CDefineNeuronLayerDlg::OnScheme);
  connect(modeGroup, &QButtonGroup::idClicked, this, &CDefineNeuronLayerDlg::OnMode);
  connect(properties, &QPushButton::clicked, this, [this] {
    if (m_editTemplates)
      m_editTemplates(m_neuron, m_link, this);
  });
  // Must come last: Refresh() uses the radio buttons, the matrix fields and m_ok, all of which are
  // set above.
  Refresh();
}

CDefineNeuronLayerDlg::~CDefineNeuronLayerDlg() = default;

// Brings the widgets in line with the rules and is called after each change to them. Only "1:1"
// and "Grouped" are switched among the schemes; "Full" and "Random" stay enabled.
void CDefineNeuronLayerDlg::Refresh() {
  const SLayerControls controls = m_rules.Controls();
  m_scheme[1]->setEnabled(controls.oneToOneEnabled);
  m_scheme[3]->setEnabled(controls.groupedEnabled);
  m_scheme[controls.schemeShown]->setChecked(true);
  m_mode[0]->setEnabled(controls.manualEnabled);
  m_mode[1]->setEnabled(controls.autoEnabled);
  m_mode[controls.modeShown]->setChecked(true);
  m_fields.countX->setEnabled(controls.countsEnabled);
  m_fields.countY->setEnabled(controls.countsEnabled);
  // Store() reads the counts from the edits even when they are disabled, so this is how fixed
  // counts reach the definition: for rule counts of 4 and 3 the edits show 4 and 3, and OK reads
  // those. When the counts can be edited, the user's text is left alone.
  if (!controls.countsEnabled) {
    ShowFieldValue(m_fields.countX, m_rules.CountX(), EFieldType::Int);
    ShowFieldValue(m_fields.countY, m_rules.CountY(), EFieldType::Int);
  }
  m_ok->setText(controls.okText);
}

// The values stored are read back from the rules, not taken from the clicked number, so the rules
// have the last word. The mode is stored too, in case it moved with the scheme.
void CDefineNeuronLayerDlg::OnScheme(int scheme) {
  m_rules.ChooseScheme(scheme);
  m_definition.m_connectMode = m_rules.Scheme();
  m_definition.m_createMode = m_rules.Mode();
  Refresh();
}

void CDefineNeuronLayerDlg::OnMode(int mode) {
  m_rules.ChooseMode(mode);
  m_definition.m_createMode = m_rules.Mode();
  Refresh();
}

// Scheme and mode are missing here because they are already in the definition. The matrix fields
// go first, so that a refused value leaves both templates unchanged.
void CDefineNeuronLayerDlg::accept() {
  CNeuronArrayDefinition &matrix = m_definition.m_arrayDef;
  if (!m_fields.Store(matrix))
    return;
  matrix.m_neuronPropTemplate.CopyFrom(m_neuron);
  m_definition.m_linkPropTemplate.CopyFrom(m_link);
  QDialog::accept();
}
