//===- CCodeGenCfgDlg.cpp - The code generation configuration dialog ------===//

#include "app/codegen/CCodeGenCfgDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace {

/// A group box \p title with the radio buttons "32 Bit (float)" and "64 Bit
/// (double)", named \p name32 and \p name64.
QGroupBox *ResolutionBox(QWidget *parent, const char *title, const char *name32,
                         const char *name64, QRadioButton *&button32, QRadioButton *&button64) {
  // The box is the parent of its layout, button group and buttons, so Qt deletes them along with
  // it. The two buttons are handed back through the reference parameters, and neither is checked
  // yet; Fill does that.
  auto *box = new QGroupBox(title, parent);
  auto *layout = new QVBoxLayout(box);
  // A button group is exclusive by default, so checking one resolution unchecks the other.
  auto *group = new QButtonGroup(box);
  button32 = new QRadioButton("32 Bit (float)", box);
  button32->setObjectName(name32);
  button64 = new QRadioButton("64 Bit (double)", box);
  button64->setObjectName(name64);
  group->addButton(button32, 0);
  group->addButton(button64, 1);
  layout->addWidget(button32);
  layout->addWidget(button64);
  return box;
}

} // namespace

// Builds all widgets first and loads the values last, because Fill writes to the path field and
// the four radio buttons.
CCCodeGenCfgDlg::CCCodeGenCfgDlg(const SCodeGenConfig &config, std::string workingFolder,
                                 QWidget *parent)
    : QDialog(parent), m_config(config), m_workingFolder(std::move(workingFolder)) {
  SetDialogHelpId(this, 211);
  setWindowTitle(ToQt(CodeGenConfigCaption(config.language)));
  auto *layout = new QVBoxLayout(this);

  auto *pathLabel = new QLabel("Output Path:", this);
  layout->addWidget(pathLabel);
  auto *pathRow = new QHBoxLayout;
  m_path = new QLineEdit(this);
  m_path->setObjectName("outputPath");
  pathLabel->setBuddy(m_path);
  m_path->setMinimumWidth(420);
  pathRow->addWidget(m_path, 1);
  auto *browse = new QPushButton("Browse...", this);
  browse->setObjectName("browse");
  // Push buttons in a dialog are auto-default in Qt, so without this Enter in the path field could
  // open the browser instead of accepting the dialog.
  browse->setAutoDefault(false);
  pathRow->addWidget(browse);
  layout->addLayout(pathRow);

  auto *resolutions = new QHBoxLayout;
  // Each call fills one pair of button members, which Fill and GetConfig use afterwards.
  resolutions->addWidget(
      ResolutionBox(this, "Resolution of Activation", "activation32", "activation64", m_act32, m_act64));
  resolutions->addWidget(ResolutionBox(this, "Resolution of Calculations", "calculation32",
                                       "calculation64", m_calc32, m_calc64));
  layout->addLayout(resolutions);
  AddOkCancelRow(this, layout);

  connect(browse, &QPushButton::clicked, this, &CCCodeGenCfgDlg::OnBrowse);
  Fill(m_config);
}

// Writes only to the widgets and leaves m_config alone. Any nonzero resolution selects 64 bit,
// zero selects 32 bit.
void CCCodeGenCfgDlg::Fill(const SCodeGenConfig &config) {
  m_path->setText(ToQt(config.outputPath));
  (config.activationResolution ? m_act64 : m_act32)->setChecked(true);
  (config.calculationResolution ? m_calc64 : m_calc32)->setChecked(true);
}

SCodeGenConfig CCCodeGenCfgDlg::GetConfig() const {
  // Starting from m_config carries over the fields that have no widget here, such as the language.
  SCodeGenConfig config = m_config;
  config.outputPath = m_path->text().toStdString();
  // The resolutions come back as exactly 0 or 1, even if the configuration was loaded with another
  // nonzero value.
  config.activationResolution = m_act64->isChecked() ? 1 : 0;
  config.calculationResolution = m_calc64->isChecked() ? 1 : 0;
  return config;
}

void CCCodeGenCfgDlg::OnBrowse() {
  // Starts from what the widgets show now, so a typed path and changed resolutions are not lost
  // when Fill writes the configuration back. m_config itself is not touched.
  SCodeGenConfig config = GetConfig();
  BrowseOutputPath(config, m_workingFolder, GetUiService());
  Fill(config);
}
