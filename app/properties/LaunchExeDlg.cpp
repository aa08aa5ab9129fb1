//===- LaunchExeDlg.cpp - "Launch Executable When Firing" -----------------===//

#include "app/properties/LaunchExeDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "document/KelvanorDoc.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Edits the launch settings of the selected neurons in a dialog and records the result as one
// document change. Run begins the change, fills the dialog from LaunchSettingsOf, and after OK
// passes the values of Settings to ApplyLaunchSettings before committing. The check box carries a
// third, partial state for neurons that disagree, which travels as an empty openOnFire in both
// directions.
constexpr const char kExplanation[] =
    "You can assign a file (e.g. executable or batch file) to the selected neurons. This file "
    "will be opened every time the neurons fire.\r\nThe command line argument that will be "
    "passed to the executable can be specified, too.";

} // namespace

CLaunchExeDlg::CLaunchExeDlg(const SLaunchSettings &settings, std::string documentsFolder,
                             QWidget *parent)
    : QDialog(parent), m_documentsFolder(std::move(documentsFolder)) {
  SetDialogHelpId(this, 173);
  setWindowTitle("Launch Executable When Firing");
  auto *column = new QVBoxLayout(this);
  auto *explanation = new QLabel(QString::fromUtf8(kExplanation).replace("\r\n", "\n"), this);
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  m_launch = new QCheckBox("Open File when Firing", this);
  m_launch->setObjectName("launch");
  column->addWidget(m_launch);
  auto *grid = new QGridLayout;
  auto *pathLabel = new QLabel("Name and Path of File:", this);
  grid->addWidget(pathLabel, 0, 0, 1, 2);
  m_path = new QLineEdit(QString::fromStdString(settings.program), this);
  m_path->setObjectName("path");
  // Each label names its field for screen readers.
  pathLabel->setBuddy(m_path);
  grid->addWidget(m_path, 1, 0);
  m_browse = new QPushButton("Browse...", this);
  m_browse->setObjectName("browse");
  grid->addWidget(m_browse, 1, 1);
  auto *argumentLabel = new QLabel("Command Line Argument:", this);
  grid->addWidget(argumentLabel, 2, 0, 1, 2);
  m_argument = new QLineEdit(QString::fromStdString(settings.arguments), this);
  m_argument->setObjectName("argument");
  argumentLabel->setBuddy(m_argument);
  grid->addWidget(m_argument, 3, 0, 1, 2);
  column->addLayout(grid);
  AddOkCancelButtons(this, column);

  // The third state is enabled only for a mixed selection; otherwise a click simply toggles
  // between on and off. From the partial state, clicks lead to on, off and back to partial.
  if (!settings.openOnFire) {
    m_launch->setTristate(true);
    m_launch->setCheckState(Qt::PartiallyChecked);
  } else {
    m_launch->setChecked(*settings.openOnFire);
  }
  // The clicked signal comes from the user, not from setting the state in code, so the constructor
  // calls UpdateEnabling itself below.
  connect(m_launch, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
  connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  UpdateEnabling();
  setMinimumWidth(460);
}

SLaunchSettings CLaunchExeDlg::Settings() const {
  SLaunchSettings settings;
  // A partial box leaves openOnFire empty, while path and argument are returned whatever the box
  // shows, even from disabled fields.
  if (m_launch->checkState() != Qt::PartiallyChecked)
    settings.openOnFire = m_launch->checkState() == Qt::Checked;
  settings.program = m_path->text().toStdString();
  settings.arguments = m_argument->text().toStdString();
  return settings;
}

void CLaunchExeDlg::UpdateEnabling() {
  // The partial state counts as off here, so a mixed selection opens with the fields disabled.
  const bool on = m_launch->checkState() == Qt::Checked;
  m_path->setEnabled(on);
  m_argument->setEnabled(on);
  m_browse->setEnabled(on);
}

void CLaunchExeDlg::OnBrowse() {
  const SFileDialogOptions options =
      LaunchBrowseOptions(m_path->text().toStdString(), m_documentsFolder);
  // A cancelled file dialog returns no value and the path stays as it was.
  if (std::optional<std::string> chosen = GetUiService().ChooseOpenFile(options))
    m_path->setText(QString::fromStdString(*chosen));
}

bool CLaunchExeDlg::Run(CKelvanorDoc &doc, const std::string &documentsFolder, QWidget *parent,
                        const std::function<int(CLaunchExeDlg &)> &dialogRunner) {
  // A local copy of the list keeps recording, reading and writing on the same neurons, even if the
  // selection changes while the dialog is open.
  const std::vector<CNeuron *> neurons = doc.m_selectedNeurons;
  // When the change cannot begin, no dialog appears and there is nothing to end.
  if (!doc.BeginChangeProperties(neurons, {}, {}, "Change Executable On Fire"))
    return false;
  CLaunchExeDlg dialog(LaunchSettingsOf(neurons), documentsFolder, parent);
  const int result = dialogRunner ? dialogRunner(dialog) : dialog.exec();
  if (result != QDialog::Accepted) {
    // Once begun, the change has to be ended on either way out: true drops it, false commits it.
    doc.EndChangeProperties(true);
    return false;
  }
  // Written between begin and end so that the new values belong to the recorded change.
  ApplyLaunchSettings(neurons, dialog.Settings());
  doc.EndChangeProperties(false);
  return true;
}
